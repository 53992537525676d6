// The state record codec: layout, malformed records, text limits and host streams.
#include "clap/state.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "host-native/zoom.hpp"

namespace state = loomwright_clap::state;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A table whose ids are 100 + index, so that ids and indices differ.
std::optional<std::uint32_t> index_of(std::uint32_t id) {
    // Ids 100 to 103 give indices 0 to 3. An id without an index makes the decoder skip its entry
    // and carry on.
    if (id >= 100 && id < 104) return id - 100;
    return std::nullopt;
}

// The editor's zoom steps, snapped to the nearest (the record codec is
// given the snapping and knows no steps of its own).
float snap(float z) {
    // The strict comparison leaves a tie with the earlier step. A NaN would compare false
    // throughout and come out as the first step, so the decoder has to drop a NaN zoom before
    // snapping.
    const auto& steps = loomwright_host_native::zoom::ZOOM_STEPS;
    float best = steps[0];
    for (float s : steps)
        if (std::fabs(s - z) < std::fabs(best - z)) best = s;
    return best;
}

// Shifting puts the lowest byte first whatever the machine's own byte order: 0x01020304 becomes 04
// 03 02 01.
void u32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Goes through the bits, so that a NaN or a negative zero reaches the record unchanged.
void f32(Bytes& b, float v) { u32(b, std::bit_cast<std::uint32_t>(v)); }
// A 16-bit length in bytes, low byte first, then the text without a terminator. Texts must stay
// within 65535 bytes here, because a larger size would lose its upper bits.
void text(Bytes& b, std::string_view t) {
    b.push_back(static_cast<std::uint8_t>(t.size()));
    b.push_back(static_cast<std::uint8_t>(t.size() >> 8));
    b.insert(b.end(), t.begin(), t.end());
}
// Twelve bytes in all. The count is written as given and not checked against what the caller
// appends, which lets the tests claim entries that are not there.
Bytes header(std::uint32_t version, std::uint32_t n) {
    Bytes b = {'L', 'M', 'W', 'R'};
    u32(b, version);
    u32(b, n);
    return b;
}

auto decode(const Bytes& b) { return state::decode(b, index_of, snap); }

// Success gives a text that matches none of the error messages, so a bad record that decodes shows
// up as a plain mismatch.
std::string message_of(const Bytes& b) {
    auto d = decode(b);
    return d ? std::string("decoded") : d.error().message();
}

}  // namespace

TEST(StateRecord, EncodeLayoutIsLittleEndianVersion3) {
    const std::uint32_t ids[] = {100, 101, 102};
    const float values[] = {0.5f, -2.0f, 7.0f};
    const state::Pair pairs[] = {{"page.osc", "1"}, {"preset.name", "Glass"}};
    const Bytes out = state::encode(ids, values, 1.25f, pairs);

    // The expected bytes are put together by the helpers above, not by the codec, so an error
    // shared by encode and decode cannot hide here.
    Bytes want = header(3, 3);
    for (int i = 0; i < 3; ++i) {
        u32(want, ids[i]);
        f32(want, values[i]);
    }
    f32(want, 1.25f);
    u32(want, 2);
    text(want, "page.osc");
    text(want, "1");
    text(want, "preset.name");
    text(want, "Glass");
    EXPECT_EQ(out, want);
    // 12 + 24 + 4 + 4 + 13 + 20 = 77 bytes; each text costs two bytes more than its length.
    EXPECT_EQ(out.size(), 12u + 3 * 8 + 4 + 4 + (2 + 8 + 2 + 1) + (2 + 11 + 2 + 5));
}

TEST(StateRecord, RoundTripKeepsValuesZoomAndPairs) {
    const std::uint32_t ids[] = {100, 101, 102, 103};
    const float values[] = {0.25f, -0.0f, 1e-30f, 3.0f};
    const state::Pair pairs[] = {{"preset.comment", "warm \xE2\x80\x9Cpad\xE2\x80\x9D"}, {"", ""}};
    auto d = decode(state::encode(ids, values, 1.5f, pairs));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->values.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Decoding returns indices, not ids: 100 comes back as 0. The values are compared by their
        // bits because == would take -0.0 and 0.0 for the same.
        EXPECT_EQ(d->values[i].first, i);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(d->values[i].second), std::bit_cast<std::uint32_t>(values[i]));
    }
    // The zoom passes through the snapping on the way in, so this equality holds only because 1.5
    // is itself a step.
    EXPECT_EQ(d->zoom, 1.5f);
    EXPECT_EQ(d->pairs, std::vector<state::Pair>(std::begin(pairs), std::end(pairs)));
}

TEST(StateRecord, MalformedRecordsGiveTheirMessages) {
    Bytes wrong_magic = header(3, 0);
    wrong_magic[0] = 'X';
    Bytes eleven = header(3, 0);
    eleven.resize(11);
    Bytes n_too_big = header(1, 2);  // version 1: no zoom
    u32(n_too_big, 100);
    f32(n_too_big, 1.0f);
    u32(n_too_big, 101);
    u32(n_too_big, 0);
    // 27 bytes remain where two entries need 12 + 2 * 8 = 28.
    n_too_big.pop_back();  // one byte short of the second entry
    Bytes no_zoom = header(2, 0);
    // Three of the zoom's four bytes are there.
    no_zoom.resize(15);
    // The claim amounts to 4294967295 * 8 = 34359738360 bytes, more than 32 bits can count, and
    // must still end in the ordinary truncation message.
    Bytes absurd_n = header(3, 0xFFFFFFFF);
    Bytes no_m = header(3, 0);
    f32(no_m, 1.0f);
    // The record ends at byte 19, and the pair count needs bytes 16 to 19 inclusive, so its last
    // byte is missing.
    no_m.resize(no_m.size() + 3);
    Bytes value_past_end = header(3, 1);
    u32(value_past_end, 100);
    f32(value_past_end, 0.5f);
    f32(value_past_end, 1.0f);
    u32(value_past_end, 1);
    text(value_past_end, "page.fx");
    // The value's length says 5, but only four bytes follow.
    value_past_end.push_back(5);
    value_past_end.push_back(0);
    value_past_end.insert(value_past_end.end(), {'a', 'b', 'c', 'd'});
    Bytes absurd_m = header(3, 0);
    f32(absurd_m, 1.0f);
    u32(absurd_m, 0xFFFFFFFF);
    // One whole pair is present, so the failure comes only when the second is looked for.
    text(absurd_m, "k");
    text(absurd_m, "v");

    const struct {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not loomwright state (bad magic)"},
        {"3 bytes", {'L', 'M', 'W'}, "not loomwright state (bad magic)"},
        {"wrong magic", wrong_magic, "not loomwright state (bad magic)"},
        {"11 bytes", eleven, "state is truncated"},
        {"version 7", header(7, 0), "state version 7 is newer than this build supports (3)"},
        {"version 4294967295", header(0xFFFFFFFF, 0),
         "state version 4294967295 is newer than this build supports (3)"},
        {"version 0", header(0, 0), "state version 0 is not a valid version"},
        {"N one byte too many", n_too_big, "state is truncated"},
        {"zoom cut", no_zoom, "state is truncated"},
        {"absurd N", absurd_n, "state is truncated"},
        {"M cut", no_m, "state is truncated"},
        {"pair value past the end", value_past_end, "state is truncated"},
        {"absurd M", absurd_m, "state is truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(c.bytes), c.message) << c.what;
}

TEST(StateRecord, OlderVersionsAndOddEntries) {
    // Version 1: values only; unknown and all-ones ids are skipped.
    Bytes v1 = header(1, 3);
    // Only 103 is known to index_of, and it yields index 3. The other two entries still have to be
    // stepped over by their full 8 bytes, or 103 would be read from the wrong place.
    u32(v1, 0xFFFFFFFF);
    f32(v1, 9.0f);
    u32(v1, 103);
    f32(v1, 2.0f);
    u32(v1, 7);
    f32(v1, 3.0f);
    auto d1 = decode(v1);
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->values, (std::vector<std::pair<std::uint32_t, float>>{{3, 2.0f}}));
    EXPECT_FALSE(d1->zoom);
    EXPECT_TRUE(d1->pairs.empty());

    // Version 2: the zoom is snapped; a NaN zoom gives none. Trailing bytes are ignored.
    Bytes v2 = header(2, 0);
    f32(v2, 1.3f);
    v2.push_back(0xAA);
    // 1.3 lies 0.05 from the 1.25 step.
    EXPECT_EQ(decode(v2)->zoom, 1.25f);
    Bytes v2nan = header(2, 0);
    f32(v2nan, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(decode(v2nan)->zoom);

    // Invalid UTF-8 in a pair is repaired, not refused.
    Bytes v3 = header(3, 0);
    f32(v3, 1.0f);
    u32(v3, 1);
    text(v3, "preset.name");
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    text(v3,
         "a\xFF"
         "b");
    auto d3 = decode(v3);
    ASSERT_TRUE(d3);
    EXPECT_EQ(d3->pairs.at(0).value,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(StateRecord, LongTextsAreCutOnCharacterBoundaries) {
    // Lengths are stored in 16 bits, so 65535 bytes is the most a text can keep. The two-byte
    // texts come to 60000 bytes, which fits, and 80000, which has to be cut.
    const std::string ascii(70000, 'k');
    std::string two_byte_30000, two_byte_40000;
    for (int i = 0; i < 30000; ++i) two_byte_30000 += "\xC3\xA9";
    for (int i = 0; i < 40000; ++i) two_byte_40000 += "\xC3\xA9";
    const state::Pair pairs[] = {{ascii, two_byte_30000}, {"v", two_byte_40000}};
    auto d = decode(state::encode(std::span<const std::uint32_t>{}, {}, 1.0f, pairs));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->pairs.size(), 2u);
    EXPECT_EQ(d->pairs[0].key.size(), 65535u);
    // An intact value after the cut key shows that the stored length matches the bytes written;
    // otherwise the reader would lose its place.
    EXPECT_EQ(d->pairs[0].value.size(), 60000u);
    // 65535 is odd and would split a two-byte character, so the cut falls one byte earlier.
    EXPECT_EQ(d->pairs[1].value.size(), 65534u);
    EXPECT_EQ(d->pairs[1].value, two_byte_40000.substr(0, 65534));
}

namespace {

// Host streams that move at most `step` bytes per call (cycling 1, 2, 3 when step is 0).
struct Trickle {
    Bytes data;
    // Read position only; writes append to data and leave it alone.
    std::size_t at = 0;
    std::size_t calls = 0;
    std::size_t step = 0;
    bool fail = false;
    // With step 0 the sizes follow the call count: 1, 2, 3, then 1 again. The result is at least
    // 1, so a stream stalls only when it has no data or room is zero.
    std::size_t next() { return step ? step : 1 + calls % 3; }

    static std::int64_t read(const clap_istream* s, void* buffer, std::uint64_t size) {
        auto& t = *static_cast<Trickle*>(s->ctx);
        if (t.fail) return -1;
        // Once data is used up this gives 0, which tells the reader that the stream has ended.
        const std::size_t n = std::min<std::size_t>({t.next(), size, t.data.size() - t.at});
        ++t.calls;
        std::memcpy(buffer, t.data.data() + t.at, n);
        t.at += n;
        return static_cast<std::int64_t>(n);
    }
    static std::int64_t write(const clap_ostream* s, const void* buffer, std::uint64_t size) {
        auto& t = *static_cast<Trickle*>(s->ctx);
        if (t.fail) return -1;
        const std::size_t n = std::min<std::size_t>(t.next(), size);
        ++t.calls;
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        t.data.insert(t.data.end(), p, p + n);
        return static_cast<std::int64_t>(n);
    }
};

}  // namespace

TEST(StateStreams, TrickleStreamsMoveWholeRecords) {
    const std::uint32_t ids[] = {100, 101};
    const float values[] = {1.0f, 2.0f};
    const state::Pair pairs[] = {{"page.fx", "2"}};
    const Bytes record = state::encode(ids, values, 2.0f, pairs);

    Trickle sink;
    const clap_ostream out{&sink, &Trickle::write};
    ASSERT_TRUE(state::write_all(loomwright_clap::OutputStream(out), record));
    EXPECT_EQ(sink.data, record);
    // No call takes more than 3 bytes, so the 48-byte record needs at least 16 calls.
    EXPECT_GE(sink.calls, record.size() / 3);

    Trickle source{record};
    const clap_istream in{&source, &Trickle::read};
    auto read = state::read_all(loomwright_clap::InputStream(in));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
    EXPECT_EQ(decode(*read)->pairs, std::vector<state::Pair>(std::begin(pairs), std::end(pairs)));
}

TEST(StateStreams, FailingStreamsGiveTheirMessages) {
    Trickle broken;
    broken.fail = true;
    const clap_ostream out{&broken, &Trickle::write};
    EXPECT_EQ(state::write_all(loomwright_clap::OutputStream(out), Bytes{1, 2}).error(),
              "could not write state");
    const clap_istream in{&broken, &Trickle::read};
    EXPECT_EQ(state::read_all(loomwright_clap::InputStream(in)).error(), "could not read state");

    // A stream that takes nothing would loop forever; it fails instead.
    Trickle stuck;
    stuck.step = 0;
    const clap_ostream zero{
        &stuck, [](const clap_ostream*, const void*, std::uint64_t) -> std::int64_t { return 0; }};
    EXPECT_EQ(state::write_all(loomwright_clap::OutputStream(zero), Bytes{1}).error(),
              "could not write state");
    // A read that claims more than it was given room for is a failure, not an overrun.
    const clap_istream liar{&stuck, [](const clap_istream*, void*, std::uint64_t size) -> std::int64_t {
                                return static_cast<std::int64_t>(size) + 1;
                            }};
    EXPECT_EQ(state::read_all(loomwright_clap::InputStream(liar)).error(), "could not read state");
}
