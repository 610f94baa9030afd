/*
 * File, text encoding and WAV helpers for the tests. Reading and querying report a missing file
 * through their result, while a failed folder creation, write or conversion throws, so that a
 * broken set-up ends the test early. Text and samples are handled as raw bytes throughout, which
 * keeps CR LF and GBK intact.
 */
#include "support/test_files.h"

#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace calderix::test {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so `pattern` holds
    // the real name afterwards.
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/calderix-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor; what cannot be removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just like an empty file; Exists or
    // FileSize tells them apart.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

long long FileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // -1 stands for a failed query, as 0 is the size of an empty file.
    return ec ? -1 : static_cast<long long>(size);
}

std::vector<std::string> SplitAtLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // A final LF adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and "b",
    // and an empty text gives no lines.
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

namespace {

std::string Convert(const char* to, const char* from, const std::string& text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::vector<char> in(text.begin(), text.end());
    // Four bytes for each input byte cover the growth from GBK to UTF-8, where two bytes can
    // become three; the extra 4 keep the buffer from being empty.
    std::vector<char> out(text.size() * 4 + 4);
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Checked after iconv_close, so the throw for malformed or unconvertible text does not leak
    // the descriptor.
    if (rc == static_cast<size_t>(-1)) throw std::runtime_error(std::string("cannot convert to ") + to);
    return std::string(out.data(), out.size() - ol);
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk)
{
    return Convert("UTF-8", "GBK", gbk);
}
std::string Utf8ToGbk(const std::string& utf8)
{
    return Convert("GBK", "UTF-8", utf8);
}

std::string MonoWav16(const std::vector<uint16_t>& samples)
{
    std::string file = "RIFF";
    const auto u32 = [&](uint32_t v) {
        // Lowest byte first, as RIFF wants: 48000 (0xBB80) becomes 80 BB 00 00.
        for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i));
    };
    const auto u16 = [&](uint16_t v) {
        file += static_cast<char>(v);
        file += static_cast<char>(v >> 8);
    };
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. With 480 samples it is 36 + 960 = 996, in a file of 1004 bytes.
    u32(36 + data_bytes);
    file += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // channels
    u32(48000);
    // Bytes per second: 48000 frames of 2 bytes.
    u32(96000);
    u16(2);  // block align
    u16(16);
    file += "data";
    u32(data_bytes);
    // The bits go in unchanged, so 0xFFFF is read back as the signed sample -1.
    for (const uint16_t sample : samples) u16(sample);
    return file;
}

}  // namespace calderix::test
