// The trace's pass over the columns in the AVX2 form (see trace_forms.hpp):
// eight rows side by side, compiled for AVX2 as a whole (see CMakeLists.txt);
// trace.cpp calls it only in that form.
#include <immintrin.h>

#include "ui/trace_forms.hpp"

namespace orvane_ui {

namespace {

using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using U8 = std::uint32_t __attribute__((vector_size(32)));

// Eight rows: the operations of Vec<4> (trace_forms.hpp) in 256-bit registers.
template <>
struct Vec<8> {
    using F = F8;
    using I = I8;
    using U = U8;
    static constexpr F ROW_STEPS{0, 1, 2, 3, 4, 5, 6, 7};

    [[gnu::always_inline]] static F splat(float v) noexcept { return _mm256_set1_ps(v); }
    [[gnu::always_inline]] static F roots(F v) noexcept { return _mm256_sqrt_ps(v); }
    [[gnu::always_inline]] static unsigned bits(I m) noexcept {
        return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(m)));
    }
    [[gnu::always_inline]] static void look_up(F& out, const U& index, const float* table,
                                               std::uint32_t last) noexcept {
        const __m256i at =
            _mm256_min_epu32(reinterpret_cast<__m256i>(index), _mm256_set1_epi32(static_cast<int>(last)));
        out = reinterpret_cast<F>(_mm256_i32gather_ps(table, at, 4));
    }
    [[gnu::always_inline]] static void gather(U& out, const std::uint32_t* at, std::size_t stride,
                                              std::size_t rows) noexcept {
        const auto step = static_cast<int>(stride);
        const __m256i offsets =
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
        const __m256i wanted = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rows)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        out = reinterpret_cast<U>(_mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(at), offsets, wanted, 4));
    }
};

}  // namespace

// Everything the pass calls from headers is inlined into it (flatten), so
// that this file emits no copy of an inline function of its own.
[[gnu::flatten]] void trace_forms::columns_avx2(core::PixmapMut& pixmap, const Brush& b,
                                                std::span<const TraceSegment> segments, const Pass& pass,
                                                std::span<const float> table, Scratch& scratch, bool dashed) {
    if (dashed)
        columns<8, true>(pixmap, b, segments, pass, table, scratch);
    else
        columns<8, false>(pixmap, b, segments, pass, table, scratch);
}

}  // namespace orvane_ui
