/*
 * Checks the shared words through which the audio side shows the editor its scope samples, peaks,
 * engine values and display frames. A `TelemetryTap` writes the words and a `TelemetryReader` over
 * the same array takes them out, with no other link between the two. Frames alternate between two
 * halves chosen by a sequence number, and the reader drops a copy if that number moved meanwhile.
 * Peaks gather until taken, while values and scope samples can be read again. Many tests also look
 * at the raw words, so they pin the layout as well as the results.
 */
#include "bridge/telemetry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "bridge/fake_engine.hpp"
#include "bridge/frame.hpp"
#include "common/error.hpp"

namespace {

using namespace loomwright_bridge;
using namespace loomwright_bridge::telemetry;
using bridge_test::FakeEngine;
using bridge_test::MeterlessEngine;

// Samples, peaks and values share one array of 32-bit words with the counters, so floats are
// stored as their bit patterns. For non-negative numbers those patterns sort like the floats
// themselves, which lets an integer maximum serve for peaks.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }
float as_float(std::uint32_t w) { return std::bit_cast<float>(w); }

// Words for frames of `capacity` words laid out from `base`, with the frame
// sequence starting at `sequence`, and both ends over them.
struct Telemetry {
    explicit Telemetry(std::size_t capacity, std::size_t base = 0, std::uint32_t sequence = 0)
        : words(prepared(capacity, base, sequence)),
          tap(words, base),
          reader(TelemetryReader::over(words, base)) {}

    static std::shared_ptr<WordArray> prepared(std::size_t capacity, std::size_t base,
                                               std::uint32_t sequence) {
        // The tests rely on a fresh array being all zero: a zero sequence means no frame yet, and
        // zero peaks mean silence.
        auto w = std::make_shared<WordArray>(base + word_count(capacity));
        // The capacity must be stored before either end is built over the words, since both take
        // their frame size from this word and not from an argument.
        w->store(base + FRAME_CAPACITY, static_cast<std::uint32_t>(capacity));
        w->store(base + FRAME_SEQUENCE, sequence);
        return w;
    }

    void block(std::vector<std::vector<float>>& channels) {
        std::vector<std::span<float>> spans(channels.begin(), channels.end());
        tap.write_scope(spans);
    }

    // Copies the whole array, so comparing two snapshots proves that a call wrote nothing
    // anywhere, not just in the words a test thought of.
    std::vector<std::uint32_t> snapshot() const {
        std::vector<std::uint32_t> out(words->len());
        words->load_range(0, out);
        return out;
    }

    // Declared ahead of `tap` and `reader` because members are initialised in declaration order
    // and both are built from it.
    std::shared_ptr<WordArray> words;
    TelemetryTap tap;
    TelemetryReader reader;
};

// Consecutive values make each position distinct, so a shifted, stale or mixed copy cannot compare
// equal by chance.
std::vector<float> ramp(std::size_t n, float from) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(TelemetryWords, SizesAndCapacity) {
    EXPECT_EQ(word_count(frame::FRAME_LEN), 7276u);
    auto [tap, reader] = telemetry_with_frame(frame::FRAME_LEN);
    EXPECT_EQ(tap.frame_capacity(), 1574u);
    EXPECT_EQ(reader.frame_capacity(), 1574u);
    EXPECT_TRUE(reader.frame().empty());

    EXPECT_NO_THROW(telemetry_with_frame(MAX_FRAME));
    // A plain try block, because the message is checked as well as the type: it names the
    // requested size, 65537, one more than the largest size accepted above.
    try {
        telemetry_with_frame(MAX_FRAME + 1);
        FAIL() << "no error for an oversized frame";
    } catch (const common::Broken& e) {
        EXPECT_STREQ(e.what(), "a frame of 65537 words is over MAX_FRAME");
    }
}

TEST(TelemetryWords, ReaderNeverReadsPastAShortArray) {
    // A stored capacity of 1574 over an array with room for only 10.
    auto short_words = std::make_shared<WordArray>(word_count(10) + 1);
    short_words->store(FRAME_CAPACITY, 1574);
    EXPECT_EQ(TelemetryReader::over(short_words, 0).frame_capacity(), 10u);
    EXPECT_EQ(TelemetryTap(short_words, 0).frame_capacity(), 10u);
    // Room for the frameless layout only.
    auto frameless = std::make_shared<WordArray>(word_count(0));
    frameless->store(FRAME_CAPACITY, 1574);
    EXPECT_EQ(TelemetryReader::over(frameless, 0).frame_capacity(), 0u);
    // Not even the header words fit: a wiring error, not an out-of-bounds read.
    auto tiny = std::make_shared<WordArray>(word_count(0) - 1);
    EXPECT_THROW(TelemetryReader::over(tiny, 0), common::Broken);
    EXPECT_THROW(TelemetryTap(tiny, 0), common::Broken);
    // The array holds the frameless layout exactly, so starting one word later leaves it one word
    // short. The check has to count from the base, not from the array's start.
    EXPECT_THROW(TelemetryReader::over(frameless, 1), common::Broken);
}

TEST(TelemetryFrame, PublishedOnceTakenOnce) {
    Telemetry t(8);
    EXPECT_FALSE(t.reader.poll_frame());

    const auto first = ramp(5, 1.0f);
    t.tap.frame(first);
    // Sequence 1 lives in half 1: length word, then the floats.
    const std::size_t half1 = FRAME_HALVES + 9;
    EXPECT_EQ(t.words->load(FRAME_SEQUENCE), 1u);
    EXPECT_EQ(t.words->load(half1), 5u);
    EXPECT_EQ(as_float(t.words->load(half1 + 1)), 1.0f);
    EXPECT_EQ(t.words->load(FRAME_HALVES), 0u);  // half 0 untouched

    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), first);
    // A poll with nothing new returns false but leaves the last frame in place, so a caller can go
    // on drawing it.
    EXPECT_FALSE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), first);

    const auto second = ramp(8, 10.0f);
    t.tap.frame(second);
    EXPECT_EQ(t.words->load(FRAME_HALVES), 8u);  // sequence 2 in half 0
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), second);

    // A shorter frame replaces the copy as a whole.
    t.tap.frame(ramp(2, 0.0f));
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), ramp(2, 0.0f));
}

TEST(TelemetryFrame, KeepsAtMostItsCapacity) {
    auto [tap, reader] = telemetry_with_frame(frame::FRAME_LEN);
    const auto big = ramp(2000, 0.0f);
    tap.frame(big);
    ASSERT_TRUE(reader.poll_frame());
    ASSERT_EQ(reader.frame().size(), 1574u);
    // The excess is cut from the end: words 0 to 1573 of the 2000 survive.
    EXPECT_EQ(reader.frame().back(), 1573.0f);
}

TEST(TelemetryFrame, ZeroCapacityPublishesNothing) {
    Telemetry t(0);
    t.tap.frame(ramp(3, 0.0f));
    EXPECT_EQ(t.words->load(FRAME_SEQUENCE), 0u);
    EXPECT_FALSE(t.reader.poll_frame());
}

TEST(TelemetryFrame, SequenceSkipsZeroAfterWrapping) {
    Telemetry t(4, 0, UINT32_MAX - 1);
    t.tap.frame(ramp(4, 1.0f));
    EXPECT_EQ(t.words->load(FRAME_SEQUENCE), UINT32_MAX);
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), ramp(4, 1.0f));

    t.tap.frame(ramp(4, 2.0f));
    // After the largest number, which is odd and so used half 1, the count goes to 2. Zero would
    // read as no frame, and 1 would land in half 1 again, over the frame just published; 2 keeps
    // the halves alternating.
    EXPECT_EQ(t.words->load(FRAME_SEQUENCE), 2u);
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), ramp(4, 2.0f));

    t.tap.frame(ramp(4, 3.0f));
    EXPECT_EQ(t.words->load(FRAME_SEQUENCE), 3u);
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), ramp(4, 3.0f));
}

// Words that let a test act between the reader's copy and its re-check of
// the sequence, the window in which a concurrent publish lands.
class RacingWords final : public SharedWords {
public:
    explicit RacingWords(std::shared_ptr<WordArray> inner) : inner_(std::move(inner)) {}
    std::function<void()> after_copy;
    int copies = 0;

    std::size_t len() const noexcept override { return inner_->len(); }
    std::uint32_t load(std::size_t i) const noexcept override { return inner_->load(i); }
    void store(std::size_t i, std::uint32_t v) noexcept override { inner_->store(i, v); }
    std::uint32_t swap(std::size_t i, std::uint32_t v) noexcept override { return inner_->swap(i, v); }
    std::uint32_t fetch_or(std::size_t i, std::uint32_t v) noexcept override {
        return inner_->fetch_or(i, v);
    }
    std::uint32_t fetch_add(std::size_t i, std::uint32_t v) noexcept override {
        return inner_->fetch_add(i, v);
    }
    Exchanged compare_exchange(std::size_t i, std::uint32_t e, std::uint32_t d) noexcept override {
        return inner_->compare_exchange(i, e, d);
    }
    std::uint32_t fetch_max(std::size_t i, std::uint32_t v) noexcept override {
        return inner_->fetch_max(i, v);
    }
    // The hook runs after the inner copy is complete and before the caller sees it return, which
    // puts a publish exactly between copy and re-check. The method is const in the interface,
    // hence the cast; it is legal because the tests create the object itself as non-const.
    void load_range(std::size_t first, std::span<std::uint32_t> out) const noexcept override {
        inner_->load_range(first, out);
        auto* self = const_cast<RacingWords*>(this);
        ++self->copies;
        if (self->after_copy) self->after_copy();
    }

private:
    std::shared_ptr<WordArray> inner_;
};

TEST(TelemetryFrame, CopyOverlappingAPublishIsRetried) {
    auto words = Telemetry::prepared(4, 0, 0);
    // The tap writes to the inner array directly, so `copies` counts the reader's attempts alone
    // and a publish made from the hook does not trigger the hook again.
    TelemetryTap tap(words, 0);
    auto racing = std::make_shared<RacingWords>(words);
    auto reader = TelemetryReader::over(racing, 0);

    tap.frame(ramp(4, 1.0f));
    // Two publishes while the first copy runs: the second overwrites the
    // very half being copied, so that copy is torn and must be dropped.
    int publishes = 0;
    racing->after_copy = [&] {
        if (publishes++ == 0) {
            tap.frame(ramp(4, 2.0f));
            tap.frame(ramp(4, 3.0f));
        }
    };
    ASSERT_TRUE(reader.poll_frame());
    // The first copy is of sequence 1 in half 1. The hook then publishes 2 into half 0 and 3 into
    // half 1, so the second copy takes sequence 3 and nothing disturbs it.
    EXPECT_EQ(racing->copies, 2);
    EXPECT_EQ(reader.frame(), ramp(4, 3.0f));
}

TEST(TelemetryFrame, GivesUpAfterFourCopies) {
    auto words = Telemetry::prepared(4, 0, 0);
    TelemetryTap tap(words, 0);
    auto racing = std::make_shared<RacingWords>(words);
    auto reader = TelemetryReader::over(racing, 0);

    float next = 1.0f;
    tap.frame(ramp(4, next));
    // One publish per copy goes to the other half, yet the moved sequence alone is enough to
    // reject the copy. Four rounds take `next` from 1 to 5, and the limit keeps a busy writer from
    // holding the reader in the loop.
    racing->after_copy = [&] { tap.frame(ramp(4, next += 1.0f)); };
    EXPECT_FALSE(reader.poll_frame());
    EXPECT_EQ(racing->copies, 4);
    EXPECT_TRUE(reader.frame().empty());

    // Once the writer is quiet the newest frame is taken at the next poll.
    racing->after_copy = nullptr;
    ASSERT_TRUE(reader.poll_frame());
    EXPECT_EQ(reader.frame(), ramp(4, next));
}

TEST(TelemetryScope, RingKeepsTheLast4096SamplesOldestFirst) {
    Telemetry t(0);
    std::array<float, SCOPE_LEN> out{};
    EXPECT_FALSE(t.reader.scope(out));  // nothing written yet

    // Stereo: the mono sample is the mean of the two channels.
    std::vector<std::vector<float>> block{ramp(5000, 0.0f), ramp(5000, 2.0f)};
    t.block(block);
    EXPECT_EQ(t.words->load(SCOPE_COUNT), 5000u);
    ASSERT_TRUE(t.reader.scope(out));
    // The means of j and j + 2 are j + 1, and the oldest 904 of the 5000 are gone, so `out` runs
    // from 905 to 5000.
    for (std::size_t j = 0; j < SCOPE_LEN; ++j) ASSERT_EQ(out[j], float(5000 - SCOPE_LEN + j) + 1.0f) << j;

    std::array<float, SCOPE_LEN> again{};
    // False means no new samples since the last call, but the array is filled all the same.
    EXPECT_FALSE(t.reader.scope(again));
    EXPECT_EQ(again, out);

    // A short block continues the ring where the last one ended.
    std::vector<std::vector<float>> mono{std::vector<float>{-1.0f, -2.0f, -3.0f}};
    t.block(mono);
    ASSERT_TRUE(t.reader.scope(out));
    EXPECT_EQ(out[SCOPE_LEN - 1], -3.0f);
    EXPECT_EQ(out[SCOPE_LEN - 3], -1.0f);
    EXPECT_EQ(out[SCOPE_LEN - 4], 5000.0f);  // last mono sample of the long block (4999 + 1)
}

TEST(TelemetryScope, CountWrapsAroundTheU32Range) {
    auto words = Telemetry::prepared(0, 0, 0);
    words->store(SCOPE_COUNT, UINT32_MAX - 1);
    TelemetryTap tap(words, 0);
    auto reader = TelemetryReader::over(words, 0);
    std::vector<float> samples{7.0f, 8.0f, 9.0f, 10.0f};
    const std::array<std::span<float>, 1> channels{std::span<float>(samples)};
    tap.write_scope(channels);
    // Four samples on top of 2^32 - 2 leave a count of 2. As 4096 divides 2^32, a position taken
    // from the count modulo 4096 runs on without a jump.
    EXPECT_EQ(words->load(SCOPE_COUNT), 2u);
    std::array<float, SCOPE_LEN> out{};
    ASSERT_TRUE(reader.scope(out));
    EXPECT_EQ((std::vector<float>(out.end() - 4, out.end())), samples);
}

TEST(TelemetryPeaks, AtomicMaximumUntilTaken) {
    Telemetry t(0);
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{0, 0.0f, 0.0f}));

    std::vector<std::vector<float>> loud{{0.1f, -0.5f, 0.2f}, {0.0f, 0.3f, -0.1f}};
    std::vector<std::vector<float>> soft{{0.25f, -0.25f}, {0.05f, 0.0f}};
    t.block(loud);
    t.block(soft);
    // Each side keeps its largest magnitude over both blocks: 0.5 comes from the sample -0.5, and
    // the softer block does not lower it. Taking them clears the peaks but not the channel count.
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{2, 0.5f, 0.3f}));
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{2, 0.0f, 0.0f}));

    // NaN samples do not count; only the shorter channel's length is used.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> odd{{nan, -0.75f, 0.9f}, {nan, 0.125f}};
    t.block(odd);
    EXPECT_EQ(t.words->load(SCOPE_COUNT), 5u + 2u);
    // The right channel has two samples, so the left one's 0.9 lies outside the block and -0.75
    // gives the peak.
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{2, 0.75f, 0.125f}));
}

TEST(TelemetryPeaks, MonoBlockTakesChannelZeroOnly) {
    Telemetry t(0);
    t.words->store(PEAKS + 1, bits(0.6f));  // a right peak left from a stereo block
    std::vector<std::vector<float>> mono{{0.4f, -0.7f}};
    t.block(mono);
    EXPECT_EQ(t.words->load(CHANNELS), 1u);
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{1, 0.7f, 0.0f}));
    // With one channel the right side is reported as 0 without its word being taken, so the old
    // peak is still there.
    EXPECT_EQ(t.words->load(PEAKS + 1), bits(0.6f));

    // More than two channels: the first two are used.
    std::vector<std::vector<float>> many{{0.1f}, {0.2f}, {0.9f}};
    t.block(many);
    EXPECT_EQ(t.words->load(CHANNELS), 2u);
    // The leftover 0.6 now beats the new right sample of 0.2, while 0.9 in the third channel has
    // no effect.
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{2, 0.1f, 0.6f}));

    // No channels: nothing is written at all.
    const auto before = t.snapshot();
    std::vector<std::vector<float>> none;
    t.block(none);
    EXPECT_EQ(t.snapshot(), before);
}

TEST(TelemetryEngine, MetersValuesAndFrameInOrder) {
    Telemetry t(8);
    FakeEngine engine;
    const auto frame = ramp(6, 0.5f);
    engine.meter_reports = {{0, -0.5f, 0.25f}, {3, 0.125f, -1.0f}, {0, 0.25f, 0.5f}};
    engine.value_reports = {{0, -3.0f}, {15, 42.0f}};
    engine.frame_report = frame;
    engine.frame_due = true;
    std::vector<float> left{0.1f}, right{0.2f};
    const std::array<std::span<float>, 2> out{std::span<float>(left), std::span<float>(right)};
    t.tap.write_block(engine, out);

    EXPECT_EQ(engine.calls, "mvf");
    // Slot 0 was reported twice, and each side keeps the larger magnitude: 0.5 against 0.25 on the
    // left, 0.25 against 0.5 on the right. Values, by contrast, keep their sign.
    EXPECT_EQ(t.reader.take_engine_peaks(0), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(t.reader.take_engine_peaks(0), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(t.reader.take_engine_peaks(3), std::make_pair(0.125f, 1.0f));
    EXPECT_EQ(t.reader.take_engine_peaks(4), std::make_pair(0.0f, 0.0f));
    const auto values = t.reader.engine_values();
    EXPECT_EQ(values[0], -3.0f);
    EXPECT_EQ(values[15], 42.0f);
    EXPECT_EQ(values[1], 0.0f);
    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), frame);
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{2, 0.1f, 0.2f}));

    MeterlessEngine quiet;
    // Without a `meters` member the engine is still asked for its values and frame, in the same
    // order.
    t.tap.write_engine(quiet);
    EXPECT_EQ(quiet.calls, "vf");
}

TEST(TelemetryEngine, OutOfRangeSlotsAndNaNMetersChangeNothing) {
    Telemetry t(4);
    const auto before = t.snapshot();
    t.tap.meter(4, 1.0f, 1.0f);
    t.tap.meter(UINT32_MAX, 1.0f, 1.0f);
    t.tap.value(16, 1.0f);
    // A NaN's bit pattern is above that of every finite positive float, so one let into an integer
    // maximum would stick as the peak until taken. The negative one covers the case where the sign
    // is dropped first.
    t.tap.meter(1, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(t.snapshot(), before);
}

TEST(TelemetryWords, LayoutHonoursTheBaseOffset) {
    constexpr std::size_t base = 5;
    Telemetry t(4, base);
    EXPECT_EQ(t.reader.frame_capacity(), 4u);
    // Marks the words below the base, which belong to someone else; any write that forgot the
    // offset would overwrite a mark or miss its place above.
    for (std::size_t i = 0; i < base; ++i) t.words->store(i, 0xDEADBEEF);
    std::vector<std::vector<float>> block{{0.5f, -0.25f}};
    t.block(block);
    t.tap.value(2, 9.0f);
    t.tap.meter(1, 0.3f, 0.4f);
    t.tap.frame(ramp(3, 1.0f));

    EXPECT_EQ(t.words->load(base + SCOPE_COUNT), 2u);
    EXPECT_EQ(as_float(t.words->load(base + VALUES + 2)), 9.0f);
    EXPECT_EQ(t.words->load(base + FRAME_SEQUENCE), 1u);
    for (std::size_t i = 0; i < base; ++i) EXPECT_EQ(t.words->load(i), 0xDEADBEEF);

    ASSERT_TRUE(t.reader.poll_frame());
    EXPECT_EQ(t.reader.frame(), ramp(3, 1.0f));
    EXPECT_EQ(t.reader.engine_values()[2], 9.0f);
    EXPECT_EQ(t.reader.take_engine_peaks(1), std::make_pair(0.3f, 0.4f));
    EXPECT_EQ(t.reader.take_peaks(), (TelemetryReader::Peaks{1, 0.5f, 0.0f}));
    std::array<float, SCOPE_LEN> out{};
    ASSERT_TRUE(t.reader.scope(out));
    EXPECT_EQ(out[SCOPE_LEN - 2], 0.5f);
    EXPECT_EQ(out[SCOPE_LEN - 1], -0.25f);
}

}  // namespace
