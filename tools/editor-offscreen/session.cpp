/*
 * Runs script lines against an editor view that has no window and reports what each line changed.
 * A line is split into words and handed to command(), which turns its verb into view events, calls
 * on the editor state, or writes to the recording the state's link reports to. changes() then
 * compares the view and the recording with what was last reported and prints the differences.
 * Event times come from the script lines, so a run does not depend on how fast it executes. The
 * frame is resized to the view's frame size before a render draws into it.
 */
#include "session.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "bridge/frame.hpp"
#include "common/numeric.hpp"
#include "common/strings.hpp"
#include "common/utf8.hpp"
#include "host-native/clock.hpp"
#include "instrument/faceplate/faceplate.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/state.hpp"
#include "presets/dir_store.hpp"
#include "presets/memory_store.hpp"
#include "sample_editor.hpp"
#include "support/png_out.hpp"

namespace offscreen {

namespace {

namespace toolkit = loomwright;
namespace ed = loomwright_editor;
using core::RawEvent;
using core::RawKind;

// "settle": the editor's tick period, and the most ticks it waits.
constexpr double TICK_MS = loomwright_host_native::TIMER_PERIOD_MS;
// The limit turns a wait that would never end into an error of the settle line. At 16 ms a tick it
// is 160 seconds of script time.
constexpr int SETTLE_TICKS = 10000;

// A directory store when the environment gives a default folder, otherwise a store in memory, so
// the caller gets a store either way.
std::unique_ptr<loomwright_presets::PresetStore> user_presets() {
    if (auto dir = loomwright_presets::DirStore::default_for("Orvane Labs", "Quorlander")) {
        return std::make_unique<loomwright_presets::DirStore>(std::move(*dir));
    }
    return std::make_unique<loomwright_presets::MemoryStore>();
}

// Takes the word as a float only if all of it parses: "1.5x", an empty word, a leading "+" and a
// value out of float range give nullopt. Infinities and NaN do parse, which is why the scale
// command tests for a finite value.
std::optional<float> number(std::string_view word) {
    float value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The words are views into `line`, so they are valid only as long as its text is. Runs of blanks
// and tabs separate words without making empty ones: "  move  10 20 " gives "move", "10" and "20".
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        // Trailing blanks leave `end` equal to `at`; the test keeps them from adding an empty
        // word.
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string in_quotes(std::string_view text) { return common::utf8::straight_quoted(text); }

// Points `colour` at the named member inside `theme`, so the caller can assign through it. The
// returned pointer serves as the found flag: for an unknown name it is null and `colour` is left
// as it was.
toolkit::Theme* theme_colour_owner(toolkit::Theme& theme, std::string_view name, core::Colour*& colour) {
    struct Named {
        std::string_view name;
        core::Colour toolkit::Theme::*member;
    };
    // A theme colour can be set from a script only if it has a row here.
    static constexpr Named NAMES[] = {
        {"fill", &toolkit::Theme::fill},     {"border", &toolkit::Theme::border},
        {"text", &toolkit::Theme::text},     {"dim_text", &toolkit::Theme::dim_text},
        {"glyph", &toolkit::Theme::glyph},   {"hover", &toolkit::Theme::hover},
        {"accent", &toolkit::Theme::accent}, {"warm", &toolkit::Theme::warm},
        {"faint", &toolkit::Theme::faint},   {"wash", &toolkit::Theme::wash},
    };
    for (const Named& n : NAMES) {
        if (n.name == name) {
            colour = &(theme.*n.member);
            return &theme;
        }
    }
    return nullptr;
}

// Reads exactly eight hex digits as four bytes in the order red, green, blue, alpha: "FF800040"
// gives 255, 128, 0 and 64.
std::optional<core::Colour> hex_colour(std::string_view word) {
    if (word.size() != 8) return std::nullopt;
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(word.data() + 2 * i, word.data() + 2 * i + 2, value, 16);
        // from_chars stops at the first character that is no digit, so a pair such as "1G" parses
        // as 1 without an error; comparing `end` with the end of the pair rejects it.
        if (error != std::errc{} || end != word.data() + 2 * i + 2) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return core::Colour::rgba8(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::optional<core::Button> button_of(std::string_view word) {
    if (word == "left") return core::Button::left();
    if (word == "right") return core::Button::right();
    if (word == "middle") return core::Button::middle();
    return std::nullopt;
}

}  // namespace

std::string rects_text(std::span<const core::PixelRect> rects) {
    if (rects.empty()) return "none";
    std::string out;
    for (const core::PixelRect& r : rects) {
        if (!out.empty()) out += ' ';
        out += common::concat({"(", std::to_string(r.x), ", ", std::to_string(r.y), ", ", std::to_string(r.w),
                               ", ", std::to_string(r.h), ")"});
    }
    return out;
}

common::Result<std::unique_ptr<Session>> Session::open(const Options& options, std::string& report) {
    std::unique_ptr<Session> session(new Session());
    LinkPair pair = LinkPair::make(options.instrument ? loomwright_bridge::frame::FRAME_LEN : 0);
    // The state takes the link while the session keeps the recording, through which it later reads
    // the sent events and feeds in host values, scope blocks and meter peaks.
    session->recording_ = pair.recording;
    std::unique_ptr<core::RasterSource> raster;
    // Building the state or its presets can throw Broken; it is turned into a failed result here,
    // and the half-made session is freed on return.
    try {
        if (options.instrument) {
            session->instrument_ = true;
            session->cell_ = ed::editor::share(quorlander::state(std::move(pair.link)));
            session->layout_ = &quorlander::faceplate::LAYOUT;
            raster = quorlander::raster();
        } else {
            session->cell_ = ed::editor::share(sample::state(std::move(pair.link)));
            session->layout_ = &sample::layout();
            raster = sample::faceplate();
        }
        if (options.presets) {
            session->cell_.write()->set_presets(user_presets(), quorlander::FACTORY_PRESETS);
        }
    } catch (const common::Broken& broken) {
        return common::fail(broken.what());
    }
    std::string events;
    // Advancing printed_ here keeps the creation events out of the first script line's report,
    // since changes() goes on from the same counter.
    for (; session->printed_ < session->recording_->events.size(); ++session->printed_) {
        if (!events.empty()) events += ' ';
        events += to_string(session->recording_->events[session->printed_]);
    }
    // The report is filled before the view is made, so the caller has these events even when
    // making the view fails.
    if (!events.empty()) report += "link: " + events + "\n";

    auto view = ed::EditorView::create(session->cell_, std::move(raster));
    if (!view) return common::fail(view.error());
    session->view_ = std::move(*view);
    session->view_->set_scale(options.scale);
    session->fit_frame();
    return session;
}

// A frame that already has the right size is kept with its pixels, because a render may draw only
// some rectangles of it. Any other size gets a new pixmap, or a default one if it cannot be
// created.
void Session::fit_frame() {
    const core::FrameSize size = view_->frame_size();
    if (frame_.width() == size.width && frame_.height() == size.height) return;
    frame_ = core::Pixmap::create(size.width, size.height).value_or(core::Pixmap{});
}

std::span<const core::PixelRect> Session::render() {
    fit_frame();
    // This overload is given no state. The commands use the one that takes it, because command()
    // already holds the state borrowed.
    const auto drawn = view_->render(frame_.as_mut());
    return drawn ? *drawn : std::span<const core::PixelRect>{};
}

common::Status Session::write_png(const std::string& path) {
    render();
    return save(path);
}

// Writes the frame as it stands, without rendering, so that the render command can save what it
// has just drawn.
common::Status Session::save(const std::string& path) const {
    if (png_out::write("editor-offscreen", frame_.view(), path) != 0)
        return common::fail("cannot write " + path);
    return {};
}

// Empty lines and comments return before anything is cleared or compared, so changes still
// unreported wait for the next command. The same holds after a failed command: changes() is
// skipped, and link events it had already sent appear in the report of the next line that
// succeeds.
common::Result<std::string> Session::run(std::string_view line) {
    const std::vector<std::string_view> words = split(line);
    if (words.empty() || words.front().starts_with('#')) return std::string();
    // Cleared for each command, so a "drawn:" item appears only for a line that rendered.
    drawn_.clear();
    common::Result<std::string> done;
    try {
        done = command(words);
    } catch (const common::Broken& broken) {
        return common::fail(std::string(broken.what()));
    }
    if (!done) return done;
    return changes();
}

// Link events are reported once, by moving printed_ past them. Damage is repeated after every
// successful command for as long as it waits for a render. The flash, tip and panels are compared
// with the text last reported and printed only when it differs, so closing a tip gives "tip: none"
// once.
std::string Session::changes() {
    std::string out;
    std::string events;
    for (; printed_ < recording_->events.size(); ++printed_) {
        if (!events.empty()) events += ' ';
        events += to_string(recording_->events[printed_]);
    }
    if (!events.empty()) out += "link: " + events + "\n";
    if (!drawn_.empty()) out += "drawn: " + drawn_ + "\n";
    if (view_->compositor().has_damage())
        out += "damage: " + rects_text(view_->compositor().damage_list()) + "\n";

    const std::string flash = view_->flash_shown() ? in_quotes(*view_->flash_shown()) : "none";
    // The assignment inside the expression stores the new text as seen and prints it in one step;
    // the tip and panels below do the same.
    if (flash != flash_seen_) out += "flash: " + (flash_seen_ = flash) + "\n";

    std::string tip = "none";
    if (const auto& shown = view_->tip()) {
        // A control's id is used as its index into the layout's controls, so the two must agree.
        tip = in_quotes(shown->text) + " on " + std::string(layout_->controls[shown->control.value].name);
    }
    if (tip != tip_seen_) out += "tip: " + (tip_seen_ = tip) + "\n";

    std::string panels;
    for (const toolkit::PanelCell& cell : view_->panels()) {
        const core::Rect r = toolkit::panel::rect_of(cell);
        char text[96];
        // %g gives at most six significant digits and drops trailing zeros, so 12.50 prints as
        // 12.5 and four such numbers fit the buffer.
        std::snprintf(text, sizeof text, "%s(%g, %g, %g, %g)", panels.empty() ? "" : " ", double{r.x},
                      double{r.y}, double{r.w}, double{r.h});
        panels += text;
    }
    if (panels.empty()) panels = "none";
    if (panels != panels_seen_) out += "panels: " + (panels_seen_ = panels) + "\n";
    return out;
}

// Carries out one command. Success is an empty string, since the report text is made by changes()
// afterwards; a failure carries the message for the script's writer.
common::Result<std::string> Session::command(const std::vector<std::string_view>& words) {
    const std::string_view verb = words.front();
    std::vector<std::string_view> args(words.begin() + 1, words.end());

    // The time, when the line has one: the last "@MS" word.
    std::optional<double> time;
    if (!args.empty() && args.back().starts_with('@')) {
        const auto t = number(args.back().substr(1));
        if (!t) return common::fail("a time is @ and milliseconds, not " + std::string(args.back()));
        time = *t;
        // The time is taken off so that the argument counts tested below do not include it. This
        // happens for every verb, so a last word that starts with "@" is always read as a time.
        args.pop_back();
    }
    // Called only by the verbs that need a time; the others ignore one that is given.
    const auto need_time = [&]() -> common::Result<double> {
        if (!time) return common::fail(std::string(verb) + " needs a time (@MS)");
        return *time;
    };
    // A position from args[at...]: two numbers, or a control's name with an offset.
    std::size_t at = 0;
    // Reads a position and moves `at` past its words, so that the caller finds a button or a
    // scroll amount at args[at]. Two numbers are tried first and use two words; a control's name,
    // with or without an offset, uses one. In "scroll cutoff -2 @5" the position leaves `at` at 1,
    // where -2 is read as the lines.
    const auto position = [&]() -> common::Result<core::Point> {
        if (at < args.size()) {
            if (const auto x = number(args[at]); x && at + 1 < args.size()) {
                if (const auto y = number(args[at + 1])) {
                    at += 2;
                    return core::Point{*x, *y};
                }
            }
            std::string_view name = args[at];
            core::Point offset{};
            if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
                const std::string_view rest = name.substr(colon + 1);
                const std::size_t comma = rest.find(',');
                // Without a comma, substr takes the whole rest as DX and DY stays empty, so
                // "cutoff:5" is refused rather than read as a horizontal offset.
                const auto dx = number(rest.substr(0, comma));
                const auto dy =
                    comma == std::string_view::npos ? std::nullopt : number(rest.substr(comma + 1));
                if (!dx || !dy) return common::fail("an offset is NAME:DX,DY, not " + std::string(name));
                offset = core::Point{*dx, *dy};
                name = name.substr(0, colon);
            }
            for (const core::Control& c : layout_->controls) {
                if (c.name != name) continue;
                ++at;
                // For a control with x 100 and width 40, an offset DX of 10 gives 100 + 20 + 10 =
                // 130.
                return core::Point{c.rect.x + c.rect.w / 2 + offset.x, c.rect.y + c.rect.h / 2 + offset.y};
            }
        }
        return common::fail(std::string(verb) + " needs a position: X Y, or a control's name");
    };

    // The state stays borrowed until this function returns, so the view is handed `state` in each
    // call below. A borrow that fails becomes the line's error.
    auto state_ref = cell_.borrow_mut();
    if (!state_ref) return common::fail(state_ref.error());
    ed::EditorState& state = **state_ref;
    ed::EditorView& v = *view_;
    const auto event = [&](RawKind kind, double t) { v.handle(state, RawEvent{std::move(kind), t}); };

    if (verb == "tick") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        v.tick(state, *t);
    } else if (verb == "settle") {
        // Ticks at the host's pace, each followed by a render, until the
        // images of the scale are exact.
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        fit_frame();
        std::span<const core::PixelRect> drawn = v.render(state, frame_.as_mut());
        // The first render comes before any tick. Tick n is at T + n periods, so T = 1000 with 16
        // ms gives 1000, 1016, 1032 and so on; nothing sleeps in between. Images that are exact
        // after the first render need no tick at all.
        for (int n = 0; v.compositor().refining(); ++n) {
            if (n == SETTLE_TICKS)
                return common::fail("the images are not exact after " + std::to_string(n) + " ticks");
            v.tick(state, *t + n * TICK_MS);
            drawn = v.render(state, frame_.as_mut());
        }
        // Only the last render's rectangles are reported, not those of the renders before it.
        drawn_ = rects_text(drawn);
    } else if (verb == "move" || verb == "down" || verb == "up" || verb == "click") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        const auto pos = position();
        if (!pos) return common::fail(pos.error());
        core::Button button = core::Button::left();
        if (at < args.size()) {
            const auto b = button_of(args[at]);
            if (!b) return common::fail("no button " + std::string(args[at]));
            button = *b;
        }
        if (verb == "move") {
            event(RawKind::Move{{}, *pos}, *t);
        } else {
            // "click" is neither "up" nor "down", so both tests pass and it sends a press and a
            // release at the same time and place.
            if (verb != "up") event(RawKind::Down{{}, *pos, button}, *t);
            if (verb != "down") event(RawKind::Up{{}, *pos, button}, *t);
        }
    } else if (verb == "scroll") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        const auto pos = position();
        if (!pos) return common::fail(pos.error());
        const auto dy = at < args.size() ? number(args[at]) : std::nullopt;
        if (!dy) return common::fail("scroll needs a number of lines");
        event(RawKind::Scroll{{}, *pos, core::Point{0, *dy}}, *t);
    } else if (verb == "key") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        if (args.empty()) return common::fail("key needs a key name");
        const auto key = core::Key::from_name(args[0]);
        if (!key) return common::fail("no key " + std::string(args[0]));
        // Any second word other than "up" still counts as a press.
        const bool pressed = !(args.size() > 1 && args[1] == "up");
        event(RawKind::Key{*key, {}, pressed}, *t);
    } else if (verb == "leave" || verb == "focus-lost") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        if (verb == "leave") {
            event(RawKind::Leave{}, *t);
        } else {
            event(RawKind::FocusLost{}, *t);
        }
    } else if (verb == "drop") {
        const auto t = need_time();
        if (!t) return common::fail(t.error());
        core::DropPayload payload;
        for (const std::string_view file : args) payload.files.emplace_back(std::string(file));
        // A drop takes no position from the script; it lands in the middle of the faceplate.
        const core::Point centre{layout_->size.w / 2, layout_->size.h / 2};
        event(RawKind::Drop{std::move(payload), centre}, *t);
    } else if (verb == "host") {
        const auto index = args.size() == 2 ? number(args[0]) : std::nullopt;
        const auto value = args.size() == 2 ? number(args[1]) : std::nullopt;
        if (!index || !value) return common::fail("host needs a parameter index and a value");
        recording_->host[common::saturating_cast<std::uint32_t>(*index)] = *value;
    } else if (verb == "sine" || verb == "silence") {
        // Silence is a sine of amplitude 0, so it takes the same path and moves the phase on as
        // well.
        const auto amplitude = verb == "sine" ? (args.empty() ? std::nullopt : number(args[0])) : 0.0f;
        if (!amplitude) return common::fail("sine needs an amplitude");
        constexpr std::size_t BLOCK = 800;
        std::vector<float> left(BLOCK), right(BLOCK);
        const double step = 2.0 * std::numbers::pi * 440.0 / 48000.0;
        for (std::size_t i = 0; i < BLOCK; ++i) {
            left[i] = right[i] =
                static_cast<float>(*amplitude * std::sin(step * static_cast<double>(sine_phase_ + i)));
        }
        // A block of 800 samples holds 440 * 800 / 48000 = 7.33 periods. Carrying the phase over
        // lets the next block continue the wave; starting each at zero would put a jump at every
        // join.
        sine_phase_ += BLOCK;
        const std::span<float> channels[] = {left, right};
        recording_->tap.write_scope(channels);
    } else if (verb == "note" || verb == "note-off" || verb == "audio") {
        if (!instrument_)
            return common::fail(std::string(verb) + " plays the instrument's engine (--instrument)");
        if (!engine_) {
            engine_ = std::make_unique<playing::Playing>(state.current_values(), recording_->tap);
            // The engine starts from the state's current values, which stand for the events sent
            // before now. Counting from the end of the list keeps those from being applied again;
            // later parameter events are passed on before each note or audio line, and events of
            // other kinds are stepped over.
            engine_seen_ = recording_->events.size();
        }
        // What the editor sent since, as the processor's drain would take it.
        for (; engine_seen_ < recording_->events.size(); ++engine_seen_)
            if (const auto* p =
                    std::get_if<bridge::EngineEvent::Param>(&recording_->events[engine_seen_].event))
                engine_->set_param(p->index, p->value);
        const auto first = args.empty() ? std::nullopt : number(args[0]);
        if (!first) return common::fail(std::string(verb) + " needs a number");
        if (verb == "audio") {
            engine_->render(*first);
        } else if (verb == "note") {
            // Only a missing velocity gives 0.8; a word that is no number is an error.
            const auto velocity = args.size() > 1 ? number(args[1]) : 0.8f;
            if (!velocity) return common::fail("note needs a key and a velocity");
            engine_->note_on(common::saturating_cast<std::uint8_t>(*first), *velocity);
        } else {
            engine_->note_off(common::saturating_cast<std::uint8_t>(*first));
        }
    } else if (verb == "meter") {
        const auto m = args.size() == 3 ? number(args[0]) : std::nullopt;
        const auto l = args.size() == 3 ? number(args[1]) : std::nullopt;
        const auto r = args.size() == 3 ? number(args[2]) : std::nullopt;
        if (!m || !l || !r) return common::fail("meter needs a meter number and two peaks");
        recording_->tap.meter(common::saturating_cast<std::uint32_t>(*m), *l, *r);
    } else if (verb == "theme") {
        core::Colour* colour = nullptr;
        const auto value = args.size() == 2 ? hex_colour(args[1]) : std::nullopt;
        // theme_colour_owner sets `colour` as part of this test, so it is dereferenced below only
        // when both the name and the value were good.
        if (!value || args.empty() || !theme_colour_owner(state.theme, args[0], colour)) {
            return common::fail("theme needs a colour name (fill, border, ...) and RRGGBBAA");
        }
        *colour = *value;
    } else if (verb == "flash" || verb == "fail") {
        std::string text;
        // The words are joined with single spaces, so runs of blanks in the script line shrink to
        // one.
        for (const std::string_view w : args) text += (text.empty() ? "" : " ") + std::string(w);
        if (verb == "flash") {
            state.flash_preset(text);
        } else {
            state.flash_failure(text);
        }
    } else if (verb == "undo") {
        (void)state.undo();
    } else if (verb == "redo") {
        (void)state.redo();
    } else if (verb == "cancel") {
        v.cancel(state);
    } else if (verb == "scale") {
        const auto s = args.size() == 1 ? number(args[0]) : std::nullopt;
        // Written as !(s > 0) because a comparison with NaN is false, so NaN is refused together
        // with zero and negative numbers; isfinite then refuses infinity.
        if (!s || !(*s > 0) || !std::isfinite(*s)) return common::fail("scale needs a number above 0");
        // The view must have the new scale first, since fit_frame() takes the size from the view.
        v.set_scale(*s);
        fit_frame();
    } else if (verb == "render") {
        fit_frame();
        // The rectangles are turned into text at once, because the view returns only a span of
        // them and the report is built later.
        drawn_ = rects_text(v.render(state, frame_.as_mut()));
        if (!args.empty()) {
            if (auto saved = save(std::string(args[0])); !saved) return common::fail(saved.error());
        }
    } else {
        return common::fail("no command " + std::string(verb));
    }
    return std::string();
}

}  // namespace offscreen
