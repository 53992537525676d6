#pragma once
// Input translation: the shell's window events as the editor's raw events,
// in logical units.
//
// Button and wheel events of the shell carry no position, so the translator
// keeps the last pointer position; it also undoes the window's zoom and
// scale. After every scale change the last position is (-1, -1) until the
// pointer moves.
#include <optional>

#include "core/input.hpp"
#include "host-native/shell.hpp"

namespace loomwright_host_native {

class Translator {
public:
    // `scale`: the frame's physical scale (zoom times window scale).
    Translator(double scale, double window_scale) noexcept { set_scales(scale, window_scale); }

    // New scales; the last position becomes (-1, -1).
    void set_scales(double scale, double window_scale) noexcept;

    // The raw event of a shell event; none for events the editor does not use.
    std::optional<core::RawKind> translate(const WindowEvent& event);

    double scale() const noexcept { return scale_; }
    double window_scale() const noexcept { return window_scale_; }
    core::Point last() const noexcept { return last_; }

private:
    double scale_ = 1.0;
    double window_scale_ = 1.0;
    core::Point last_{-1.0f, -1.0f};
};

// Shift, alt and control; control is also the platform's primary modifier.
core::Modifiers modifiers_of(const Mods& mods) noexcept;
core::Button button_of(const MouseButton& button) noexcept;

}  // namespace loomwright_host_native
