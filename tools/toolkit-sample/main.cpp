// toolkit-sample: draws the toolkit's shared shapes (a dialog with its
// buttons, close glyphs and menu dots, tooltips below and above a control)
// and the preset field in its states, and the toolkit's panels (list,
// drop-down, text fields, confirmation and save-as dialogs), in the default
// theme, into PNG files per scale, for looking at.
//
//   toolkit-sample --out DIR [--scale S ...]
//
// Writes DIR/toolkit-S.png and DIR/panels-S.png for each scale (default 1,
// 1.5 and 2).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/numeric.hpp"
#include "core/canvas.hpp"
#include "core/pixmap.hpp"
#include "core/widget.hpp"
#include "editor/preset_field.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"
#include "toolkit/tooltip.hpp"

#include "../support/args.hpp"
#include "../support/png_out.hpp"
#include "panels.hpp"

namespace core = loomwright_core;
namespace toolkit = loomwright;
namespace ed = loomwright_editor;

namespace {

// Sizes in logical units. main multiplies them by the scale for the pixmap, and tooltip_sample
// passes them unscaled as the window that bubbles have to stay inside.
constexpr float WIDTH = 540;
constexpr float HEIGHT = 330;

const core::Colour FACEPLATE = core::Colour::rgba8(32, 32, 36);
const core::Colour CONTROL = core::Colour::rgba8(70, 72, 80);

constexpr tool_args::Usage USAGE("usage: toolkit-sample --out DIR [--scale S ...]\n");

// Everything is placed from `box`, so moving it moves the whole dialog. The flags handed to the
// glyph and button calls are written in by hand, so each state shows without any pointer input.
void dialog_sample(core::PixmapMut px, const core::Transform& t, const toolkit::tooltip::Lettering& kit) {
    const toolkit::Theme c = toolkit::theme::CURRENT;
    const float scale = toolkit::theme::scale_of(t);
    const core::Rect box{10, 10, 250, 120};
    toolkit::dialog::fill_rounded(px, box, c.fill, t);
    // The width is given in logical units, so dividing by the scale keeps it at one pixel: 0.5
    // units at scale 2.
    toolkit::dialog::outline_in(px, box, c.border, t, 1 / scale);
    toolkit::dialog::label(kit, px, "Save preset as", core::Rect{box.x, box.y + 6, 200, 18}, box.x + 10,
                           c.text, t);
    toolkit::dialog::label(kit, px, "Folder", core::Rect{box.x, box.y + 30, 200, 18}, box.x + 10, c.dim_text,
                           t);
    // Two glyphs of 18 units differ only in their flag. The third, of 6 units, shows the shape at
    // a small size; all three are centred on the same height, y 25.
    toolkit::theme::draw_close(px, core::Rect{box.x + box.w - 24, box.y + 6, 18, 18}, false, t);
    toolkit::theme::draw_close(px, core::Rect{box.x + box.w - 46, box.y + 6, 18, 18}, true, t);
    toolkit::theme::draw_close(px, core::Rect{box.x + box.w - 60, box.y + 12, 6, 6}, false, t);
    toolkit::dialog::dots(px, c.text, t, box.x + 130, box.y + 39);
    // Puts the button row at y 100, so buttons 22 high end 8 units above the bottom edge at 130.
    const float by = box.y + box.h - 30;
    // Buttons are 72 wide and start 78 apart, which leaves gaps of 6. The four calls cover all
    // four pairs of the two flags; the last sits 28 higher, as the row has no room for a fourth.
    toolkit::dialog::button(kit, px, "Cancel", core::Rect{box.x + 10, by, 72, 22}, false, false, t);
    toolkit::dialog::button(kit, px, "Hover", core::Rect{box.x + 88, by, 72, 22}, true, false, t);
    toolkit::dialog::button(kit, px, "Save", core::Rect{box.x + 166, by, 72, 22}, false, true, t);
    toolkit::dialog::button(kit, px, "Save", core::Rect{box.x + 166, by - 28, 72, 22}, true, true, t);
}

void tooltip_sample(core::PixmapMut px, const core::Transform& t, const toolkit::tooltip::Lettering& kit) {
    const float scale = toolkit::theme::scale_of(t);
    // A control in the middle: the tooltip goes below it.
    const core::Rect knob{330, 20, 40, 40};
    core::fill_rounded(px, CONTROL, knob, t);
    toolkit::tooltip::Bubble::make("Cutoff  1.25 kHz", knob, kit, WIDTH, HEIGHT, scale).draw(px, t);
    // A control at the bottom right: above it, kept inside the window.
    const core::Rect low{500, HEIGHT - 30, 36, 26};
    core::fill_rounded(px, CONTROL, low, t);
    // `low` ends 4 units above the bottom edge and 4 short of the right one, so a bubble of this
    // length fits neither below it nor centred on it.
    toolkit::tooltip::Bubble::make("Warm pad with a slow sweep", low, kit, WIDTH, HEIGHT, scale).draw(px, t);
}

void field_sample(core::PixmapMut px, const core::Transform& t, const toolkit::tooltip::Lettering& kit) {
    struct Case {
        core::Rect rect;
        ed::FieldText text;
        bool hovered;
    };
    // Rows step by 26, a field of 20 and a gap of 6. The left column varies the text: with and
    // without the last flag, a second text, no name at all, and a name that overflows. The right
    // column varies the size, with widths of 48 and 64 and a height of 26.
    const std::vector<Case> cases = {
        {{10, 150, 160, 20}, {"Warm Pad", std::nullopt, false}, false},
        {{10, 176, 160, 20}, {"Warm Pad", std::nullopt, true}, false},
        {{10, 202, 160, 20}, {"Warm Pad", "Saved \u201cWarm Pad\u201d", true}, false},
        {{10, 228, 160, 20}, {std::nullopt, std::nullopt, false}, true},
        {{10, 254, 160, 20}, {"A preset name far too long for the field", std::nullopt, true}, false},
        {{180, 150, 48, 20}, {"Narrow", std::nullopt, true}, false},
        {{180, 176, 64, 20}, {"Sixty-four", std::nullopt, false}, false},
        {{180, 202, 120, 26}, {"Taller", std::nullopt, true}, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a hover set for one field does not carry over to the next.
        core::ControlState state;
        state.hovered = c.hovered;
        ed::preset_ui::draw_field(px, c.rect, t, state, c.text, kit);
    }
}

// Turns the exit status of png_out::write into a success flag. The reason for a failure is already
// on standard error by then, so callers only have to stop.
bool write(const core::Pixmap& pixmap, const std::string& path) {
    return png_out::write("toolkit-sample", pixmap.view(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    // Kept as typed, because the text also names the files: "1.5" gives toolkit-1.5.png, with no
    // float to format back.
    std::vector<std::string> scales;
    if (const auto help = USAGE.help(argc, argv)) return *help;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so an argument with nothing after it is an error whatever it
        // is. This check also keeps the `argv[++i]` reads below within the arguments.
        if (i + 1 >= argc) return USAGE.error();
        if (arg == "--out")
            out = argv[++i];
        else if (arg == "--scale")
            scales.emplace_back(argv[++i]);
        else
            return USAGE.error();
    }
    if (out.empty()) return USAGE.error();
    // The defaults stand in only when no --scale was given; a single --scale replaces all three.
    if (scales.empty()) scales = {"1", "1.5", "2"};

    const toolkit::tooltip::Lettering kit = toolkit::tooltip::Lettering::shared();
    for (const std::string& name : scales) {
        const float scale = std::strtof(name.c_str(), nullptr);
        // strtof gives 0 for text that is not a number, which fails here, and the negated form
        // turns away NaN too. The test runs as each scale is reached, so files of earlier scales
        // are already written when a later one is refused.
        if (!(scale > 0 && scale <= 8)) return USAGE.error();
        // Rounded to whole pixels: scale 1.5 gives 810 by 495.
        std::optional<core::Pixmap> pixmap = core::Pixmap::create(
            common::round_to<std::uint32_t>(WIDTH * scale), common::round_to<std::uint32_t>(HEIGHT * scale));
        if (!pixmap) return USAGE.error();
        pixmap->fill(FACEPLATE);
        const core::PixmapMut target = pixmap->as_mut();
        // Lets the samples draw in logical units at every scale; they get the scale back from it
        // where they need one-pixel lines.
        const core::Transform t = core::Transform::scale(scale, scale);
        dialog_sample(target, t, kit);
        tooltip_sample(target, t, kit);
        field_sample(target, t, kit);
        if (!write(*pixmap, out + "/toolkit-" + name + ".png")) return 1;

        // The panels have a logical size of their own and so need a second pixmap. `t` still fits,
        // since it depends on the scale alone.
        std::optional<core::Pixmap> panels =
            core::Pixmap::create(common::round_to<std::uint32_t>(toolkit_sample::PANELS_WIDTH * scale),
                                 common::round_to<std::uint32_t>(toolkit_sample::PANELS_HEIGHT * scale));
        if (!panels) return USAGE.error();
        panels->fill(FACEPLATE);
        toolkit_sample::draw_panels(panels->as_mut(), t);
        if (!write(*panels, out + "/panels-" + name + ".png")) return 1;
    }
    return 0;
}
