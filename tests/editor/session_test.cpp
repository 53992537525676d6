#include "editor/session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editor/state.hpp"
#include "editor_fixture.hpp"
#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace editor_test;
namespace model = loomwright_model;
namespace ps = loomwright_presets;

// Curly quotes, spelled as bytes so that the expectations do not depend on
// how the sources are read.
#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"

constexpr model::FactoryPreset FACTORY[] = {
    {"Bass", "Sub", "# loomwright preset\nformat = 1\nname = Sub\np0 = 0.25\np1 = 1\n"},
    {"Bass", "Growl", "# loomwright preset\nformat = 1\nname = Something else\np0 = 0.75\np2 = 1\n"},
    {"Pad", "Glass", "# loomwright preset\nformat = 1\nname = Glass\np3 = 9\n"},
};

std::string user_text(const std::string& name, float level) {
    model::Preset p;
    p.name = name;
    p.values = {{3, level}};
    return p.to_text(PARAMS);
}

std::unique_ptr<ps::PresetStore> user_store() {
    auto store = std::make_unique<ps::MemoryStore>();
    EXPECT_TRUE(store->write(ps::PresetPath(std::nullopt, "Mine"), user_text("Mine", 1.0f)));
    EXPECT_TRUE(store->write(ps::PresetPath("Keys", "Rhodes"), user_text("Rhodes", 2.0f)));
    return store;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.set_presets(user_store(), FACTORY);
        rig.drain();
    }
    // The session's store, through the same cell.
    std::unique_ptr<ps::PresetStore> store() { return std::move(s.preset_setup()->first); }
    std::string current() const { return s.preset_state.name.value_or("(none)"); }

    Rig rig;
    EditorState& s = rig.state;
};

// ---- stepping -------------------------------------------------------------------------

TEST_F(SessionTest, StepsWrapAcrossFactoryAndUserPresetsInOneSequence) {
    const std::vector<SequenceEntry> expected{
        {Place::factory("Bass"), "Sub"},  {Place::factory("Bass"), "Growl"},
        {Place::factory("Pad"), "Glass"}, {Place::user(std::nullopt), "Mine"},
        {Place::user("Keys"), "Rhodes"},
    };
    EXPECT_EQ(preset_ui::sequence(FACTORY, store()->tree()), expected);

    // Forward from no current preset starts at the first entry and wraps after the last.
    for (std::size_t round = 0; round < 2; ++round) {
        for (const SequenceEntry& entry : expected) {
            ASSERT_TRUE(s.step_preset(true));
            EXPECT_EQ(current(), entry.name);
            EXPECT_EQ(s.preset_state.place, entry.place);
        }
    }
    // Back from the first wraps to the last.
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Sub");
    ASSERT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Rhodes");
    ASSERT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Mine");

    // Back with no current preset starts at the last.
    s.init_preset();
    ASSERT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Rhodes");
}

TEST_F(SessionTest, SteppingFindsTheCurrentPresetByPlaceAndName) {
    // A user copy of a factory preset under the same name.
    ASSERT_TRUE(store()->write(ps::PresetPath(std::nullopt, "Glass"), user_text("Glass", 3.0f)));
    s.preset_state.name = "Glass";
    s.preset_state.place = Place::user(std::nullopt);
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Mine");
    EXPECT_EQ(s.preset_state.place, Place::user(std::nullopt));

    s.preset_state.name = "Glass";
    s.preset_state.place = Place::factory("Pad");
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Glass");
    EXPECT_EQ(s.preset_state.place, Place::user(std::nullopt));
}

TEST_F(SessionTest, StepLoadsUnderTheListNameAndSetsTheValues) {
    ASSERT_TRUE(s.step_preset(true));
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Growl") << "the name in the list wins over the text's name line";
    EXPECT_EQ(s.current_values(), (std::vector<float>{0.75f, 0.0f, 1.0f, 5.0f}));
}

TEST_F(SessionTest, StepFailures) {
    // A user file that is not a preset is passed over, and named.
    s.preset_state.name = "Glass";
    s.preset_state.place = Place::factory("Pad");
    ASSERT_TRUE(store()->remove(ps::PresetPath(std::nullopt, "Mine")));
    ASSERT_TRUE(store()->write(ps::PresetPath(std::nullopt, "Mine"), "no preset here"));
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Rhodes");
    const std::string flash = s.preset_state.flash.value_or("");
    EXPECT_TRUE(flash.starts_with("Passed over " LQ "Mine" RQ ": line 1")) << flash;

    // No presets at all, or an empty sequence.
    Rig bare;
    EXPECT_EQ(bare.state.step_preset(true).error(), "No presets yet");
    bare.state.set_presets(std::make_unique<ps::MemoryStore>(), {});
    EXPECT_EQ(bare.state.step_preset(false).error(), "No presets yet");
}

TEST_F(SessionTest, ANullStoreIsRefusedAndTheSessionKeepsItsStore) {
    // Every store call dereferences the session's store: a null one would
    // only fail later, inside a step or a save.
    EXPECT_THROW(s.set_presets(nullptr, FACTORY), common::Broken);
    ASSERT_TRUE(s.preset_state.presets);
    ASSERT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Rhodes");
    EXPECT_TRUE(s.write_user_preset("Saved", std::nullopt));
}

// A store whose listing names presets it cannot give: ghosts (files
// deleted after the listing was taken) and presets that are there but
// cannot be read, each for its reason.
struct Troubled : ps::PresetStore {
    ps::SharedListing listing() const override {
        auto t = inner.tree();
        for (const auto& [name, why] : failing) t.front().presets.push_back(name);
        ps::presets::sort_names(t.front().presets);
        return ps::Listing::of(std::move(t));
    }
    std::optional<std::string> read(const ps::PresetPath& p) const override { return inner.read(p); }
    ps::ReadResult fetch(const ps::PresetPath& p) const override {
        if (const auto at = failing.find(p.name); !p.folder && at != failing.end())
            return std::unexpected(at->second);
        return ps::PresetStore::fetch(p);
    }
    common::Status write(const ps::PresetPath& p, std::string_view t) override { return inner.write(p, t); }
    common::Status remove(const ps::PresetPath& p) override { return inner.remove(p); }
    common::Status add_folder(std::string_view n) override { return inner.add_folder(n); }
    common::Status rename_folder(std::string_view a, std::string_view b) override {
        return inner.rename_folder(a, b);
    }
    common::Status remove_folder(std::string_view n) override { return inner.remove_folder(n); }
    ps::MemoryStore inner;
    std::map<std::string, ps::ReadFailure> failing;  // top-level presets listed but not given
};

ps::ReadFailure unreadable(std::string why) { return {ps::ReadFailure::Kind::Unreadable, std::move(why)}; }

TEST_F(SessionTest, StepOntoAMissingPresetSaysItHasGone) {
    auto ghost = std::make_unique<Troubled>();
    ghost->failing["Ghost"] = {};
    s.set_presets(std::move(ghost), {});
    const auto before = s.current_values();
    auto failed = s.step_preset(true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), LQ "Ghost" RQ " has gone");
    EXPECT_EQ(s.current_values(), before);
    EXPECT_TRUE(rig.drain().empty());
}

// A step passes over what cannot be loaded, in its own direction, to the
// next preset that can, and the flash names what it passed over and why;
// when nothing can be loaded it fails with why the first one tried can't.
TEST_F(SessionTest, SteppingPassesOverWhatCannotBeLoadedInItsDirection) {
    // Top level, in order: A, Big, C, D, Gone, Junk, Z.
    auto troubled = std::make_unique<Troubled>();
    for (const char* name : {"A", "C", "Z"})
        ASSERT_TRUE(troubled->inner.write(ps::PresetPath(std::nullopt, name), user_text(name, 1)));
    ASSERT_TRUE(troubled->inner.write(ps::PresetPath(std::nullopt, "Junk"), "not a preset\n"));
    troubled->failing["Big"] = unreadable("it is larger than 1 MiB");
    troubled->failing["D"] = unreadable("you have no permission to read it");
    troubled->failing["Gone"] = {};
    s.set_presets(std::move(troubled), FACTORY);

    const struct {
        const char* from;
        bool forward;
        const char* to;
        const char* flash;  // nullptr: none
    } cases[] = {
        {"A", true, "C", "Passed over " LQ "Big" RQ ": it is larger than 1 MiB"},
        {"C", false, "A", "Passed over " LQ "Big" RQ ": it is larger than 1 MiB"},
        {"C", true, "Z",
         "Passed over " LQ "D" RQ " (you have no permission to read it) and 2 more that can't be loaded"},
        {"Z", false, "C",
         "Passed over " LQ "Junk" RQ " (line 1: expected `key = value`, found \"not a preset\") and 2 more "
         "that can't be loaded"},
        {"Z", true, "Sub", nullptr},
        {"Glass", true, "A", nullptr},
    };
    for (const auto& c : cases) {
        s.preset_state.flash.reset();
        s.preset_state.name = c.from;
        s.preset_state.place = std::string_view(c.from) == "Glass" ? Place::factory("Pad") : Place::user({});
        ASSERT_TRUE(s.step_preset(c.forward)) << c.from;
        EXPECT_EQ(current(), c.to) << c.from << (c.forward ? " forward" : " back");
        EXPECT_EQ(s.preset_state.flash, c.flash ? std::optional<std::string>(c.flash) : std::nullopt)
            << c.from;
        // What was passed over stays as long as a failure's reason.
        if (c.flash) {
            EXPECT_EQ(s.preset_state.flash_kind, FlashKind::Failed) << c.from;
        }
    }

    // Nothing that can be loaded: the step fails, changing nothing.
    auto none = std::make_unique<Troubled>();
    none->failing["Big"] = unreadable("it is larger than 1 MiB");
    none->failing["Gone"] = {};
    s.set_presets(std::move(none), {});
    s.preset_state.flash.reset();
    const auto before = s.current_values();
    rig.drain();
    EXPECT_EQ(s.step_preset(false).error(), LQ "Gone" RQ " has gone, and 1 more can't be loaded");
    EXPECT_EQ(s.step_preset(true).error(),
              LQ "Big" RQ " can't be read: it is larger than 1 MiB, and 1 more can't be loaded");
    EXPECT_EQ(s.current_values(), before);
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_EQ(s.preset_state.flash, std::nullopt);
}

// A step passes over unloadable presets for a bounded time (or number of
// presets, should the clock stand still), then stops where it is with what
// it passed over and that more remain; the next step the same way goes on
// from there, and the arrows still pass any number of them. The work clock
// here moves 3 ms at each look, so a step of 10 ms tries four presets.
TEST_F(SessionTest, AStepPassesOverForABoundedTimeAndTheNextGoesOnFromThere) {
    // Top level, in order: A, "Bad 100" ... then Z.
    const auto troubled = [&](int bad) {
        auto t = std::make_unique<Troubled>();
        for (const char* name : {"A", "Z"})
            EXPECT_TRUE(t->inner.write(ps::PresetPath(std::nullopt, name), user_text(name, 1)));
        for (int i = 0; i < bad; ++i) t->failing["Bad " + std::to_string(100 + i)] = unreadable("why");
        return t;
    };
    const auto passed = [](int first, int more, bool stopped) {
        std::string out = "Passed over " LQ "Bad " + std::to_string(first) + RQ;
        if (!stopped)
            return more == 0 ? out + ": why"
                             : out + " (why) and " + std::to_string(more) + " more that can't be loaded";
        out += " (why)";
        if (more > 0) out += " and " + std::to_string(more) + " more that can't be loaded";
        return out + "; more remain: step again to go on";
    };
    using Presses = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        int bad;
        double per_look;  // ms the clock moves at each look
        const char* from;
        bool forward;
        // Each press: what is current after it, and the flash (a failed step's error).
        Presses presses;
    } cases[] = {
        {"forward", 10, 3, "A", true,
         Presses{{"A", passed(100, 3, true)}, {"A", passed(104, 3, true)}, {"Z", passed(108, 1, false)}}},
        {"back", 10, 3, "Z", false,
         Presses{{"Z", passed(109, 3, true)}, {"Z", passed(105, 3, true)}, {"A", passed(101, 1, false)}}},
        {"a clock that stands still", 600, 0, "A", true,
         Presses{{"A", passed(100, 511, true)}, {"Z", passed(612, 87, false)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.set_presets(troubled(c.bad), {});
        double work = 0;
        s.work_clock = [&] { return work += c.per_look; };
        s.preset_state.name = c.from;
        s.preset_state.place = Place::user({});
        for (const auto& [to, flash] : c.presses) {
            s.preset_state.flash.reset();
            const common::Status stepped = s.step_preset(c.forward);
            EXPECT_EQ(current(), to);
            EXPECT_EQ(stepped ? s.preset_state.flash.value_or("(none)") : stepped.error(), flash);
        }
    }

    // A step the other way, or from another preset, starts afresh.
    s.set_presets(troubled(10), {});
    double work = 0;
    s.work_clock = [&] { return work += 3; };
    s.preset_state.name = "A";
    s.preset_state.place = Place::user({});
    EXPECT_EQ(s.step_preset(true).error(), passed(100, 3, true));
    EXPECT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Z") << "back from A wraps to Z";
    s.preset_state.name = "A";
    EXPECT_EQ(s.step_preset(true).error(), passed(100, 3, true)) << "forward from A again, afresh";
    s.preset_state.name = "Z";
    s.preset_state.flash.reset();
    EXPECT_TRUE(s.step_preset(true)) << "from Z: not on after what A's step passed";
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(s.preset_state.flash, std::nullopt);

    // Nothing can be loaded: the presses go round the whole sequence once,
    // then fail with why the first one tried could not be loaded.
    auto none = std::make_unique<Troubled>();
    for (int i = 0; i < 6; ++i) none->failing["Bad " + std::to_string(100 + i)] = unreadable("why");
    s.set_presets(std::move(none), {});
    s.preset_state.name.reset();
    s.preset_state.place.reset();
    EXPECT_EQ(s.step_preset(true).error(), passed(100, 3, true));
    EXPECT_EQ(s.step_preset(true).error(), LQ "Bad 100" RQ " can't be read: why, and 5 more can't be loaded");

    // Presets passed over go away between two presses: the sequence is
    // shorter, and the next press goes on, not taking it as gone round.
    Troubled* shrinking = troubled(10).release();
    s.set_presets(std::unique_ptr<Troubled>(shrinking), {});
    s.preset_state.name = "A";
    s.preset_state.place = Place::user({});
    EXPECT_EQ(s.step_preset(true).error(), passed(100, 3, true));
    EXPECT_EQ(s.step_preset(true).error(), passed(104, 3, true));
    for (int i = 100; i < 107; ++i) shrinking->failing.erase("Bad " + std::to_string(i));
    s.preset_state.flash.reset();
    ASSERT_TRUE(s.step_preset(true));
    EXPECT_EQ(current(), "Z");
    EXPECT_EQ(s.preset_state.flash, passed(108, 1, false));
    s.work_clock = [] { return 0.0; };  // the cases' clocks are gone
}

TEST_F(SessionTest, WithOnlyFactoryPresetsStepBackLoadsTheLastOne) {
    s.set_presets(std::make_unique<ps::MemoryStore>(), FACTORY);
    ASSERT_TRUE(s.step_preset(false));
    EXPECT_EQ(current(), "Glass");
}

// ---- loading ------------------------------------------------------------------------

TEST_F(SessionTest, LoadSendsBeginLoadThenOneGesturePerChangedParameter) {
    // An edit made before the load goes out first, on its own.
    {
        auto edit = s.model().edit(model::Origin::Ui);
        edit.set(LEVEL, 6.0f);
    }
    model::Preset preset;
    preset.name = "Wide";
    preset.comment = "a comment";
    preset.values = {{0, 0.25f}, {2, 1.0f}, {3, 6.0f}};
    s.wants_flush = false;
    s.load_preset(preset);

    EXPECT_EQ(rig.drain(), (std::vector<EngineEvent>{
                               ev::param(LEVEL, 6.0f),
                               ev::begin_load(),
                               ev::begin(CUTOFF),
                               ev::param(CUTOFF, 0.25f),
                               ev::end(CUTOFF),
                               ev::begin(SYNC),
                               ev::param(SYNC, 1.0f),
                               ev::end(SYNC),
                           }));
    EXPECT_TRUE(s.wants_flush);
    EXPECT_FALSE(s.preset_state.modified);
    EXPECT_FALSE(s.preset_state.loading);
    EXPECT_EQ(current(), "Wide");
    EXPECT_EQ(s.preset_state.comment, "a comment");

    // The whole load is one undo step.
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.current_values(), (std::vector<float>{0.5f, 0.0f, 0.0f, 6.0f}));
    EXPECT_TRUE(s.preset_state.modified) << "undoing a load is an edit";
}

TEST_F(SessionTest, LoadingTheCurrentValuesSendsOnlyTheBeginLoadAndClearsTheMark) {
    s.preset_state.modified = true;
    model::Preset same;
    same.name = "Same";
    s.load_preset(same);
    EXPECT_EQ(rig.drain(), std::vector<EngineEvent>{ev::begin_load()});
    EXPECT_FALSE(s.preset_state.modified);

    // The next edit marks it again.
    {
        auto edit = s.model().edit(model::Origin::Ui);
        edit.set(CUTOFF, 0.1f);
    }
    s.flush_engine();
    EXPECT_TRUE(s.preset_state.modified);
}

TEST_F(SessionTest, InitReturnsEveryValueToItsDefault) {
    ASSERT_TRUE(s.step_preset(true));
    s.preset_state.flavour = "Bass";
    s.init_preset();
    EXPECT_EQ(s.current_values(), defaults());
    EXPECT_EQ(s.preset_state.name, std::nullopt);
    EXPECT_EQ(s.preset_state.place, std::nullopt);
    EXPECT_EQ(s.preset_state.comment, std::nullopt);
    EXPECT_EQ(s.preset_state.flavour, std::nullopt);
    EXPECT_EQ(s.current_preset_text().first, "Init");
}

// ---- saved pairs ---------------------------------------------------------------------

TEST_F(SessionTest, PresetPairsRoundTrip) {
    ASSERT_TRUE(s.step_preset(false));  // Keys/Rhodes
    s.preset_state.comment = "Soft";
    s.preset_state.modified = true;
    s.show_page(1, 1);
    const auto saved = s.ui_state();
    EXPECT_EQ(saved, (std::vector<UiPair>{{"page.fx", "0"},
                                          {"page.osc", "1"},
                                          {"preset.name", "Rhodes"},
                                          {"preset.comment", "Soft"},
                                          {"preset.place", "user:Keys"},
                                          {"preset.modified", "1"}}));

    Rig other;
    other.state.set_presets(user_store(), FACTORY);
    other.state.restore_ui_state(saved);
    EXPECT_EQ(other.state.ui_state(), saved);
    EXPECT_EQ(other.state.preset_state.place, Place::user("Keys"));

    s.preset_state.place = Place::factory("Pad");
    s.preset_state.modified = false;
    other.state.restore_ui_state(s.ui_state());
    EXPECT_EQ(other.state.ui_state(), s.ui_state());
    EXPECT_EQ(other.state.preset_state.place, Place::factory("Pad"));
    EXPECT_EQ(other.state.preset_state.place->category.data(), FACTORY[2].category.data())
        << "the place borrows the factory row's text";
}

TEST_F(SessionTest, RestoringPresetPairs) {
    struct Case {
        std::vector<UiPair> pairs;
        std::optional<Place> place;
        bool modified;
    };
    const std::vector<Case> cases = {
        {{{"preset.place", "factory:Pad"}}, Place::factory("Pad"), false},
        {{{"preset.place", "factory:Lead"}}, std::nullopt, false},
        {{{"preset.place", "user:"}}, Place::user(std::nullopt), false},
        {{{"preset.place", "user:Keys"}}, Place::user("Keys"), false},
        {{{"preset.place", "user"}}, std::nullopt, false},
        {{{"preset.place", "factory"}}, std::nullopt, false},
        {{{"preset.place", "user:Keys"}, {"preset.place", "nowhere"}}, std::nullopt, false},
        {{{"preset.modified", "1"}}, std::nullopt, true},
        {{{"preset.modified", "true"}}, std::nullopt, false},
        {{{"preset.modified", "1"}, {"preset.modified", "0"}}, std::nullopt, false},
        {{{"Preset.modified", "1"}}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        s.preset_state.name = "Old";
        s.preset_state.comment = "Old comment";
        s.preset_state.place = Place::user("Old");
        s.preset_state.modified = true;
        s.restore_ui_state(c.pairs);
        EXPECT_EQ(s.preset_state.place, c.place) << c.pairs.back().first << " = " << c.pairs.back().second;
        EXPECT_EQ(s.preset_state.modified, c.modified) << c.pairs.back().second;
        EXPECT_EQ(s.preset_state.name, std::nullopt);
        EXPECT_EQ(s.preset_state.comment, std::nullopt);
    }

    // Without a store no factory place can be restored.
    Rig bare;
    const std::vector<UiPair> factory{{"preset.place", "factory:Pad"}};
    bare.state.restore_ui_state(factory);
    EXPECT_EQ(bare.state.preset_state.place, std::nullopt);
}

// ---- flash texts ------------------------------------------------------------------------

TEST(PresetFlashTexts, ByteForByte) {
    EXPECT_EQ(preset_ui::saved_text("Pad"), "Saved " LQ "Pad" RQ);
    EXPECT_EQ(preset_ui::imported_text("Glass Pad"), "Imported " LQ "Glass Pad" RQ);
    EXPECT_EQ(preset_ui::exported_text("all.presetbank"), "Exported " LQ "all.presetbank" RQ);
    EXPECT_EQ(preset_ui::gone_text("Sub"), LQ "Sub" RQ " has gone");
    EXPECT_EQ(preset_ui::unreadable_text("Sub", "line 2: oops"), LQ "Sub" RQ ": line 2: oops");
    EXPECT_EQ(preset_ui::cant_read_text("Sub", "it is not UTF-8 text"),
              LQ "Sub" RQ " can't be read: it is not UTF-8 text");
    EXPECT_EQ(preset_ui::kept_only_text("Sub", "why"), "Kept " LQ "Sub" RQ " only while the host runs: why");
    EXPECT_EQ(preset_ui::import_failed_text("why"), "Couldn't import: why");
}

TEST_F(SessionTest, ImportFlashesItsOutcome) {
    s.preset_state.app = model::AppVersion{"Quorlander", "0.1.7"};
    s.import_and_flash(user_text("Shared Pad", 4.0f));
    EXPECT_EQ(s.preset_state.flash, "Imported " LQ "Shared Pad" RQ);
    EXPECT_EQ(current(), "Shared Pad");
    EXPECT_EQ(s.preset_state.place, std::nullopt);
    EXPECT_EQ(s.model().value(LEVEL), 4.0f);

    s.import_and_flash("name = X\nproduct = Other\np3 = 1\n");
    EXPECT_EQ(s.preset_state.flash, "Couldn't import: it is a Other preset, not Quorlander");
    EXPECT_EQ(current(), "Shared Pad") << "a refused import changes nothing";
    EXPECT_EQ(s.model().value(LEVEL), 4.0f);

    s.import_and_flash("format = 1\n");
    EXPECT_EQ(s.preset_state.flash, "Couldn't import: no `name = ...` line");
}

TEST_F(SessionTest, ImportingALibraryFillsTheStoreAndLeavesTheSound) {
    ps::MemoryStore source;
    ASSERT_TRUE(source.write(ps::PresetPath("Leads", "Saw Lead"), user_text("Saw Lead", 8.0f)));
    const std::string library = ps::library::export_library(source, std::nullopt).text;

    const auto before = s.current_values();
    s.import_and_flash(library);
    EXPECT_EQ(s.preset_state.flash, "Imported 1 preset");
    EXPECT_TRUE(store()->exists(ps::PresetPath("Leads", "Saw Lead")));
    EXPECT_EQ(s.current_values(), before);
    EXPECT_EQ(s.preset_state.name, std::nullopt);

    Rig bare;
    bare.state.import_and_flash(library);
    EXPECT_EQ(bare.state.preset_state.flash, "Couldn't import: this editor keeps no user presets");
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(SessionTest, SaveInPlaceWritesOnlyUserPresets) {
    const auto tree_before = store()->tree();
    ASSERT_TRUE(s.step_preset(true));  // factory Sub
    EXPECT_EQ(s.save_preset_in_place().kind, SaveOutcome::Kind::NeedsSaveAs);
    s.randomise_preset();
    EXPECT_EQ(s.save_preset_in_place().kind, SaveOutcome::Kind::NeedsSaveAs);
    EXPECT_EQ(store()->tree(), tree_before) << "nothing was written";

    ASSERT_TRUE(s.step_preset(false));  // back to the last entry: Keys/Rhodes
    ASSERT_EQ(current(), "Rhodes");
    {
        auto edit = s.model().edit(model::Origin::Ui);
        edit.set(LEVEL, 9.5f);
    }
    s.flush_engine();
    ASSERT_TRUE(s.preset_state.modified);
    EXPECT_EQ(s.save_preset_in_place(), (SaveOutcome{SaveOutcome::Kind::Saved, {}}));
    EXPECT_FALSE(s.preset_state.modified);
    const auto text = store()->read(ps::PresetPath("Keys", "Rhodes"));
    ASSERT_TRUE(text);
    EXPECT_EQ(model::Preset::parse(*text)->values_for(PARAMS)[LEVEL], 9.5f);
}

TEST_F(SessionTest, WriteUserPreset) {
    s.preset_state.app = model::AppVersion{"Quorlander", "0.1.7"};
    s.preset_state.comment = "Bright";
    s.preset_state.modified = true;
    ASSERT_TRUE(s.write_user_preset("  Bright Keys ", std::string("Keys")));
    EXPECT_EQ(current(), "Bright Keys") << "named as the store keeps it";
    EXPECT_EQ(s.preset_state.place, Place::user("Keys"));
    EXPECT_FALSE(s.preset_state.modified);
    const auto written = model::Preset::parse(*store()->read(ps::PresetPath("Keys", "Bright Keys")));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->product, "Quorlander");
    EXPECT_EQ(written->version, "0.1.7");
    EXPECT_EQ(written->comment, "Bright");
    EXPECT_EQ(written->values.size(), 4u);

    // The store's refusal comes back unchanged and nothing changes.
    auto refused = s.write_user_preset(".hidden", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "\".hidden\" can't be a preset name (no / \\ : or leading dot)");
    EXPECT_EQ(current(), "Bright Keys");

    Rig bare;
    EXPECT_EQ(bare.state.write_user_preset("X", std::nullopt).error(), "no presets");
    EXPECT_EQ(bare.state.save_preset_in_place().kind, SaveOutcome::Kind::NeedsSaveAs);
}

// ---- random presets ---------------------------------------------------------------------

TEST_F(SessionTest, RandomWithoutHooksDrawsUniformValuesFromTheSeed) {
    s.randomise_preset_seeded(Seed{1});
    EXPECT_EQ(current(), "Random");
    EXPECT_EQ(s.preset_state.comment, "Random, seed 00001");
    EXPECT_EQ(s.preset_state.place, std::nullopt);
    EXPECT_EQ(s.preset_state.flavour, std::nullopt);
    const auto first = s.current_values();

    // One generator step per parameter, in table order.
    Rng g = Seed{1}.rng();
    const float cutoff = static_cast<float>(g.step() >> 40) * 0x1p-24f;
    const float wave = static_cast<float>(g.step() % 3);
    const float sync = static_cast<float>(g.step() % 2);
    const float level = PARAMS[LEVEL].denormalize(static_cast<float>(g.step() >> 40) * 0x1p-24f);
    EXPECT_EQ(first, (std::vector<float>{cutoff, wave, sync, level}));

    s.init_preset();
    s.randomise_preset_seeded(Seed{1});
    EXPECT_EQ(s.current_values(), first) << "a seed always gives the same sound";
}

TEST_F(SessionTest, RandomThroughTheInstrumentsHooks) {
    std::uint64_t seen_state = 0;
    std::vector<float> seen_defaults;
    s.preset_state.randomiser = [&](Rng& rng, std::span<const float>, std::span<const float> defaults) {
        seen_state = rng.state();
        seen_defaults.assign(defaults.begin(), defaults.end());
        rng.step();
        return RandomSound{
            {0.1f, 2.0f, 1.0f, 3.0f, 99.0f}, "Wistful Sock", "Bass", std::string("Random Bass")};
    };
    s.preset_state.flavour = "stale";
    s.randomise_preset_seeded(Seed{32});
    EXPECT_EQ(seen_state, Seed{32}.rng().state());
    EXPECT_EQ(seen_defaults, defaults());
    EXPECT_EQ(current(), "Wistful Sock");
    EXPECT_EQ(s.preset_state.comment, "Random Bass, seed 00010");
    EXPECT_EQ(s.preset_state.flavour, "Bass");
    EXPECT_EQ(s.current_values(), (std::vector<float>{0.1f, 2.0f, 1.0f, 3.0f}));

    s.preset_state.randomiser = [](Rng&, std::span<const float>, std::span<const float>) {
        return RandomSound{{0.2f}, "Bare", "Pad", std::nullopt};
    };
    s.randomise_preset_seeded(Seed{32});
    EXPECT_EQ(s.preset_state.comment, "Random, seed 00010");
    EXPECT_EQ(s.current_values(), (std::vector<float>{0.2f, 0.0f, 0.0f, 5.0f}))
        << "parameters the sound leaves out take their defaults";
}

TEST_F(SessionTest, DrawingSeedsAdvancesTheSessionStateOnceWhateverThePickerSays) {
    // The seed drawn from a session state, by hand.
    auto draw = [](std::uint64_t state) {
        Rng g(Rng::mix(state));
        const std::uint64_t next = g.step();
        return std::pair{next, Seed{static_cast<std::uint32_t>(g.step()) & Seed::mask}};
    };
    std::vector<std::uint32_t> seeds;
    s.preset_state.randomiser = [&](Rng&, std::span<const float>, std::span<const float>) {
        return RandomSound{{}, "R", "F", std::nullopt};
    };

    // Without a picker the seed is the second output and never re-drawn.
    s.preset_state.rng = 12345;
    auto [next, seed] = draw(12345);
    s.randomise_preset();
    EXPECT_EQ(s.preset_state.rng, next);
    EXPECT_EQ(s.preset_state.comment, "Random, seed " + seed.text());
    EXPECT_EQ(s.preset_state.last_pick, std::nullopt);

    // A picker that always repeats the flavour: about half the seeds are re-drawn,
    // and the state sequence stays the same.
    s.preset_state.picker = [](Seed) { return 4u; };
    int redrawn = 0;
    std::uint64_t state = s.preset_state.rng;
    for (int i = 0; i < 400; ++i) {
        auto [expect_next, first_seed] = draw(state);
        s.randomise_preset();
        EXPECT_EQ(s.preset_state.rng, expect_next);
        EXPECT_EQ(s.preset_state.last_pick, 4u);
        if (s.preset_state.comment != "Random, seed " + first_seed.text()) ++redrawn;
        state = expect_next;
    }
    EXPECT_GT(redrawn, 140);
    EXPECT_LT(redrawn, 260);
}

// The user folder's listing is read ahead on the work clock, in slices of
// the budget given, as an import is: a clock that stands still never ends a
// slice, one that moves a millisecond at each look ends it once the budget
// has gone by: the listing looks at it before every entry, so a slice of
// 4 ms reads about four of the 300.
TEST_F(SessionTest, TheListingIsReadAheadInSlicesOfTheWorkClock) {
    test_support::TempDir dir("ql-listing-ahead");
    for (int i = 0; i < 300; ++i) std::ofstream(dir.path / ("Many " + std::to_string(i) + ".preset"));
    const struct {
        bool moving;
        double budget_ms;
        int least, most;  // slices until nothing is left
    } cases[] = {{false, preset_ui::LISTING_SLICE_MS, 1, 1}, {true, 4, 60, 100}, {true, 1000, 1, 1}};
    for (const auto& c : cases) {
        double work = 0;
        s.work_clock = [&] { return c.moving ? work += 1 : work; };
        auto listing = std::make_shared<ps::DirListing>(dir.path);
        s.set_presets(std::make_unique<ps::DirStore>(dir.path, listing), FACTORY);
        int slices = 1;
        while (s.listing_slice(c.budget_ms)) ASSERT_LT(++slices, 1000);
        EXPECT_GE(slices, c.least) << c.moving << " " << c.budget_ms;
        EXPECT_LE(slices, c.most) << c.moving << " " << c.budget_ms;
        EXPECT_EQ(listing->ready()->presets(), 300u) << "read whole";
        EXPECT_EQ(listing->reads(), 1u) << "and once";
    }
    s.work_clock = [] { return 0.0; };  // the cases' clocks are gone
}

// A step while the user folder is still being read does a step's share of
// the reading, on the work clock, and stops there; the steps after it go on
// with it until one lands. Here the clock moves a millisecond at each look,
// so a step reads about ten of the 300 presets.
TEST_F(SessionTest, AStepDuringTheFirstReadingDoesItsShareAndTheNextGoOn) {
    test_support::TempDir dir("ql-step-reading");
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Many " + std::to_string(i);
        std::ofstream(dir.path / (name + ".preset")) << user_text(name, 1.0f);
    }
    double work = 0;
    s.work_clock = [&] { return work += 1; };
    auto listing = std::make_shared<ps::DirListing>(dir.path);
    s.set_presets(std::make_unique<ps::DirStore>(dir.path, listing), FACTORY);
    common::Status stepped = s.step_preset(false);
    ASSERT_FALSE(stepped);
    EXPECT_EQ(stepped.error(), "Still reading the user presets: step again to go on");
    EXPECT_EQ(s.preset_state.name, std::nullopt) << "nothing loaded";
    int presses = 1;
    while (!(stepped = s.step_preset(false))) {
        ASSERT_EQ(stepped.error(), "Still reading the user presets: step again to go on");
        ASSERT_LT(++presses, 100);
    }
    EXPECT_GT(presses, 10);
    // Back from nothing: the last of the whole sequence, the folder read whole once.
    EXPECT_EQ(s.preset_state.name, "Many 99");
    EXPECT_EQ(listing->reads(), 1u);
    s.work_clock = [] { return 0.0; };  // the case's clock is gone
}

// ---- dropped files --------------------------------------------------------------------------

class DropTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A clock that stands still: a drop is imported whole in its first slice.
        s.work_clock = [] { return 0.0; };
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("ql_editor_drop_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path file(const std::string& name, const std::string& text) {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::filesystem::path dir;
};

TEST_F(DropTest, OnlyPresetAndLibraryNamesAreTaken) {
    const auto other = file("notes.txt", user_text("Notes", 1.0f));
    EXPECT_FALSE(preset_ui::import_drop(s, core::DropPayload{{other}}));
    EXPECT_EQ(s.preset_state.flash, std::nullopt);

    const auto loud = file("LOUD.PRESET", user_text("Loud", 10.0f));
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{other, loud}}));
    EXPECT_EQ(s.preset_state.flash, "Imported " LQ "Loud" RQ);
    EXPECT_EQ(s.model().value(LEVEL), 10.0f);
}

TEST_F(DropTest, AnUnreadableFileIsTakenAndTheLastOutcomeShows) {
    const auto missing = dir / "missing.preset";
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{missing}}));
    ASSERT_TRUE(s.preset_state.flash);
    EXPECT_EQ(*s.preset_state.flash,
              "Couldn't import: " LQ "missing.preset" RQ ": No such file or directory (os error 2)");

    const auto good = file("good.preset", user_text("Good", 2.0f));
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{good, missing}}));
    EXPECT_TRUE(s.preset_state.flash->starts_with("Couldn't import: ")) << *s.preset_state.flash;
    EXPECT_EQ(current(), "Good");

    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{missing, good}}));
    EXPECT_EQ(s.preset_state.flash, "Imported " LQ "Good" RQ);

    std::filesystem::create_directory(dir / "folder.presetbank");
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{dir / "folder.presetbank"}}));
    EXPECT_TRUE(s.preset_state.flash->starts_with("Couldn't import: ")) << *s.preset_state.flash;
}

TEST_F(DropTest, AFileAbove64MiBIsRefusedUnread) {
    const auto fits = file("fits.preset", user_text("Fits", 3.0f));
    std::filesystem::resize_file(fits, std::uintmax_t{64} << 20);  // padded with zeros: read whole
    const auto big = file("big.preset", "");
    std::filesystem::resize_file(big, (std::uintmax_t{64} << 20) + 1);
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{big}}));
    EXPECT_EQ(s.preset_state.flash,
              "Couldn't import: " LQ "big.preset" RQ ": the file is larger than 64 MiB");
    EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{fits}}));
    EXPECT_TRUE(s.preset_state.flash->starts_with("Couldn't import: ")) << *s.preset_state.flash;
    EXPECT_EQ(s.preset_state.flash->find("64 MiB"), std::string::npos) << *s.preset_state.flash;
}

// Failures name the file by its name alone, so that the reason shows in the
// narrow preset field however deep the file lies.
TEST_F(DropTest, FailuresNameTheFileThenTheReason) {
    std::filesystem::path deep = dir;
    for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    std::filesystem::create_directory(deep / "folder.presetbank");
    std::ofstream(deep / "latin1.preset", std::ios::binary) << "# loomwright preset\nname = Caf\xe9\n";
    std::ofstream(deep / "huge.presetbank", std::ios::binary) << "";
    std::filesystem::resize_file(deep / "huge.presetbank", (std::uintmax_t{64} << 20) + 1);  // sparse
    const struct {
        const char* file;
        std::string flash;
    } cases[] = {
        {"folder.presetbank", "Couldn't import: " LQ "folder.presetbank" RQ ": Is a directory (os error 21)"},
        {"latin1.preset", "Couldn't import: " LQ "latin1.preset" RQ ": the file is not UTF-8 text"},
        {"huge.presetbank", "Couldn't import: " LQ "huge.presetbank" RQ ": the file is larger than 64 MiB"},
        {"missing.preset",
         "Couldn't import: " LQ "missing.preset" RQ ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{deep / c.file}}));
        EXPECT_EQ(s.preset_state.flash, c.flash);
    }

    // A file that reads but does not parse names itself before the parser's reason.
    const struct {
        const char* file;
        std::string text;
    } unparsed[] = {
        {"notes.preset", "hello\n"},
        {"broken.presetbank", "# loomwright preset library\nlibrary = 9\n"},
    };
    for (const auto& c : unparsed) {
        SCOPED_TRACE(c.file);
        std::ofstream(deep / c.file, std::ios::binary) << c.text;
        const std::string reason = std::string(c.file).ends_with(".presetbank")
                                       ? ps::library::parse_library(c.text).error()
                                       : model::Preset::parse(c.text).error();
        EXPECT_TRUE(preset_ui::import_drop(s, core::DropPayload{{deep / c.file}}));
        EXPECT_EQ(s.preset_state.flash, "Couldn't import: " LQ + std::string(c.file) + RQ ": " + reason);
    }
}

TEST(PresetBrowserRect, CentredAndKeptClearOfTheEdges) {
    EXPECT_EQ(preset_ui::browser_rect({1120, 570}), (core::Rect{300, 125, 520, 320}));
    EXPECT_EQ(preset_ui::browser_rect({400, 200}), (core::Rect{8, 8, 384, 184}));
}

}  // namespace
