#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace calderix {
namespace {

constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The descriptor when it is a regular file; closed otherwise.
int KeepRegular(int fd, uint64_t& size)
{
    struct stat st {};
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace

RegularFile::RegularFile(int fd, int error) : error_(fd < 0 ? error : 0)
{
    fd_ = KeepRegular(fd, size_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), error_(other.error_), size_(other.size_)
{
    other.fd_ = -1;
}

RegularFile::~RegularFile()
{
    Close();
}

RegularFile RegularFile::ForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | kFlags);
    return RegularFile(fd, errno);
}

RegularFile RegularFile::ForWriting(const std::string& path)
{
    // An existing file is opened as it is (a FIFO without a reader fails at
    // once); only a name that is not there is created, and O_EXCL refuses a
    // link whose file is missing.
    int fd = ::open(path.c_str(), O_WRONLY | kFlags);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kFlags, 0666);
    RegularFile file(fd, errno);
    if (file.ok() && ::ftruncate(file.fd_, 0) != 0) file.Close();
    file.size_ = 0;
    return file;
}

long long RegularFile::ReadAt(uint64_t offset, uint8_t* to, std::size_t n) const
{
    if (fd_ < 0) return -1;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, to + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

bool RegularFile::Write(const uint8_t* from, std::size_t n) const
{
    std::size_t done = 0;
    while (fd_ >= 0 && done < n) {
        const ssize_t put = ::write(fd_, from + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return fd_ >= 0;
}

bool RegularFile::Close()
{
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

}  // namespace calderix
