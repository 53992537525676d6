#pragma once
// The editor clock: milliseconds since a process-wide origin, set at its
// first use. Every tick and every input event of an editor window carries
// it; the ticks come TIMER_PERIOD_MS apart.
namespace loomwright_host_native {

// The period of the editor's tick (the window's own timer, and the host's
// timer where the host has one), and the shortest time between two ticks.
inline constexpr double TIMER_PERIOD_MS = 16.0;
inline constexpr double TICK_GUARD_MS = 8.0;

namespace clock_ms {

double now() noexcept;

}  // namespace clock_ms
}  // namespace loomwright_host_native
