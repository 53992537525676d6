#pragma once
// One editor event on its way to the audio side.
#include <cstdint>
#include <type_traits>
#include <variant>

namespace loomwright_bridge {

struct EngineEvent {
    // The tag of an event is the position of its alternative in `event`.
    enum class Tag : std::uint16_t {
        Param = 0,
        GestureBegin = 1,
        GestureEnd = 2,
        PageShown = 3,
        BeginLoad = 4
    };

    // The editor set a parameter to a plain value.
    struct Param {
        std::uint32_t index;
        float value;
        bool operator==(const Param&) const = default;
    };
    struct GestureBegin {
        std::uint32_t index;
        bool operator==(const GestureBegin&) const = default;
    };
    struct GestureEnd {
        std::uint32_t index;
        bool operator==(const GestureEnd&) const = default;
    };
    // The editor shows that page of that page group.
    struct PageShown {
        std::uint16_t group;
        std::uint16_t page;
        bool operator==(const PageShown&) const = default;
    };
    // A whole new sound is about to be applied.
    struct BeginLoad {
        bool operator==(const BeginLoad&) const = default;
    };

    // Nested records carry no member initialisers so that the variant stays
    // default-constructible; a default event is Param{0, 0.0f}.
    std::variant<Param, GestureBegin, GestureEnd, PageShown, BeginLoad> event;

    Tag tag() const noexcept { return static_cast<Tag>(event.index()); }
    bool operator==(const EngineEvent&) const = default;
};

static_assert(std::is_trivially_copyable_v<EngineEvent>);

}  // namespace loomwright_bridge
