#pragma once
// The preset browser over the small editor of editor_fixture.hpp: a factory
// list of five presets in three categories (one category split in two runs),
// a memory store with user presets at the top level and in two folders, and
// fake file services that record what they were asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/browser/browser.hpp"
#include "editor/panel_fixture.hpp"
#include "editor/state.hpp"
#include "presets/memory_store.hpp"
#include "presets/preset_io.hpp"

namespace browser_test {

using namespace panel_test;
namespace ps = loomwright_presets;

// Curly quotes, a middle dot and an ellipsis, spelled as bytes so that the
// expectations do not depend on how the sources are read.
#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"
#define DOT "\xC2\xB7"
#define ELLIPSIS "\xE2\x80\xA6"

// Bass is listed in two runs: its category row stands where it first appears.
inline constexpr model::FactoryPreset FACTORY[] = {
    {"Bass", "Sub", "# loomwright preset\nformat = 1\nname = Sub\np0 = 0.25\n"},
    {"Keys", "Celesta", "# loomwright preset\nformat = 1\nname = Celesta\np0 = 0.5\n"},
    {"Bass", "Cellar", "# loomwright preset\nformat = 1\nname = Written otherwise\np0 = 0.75\n"},
    {"Pad", "Glass", "# loomwright preset\nformat = 1\nname = Glass\np3 = 9\n"},
    {"Pad", "Broken", "this is not a preset\n"},
};

inline std::string user_text(const std::string& name, float level) {
    model::Preset p;
    p.name = name;
    p.values = {{LEVEL, level}};
    return p.to_text(PARAMS);
}

inline ps::PresetPath top(std::string name) { return ps::PresetPath(std::nullopt, std::move(name)); }
inline ps::PresetPath in(std::string folder, std::string name) {
    return ps::PresetPath(std::move(folder), std::move(name));
}

// Top level: "Mine", "Voice". "Keys": "Rhodes", "Wurli". "Leads": "Acid Cell".
inline std::unique_ptr<ps::MemoryStore> user_store() {
    auto store = std::make_unique<ps::MemoryStore>();
    for (const auto& [path, level] :
         std::vector<std::pair<ps::PresetPath, float>>{{top("Mine"), 1},
                                                       {top("Voice"), 2},
                                                       {in("Keys", "Rhodes"), 3},
                                                       {in("Keys", "Wurli"), 4},
                                                       {in("Leads", "Acid Cell"), 5}}) {
        EXPECT_TRUE(store->write(path, user_text(path.name, level)));
    }
    return store;
}

// A file service that records its calls; `sharing` decides can_share and
// `share_error` makes a share fail.
struct FakeIo final : ps::PresetIo {
    explicit FakeIo(bool can = false) : sharing(can) {}
    void export_file(std::string_view name, std::string_view contents) override {
        exports.push_back({std::string(name), std::string(contents)});
    }
    void import_file() override { ++imports; }
    bool can_share() const override { return sharing; }
    common::Status share(std::string_view text) override {
        shared.emplace_back(text);
        if (share_error) return common::fail(*share_error);
        return {};
    }
    std::optional<ps::IoEvent> take_event() override { return std::nullopt; }

    bool sharing;
    std::optional<std::string> share_error;
    std::vector<std::pair<std::string, std::string>> exports;
    std::vector<std::string> shared;
    int imports = 0;
};

// A memory store whose changes can be refused: each operation named in
// `refuse` fails with "refused {operation}" and changes nothing.
struct Refusing final : ps::PresetStore {
    explicit Refusing(std::unique_ptr<ps::MemoryStore> store = user_store()) : inner(std::move(store)) {}

    common::Status check(std::string_view op) const {
        if (std::find(refuse.begin(), refuse.end(), op) != refuse.end()) {
            return common::fail("refused " + std::string(op));
        }
        return {};
    }
    ps::SharedListing listing() const override { return inner->listing(); }
    std::optional<std::string> read(const ps::PresetPath& p) const override { return inner->read(p); }
    common::Status write(const ps::PresetPath& p, std::string_view text) override {
        if (auto c = check("write"); !c) return c;
        return inner->write(p, text);
    }
    common::Status remove(const ps::PresetPath& p) override {
        if (auto c = check("remove"); !c) return c;
        return inner->remove(p);
    }
    common::Status add_folder(std::string_view n) override {
        if (auto c = check("add_folder"); !c) return c;
        return inner->add_folder(n);
    }
    common::Status rename_folder(std::string_view a, std::string_view b) override {
        if (auto c = check("rename_folder"); !c) return c;
        return inner->rename_folder(a, b);
    }
    common::Status remove_folder(std::string_view n) override {
        if (auto c = check("remove_folder"); !c) return c;
        return inner->remove_folder(n);
    }
    std::optional<std::string> problem() const override { return trouble; }
    common::Status move_to(const ps::PresetPath& p, std::optional<std::string_view> f) override {
        if (auto c = check("move_to"); !c) return c;
        return ps::PresetStore::move_to(p, f);
    }

    std::unique_ptr<ps::MemoryStore> inner;
    std::vector<std::string> refuse;
    std::optional<std::string> trouble;
};

// The panel where the editor view opens it on the 1120 by 570 faceplate.
inline constexpr core::Rect PANEL{300, 125, 520, 320};

struct BrowserRig {
    explicit BrowserRig(std::unique_ptr<ps::PresetStore> store = user_store(),
                        std::span<const model::FactoryPreset> factory = FACTORY) {
        rig.state.set_presets(std::move(store), factory);
        // A clock that stands still: the listing's work a rebuild does is
        // never cut short by how fast the machine is.
        rig.state.work_clock = [] { return 0.0; };
    }

    EditorState& state() { return rig.state; }
    // Makes the preset `name` at `place` the session's current preset.
    void current(std::string name, Place place) {
        rig.state.preset_state.name = std::move(name);
        rig.state.preset_state.place = std::move(place);
    }
    // The session's store, through the session's cell.
    std::unique_ptr<ps::PresetStore> store() { return std::move(rig.state.preset_setup()->first); }

    PresetBrowser& open() {
        browser = preset_ui::browser_for(rig.state);
        EXPECT_NE(browser, nullptr);
        return *browser;
    }

    Reply send(const core::RawEvent& e) { return browser->input(e, rig.state); }
    Refresh update() { return browser->update(rig.state); }

    // Types a text into the search field, one key per character.
    void type(std::u32string_view text) {
        for (const char32_t c : text) send(raw::ch(c));
    }

    std::vector<std::string> place_labels() const { return browser->places().rows; }
    std::vector<std::string> entry_labels() const { return browser->presets().rows; }

    // The centre of row `row` of a list, where the browser hit-tests it.
    static core::Point centre(const List& list, std::size_t row) {
        const core::Rect r = PresetBrowser::row_rect(list, row);
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    core::Point place_point(std::size_t row) const { return centre(browser->places(), row); }
    core::Point entry_point(std::size_t row) const { return centre(browser->presets(), row); }
    // The row of a place label, for tests that name rows by their text.
    std::size_t place_row(std::string_view label) const {
        const auto rows = place_labels();
        const auto at = std::find(rows.begin(), rows.end(), label);
        EXPECT_NE(at, rows.end()) << label;
        return static_cast<std::size_t>(at - rows.begin());
    }
    // The row of a user folder (a factory category may bear the same label).
    std::size_t folder_row(std::optional<std::string> folder) const {
        const auto& rows = browser->rows();
        const auto at = std::find_if(rows.begin(), rows.end(),
                                     [&](const PlaceRow& r) { return r.is_place(Place::user(folder)); });
        EXPECT_NE(at, rows.end()) << folder.value_or("(top level)");
        return static_cast<std::size_t>(at - rows.begin());
    }
    std::size_t entry_row(std::string_view label) const {
        const auto rows = entry_labels();
        const auto at = std::find(rows.begin(), rows.end(), label);
        EXPECT_NE(at, rows.end()) << label;
        return static_cast<std::size_t>(at - rows.begin());
    }

    // A click (press and release) at a point.
    Reply click(core::Point p) {
        send(raw::down(p.x, p.y));
        return send(raw::up(p.x, p.y));
    }
    static core::RawEvent right_down(core::Point p) {
        return {core::RawKind::Down{{}, p, core::Button::right()}};
    }

    Rig rig;
    std::unique_ptr<PresetBrowser> browser;
};

// The panel a reply opens or replaces with, as its concrete type.
template <class T>
T* panel_of(Reply& reply) {
    if (auto* open = reply.as<Reply::Open>()) return dynamic_cast<T*>(open->panel.get());
    if (auto* replace = reply.as<Reply::Replace>()) return dynamic_cast<T*>(replace->panel.get());
    return nullptr;
}

}  // namespace browser_test
