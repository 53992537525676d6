// The entry holder: counted init and deinit, the factory id, the descriptor.
#include "clap/entry.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "common/version.hpp"
#include "host/host.hpp"

namespace lc = loomwright_clap;

namespace {

// The instrument's descriptor texts.
constexpr const char* FEATURES[] = {"instrument", "synthesizer", "stereo"};
// The feature array has no null at its end, and no URLs or description are given. The holder has
// to add the terminator and fill the gaps when it builds the C descriptor.
const lc::PluginTexts QUORLANDER = {"labs.orvane.quorlander", "Quorlander", "Orvane Labs", common::VERSION,
                                    FEATURES};

// The smallest plug-in the factory accepts. Its shared part is made normally and its main-thread
// part is null, so creating an instance works and init then fails at a known step.
struct Inert final : lc::Plugin {
    common::Result<std::unique_ptr<lc::SharedPart>> new_shared() const override {
        return std::make_unique<lc::SharedPart>();
    }
    std::unique_ptr<lc::MainThreadPart> new_main_thread(const lc::Host&, lc::SharedPart&) const override {
        return nullptr;
    }
    void declare_extensions(lc::ExtensionBuilder&, std::string_view) const override {}
};
// It has no state, so all tests can share one object, and being static it outlives every holder
// that refers to it.
const Inert INERT;

// The factory comes back as an untyped pointer, and the cast is right only for this id. On a
// holder that is not ready the request would itself count as an init, so the tests here call init
// first.
const clap_plugin_factory* factory_of(lc::EntryHolder& h) {
    return static_cast<const clap_plugin_factory*>(h.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

}  // namespace

TEST(Entry, DescriptorTextsByteForByte) {
    lc::EntryHolder holder(QUORLANDER, INERT);
    // The path has no effect on the result, and the other tests pass null.
    ASSERT_TRUE(holder.init("ignored"));
    const clap_plugin_factory* f = factory_of(holder);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_plugin_count(f), 1u);
    const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    const struct {
        const char* got;
        std::string_view want;
    } texts[] = {
        {d->id, "labs.orvane.quorlander"},
        {d->name, "Quorlander"},
        {d->vendor, "Orvane Labs"},
        {d->version, common::VERSION},
        {d->url, ""},
        {d->manual_url, ""},
        {d->support_url, ""},
        {d->description, ""},
    };
    for (const auto& t : texts) {
        // The null check has to come first, because building a string_view from a null pointer is
        // undefined. Texts that were not supplied must be empty strings, not null.
        ASSERT_NE(t.got, nullptr) << t.want;
        EXPECT_EQ(std::string_view(t.got), t.want);
    }
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "instrument");
    EXPECT_STREQ(d->features[1], "synthesizer");
    EXPECT_STREQ(d->features[2], "stereo");
    // Hosts find the end of the list by this null entry.
    EXPECT_EQ(d->features[3], nullptr);
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    holder.deinit();
}

TEST(Entry, InitAndDeinitAreCounted) {
    lc::EntryHolder holder(QUORLANDER, INERT);
    EXPECT_FALSE(holder.ready());
    ASSERT_TRUE(holder.init(nullptr));
    ASSERT_TRUE(holder.init(nullptr));
    EXPECT_EQ(holder.use_count(), 2u);
    holder.deinit();
    EXPECT_TRUE(holder.ready());
    // The holder is ready with a count of 1, so asking for the factory adds nothing and the next
    // deinit is the last one.
    EXPECT_NE(factory_of(holder), nullptr);
    holder.deinit();
    EXPECT_FALSE(holder.ready());
    holder.deinit();  // one too many: nothing happens
    EXPECT_FALSE(holder.ready());
    EXPECT_EQ(holder.use_count(), 0u);
    // The holder is built again by a later init.
    ASSERT_TRUE(holder.init(nullptr));
    EXPECT_EQ(holder.use_count(), 1u);
    holder.deinit();
}

TEST(Entry, FactoryIdIsMatchedExactlyAndCountsAsInit) {
    lc::EntryHolder holder(QUORLANDER, INERT);
    EXPECT_EQ(holder.get_factory(nullptr), nullptr);
    EXPECT_FALSE(holder.ready());  // a null id does not touch the holder
    // With no init before it, the request prepares the holder and takes a count of one, which the
    // single deinit at the end gives back.
    const void* f = holder.get_factory("clap.plugin-factory");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(holder.use_count(), 1u);
    // A second request returns the same pointer and leaves the count alone, so hosts may ask as
    // often as they like.
    EXPECT_EQ(holder.get_factory("clap.plugin-factory"), f);
    EXPECT_EQ(holder.use_count(), 1u);
    // One id is a character longer and the next a character shorter, which catches a comparison
    // that stops at a common prefix in either direction.
    EXPECT_EQ(holder.get_factory("clap.plugin-factory."), nullptr);
    EXPECT_EQ(holder.get_factory("clap.plugin-factor"), nullptr);
    EXPECT_EQ(holder.get_factory("clap.params"), nullptr);
    holder.deinit();
    EXPECT_FALSE(holder.ready());
}

TEST(Entry, FactoryMakesInstancesOnlyForItsOwnId) {
    lc::EntryHolder holder(QUORLANDER, INERT);
    ASSERT_TRUE(holder.init(nullptr));
    const clap_plugin_factory* f = factory_of(holder);
    test_host::Host host;
    // The plug-in id follows the same rule: one extra character is enough for a refusal.
    EXPECT_EQ(f->create_plugin(f, host.raw(), "labs.orvane.quorlander2"), nullptr);
    EXPECT_EQ(f->create_plugin(f, host.raw(), nullptr), nullptr);
    EXPECT_EQ(f->create_plugin(f, nullptr, "labs.orvane.quorlander"), nullptr);
    const clap_plugin* p = f->create_plugin(f, host.raw(), "labs.orvane.quorlander");
    ASSERT_NE(p, nullptr);
    // The instance points at the factory's own descriptor and holds no copy, so the holder must
    // stay ready until the instance is destroyed.
    EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
    // The inert plug-in makes no main-thread part: a broken plug-in, caught and logged.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->init(p));
    const std::string err = testing::internal::GetCapturedStderr();
    // The same failure is reported twice: on stderr behind the plug-in id, and in the host's log
    // behind the name of the failed call.
    EXPECT_EQ(err, "labs.orvane.quorlander: the plug-in made no main-thread part\n");
    EXPECT_EQ(host.logged("init failed: the plug-in made no main-thread part"), 1u);
    EXPECT_FALSE(p->activate(p, 48000, 1, 64));
    EXPECT_EQ(host.logged("activate refused: the instance failed to initialise"), 1u);
    // A failed init does not free the instance. The host still has to destroy it, and does so
    // before deinit.
    p->destroy(p);
    holder.deinit();
}
