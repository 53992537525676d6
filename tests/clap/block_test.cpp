// Cutting blocks at event times and preparing the 32-bit port pair.
#include "clap/block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lc = loomwright_clap;
using lc::processor::Bound;

namespace {

// Presents a vector as the C event list a host passes. The callbacks get only the raw list, find
// their way back through ctx, and use at(), so a bad index throws instead of reading past the end.
struct EventList {
    std::vector<clap_event_header> events;
    // ctx holds this object's own address, so a copied or moved list would still point at the old
    // one. Keep it in place while raw is in use.
    clap_input_events raw{this, &size, &get};
    static std::uint32_t size(const clap_input_events* l) {
        return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->events.size());
    }
    static const clap_event_header* get(const clap_input_events* l, std::uint32_t i) {
        return &static_cast<EventList*>(l->ctx)->events.at(i);
    }
};

// The walk as text: "e<time>" per applied event, "[from,to)" per rendered range.
std::string walk(std::vector<std::uint32_t> times, std::uint32_t frames) {
    EventList list;
    // The times go in unsorted, which lets the tests pass lists that are out of order.
    for (std::uint32_t t : times)
        list.events.push_back({sizeof(clap_event_header), t, 0, CLAP_EVENT_NOTE_ON, 0});
    std::string out;
    // Both callbacks append to one string, so the text keeps the order in which events and ranges
    // alternate.
    lc::processor::for_each_batch(
        lc::InputEvents(&list.raw), frames,
        [&](const clap_event_header& e) { out += "e" + std::to_string(e.time) + " "; },
        [&](std::uint32_t a, std::uint32_t b) {
            // An empty range would show up as "[0,0)", so the expected strings also prove that
            // none is rendered.
            out += "[" + std::to_string(a) + "," + std::to_string(b) + ") ";
        });
    return out;
}

}  // namespace

TEST(Batches, BlockIsCutAtEveryChangeOfEventTime) {
    EXPECT_EQ(walk({}, 256), "[0,256) ");
    EXPECT_EQ(walk({100}, 256), "[0,100) e100 [100,256) ");
    // Two events at time 0 form one batch with nothing rendered before it. The next range runs up
    // to the next later time, 64.
    EXPECT_EQ(walk({0, 0, 64}, 128), "e0 e0 [0,64) e64 [64,128) ");
    EXPECT_EQ(walk({30, 30}, 64), "[0,30) e30 e30 [30,64) ");
    // At or beyond the frame count: applied after the block is rendered.
    EXPECT_EQ(walk({64, 300}, 64), "[0,64) e64 e300 ");
    // Out of order (a host fault): a time before the batch's start joins the
    // batch; no sample is rendered twice and nothing goes back.
    EXPECT_EQ(walk({50, 20}, 64), "[0,50) e50 e20 [50,64) ");
    // After [0,50) the batch starts at 50. Times 20 and 40 lie before that and are applied at
    // once, while 60 is later and so closes the range [50,60).
    EXPECT_EQ(walk({50, 20, 40, 60}, 64), "[0,50) e50 e20 e40 [50,60) e60 [60,64) ");
    // 300 is past the end, so all 64 frames are rendered first. The 10 that follows then joins
    // that last batch.
    EXPECT_EQ(walk({300, 10}, 64), "[0,64) e300 e10 ");
    // A block of zero frames still delivers its events but renders no range.
    EXPECT_EQ(walk({5}, 0), "e5 ");
}

TEST(Batches, RangeBoundsAreLimitedToTheBlock) {
    const auto r = [](Bound a, Bound b, std::uint32_t f) { return lc::processor::batch_range(a, b, f); };
    using P = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(r({Bound::Included, 10}, {Bound::Excluded, 20}, 64), (P{10, 20}));
    // The result is half open: an excluded start of 10 becomes 11, and an included end of 20
    // becomes 21.
    EXPECT_EQ(r({Bound::Excluded, 10}, {Bound::Included, 20}, 64), (P{11, 21}));
    // A default Bound sets no limit, so the range falls back to 0 and the frame count.
    EXPECT_EQ(r({}, {}, 64), (P{0, 64}));
    // A start beyond the block is pulled back to 64, which gives an empty range instead of one
    // whose start is after its end.
    EXPECT_EQ(r({Bound::Included, 100}, {}, 64), (P{64, 64}));
    // Adding one to the largest 32-bit value would wrap to 0 and select the whole block. The
    // expected 64 on both sides rules that out.
    EXPECT_EQ(r({Bound::Excluded, 0xFFFFFFFF}, {Bound::Included, 0xFFFFFFFF}, 64), (P{64, 64}));
}

TEST(PortPair, SampleTypesAndChannels) {
    float in_l[4] = {1, 2, 3, 4}, in_r[4] = {5, 6, 7, 8};
    float out_l[4] = {9, 9, 9, 9}, out_r[4] = {9, 9, 9, 9}, out_3[4] = {9, 9, 9, 9};
    float* in_ch[] = {in_l, in_r};
    float* out_ch[] = {out_l, out_r, out_3};
    double d[4] = {};
    // Both channels may share one array because the 64-bit data is there only to give non-null
    // pointers.
    double* d_ch[] = {d, d};

    clap_audio_buffer input{in_ch, nullptr, 2, 0, 0};
    clap_audio_buffer output{out_ch, nullptr, 3, 0, 0};
    lc::Block block;
    block.frames = 4;
    block.inputs = {&input, 1};
    block.outputs = {&output, 1};
    // Input is copied into the output buffers first and the result points at those, so the engine
    // works in place: out_l[2] becomes in_l[2], which is 3.
    auto ch = lc::audio::prepare_f32(block);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->count, 2u);
    EXPECT_EQ(ch->frames, 4u);
    EXPECT_EQ(ch->data[0], out_l);
    EXPECT_EQ(out_l[2], 3.0f);
    EXPECT_EQ(out_r[0], 5.0f);
    EXPECT_EQ(out_3[0], 9.0f);  // beyond the engine's two channels: untouched

    // Output without input is cleared; an output port with no channels renders nothing.
    block.inputs = {};
    output.channel_count = 1;
    ch = lc::audio::prepare_f32(block);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->count, 1u);
    // out_l[0] still held 1 from the copy above, so the zero can only come from clearing.
    EXPECT_EQ(out_l[0], 0.0f);
    output.channel_count = 0;
    ch = lc::audio::prepare_f32(block);
    ASSERT_TRUE(ch);
    // A port without channels still counts as a port, and zero frames keeps it from being
    // rendered. Having no ports at all is reported through has_ports instead.
    EXPECT_TRUE(ch->has_ports);
    EXPECT_EQ(ch->frames, 0u);

    // No ports at all: the events-only path.
    block.outputs = {};
    EXPECT_FALSE(lc::audio::prepare_f32(block)->has_ports);

    // In the first row both sides offer 64-bit data, so the pair matches but is the wrong type. In
    // the second the two sides have no common type, and in the third the channels have no pointers
    // of either type.
    const struct {
        const char* what;
        clap_audio_buffer in, out;
        const char* error;
    } failing[] = {
        {"64-bit only output", {in_ch, d_ch, 2, 0, 0}, {nullptr, d_ch, 2, 0, 0}, "expected f32 audio"},
        {"32-bit in, 64-bit out",
         {in_ch, nullptr, 2, 0, 0},
         {nullptr, d_ch, 2, 0, 0},
         "mismatched buffer pair"},
        {"channels without buffers",
         {in_ch, nullptr, 2, 0, 0},
         {nullptr, nullptr, 2, 0, 0},
         "invalid channel buffer"},
    };
    for (const auto& c : failing) {
        block.inputs = {&c.in, 1};
        // A block takes its outputs as mutable, hence the cast on the const table row.
        block.outputs = {const_cast<clap_audio_buffer*>(&c.out), 1};
        const auto got = lc::audio::prepare_f32(block);
        ASSERT_FALSE(got) << c.what;
        EXPECT_STREQ(got.error(), c.error) << c.what;
    }
}
