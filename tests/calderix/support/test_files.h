#pragma once
// Files and folders for the library's tests.

#include <cstdint>
#include <string>
#include <vector>

namespace calderix::test {

/// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);  // creates the folders
bool Exists(const std::string& path);
long long FileSize(const std::string& path);

/// The bytes of a 48 kHz mono 16-bit PCM WAV file holding `samples`.
std::string MonoWav16(const std::vector<uint16_t>& samples);

/// Lines of a text cut at LF; a line keeps its CR, so CR LF shows.
std::vector<std::string> SplitAtLf(const std::string& text);

/// GBK bytes to UTF-8 and back, through iconv.
std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbk(const std::string& utf8);

}  // namespace calderix::test
