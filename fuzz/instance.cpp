/*
 * Runs the instrument's main-thread shell under a minimal in-process CLAP host, so that state
 * records can be saved to and loaded from plain byte vectors. Instrument gives the shell template
 * its parameter table, factory presets, silent engine and a layout without controls. Parts owns
 * the host, the shared data and the main thread, built in that order. Saving and loading wrap
 * memory in CLAP streams for the main thread; values and zoom are then read back from it, and the
 * rescan count from the host.
 */
#include "instance.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "bridge/engine.hpp"
#include "clap/parts.hpp"
#include "clap/shell/main_thread.hpp"
#include "clap/shell/shared.hpp"
#include "common/version.hpp"
#include "core/layout.hpp"
#include "editor/state.hpp"
#include "instrument/factory/factory_presets.hpp"
#include "instrument/params.hpp"
#include "presets/memory_store.hpp"

namespace fuzz {

namespace {

// An engine that ignores everything it is told.
struct SilentEngine {
    explicit SilentEngine(float) {}
    void note(const loomwright_bridge::NoteEvent&) {}
    void set_param(std::uint32_t, float) {}
    void transport(const loomwright_bridge::Transport&) {}
    void reset() {}
    void process(loomwright_bridge::Outputs) {}
    void frame(loomwright_bridge::FrameSink) {}
    void values(loomwright_bridge::ValueSink) {}
    void begin_load() {}
};

// The instrument's two page groups ("fx" with four pages, "osc" with two),
// so that the state's page pairs have somewhere to go.
constexpr std::array<loomwright_core::Raster, 4> PAGE_ART{};
// Both spans view PAGE_ART, osc just its first two elements, so the groups differ in length while
// the rasters stay value-initialised.
constexpr std::array<loomwright_core::PageGroup, 2> PAGE_GROUPS{{
    {"fx", std::span<const loomwright_core::Raster>(PAGE_ART), {}},
    {"osc", std::span<const loomwright_core::Raster>(PAGE_ART).first(2), {}},
}};
const loomwright_core::Layout NO_CONTROLS{{}, PAGE_GROUPS, loomwright_core::Size{1120, 570}};

struct Instrument {
    static constexpr const char* ID = "labs.orvane.quorlander";
    static constexpr const char* NAME = "Quorlander";
    static constexpr const char* VENDOR = "Orvane Labs";
    static constexpr const char* VERSION = common::VERSION;
    static constexpr std::array<const char*, 1> FEATURES = {"instrument"};
    static constexpr std::span<const loomwright_model::ParamSpec> PARAMS = quorlander::PARAMS;
    static constexpr std::size_t FRAME_LEN = 4;
    static constexpr auto FACTORY_PRESETS = quorlander::FACTORY_PRESETS;
    using Engine = SilentEngine;
    static loomwright_editor::EditorState editor_state(std::unique_ptr<loomwright_bridge::EngineLink> link) {
        return loomwright_editor::EditorState(NO_CONTROLS, PARAMS, {}, std::move(link));
    }
    static std::unique_ptr<loomwright_presets::PresetStore> preset_store() {
        return std::make_unique<loomwright_presets::MemoryStore>();
    }
};

// A host with the params extension, counting the rescans it is asked for.
struct CountingHost {
    // CLAP callbacks receive only the clap_host pointer, so host_data must lead back to this
    // object before any callback runs.
    CountingHost() {
        raw.host_data = this;
        raw.get_extension = [](const clap_host* h, const char* id) -> const void* {
            auto* self = static_cast<CountingHost*>(h->host_data);
            // Compares text, not addresses, since the same identifier can come from another string
            // literal. Null is CLAP's answer for an unsupported extension.
            return std::string_view(id) == CLAP_EXT_PARAMS ? &self->params : nullptr;
        };
        params.rescan = [](const clap_host* h, clap_param_rescan_flags) {
            ++static_cast<CountingHost*>(h->host_data)->rescans;
        };
        params.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [](const clap_host*) {};
    }
    // A copied raw would keep host_data pointing at the original, so its rescans would be counted
    // there.
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    clap_host raw{};
    clap_host_params params{};
    int rescans = 0;
};

}  // namespace

// Declaration order matters: host_handle takes the address of host.raw, and main is built from
// host_handle and shared. Destruction runs in reverse, so main goes first.
struct Instance::Parts {
    Parts()
        : host_handle(&host.raw),
          shared(std::move(*loomwright_clap::Shared::make(Instrument::PARAMS, Instrument::ID))),
          main(host_handle, *shared) {}

    CountingHost host;
    loomwright_clap::Host host_handle;
    std::unique_ptr<loomwright_clap::Shared> shared;
    loomwright_clap::MainThread<Instrument> main;
};

Instance::Instance() : parts_(std::make_unique<Parts>()) {}
// Defined where Parts is complete, which unique_ptr needs to delete it.
Instance::~Instance() = default;

std::vector<std::uint8_t> Instance::save() {
    std::vector<std::uint8_t> bytes;
    // Appends each chunk and reports all n bytes as written, so there are no short writes.
    clap_ostream raw{&bytes, [](const clap_ostream* s, const void* from, std::uint64_t n) -> std::int64_t {
                         auto& out = *static_cast<std::vector<std::uint8_t>*>(s->ctx);
                         const auto* p = static_cast<const std::uint8_t*>(from);
                         out.insert(out.end(), p, p + n);
                         return static_cast<std::int64_t>(n);
                     }};
    const auto saved = parts_->main.save(loomwright_clap::OutputStream(raw));
    if (!saved) throw common::Broken("save failed: " + saved.error());
    return bytes;
}

common::Status Instance::load(std::span<const std::uint8_t> bytes, std::size_t step) {
    struct Source {
        std::span<const std::uint8_t> left;
        std::size_t step;
    } source{bytes, step};
    clap_istream raw{&source, [](const clap_istream* s, void* into, std::uint64_t n) -> std::int64_t {
                         auto& src = *static_cast<Source*>(s->ctx);
                         // The smallest limit wins: with 10 bytes left, step 4 and requests of 8,
                         // reads give 4, 4, 2, then 0, which CLAP takes as end of stream. A step
                         // of 0 would signal the end at once, so step must be at least 1.
                         const std::size_t k = std::min<std::size_t>({src.left.size(), src.step, n});
                         std::copy_n(src.left.begin(), k, static_cast<std::uint8_t*>(into));
                         src.left = src.left.subspan(k);
                         return static_cast<std::int64_t>(k);
                     }};
    return parts_->main.load(loomwright_clap::InputStream(raw));
}

std::vector<float> Instance::values() const {
    const auto state = parts_->main.editor().read();
    const auto v = state->model().values();
    // Copies the values out, so the result doesn't depend on state, which ends with this call.
    return {v.begin(), v.end()};
}

float Instance::zoom() const { return parts_->main.zoom(); }

// A running total that is never reset; callers compare it before and after a load.
int Instance::rescans() const { return parts_->host.rescans; }

}  // namespace fuzz
