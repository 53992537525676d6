#pragma once
// The editor clock: milliseconds since a process-wide origin, set at its
// first use. Every tick and every input event of an editor window carries it.
namespace loomwright_host_native::clock_ms {

double now() noexcept;

}  // namespace loomwright_host_native::clock_ms
