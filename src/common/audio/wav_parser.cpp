/*
 * Walks the RIFF chunks of a WAV file to collect its header records, and serves the sample bytes
 * whole or in blocks. One walk, parse_wave_file, backs both: stream_info_of runs it without the
 * body and wave_data with it, and each keeps its own result. Those results sit in a Shared record
 * that parser copies and block sequences hold jointly, filled under its mutex. A WavDataBlocks
 * takes the layout from the kept header but reads through a QFile of its own, so passes over the
 * same file do not move each other's position.
 */
#include "common/audio/wav_parser.h"

#include "cores/errors.h"
#include "utils/regular_file.h"

#include <QtEndian>

#include <algorithm>
#include <limits>
#include <mutex>

namespace tessara {

// Held by shared_ptr from parsers and from WavDataBlocks, so a block sequence stays usable after
// the parser that made it is gone.
struct WavParser::Shared {
    explicit Shared(QString p) : path(std::move(p)) {}

    const QString path;
    std::mutex mutex;  // guards the members below
    // Filled once and not replaced afterwards, which is why stream_info_of may hand out a
    // reference that outlives its lock.
    std::optional<WAVEData> info;
    // Set together with info: a declared size of 1000 with 600 bytes present gives 600.
    qint64 data_in_file = 0;
    std::optional<WAVEData> loaded;
};

namespace {

bool is_ascii(const QByteArray& bytes)
{
    // Where char is signed, a byte such as 0xE9 is negative and would pass the comparison; the
    // cast makes it 233.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t u32_at(const QByteArray& bytes, qsizetype offset)
{
    // No bounds check: the caller has made sure that four bytes are present from offset on.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

std::uint16_t u16_at(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

/// Only a regular file is opened: a folder, FIFO, device node or broken link
/// is refused at once with the same error as a missing file.
void open_for_reading(QFile& file)
{
    QString reason;
    if (!open_regular_file(file, reason)) {
        throw InvalidArgumentError(QStringLiteral("无法打开WAV文件: %1 (%2)").arg(file.fileName(), reason));
    }
}

QByteArray read_bytes(QFile& file, qint64 count)
{
    // A short read at the end of the file does not throw, so callers compare the size they got
    // with the size they need.
    QByteArray bytes = file.read(count);
    if (file.error() != QFileDevice::NoError) {
        throw InvalidValueError(QStringLiteral("读取WAV文件失败: %1 (%2)").arg(file.fileName(), file.errorString()));
    }
    return bytes;
}

/// Walks the chunks of the file.  `file_size_after_data` receives the bytes
/// the file holds from the data body's first byte on.
WAVEData parse_wave_file(const QString& path, bool load_data, qint64& file_size_after_data)
{
    QFile file(path);
    open_for_reading(file);
    const qint64 file_size = file.size();

    const QByteArray head = read_bytes(file, 12);
    if (head.size() < 12) {
        throw InvalidValueError(QStringLiteral("WAV文件头不完整: 文件只有%1字节").arg(head.size()));
    }
    if (!is_ascii(head.left(4)) || !is_ascii(head.mid(8, 4))) {
        throw InvalidValueError(QStringLiteral("WAV文件头含有非ASCII字符"));
    }
    WAVEData wave;
    wave.RIFF.ChunkID = QString::fromLatin1(head.left(4));
    wave.RIFF.ChunkSize = u32_at(head, 4);
    if (wave.RIFF.ChunkID != QLatin1String("RIFF")) {
        throw InvalidValueError("文件不是RIFF格式");
    }
    if (QString::fromLatin1(head.mid(8, 4)) != QLatin1String("WAVE")) {
        throw InvalidValueError("文件不是WAVE格式");
    }

    bool have_format = false;
    bool have_data = false;
    // ChunkSize leaves out the 8 bytes of the RIFF ID and size field. Widening before the addition
    // keeps a declared 0xFFFFFFFF from wrapping to 7.
    const qint64 end = static_cast<qint64>(wave.RIFF.ChunkSize) + 8;
    qint64 pos = 12;
    while (pos < end) {
        if (!file.seek(pos)) {
            break;
        }
        const QByteArray id_bytes = read_bytes(file, 4);
        // A cut-off or unreadable chunk header ends the walk without an error; the file is refused
        // only if 'fmt ' or 'data' has not been found by then.
        if (id_bytes.size() < 4 || !is_ascii(id_bytes)) {
            break;
        }
        const QByteArray size_bytes = read_bytes(file, 4);
        if (size_bytes.size() < 4) {
            break;
        }
        const QString id = QString::fromLatin1(id_bytes);
        const std::uint32_t size = u32_at(size_bytes, 0);
        const qint64 body = pos + 8;

        if (id == QLatin1String("fmt ")) {
            const QByteArray fields = read_bytes(file, 16);
            if (fields.size() < 16) {
                throw InvalidValueError(QStringLiteral("WAV文件的'fmt '子块不完整"));
            }
            // A repeated 'fmt ' chunk overwrites each of these fields, so the last one counts.
            FormatSubchunk& f = wave.Format;
            f.Subchunk1ID = id;
            f.Subchunk1Size = size;
            f.AudioFormat = u16_at(fields, 0);
            f.NumChannels = u16_at(fields, 2);
            f.SampleRate = u32_at(fields, 4);
            f.ByteRate = u32_at(fields, 8);
            f.BlockAlign = u16_at(fields, 12);
            f.BitsPerSample = u16_at(fields, 14);
            have_format = true;
        } else if (id == QLatin1String("data")) {
            DataSubchunk& d = wave.Data;
            d.Subchunk2ID = id;
            d.Subchunk2Size = size;
            d.DataOffset = body;
            d.Data.clear();
            if (load_data) {
                // Never ask for more than the file holds: the declared size may be anything.
                const qint64 available = std::max<qint64>(0, file_size - body);
                d.Data = read_bytes(file, std::min<qint64>(size, available));
            }
            have_data = true;
        } else {
            wave.extra_chunks.append(id);
        }
        // A body of odd length is followed by a pad byte that its size does not count: a body at
        // 44 with size 5 puts the next chunk at 50. The step is at least 8 bytes, so sizes of zero
        // cannot stall the loop.
        pos = body + size + (size % 2);
    }

    if (!have_format) {
        throw InvalidValueError("WAVE 文件缺少 'fmt ' 子块");
    }
    if (!have_data) {
        throw InvalidValueError("WAVE 文件缺少 'data' 子块");
    }
    // file_size was taken before the walk; if the file grew meanwhile, DataOffset could lie beyond
    // it, and the clamp avoids a negative count.
    file_size_after_data = std::max<qint64>(0, file_size - wave.Data.DataOffset);
    return wave;
}

// Holds the mutex through the parse, so threads asking at once wait for a single one. If it
// throws, info stays empty and the next call tries again.
const WAVEData& stream_info_of(WavParser::Shared& shared)
{
    std::lock_guard lock(shared.mutex);
    if (!shared.info) {
        qint64 after_data = 0;
        WAVEData wave = parse_wave_file(shared.path, false, after_data);
        shared.data_in_file = std::min<qint64>(wave.Data.Subchunk2Size, after_data);
        shared.info = std::move(wave);
    }
    return *shared.info;
}

}  // namespace

WavParser::WavParser(QString path) : shared_(std::make_shared<Shared>(std::move(path))) {}

QString WavParser::wav_file_path() const
{
    return shared_->path;
}

WAVEData WavParser::stream_info() const
{
    return stream_info_of(*shared_);
}

const WAVEData& WavParser::wave_data() const
{
    std::lock_guard lock(shared_->mutex);
    if (!shared_->loaded) {
        qint64 after_data = 0;
        shared_->loaded = parse_wave_file(shared_->path, true, after_data);
    }
    return *shared_->loaded;
}

qint64 WavParser::data_size_in_file() const
{
    // Called to fill data_in_file. It locks the mutex itself, and std::mutex is not recursive, so
    // the lock below has to come after it.
    stream_info_of(*shared_);
    std::lock_guard lock(shared_->mutex);
    return shared_->data_in_file;
}

WavDataBlocks WavParser::iter_data_blocks(qint64 frames_per_block) const
{
    return WavDataBlocks(shared_, frames_per_block);
}

WavDataBlocks::WavDataBlocks(std::shared_ptr<WavParser::Shared> shared, qint64 frames_per_block)
    : shared_(std::move(shared)), frames_per_block_(frames_per_block)
{}

std::optional<QByteArray> WavDataBlocks::next()
{
    if (finished_) {
        return std::nullopt;
    }
    try {
        if (!started_) {
            started_ = true;
            if (frames_per_block_ <= 0) {
                throw InvalidArgumentError("frames_per_block必须大于0");
            }
            const WAVEData& info = stream_info_of(*shared_);
            const qint64 align = info.Format.BlockAlign;
            // A product that would overflow is capped, and the min below cuts it to what is left.
            // A BlockAlign of 0 makes blocks of 0 bytes, so the sequence ends without handing out
            // any.
            block_bytes_ = align > 0 && frames_per_block_ > std::numeric_limits<qint64>::max() / align
                               ? std::numeric_limits<qint64>::max()
                               : frames_per_block_ * align;
            remaining_ = info.Data.Subchunk2Size;
            file_ = std::make_unique<QFile>(shared_->path);
            open_for_reading(*file_);
            if (!file_->seek(info.Data.DataOffset)) {
                remaining_ = 0;
            }
        }
        // Bounded by what the file holds, so a data size beyond the file's
        // end costs no allocation of its declared size.
        const qint64 left_in_file = std::max<qint64>(0, file_->size() - file_->pos());
        // With 1000 bytes declared, 900 present and 400 a block, the calls give 400, 400 and 100
        // bytes; the fourth finds nothing left and ends the sequence.
        const qint64 want = std::min({remaining_, block_bytes_, left_in_file});
        QByteArray bytes = want > 0 ? read_bytes(*file_, want) : QByteArray();
        if (bytes.isEmpty()) {
            finished_ = true;
            file_.reset();
            return std::nullopt;
        }
        remaining_ -= bytes.size();
        if (remaining_ <= 0) {
            file_.reset();  // the last block: nothing more to read
            finished_ = true;
        }
        return bytes;
    } catch (...) {
        finished_ = true;
        file_.reset();
        throw;
    }
}

}  // namespace tessara
