/*
 * Converts blocks of samples between one row of doubles per channel and frames of big-endian
 * words. ConvertOutput and ConvertInput turn empty blocks away, then read one process-wide atomic
 * switch to choose the AVX2 kernels or the scalar loops; 16-bit input takes the scalar loop
 * whatever the switch says. The kernels transpose small squares of frames and channels inside each
 * tile and pass leftover channels and frames to OutputScalar or InputScalar. Both forms can
 * therefore serve one block, so a change to the arithmetic of one must be made in the other.
 */
#include "core/sample_conversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#define CALDERIX_X86_KERNELS 1
#endif

namespace calderix::convert {
namespace {

// Frames per tile: a tile's rows and frames stay in the first-level cache
// while its channels are converted.
constexpr long long kTile = 32;

bool CpuHasAvx2()
{
#ifdef CALDERIX_X86_KERNELS
    // Fills in the processor data that the next call reads; needed when the query may run before
    // the runtime's own constructors, such as from a static initializer.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<bool>& VectorSwitch()
{
    // A function-local static is initialised once, on first use, even when several threads arrive
    // together, so the processor is queried before any kernel can be chosen.
    static std::atomic<bool> on{CpuHasAvx2()};
    return on;
}

// The value must already fit the word, because the 16-bit form drops the upper half. Shifting the
// unsigned copy keeps negative values well defined and the result independent of the host's byte
// order: -2 as 16 bits is stored as FF FE.
void PutWord(uint8_t* p, int32_t w, bool sixteenBits)
{
    const auto u = static_cast<uint32_t>(w);
    if (sixteenBits) {
        p[0] = static_cast<uint8_t>(u >> 8);
        p[1] = static_cast<uint8_t>(u);
        return;
    }
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

// Frames [from, to) of the frame channels [k0, k1).
void OutputScalar(const OutputBlock& b, uint8_t* out, long long from, long long to, int k0, int k1)
{
    const int bytes = b.sixteenBits ? 2 : 4;
    for (long long i = from; i < to; ++i) {
        // The product is formed in 64 bits because i is a long long, so long blocks do not
        // overflow an int.
        uint8_t* frame = out + i * b.width * bytes;
        for (int k = k0; k < k1; ++k) {
            const double* s = b.sources[k];
            // A channel without a source still gets its zero words written, so nothing old in the
            // buffer reaches the frame.
            PutWord(frame + k * bytes, s != nullptr ? OutputWord(s[i], b.factors[k], b.sixteenBits) : 0, b.sixteenBits);
        }
    }
}

// Goes channel by channel, so each destination row is written in sequence. The word position comes
// from the channel entry, so channels may be in any order within the frame.
void InputScalar(const InputBlock& b, long long from, long long to, int k0, int k1)
{
    for (int k = k0; k < k1; ++k) {
        const InputChannel& c = b.channels[k];
        if (c.destination == nullptr) continue;
        // The destination is indexed by the block's own frame number: with first = 8, the first
        // value lands in destination[8].
        for (long long t = from; t < to; ++t) c.destination[t] = InputValue(InputWord(b, t, c.word), c, b.fullScale);
    }
}

#ifdef CALDERIX_X86_KERNELS

// Lets single functions use AVX2 while the rest of the file is built for the baseline processor.
// Such functions may run only after CpuHasAvx2 has said yes.
#define CALDERIX_AVX2 __attribute__((target("avx2")))

// Four frames of one channel as words: the product cut toward zero and
// saturated, not a number as 0 (OutputWord, four at a time).
CALDERIX_AVX2 inline __m128i OutputWords(const OutputBlock& b, int k, long long i, __m256d low, __m256d high)
{
    const double* s = b.sources[k];
    if (s == nullptr) return _mm_setzero_si128();
    __m256d x = _mm256_mul_pd(_mm256_loadu_pd(s + i), _mm256_set1_pd(b.factors[k]));
    // The comparison gives all ones for a number and all zeros for NaN, so the mask turns NaN into
    // 0. It must come before the limits, since max returns its second operand for NaN and would
    // give the low limit.
    x = _mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q));
    // Limiting comes before the conversion, which returns -2147483648 for anything out of range:
    // 3e9 must become 2147483647. Since the limits are whole numbers, limiting before the cut
    // gives the same word as OutputWord, which cuts first.
    x = _mm256_min_pd(_mm256_max_pd(x, low), high);
    return _mm256_cvttpd_epi32(x);
}

// The 16 counts bytes, not bits of a sample; the address needs no alignment.
CALDERIX_AVX2 inline void Store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

CALDERIX_AVX2 inline void Store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

CALDERIX_AVX2 void OutputAvx2(const OutputBlock& b, uint8_t* out)
{
    const int width = b.width;
    const bool sixteen = b.sixteenBits;
    const int bytes = sixteen ? 2 : 4;
    const long long stride = static_cast<long long>(width) * bytes;
    // Rounds down to a multiple of four: 70 frames give 68 here, and the last two go to the scalar
    // call at the end.
    const long long whole = b.frames & ~3LL;
    const __m256d low = _mm256_set1_pd(sixteen ? -32768.0 : -2147483648.0);
    const __m256d high = _mm256_set1_pd(sixteen ? 32767.0 : 2147483647.0);
    // Most significant byte first: four 32-bit words, or the low halves of
    // four words as 16-bit words in the first 8 bytes.
    const __m128i swap32 = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // An index of -1 yields a zero byte; those upper 8 bytes are never stored.
    const __m128i swap16 = _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
    for (long long t0 = 0; t0 < whole; t0 += kTile) {
        // Both kTile and whole are multiples of four, so the inner loops step by four without
        // passing t1.
        const long long t1 = std::min(t0 + kTile, whole);
        int k = 0;
        for (; k + 4 <= width; k += 4) {
            for (long long i = t0; i < t1; i += 4) {
                const __m128i w0 = OutputWords(b, k, i, low, high), w1 = OutputWords(b, k + 1, i, low, high),
                              w2 = OutputWords(b, k + 2, i, low, high), w3 = OutputWords(b, k + 3, i, low, high);
                // Channels by frame: frame f holds w0[f] w1[f] w2[f] w3[f].
                const __m128i a = _mm_unpacklo_epi32(w0, w1), c = _mm_unpacklo_epi32(w2, w3);
                const __m128i d = _mm_unpackhi_epi32(w0, w1), e = _mm_unpackhi_epi32(w2, w3);
                const __m128i f[4] = {_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(d, e),
                                      _mm_unpackhi_epi64(d, e)};
                uint8_t* p = out + i * stride + k * bytes;
                // Each row of the transposed square belongs to the next frame, so the pointer
                // moves a whole stride while k stays the same.
                for (int j = 0; j < 4; ++j, p += stride) {
                    if (sixteen) {
                        Store8(p, _mm_shuffle_epi8(f[j], swap16));
                    } else {
                        Store16(p, _mm_shuffle_epi8(f[j], swap32));
                    }
                }
            }
        }
        // With 16-bit words, up to three leftover channels go straight to the scalar form; with
        // 32-bit words pairs are taken first, leaving at most one.
        if (!sixteen) {
            for (; k + 2 <= width; k += 2) {
                for (long long i = t0; i < t1; i += 4) {
                    const __m128i w0 = OutputWords(b, k, i, low, high), w1 = OutputWords(b, k + 1, i, low, high);
                    // Frames i and i + 1, then i + 2 and i + 3.
                    const __m128i first = _mm_shuffle_epi8(_mm_unpacklo_epi32(w0, w1), swap32);
                    const __m128i second = _mm_shuffle_epi8(_mm_unpackhi_epi32(w0, w1), swap32);
                    uint8_t* p = out + i * stride + k * 4;
                    // With two channels a frame is 8 bytes and frames touch, so two 16-byte stores
                    // cover all four. In wider frames such a store would overwrite the
                    // neighbouring channels, so each pair is stored alone.
                    if (width == 2) {
                        Store16(p, first);
                        Store16(p + 16, second);
                    } else {
                        Store8(p, first);
                        Store8(p + stride, _mm_srli_si128(first, 8));
                        Store8(p + 2 * stride, second);
                        Store8(p + 3 * stride, _mm_srli_si128(second, 8));
                    }
                }
            }
        }
        if (k < width) OutputScalar(b, out, t0, t1, k, width);
    }
    OutputScalar(b, out, whole, b.frames, 0, width);
}

// Four frames of one channel in volts, stored at its destination.
CALDERIX_AVX2 inline void PutVolts(const InputBlock& b, const InputChannel& c, long long t, __m128i words)
{
    // Moves bit 23 into the sign position, then shifts back arithmetically: 0x00FFFFFF becomes
    // 0xFFFFFF00, then -1.
    if (b.low24) words = _mm_srai_epi32(_mm_slli_epi32(words, 8), 8);
    const __m256d w = _mm256_cvtepi32_pd(words);
    __m256d x;
    if (b.fullScale) {
        x = _mm256_div_pd(w, _mm256_set1_pd(c.divisor));
    } else {
        // Keeps the order of operations in InputValue. Merging the two divisions into one would
        // round differently, and the result would no longer match the scalar form bit for bit.
        x = _mm256_div_pd(_mm256_mul_pd(w, _mm256_set1_pd(c.sign)), _mm256_set1_pd(c.divisor));
        x = _mm256_add_pd(_mm256_div_pd(x, _mm256_set1_pd(1000.0)), _mm256_set1_pd(c.offset));
    }
    _mm256_storeu_pd(c.destination + t, x);
}

CALDERIX_AVX2 inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Reads just 8 bytes, so the last pair of the last frame does not reach past the block.
CALDERIX_AVX2 inline __m128i Load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Whether channels k .. k + n - 1 are the words k .. k + n - 1 of a frame
// and are all converted.
bool Consecutive(const InputBlock& b, int k, int n)
{
    // The caller checks that k + n stays within the width; this loop does not.
    for (int j = 0; j < n; ++j) {
        const InputChannel& c = b.channels[k + j];
        if (c.word != k + j || c.destination == nullptr) return false;
    }
    return true;
}

// 32-bit words only.
CALDERIX_AVX2 void InputAvx2(const InputBlock& b)
{
    const int width = b.width;
    const long long stride = static_cast<long long>(width) * 4;
    // Counts whole groups from first, not from 0: first = 5 and frames = 16 give end = 13, leaving
    // frames 13 to 15 to the scalar call.
    const long long end = b.first + ((b.frames - b.first) & ~3LL);
    const __m128i swap32 = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i swap32x2 = _mm256_broadcastsi128_si256(swap32);
    // Gathers the words of channel 0 in the lower half and those of channel 1 in the upper half.
    const __m256i evenOdd = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (long long t0 = b.first; t0 < end; t0 += kTile) {
        const long long t1 = std::min(t0 + kTile, end);
        int k = 0;
        // Tries four channels, then two, then one. After a single step the wider forms are tried
        // again, so one skipped or reordered channel does not slow down the rest of the frame.
        while (k < width) {
            if (k + 4 <= width && Consecutive(b, k, 4)) {
                for (long long t = t0; t < t1; t += 4) {
                    const uint8_t* p = b.bytes + t * stride + k * 4;
                    const __m128i r0 = _mm_shuffle_epi8(Load16(p), swap32);
                    const __m128i r1 = _mm_shuffle_epi8(Load16(p + stride), swap32);
                    const __m128i r2 = _mm_shuffle_epi8(Load16(p + 2 * stride), swap32);
                    const __m128i r3 = _mm_shuffle_epi8(Load16(p + 3 * stride), swap32);
                    // Frames by channel: channel j holds r0[j] r1[j] r2[j] r3[j].
                    const __m128i a = _mm_unpacklo_epi32(r0, r1), c = _mm_unpacklo_epi32(r2, r3);
                    const __m128i d = _mm_unpackhi_epi32(r0, r1), e = _mm_unpackhi_epi32(r2, r3);
                    PutVolts(b, b.channels[k], t, _mm_unpacklo_epi64(a, c));
                    PutVolts(b, b.channels[k + 1], t, _mm_unpackhi_epi64(a, c));
                    PutVolts(b, b.channels[k + 2], t, _mm_unpacklo_epi64(d, e));
                    PutVolts(b, b.channels[k + 3], t, _mm_unpackhi_epi64(d, e));
                }
                k += 4;
            } else if (k + 2 <= width && Consecutive(b, k, 2)) {
                for (long long t = t0; t < t1; t += 4) {
                    const uint8_t* p = b.bytes + t * stride + k * 4;
                    __m128i c0, c1;
                    if (width == 2) {
                        // The 32 bytes hold four whole frames. The byte shuffle works within each
                        // 16-byte half, hence the doubled pattern; the permutation then moves
                        // words across the halves.
                        const __m256i r = _mm256_permutevar8x32_epi32(
                            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), swap32x2),
                            evenOdd);
                        c0 = _mm256_castsi256_si128(r);
                        c1 = _mm256_extracti128_si256(r, 1);
                    } else {
                        const __m128i a = _mm_shuffle_epi8(_mm_unpacklo_epi64(Load8(p), Load8(p + stride)), swap32);
                        const __m128i e =
                            _mm_shuffle_epi8(_mm_unpacklo_epi64(Load8(p + 2 * stride), Load8(p + 3 * stride)), swap32);
                        // Takes words 0 and 2 of both registers, which is the first channel of
                        // four frames; the next shuffle takes words 1 and 3. The casts to float
                        // change the type, not the bits.
                        c0 = _mm_castps_si128(
                            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(e), _MM_SHUFFLE(2, 0, 2, 0)));
                        c1 = _mm_castps_si128(
                            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(e), _MM_SHUFFLE(3, 1, 3, 1)));
                    }
                    PutVolts(b, b.channels[k], t, c0);
                    PutVolts(b, b.channels[k + 1], t, c1);
                }
                k += 2;
            } else {
                InputScalar(b, t0, t1, k, k + 1);
                ++k;
            }
        }
    }
    InputScalar(b, end, b.frames, 0, width);
}

#endif

}  // namespace

// Example for 16 bits: 1.5 x 30000 = 45000 saturates to 32767, while a product of -2.7 is cut to
// -2.
int32_t OutputWord(double v, double factor, bool sixteenBits)
{
    const double product = v * factor;
    // NaN must leave here: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(product)) return 0;
    const double t = std::trunc(product);
    const double low = sixteenBits ? -32768.0 : static_cast<double>(std::numeric_limits<int32_t>::min());
    const double high = sixteenBits ? 32767.0 : static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(t, low, high));
}

void ConvertOutput(const OutputBlock& block, uint8_t* out)
{
    if (block.width <= 0 || block.frames <= 0) return;
#ifdef CALDERIX_X86_KERNELS
    // Relaxed order is enough, as the flag guards no other data and either path gives the same
    // words.
    if (VectorSwitch().load(std::memory_order_relaxed)) {
        OutputAvx2(block, out);
        return;
    }
#endif
    for (long long t0 = 0; t0 < block.frames; t0 += kTile) {
        OutputScalar(block, out, t0, std::min(t0 + kTile, block.frames), 0, block.width);
    }
}

int32_t InputWord(const InputBlock& block, long long t, int word)
{
    if (block.sixteenBits) {
        const uint8_t* p = block.bytes + 2 * (t * block.width + word);
        // Going through 16 bits restores the sign: FF FE is 65534 unsigned and becomes -2.
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
    }
    const uint8_t* p = block.bytes + 4 * (t * block.width + word);
    const auto w = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                        static_cast<uint32_t>(p[2]) << 8 | p[3]);
    // The left shift is done unsigned to avoid signed overflow; the signed right shift then copies
    // bit 23 downward. Bytes 00 FF FF FF give -1.
    return block.low24 ? static_cast<int32_t>(static_cast<uint32_t>(w) << 8) >> 8 : w;
}

void ConvertInput(const InputBlock& block)
{
    if (block.width <= 0 || block.frames <= block.first) return;
#ifdef CALDERIX_X86_KERNELS
    // InputAvx2 assumes 4 bytes per word in its stride, so 16-bit blocks must not reach it.
    if (!block.sixteenBits && VectorSwitch().load(std::memory_order_relaxed)) {
        InputAvx2(block);
        return;
    }
#endif
    for (long long t0 = block.first; t0 < block.frames; t0 += kTile) {
        InputScalar(block, t0, std::min(t0 + kTile, block.frames), 0, block.width);
    }
}

bool VectorKernels()
{
    return VectorSwitch().load();
}

void UseVectorKernels(bool on)
{
    // Asking for the kernels on a processor without AVX2 leaves them off, so a caller cannot cause
    // an illegal instruction. The switch acts on every later conversion in the process.
    VectorSwitch().store(on && CpuHasAvx2());
}

}  // namespace calderix::convert
