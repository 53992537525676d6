// The file's chunks are checked as the reference decoder checks them (the
// header first, the checksums of the critical chunks, the image data in one
// run, an end); the image data is inflated (RFC 1950 and 1951) straight into
// the pixmap's block, each row behind its filter byte. The rows are then
// unfiltered in place, front to back: row y's pixels land at y × stride,
// before the filtered bytes of row y still to be read, and behind row y - 1,
// which stays unfiltered until row y is done with it. Each row is
// premultiplied once the next one no longer needs it.
#include "core/png_direct.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace loomwright_core::png_direct {

namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t be32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// ---- inflate ---------------------------------------------------------------------

constexpr int MAX_BITS = 15;
constexpr int FAST_BITS = 10;  // codes this long or shorter decode with one lookup

// Bits LSB first. Reading past the end gives zeros and counts them, so a
// stream that needs them is known to be truncated.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> in) noexcept : p_(in.data()), end_(in.data() + in.size()) {}

    void fill() noexcept {
        while (count_ <= 56) {
            std::uint64_t byte = 0;
            if (p_ < end_) {
                byte = *p_++;
            } else {
                ++past_;
            }
            buffer_ |= byte << count_;
            count_ += 8;
        }
    }
    std::uint32_t peek(int n) noexcept {
        if (count_ < n) fill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void drop(int n) noexcept {
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t take(int n) noexcept {
        const std::uint32_t v = peek(n);
        drop(n);
        return v;
    }
    // To the next byte boundary.
    void align() noexcept { drop(count_ % 8); }
    // Whether bits beyond the end were used.
    bool overrun() const noexcept { return std::int64_t{past_} * 8 > count_; }
    // Whole bytes after the bits still buffered, for a stored block.
    bool copy_bytes(std::uint8_t* out, std::size_t n) noexcept {
        while (n > 0 && count_ >= 8) {
            if (count_ <= static_cast<int>(past_) * 8) return false;  // only the zeros beyond the end are left
            *out++ = static_cast<std::uint8_t>(take(8));
            --n;
        }
        if (n == 0) return true;
        if (past_ > 0 || static_cast<std::size_t>(end_ - p_) < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    std::uint32_t past_ = 0;  // zero bytes given beyond the end
};

// A canonical Huffman code: a table for codes up to FAST_BITS long (symbol
// × 16 + length, 0 for none) and the counts and symbols for the rest.
struct Huffman {
    std::array<std::uint16_t, 1 << FAST_BITS> fast{};
    std::array<std::uint16_t, MAX_BITS + 1> count{};
    std::array<std::uint16_t, 288> symbol{};

    // False for an over-subscribed set of lengths.
    bool build(const std::uint8_t* lengths, int n) {
        count.fill(0);
        fast.fill(0);
        for (int i = 0; i < n; ++i) ++count[lengths[i]];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= MAX_BITS; ++len) {
            left = left * 2 - count[len];
            if (left < 0) return false;
        }
        std::array<std::uint16_t, MAX_BITS + 2> offset{};
        for (int len = 1; len <= MAX_BITS; ++len) offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
        // Codes in canonical order, bit-reversed for LSB-first lookup.
        std::uint32_t code = 0;
        int k = 0;
        for (int len = 1; len <= FAST_BITS; ++len) {
            for (int c = 0; c < count[len]; ++c, ++code, ++k) {
                std::uint32_t rev = 0;
                for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
                for (std::uint32_t idx = rev; idx < (1u << FAST_BITS); idx += 1u << len)
                    fast[idx] = static_cast<std::uint16_t>(symbol[k] << 4 | len);
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 for a code outside the set.
    int decode(Bits& bits) const {
        const std::uint16_t hit = fast[bits.peek(FAST_BITS)];
        if (hit) {
            bits.drop(hit & 15);
            return hit >> 4;
        }
        // Longer codes, a bit at a time.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= MAX_BITS; ++len) {
            code |= static_cast<int>(bits.take(1));
            const int n = count[len];
            if (code - n < first) return symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};

constexpr std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DISTANCE_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                             33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Fills `out` from a zlib stream; the text of what is wrong, or empty. A
// stream that goes on after `out` is full is cut there, as the reference
// decoder does with extra image data.
std::string inflate_into(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (in.size() < 2 || (in[0] & 0x0F) != 8 || (in[0] >> 4) > 7 || ((in[0] << 8) | in[1]) % 31 != 0 ||
        (in[1] & 0x20)) {
        return "the PNG file's image data has no valid zlib header";
    }
    Bits bits(in.subspan(2));
    std::uint8_t* const begin = out.data();
    std::size_t at = 0;
    const std::size_t size = out.size();
    Huffman lit, dist;
    bool last = false;
    while (!last && at < size) {
        last = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            bits.align();
            const std::uint32_t len = bits.take(16), nlen = bits.take(16);
            if ((len ^ 0xFFFF) != nlen) return "the PNG file's image data is corrupt";
            const std::size_t n = std::min<std::size_t>(len, size - at);
            if (!bits.copy_bytes(begin + at, n)) return "the PNG file ends early";
            at += n;
            if (n < len) break;
            continue;
        }
        if (type == 3) return "the PNG file's image data is corrupt";
        std::array<std::uint8_t, 320> lengths{};
        int nlit = 288, ndist = 30;
        if (type == 1) {
            std::fill(lengths.begin(), lengths.begin() + 144, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
            std::fill(lengths.begin() + 288, lengths.begin() + 318, 5);
        } else {
            nlit = static_cast<int>(bits.take(5)) + 257;
            ndist = static_cast<int>(bits.take(5)) + 1;
            const int ncode = static_cast<int>(bits.take(4)) + 4;
            if (nlit > 286 || ndist > 30) return "the PNG file's image data is corrupt";
            static constexpr std::uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::array<std::uint8_t, 19> code_lengths{};
            for (int i = 0; i < ncode; ++i) code_lengths[ORDER[i]] = static_cast<std::uint8_t>(bits.take(3));
            Huffman codes;
            if (!codes.build(code_lengths.data(), 19)) return "the PNG file's image data is corrupt";
            for (int i = 0; i < nlit + ndist;) {
                const int sym = codes.decode(bits);
                if (sym < 0) return "the PNG file's image data is corrupt";
                if (sym < 16) {
                    lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(sym);
                    continue;
                }
                std::uint8_t value = 0;
                int repeat = 0;
                if (sym == 16) {
                    if (i == 0) return "the PNG file's image data is corrupt";
                    value = lengths[static_cast<std::size_t>(i - 1)];
                    repeat = 3 + static_cast<int>(bits.take(2));
                } else if (sym == 17) {
                    repeat = 3 + static_cast<int>(bits.take(3));
                } else {
                    repeat = 11 + static_cast<int>(bits.take(7));
                }
                if (i + repeat > nlit + ndist) return "the PNG file's image data is corrupt";
                while (repeat--) lengths[static_cast<std::size_t>(i++)] = value;
            }
            if (lengths[256] == 0) return "the PNG file's image data is corrupt";  // no end of block
            // The distance lengths follow the literal ones.
            std::memmove(lengths.data() + 288, lengths.data() + nlit, static_cast<std::size_t>(ndist));
            std::fill(lengths.begin() + nlit, lengths.begin() + 288, 0);
        }
        if (!lit.build(lengths.data(), 288) || !dist.build(lengths.data() + 288, 30))
            return "the PNG file's image data is corrupt";
        for (;;) {
            const int sym = lit.decode(bits);
            if (sym < 0 || sym > 285) return "the PNG file's image data is corrupt";
            if (sym < 256) {
                begin[at++] = static_cast<std::uint8_t>(sym);
                if (at == size) break;
                continue;
            }
            if (sym == 256) break;
            const int li = sym - 257;
            std::size_t len = LENGTH_BASE[li] + bits.take(LENGTH_EXTRA[li]);
            const int ds = dist.decode(bits);
            if (ds < 0 || ds > 29) return "the PNG file's image data is corrupt";
            const std::size_t d = DISTANCE_BASE[ds] + bits.take(DISTANCE_EXTRA[ds]);
            if (d > at) return "the PNG file's image data is corrupt";
            len = std::min(len, size - at);
            // A run of what came d bytes before: each copy doubles the run
            // already written, so repeated bytes cost a few block copies.
            std::uint8_t* to = begin + at;
            const std::uint8_t* from = to - d;
            std::size_t left = len;
            if (d == 1) {
                std::memset(to, *from, left);
                left = 0;
            }
            while (left > 0) {
                const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(to - from));
                std::memcpy(to, from, n);
                to += n;
                left -= n;
            }
            at += len;
            if (at == size) break;
        }
        if (bits.overrun()) return "the PNG file ends early";
    }
    if (bits.overrun()) return "the PNG file ends early";
    if (at < size) return "the PNG file has too little image data";
    return {};
}

// ---- filters ---------------------------------------------------------------------

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Row `raw` (after its filter byte) unfiltered into `row`, which may be the
// same bytes shifted towards the start (each piece is read before the piece
// it becomes is written); `prior` is the row above, unfiltered (none for the
// first). bpp is 3 or 4.
bool unfilter(std::uint8_t filter, const std::uint8_t* raw, std::uint8_t* row, const std::uint8_t* prior,
              std::size_t n, std::size_t bpp) noexcept {
    if (filter > 4) return false;
    if (filter == 0 || (filter == 2 && !prior)) {
        std::memmove(row, raw, n);
        return true;
    }
#if defined(__SSE2__)
    if (bpp == 4) {
        // A pixel at a time for the filters that follow the row; Up sixteen bytes at a time.
        const __m128i zero = _mm_setzero_si128();
        const auto load = [](const std::uint8_t* at) {
            std::uint32_t w = 0;
            std::memcpy(&w, at, 4);
            return _mm_cvtsi32_si128(static_cast<int>(w));
        };
        const auto store = [](std::uint8_t* at, __m128i v) {
            const auto w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
            std::memcpy(at, &w, 4);
        };
        std::size_t i = 0;
        switch (filter) {
            case 1: {
                __m128i a = zero;
                for (; i < n; i += 4) store(row + i, a = _mm_add_epi8(load(raw + i), a));
                return true;
            }
            case 2:
                for (; i + 16 <= n; i += 16) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
                }
                for (; i < n; i += 4) store(row + i, _mm_add_epi8(load(raw + i), load(prior + i)));
                return true;
            case 3: {
                __m128i a = zero;  // 16-bit channels from here on
                for (; i < n; i += 4) {
                    const __m128i b = prior ? _mm_unpacklo_epi8(load(prior + i), zero) : zero;
                    const __m128i x = _mm_unpacklo_epi8(load(raw + i), zero);
                    a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), _mm_set1_epi16(0xFF));
                    store(row + i, _mm_packus_epi16(a, a));
                }
                return true;
            }
            default:
                if (!prior) break;
                __m128i a = zero, c = zero;
                for (; i < n; i += 4) {
                    const __m128i b = _mm_unpacklo_epi8(load(prior + i), zero);
                    const __m128i x = _mm_unpacklo_epi8(load(raw + i), zero);
                    // pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|: the distances of p = a + b - c.
                    const __m128i sa = _mm_sub_epi16(b, c), sb = _mm_sub_epi16(a, c);
                    const __m128i pa = _mm_max_epi16(sa, _mm_sub_epi16(zero, sa));
                    const __m128i pb = _mm_max_epi16(sb, _mm_sub_epi16(zero, sb));
                    const __m128i sc = _mm_add_epi16(sa, sb);
                    const __m128i pc = _mm_max_epi16(sc, _mm_sub_epi16(zero, sc));
                    // a when pa is the least, else b when pb <= pc, else c.
                    const __m128i use_c = _mm_cmpgt_epi16(pb, pc);
                    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(use_c, c), _mm_andnot_si128(use_c, b));
                    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                    const __m128i pred = _mm_or_si128(_mm_andnot_si128(not_a, a), _mm_and_si128(not_a, b_or_c));
                    a = _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
                    store(row + i, _mm_packus_epi16(a, a));
                    c = b;
                }
                return true;
        }
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prior ? prior[i] : 0,
                  c = (prior && i >= bpp) ? prior[i - bpp] : 0;
        int predictor = 0;
        switch (filter) {
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) >> 1; break;
            default: predictor = paeth(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
        }
        row[i] = static_cast<std::uint8_t>(raw[i] + predictor);
    }
    return true;
}

// The rasteriser's premultiplication of one row of RGBA bytes into pixel
// words, in place: channel × alpha / 255, rounded, as (t + t / 256) / 256
// with t = channel × alpha + 128 (which is exact at alpha 0 and 255 too).
void premultiply(std::uint8_t* bytes, std::size_t pixels) noexcept {
    std::size_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, two in each register as 16-bit channels.
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto two = [&](__m128i v) {
        // R G B A to B G R A, the word's order in memory.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, a), half);
        const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        return _mm_or_si128(_mm_andnot_si128(alpha_lanes, scaled), _mm_and_si128(alpha_lanes, v));
    };
    for (; x + 4 <= pixels; x += 4, bytes += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i out = _mm_packus_epi16(two(_mm_unpacklo_epi8(v, zero)), two(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), out);
    }
#endif
    for (; x < pixels; ++x, bytes += 4) {
        const std::uint32_t a = bytes[3];
        const auto times = [a](std::uint32_t c) {
            const std::uint32_t t = a * c + 0x80;
            return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        };
        const std::uint32_t word =
            pack(Rgba8{times(bytes[0]), times(bytes[1]), times(bytes[2]), static_cast<std::uint8_t>(a)});
        std::memcpy(bytes, &word, 4);
    }
}

}  // namespace

// Friend of Pixmap: fills a pixmap's block in place.
class Reader {
public:
    static std::optional<common::Result<Pixmap>> read(std::span<const std::uint8_t> png);
};

std::optional<common::Result<Pixmap>> Reader::read(std::span<const std::uint8_t> png) {
    if (png.size() < 8 + 25 || std::memcmp(png.data(), SIGNATURE, 8) != 0) return std::nullopt;
    const std::uint8_t* p = png.data() + 8;
    const std::uint8_t* const end = png.data() + png.size();
    // The header.
    if (be32(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0) return std::nullopt;
    const std::uint8_t* ihdr = p + 8;
    const std::uint32_t width = be32(ihdr), height = be32(ihdr + 4);
    const std::uint8_t depth = ihdr[8], type = ihdr[9];
    if (crc32(0, p + 4, 17) != be32(p + 21)) return common::fail("the PNG file's header is corrupt");
    if (depth != 8 || (type != 6 && type != 2) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0 || width == 0 ||
        height == 0 || width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE) {
        return std::nullopt;
    }
    p += 25;
    // The image data, in one run of chunks; then the end.
    std::vector<std::uint8_t> data;
    bool ended = false, in_data = false, had_data = false;
    while (!ended) {
        if (end - p < 12) return common::fail("the PNG file ends early");
        const std::uint32_t length = be32(p);
        if (length > 0x7FFFFFFFu || static_cast<std::size_t>(end - p - 12) < length)
            return common::fail("the PNG file ends early");
        const std::string_view kind(reinterpret_cast<const char*>(p + 4), 4);
        const bool critical = (p[4] & 0x20) == 0;
        if (kind == "tRNS") return std::nullopt;  // a transparent colour: the rasteriser's case
        if (critical && kind != "IDAT" && kind != "IEND" && kind != "PLTE") return std::nullopt;
        if (critical && crc32(0, p + 4, length + 4) != be32(p + 8 + length))
            return common::fail("the PNG file's " + std::string(kind) + " chunk is corrupt");
        if (kind == "IDAT") {
            if (had_data && !in_data) return common::fail("the PNG file's image data is not in one run");
            data.insert(data.end(), p + 8, p + 8 + length);
            in_data = had_data = true;
        } else {
            in_data = false;
            ended = kind == "IEND";
        }
        p += 12 + length;
    }
    if (!had_data) return common::fail("the PNG file has no image data");

    const std::size_t bpp = type == 6 ? 4 : 3;
    const std::size_t raw_stride = 1 + std::size_t{width} * bpp;
    const std::size_t out_stride = std::size_t{width} * 4;
    const std::size_t pixel_words = std::size_t{width} * height;
    // The block holds the filtered rows first (RGB rows are narrower, so
    // they sit at its end), then the pixels in their place.
    const std::size_t raw_bytes = raw_stride * height;
    const std::size_t block_words = std::max(pixel_words, (raw_bytes + 3) / 4 + (bpp == 3 ? pixel_words : 0));
    Pixmap out;
    out.words_.resize(block_words);  // left as allocated: every byte used is written first
    out.width_ = width;
    out.height_ = height;
    auto* const block = reinterpret_cast<std::uint8_t*>(out.words_.data());
    // RGBA rows unfilter forwards over their own filtered bytes; RGB rows are
    // read from the block's end, where the RGBA pixels never reach them first.
    std::uint8_t* const raw = bpp == 4 ? block : block + block_words * 4 - raw_bytes;
    if (std::string wrong = inflate_into(data, std::span(raw, raw_bytes)); !wrong.empty())
        return common::fail(std::move(wrong));
    std::vector<std::uint8_t> rgb_rows;  // the unfiltered row and the one above, for RGB
    if (bpp == 3) rgb_rows.resize(2 * width * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* filtered = raw + y * raw_stride;
        std::uint8_t* row = block + y * out_stride;
        if (bpp == 4) {
            const std::uint8_t* prior = y > 0 ? row - out_stride : nullptr;
            if (!unfilter(filtered[0], filtered + 1, row, prior, out_stride, 4))
                return common::fail("the PNG file's image data has an unknown filter");
            if (y > 0) premultiply(row - out_stride, width);
        } else {
            std::uint8_t* cur = rgb_rows.data() + (y % 2) * width * 3;
            const std::uint8_t* prior = y > 0 ? rgb_rows.data() + ((y + 1) % 2) * width * 3 : nullptr;
            if (!unfilter(filtered[0], filtered + 1, cur, prior, std::size_t{width} * 3, 3))
                return common::fail("the PNG file's image data has an unknown filter");
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* c = cur + 3 * x;
                const std::uint32_t word = pack(Rgba8{c[0], c[1], c[2], 255});
                std::memcpy(row + 4 * x, &word, 4);
            }
        }
    }
    if (bpp == 4) premultiply(block + (height - 1) * out_stride, width);
    out.words_.resize(pixel_words);
    return common::Result<Pixmap>(std::move(out));
}

std::optional<common::Result<Pixmap>> decode(std::span<const std::uint8_t> png) { return Reader::read(png); }

}  // namespace loomwright_core::png_direct
