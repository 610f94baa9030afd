#pragma once
// Helpers of the fuzz targets.  A target is a thin wrapper over one public
// parser: it feeds the input in, lets the parser's documented errors pass,
// and crashes on anything else (an unexpected exception, a sanitizer report,
// or a broken promise checked with FUZZ_CHECK), so libFuzzer keeps the input.
// The same sources build the replay tests of the normal build.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace tessara::fuzz {

/// Takes parameters off the front of the input; reads past the end give 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte()
    {
        if (pos_ >= size_) {
            return 0;
        }
        return data_[pos_++];
    }
    std::uint16_t u16()
    {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        return lo | (static_cast<std::uint32_t>(u16()) << 16);
    }
    /// Everything not taken yet.
    QByteArray rest()
    {
        const std::size_t from = pos_ < size_ ? pos_ : size_;
        pos_ = size_;
        return QByteArray(reinterpret_cast<const char*>(data_ + from), static_cast<qsizetype>(size_ - from));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline QByteArray bytes_of(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// The input as text, the way the program turns received bytes into text.
inline QString text_of(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// A Qt application object for targets whose code needs one (the replay
/// tests already run under one).
inline void ensure_core_application()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

/// A folder for files made from the input, in memory when /dev/shm exists;
/// removed at exit.
inline QString scratch_folder()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto d = QDir(shm).exists() ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/tessara-fuzz-XXXXXX"))
                                    : std::make_unique<QTemporaryDir>();
        FUZZ_CHECK(d->isValid());
        return d;
    }();
    return dir->path();
}

}  // namespace tessara::fuzz
