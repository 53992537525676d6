#pragma once
// The offscreen tool's sample editor in a real child window of the tests'
// own X server, with user presets in memory and a file service that records
// exports: what a user opens (panels, the browser, its menus) and plays
// (pointer and keys through XTest), and what the editor then holds.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/browser/browser.hpp"
#include "editor/save_as.hpp"
#include "editor/textfield.hpp"
#include "editor/view.hpp"
#include "host-native/window.hpp"
#include "presets/memory_store.hpp"
#include "presets/preset_io.hpp"
#include "recording_link.hpp"
#include "sample_editor.hpp"
#include "support/x_fixture.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/list.hpp"

namespace hn = loomwright_host_native;
namespace core = loomwright_core;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;
namespace ps = loomwright_presets;
namespace sample = offscreen::sample;

namespace test_support {

inline std::string preset_text(std::string_view name, float cutoff) {
    return "# loomwright preset\nformat = 1\nname = " + std::string(name) +
           "\np0 = " + std::to_string(cutoff) + "\n";
}

// The user presets every case starts with: "New Preset" at the top level
// (the Save As dialog's default name, so saving asks to replace it), and two
// folders.
inline std::unique_ptr<ps::MemoryStore> user_presets() {
    auto store = std::make_unique<ps::MemoryStore>();
    (void)store->write(ps::PresetPath(std::nullopt, "New Preset"), preset_text("New Preset", 0.9f));
    (void)store->write(ps::PresetPath("Keys", "Celeste"), preset_text("Celeste", 0.1f));
    (void)store->write(ps::PresetPath("Pads", "Glass Pad"), preset_text("Glass Pad", 0.6f));
    return store;
}

// A file service that records what it was asked to export, and answers an
// import with the outcome a test gives it (none: the dialog stays open).
struct ExportLog final : ps::PresetIo {
    std::vector<std::string> exported;  // the suggested file names
    std::optional<ps::IoEvent> import_outcome;
    std::optional<ps::IoEvent> pending;
    void export_file(std::string_view suggested_name, std::string_view) override {
        exported.emplace_back(suggested_name);
    }
    void import_file() override { pending = import_outcome; }
    std::optional<ps::IoEvent> take_event() override { return std::exchange(pending, std::nullopt); }
};

// The editor window's clock, which a test moves on (flashes go by it)
// without waiting.
inline double& clock_shift() {
    static double shift = 0;
    return shift;
}
inline double shifted_clock() { return hn::clock_ms::now() + clock_shift(); }

struct SampleWindow : XWindowFixture {
    // The user presets the editor starts with.
    virtual std::unique_ptr<ps::MemoryStore> presets() { return user_presets(); }

    void dispatch() override {
        if (window) window->tick();
    }
    void close_editor() override { window.reset(); }

    void SetUp() override {
        XWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        offscreen::LinkPair pair = offscreen::LinkPair::make();
        recording = pair.recording;
        cell = ed::editor::share(sample::state(std::move(pair.link)));
        {
            const auto state = cell.write();
            state->set_presets(presets(), sample::factory_presets());
            state->set_preset_io(io);
        }
        clock_shift() = 0;
        hn::WindowOptions o;  // keys only while a panel wants them, as in the plug-in
        o.title = "Quorlander";
        o.base = {1120, 570};
        auto opened = hn::open_embedded(
            {hn::ParentHandle::Kind::Xlib, parent}, o,
            [this](const std::shared_ptr<hn::WindowContext>&)
                -> common::Result<std::unique_ptr<core::WindowView>> {
                auto made = ed::EditorView::create(cell, sample::faceplate());
                if (!made) return common::pass_on(made);
                view = made->get();
                return std::unique_ptr<core::WindowView>(std::move(*made));
            },
            hn::x11_shell(), shifted_clock);
        ASSERT_TRUE(opened) << opened.error();
        window.emplace(std::move(*opened));
        for (int i = 0; i < 200 && !child(); ++i) pump();
        ASSERT_NE(child(), 0u);
        settle();
    }

    // The window's clock moves `ms` on.
    void later(double ms) { clock_shift() += ms; }
    // A few dispatches: everything sent so far has been handled.
    void settle() {
        for (int i = 0; i < 4; ++i) pump();
    }
    void click(core::Point at, std::uint8_t button = 1) {
        click_at(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y), button);
        settle();
    }
    void click(const core::Rect& r, std::uint8_t button = 1) {
        click(core::Point{r.x + r.w / 2, r.y + r.h / 2}, button);
    }
    void click(sample::Control control) { click(sample::layout().controls[control].rect); }
    void keys(const std::vector<std::uint32_t>& keysyms) {
        for (const std::uint32_t k : keysyms) {
            tap(k);
            settle();
        }
    }

    std::size_t depth() const { return view->panels().size(); }
    template <class T>
    T* top() const {
        if (view->panels().empty()) return nullptr;
        return dynamic_cast<T*>(view->panels().back().read()->get());
    }
    template <class F>
    decltype(auto) with_state(F&& action) {
        const auto state = cell.write();
        return std::forward<F>(action)(*state);
    }
    float wave() {
        return with_state([](ed::EditorState& s) { return s.model().value(sample::WAVE); });
    }
    std::vector<ps::Folder> tree() {
        return with_state([](ed::EditorState& s) { return s.preset_setup()->first->tree(); });
    }
    std::optional<std::string> read(const ps::PresetPath& path) {
        return with_state([&](ed::EditorState& s) { return s.preset_setup()->first->read(path); });
    }
    std::optional<std::string> flash() {
        return with_state([](ed::EditorState& s) { return s.preset_state.flash; });
    }
    bool has_folder(std::string_view name) {
        const auto folders = tree();
        return std::any_of(folders.begin(), folders.end(),
                           [&](const ps::Folder& f) { return f.name == name; });
    }

    // ---- a user opens the panels -------------------------------------------------------

    void open_menu() { click(sample::MENU_WAVE); }
    void open_browser() { click(sample::PRESET); }
    void open_save_as() { click(sample::SAVE_AS); }
    void open_folder_picker() {
        open_save_as();
        const core::Rect d = top<ed::SaveAs>()->rect();
        click(core::Rect{d.x + 62, d.y + 38, d.w - 72, 20});
    }
    void open_replace() {
        open_save_as();
        click(toolkit::dialog::buttons(top<ed::SaveAs>()->rect())[toolkit::dialog::PRIMARY]);
    }
    void open_card() { click(sample::CARD); }
    // The browser showing the user presets of the top level.
    ed::PresetBrowser& browse_top_level() {
        open_browser();
        ed::PresetBrowser& b = *top<ed::PresetBrowser>();
        click(place_row(b, ed::Place::user(std::nullopt)));
        return b;
    }
    static core::Rect place_row(const ed::PresetBrowser& b, const ed::Place& place) {
        const auto& rows = b.rows();
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.is_place(place); });
        EXPECT_NE(at, rows.end());
        return ed::PresetBrowser::row_rect(b.places(), static_cast<std::size_t>(at - rows.begin()));
    }
    void open_preset_menu() {
        ed::PresetBrowser& b = browse_top_level();
        const auto& entries = b.entries();
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.name == "New Preset"; });
        ASSERT_NE(at, entries.end());
        click(ed::PresetBrowser::row_rect(b.presets(), static_cast<std::size_t>(at - entries.begin())), 3);
    }
    void open_folder_menu() {
        open_browser();
        click(place_row(*top<ed::PresetBrowser>(), ed::Place::user("Keys")), 3);
    }
    void open_export_menu() {
        open_browser();
        const ed::PresetBrowser& b = *top<ed::PresetBrowser>();
        const auto labels = b.footer_labels();
        const auto at = std::find(labels.begin(), labels.end(), "Export");
        ASSERT_NE(at, labels.end());
        click(b.footer_button(static_cast<std::size_t>(at - labels.begin())));
    }

    ed::editor::Cell cell;
    std::shared_ptr<offscreen::Recording> recording;
    std::shared_ptr<ExportLog> io = std::make_shared<ExportLog>();
    ed::EditorView* view = nullptr;  // owned by the window
    std::optional<hn::EmbeddedWindow> window;
};

}  // namespace test_support
