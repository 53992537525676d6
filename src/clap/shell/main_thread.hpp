#pragma once
// The main-thread part of an instance: the editor state (with the model's
// truth of every parameter value and the editor's end of the bridge), the
// link while no processor holds it, the editor window, and the params,
// state, port, latency, gui and timer answers.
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
#include "clap/shell/editor_glue.hpp"
#include "clap/shell/gui.hpp"
#include "clap/shell/host_out.hpp"
#include "clap/shell/host_params.hpp"
#include "clap/shell/processor.hpp"
#include "clap/shell/refusals.hpp"
#include "clap/shell/shared.hpp"
#include "clap/shell/state_record.hpp"
#include "clap/state.hpp"
#include "editor/state.hpp"

namespace loomwright_clap {

namespace hn = loomwright_host_native;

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

        loomwright_editor::EditorState state =
            P::editor_state(std::make_unique<loomwright_bridge::UiLink>(std::move(ui)));
        state.preset_state.app = loomwright_model::AppVersion{P::NAME, P::VERSION};
        state.set_presets(shell::preset_store<P>(), P::FACTORY_PRESETS);
        editor_ = loomwright_editor::editor::share(std::move(state));
        link_.emplace(std::move(end));
        gui_.emplace(host_, shared_, editor_, shell::GuiIdentity{P::ID, P::NAME, P::VERSION},
                     view_maker(editor_));
    }

    // ---- lifecycle ----

    common::Result<std::unique_ptr<AudioProcessor>> activate(double sample_rate, std::uint32_t,
                                                             std::uint32_t) override {
        // Checked before the link moves, so a refused rate leaves the instance
        // as it was. Any rate the engine can be made for is taken, fractional
        // ones too; the range holds only finite rates, so the narrowing below
        // is safe.
        constexpr loomwright_bridge::SampleRates rates = loomwright_bridge::rates_of<typename P::Engine>();
        if (!rates.holds(sample_rate)) return common::fail(shell::rate_refusal(sample_rate, rates));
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
        const auto bytes = state::encode(P::PARAMS, (*state)->model().values(), gui_->zoom(),
                                         shell::pairs_of((*state)->ui_state()));
        return state::write_all(stream, bytes);
    }

    common::Status load(const InputStream& stream) override {
        const auto bytes = state::read_all(stream);
        if (!bytes) return common::pass_on(bytes);
        auto decoded = shell::decode_or_report(*bytes, shared_.ids(), P::ID);
        if (!decoded) return common::pass_on(decoded);
        {
            const auto state = editor_.borrow_mut();
            if (!state) return common::fail(state.error());
            (*state)->pump();
            (*state)->handle_host(loomwright_model::HostUpdate::All{std::move(decoded->values)});
            const auto pairs = shell::ui_pairs_of(decoded->pairs);
            (*state)->restore_ui_state(pairs);
        }
        shell::rescan_values(host_);
        if (decoded->zoom) gui_->restore_zoom(*decoded->zoom);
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

    // ---- clap.gui, clap.timer-support (offered when P has an editor view) ----

    bool gui_is_api_supported(std::string_view api, bool floating) override {
        return gui_->is_api_supported(api, floating);
    }
    bool gui_preferred_api(const char*& api, bool& floating) override {
        return gui_->preferred_api(api, floating);
    }
    bool gui_create(std::string_view api, bool floating) override { return gui_->create(api, floating); }
    void gui_destroy() override { gui_->destroy(); }
    bool gui_set_scale(double scale) override { return gui_->set_scale(scale); }
    bool gui_size(std::uint32_t& width, std::uint32_t& height) override { return gui_->size(width, height); }
    bool gui_can_resize() override { return true; }
    bool gui_resize_hints(clap_gui_resize_hints& hints) override { return gui_->resize_hints(hints); }
    bool gui_adjust_size(std::uint32_t& width, std::uint32_t& height) override {
        return gui_->adjust_size(width, height);
    }
    bool gui_set_size(std::uint32_t width, std::uint32_t height) override {
        return gui_->set_size(width, height);
    }
    common::Status gui_set_parent(const clap_window& window) override { return gui_->set_parent(window); }
    bool gui_set_transient(const clap_window&) override { return true; }
    void gui_suggest_title(std::string_view) override {}
    bool gui_show() override { return gui_->show(); }
    bool gui_hide() override { return gui_->hide(); }
    void on_timer(clap_id) override { gui_->on_timer(); }

    // ---- for the instance's own checks ----

    bool holds_link() const noexcept { return link_.has_value(); }
    const loomwright_editor::editor::Cell& editor() const noexcept { return editor_; }
    float zoom() const noexcept { return gui_->zoom(); }
    double host_scale() const noexcept { return gui_->host_scale(); }
    const shell::Gui& gui() const noexcept { return *gui_; }

private:
    // The view of a new editor window: the description's, or none.
    static hn::ViewMaker view_maker(const loomwright_editor::editor::Cell& editor) {
        if constexpr (HasEditorView<P>)
            return [editor](const std::shared_ptr<hn::WindowContext>& window) {
                return P::editor_view(editor, window);
            };
        else
            return {};
    }

    void pump_if_free() { shell::pump_if_free(editor_); }
    void request_flush_if_wanted() { shell::request_flush_if_wanted(editor_, shared_.processing(), host_); }

    std::optional<loomwright_bridge::Link> link_;
    const Host& host_;
    Shared& shared_;
    loomwright_editor::editor::Cell editor_;
    // Last, so that an open window closes before the rest goes.
    std::optional<shell::Gui> gui_;
};

}  // namespace loomwright_clap
