#pragma once
// How long the editor's short messages stay: the flash shown in the preset
// field's place and the preset browser's status line follow this one rule.
//
// A message says that something was done ("Saved “Pad”", "Exported
// “all.presetbank”") or that something failed ("Couldn't import: …", a
// store's refusal); the code that makes it says which. A done message
// shows for 1.5 s. A failure stays until the musician's first press or key
// in the editor after it has shown for 4 s, and 15 s at most: a reason that
// arrives while the musician looks elsewhere (a file dialog closing, say)
// is still there to be read, and goes once the musician is back at work in
// the editor. Presses and keys in its first 4 s leave it in place (the
// click that led to the failure, a double click, typing on), so that no
// failure shows for less than 4 s.
#include <cstdint>
#include <optional>

namespace loomwright_editor {

enum class FlashKind : std::uint8_t { Done, Failed };

namespace flash {

inline constexpr double DONE_MS = 1500;
inline constexpr double FAILED_LEAST_MS = 4000;
inline constexpr double FAILED_MOST_MS = 15000;

// The latest moment a message of `kind` that showed at `shown` (ms) stays to.
constexpr double deadline(FlashKind kind, double shown) noexcept {
    return shown + (kind == FlashKind::Done ? DONE_MS : FAILED_MOST_MS);
}

// Whether a press or key at `at` puts away a message of `kind` shown at
// `shown`: a failure once it has shown FAILED_LEAST_MS; a done message
// never (it keeps its 1.5 s).
constexpr bool ended_by_press(FlashKind kind, double shown, double at) noexcept {
    return kind == FlashKind::Failed && at >= shown + FAILED_LEAST_MS;
}

// Whether that message has gone at `now`, the musician's last press or key
// in the editor having come at `pressed` (none: none yet).
constexpr bool gone(FlashKind kind, double shown, double now, std::optional<double> pressed) noexcept {
    return now >= deadline(kind, shown) || (pressed && ended_by_press(kind, shown, *pressed));
}

}  // namespace flash

}  // namespace loomwright_editor
