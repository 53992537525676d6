#pragma once
// One plug-in instance through the binding layer with the test host's host
// record, and host streams that move a few bytes per call.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "clap/instance.hpp"
#include "clap/shell/clap.hpp"
#include "host/events.hpp"
#include "host/host.hpp"

namespace shell_test {

namespace lc = loomwright_clap;

// One instance of P through the binding layer, with the test host's host
// record; inited on creation, destroyed with the object.
template <class P>
struct Live {
    Live() : descriptor(lc::ClapEntry<P>::texts()) {
        plugin = lc::create_instance(lc::ClapEntry<P>::plugin(), &descriptor.raw(), host.raw());
        ok = plugin && plugin->init(plugin);
    }
    ~Live() {
        if (plugin) plugin->destroy(plugin);
    }
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    template <class T>
    const T* ext(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }
    const clap_plugin_params& params() const { return *ext<clap_plugin_params>(CLAP_EXT_PARAMS); }

    // One block of `frames` stereo 32-bit samples (buffers pre-filled with a
    // marker that rendering must overwrite).
    clap_process_status process(std::uint32_t frames, const test_host::InputList& in,
                                test_host::OutputList* out = nullptr,
                                const clap_event_transport* transport = nullptr) {
        left.assign(frames, -7.0f);
        right.assign(frames, -7.0f);
        channels = {left.data(), right.data()};
        port = clap_audio_buffer{channels.data(), nullptr, 2, 0, 0};
        const clap_process block{
            0, frames, transport, nullptr, &port, 0, 1, in.raw(), out ? out->raw() : nullptr};
        return plugin->process(plugin, &block);
    }

    test_host::Host host;
    lc::Descriptor descriptor;
    const clap_plugin* plugin = nullptr;
    bool ok = false;
    std::vector<float> left, right;
    std::array<float*, 2> channels{};
    clap_audio_buffer port{};
};

// Host streams that move at most `step` bytes per call (0: no limit).
struct OutStream {
    explicit OutStream(std::size_t s = 0) : step(s) {}
    std::vector<std::uint8_t> bytes;
    std::size_t step;
    clap_ostream raw{this, [](const clap_ostream* s, const void* data, std::uint64_t size) -> std::int64_t {
                         auto& self = *static_cast<OutStream*>(s->ctx);
                         const std::size_t n = self.step ? std::min<std::size_t>(self.step, size) : size;
                         const auto* p = static_cast<const std::uint8_t*>(data);
                         self.bytes.insert(self.bytes.end(), p, p + n);
                         return static_cast<std::int64_t>(n);
                     }};
};

struct InStream {
    InStream(std::span<const std::uint8_t> b, std::size_t s = 0) : bytes(b), step(s) {}
    std::span<const std::uint8_t> bytes;
    std::size_t step;
    std::size_t at = 0;
    clap_istream raw{this, [](const clap_istream* s, void* into, std::uint64_t size) -> std::int64_t {
                         auto& self = *static_cast<InStream*>(s->ctx);
                         std::size_t n = std::min<std::size_t>(size, self.bytes.size() - self.at);
                         if (self.step) n = std::min(n, self.step);
                         std::memcpy(into, self.bytes.data() + self.at, n);
                         self.at += n;
                         return static_cast<std::int64_t>(n);
                     }};
};

template <class P>
std::vector<std::uint8_t> save(const Live<P>& live, std::size_t step = 0) {
    OutStream out(step);
    const auto* state = live.template ext<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state || !state->save(live.plugin, &out.raw)) return {};
    return out.bytes;
}

template <class P>
bool load(const Live<P>& live, std::span<const std::uint8_t> bytes, std::size_t step = 0) {
    InStream in(bytes, step);
    const auto* state = live.template ext<clap_plugin_state>(CLAP_EXT_STATE);
    return state && state->load(live.plugin, &in.raw);
}

}  // namespace shell_test
