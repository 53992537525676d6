/*
 * Describes a small editor in fixed tables and builds an EditorState from them, so that tools can
 * run one without an instrument. Parameters, controls and bindings are separate lists: a control
 * takes the binding at its own position, and a binding names its parameter by id. Input reaches a
 * binding, which edits its parameter or queues a request; the request of the card button leads to
 * the panel maker registered in state(). The tables live as long as the program, so the references
 * and spans handed out stay valid.
 */
#include "sample_editor.hpp"

#include <string>
#include <utility>
#include <vector>

#include "model/binding_param.hpp"
#include "model/binding_request.hpp"
#include "presets/memory_store.hpp"
#include "toolkit/dialog.hpp"
#include "toolkit/theme.hpp"
#include "toolkit/tooltip.hpp"

namespace offscreen::sample {

namespace {

using core::ControlId;
using core::KindTag;
using core::Rect;
using model::ParamSpec;

// The position is the parameter's value: 0 is Sine, the default, and 2 is Saw. Reordering the
// names changes what stored values mean.
constexpr std::string_view WAVES[] = {"Sine", "Triangle", "Saw", "Square", "Noise"};

// The ids run from 0 to 7 in row order. Bindings and requests refer to parameters by these ids, so
// a new parameter belongs at the end.
constexpr ParamSpec PARAMS[] = {
    ParamSpec::continuous("Cutoff", 0.0f, 1.0f, 0.5f).id(0),
    ParamSpec::continuous("Resonance", 0.0f, 1.0f, 0.2f).id(1),
    ParamSpec::continuous("Level", -48.0f, 6.0f, 0.0f).unit("dB").precision(1).id(2),
    ParamSpec::toggle("Sync", 0.0f).id(3),
    ParamSpec::stepped("Wave", WAVES, 0.0f).id(4),
    ParamSpec::continuous("Mix", 0.0f, 1.0f, 0.3f).id(5),
    ParamSpec::continuous("Time", 0.0f, 2.0f, 0.5f).unit("s").id(6),
    ParamSpec::continuous("Gain", 0.0f, 4.0f, 1.0f).precision(3).id(7),
};
// Has the compiler check the table, so a row that breaks its rules stops the build and not a run.
static_assert(model::table_sound(PARAMS));

// Page layers are faceplate-sized; the compositor cuts the group's region out of them.
const core::Raster FX_LAYERS[2]{{0, {}, 1120, 570}, {0, {}, 1120, 570}};
// One layer for each of the two tabs. The region spans x 20 to 220 and y 220 to 340, and the page
// knobs, at x 60 to 108 and y 250 to 298, lie inside it.
const core::PageGroup GROUPS[] = {{"fx", FX_LAYERS, Rect{20, 220, 200, 120}}};

// Both refer to the one group, "fx", and differ in the page. That lets the mix and time knobs use
// the same rectangle, since they belong to different pages.
constexpr core::PageRef FX_0{0, 0}, FX_1{0, 1};

// The order matters: bindings() below has to list one binding for each row in the same order. A
// control put in the middle needs its binding at the same place there.
const core::Control CONTROLS[] = {
    {Rect{40, 40, 48, 48}, "cutoff", nullptr, KindTag::Knob, ControlId(KNOB_CUTOFF), {}},
    {Rect{100, 40, 48, 48}, "resonance", nullptr, KindTag::Knob, ControlId(KNOB_RESONANCE), {}},
    {Rect{170, 30, 24, 90}, "level", nullptr, KindTag::Fader, ControlId(FADER_LEVEL), {}},
    {Rect{210, 40, 24, 24}, "sync", nullptr, KindTag::Toggle, ControlId(TOGGLE_SYNC), {}},
    {Rect{250, 42, 110, 20}, "wave", nullptr, KindTag::Dropdown, ControlId(MENU_WAVE), {}},
    {Rect{250, 72, 110, 20}, "sync_menu", nullptr, KindTag::Dropdown, ControlId(MENU_SYNC), {}},
    {Rect{400, 20, 260, 24}, "preset", nullptr, KindTag::Preset, ControlId(PRESET), {}},
    {Rect{670, 20, 48, 24}, "save", nullptr, KindTag::Action, ControlId(SAVE), {}},
    {Rect{724, 20, 48, 24}, "save_as", nullptr, KindTag::Action, ControlId(SAVE_AS), {}},
    {Rect{790, 20, 300, 120}, "scope", nullptr, KindTag::Scope, ControlId(SCOPE), {}},
    {Rect{1060, 170, 30, 200}, "out", nullptr, KindTag::Meter, ControlId(METER_OUT), {}},
    {Rect{1020, 170, 30, 200}, "comp", nullptr, KindTag::Meter, ControlId(METER_COMP), {}},
    {Rect{40, 180, 70, 22}, "tab_a", nullptr, core::ControlKind::tab(0, "fx"), ControlId(TAB_A), {}},
    {Rect{116, 180, 70, 22}, "tab_b", nullptr, core::ControlKind::tab(1, "fx"), ControlId(TAB_B), {}},
    {Rect{60, 250, 48, 48}, "mix", nullptr, KindTag::Knob, ControlId(KNOB_MIX), FX_0},
    {Rect{60, 250, 48, 48}, "time", nullptr, KindTag::Knob, ControlId(KNOB_TIME), FX_1},
    {Rect{240, 250, 70, 24}, "match", nullptr, KindTag::Button, ControlId(MATCH), {}},
    {Rect{320, 240, 48, 48}, "gain", nullptr, KindTag::Knob, ControlId(KNOB_GAIN), {}},
    {Rect{240, 290, 70, 24}, "card", nullptr, KindTag::Button, ControlId(CARD), {}},
    {Rect{160, 130, 32, 32}, "cutoff_fine", nullptr, KindTag::Knob, ControlId(KNOB_FINE), {}},
};
// Compares the number of rows with the number of ids; it does not notice two rows that have
// changed places.
static_assert(std::size(CONTROLS) == CONTROL_COUNT);

const core::Layout LAYOUT{CONTROLS, GROUPS, core::Size{1120, 570}};

// The name stands twice, in the entry and in its preset text, so a rename has to change both.
constexpr model::FactoryPreset FACTORY[] = {
    {"Bass", "Round", "# loomwright preset\nformat = 1\nname = Round\np0 = 0.25\np4 = 0\n"},
    {"Bass", "Buzz", "# loomwright preset\nformat = 1\nname = Buzz\np0 = 0.75\np4 = 2\np3 = 1\n"},
    {"Pad", "Glass", "# loomwright preset\nformat = 1\nname = Glass\np1 = 0.6\np5 = 0.8\n"},
};

// A drop-down: a press asks the view for the menu of its parameter.
class MenuOpener final : public model::Binding {
public:
    explicit MenuOpener(std::uint32_t param) : param_(param) {}

    // Leaves the value alone and queues a request that carries the control, so the view knows
    // where the menu belongs. Other buttons do nothing, nor does a press before attach has set the
    // control.
    void on_event(const core::ControlEvent& event, model::Edit& edit) override {
        const auto* press = event.as<core::ControlEvent::Press>();
        if (press && press->button == core::Button::left() && control_) {
            edit.request(model::Request::menu(*control_, param_));
        }
    }
    core::ControlState display(const model::Model& model) const override {
        core::ControlState s;
        s.value = model::binding::position_of(model, param_);
        s.steps = steps_;
        return s;
    }
    std::vector<std::uint32_t> params() const override { return {param_}; }
    // Checks that the control is a drop-down, that the parameter exists and that it has choices to
    // list. The members are set after the last check, so a failed attach leaves the binding
    // without a control and its presses without effect. Wave, with five names, gives five steps.
    common::Status attach(const core::Control& control, std::span<const ParamSpec> table,
                          const core::Layout&) override {
        if (auto ok = model::binding::control_is("MenuOpener", control, KindTag::Dropdown); !ok) return ok;
        const auto row = model::binding::spec_of(table, param_);
        if (!row) return common::fail(row.error());
        if ((*row)->kind() == model::ParamKind::Continuous) return common::fail("needs a choice parameter");
        steps_ = static_cast<std::uint16_t>((*row)->labels().size());
        control_ = control.id;
        return {};
    }

private:
    std::uint32_t param_;
    std::uint16_t steps_ = 0;
    std::optional<ControlId> control_;
};

// A button that queues one request on a click; a panel request names the
// button's own control.
class RequestButton final : public model::Binding {
public:
    RequestButton(model::Request request, std::string text) : request_(request), text_(std::move(text)) {}

    void on_event(const core::ControlEvent& event, model::Edit& edit) override {
        if (event.as<core::ControlEvent::Click>()) edit.request(request_);
    }
    core::ControlState display(const model::Model&) const override { return {}; }
    std::vector<std::uint32_t> params() const override { return {}; }
    std::optional<std::string> describe(const model::Model&) const override { return text_; }
    // A panel request takes the id of the control it is attached to, replacing the one given at
    // construction; other requests stay as they were made.
    common::Status attach(const core::Control& control, std::span<const ParamSpec>,
                          const core::Layout&) override {
        if (request_.kind == model::Request::Panel) request_.control = control.id;
        return model::binding::control_is("RequestButton", control, KindTag::Button);
    }

private:
    model::Request request_;
    std::string text_;
};

// A small panel for trying out how panels stack. A press inside closes it, a press outside is left
// for others to handle, and Enter opens a further card 30 units to the right and down with the
// next number: the first stands at 300, 220 and the second, "Card 2", at 330, 250.
class Card final : public loomwright::Panel {
public:
    Card(const Rect& rect, int depth) : rect_(rect), depth_(depth) {}

    Rect rect() const override { return rect_; }
    void draw(core::PixmapMut& pixmap, const core::Transform& transform) const override {
        namespace dialog = loomwright::dialog;
        const loomwright::Theme colours = loomwright::theme::CURRENT;
        const float scale = loomwright::theme::scale_of(transform);
        dialog::fill_rounded(pixmap, rect_, colours.fill, transform);
        // Laid over the fill and under the text, so the label stays readable while the pointer is
        // on the card.
        if (hovered_) dialog::fill_rounded(pixmap, rect_, colours.hover, transform);
        dialog::label(lettering_, pixmap, "Card " + std::to_string(depth_), rect_, rect_.x + 10, colours.text,
                      transform);
        // Dividing by the scale keeps the line one pixel wide in the picture: at scale 2 it is 0.5
        // units, which the transform doubles.
        dialog::outline_in(pixmap, rect_, colours.border, transform, 1.0f / scale);
    }
    core::Cursor cursor(float, float) const override { return core::Cursor::Hand; }
    loomwright::Reply input(const core::RawEvent& event, loomwright_editor::EditorState&) override {
        using loomwright::Reply;
        if (const auto* down = std::get_if<core::RawKind::Down>(&event.kind.v)) {
            return rect_.contains(down->pos) ? Reply::close() : Reply::ignored();
        }
        if (const auto* move = std::get_if<core::RawKind::Move>(&event.kind.v)) {
            const bool inside = rect_.contains(move->pos);
            // Answers handled only when the pointer crosses the edge; moves that stay inside or
            // outside change nothing in the drawing.
            if (inside == hovered_) return Reply::ignored();
            hovered_ = inside;
            return Reply::handled();
        }
        if (const auto* key = std::get_if<core::RawKind::Key>(&event.kind.v)) {
            // The test for pressed keeps the release of Enter from opening a second card.
            if (key->pressed && key->key.kind == core::Key::Kind::Enter) {
                return Reply::open(
                    std::make_unique<Card>(Rect{rect_.x + 30, rect_.y + 30, rect_.w, rect_.h}, depth_ + 1));
            }
        }
        return Reply::ignored();
    }
    std::optional<Rect> opaque() const override { return rect_; }

private:
    Rect rect_;
    int depth_;
    bool hovered_ = false;
    loomwright::tooltip::Lettering lettering_ = loomwright::tooltip::Lettering::shared();
};

// Has to match CONTROLS row by row, since the list carries no control ids to match by. Attaching
// catches some slips, such as a MenuOpener on a knob, but two knobs swapped here would just turn
// each other's parameters.
std::vector<std::unique_ptr<model::Binding>> bindings() {
    std::vector<std::unique_ptr<model::Binding>> b;
    b.push_back(std::make_unique<model::ParamKnob>(CUTOFF));
    b.push_back(std::make_unique<model::ParamKnob>(RESONANCE));
    b.push_back(std::make_unique<model::ParamFader>(LEVEL));
    b.push_back(std::make_unique<model::ParamToggle>(SYNC));
    b.push_back(std::make_unique<MenuOpener>(WAVE));
    // Sync has both a toggle and this menu, which makes it possible to check that two kinds of
    // control follow one value.
    b.push_back(std::make_unique<MenuOpener>(SYNC));
    b.push_back(std::make_unique<model::PresetButton>());
    b.push_back(std::make_unique<model::PresetCommand>(model::PresetAction::Save));
    b.push_back(std::make_unique<model::PresetCommand>(model::PresetAction::SaveAs));
    // These three hold the places of the scope and the two meters, which show something but edit
    // no parameter. Without them the later bindings would move up to the wrong controls.
    b.push_back(std::make_unique<model::Unbound>());
    b.push_back(std::make_unique<model::Unbound>());
    b.push_back(std::make_unique<model::Unbound>());
    b.push_back(std::make_unique<model::TabButton>());
    b.push_back(std::make_unique<model::TabButton>());
    b.push_back(std::make_unique<model::ParamKnob>(MIX));
    b.push_back(std::make_unique<model::ParamKnob>(TIME));
    b.push_back(
        std::make_unique<RequestButton>(model::Request::match_level(0, GAIN, -6.0f), "Match the gain"));
    b.push_back(std::make_unique<model::ParamKnob>(GAIN));
    b.push_back(std::make_unique<RequestButton>(model::Request::panel(ControlId(CARD)), "Open a card"));
    // A second knob for Cutoff, matching the last row of CONTROLS; turning either one changes the
    // same parameter.
    b.push_back(std::make_unique<model::ParamKnob>(CUTOFF));
    return b;
}

}  // namespace

std::span<const model::ParamSpec> params() { return PARAMS; }

const core::Layout& layout() { return LAYOUT; }

// Compares the whole name, with case, and gives nullopt for a name not in the table.
std::optional<core::ControlId> find(std::string_view name) {
    for (const core::Control& c : CONTROLS) {
        if (c.name == name) return c.id;
    }
    return std::nullopt;
}

std::span<const model::FactoryPreset> factory_presets() { return FACTORY; }

// Takes over the link and makes a new state with new bindings on each call. The preset store is in
// memory and starts empty, so saving in a session leaves nothing on disk and the factory presets
// are the ones at hand from the start.
loomwright_editor::EditorState state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
    loomwright_editor::EditorState s(LAYOUT, PARAMS, bindings(), std::move(link));
    // Registered under the card button's own id, the one its panel request carries after attach.
    // The function makes a new card each time it is called.
    s.set_panel(ControlId(CARD), [](const loomwright_editor::EditorState&) {
        return card(Rect{300, 220, 240, 90});
    });
    s.set_meter_source(ControlId(METER_COMP), loomwright_editor::MeterSource::engine(0));
    s.set_presets(std::make_unique<loomwright_presets::MemoryStore>(), FACTORY);
    return s;
}

std::unique_ptr<core::RasterSource> faceplate() {
    // Holds no image data, just the size, so the backdrop is the plain colour given below. It is
    // static so that it outlives any source made from it.
    static const core::Raster plain{0, {}, 1120, 570};
    return std::make_unique<core::EmbeddedRaster>(plain, core::Colour::rgba8(40, 42, 48, 255));
}

std::unique_ptr<loomwright::Panel> card(const core::Rect& rect) { return std::make_unique<Card>(rect, 1); }

}  // namespace offscreen::sample
