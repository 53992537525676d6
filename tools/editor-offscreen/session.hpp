#pragma once
// An editor view without a window: the offscreen tool's engine, also used
// by the view's tests.
//
// A Session builds an editor state (the sample editor, or the instrument)
// over a recording link, makes the editor view over it at a scale, and runs
// script lines against it. Each line answers what it changed, one item a
// line:
//   link: the events sent over the link during the line (the Recording's
//         own take_new is left to the caller)
//   damage: the damage waiting for the next render
//   drawn: the rectangles a render drew ("none" when nothing)
//   flash, tip, panels: the flash text, tooltip and open panels, when they
//   changed
//
// Script lines (positions are logical; a position is "X Y", or the name of
// a control for its centre, or "NAME:DX,DY" for a point that far from it;
// times are "@MS"):
//   tick @T                     one editor tick
//   settle @T                   a render, then ticks 16 ms apart from T, each followed by a
//                               render, until the images of the scale are exact (no stand-in)
//   move POS @T | down POS [right|middle] @T | up POS [right|middle] @T
//   click POS @T                down and up at T
//   scroll POS DY @T            a wheel turn of DY lines
//   key NAME [up] @T            a key press (release with "up"): Escape, Enter, ArrowUp, ..., or one character
//   leave @T | focus-lost @T | drop FILE... @T
//   host INDEX VALUE            a host automation value, taken at the next tick
//   sine AMPLITUDE              one block (800 samples, 440 Hz at 48 kHz) of a stereo sine
//   silence                     one block of silence
//   meter M LEFT RIGHT          engine meter M's peaks
//   note KEY [VELOCITY]         (instrument) a note on in the engine, velocity 0..1 (0.8)
//   note-off KEY                (instrument) its note off
//   audio MS                    (instrument) MS of the engine's sound into the telemetry, with the
//                               values the editor sent since the engine was made
//   theme COLOUR RRGGBBAA       a theme colour (fill, border, text, ...)
//   flash TEXT                  a flash text in the preset session, saying something was done
//   fail TEXT                   the same, saying something failed
//   undo | redo | cancel
//   scale S                     a new physical scale
//   render [FILE.png]           a render, and the frame written as PNG
// Lines that are empty or start with "#" do nothing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "core/pixmap.hpp"
#include "editor/view.hpp"
#include "recording_link.hpp"
#include "support/playing.hpp"

namespace offscreen {

namespace core = loomwright_core;

struct Options {
    bool instrument = false;  // the instrument's own editor instead of the sample
    float scale = 1.0f;
    // The instrument's factory presets and the user preset folder of the
    // environment (XDG_DATA_HOME, else HOME; in memory without either), as
    // the plug-in gives them, instead of the sample's presets in memory.
    bool presets = false;
};

class Session {
public:
    // The state, the view and a frame of its size. `report` gets the link
    // events of the state's creation. A view that cannot be made answers its
    // message.
    static common::Result<std::unique_ptr<Session>> open(const Options& options, std::string& report);

    // Runs one script line; answers what it changed, or what was wrong with it.
    common::Result<std::string> run(std::string_view line);
    // Renders, then writes the frame as PNG.
    common::Status write_png(const std::string& path);

    loomwright_editor::EditorView& view() noexcept { return *view_; }
    const loomwright_editor::editor::Cell& cell() const noexcept { return cell_; }
    Recording& recording() noexcept { return *recording_; }
    core::PixmapRef frame() const noexcept { return frame_.view(); }
    const core::Layout& layout() const noexcept { return *layout_; }

private:
    Session() = default;
    common::Result<std::string> command(const std::vector<std::string_view>& words);
    std::string changes();
    void fit_frame();
    common::Status save(const std::string& path) const;
    std::span<const core::PixelRect> render();

    loomwright_editor::editor::Cell cell_;
    std::shared_ptr<Recording> recording_;
    std::unique_ptr<loomwright_editor::EditorView> view_;
    const core::Layout* layout_ = nullptr;
    core::Pixmap frame_;
    std::string drawn_;
    std::string flash_seen_ = "none", tip_seen_ = "none", panels_seen_ = "none";
    std::uint32_t sine_phase_ = 0;
    bool instrument_ = false;
    // The instrument's engine, made by the first note or audio line.
    std::unique_ptr<playing::Playing> engine_;
    std::size_t engine_seen_ = 0;  // link events the engine has taken
    std::size_t printed_ = 0;      // link events reported so far
};

// "(x, y, w, h) (x, y, w, h)", or "none".
std::string rects_text(std::span<const core::PixelRect> rects);

}  // namespace offscreen
