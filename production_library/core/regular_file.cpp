/*
 * Opens and reads files by name while refusing anything that is not a regular file. The type is
 * tested by name before opening and again on the descriptor, so a name replaced in between is
 * still caught. ReadRegularFile builds on that open and closes the descriptor itself.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brennock {

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int OpenRegularFileForReading(const std::string& path)
{
    if (!IsRegularFile(path)) return -1;
    // Without waiting, should the name have become a FIFO since the test.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // fstat looks at what was really opened, whatever the name points to by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, std::string& content)
{
    content.clear();
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // An error midway returns false, but the bytes read so far stay in content.
        if (n < 0) ok = false;
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace brennock
