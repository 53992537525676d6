#pragma once
// Steep low-pass filters for 2x interpolation and decimation around a
// nonlinear stage. Both use one 85-tap minimum-phase-like prototype at the
// doubled rate (most of its energy in the first ten taps, so the delay is
// about 4 samples there). Each ring of past samples is stored twice, so every
// window of consecutive entries is contiguous and each output is one dot
// product with no wrap test.
#include <array>
#include <cstddef>

namespace orvane_dsp {

inline constexpr std::size_t STEEP_TAPS = 85;

// The prototype at the doubled rate; its taps sum to 1.
inline constexpr std::array<float, STEEP_TAPS> STEEP_PROTOTYPE{
    0.0020858822f,  0.016102066f,    0.062333167f,    0.15652323f,      0.2764768f,      0.34575793f,
    0.2801995f,     0.08125621f,     -0.12398349f,    -0.17792898f,     -0.05381627f,    0.1008816f,
    0.118183374f,   -0.0020334597f,  -0.10037088f,    -0.060650606f,    0.04938639f,     0.08002858f,
    0.0015055215f,  -0.068160675f,   -0.036330514f,   0.04080863f,      0.05127495f,     -0.011010708f,
    -0.049454197f,  -0.012901712f,   0.03693811f,     0.02720266f,      -0.020091303f,   -0.0317491f,
    0.004024989f,   0.028651766f,    0.008071402f,    -0.020996133f,    -0.014950163f,   0.011824909f,
    0.016908381f,   -0.0034849772f,  -0.01519489f,    -0.0026513585f,   0.011409345f,    0.0061542843f,
    -0.007026579f,  -0.007302274f,   0.003112513f,    0.0067656855f,    -0.00023582626f, -0.005315358f,
    -0.0014815285f, 0.0035949114f,   0.0021946607f,   -0.0020537584f,   -0.002216923f,   0.000902024f,
    0.0018695513f,  -0.0001643815f,  -0.0013934793f,  -0.00022994909f,  0.0009361114f,   0.0003830315f,
    -0.0005678617f, -0.00039140892f, 0.00030685664f,  0.00032954584f,   -0.00014183966f, -0.00024635432f,
    4.948046e-05f,  0.00016871108f,  -5.2767664e-06f, -0.000107736254f, -1.090455e-05f,  6.503362e-05f,
    1.3143071e-05f, -3.7633483e-05f, -9.962244e-06f,  2.122328e-05f,    5.7532257e-06f,  -1.18748585e-05f,
    -2.279502e-06f, 6.681264e-06f,   -1.5750265e-07f, -3.7811037e-06f,  2.621577e-06f,   -7.7454075e-07f,
    8.9122025e-08f,
};

namespace detail {
template <std::size_t N>
constexpr std::array<float, N> steep_taps(std::size_t first, std::size_t stride, float scale) {
    std::array<float, N> out{};
    for (std::size_t k = 0; first + stride * k < STEEP_TAPS && k < N; ++k)
        out[k] = scale * STEEP_PROTOTYPE[first + stride * k];
    return out;
}
}  // namespace detail

// Samples of the two halves of one interpolated pair, earlier one first.
struct Pair {
    float first;
    float second;

    bool operator==(const Pair&) const = default;
};

namespace detail {
// The processor runs AVX: the filters then take their dot products eight lanes
// at a time, with the same sums as the SSE2 form.
extern const bool HAS_AVX;
// The filters' dot products (w: the window, newest entry first), in the AVX
// or the SSE2 form.
Pair interpolator_dot(const float* even, const float* odd, const float* w, bool avx);
float decimator_dot(const float* taps, const float* w, bool avx);
}  // namespace detail

class SteepInterpolatorF32 {
public:
    static constexpr std::size_t RING = 48;
    // Polyphase branches of 2 x the prototype, zero-padded to the ring length:
    // even taps (43) give the first output, odd taps (42) the second.
    static constexpr std::array<float, RING> EVEN = detail::steep_taps<RING>(0, 2, 2.0f);
    static constexpr std::array<float, RING> ODD = detail::steep_taps<RING>(1, 2, 2.0f);

    // Inputs per block pass: the work space lives on the stack.
    static constexpr std::size_t BLOCK = 256;

    // One base-rate sample in, two doubled-rate samples out.
    Pair process(float x);
    // process for each of x[0..n), the two outputs of x[i] to out[2i] and
    // out[2i + 1]; the same results. The ring is written once per block, not
    // before every dot product.
    void process_block(const float* x, float* out, std::size_t n);
    void clear();

private:
    std::array<float, 2 * RING> ring_{};
    unsigned position_ = 0;
};

class SteepDecimatorF32 {
public:
    // The ring holds the newest 96 samples: the 85 taps zero-padded to a
    // multiple of sixteen read nothing but past samples.
    static constexpr std::size_t RING = 96;
    static constexpr std::size_t PADDED = RING;
    static constexpr std::array<float, PADDED> TAPS = detail::steep_taps<PADDED>(0, 1, 1.0f);
    static constexpr std::size_t BLOCK = 256;

    // Two consecutive doubled-rate samples in (a first), one base-rate sample out.
    float process(float a, float b);
    // process for each pair (x[2i], x[2i + 1]) of x[0..2n) into y[i]; the same results.
    void process_block(const float* x, float* y, std::size_t n);
    void clear();

private:
    std::array<float, 2 * RING> ring_{};
    unsigned position_ = 0;
};

}  // namespace orvane_dsp
