/*
 * Turns the shell's window events into the editor's raw events by visiting the event's variant.
 * Pointer moves store their logical position, and presses, releases and scrolls reuse it, so
 * events must be translated in the order they arrive. Events without a branch of their own, and
 * keys or drops that give nothing usable, yield no raw event.
 */
#include "host-native/translate.hpp"

#include <type_traits>

namespace loomwright_host_native {

namespace {

// Pixels of wheel movement per line, at window scale 1.
constexpr double PIXELS_PER_LINE = 16.0;

// Joins the lambdas passed to std::visit into one callable, so overload resolution picks the
// branch; the generic lambda takes only the alternatives that no other branch names.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

void Translator::set_scales(double scale, double window_scale) noexcept {
    scale_ = scale;
    window_scale_ = window_scale;
    // The stored point was divided by the old scale and no longer matches the pixel under the
    // pointer.
    last_ = core::Point{-1.0f, -1.0f};
}

// The initialiser is positional, with alt before control, unlike Mods. The meta key and the two
// locks are dropped.
core::Modifiers modifiers_of(const Mods& mods) noexcept {
    return core::Modifiers{mods.shift, mods.alt, mods.control, mods.control};
}

// Back and Forward get the fixed numbers 3 and 4; the event's own number is read only for Other.
core::Button button_of(const MouseButton& button) noexcept {
    using K = MouseButton::Kind;
    switch (button.kind) {
        case K::Left: return core::Button::left();
        case K::Right: return core::Button::right();
        case K::Middle: return core::Button::middle();
        case K::Back: return core::Button::other(3);
        case K::Forward: return core::Button::other(4);
        case K::Other: break;
    }
    return core::Button::other(button.number);
}

std::optional<core::RawKind> Translator::translate(const WindowEvent& event) {
    using R = std::optional<core::RawKind>;
    using E = WindowEvent;
    // With zoom 1.5 and window scale 2, scale_ is 3, so pixel (300, 150) becomes (100, 50).
    const auto logical = [this](double x, double y) {
        return core::Point{static_cast<float>(x / scale_), static_cast<float>(y / scale_)};
    };
    return std::visit(Overload{
                          [&](const E::PointerMoved& e) -> R {
                              last_ = logical(e.x, e.y);
                              return core::RawKind::Move{modifiers_of(e.mods), last_};
                          },
                          [&](const E::ButtonPressed& e) -> R {
                              return core::RawKind::Down{modifiers_of(e.mods), last_, button_of(e.button)};
                          },
                          [&](const E::ButtonReleased& e) -> R {
                              return core::RawKind::Up{modifiers_of(e.mods), last_, button_of(e.button)};
                          },
                          [&](const E::WheelScrolled& e) -> R {
                              core::Point delta{e.delta.x, e.delta.y};
                              if (e.delta.unit == ScrollDelta::Unit::Pixels) {
                                  // Zoom is left out, so a gesture scrolls as many lines at any
                                  // zoom: at window scale 2 a line is 32 pixels, and 64 pixels
                                  // make 2 lines.
                                  const double per_line = window_scale_ * PIXELS_PER_LINE;
                                  delta = core::Point{static_cast<float>(double{e.delta.x} / per_line),
                                                      static_cast<float>(double{e.delta.y} / per_line)};
                              }
                              return core::RawKind::Scroll{modifiers_of(e.mods), last_, delta};
                          },
                          [&](const E::PointerLeft&) -> R { return core::RawKind::Leave{}; },
                          [&](const E::DragDropped& e) -> R {
                              // An empty list still makes a Drop, unlike an absent one. The drop
                              // uses its own position and leaves last_ alone.
                              if (!e.files) return std::nullopt;
                              return core::RawKind::Drop{core::DropPayload{*e.files}, logical(e.x, e.y)};
                          },
                          [&](const E::KeyInput& e) -> R {
                              const auto key = core::Key::from_name(e.value);
                              if (!key) return std::nullopt;
                              return core::RawKind::Key{*key, modifiers_of(e.mods), e.down};
                          },
                          [&](const E::FocusLost&) -> R { return core::RawKind::FocusLost{}; },
                          [&](const auto&) -> R { return std::nullopt; },
                      },
                      event.v);
}

}  // namespace loomwright_host_native
