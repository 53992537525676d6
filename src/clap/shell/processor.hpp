#pragma once
// The audio-thread part of an instance: it exists between activate and
// deactivate, owns the engine and the audio end of the editor link, and
// answers process, reset and the params flush of an active instance.
//
// One block: the link is drained (editor events into the engine and out to
// the host), the transport goes to the engine, then the block is cut at
// every change of event time: the events of one time are applied (notes to
// the engine's note handler; parameter values clamped, set in the engine and
// published for the editor), then the samples up to the next event time are
// rendered. Last, the telemetry for the editor is written. The whole call
// runs with denormals flushed and restores the caller's control word on
// every exit. Nothing here allocates, locks or throws.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "bridge/link.hpp"
#include "clap/block.hpp"
#include "clap/convert.hpp"
#include "clap/parts.hpp"
#include "clap/shell/description.hpp"
#include "clap/shell/host_out.hpp"
#include "clap/shell/shared.hpp"
#include "common/denormals.hpp"

namespace loomwright_clap {

template <LoomwrightPlugin P>
class Processor final : public AudioProcessor {
public:
    using Engine = typename P::Engine;

    // A processor over an engine made for the rate; it takes the link out of
    // `source` once the engine is built (a failure before leaves it there).
    // Every parameter is seeded from the bridge and the engine is reset.
    Processor(float sample_rate, std::optional<loomwright_bridge::Link>& source, const Shared& shared)
        : engine_(sample_rate), link_(std::exchange(source, std::nullopt)), shared_(shared) {
        auto& end = link_->end();
        const auto count = static_cast<std::uint32_t>(end.count());
        for (std::uint32_t i = 0; i < count; ++i) engine_.set_param(i, end.seed(i));
        engine_.reset();
    }

    ProcessResult process(const Block& block) noexcept override {
        const common::DenormalsOff denormals;
        drain(block.out);
        engine_.transport(processor::transport_of(block.transport));

        const auto channels = audio::prepare_f32(block);
        if (!channels) return common::pass_on(channels);
        if (!channels->has_ports) {
            apply_all(block.in);
            return CLAP_PROCESS_CONTINUE;
        }

        std::array<std::span<float>, 2> cut{};
        processor::for_each_batch(
            block.in, channels->frames, [&](const clap_event_header& e) { apply(e); },
            [&](std::uint32_t from, std::uint32_t to) {
                for (std::uint32_t c = 0; c < channels->count; ++c)
                    cut[c] = std::span<float>(channels->data[c] + from, to - from);
                engine_.process(loomwright_bridge::Outputs(cut.data(), channels->count));
            });

        if (link_) {
            std::array<std::span<float>, 2> whole{};
            for (std::uint32_t c = 0; c < channels->count; ++c)
                whole[c] = std::span<float>(channels->data[c], channels->frames);
            link_->end().tap().write_block(engine_,
                                           loomwright_bridge::Outputs(whole.data(), channels->count));
        }
        return CLAP_PROCESS_CONTINUE;
    }

    void reset() noexcept override { engine_.reset(); }

    void flush(InputEvents in, OutputEvents out) noexcept override {
        const common::DenormalsOff denormals;
        drain(out);
        apply_all(in);
    }

    // Gives the link back (deactivation).
    std::optional<loomwright_bridge::Link> take_link() noexcept { return std::exchange(link_, std::nullopt); }

    Engine& engine() noexcept { return engine_; }

private:
    void drain(OutputEvents out) noexcept {
        if (!link_) return;
        HostOut host(P::PARAMS, out);
        link_->ui_to_host(host, engine_);
    }

    void apply(const clap_event_header& e) noexcept {
        if (const auto note = notes::note_event(e)) {
            engine_.note(*note);
        } else if (const auto change = params::param_value(e, shared_.ids(), P::PARAMS)) {
            engine_.set_param(change->first, change->second);
            if (link_) link_->end().publish_host(change->first, change->second);
        }
    }

    void apply_all(InputEvents in) noexcept {
        const std::uint32_t n = in.size();
        for (std::uint32_t i = 0; i < n; ++i)
            if (const clap_event_header* e = in.get(i)) apply(*e);
    }

    Engine engine_;
    std::optional<loomwright_bridge::Link> link_;
    const Shared& shared_;
};

}  // namespace loomwright_clap
