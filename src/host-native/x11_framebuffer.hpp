#pragma once
// The framebuffer of an X window: a buffer of 0x00RRGGBB words that the X
// server reads from shared memory (MIT-SHM) when it can, else one uploaded
// with plain image requests, cut into bands under the request size limit.
// A frame larger than the shared segment at hand is shown through it in
// bands (present_parts) while a segment of its size is made ready, a part a
// present.
#include <memory>

#include "common/error.hpp"
#include "host-native/shell.hpp"

namespace loomwright_host_native::x11 {

// A framebuffer for `window` (its connection, window and a 24-bit TrueColor
// visual). `shared_memory` false keeps to plain uploads.
common::Result<std::unique_ptr<Framebuffer>> x11_framebuffer(const NativeWindow& window,
                                                             bool shared_memory = true);

}  // namespace loomwright_host_native::x11
