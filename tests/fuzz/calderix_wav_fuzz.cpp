// Calderix's WAV reader: the header walk of playback over any bytes.

#include "fuzz_support.h"

#include "core/wav_file.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    calderix::WaveHeader header;
    if (calderix::ParseWaveHeader(bytes, header)) {
        // The data offset lies within what the walk read.
        FUZZ_CHECK(header.dataOffset >= 44 && header.dataOffset <= size);
        FUZZ_CHECK(header.dataOffset == 44 || header.dataOffset == 20ull + header.formatSize + 8 ||
                   header.dataOffset == 40ull + header.formatSize);
    }
    return 0;
}
