#pragma once
// Reads the header of a WAV file and hands out its sample data as raw byte
// blocks of whole frames, so a file of any length can be streamed.  Samples
// are not decoded here.
//
// The header is read on first use and then kept for the parser's life (a file
// changed on disk afterwards is still read with the old header).  Copies of a
// parser share what it has read; a parser may be used from several threads.

#include "common/audio/wave_data.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace tessara {

class WavDataBlocks;

class WavParser {
public:
    /// Stores the path; the file is not opened yet.
    explicit WavParser(QString path);

    QString wav_file_path() const;

    /// The header without the data body (`Data` empty, `DataOffset` set).
    /// Raises InvalidValueError for a file that is not a usable WAV file and
    /// InvalidArgumentError for a file that cannot be opened or is no regular
    /// file (a folder, a FIFO, a device node, a broken link), at once.
    WAVEData stream_info() const;

    /// The header with the whole data body loaded.
    const WAVEData& wave_data() const;

    /// The declared data size bounded by the bytes the file held after
    /// `DataOffset` when `stream_info` was read.
    qint64 data_size_in_file() const;

    /// The data body in blocks of `frames_per_block` frames of `BlockAlign`
    /// bytes (the last one shorter).  Nothing is read, and the argument is not
    /// checked, until the first block is asked for.
    WavDataBlocks iter_data_blocks(qint64 frames_per_block) const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

/// The byte blocks of one pass over a WAV file's data body.
class WavDataBlocks {
public:
    /// The next block, or nothing at the end of the body or of the file.
    /// Raises InvalidArgumentError "frames_per_block必须大于0" at the first
    /// call for a block size of 0 or less; an error ends the sequence.
    std::optional<QByteArray> next();

private:
    friend class WavParser;
    WavDataBlocks(std::shared_ptr<WavParser::Shared> shared, qint64 frames_per_block);

    std::shared_ptr<WavParser::Shared> shared_;
    qint64 frames_per_block_;
    bool started_ = false;
    bool finished_ = false;
    qint64 block_bytes_ = 0;
    qint64 remaining_ = 0;
    std::unique_ptr<QFile> file_;
};

}  // namespace tessara
