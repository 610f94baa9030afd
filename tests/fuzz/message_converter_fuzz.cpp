// The console's display-mode conversions (hex, escape texts) on any text, as
// a received line or a typed one reaches them.

#include "fuzz_support.h"

#include "common/console/message_converter.h"
#include "cores/errors.h"
#include "utils/hex2text_utils.h"

using namespace tessara;

namespace {

constexpr DisplayModeEnum kModes[] = {DisplayModeEnum::Normal, DisplayModeEnum::Codes, DisplayModeEnum::Hex};

bool is_ascii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = tessara::fuzz::text_of(data, size);
    for (const DisplayModeEnum from : kModes) {
        for (const DisplayModeEnum to : kModes) {
            try {
                const QString out = MessageConverter::source2target(text, from, to);
                if (from == to && from != DisplayModeEnum::Normal) {
                    FUZZ_CHECK(out == text);
                }
            } catch (const InvalidArgumentError&) {
                // Hex digits whose bytes are no UTF-8 text.
                FUZZ_CHECK(from == DisplayModeEnum::Hex);
            }
        }
    }
    (void)MessageConverter::char2special_char(text);

    const QString hex = Hex2TextUtils::text2hex(text);
    if (is_ascii(text)) {
        // Below 0x80 a character's code is its UTF-8 byte: the way back is exact.
        FUZZ_CHECK(text.isEmpty() || Hex2TextUtils::is_hex(hex));
        FUZZ_CHECK(Hex2TextUtils::hex2text(hex) == text);
    }
    if (Hex2TextUtils::is_hex(text)) {
        (void)Hex2TextUtils::hex2bytes(text);
        try {
            (void)Hex2TextUtils::hex2text(text);
        } catch (const InvalidArgumentError&) {}
    }
    return 0;
}
