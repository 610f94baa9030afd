#pragma once
// The conversions between the caller's volts and the device's sample words,
// block by block.  Each block is a transposition (the caller keeps one row
// per channel, the device one frame after another), so the conversions work
// on tiles of frames and, where the processor has AVX2, four channels at a
// time; the scalar form gives the same values bit for bit.

#include <cstdint>

namespace calderix::convert {

/// One output word: v x factor cut toward zero and saturated to the word's
/// range (16 or 32 bits); not a number gives 0.
int32_t OutputWord(double v, double factor, bool sixteenBits);

/// A block of output frames to convert.
struct OutputBlock {
    int width = 0;             // words per frame
    bool sixteenBits = false;  // 16-bit words, else 32-bit
    long long frames = 0;
    // Per frame channel: its first sample (the samples of the following
    // frames come next), or nullptr for a channel whose words are 0.
    const double* const* sources = nullptr;
    const double* factors = nullptr;  // per frame channel
};

/// Writes frames x width words to `out`, most significant byte first.
void ConvertOutput(const OutputBlock& block, uint8_t* out);

/// How an input channel's words become volts.
struct InputChannel {
    int word = 0;                   // the channel's word within a frame
    double sign = 1.0;              // +1, or -1 for a channel wired the other way round
    double divisor = 1.0;           // the coefficient, or the full scale
    double offset = 0.0;            // added to the volts (not with a full scale)
    double* destination = nullptr;  // where the channel's first frame goes; the next frames follow
};

/// The value of one input word: (sign x w) / divisor / 1000 + offset, or
/// w / divisor with a full scale.
inline double InputValue(int32_t w, const InputChannel& c, bool fullScale)
{
    if (fullScale) return w / c.divisor;
    return c.sign * w / c.divisor / 1000 + c.offset;
}

/// A block of input frames to convert.
struct InputBlock {
    const uint8_t* bytes = nullptr;  // the transfer's bytes: frames of `width` words
    int width = 0;
    bool sixteenBits = false;  // 16-bit words, else 32-bit, most significant byte first
    bool low24 = false;        // the sample is the signed low 24 bits of a 32-bit word
    bool fullScale = false;    // InputValue's full-scale form
    long long first = 0;       // the frames [first, frames) are converted
    long long frames = 0;
    const InputChannel* channels = nullptr;  // width entries; a null destination skips the channel
};

/// The word of frame `t` at position `word`, as the block's kind gives it
/// (low24: sign-extended from 24 bits).
int32_t InputWord(const InputBlock& block, long long t, int word);

void ConvertInput(const InputBlock& block);

/// Whether the four-channel kernels run (they do where the processor has
/// AVX2); tests switch them off to compare the scalar form.
bool VectorKernels();
void UseVectorKernels(bool on);

}  // namespace calderix::convert
