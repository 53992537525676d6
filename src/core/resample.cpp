// The rasteriser (cairo over pixman) draws a scaled image with the bicubic
// filter like this, and so does resample:
//   - The pattern matrix maps destination pixels into the image: its scale is
//     1 / s per axis for the drawing's scale s (given in f32, taken as f64).
//   - When that matrix keeps the area of a pixel (its determinant within
//     1/256 of 1, no rotation) the nearest pixel is taken; otherwise a
//     separable convolution: Catmull-Rom, widened for shrinking, switched to
//     a box once an axis shrinks by more than 16.
//   - The matrix becomes 16.16 fixed point (to the nearest), and its
//     translation is corrected so that the middle of the drawn area lands
//     where the exact matrix puts it.
//   - Each pixel's centre goes through that matrix; its position is rounded
//     to the middle of its phase, the phase picks one row of kernel weights
//     per axis, and the weight of a tap is the product of the two, rounded
//     to 16.16. Taps beyond the image's edge read the edge pixel.
//   - Each channel's sum is rounded and clipped to 0..255.
#include "core/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/canvas.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QL_RESAMPLE_SSE41 1
#endif

namespace loomwright_core {

namespace {

using Fixed = std::int32_t;  // 16.16
constexpr Fixed ONE = 1 << 16;
// Larger images would let the sample positions leave 16.16's range.
constexpr std::uint32_t LARGEST_SIDE = 16384;

// The rasteriser's conversion of a double to 16.16: to the nearest, ties to
// even, by adding 1.5 × 2^36 and taking the low 32 bits of the sum.
Fixed fixed_nearest(double d) noexcept {
    d += 103079215104.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<Fixed>(static_cast<std::uint32_t>(bits));
}

// The filter tables' conversion: toward zero.
Fixed fixed_truncated(double d) noexcept { return static_cast<Fixed>(d * 65536.0); }

// The first two rows of the fixed-point matrix (the third is 0 0 1).
struct Affine {
    Fixed m[2][3];
};

// A point (31.16) through the matrix: the integer parts multiply exactly,
// the fractional parts' products are summed and rounded once. False when
// the result leaves 16.16.
bool transform(const Affine& a, std::int64_t x, std::int64_t y, Fixed& rx, Fixed& ry) noexcept {
    std::int64_t r[2];
    for (int i = 0; i < 2; ++i) {
        const std::int64_t whole = std::int64_t{a.m[i][0]} * (x >> 16) + std::int64_t{a.m[i][1]} * (y >> 16) +
                                   std::int64_t{a.m[i][2]};
        const std::int64_t part = std::int64_t{a.m[i][0]} * (x & 0xFFFF) + std::int64_t{a.m[i][1]} * (y & 0xFFFF);
        r[i] = whole + ((part + 0x8000) >> 16);
    }
    if (r[0] != static_cast<Fixed>(r[0]) || r[1] != static_cast<Fixed>(r[1])) return false;
    rx = static_cast<Fixed>(r[0]);
    ry = static_cast<Fixed>(r[1]);
    return true;
}

// The centre of pixel (x, y) as 31.16.
std::int64_t centre(std::int64_t v) noexcept { return v * ONE + ONE / 2; }

enum class Kernel { Box, CatmullRom };

// The Mitchell-Netravali cubic with B = 0, C = 0.5 (Catmull-Rom), widened by
// r; below r = 1 it integrates two half-width samples.
double catmull_rom(double x, double r) {
    if (r < 1.0) return catmull_rom(x * 2 - .5, r * 2) + catmull_rom(x * 2 + .5, r * 2);
    constexpr double B = 0.0, C = 0.5;
    const double ax = std::fabs(x / r);
    if (ax < 1) return (((12 - 9 * B - 6 * C) * ax + (-18 + 12 * B + 6 * C)) * ax * ax + (6 - 2 * B)) / 6;
    if (ax < 2) return ((((-B - 6 * C) * ax + (6 * B + 30 * C)) * ax + (-12 * B - 48 * C)) * ax + (8 * B + 24 * C)) / 6;
    return 0.0;
}

double kernel_value(Kernel k, double x, double r) {
    if (k == Kernel::CatmullRom) return catmull_rom(x, r);
    return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

int kernel_width(Kernel k, double r) {
    if (k == Kernel::CatmullRom) return std::max(2, static_cast<int>(std::ceil(r * 4)));
    return r < 1.0 ? 2 : static_cast<int>(std::ceil(r + 1));
}

// One axis of the convolution: `width` taps, 2^phase_bits phases, each
// phase's weights normalised to 1 with the rounding error on the middle tap.
struct Axis {
    int width = 0;
    int phase_bits = 0;
    std::vector<Fixed> weights;

    Axis(Kernel k, double r) : width(kernel_width(k, r)) {
        if (width > 1)
            while (r * (1 << phase_bits) <= 128.0) ++phase_bits;
        const int phases = 1 << phase_bits;
        weights.resize(static_cast<std::size_t>(phases) * width);
        Fixed* p = weights.data();
        const double step = 1.0 / phases;
        for (int i = 0; i < phases; ++i, p += width) {
            const double frac = (i + .5) * step;
            const double left = std::ceil(frac - width / 2.0 - 0.5) - frac + 0.5;  // the leftmost tap's centre
            double total = 0;
            for (int j = 0; j < width; ++j) {
                const double v = kernel_value(k, left + j, r);
                total += v;
                p[j] = fixed_truncated(v);
            }
            total = 1 / total;
            Fixed sum = 0;
            for (int j = 0; j < width; ++j) sum += (p[j] = static_cast<Fixed>(p[j] * total));
            p[width / 2] += ONE - sum;
        }
    }
    int shift() const noexcept { return 16 - phase_bits; }
    // Half the kernel, less half a pixel: from a position to its first tap.
    Fixed offset() const noexcept { return ((width << 16) - ONE) >> 1; }
};

// The matrix from the result's pixels into the image, and the filter.
struct Plan {
    Affine to_image{};
    bool nearest = false;
    std::optional<Axis> x, y;
};

// The determinant within 1/256 of ±1 and no rotation: pixels keep their area.
bool keeps_pixel_area(double xx, double yy) noexcept {
    constexpr double EPSILON = 1.0 / 256;
    const double det = xx * yy;
    return std::fabs(det * det - 1.0) < EPSILON;
}

std::optional<Plan> plan(std::uint32_t image_w, std::uint32_t image_h, std::uint32_t width, std::uint32_t height) {
    // The drawing's scale in f32; the inverse as the rasteriser computes it.
    const double sx = static_cast<float>(width) / static_cast<float>(image_w);
    const double sy = static_cast<float>(height) / static_cast<float>(image_h);
    const double xx = sx != 1. ? 1. / sx : 1.;
    const double yy = sy != 1. ? 1. / sy : 1.;
    Plan p;
    p.to_image.m[0][0] = fixed_nearest(xx);
    p.to_image.m[0][1] = 0;
    p.to_image.m[0][2] = 0;
    p.to_image.m[1][0] = 0;
    p.to_image.m[1][1] = fixed_nearest(yy);
    p.to_image.m[1][2] = 0;
    p.nearest = keeps_pixel_area(xx, yy);
    if (!p.nearest) {
        // The translation that puts the middle of the result where the exact
        // matrix does, in at most five rounds.
        const double inv_x = xx != 1. ? 1. / xx : 1., inv_y = yy != 1. ? 1. / yy : 1.;
        const double xc = width / 2., yc = height / 2.;
        for (int round = 0; round < 5; ++round) {
            Fixed fx = 0, fy = 0;
            if (!transform(p.to_image, fixed_nearest(xc), fixed_nearest(yc), fx, fy)) break;
            const double x = inv_x * (fx / 65536.0) - xc, y = inv_y * (fy / 65536.0) - yc;
            const Fixed dx = fixed_nearest(xx * x), dy = fixed_nearest(yy * y);
            p.to_image.m[0][2] -= dx;
            p.to_image.m[1][2] -= dy;
            if (dx == 0 && dy == 0) break;
        }
        // The filter's size per axis: the pattern's scale, at most 16 (then a
        // box), and blurring only up to twice the size when enlarging.
        Kernel kernel = Kernel::CatmullRom;
        const auto size = [&kernel](double d) {
            if (!(d < 0x7FFF)) d = 0x7FFF;
            if (d > 16.0) {
                kernel = Kernel::Box;
                return 16.0;
            }
            if (d < 1.0) {
                if (d < 1.0 / 128) return 1.0 / 127;
                if (d < 0.5) return 1.0 / (1.0 / d - 1.0);
                return 1.0;
            }
            return d;
        };
        const double rx = size(std::fabs(xx)), ry = size(std::fabs(yy));
        p.x.emplace(kernel, rx);
        p.y.emplace(kernel, ry);
    }
    // Every sample position of the result must fit 16.16.
    Fixed a = 0, b = 0;
    if (!transform(p.to_image, centre(0), centre(0), a, b) ||
        !transform(p.to_image, centre(width), centre(height), a, b))
        return std::nullopt;
    return p;
}

// Where each column of the area samples: its first tap and its phase.
struct Column {
    std::int32_t first = 0;
    std::int32_t phase = 0;
};

using Row = void (*)(const std::uint32_t* const* rows, const std::int32_t* taps, const std::int32_t* phase_of,
                     const std::int32_t* weights, int cw, int ch, std::uint32_t n, std::uint32_t* out);

// One row of results. taps: per column, the cw clamped image columns it
// reads; weights: per phase, the ch × cw products of the two axes' weights.
void convolve_row(const std::uint32_t* const* rows, const std::int32_t* taps, const std::int32_t* phase_of,
                  const std::int32_t* weights, int cw, int ch, std::uint32_t n, std::uint32_t* out) {
    for (std::uint32_t k = 0; k < n; ++k, taps += cw) {
        const std::int32_t* w = weights + static_cast<std::size_t>(phase_of[k]) * cw * ch;
        std::int32_t a = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < ch; ++i) {
            const std::uint32_t* line = rows[i];
            for (int j = 0; j < cw; ++j) {
                const Rgba8 p = unpack(line[taps[j]]);
                const std::int32_t f = *w++;
                a += p.a * f;
                r += p.r * f;
                g += p.g * f;
                b += p.b * f;
            }
        }
        const auto channel = [](std::int32_t sum) {
            return static_cast<std::uint8_t>(std::clamp((sum + 0x8000) >> 16, 0, 255));
        };
        out[k] = pack(Rgba8{channel(r), channel(g), channel(b), channel(a)});
    }
}

#ifdef QL_RESAMPLE_SSE41
// The same with the four channels of a tap in one register.
__attribute__((target("sse4.1"))) void convolve_row_sse41(const std::uint32_t* const* rows, const std::int32_t* taps,
                                                          const std::int32_t* phase_of, const std::int32_t* weights,
                                                          int cw, int ch, std::uint32_t n, std::uint32_t* out) {
    const __m128i half = _mm_set1_epi32(0x8000);
    for (std::uint32_t k = 0; k < n; ++k, taps += cw) {
        const std::int32_t* w = weights + static_cast<std::size_t>(phase_of[k]) * cw * ch;
        __m128i sum = _mm_setzero_si128();
        for (int i = 0; i < ch; ++i) {
            const std::uint32_t* line = rows[i];
            for (int j = 0; j < cw; ++j) {
                const __m128i p = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(line[taps[j]])));
                sum = _mm_add_epi32(sum, _mm_mullo_epi32(p, _mm_set1_epi32(*w++)));
            }
        }
        // Rounded, then clipped to 0..255 by the saturating packs.
        sum = _mm_srai_epi32(_mm_add_epi32(sum, half), 16);
        sum = _mm_packs_epi32(sum, sum);
        sum = _mm_packus_epi16(sum, sum);
        out[k] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
    }
}
#endif

Row fastest_row() {
#ifdef QL_RESAMPLE_SSE41
    if (__builtin_cpu_supports("sse4.1")) return convolve_row_sse41;
#endif
    return convolve_row;
}

std::int32_t clamped(std::int64_t v, std::uint32_t size) noexcept {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::int64_t{size} - 1));
}

void nearest(const Plan& p, PixmapRef from, const PixelRect& area, PixmapMut to) {
    for (std::int32_t row = 0; row < area.h; ++row) {
        Fixed vx = 0, vy = 0;
        (void)transform(p.to_image, centre(area.x), centre(std::int64_t{area.y} + row), vx, vy);
        const std::uint32_t* line = from.row(static_cast<std::uint32_t>(clamped((vy - 1) >> 16, from.height)));
        std::uint32_t* out = to.row(static_cast<std::uint32_t>(row));
        for (std::int32_t k = 0; k < area.w; ++k, vx += p.to_image.m[0][0])
            out[k] = line[clamped((vx - 1) >> 16, from.width)];
    }
}

void convolve(const Plan& p, PixmapRef from, const PixelRect& area, PixmapMut to, Row row_of) {
    const Axis& ax = *p.x;
    const Axis& ay = *p.y;
    const int cw = ax.width, ch = ay.width;
    const int phases_x = 1 << ax.phase_bits;
    const auto at_phase = [](Fixed v, int shift) { return ((v >> shift) << shift) + ((1 << shift) >> 1); };

    // Columns: their taps and phases (the same on every row of a pure scale).
    const auto n = static_cast<std::uint32_t>(area.w);
    std::vector<std::int32_t> taps(static_cast<std::size_t>(n) * cw);
    std::vector<std::int32_t> phase_of(n);
    std::vector<bool> used(static_cast<std::size_t>(phases_x), false);
    {
        Fixed vx = 0, vy = 0;
        (void)transform(p.to_image, centre(area.x), centre(area.y), vx, vy);
        for (std::uint32_t k = 0; k < n; ++k, vx += p.to_image.m[0][0]) {
            const Fixed x = at_phase(vx, ax.shift());
            phase_of[k] = (x & 0xFFFF) >> ax.shift();
            used[static_cast<std::size_t>(phase_of[k])] = true;
            const std::int32_t first = (x - 1 - ax.offset()) >> 16;
            for (int j = 0; j < cw; ++j) taps[static_cast<std::size_t>(k) * cw + j] = clamped(first + j, from.width);
        }
    }

    std::vector<std::int32_t> weights(static_cast<std::size_t>(phases_x) * cw * ch);
    std::vector<const std::uint32_t*> rows(static_cast<std::size_t>(ch));
    std::int32_t weighted_for = -1;  // the vertical phase the weights are for
    for (std::int32_t row = 0; row < area.h; ++row) {
        Fixed vx = 0, vy = 0;
        (void)transform(p.to_image, centre(area.x), centre(std::int64_t{area.y} + row), vx, vy);
        const Fixed y = at_phase(vy, ay.shift());
        const std::int32_t py = (y & 0xFFFF) >> ay.shift();
        const std::int32_t first = (y - 1 - ay.offset()) >> 16;
        if (py != weighted_for) {
            const Fixed* fy = ay.weights.data() + static_cast<std::size_t>(py) * ch;
            for (int px = 0; px < phases_x; ++px) {
                if (!used[static_cast<std::size_t>(px)]) continue;
                const Fixed* fx = ax.weights.data() + static_cast<std::size_t>(px) * cw;
                std::int32_t* w = weights.data() + static_cast<std::size_t>(px) * cw * ch;
                for (int i = 0; i < ch; ++i)
                    for (int j = 0; j < cw; ++j)
                        w[i * cw + j] = static_cast<std::int32_t>((std::int64_t{fx[j]} * fy[i] + 0x8000) >> 16);
            }
            weighted_for = py;
        }
        for (int i = 0; i < ch; ++i) rows[static_cast<std::size_t>(i)] = from.row(static_cast<std::uint32_t>(clamped(first + i, from.height)));
        row_of(rows.data(), taps.data(), phase_of.data(), weights.data(), cw, ch, n,
               to.row(static_cast<std::uint32_t>(row)));
    }
}

void resample_on(PixmapRef from, std::uint32_t width, std::uint32_t height, const PixelRect& area, PixmapMut to,
                 Row row_of) {
    const bool inside = area.x >= 0 && area.y >= 0 && area.w > 0 && area.h > 0 &&
                        std::int64_t{area.x} + area.w <= width && std::int64_t{area.y} + area.h <= height;
    if (from.data == nullptr || from.width == 0 || from.height == 0 || !inside || to.data == nullptr ||
        to.width != static_cast<std::uint32_t>(area.w) || to.height != static_cast<std::uint32_t>(area.h)) {
        throw common::Broken("resample needs an image and an area of the result, with a target of its size");
    }
    if (width == from.width && height == from.height) {
        copy_pixels(to, -area.x, -area.y, from);
        return;
    }
    const std::optional<Plan> p = from.width <= LARGEST_SIDE && from.height <= LARGEST_SIDE &&
                                          width <= LARGEST_SIDE && height <= LARGEST_SIDE
                                      ? plan(from.width, from.height, width, height)
                                      : std::nullopt;
    if (!p) {
        // The rasteriser itself, over the whole result.
        std::optional<Pixmap> whole = Pixmap::create(width, height);
        if (!whole) throw common::Broken("resample's result has a drawable size");
        draw_pixmap(whole->as_mut(), 0, 0, from, PixmapPaint{1.0f, BlendMode::Source, FilterQuality::Bicubic},
                    Transform::scale(static_cast<float>(width) / static_cast<float>(from.width),
                                     static_cast<float>(height) / static_cast<float>(from.height)));
        copy_pixels(to, -area.x, -area.y, whole->view());
        return;
    }
    if (p->nearest) {
        nearest(*p, from, area, to);
    } else {
        convolve(*p, from, area, to, row_of);
    }
}

}  // namespace

void resample(PixmapRef from, std::uint32_t width, std::uint32_t height, const PixelRect& area, PixmapMut to) {
    static const Row row = fastest_row();
    resample_on(from, width, height, area, to, row);
}

namespace detail {
void resample_portable(PixmapRef from, std::uint32_t width, std::uint32_t height, const PixelRect& area,
                       PixmapMut to) {
    resample_on(from, width, height, area, to, convolve_row);
}
}  // namespace detail

}  // namespace loomwright_core
