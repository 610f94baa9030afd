#pragma once
// Files and folders of the Brennock tests.

#include <string>
#include <vector>

namespace brennock::test {

/// A fresh folder under TMPDIR (or /tmp), removed with all it holds.  The
/// name may be given a part of its own (blanks allowed).
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag = "brennock-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string Slurp(const std::string& path);
/// Writes the file whole, creating its folders.
void Spit(const std::string& path, const std::string& data);
long long SizeOf(const std::string& path);

/// GBK bytes read as UTF-8, through iconv (throws on bytes that are not GBK).
std::string FromGbk(const std::string& gbk);

/// The lines of Dongle.log text (GBK, CR LF) as UTF-8 without their line
/// ends; `stamps` keeps the "[...] " that begins each.
std::vector<std::string> LogLines(const std::string& gbkText, bool stamps = false);

}  // namespace brennock::test
