#include "core/resample.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/error.hpp"

namespace loomwright_core {

namespace {

// The sums below take a pixel word's bytes as blue, green, red, alpha.
static_assert(pack(Rgba8{3, 2, 1, 4}) == 0x04030201u);

constexpr double SCALING_EPSILON = 1.0 / 256;  // cairo's: one unit of its 24.8 fixed point

// cairo's conversion of a double to 16.16 fixed point: the double added to
// 1.5 × 2^36 keeps the fixed-point word in the low half of its mantissa,
// rounded to the nearest, ties to even.
std::int32_t fixed_16_16(double d) {
    const double magic = static_cast<double>(std::int64_t{1} << 36) * 1.5;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d + magic)));
}

// The Catmull-Rom cubic at x for a filter of size r (B = 0, C = 1/2 of the
// Mitchell-Netravali family); below size 1 two samples half a pixel apart.
double cubic(double x, double r) {
    constexpr double B = 0.0, C = 0.5;
    if (r < 1.0) return cubic(x * 2 - .5, r * 2) + cubic(x * 2 + .5, r * 2);
    const double ax = std::fabs(x / r);
    if (ax < 1) return (((12 - 9 * B - 6 * C) * ax + (-18 + 12 * B + 6 * C)) * ax * ax + (6 - 2 * B)) / 6;
    if (ax < 2)
        return ((((-B - 6 * C) * ax + (6 * B + 30 * C)) * ax + (-12 * B - 48 * C)) * ax + (8 * B + 24 * C)) /
               6;
    return 0.0;
}

// A box of size r over square pixels (a trapezoid r + 1 wide).
double box(double x, double r) {
    return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

int cubic_taps(double r) { return static_cast<int>(std::max(2.0, std::ceil(r * 4))); }
int box_taps(double r) { return r < 1.0 ? 2 : static_cast<int>(std::ceil(r + 1)); }

// The filter's size along an axis of the draw's scale `s` (source pixels a
// destination pixel spans), and whether it shrinks so much that it is a box.
double filter_size(double s, bool& boxed) {
    if (s > 16.0) {
        boxed = true;
        return 16.0;
    }
    if (s < 1.0) {
        // Blurred up to twice the size, then towards square pixels.
        if (s < 1.0 / 128) return 1.0 / 127;
        if (s < 0.5) return 1.0 / (1.0 / s - 1.0);
        return 1.0;
    }
    return s;
}

// One axis's weights: for each of 2^bits phases, `taps` weights in 16.16
// summing to one, the rounding error put on the middle tap.
void make_weights(bool boxed, double r, Resampler::Axis& a) {
    a.taps = boxed ? box_taps(r) : cubic_taps(r);
    a.phase_bits = 0;
    while (r * (1 << a.phase_bits) <= 128.0) ++a.phase_bits;
    const int phases = 1 << a.phase_bits;
    a.weights.assign(static_cast<std::size_t>(phases) * static_cast<std::size_t>(a.taps), 0);
    const double step = 1.0 / phases;
    std::int32_t* p = a.weights.data();
    for (int i = 0; i < phases; ++i, p += a.taps) {
        const double frac = (i + .5) * step;
        // The middle of the leftmost pixel.
        const double x1 = std::ceil(frac - a.taps / 2.0 - 0.5) - frac + 0.5;
        double total = 0;
        for (int j = 0; j < a.taps; ++j) {
            const double v = boxed ? box(x1 + j, r) : cubic(x1 + j, r);
            total += v;
            p[j] = static_cast<std::int32_t>(v * 65536.0);
        }
        total = 1 / total;
        std::int32_t sum = 0;
        for (int j = 0; j < a.taps; ++j) {
            p[j] = static_cast<std::int32_t>(p[j] * total);
            sum += p[j];
        }
        p[a.taps / 2] += 65536 - sum;
    }
}

// One coordinate (16.16) through a diagonal 16.16 transform, rounded as
// the rasteriser rounds it.
std::int64_t through(std::int32_t step, std::int32_t offset, std::int32_t v) {
    const std::int64_t high = std::int64_t{step} * (v >> 16) + offset;
    const std::int64_t low = std::int64_t{step} * (v & 0xFFFF);
    return high + ((low + 0x8000) >> 16);
}

// What a pixel's sums come to: rounded off the 16.16 weights, clamped.
std::uint32_t channel(std::int32_t sum) {
    return static_cast<std::uint32_t>(std::clamp((sum + 0x8000) >> 16, 0, 255));
}

std::uint32_t u32(std::int32_t v) noexcept { return static_cast<std::uint32_t>(v); }

}  // namespace

void Resampler::Axis::place(std::int32_t d, std::int32_t& phase, std::int32_t& first) const noexcept {
    const auto at = static_cast<std::int32_t>(through(step, offset, d * 65536 + 0x8000));
    // The middle of the phase the point falls in.
    const int shift = 16 - phase_bits;
    const std::int32_t middle = ((at >> shift) << shift) + ((1 << shift) >> 1);
    phase = (middle & 0xFFFF) >> shift;
    first = (middle - 1 - (((taps << 16) - 65536) >> 1)) >> 16;
}

Resampler::Resampler(PixmapRef file, FrameSize size) : file_(file), size_(size) {
    if (!file.data || file.width == 0 || file.height == 0 || size.width == 0 || size.height == 0 ||
        file.width > MAX_PIXMAP_SIDE || file.height > MAX_PIXMAP_SIDE || size.width > MAX_PIXMAP_SIDE ||
        size.height > MAX_PIXMAP_SIDE)
        throw common::Broken("an image is resampled from pixels to a size");
    // The draw's transform scales the file to the size (in single precision,
    // as a Transform does); the pattern's maps the size back into the file.
    const auto ratio = [](std::uint32_t to, std::uint32_t from) {
        const double s = static_cast<double>(static_cast<float>(to) / static_cast<float>(from));
        return s != 1.0 ? 1.0 / s : 1.0;
    };
    const double sx = ratio(size.width, file.width), sy = ratio(size.height, file.height);
    bool boxed = false;
    const double rx = filter_size(std::fabs(sx), boxed);
    const double ry = filter_size(std::fabs(sy), boxed);
    make_weights(boxed, rx, x_);
    make_weights(boxed, ry, y_);
    x_.extent = static_cast<std::int32_t>(file.width);
    y_.extent = static_cast<std::int32_t>(file.height);
    x_.step = fixed_16_16(sx);
    y_.step = fixed_16_16(sy);
    // A draw that keeps areas (up to cairo's epsilon) and lies on whole
    // pixels needs no filter: cairo takes each pixel's nearest source
    // pixel, on the grid as it is. Otherwise the grid is made to agree with
    // the exact transform at the middle of the draw.
    const double det = sx * sy;
    if (std::fabs(det * det - 1.0) < SCALING_EPSILON) {
        nearest_ = true;
    } else {
        const double xc = size.width / 2., yc = size.height / 2.;
        const double ix = sx != 1.0 ? 1.0 / sx : 1.0, iy = sy != 1.0 ? 1.0 / sy : 1.0;
        for (int left = 5; left > 0; --left) {
            const std::int64_t at_x = through(x_.step, x_.offset, fixed_16_16(xc));
            const std::int64_t at_y = through(y_.step, y_.offset, fixed_16_16(yc));
            if (at_x != static_cast<std::int32_t>(at_x) || at_y != static_cast<std::int32_t>(at_y)) break;
            const double x = ix * (static_cast<double>(at_x) / 65536.0) - xc;
            const double y = iy * (static_cast<double>(at_y) / 65536.0) - yc;
            const std::int32_t dx = fixed_16_16(sx * x), dy = fixed_16_16(sy * y);
            x_.offset -= dx;
            y_.offset -= dy;
            if (dx == 0 && dy == 0) break;
        }
    }
    pairs_ = (x_.taps + 1) / 2;
    column_phase_.resize(size.width);
    column_first_.resize(size.width);
    inside_.resize(size.width);
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(size.width); ++x) {
        x_.place(x, column_phase_[u32(x)], column_first_[u32(x)]);
        const std::int32_t first = column_first_[u32(x)];
        inside_[u32(x)] = first >= 0 && first + 2 * pairs_ <= x_.extent;
    }
    products_.resize(std::size_t{1} << y_.phase_bits);
}

const std::vector<std::int32_t>& Resampler::products(std::int32_t row_phase) {
    std::vector<std::int32_t>& made = products_[u32(row_phase)];
    if (!made.empty()) return made;
    const std::int32_t column_phases = 1 << x_.phase_bits;
    made.reserve(static_cast<std::size_t>(column_phases) * u32(y_.taps) * u32(pairs_) * 2);
    const std::int32_t* fy = y_.weights.data() + row_phase * y_.taps;
    for (std::int32_t p = 0; p < column_phases; ++p) {
        const std::int32_t* fx = x_.weights.data() + p * x_.taps;
        for (std::int32_t i = 0; i < y_.taps; ++i) {
            for (std::int32_t k = 0; k < pairs_; ++k) {
                const auto weight = [&](std::int32_t j) -> std::int32_t {
                    if (j >= x_.taps) return 0;
                    return static_cast<std::int32_t>((std::int64_t{fx[j]} * fy[i] + 0x8000) >> 16);
                };
                const std::int32_t a = weight(2 * k), b = weight(2 * k + 1);
                const auto halves = [](std::int32_t first, std::int32_t second) {
                    return static_cast<std::int32_t>((static_cast<std::uint32_t>(first) & 0xFFFFu) |
                                                     static_cast<std::uint32_t>(second) << 16);
                };
                made.push_back(halves(a >> 8, b >> 8));
                made.push_back(halves(a & 0xFF, b & 0xFF));
            }
        }
    }
    return made;
}

namespace {

// The sums of one pixel whose taps lie inside the source, two taps at a
// time: their bytes interleaved channel by channel, multiplied by the high
// and the low parts of their weights (`products`: a pair of words per tap
// row and pair of taps). `Rows` and `Pairs` are the filter's tap rows and
// pairs when known when compiled, else 0 and `rows`, `pairs` say.
template <int Rows, int Pairs>
std::uint32_t inner(const std::uint32_t* const* from, std::int32_t first, const std::int32_t* products,
                    int rows, int pairs) {
    if constexpr (Rows > 0) rows = Rows;
    if constexpr (Pairs > 0) pairs = Pairs;
    const __m128i zero = _mm_setzero_si128();
    __m128i high = zero, low = zero;
    for (int i = 0; i < rows; ++i) {
        const std::uint32_t* at = from[i] + first;
        for (int k = 0; k < pairs; ++k, products += 2, at += 2) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
            v = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_epi64(v, 32)), zero);
            high = _mm_add_epi32(high, _mm_madd_epi16(v, _mm_set1_epi32(products[0])));
            low = _mm_add_epi32(low, _mm_madd_epi16(v, _mm_set1_epi32(products[1])));
        }
    }
    __m128i sum = _mm_add_epi32(_mm_slli_epi32(high, 8), low);
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(0x8000)), 16);
    sum = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

using Inner = std::uint32_t (*)(const std::uint32_t* const*, std::int32_t, const std::int32_t*, int, int);

// The inner sum for a filter of `rows` tap rows and `pairs` pairs of taps:
// unrolled for the sizes the editor's scales give.
Inner inner_for(int rows, int pairs) {
    if (rows == 4 && pairs == 2) return inner<4, 2>;
    if (rows == 5 && pairs == 3) return inner<5, 3>;
    if (rows == 6 && pairs == 3) return inner<6, 3>;
    if (rows == 7 && pairs == 4) return inner<7, 4>;
    if (rows == 8 && pairs == 4) return inner<8, 4>;
    if (rows == 2 && pairs == 1) return inner<2, 1>;
    return inner<0, 0>;
}

}  // namespace

std::uint32_t Resampler::edge_pixel(std::int32_t x, const std::uint32_t* const* rows,
                                    const std::int32_t* products) const {
    // The taps beyond the source take its edge pixels.
    const std::int32_t first = column_first_[u32(x)];
    const std::int32_t* t = products + column_phase_[u32(x)] * y_.taps * pairs_ * 2;
    std::int32_t r = 0, g = 0, b = 0, a = 0;
    for (std::int32_t i = 0; i < y_.taps; ++i) {
        for (std::int32_t k = 0; k < pairs_; ++k, t += 2) {
            for (std::int32_t half = 0; half < 2; ++half) {
                const std::int32_t j = 2 * k + half;
                if (j >= x_.taps) continue;
                const auto part = [&](std::int32_t word) {
                    return static_cast<std::int16_t>(static_cast<std::uint32_t>(word) >> (16 * half));
                };
                const std::int32_t f = part(t[0]) * 256 + static_cast<std::uint16_t>(part(t[1]));
                const std::uint32_t p = rows[i][std::clamp(first + j, 0, x_.extent - 1)];
                r += static_cast<std::int32_t>(red_of(p)) * f;
                g += static_cast<std::int32_t>(green_of(p)) * f;
                b += static_cast<std::int32_t>(blue_of(p)) * f;
                a += static_cast<std::int32_t>(alpha_of(p)) * f;
            }
        }
    }
    return pack_channels(channel(r), channel(g), channel(b), channel(a));
}

namespace {

// The pixel whose square holds the sampling point of destination pixel `d`
// along an axis, a point on an edge taking the pixel before it; the
// source's edge pixels beyond it.
std::uint32_t nearest(const Resampler::Axis& a, std::int32_t d) {
    const auto at = through(a.step, a.offset, d * 65536 + 0x8000) - 1;
    return u32(static_cast<std::int32_t>(std::clamp<std::int64_t>(at >> 16, 0, a.extent - 1)));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> Resampler::file_rows(const PixelRect& area) const {
    if (area.empty()) return {0, 0};
    const std::int32_t last = area.y + area.h - 1;
    if (nearest_) return {nearest(y_, area.y), nearest(y_, last) + 1};
    std::int32_t phase = 0, top = 0, bottom = 0;
    y_.place(area.y, phase, top);
    y_.place(last, phase, bottom);
    const auto clamped = [&](std::int32_t row) { return u32(std::clamp(row, 0, y_.extent - 1)); };
    return {clamped(top), clamped(bottom + y_.taps - 1) + 1};
}

void Resampler::write(const PixelRect& area, PixmapMut into) {
    const bool inside = area.x >= 0 && area.y >= 0 && !area.empty() &&
                        std::int64_t{area.x} + area.w <= size_.width &&
                        std::int64_t{area.y} + area.h <= size_.height;
    if (!inside || into.width != u32(area.w) || into.height != u32(area.h))
        throw common::Broken("a resampled part lies inside the image and has the target's size");
    if (nearest_) {
        for (std::int32_t y = 0; y < area.h; ++y) {
            const std::uint32_t* from = file_.row(nearest(y_, area.y + y));
            std::uint32_t* out = into.row(u32(y));
            for (std::int32_t x = 0; x < area.w; ++x) out[x] = from[nearest(x_, area.x + x)];
        }
        return;
    }
    std::vector<const std::uint32_t*> rows(u32(y_.taps));
    const Inner sum = inner_for(y_.taps, pairs_);
    const std::int32_t stride = y_.taps * pairs_ * 2;
    for (std::int32_t y = 0; y < area.h; ++y) {
        std::int32_t phase = 0, first = 0;
        y_.place(area.y + y, phase, first);
        for (std::int32_t i = 0; i < y_.taps; ++i)
            rows[u32(i)] = file_.row(u32(std::clamp(first + i, 0, y_.extent - 1)));
        const std::int32_t* t = products(phase).data();
        std::uint32_t* out = into.row(u32(y));
        for (std::int32_t x = 0; x < area.w; ++x) {
            const auto at = u32(area.x + x);
            out[x] = inside_[at] ? sum(rows.data(), column_first_[at], t + column_phase_[at] * stride,
                                       y_.taps, pairs_)
                                 : edge_pixel(area.x + x, rows.data(), t);
        }
    }
}

}  // namespace loomwright_core
