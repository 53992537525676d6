#pragma once
// A small editor view for the window's tests: a knob, a button and a drop
// area on a 1120 by 570 faceplate, a gesture recogniser over them, and a
// frame whose every pixel the tests can predict.
//
// Its state (what it saw and what it shows) is a Probe in a shared cell that
// the test keeps as well: borrowing the cell makes the view's state busy, as
// an editor state borrowed further up the stack would be.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "common/shared.hpp"
#include "core/gesture.hpp"
#include "core/layout.hpp"
#include "core/view.hpp"

namespace test_view {

namespace core = loomwright_core;

inline constexpr core::ControlId KNOB{0}, BUTTON{1}, DROP{2};

inline constexpr core::Control CONTROLS[] = {
    {{100, 100, 80, 80}, "knob", nullptr, core::KindTag::Knob, core::ControlId(0), std::nullopt},
    {{300, 110, 60, 30}, "button", nullptr, core::KindTag::Button, core::ControlId(1), std::nullopt},
    {{500, 300, 240, 160}, "drop", nullptr, core::KindTag::Canvas, core::ControlId(2), std::nullopt},
};
inline constexpr core::Layout LAYOUT{CONTROLS, {}, core::Size{1120, 570}};

// The faceplate behind the controls: a colour that changes with the pixel's position.
constexpr std::uint32_t background(std::uint32_t x, std::uint32_t y) noexcept {
    return 0xFF000000u | ((x * 7u) & 0xFFu) << 16 | ((y * 5u) & 0xFFu) << 8 | 0x40u;
}

// A control's fill for its value (0 to 1).
inline std::uint32_t control_colour(std::size_t control, float value) noexcept {
    const auto level =
        static_cast<std::uint32_t>(common::round_to<std::int32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    return 0xFF000000u | (level << 16) | (static_cast<std::uint32_t>(control) * 60u + 40u) << 8 |
           (255u - level);
}

struct Probe {
    core::ControlEvents events;                          // every pair the recogniser produced
    std::vector<double> ticks;                           // the times of the ticks that ran
    std::vector<core::MenuCommand> menu;                 // menu commands carried out
    std::vector<std::vector<core::PixelRect>> rendered;  // what each render drew
    std::vector<std::uint32_t> frame;                    // the frame after the last render
    core::FrameSize frame_size{};
    float values[3] = {0.5f, 0.0f, 0.0f};
    std::optional<std::string> badge;
    bool panel = false;       // a panel is open
    bool takes_keys = false;  // the open panel takes keys
    // At the next render, paint the whole frame in this colour but report
    // only the damage: shows which pixels the window converts.
    std::optional<std::uint32_t> paint_all;
    bool keep_frame = true;  // copy the frame after each render
    int cancels = 0;
};
using ProbeCell = common::Shared<Probe>;

class TestView final : public core::WindowView {
public:
    explicit TestView(ProbeCell probe) : probe_(std::move(probe)) {}

    core::StateUse tick(double now) override {
        auto p = probe_.borrow_mut();
        if (!p) return core::StateUse::Busy;
        (*p)->ticks.push_back(now);
        gestures_.tick(now, (*p)->events);
        return core::StateUse::Done;
    }

    core::StateUse handle(const core::RawEvent& event) override {
        auto p = probe_.borrow_mut();
        if (!p) return core::StateUse::Busy;
        if (const auto* move = std::get_if<core::RawKind::Move>(&event.kind.v)) pointer_ = move->pos;
        if (std::holds_alternative<core::RawKind::Leave>(event.kind.v)) pointer_.reset();
        const std::size_t from = (*p)->events.size();
        gestures_.handle(LAYOUT, event, (*p)->events);
        for (std::size_t i = from; i < (*p)->events.size(); ++i) apply(**p, (*p)->events[i]);
        return core::StateUse::Done;
    }

    std::optional<std::span<const core::PixelRect>> render(core::PixmapMut frame) override {
        auto p = probe_.borrow_mut();
        if (!p) return std::nullopt;
        drawn_ = std::exchange(damage_, {});
        if (const auto all = std::exchange((*p)->paint_all, std::nullopt))
            for (std::uint32_t y = 0; y < frame.height; ++y)
                std::fill(frame.row(y), frame.row(y) + frame.width, *all);
        else
            for (const core::PixelRect& r : drawn_) paint(**p, frame, r);
        (*p)->rendered.push_back(drawn_);
        if ((*p)->keep_frame) {
            (*p)->frame.resize(std::size_t{frame.width} * frame.height);
            for (std::uint32_t y = 0; y < frame.height; ++y)
                std::copy(frame.row(y), frame.row(y) + frame.width,
                          (*p)->frame.begin() + std::ptrdiff_t{y} * frame.width);
        }
        (*p)->frame_size = size_;
        return std::span<const core::PixelRect>(drawn_);
    }

    std::optional<core::Cursor> cursor() override {
        if (probe_.busy()) return std::nullopt;
        if (!pointer_) return core::Cursor::Default;
        const auto hit = LAYOUT.hit_test_shown({}, pointer_->x, pointer_->y);
        if (!hit) return core::Cursor::Default;
        return core::default_cursor(LAYOUT.controls[hit->value].kind);
    }

    core::StateUse cancel() override {
        auto p = probe_.borrow_mut();
        if (!p) return core::StateUse::Busy;
        ++(*p)->cancels;
        gestures_.cancel((*p)->events);
        return core::StateUse::Done;
    }

    core::StateUse menu(core::MenuCommand command) override {
        auto p = probe_.borrow_mut();
        if (!p) return core::StateUse::Busy;
        (*p)->menu.push_back(command);
        return core::StateUse::Done;
    }

    bool panel_open() const override {
        const auto p = probe_.borrow();
        return p && (*p)->panel;
    }
    bool takes_keys() const override {
        const auto p = probe_.borrow();
        return p && (*p)->panel && (*p)->takes_keys;
    }

    void set_badge(std::optional<std::string> text) override {
        if (text == badge_) return;
        badge_ = std::move(text);
        damage({static_cast<std::int32_t>(4 * scale_), static_cast<std::int32_t>(552 * scale_),
                static_cast<std::int32_t>(100 * scale_), static_cast<std::int32_t>(14 * scale_)});
        if (auto p = probe_.borrow_mut()) (*p)->badge = badge_;
    }

    void set_scale(float scale) override {
        scale_ = scale;
        size_ = core::FrameSize{
            std::max<std::uint32_t>(1, common::round_to<std::uint32_t>(LAYOUT.size.w * scale)),
            std::max<std::uint32_t>(1, common::round_to<std::uint32_t>(LAYOUT.size.h * scale))};
        damage_.assign(1, whole());
    }

    bool pending_damage() const override { return !damage_.empty(); }
    core::FrameSize frame_size() const override { return size_; }

    // For tests: damages a control's rectangle (as a value change would).
    void damage_control(core::ControlId id) { damage(CONTROLS[id.value].rect.to_physical(scale_)); }
    float scale() const noexcept { return scale_; }

    // The pixel a full render gives at (x, y).
    std::uint32_t expected(const Probe& probe, std::uint32_t x, std::uint32_t y) const {
        for (std::size_t c = std::size(CONTROLS); c-- > 0;) {
            const core::PixelRect r = CONTROLS[c].rect.to_physical(scale_);
            if (std::int32_t(x) >= r.x && std::int32_t(x) < r.x + r.w && std::int32_t(y) >= r.y &&
                std::int32_t(y) < r.y + r.h)
                return control_colour(c, probe.values[c]);
        }
        return background(x, y);
    }

private:
    core::PixelRect whole() const {
        return {0, 0, static_cast<std::int32_t>(size_.width), static_cast<std::int32_t>(size_.height)};
    }

    void damage(core::PixelRect r) {
        const std::int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const std::int32_t x1 = std::min(r.x + r.w, static_cast<std::int32_t>(size_.width));
        const std::int32_t y1 = std::min(r.y + r.h, static_cast<std::int32_t>(size_.height));
        if (x1 <= x0 || y1 <= y0) return;
        const core::PixelRect clipped{x0, y0, x1 - x0, y1 - y0};
        for (const auto& d : damage_)
            if (d.contains(clipped)) return;
        std::erase_if(damage_, [&](const core::PixelRect& d) { return clipped.contains(d); });
        damage_.push_back(clipped);
    }

    // A scroll moves the knob by a tenth per line; a click on the button toggles it.
    void apply(Probe& p, const std::pair<core::ControlId, core::ControlEvent>& e) {
        const std::size_t c = e.first.value;
        if (const auto* scroll = e.second.as<core::ControlEvent::Scroll>(); scroll && c == KNOB.value) {
            p.values[c] = std::clamp(p.values[c] + 0.1f * scroll->delta.y, 0.0f, 1.0f);
            damage_control(e.first);
        } else if (e.second.as<core::ControlEvent::Click>() && c == BUTTON.value) {
            p.values[c] = p.values[c] > 0.5f ? 0.0f : 1.0f;
            damage_control(e.first);
        }
    }

    // The faceplate, then each control over it, inside r.
    void paint(const Probe& p, const core::PixmapMut& frame, const core::PixelRect& r) const {
        for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
            std::uint32_t* row = frame.row(static_cast<std::uint32_t>(y));
            for (std::int32_t x = r.x; x < r.x + r.w; ++x)
                row[x] = background(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            for (std::size_t c = 0; c < std::size(CONTROLS); ++c) {
                const core::PixelRect cr = CONTROLS[c].rect.to_physical(scale_);
                if (y < cr.y || y >= cr.y + cr.h) continue;
                const std::int32_t x0 = std::max(r.x, cr.x), x1 = std::min(r.x + r.w, cr.x + cr.w);
                std::fill(row + std::max(x0, 0), row + std::max(x1, x0), control_colour(c, p.values[c]));
            }
        }
    }

    ProbeCell probe_;
    core::GestureRecognizer gestures_{400.0, 500.0, 3.0f};
    std::optional<core::Point> pointer_;
    std::optional<std::string> badge_;
    float scale_ = 1.0f;
    core::FrameSize size_{1120, 570};
    std::vector<core::PixelRect> damage_{{0, 0, 1120, 570}};
    std::vector<core::PixelRect> drawn_;
};

}  // namespace test_view
