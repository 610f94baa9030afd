#pragma once
// Builds WAV files byte by byte for the tests: every header field is written
// explicitly, so a test can make a file as odd as it needs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace tessara::test {

inline QByteArray le16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

inline QByteArray le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

/// A chunk: ID, declared size (the body's length unless given), body, and the
/// pad byte after an odd-sized body.
inline QByteArray chunk(const char* id, const QByteArray& body, std::optional<std::uint32_t> declared = std::nullopt)
{
    QByteArray out = QByteArray(id, 4) + le32(declared.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    if (body.size() % 2 == 1) {
        out.append('\0');
    }
    return out;
}

struct Format {
    std::uint16_t audio_format = 1;
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 44100;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> block_align;  // default bits/8 x channels
    /// Bytes after the 16 standard ones (an 18-byte chunk has an extension size of 0).
    QByteArray extension;
};

inline QByteArray fmt_body(const Format& f)
{
    const std::uint16_t align = f.block_align.value_or(static_cast<std::uint16_t>(f.bits / 8 * f.channels));
    return le16(f.audio_format) + le16(f.channels) + le32(f.sample_rate) + le32(f.sample_rate * align) + le16(align) +
           le16(f.bits) + f.extension;
}

/// "RIFF" + size + "WAVE" + chunks; the size is the true one unless given.
inline QByteArray riff(const QByteArray& chunks, std::optional<std::uint32_t> declared = std::nullopt)
{
    return QByteArray("RIFF") + le32(declared.value_or(static_cast<std::uint32_t>(chunks.size() + 4))) +
           QByteArray("WAVE") + chunks;
}

/// A canonical file: a 16-byte format chunk directly followed by the data.
inline QByteArray canonical_wav(const Format& f, const QByteArray& samples)
{
    return riff(chunk("fmt ", fmt_body(f)) + chunk("data", samples));
}

inline QByteArray pcm16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

inline QByteArray pcm16(const std::vector<int>& values)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(values.size() * 2));
    for (int v : values) {
        out += le16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

inline QByteArray float32(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values) {
        std::uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        out += le32(word);
    }
    return out;
}

inline QByteArray float64(std::initializer_list<double> values)
{
    QByteArray out;
    for (double v : values) {
        std::uint64_t word;
        std::memcpy(&word, &v, sizeof word);
        QByteArray b(8, '\0');
        qToLittleEndian<quint64>(word, b.data());
        out += b;
    }
    return out;
}

/// A folder of test files, removed with the object.
class WavFolder {
public:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace tessara::test
