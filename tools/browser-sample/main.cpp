// browser-sample: draws the preset browser over the instrument's faceplate,
// with the instrument's factory presets and a few user folders in memory and
// a file service that can share (so every footer button shows), into PNG
// files per scale, for looking at:
//
//   browser-S.png         a user folder selected, a user preset hovered (its
//                         menu dots), a status text, a footer button hovered
//   browser-search-S.png  the results of a search across all places
//   browser-drag-S.png    a user preset dragged onto another folder
//   browser-menu-S.png    the top level selected, a long status text, and a
//                         preset's context menu open above the browser
//   browser-letters-S.png a folder of presets named in Japanese, Hebrew,
//                         Arabic, Hebrew within Latin, with symbols and emoji
//                         (a skin tone, a flag) and with accents, a status
//                         text naming one of them
//   browser-letters-search-S.png  a Japanese search and its result
//   browser-import-S.png  the same folder after an import that failed: its
//                         reason whole in the bubble above the footer
//   browser-move-S.png    the move menu of a preset, with 60 folders to offer
//   browser-confirm-S.png the question before deleting a folder of a long name
//   browser-save-as-S.png the Save As dialog above the browser after a save
//                         that failed with a long message (its longest name)
//
//   browser-sample --out DIR [--scale S ...]   (default scales 1, 1.5 and 2)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../support/args.hpp"
#include "../support/png_out.hpp"
#include "common/numeric.hpp"
#include "core/pixmap.hpp"
#include "core/raster.hpp"
#include "editor/browser/browser.hpp"
#include "editor/save_as.hpp"
#include "editor/state.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/faceplate/palette.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"
#include "presets/memory_store.hpp"
#include "toolkit/theme.hpp"

namespace core = loomwright_core;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;
namespace ps = loomwright_presets;

namespace {

// Records nothing; offers every button.
struct SharingIo final : ps::PresetIo {
    // Both calls do nothing: no picture needs a real file, and main writes its messages itself
    // through PresetBrowser::say.
    void export_file(std::string_view, std::string_view) override {}
    void import_file() override {}
    bool can_share() const override { return true; }
    // Reports no finished import or export, so the import failure shown in browser-import is a
    // text said by hand and not an event from here.
    std::optional<ps::IoEvent> take_event() override { return std::nullopt; }
};

// One value per parameter, in the order of the instrument's table; scene hands the list to the
// bridge as its starting values.
std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

// Builds a new store on each call, so what one scene does to its presets cannot show up in the
// next picture.
std::unique_ptr<ps::MemoryStore> user_presets() {
    auto store = std::make_unique<ps::MemoryStore>();
    // Pairs of folder and preset name; nullopt puts the preset at the top level. The scenes pick
    // rows by number and folders by name, so adding, renaming or removing an entry can change
    // which preset a picture points at.
    const std::pair<std::optional<std::string>, std::string> presets[] = {
        {std::nullopt, "Sketch"},
        {std::nullopt, "A very long preset name that does not fit the column at all"},
        {"Keys", "Celeste Drift"},
        {"Keys", "Morning Rhodes"},
        {"Keys", "Wurli Grit"},
        {"Leads", "Acid Cell"},
        {"Leads", "Square Ceiling"},
        {"Pads", "Dusk"},
        {"\u4E16\u754C", "\u591C\u306E\u6D77"},                                 // 世界: 夜の海
        {"\u4E16\u754C", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},  // שלום עולם
        {"\u4E16\u754C", "Caf\u00E9 \u2615 \U0001F3B9"},                        // Café ☕ 🎹
        {"\u4E16\u754C", "\u00DCn\u00EFc\u00F6d\u00E9 Pad"},                    // Ünïcödé Pad
        {"\u4E16\u754C",
         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},  // مرحبا بالعالم
        {"\u4E16\u754C", "Pad \u05E9\u05DC\u05D5\u05DD 2"},                             // Pad שלום 2
        {"\u4E16\u754C", "\U0001F1EB\U0001F1F7 Nuit \U0001F44D\U0001F3FD"},  // 🇫🇷 Nuit 👍🏽
    };
    // The text written is the smallest used here: heading, format and name, with no parameter
    // values, since the pictures show names and not sounds. The results are dropped, so a refused
    // write would show up as a missing row and not as an error.
    for (const auto& [folder, name] : presets) {
        (void)store->write(ps::PresetPath(folder, name),
                           "# loomwright preset\nformat = 1\nname = " + name + "\n");
    }
    (void)store->add_folder("Drafts");
    return store;
}

// The editor's end of a bridge, whose engine end keeps what it is sent.
struct Scene {
    // Members are destroyed from the last to the first, so the panel and the browser go before the
    // state they were made from, and the state, which owns the UI link, goes before the engine
    // end. Keep this order when adding a member.
    loomwright_bridge::EngineEnd engine;
    ed::EditorState state;
    std::unique_ptr<ed::PresetBrowser> browser;
    // The panel drawn over the browser, such as a menu or dialog; null when the scene has none,
    // which render checks.
    std::unique_ptr<toolkit::Panel> above;
};

// The default argument is evaluated anew at each call, so scene() gets its own store. A caller
// that needs more folders fills a store first and passes it in, as the move menu does.
std::unique_ptr<Scene> scene(std::unique_ptr<ps::MemoryStore> store = user_presets()) {
    auto [ui, engine] = loomwright_bridge::native::bridge_with_frame(defaults(), 1024, 0);
    // The browser starts as null because it is made from the state, which has to be in its final
    // place on the heap and hold its presets, file service and current preset first.
    auto s = std::make_unique<Scene>(Scene{
        std::move(engine), quorlander::state(std::make_unique<loomwright_bridge::UiLink>(std::move(ui))),
        nullptr, nullptr});
    s->state.set_presets(std::move(store), quorlander::FACTORY_PRESETS);
    s->state.set_preset_io(std::make_shared<SharingIo>());
    // Name and place together point at the "Morning Rhodes" that user_presets puts in "Keys";
    // changing either one alone would name a preset that the store does not have.
    s->state.preset_state.name = "Morning Rhodes";
    s->state.preset_state.place = ed::Place::user("Keys");
    s->browser = ed::preset_ui::browser_for(s->state);
    return s;
}

// Asks the browser for the row's rectangle instead of using fixed coordinates, so the scenes
// follow a change of row height or position. A row at x 10 that is 100 wide gives x 60. The result
// is in layout units, before scaling.
core::Point row_centre(const toolkit::List& list, std::size_t row) {
    const core::Rect r = ed::PresetBrowser::row_rect(list, row);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

core::RawEvent move(core::Point p) { return {core::RawKind::Move{{}, p}}; }
// Sends the press alone. A click needs an Up event after it, and a drag is a press followed by a
// move with no Up.
core::RawEvent down(core::Point p, core::Button b = core::Button::left()) {
    return {core::RawKind::Down{{}, p, b}};
}
// A key going down, with no release sent after it; the searches are typed with one of these per
// character.
core::RawEvent ch(char32_t c) { return {core::RawKind::Key{core::Key::character(c), {}, true}}; }

// The places row of a user folder ("" for the top level).
std::size_t folder_row(const ed::PresetBrowser& b, const std::string& folder) {
    // The empty string has to become nullopt, because an optional that holds an empty string is a
    // different value from no folder at all.
    const ed::Place place =
        ed::Place::user(folder.empty() ? std::nullopt : std::optional<std::string>(folder));
    for (std::size_t i = 0; i < b.rows().size(); ++i) {
        if (b.rows()[i].is_place(place)) return i;
    }
    // A folder without a row gives 0, the first row of the places list, so a name used in a scene
    // has to match one in its store.
    return 0;
}

// Draws one scene at one scale and writes it as a PNG; false means that the pixmap could not be
// made or the file not written. The picture takes its size from the scaled faceplate.
bool render(Scene& s, float scale, const std::string& path) {
    core::EmbeddedRaster faceplate(quorlander::faceplate::FACEPLATE, quorlander::palette::BACKGROUND);
    const core::PixmapRef back = faceplate.faceplate(scale);
    auto frame = core::Pixmap::create(back.width, back.height);
    if (!frame) return false;
    core::PixmapMut target = frame->as_mut();
    // The faceplate goes in first as the backdrop; copied later, it would cover the browser.
    core::copy_pixels(target, 0, 0, back);
    // Browser and panel share this transform, so the scenes can work in layout units at any scale:
    // at 1.5, a point at x 100 lands on pixel 150.
    const core::Transform t = core::Transform::scale(scale, scale);
    s.browser->draw(target, t);
    // Drawn after the browser so that the menu or dialog lies on top of it.
    if (s.above) s.above->draw(target, t);
    return png_out::write("browser-sample", frame->view(), path) == 0;
}

constexpr tool_args::Usage USAGE("usage: browser-sample --out DIR [--scale S ...]\n");

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<float> scales;
    // Holds an exit code when help was asked for, and is empty when the program should go on.
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The test for a following argument makes a trailing --out fall through to the usage error
        // instead of reading past the end; --scale has the same guard.
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            // Text that is not a number reads as 0, which the range check in the loop below turns
            // into a usage error.
            scales.push_back(std::strtof(argv[++i], nullptr));
        } else {
            return USAGE.error();
        }
    }
    if (out.empty()) return USAGE.error();
    // The defaults apply only when no --scale was given; one --scale 3 gives pictures at 3 alone.
    if (scales.empty()) scales = {1.0f, 1.5f, 2.0f};

    // Each pass writes ten pictures. Every block builds its own scene, so hover, search text and
    // selection do not carry over, and the first picture that fails ends the program with 1.
    for (const float scale : scales) {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // together with 0, negative values and values above 4.
        if (!(scale > 0 && scale <= 4)) return USAGE.error();
        char name[32];
        // %g drops trailing zeros, so 1.0 gives browser-1.png and 1.5 gives browser-1.5.png.
        std::snprintf(name, sizeof name, "%g", static_cast<double>(scale));
        const std::string suffix = std::string("-") + name + ".png";

        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            ed::PresetBrowser::say(b.shared(), "Saved \u201CMorning Rhodes\u201D", ed::FlashKind::Done);
            // The pointer visits a preset, the "Leads" folder and the preset again, without a
            // press, so the picture is taken with it resting on the third row of the presets list.
            b.input(move(row_centre(b.presets(), 2)), s->state);
            b.input(move(row_centre(b.places(), folder_row(b, "Leads"))), s->state);
            b.input(move(row_centre(b.presets(), 2)), s->state);
            if (!render(*s, scale, out + "/browser" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            // Typed straight into the browser, one key event per character, with no click on a
            // search field first.
            for (const char32_t c : std::u32string_view(U"ce")) b.input(ch(c), s->state);
            b.input(move(row_centre(b.presets(), 1)), s->state);
            // The last footer button, found by counting the labels, so the index follows the
            // buttons that SharingIo makes available. Moving there takes the pointer off the
            // result row hovered just before.
            const core::Rect save = b.footer_button(b.footer_labels().size() - 1);
            b.input(move({save.x + 4, save.y + 4}), s->state);
            if (!render(*s, scale, out + "/browser-search" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            // Saved before the press because the move and the press have to hit the same spot. No
            // Up follows, so the drag is still under way when the picture is drawn.
            const core::Point from = row_centre(b.presets(), 1);
            b.input(move(from), s->state);
            b.input(down(from), s->state);
            const core::Point to = row_centre(b.places(), folder_row(b, "Pads"));
            b.input(move({to.x + 20, to.y + 2}), s->state);
            if (!render(*s, scale, out + "/browser-drag" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            const core::Point top = row_centre(b.places(), folder_row(b, ""));
            // Press and release at one point make the click that selects the top level.
            b.input(down(top), s->state);
            b.input({core::RawKind::Up{{}, top, core::Button::left()}}, s->state);
            ed::PresetBrowser::say(b.shared(),
                                   "a preset called \"Keys/Morning Rhodes\" already exists, "
                                   "so this one keeps its old name for now",
                                   ed::FlashKind::Done);
            // Worked out after the click, when the presets list belongs to the newly selected
            // place.
            const core::Point at = row_centre(b.presets(), 0);
            b.input(move(at), s->state);
            // The browser does not show the menu itself: it hands the panel back in its reply, and
            // the caller has to keep it. Here it moves into the scene for render to draw; with
            // another kind of reply the picture simply has no menu.
            toolkit::Reply menu = b.input(down({at.x + 60, at.y}, core::Button::right()), s->state);
            if (auto* open = menu.as<toolkit::Reply::Open>()) s->above = std::move(open->panel);
            if (!render(*s, scale, out + "/browser-menu" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            const core::Point world = row_centre(b.places(), folder_row(b, "\u4E16\u754C"));
            b.input(down(world), s->state);
            b.input({core::RawKind::Up{{}, world, core::Button::left()}}, s->state);
            ed::PresetBrowser::say(b.shared(), "Saved \u201C\u591C\u306E\u6D77\u201D", ed::FlashKind::Done);
            b.input(move(row_centre(b.presets(), 1)), s->state);
            if (!render(*s, scale, out + "/browser-letters" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            // Iterates whole code points and not UTF-8 bytes, so this sends two key events. Both
            // characters occur in that order in one preset name of user_presets.
            for (const char32_t c : std::u32string_view(U"\u306E\u6D77")) b.input(ch(c), s->state);
            if (!render(*s, scale, out + "/browser-letters-search" + suffix)) return 1;
        }
        {
            auto s = scene();
            ed::PresetBrowser& b = *s->browser;
            const core::Point world = row_centre(b.places(), folder_row(b, "\u4E16\u754C"));
            b.input(down(world), s->state);
            b.input({core::RawKind::Up{{}, world, core::Button::left()}}, s->state);
            // No import runs; the message is said as Failed, where the other scenes say theirs as
            // Done.
            ed::PresetBrowser::say(b.shared(),
                                   "Couldn't import: \u201CA library of many presets.presetbank\u201D: "
                                   "line 3: a preset section without a name line",
                                   ed::FlashKind::Failed);
            if (!render(*s, scale, out + "/browser-import" + suffix)) return 1;
        }
        {
            // The folders have to be in the store before scene builds the browser on it, so this
            // block does not use the default store.
            auto store = user_presets();
            for (int i = 0; i < 60; ++i) {
                char folder[24];
                // Two digits with a leading zero, "Session 01" to "Session 60", so that sorting by
                // text gives the same order as sorting by number.
                std::snprintf(folder, sizeof folder, "Session %02d", i + 1);
                (void)store->add_folder(folder);
            }
            auto s = scene(std::move(store));
            ed::PresetBrowser& b = *s->browser;
            const core::Point at = row_centre(b.presets(), 0);
            toolkit::Reply menu = b.input(down({at.x + 60, at.y}, core::Button::right()), s->state);
            if (auto* open = menu.as<toolkit::Reply::Open>()) {
                auto* list = dynamic_cast<toolkit::List*>(open->panel.get());
                // Rows count from 0, so this is the second entry of the context menu. Putting
                // another entry before it in the menu means changing this number.
                list->select(1);  // "Move to…"
                // Enter goes to the menu itself and not to the browser. Its reply is Replace, not
                // Open, since the list of folders takes the place of the menu; only that second
                // panel is drawn.
                toolkit::Reply moves = list->input(
                    {core::RawKind::Key{core::Key::named(core::Key::Kind::Enter), {}, true}}, s->state);
                if (auto* replace = moves.as<toolkit::Reply::Replace>()) s->above = std::move(replace->panel);
            }
            if (!render(*s, scale, out + "/browser-move" + suffix)) return 1;
        }
        {
            auto s = scene();
            const std::string folder = "Slow evolving pads with a long tail and a soft shimmering top end";
            // Builds the question directly, without a click in the browser. The folder is not in
            // the store: the name is passed in just to see how a long one is laid out.
            s->above = ed::browser::folder_delete(
                s->browser->shared(), toolkit::dialog::centred_over(s->browser->rect(), 260, 74, 1120, 570),
                folder);
            if (!render(*s, scale, out + "/browser-confirm" + suffix)) return 1;
        }
        {
            auto s = scene();
            const core::Size bounds = quorlander::faceplate::LAYOUT.size;
            const std::string name =
                "Slow evolving pad with a long tail and a soft shimmering top end";  // 64
            // The save function given to the dialog fails for any name and touches no file, so the
            // call to save below leaves the dialog with a long message to show.
            auto dialog = std::make_unique<ed::SaveAs>(
                ed::SaveAs::place(s->browser->rect(), bounds), name, std::string("Keys"),
                std::vector<std::string>{"Keys", "Leads", "Pads"}, bounds.w, bounds.h,
                [](std::string n, std::optional<std::string>,
                   ed::EditorState&) -> common::Result<toolkit::Reply> {
                    return common::fail("Couldn't save: \u201c" + n +
                                        ".preset\u201d: Permission denied (os error 13)");
                });
            (void)dialog->save(s->state);
            // Moved only after save has run, as the local pointer is empty from here on.
            s->above = std::move(dialog);
            if (!render(*s, scale, out + "/browser-save-as" + suffix)) return 1;
        }
    }
    return 0;
}
