// The preset browser through the editor view: opened by the preset field,
// fed the view's input, repainted by damage, refreshed by the view's syncs
// and closed by its rules; on the instrument's factory presets and, for
// dragging, a user folder on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/browser/browser.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "presets/dir_listing.hpp"
#include "presets/dir_store.hpp"
#include "presets/memory_store.hpp"
#include "support/child.hpp"
#include "support/temp_dir.hpp"
#include "view_fixture.hpp"

namespace {

using namespace view_test;
namespace fs = std::filesystem;
namespace ps = loomwright_presets;
using Labels = std::vector<std::string>;

// Each macro holds the UTF-8 bytes of one character and is joined to its neighbours as a separate
// literal. The split is needed: a hex escape runs on through every hex digit after it, so "\x9CA"
// in a single literal would be read as one escape and not as the quote's last byte and an A.
#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"
#define DOT "\xC2\xB7"
#define ELLIPSIS "\xE2\x80\xA6"

// Runs `look` on the open browser (the bottom panel).
template <class F>
auto with_browser(ViewRig& rig, F&& look) {
    // A value is returned from here, so the ASSERT macros, which need a void function, cannot be
    // used. A throw ends the test just as surely when no panel is open or another kind of panel is
    // at the bottom.
    if (rig.view().panels().empty()) throw std::runtime_error("no panel is open");
    // The guard holds the panel borrowed for the whole of `look`. The plain `auto` return drops
    // references, so callers get copies that stay good after the guard is gone; a pointer taken
    // out of the browser has no such cover.
    const auto cell = rig.view().panels()[0].read();
    auto* browser = dynamic_cast<PresetBrowser*>(cell->get());
    if (!browser) throw std::runtime_error("the bottom panel is not the browser");
    return look(*browser);
}

// "X Y" of the middle of row `row` of a browser list.
std::string at(const List& list, std::size_t row) {
    // Rectangles are in logical units whatever the rig's scale, and so are the script's positions.
    // The same string can therefore be used at scale 1 and 2.
    const core::Rect r = PresetBrowser::row_rect(list, row);
    return std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2);
}

// The position is worked out when this is called, before the script line that contains it runs.
// Ask again after anything that moves or refills the list.
std::string presets_row(ViewRig& rig, std::size_t row) {
    return with_browser(rig, [&](PresetBrowser& b) { return at(b.presets(), row); });
}

std::string places_row(ViewRig& rig, std::size_t row) {
    return with_browser(rig, [&](PresetBrowser& b) { return at(b.places(), row); });
}

// The sample editor with the instrument's factory presets and a user store.
struct BrowserView : ViewRig {
    // The base must be built first, because the body reaches into its session. The presets are set
    // before settle(), so whatever that change repaints or sends is forgotten and a test starts
    // with an idle view.
    explicit BrowserView(std::unique_ptr<ps::PresetStore> store = std::make_unique<ps::MemoryStore>(),
                         float scale = 1.0f)
        : ViewRig(scale) {
        with_state([&](EditorState& s) { s.set_presets(std::move(store), quorlander::FACTORY_PRESETS); });
        settle();
    }
    // The tick lets the view sync once with the browser open, and the render clears the damage.
    // Tests that go on to read damage() see only what their own lines caused.
    void open() { run({"click preset @10", "tick @20", "render"}); }
};

// The expected rectangle shares its centre with the 1120 by 570 faceplate: 300 + 520 / 2 = 560 and
// 125 + 320 / 2 = 285.
TEST(ViewBrowser, ThePresetFieldsMiddleOpensItCentredOnTheFaceplate) {
    BrowserView rig;
    // An offset of -125 from the field's middle lands on its left arrow, which steps through
    // presets and must not open a panel.
    rig.run({"click preset:-125,0 @0", "tick @5"});
    EXPECT_TRUE(rig.view().panels().empty()) << "the arrows step";
    const std::string report = rig.run("click preset @10");
    EXPECT_NE(report.find("panels: (300, 125, 520, 320)\n"), std::string::npos) << report;
    EXPECT_TRUE(rig.view().takes_text());
    with_browser(rig, [](PresetBrowser& b) {
        const Labels rows = b.places().rows;
        // Only the first two rows and the last three are compared, so the factory folders between
        // them may change freely. Headings stand at the margin and places under them carry three
        // leading spaces.
        EXPECT_EQ(Labels(rows.begin(), rows.begin() + 2), (Labels{"FACTORY", "   Bass"}));
        EXPECT_EQ(Labels(rows.end() - 3, rows.end()),
                  (Labels{"USER", "   Uncategorised", "   + New Folder"}));
        std::vector<std::string> footer;
        for (const std::string_view l : b.footer_labels()) footer.emplace_back(l);
        EXPECT_EQ(footer, (Labels{"Random", "Init", "Save", "Save As" ELLIPSIS}));
    });
}

TEST(ViewBrowser, TypedKeysSearchAndBackspacesRestoreThePlace) {
    BrowserView rig;
    rig.open();
    // The list of the place the browser opened on, copied before any typing, to compare with what
    // the backspaces bring back.
    const Labels bass = with_browser(rig, [](PresetBrowser& b) { return b.presets().rows; });
    // The two letters leave a single match. Its row now also names the source and the folder,
    // which the rows of a plain place do not.
    rig.run({"key c @30", "key e @40"});
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.presets().rows; }),
              (Labels{"Cellar Door  " DOT "  Factory " DOT " Bass"}));
    // One backspace for each typed letter empties the search. The Escape below is thus tested with
    // no search left to clear.
    rig.run({"key Backspace @50", "key Backspace @60"});
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.presets().rows; }), bass);
    rig.run("key Escape @70");
    EXPECT_TRUE(rig.view().panels().empty());
}

TEST(ViewBrowser, HoverRepaintsNothingInsideARowAndExactlyTwoRowsOnAChange) {
    for (const float scale : {1.0f, 2.0f}) {
        BrowserView rig(std::make_unique<ps::MemoryStore>(), scale);
        rig.open();
        // Reads the rectangle afresh on each call and leaves it in logical units; the expectation
        // below converts it with the rig's scale.
        const auto row = [&](std::size_t i) {
            return with_browser(rig,
                                [&](PresetBrowser& b) { return PresetBrowser::row_rect(b.presets(), i); });
        };
        // The render after the first hover clears its damage, so the next move is judged alone.
        rig.run({"move " + presets_row(rig, 0) + " @30", "render"});
        const core::Rect first = row(0);
        // Another point of row 0, 200 from its left and 2 below its top: the pointer moves but the
        // hovered row stays the same.
        rig.run({"move " + std::to_string(first.x + 200) + " " + std::to_string(first.y + 2) + " @40"});
        EXPECT_TRUE(rig.damage().empty());
        rig.run("move " + presets_row(rig, 1) + " @50");
        // The whole list is compared, order included: first the row that was left, then the row
        // that was entered, and nothing besides. At scale 2 both are twice as large and twice as
        // far from the origin.
        EXPECT_EQ(rig.damage(),
                  (std::vector<core::PixelRect>{row(0).to_physical(scale), row(1).to_physical(scale)}));
    }
}

TEST(ViewBrowser, LoadingARowReachesTheEngineAndMarksItCurrentAtTheNextSync) {
    BrowserView rig;
    rig.open();
    (void)rig.sent();
    // The click loads the preset and the tick after it syncs the browser. Without that tick the
    // selected row checked at the end need not have caught up with the session's name.
    rig.run({"click " + presets_row(rig, 1) + " @30", "tick @40"});
    EXPECT_EQ(rig.view().panels().size(), 1u) << "the browser stays open";
    // Row 1 is matched to entry 1 of the factory table, so the test relies on the table's first
    // two entries being the first two rows of the place the browser opens on.
    const std::string second(quorlander::FACTORY_PRESETS[1].name);
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.name; }), second);
    const std::vector<EngineEvent> sent = rig.sent();
    ASSERT_FALSE(sent.empty());
    // BeginLoad has to come before everything else the load sends, so only the first event is
    // compared.
    EXPECT_EQ(sent.front(), (EngineEvent{EngineEvent::BeginLoad{}}));
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.presets().selected; }), 1u);
}

TEST(ViewBrowser, AFlashShowsInTheStatusLineUntilItExpires) {
    BrowserView rig;
    // With a name and a user place the Save button writes in place. A factory place would bring up
    // the Save As dialog and leave no "Saved" flash to look for.
    rig.with_state([](EditorState& s) {
        s.preset_state.name = "Mine";
        s.preset_state.place = Place::user(std::nullopt);
    });
    rig.open();
    const std::string save = with_browser(rig, [](PresetBrowser& b) {
        // Button 2 is "Save", counting from 0 in the footer order Random, Init, Save, Save As.
        const core::Rect r = b.footer_button(2);
        return std::to_string(r.x + 5) + " " + std::to_string(r.y + 5);
    });
    rig.run({"click " + save + " @100", "tick @116"});
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.status_line(); }), "Saved " LQ "Mine" RQ);
    // The flash began with the click at 100 and lasts 1500 ms, so it ends at 1600; the tick at
    // 1700 is safely past that.
    rig.run({"tick @1700"});
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.status_line(); }), std::nullopt);
}

// "X Y" of a point of a rectangle, dx and dy from its left and top.
std::string point_in(const core::Rect& r, float dx, float dy) {
    return std::to_string(r.x + dx) + " " + std::to_string(r.y + dy);
}

// A failure in the status line and its bubble stay through presses in their
// first 4 s (a press on the bubble does nothing else) and go, both, at the
// first press after; the press that ends them on the bubble does nothing
// else either.
TEST(ViewBrowser, AFailuresStatusAndBubbleStayUntilAPressAfterTheirFirstFourSeconds) {
    // The text has to be too long for the status line, since the test needs the bubble that comes
    // with a cut one.
    const std::string reason =
        "Couldn't import: " LQ "A library of many presets.presetbank" RQ ": the file is not UTF-8 text";
    const struct Case {
        const char* name;
        bool own;  // the browser's own status, else the session's flash
    } cases[] = {{"the flash", false}, {"the browser's own status", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserView rig;
        rig.open();
        // The two cases take different ways to the same line: flash_failure stores the text in the
        // session's state, while say puts it in what the browser shares. Neither is given a time,
        // so the tick at 100 below starts the 4 s, which end at 4100.
        rig.with_state([&](EditorState& s) {
            if (!c.own) s.flash_failure(reason);
        });
        if (c.own)
            with_browser(
                rig, [&](PresetBrowser& b) { PresetBrowser::say(b.shared(), reason, FlashKind::Failed); });
        rig.run({"tick @100", "render"});
        // The bubble's rectangle is copied out because the later presses need it after the borrow
        // ends. The EXPECT does not stop the test, so the null case still has to return something.
        const auto bubble = with_browser(rig, [&](PresetBrowser& b) {
            EXPECT_EQ(b.status_line(), reason);
            EXPECT_NE(b.status_bubble(), nullptr);
            return b.status_bubble() ? b.status_bubble()->rect() : core::Rect{};
        });
        const std::string name =
            rig.with_state([](EditorState& s) { return s.preset_state.name.value_or(""); });
        // Both parts must be there; a status that stayed without its bubble counts as not shown.
        const auto shown = [&] {
            return with_browser(rig, [&](PresetBrowser& b) {
                return b.status_line() == reason && b.status_bubble() != nullptr;
            });
        };

        // At 2000 the failure is 1900 ms old. The press lands on the bubble, 40 from its left and
        // 5 from its top, and must neither dismiss it nor reach the row beneath.
        rig.run({"click " + point_in(bubble, 40, 5) + " @2000", "tick @2016"});
        EXPECT_TRUE(shown()) << "a press on it in its first 4 s";
        rig.run({"key ArrowDown @3000", "tick @3016"});
        EXPECT_TRUE(shown()) << "a key in its first 4 s";
        // The render clears what the key repainted, so the damage check covers the tick at 4200
        // alone. That tick is past 4100, which shows that the 4 s only permit a press to end the
        // failure and do not end it themselves.
        rig.run({"render", "tick @4200"});
        EXPECT_TRUE(shown()) << "4 s without input";
        EXPECT_TRUE(rig.damage().empty());

        // No tick follows before the checks: the press itself has to take away the status, the
        // bubble and the view's flash.
        rig.run("click " + point_in(bubble, 40, 5) + " @4300");
        EXPECT_FALSE(shown());
        with_browser(rig, [](PresetBrowser& b) {
            EXPECT_EQ(b.status_line(), std::nullopt);
            EXPECT_EQ(b.status_bubble(), nullptr);
        });
        EXPECT_FALSE(rig.view().flash_shown());
        EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.name.value_or(""); }), name)
            << "nothing under the bubble was loaded";
        // At scale 1 pixels and logical units agree, so the two can be compared directly. One
        // larger damaged rectangle over the bubble will do; an exact match is not asked for.
        EXPECT_TRUE(std::ranges::any_of(rig.damage(), [&](const core::PixelRect& r) {
            return r.x <= bubble.x && r.y <= bubble.y && r.x + r.w >= bubble.x + bubble.w;
        })) << "the bubble's place repainted";
    }
}

// The browser's own statuses keep a flash's time: a done one 1.5 s, a
// failure 15 s at most.
TEST(ViewBrowser, TheBrowsersOwnStatusesGoAsFlashesGo) {
    // The times count from the tick at 100. A done status of 1500 ms is last seen at 1599 and gone
    // at 1600; a failure of 15000 ms is last seen at 15099 and gone at 15100.
    const struct Case {
        FlashKind kind;
        double last_shown;
    } cases[] = {{FlashKind::Done, 100 + flash::DONE_MS - 1},
                 {FlashKind::Failed, 100 + flash::FAILED_MOST_MS - 1}};
    for (const Case& c : cases) {
        BrowserView rig;
        rig.open();
        with_browser(
            rig, [&](PresetBrowser& b) { PresetBrowser::say(b.shared(), "Deleted " LQ "Pad" RQ, c.kind); });
        rig.run({"tick @100", "render"});
        rig.run("tick @" + std::to_string(c.last_shown));
        EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.status_line(); }),
                  "Deleted " LQ "Pad" RQ);
        rig.run("tick @" + std::to_string(c.last_shown + 1));
        EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.status_line(); }), std::nullopt);
        EXPECT_FALSE(rig.damage().empty()) << "the status line repainted";
    }
}

TEST(ViewBrowser, EscapeClosesTheMenuAboveItFirst) {
    auto store = std::make_unique<ps::MemoryStore>();
    // The preset is written while the test still owns the store, which then moves into the view.
    ASSERT_TRUE(
        store->write(ps::PresetPath("Keys", "Rhodes"), "# loomwright preset\nformat = 1\nname = R\n"));
    BrowserView rig(std::move(store));
    // The browser opens on the current preset's place, so row 0 is the one preset in "Keys".
    rig.with_state([](EditorState& s) { s.preset_state.place = Place::user("Keys"); });
    rig.open();
    // The right press opens the row's menu as a second panel. Escape then takes only the top one,
    // which leaves the browser open.
    rig.run("down " + presets_row(rig, 0) + " right @30");
    EXPECT_EQ(rig.view().panels().size(), 2u);
    rig.run("key Escape @40");
    EXPECT_EQ(rig.view().panels().size(), 1u);
    // The point 10, 10 lies outside the browser's rectangle, which starts at 300, 125. The release
    // comes after the panel has closed.
    rig.run({"down 10 10 @50", "up 10 10 @60"});
    EXPECT_TRUE(rig.view().panels().empty()) << "a press outside closes it";
}

TEST(ViewBrowser, DraggingAPresetOntoAFolderMovesItsFileOnDisk) {
    // Declared before the rig and so destroyed after it: the folder outlasts the store that works
    // in it.
    test_support::TempDir data("ql-view-browser");
    const fs::path root = data.path / "presets";
    BrowserView rig(std::make_unique<ps::DirStore>(root));
    rig.with_state([](EditorState& s) {
        // A failed ASSERT in here leaves only the lambda and the test runs on; the list comparison
        // further down then catches a missing preset.
        ASSERT_TRUE(s.write_user_preset("Dusk", std::nullopt));
        ASSERT_TRUE(s.write_user_preset("Warm", "Pads"));
        ASSERT_TRUE(s.write_user_preset("Keep", std::nullopt));
        s.preset_state.name = "Dusk";
        s.preset_state.place = Place::user(std::nullopt);
    });
    rig.open();
    // The row is found by its place, since the number of factory rows above it is not fixed.
    // Should "Pads" be absent, 0 is the "FACTORY" heading, and the checks after the drop fail.
    const std::size_t pads = with_browser(rig, [](PresetBrowser& b) {
        for (std::size_t i = 0; i < b.rows().size(); ++i) {
            if (b.rows()[i].is_place(Place::user("Pads"))) return i;
        }
        return std::size_t{0};
    });
    ASSERT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.presets().rows; }), (Labels{"Dusk", "Keep"}));
    // Both points are worked out before the press, while the lists are as they were drawn.
    const std::string from = presets_row(rig, 0), to = places_row(rig, pads);
    rig.run({"down " + from + " @30", "move " + to + " @40", "up " + to + " @50", "tick @60"});
    // Present in the new folder and absent from the old one: the file was moved, not copied.
    EXPECT_TRUE(fs::is_regular_file(root / "Pads" / "Dusk.preset"));
    EXPECT_FALSE(fs::exists(root / "Dusk.preset"));
    // The dragged preset was the current one, so the session's place has to follow the file, and
    // the browser turns to that folder as well.
    EXPECT_EQ(rig.with_state([](EditorState& s) { return s.preset_state.place; }), Place::user("Pads"));
    EXPECT_EQ(with_browser(rig, [](PresetBrowser& b) { return b.selected(); }), Place::user("Pads"));
}

// An open browser follows what another program does to the user folder,
// with no input: the view's ticks alone show presets made, removed and
// renamed and folders made and renamed, from the listing kept for the
// folder; the row the arrows had chosen stays chosen, and a quiet tick
// repaints nothing. With inotify, and by the folders' stamps alone (looked
// at once per interval: the listing's clock is moved on by one interval
// per tick, and the program's changes move the folders' times on surely).
TEST(ViewBrowser, FollowsChangesByAnotherProgramWithNoInput) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "stamps alone");
        test_support::TempDir data("ql-view-follow");
        const fs::path root = data.path / "presets";
        // The listing's clock in the unwatched case, in nanoseconds. The listing keeps a reference
        // to it through `o.now`, so it is declared before the rig that owns the store.
        std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::unique_ptr<ps::DirStore> store;
        if (watched) {
            store = std::make_unique<ps::DirStore>(root);
        } else {
            ps::DirListing::Options o;
            o.watch = false;
            o.now = [&] { return now; };
            store = std::make_unique<ps::DirStore>(root, std::make_shared<ps::DirListing>(root, o));
        }
        BrowserView rig(std::move(store));
        rig.with_state([](EditorState& s) {
            for (const char* name : {"Dusk", "Keep", "Old"})
                ASSERT_TRUE(s.write_user_preset(name, std::nullopt));
            ASSERT_TRUE(s.write_user_preset("Warm", "Pads"));
            s.preset_state.name = "Dusk";
            s.preset_state.place = Place::user(std::nullopt);
        });
        rig.open();
        // Where inotify cannot be had, the watched case proves nothing, so it is noted and left
        // out; the stamps case still runs.
        if (watched && !ps::DirListing::of(root)->watched()) {
            RecordProperty("watched", "no inotify here");
            continue;
        }
        // Moves the choice from "Dusk", the current preset in row 0, to "Keep" in row 1.
        rig.run("key ArrowDown @30");
        const auto entries = [&] {
            return with_browser(rig, [](PresetBrowser& b) { return b.presets().rows; });
        };
        // The places column from its "USER" heading on.
        const auto user_places = [&] {
            Labels rows = with_browser(rig, [](PresetBrowser& b) { return b.places().rows; });
            // Drops the factory part. With no "USER" row the find yields the end and the result is
            // empty, which fails the comparison.
            rows.erase(rows.begin(), std::find(rows.begin(), rows.end(), "USER"));
            return rows;
        };
        const auto chosen = [&] {
            return with_browser(rig, [](PresetBrowser& b) { return b.presets().selected; });
        };
        ASSERT_EQ(entries(), (Labels{"Dusk", "Keep", "Old"}));
        ASSERT_EQ(chosen(), 1u);

        // Another program, and its changes' times surely moved on.
        const auto elsewhere = [&](std::function<void()> change) {
            const test_support::Found done = test_support::in_child([&](test_support::Report&) {
                change();
                for (const auto& e : fs::directory_iterator(root)) {
                    // The access time is left alone and the modification time is set 60 s past the
                    // listing's clock, in whole seconds: a clock of 1000.5 s gives 1060. Otherwise
                    // a change made soon after the last reading could leave a stamp that looks the
                    // same.
                    const struct timespec times[2] = {{0, UTIME_OMIT}, {now / 1'000'000'000 + 60, 0}};
                    ::utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
                }
                const struct timespec times[2] = {{0, UTIME_OMIT}, {now / 1'000'000'000 + 60, 0}};
                ::utimensat(AT_FDCWD, root.c_str(), times, 0);
                return 0;
            });
            ASSERT_EQ(done.status, 0) << done.text;
            // Moves the listing's clock on by one interval, without which the next tick in the
            // stamps case would not look at the folder again.
            now += ps::DirListing::STAMP_EVERY_NS;
        };
        // One change of each kind in a single step: a preset made, one removed, a folder renamed
        // and a folder made. One tick has to show them all.
        elsewhere([&] {
            std::ofstream(root / "Fresh.preset") << "# loomwright preset\nformat = 1\nname = Fresh\n";
            fs::remove(root / "Old.preset");
            fs::rename(root / "Pads", root / "Strings");
            fs::create_directory(root / "Bass");
        });
        rig.run("tick @40");
        EXPECT_EQ(entries(), (Labels{"Dusk", "Fresh", "Keep"}));
        EXPECT_EQ(user_places(),
                  (Labels{"USER", "   Uncategorised", "   Bass", "   Strings", "   + New Folder"}));
        // "Fresh" sorts in ahead of "Keep" and pushes it from row 1 to row 2. The choice follows
        // the preset and not the row number.
        EXPECT_EQ(chosen(), 2u) << "the row the arrows chose";

        rig.run("render");
        rig.run("tick @60");
        EXPECT_TRUE(rig.damage().empty()) << "nothing changed: nothing repainted";

        // This renames the session's current preset, and the list still has to follow the disk.
        elsewhere([&] { fs::rename(root / "Dusk.preset", root / "Dawn.preset"); });
        rig.run("tick @80");
        EXPECT_EQ(entries(), (Labels{"Dawn", "Fresh", "Keep"}));
    }
}

}  // namespace
