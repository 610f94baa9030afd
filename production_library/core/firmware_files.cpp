#include "core/firmware_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/dongle_log.h"
#include "core/platform.h"
#include "core/regular_file.h"

namespace brennock {

namespace {

// The name of the temporary file a download is written to, in the target's
// folder: short, so that it fits wherever the target's own name fits.
constexpr const char* kTemporaryName = ".Brennock-XXXXXX";

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Whether a new file may take the place of `path`: nothing there yet (or a
// link to nothing), or a regular file.  A folder, a FIFO, a device node or
// a link loop is never replaced.
bool MayReplace(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

}  // namespace

bool ReadFirmwareFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    // A name that is no regular file (a folder, a FIFO, a device node, a
    // broken link) is refused without waiting: it cannot be opened as a file.
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        Notice("无法打开文件");
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Notice("无法获取文件大小");
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxFirmwareBytes) {
        Notice(LogText("文件大于%zu字节，无法上传", kMaxFirmwareBytes));
        ::close(fd);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(st.st_size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Notice("读取文件失败");
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

bool WriteFirmwareFile(const std::string& path, const unsigned char* bytes, std::size_t size)
{
    std::string temporary = FolderOf(path) + kTemporaryName;
    const int fd = MayReplace(path) ? ::mkstemp(temporary.data()) : -1;
    if (fd < 0) {
        Notice("无法打开文件进行写入。");
        return false;
    }
    ::fchmod(fd, 0644);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

std::string ComputeMd5Hex(const unsigned char* bytes, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char none = 0;
    if (EVP_Digest(size == 0 ? &none : bytes, size, digest, &length, EVP_md5(), nullptr) != 1) return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace brennock
