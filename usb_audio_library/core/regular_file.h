#pragma once
// Opening a path that a caller names, for the library's own file readers and
// writers.  The open never blocks (a FIFO or a device would hold an ordinary
// open, or feed a read for ever): the path is opened without blocking and
// kept only when what was opened is a regular file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace calderix {

class RegularFile {
public:
    /// Opens `path` for reading.
    static RegularFile ForReading(const std::string& path);
    /// Opens `path` for writing and empties it, creating it when it is not
    /// there; a link that names no file is refused, never written through.
    static RegularFile ForWriting(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();

    /// Whether a regular file is open.
    bool ok() const { return fd_ >= 0; }
    /// Why not: the errno of the failed open, or 0 when something other
    /// than a regular file was there.
    int error() const { return error_; }
    /// The file's size when it was opened.
    uint64_t size() const { return size_; }

    /// Reads up to `n` bytes from `offset`: the count read (fewer at the end
    /// of the file), or -1 on a read error.
    long long ReadAt(uint64_t offset, uint8_t* to, std::size_t n) const;
    /// Writes all `n` bytes at the current position; false when it could not.
    bool Write(const uint8_t* from, std::size_t n) const;
    /// Closes the file; false when the close reported an error.
    bool Close();

private:
    RegularFile(int fd, int error);

    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
};

}  // namespace calderix
