/*
 * Gives the tests temporary folders, whole-file reading and writing, and log text as comparable
 * lines. Files are handled as raw bytes, so CR LF and GBK survive until LogLines passes them
 * through FromGbk and splits the result. Failures to create a folder, write or convert throw,
 * while reading and sizing report them in their result.
 */
#include "support/brennock_files.h"

#include <iconv.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brennock::test {

ScratchFolder::ScratchFolder(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + tag + "-XXXXXX";
    // mkdtemp replaces the six X in place, so `pattern` holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty file; SizeOf tells
    // them apart with -1.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const std::string& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

long long SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(size);
}

std::string FromGbk(const std::string& gbk)
{
    iconv_t cd = ::iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK in iconv");
    std::string in = gbk;
    // A GBK character takes one or two bytes and at most three in UTF-8, so three times the input
    // is enough.
    std::string out(gbk.size() * 3 + 4, '\0');
    char* ip = in.data();
    std::size_t il = in.size();
    char* op = out.data();
    std::size_t ol = out.size();
    const std::size_t rc = ::iconv(cd, &ip, &il, &op, &ol);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("not GBK");
    // iconv leaves in `ol` the bytes it did not use; the rest is the text.
    out.resize(out.size() - ol);
    return out;
}

std::vector<std::string> LogLines(const std::string& gbkText, bool stamps)
{
    std::vector<std::string> lines;
    const std::string text = FromGbk(gbkText);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!stamps && line.rfind('[', 0) == 0) {
            // "[12:00] ready" becomes "ready"; a line that opens a bracket without a later "] "
            // stays whole.
            const std::size_t close = line.find("] ");
            if (close != std::string::npos) line.erase(0, close + 2);
        }
        lines.push_back(line);
        // Skips the CR LF, so a final line end adds no empty line, though blank lines in between
        // are kept.
        pos = end + 2;
    }
    return lines;
}

}  // namespace brennock::test
