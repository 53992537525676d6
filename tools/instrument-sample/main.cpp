// instrument-sample: the instrument's own display widgets (curve editor,
// lamp keys, readouts, morph display, gain-reduction bar, oscilloscope) on
// the faceplate, drawn through the compositor into PNG files, with a note
// playing in the real engine, for looking at.
//
//   instrument-sample <output folder> [zoom ...]
//
// For every zoom (default 0.75, 1, 1.25, 1.5 and 2) it writes two frames of
// the factory preset "Glass Choir" (or the first one): "idle-<zoom>.png",
// as the editor opens, and "busy-<zoom>.png", with oscillator 2 shown, curve
// B edited, segment 2 selected and a halo under the pointer. The other
// controls are drawn by the widgets the editor gives them.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/playing.hpp"
#include "../support/png_out.hpp"
#include "bridge/channels.hpp"
#include "bridge/frame.hpp"
#include "bridge/telemetry.hpp"
#include "core/compositor.hpp"
#include "core/raster.hpp"
#include "core/sprite_widgets.hpp"
#include "instrument/curve_editor.hpp"
#include "instrument/displays.hpp"
#include "instrument/factory_presets.hpp"
#include "instrument/faceplate.hpp"
#include "instrument/params.hpp"
#include "instrument/state.hpp"
#include "toolkit/editor/editor_widget.hpp"
#include "toolkit/editor/state.hpp"
#include "toolkit/theme.hpp"
#include "ui/scope.hpp"

namespace {

namespace core = loomwright_core;
namespace bridge = loomwright_bridge;
namespace fp = quorlander::faceplate;
using quorlander::Ctx;

// The compositor's widget over an editor widget.
class Drawn final : public core::Widget {
public:
    // Ownership is shared with Frame::own, so render() can still reach the editor widget after the
    // compositor has taken this wrapper.
    explicit Drawn(std::shared_ptr<loomwright::EditorWidget> widget) : widget_(std::move(widget)) {}
    void draw(core::PixmapMut& pixmap, const core::Rect& rect, const core::Transform& transform,
              const core::ControlState& state) override {
        widget_->draw(pixmap, rect, transform, state);
    }

private:
    std::shared_ptr<loomwright::EditorWidget> widget_;
};

// The telemetry the editor would have copied.
struct Telemetry {
    // read() makes a fixed-size span over this buffer, so its length must stay SCOPE_LEN.
    std::vector<float> scope = std::vector<float>(bridge::telemetry::SCOPE_LEN);
    std::vector<float> frame;
    std::array<float, bridge::telemetry::ENGINE_VALUES> values{};
    std::uint64_t count = 0;

    void read(bridge::TelemetryReader& reader) {
        reader.scope(std::span<float, bridge::telemetry::SCOPE_LEN>(scope.data(), scope.size()));
        // If no new frame is waiting, the previous one is kept.
        if (reader.poll_frame()) frame = reader.frame();
        values = reader.engine_values();
        ++count;
    }
    // One counter stands for both the scope and the frame, as read() refreshes them together.
    // main() reads once, so every picture is drawn with a count of 1.
    orvane_ui::LiveView view() const { return {count, scope, count, frame, values}; }
};

// One update of an instrument widget with the telemetry.
bool update(loomwright::EditorWidget& widget, const loomwright::EditorState& state, const Telemetry& t) {
    const orvane_ui::LiveView live = t.view();
    if (auto* w = dynamic_cast<quorlander::CurveEditor*>(&widget)) return w->update(state, live);
    if (auto* w = dynamic_cast<quorlander::displays::Morphs*>(&widget)) return w->update(state, live);
    if (auto* w = dynamic_cast<quorlander::displays::GrMeter*>(&widget)) return w->update(state, live);
    if (auto* w = dynamic_cast<orvane_ui::scope::Scope*>(&widget)) return w->take(live.capture_count, live.scope, state.now);
    return widget.update(state);
}

// widgets has one entry for each control, in the order of fp::CONTROLS. own holds only the
// editor's widgets, so it can be shorter and its indexes do not match the controls.
struct Frame {
    std::vector<std::shared_ptr<loomwright::EditorWidget>> own;
    std::vector<std::unique_ptr<core::Widget>> widgets;
};

// Uses the editor's factory for a control where the state has one and the compositor's stock
// widget otherwise. The inner loop does not stop at a match, so with a repeated id the last
// factory wins.
Frame widgets_of(const loomwright::EditorState& state) {
    Frame f;
    core::SkinCache cache;
    for (const core::Control& c : fp::CONTROLS) {
        std::shared_ptr<loomwright::EditorWidget> own;
        for (const auto& [id, factory] : state.widgets)
            if (id == c.id) own = factory(state);
        if (own) {
            f.own.push_back(own);
            f.widgets.push_back(std::make_unique<Drawn>(own));
        } else {
            f.widgets.push_back(core::widget_for(c, cache));
        }
    }
    return f;
}

// Builds new widgets and a new compositor on each call, so what carries over from one picture to
// the next is the state: its clock, its pages and the context its widgets share.
int render(loomwright::EditorState& state, const Telemetry& telemetry, float zoom, const std::string& path) {
    Frame f = widgets_of(state);
    // The clock is advanced before the updates and stays advanced: five idle pictures leave it 80
    // further on when the first busy one starts.
    state.now += 16;
    // This has to run before the drawing, so that the widgets have the state and telemetry to
    // show. The results are dropped because the picture is drawn in either case.
    for (const auto& w : f.own) update(*w, state, telemetry);
    // Only f.widgets is moved from; the wrappers inside keep sharing the editor widgets with
    // f.own.
    core::Compositor compositor = core::Compositor::with_widgets(fp::LAYOUT, std::move(f.widgets));
    compositor.set_scale(zoom);
    for (std::uint16_t g = 0; g < state.pages().size(); ++g) compositor.show_page(g, state.pages()[g]);
    compositor.set_badge("v0.1.7");
    std::vector<core::ControlState> states;
    // Walks the controls in the same order as widgets_of(), so that states and widgets line up by
    // position.
    for (const core::Control& c : fp::CONTROLS) {
        core::ControlState s = state.controller().binding(c.id).display(state.model());
        if (c.kind.tag == core::KindTag::Tab) {
            const auto group = fp::LAYOUT.page_group(c.kind.text);
            // A tab is lit when the page open in its group is its own number. A tab whose group is
            // not found is never lit.
            s.current = group && state.pages()[*group] == c.kind.number;
        }
        states.push_back(s);
    }
    core::EmbeddedRaster faceplate(fp::FACEPLATE, core::Colour::rgba8(32, 32, 36));
    const core::FrameSize size = compositor.frame_size();
    core::Pixmap frame = *core::Pixmap::create(size.width, size.height);
    loomwright::theme::with(state.theme, [&] { compositor.render(frame.as_mut(), faceplate, states); });
    return png_out::write("instrument-sample", frame.view(), path);
}

// The values follow the order of quorlander::PARAMS, and the bridge starts from them until a
// preset is loaded.
std::vector<float> defaults() {
    std::vector<float> out;
    for (const auto& row : quorlander::PARAMS) out.push_back(row.default_value());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: instrument-sample <output folder> [zoom ...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Zooms start at argument 2, after the output folder.
    const std::vector<float> zooms = png_out::zooms(argc, argv, 2);
    try {
        std::filesystem::create_directories(folder);
        const quorlander::SharedCtx ctx = Ctx::make();
        // Only ui is handed on. end is not used again, but it lives to the end of the try block
        // and so outlasts state.
        auto [ui, end] = bridge::native::bridge_with_frame(defaults(), 1024, bridge::frame::FRAME_LEN);
        loomwright::EditorState state = quorlander::state(std::make_unique<bridge::UiLink>(std::move(ui)), ctx);
        // Starts from the first preset, so a table without the wanted name still gives a picture.
        const loomwright_model::FactoryPreset* chosen = &quorlander::FACTORY_PRESETS[0];
        for (const auto& p : quorlander::FACTORY_PRESETS)
            if (p.name == "Glass Choir") chosen = &p;
        const auto preset = loomwright_model::Preset::parse(chosen->text);
        // Thrown inside the try block, so a preset that cannot be parsed ends in the message and
        // exit code 1 below.
        if (!preset) throw std::runtime_error(preset.error());
        state.load_preset(*preset);

        auto [tap, reader] = bridge::telemetry::telemetry_with_frame(bridge::frame::FRAME_LEN);
        // The engine takes its values after load_preset(), so it plays the chosen preset and not
        // the defaults.
        playing::Playing engine(state.current_values(), tap);
        engine.note_on(57, 0.8f);
        engine.note_on(64, 0.7f);
        // The notes must have sounded before the telemetry is read, or the displays would have
        // nothing of them to show.
        engine.render(1500);
        Telemetry telemetry;
        telemetry.read(reader);

        for (const float zoom : zooms) {
            char name[64];
            // Two decimals are written for each zoom: 1 gives idle-1.00.png.
            std::snprintf(name, sizeof name, "idle-%.2f.png", static_cast<double>(zoom));
            // The first picture that fails ends the run; those already written stay in the folder.
            if (render(state, telemetry, zoom, (folder / name).string()) != 0) return 1;
        }

        // Oscillator 2, curve B, a selected segment and a hovered halo.
        state.show_page(fp::OSC, 1);
        {
            // The state was built with this same ctx, so the edits reach the widgets of the later
            // pictures. They are not undone, which is why the idle pictures come first. Indexes
            // start at 0, so osc = 1 is oscillator 2.
            auto c = Ctx::get_mut(ctx);
            c->osc = 1;
            c->curve = quorlander_engine::CurveSlot::B;
            c->selected = 2;
            c->hover = quorlander::Target::walk(2, true, false, false);
        }
        for (const float zoom : zooms) {
            char name[64];
            std::snprintf(name, sizeof name, "busy-%.2f.png", static_cast<double>(zoom));
            if (render(state, telemetry, zoom, (folder / name).string()) != 0) return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "instrument-sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
