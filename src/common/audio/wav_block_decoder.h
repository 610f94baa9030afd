#pragma once
// Turns raw WAV sample bytes into a channels x frames block of 64-bit floats
// in the range -1.0 ... 1.0 (integer PCM scaled by its full scale, IEEE float
// clipped).

#include "common/audio/wave_data.h"
#include "cores/sample_matrix.h"

#include <QByteArray>

namespace tessara {

/// Decodes the whole frames in `bytes` (a trailing partial frame is ignored).
/// Frames are bits/8 x channels bytes as the format chunk gives them (not its
/// block align).  Raises InvalidValueError for a format or bit depth that is
/// not supported.
SampleMatrix decode_wav_block(const QByteArray& bytes, const FormatSubchunk& format);

}  // namespace tessara
