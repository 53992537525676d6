#pragma once
// Requests that bindings queue for actions only the editor view can carry out.
#include <cstdint>
#include <optional>

#include "core/layout.hpp"

namespace loomwright_model {

// A control's position in its layout's control list: the drawing core's id,
// so a request names its control exactly as control events do.
using ControlId = loomwright_core::ControlId;

struct Request {
    enum Kind : std::uint8_t {
        Menu = 0,           // the drop-down menu of choice parameter `param` at `control`
        BrowsePresets = 1,  // the preset browser
        Panel = 2,          // the plug-in's own panel registered for `control`
        ShowPage = 3,       // the page that tab control `control` stands for
        StepPreset = 4,     // the next (`forward`) or previous preset
        SavePreset = 5,     // save the current preset over its own file
        SavePresetAs = 6,   // the save-as dialog
        InitPreset = 7,     // every parameter to its default
        RandomPreset = 8,   // a new random sound
        MatchLevel = 9,     // set `param` from the peak of engine meter `meter` to `level` dB
    };

    Kind kind = Menu;
    bool forward = false;
    std::optional<ControlId> control;
    std::uint32_t param = 0;
    float level = 0.0f;
    std::uint32_t meter = 0;

    // A request of `kind` with every other field at its zero value.
    static constexpr Request of(Kind kind) noexcept {
        Request r{};
        r.kind = kind;
        return r;
    }
    static constexpr Request menu(ControlId control, std::uint32_t param) noexcept {
        Request r = of(Menu);
        r.control = control;
        r.param = param;
        return r;
    }
    static constexpr Request browse_presets(std::optional<ControlId> control = std::nullopt) noexcept {
        Request r = of(BrowsePresets);
        r.control = control;
        return r;
    }
    static constexpr Request panel(ControlId control) noexcept {
        Request r = of(Panel);
        r.control = control;
        return r;
    }
    static constexpr Request show_page(ControlId control) noexcept {
        Request r = of(ShowPage);
        r.control = control;
        return r;
    }
    static constexpr Request step_preset(bool forward,
                                         std::optional<ControlId> control = std::nullopt) noexcept {
        Request r = of(StepPreset);
        r.forward = forward;
        r.control = control;
        return r;
    }
    static constexpr Request save_preset() noexcept { return of(SavePreset); }
    static constexpr Request save_preset_as() noexcept { return of(SavePresetAs); }
    static constexpr Request init_preset() noexcept { return of(InitPreset); }
    static constexpr Request random_preset() noexcept { return of(RandomPreset); }
    static constexpr Request match_level(std::uint32_t meter, std::uint32_t param, float level) noexcept {
        Request r = of(MatchLevel);
        r.meter = meter;
        r.param = param;
        r.level = level;
        return r;
    }

    friend bool operator==(const Request&, const Request&) = default;
};

}  // namespace loomwright_model
