#pragma once
// The main-thread part of an instance: the editor state (with the model's
// truth of every parameter value and the editor's end of the bridge), the
// link while no processor holds it, and the params, state, port and latency
// answers.
//
// Made at the host's init: default values, the bridge, the instrument's
// editor state with its presets, the link. Activation hands the link to a
// new processor and deactivation takes it back, so exactly one of the two
// holds it at any time.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge/link.hpp"
#include "clap/answers.hpp"
#include "clap/convert.hpp"
#include "clap/host.hpp"
#include "clap/parts.hpp"
#include "clap/shell/description.hpp"
#include "clap/shell/host_out.hpp"
#include "clap/shell/processor.hpp"
#include "clap/shell/shared.hpp"
#include "clap/shell/state_io.hpp"
#include "toolkit/editor/state.hpp"

namespace loomwright_clap {

inline constexpr const char* ACTIVATED_TWICE = "activated twice";
inline constexpr std::size_t EVENT_RING = 1024;

template <LoomwrightPlugin P>
class MainThread final : public MainThreadPart {
public:
    MainThread(const Host& host, Shared& shared) : host_(host), shared_(shared) {
        std::vector<float> defaults;
        defaults.reserve(P::PARAMS.size());
        for (const auto& row : P::PARAMS) defaults.push_back(row.default_value());
        auto [ui, end] = loomwright_bridge::native::bridge_with_frame(defaults, EVENT_RING, P::FRAME_LEN);

        loomwright::EditorState state = P::editor_state(std::make_unique<loomwright_bridge::UiLink>(std::move(ui)));
        state.preset_state.app = loomwright_model::AppVersion{P::NAME, P::VERSION};
        state.set_presets(shell::preset_store<P>(), P::FACTORY_PRESETS);
        editor_ = loomwright::editor::share(std::move(state));
        link_.emplace(std::move(end));
    }

    // ---- lifecycle ----

    common::Result<std::unique_ptr<AudioProcessor>> activate(double sample_rate, std::uint32_t,
                                                             std::uint32_t) override {
        // Checked before the link moves, so a refused rate leaves the instance as it was.
        if (!shell::rate_supported(sample_rate)) return common::fail(shell::UNSUPPORTED_RATE);
        if (!link_) return common::fail(ACTIVATED_TWICE);
        // The link leaves link_ only once the engine stands: a failure while
        // it is built keeps the instance able to activate later.
        return std::make_unique<Processor<P>>(static_cast<float>(sample_rate), link_, shared_);
    }

    void deactivate(std::unique_ptr<AudioProcessor> processor) override {
        if (!processor) return;
        link_ = static_cast<Processor<P>&>(*processor).take_link();
    }

    // ---- clap.params ----

    std::uint32_t param_count() override { return static_cast<std::uint32_t>(P::PARAMS.size()); }

    bool param_info(std::uint32_t index, clap_param_info& info) override {
        if (index >= P::PARAMS.size()) return false;
        params::fill_info(P::PARAMS[index], info);
        return true;
    }

    std::optional<double> param_value(clap_id id) override {
        const auto index = shared_.ids().index(id);
        if (!index) return std::nullopt;
        pump_if_free();
        const auto state = editor_.borrow();
        if (!state) return std::nullopt;
        return static_cast<double>((*state)->model().values()[*index]);
    }

    std::optional<std::string> value_to_text(clap_id id, double value) override {
        const auto index = shared_.ids().index(id);
        if (!index) return std::nullopt;
        return P::PARAMS[*index].format(static_cast<float>(value));
    }

    std::optional<double> text_to_value(clap_id id, std::string_view text) override {
        const auto index = shared_.ids().index(id);
        if (!index) return std::nullopt;
        const auto value = P::PARAMS[*index].parse(text);
        if (!value) return std::nullopt;
        return static_cast<double>(*value);
    }

    // The params flush while inactive: the editor's queued events go out to
    // the host and into the engine-side copy, the host's values into the
    // bridge, and the editor takes them in.
    void flush(InputEvents in, OutputEvents out) override {
        if (link_) {
            HostOut host(P::PARAMS, out);
            link_->ui_to_host(host);
            const std::uint32_t n = in.size();
            for (std::uint32_t i = 0; i < n; ++i) {
                const clap_event_header* e = in.get(i);
                if (!e) continue;
                if (const auto change = params::param_value(*e, shared_.ids(), P::PARAMS))
                    link_->end().publish_host(change->first, change->second);
            }
        }
        pump_if_free();
    }

    // ---- clap.state ----

    common::Status save(const OutputStream& stream) override {
        pump_if_free();
        const auto state = editor_.borrow();
        if (!state) return common::fail(state.error());
        const auto bytes = state::encode(P::PARAMS, (*state)->model().values(), zoom_,
                                         shell::pairs_of((*state)->ui_state()));
        return state::write_all(stream, bytes);
    }

    common::Status load(const InputStream& stream) override {
        const auto bytes = state::read_all(stream);
        if (!bytes) return std::unexpected(bytes.error());
        auto decoded = shell::decode_or_report(*bytes, shared_.ids(), P::ID);
        if (!decoded) return std::unexpected(decoded.error());
        {
            const auto state = editor_.borrow_mut();
            if (!state) return common::fail(state.error());
            (*state)->pump();
            (*state)->handle_host(loomwright_model::HostUpdate::All{std::move(decoded->values)});
            const auto pairs = shell::ui_pairs_of(decoded->pairs);
            (*state)->restore_ui_state(pairs);
        }
        shell::rescan_values(host_);
        // Without an open editor the zoom is kept for the next opening.
        if (decoded->zoom && *decoded->zoom != zoom_) zoom_ = *decoded->zoom;
        request_flush_if_wanted();
        return {};
    }

    // ---- clap.audio-ports, clap.note-ports, clap.latency ----

    std::uint32_t audio_port_count(bool is_input) override { return ports::audio_count(is_input); }
    bool audio_port_info(std::uint32_t index, bool is_input, clap_audio_port_info& info) override {
        return ports::audio_info(index, is_input, info);
    }
    std::uint32_t note_port_count(bool is_input) override { return ports::note_count(is_input); }
    bool note_port_info(std::uint32_t index, bool is_input, clap_note_port_info& info) override {
        return ports::note_info(index, is_input, info);
    }
    std::uint32_t latency() override { return 0; }

    // ---- for the instance's own checks ----

    bool holds_link() const noexcept { return link_.has_value(); }
    const loomwright::editor::Cell& editor() const noexcept { return editor_; }
    float zoom() const noexcept { return zoom_; }
    double host_scale() const noexcept { return host_scale_; }

private:
    // The host's new values into the model, unless the editor state is in use.
    void pump_if_free() {
        if (editor_.busy()) return;
        if (const auto state = editor_.borrow_mut()) (*state)->pump();
    }

    // The editor sent something towards the engine: with no audio running,
    // only a params flush carries it there.
    void request_flush_if_wanted() {
        if (editor_.busy()) return;
        const auto state = editor_.borrow_mut();
        if (!state) return;
        const bool wanted = std::exchange((*state)->wants_flush, false);
        if (wanted && !shared_.processing()) shell::request_flush(host_);
    }

    std::optional<loomwright_bridge::Link> link_;
    const Host& host_;
    Shared& shared_;
    loomwright::editor::Cell editor_;
    double host_scale_ = 1.0;
    float zoom_ = 1.0f;
};

}  // namespace loomwright_clap
