/*
 * Converts and checks text in UTF-8, UTF-16 and GBK. GBK goes through iconv; the rest is done by
 * hand, with one strict decoder behind both IsUtf8 and Utf8ToUtf16, so they agree on what is
 * valid. The UTF-16 conversions replace bad input and carry on, while Utf8ToGbk stops at it.
 */
#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace brennock {

bool Utf8ToGbk(std::string_view utf8, std::string& gbk)
{
    gbk.clear();
    if (utf8.empty()) return true;
    iconv_t cd = ::iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // iconv takes a non-const input pointer, so it works on a copy.
    std::vector<char> in(utf8.begin(), utf8.end());
    // A GBK character never takes more bytes than its UTF-8 form.
    std::vector<char> out(utf8.size() + 16);
    char* ip = in.data();
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    const std::size_t rc = ::iconv(cd, &ip, &il, &op, &ol);
    ::iconv_close(cd);
    // ol is the room left over, so the difference is the number of bytes written, also when the
    // conversion stopped early.
    gbk.assign(out.data(), out.size() - ol);
    return rc != static_cast<std::size_t>(-1) && il == 0;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view utf8, std::size_t at, char32_t& cp)
{
    const auto byte = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len = 0;
    if ((c >> 5) == 0x6) {
        len = 2;
    } else if ((c >> 4) == 0xE) {
        len = 3;
    } else if ((c >> 3) == 0x1E) {
        len = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + len > utf8.size()) return 0;
    // The mask keeps the lead byte's payload, and each following byte adds 6 bits: E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        v = (v << 6) | (byte(at + k) & 0x3F);
    }
    const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // min refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must reach.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    // cp is set only on success; Utf8ToUtf16 relies on this to keep its U+FFFD after a failure.
    cp = v;
    return len;
}

}  // namespace

bool IsUtf8(std::string_view text)
{
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0xFFFD;  // kept where no sequence stands
        // A bad byte advances by 1, so the loop always moves on and each such byte gives its own
        // U+FFFD.
        const std::size_t n = std::max<std::size_t>(1, Utf8SequenceAt(utf8, i, cp));
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Three bytes per unit is enough: a single unit needs at most 3, and a pair needs 4 for its
    // two.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // The low half of the pair is consumed here, or the next round would take it for a
            // lone surrogate.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace brennock
