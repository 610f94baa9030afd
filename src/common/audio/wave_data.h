#pragma once
// The header records of a RIFF/WAVE file, field by field as the file holds them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessara {

struct RIFFChunk {
    /// "RIFF".
    QString ChunkID;
    /// The file length minus 8, as the file declares it.
    std::uint32_t ChunkSize = 0;
};

/// The "fmt " chunk: its declared size and the first 16 bytes of its body.
struct FormatSubchunk {
    QString Subchunk1ID;
    std::uint32_t Subchunk1Size = 0;
    /// 1 integer PCM, 3 IEEE float; other tags are kept as found.
    std::uint16_t AudioFormat = 0;
    std::uint16_t NumChannels = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t ByteRate = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
};

struct DataSubchunk {
    QString Subchunk2ID;
    /// The declared body size in bytes (may exceed what the file holds).
    std::uint32_t Subchunk2Size = 0;
    /// The body when it was loaded, else empty.
    QByteArray Data;
    /// Position in the file of the body's first byte.
    qint64 DataOffset = 0;
};

struct WAVEData {
    RIFFChunk RIFF;
    FormatSubchunk Format;
    DataSubchunk Data;
    /// IDs of the other chunks, in file order.
    QStringList extra_chunks;
};

}  // namespace tessara
