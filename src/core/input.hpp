#pragma once
// Window input in logical units, and the events that controls receive.
//
// The input translation turns window events into RawEvent values (positions
// divided by the scale); the gesture recogniser turns those into
// (ControlId, ControlEvent) pairs for the controls under the pointer or with
// keyboard focus.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/geom.hpp"
#include "core/layout.hpp"

namespace loomwright_core {

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool primary = false;  // the platform's command modifier; set together with ctrl here
    friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Button {
    enum class Kind : std::uint8_t { Left, Right, Middle, Other };
    Kind kind = Kind::Left;
    std::uint8_t code = 0;  // meaningful for Other only (3 back, 4 forward)

    static constexpr Button left() { return {Kind::Left, 0}; }
    static constexpr Button right() { return {Kind::Right, 0}; }
    static constexpr Button middle() { return {Kind::Middle, 0}; }
    static constexpr Button other(std::uint8_t code) { return {Kind::Other, code}; }

    friend constexpr bool operator==(const Button& a, const Button& b) {
        return a.kind == b.kind && (a.kind != Kind::Other || a.code == b.code);
    }
};

struct Key {
    enum class Kind : std::uint8_t {
        Char,
        Enter,
        Escape,
        Backspace,
        Delete,
        Tab,
        ArrowUp,
        ArrowDown,
        ArrowLeft,
        ArrowRight,
        Home,
        End,
        PageUp,
        PageDown,
        Other,
    };
    Kind kind = Kind::Other;
    char32_t ch = 0;  // the Unicode scalar value of a Char key

    static constexpr Key character(char32_t c) { return {Kind::Char, c}; }
    static constexpr Key named(Kind k) { return {k, 0}; }

    // The key of a window-layer key name; none for modifier and lock keys.
    static std::optional<Key> from_name(std::string_view name);

    friend constexpr bool operator==(const Key& a, const Key& b) {
        return a.kind == b.kind && (a.kind != Kind::Char || a.ch == b.ch);
    }
};

// The pointer shape a control, panel or view asks for; numbered 0 to 7.
enum class Cursor : std::uint8_t {
    Default,
    Hand,
    Grab,
    ResizeVertical,
    ResizeHorizontal,
    ResizeDiagonalUp,
    ResizeDiagonalDown,
    Text,
};

// The shape a control of `kind` gets when its binding leaves the choice open.
Cursor default_cursor(const ControlKind& kind) noexcept;

// Files dropped on the window.
struct DropPayload {
    std::vector<std::filesystem::path> files;
    friend bool operator==(const DropPayload&, const DropPayload&) = default;
};

// What the window reported, in logical units; scroll deltas are in lines.
struct RawKind {
    struct Drop {
        DropPayload payload;
        Point pos;
    };
    struct Down {
        Modifiers mods;
        Point pos;
        Button button;
    };
    struct Up {
        Modifiers mods;
        Point pos;
        Button button;
    };
    struct Move {
        Modifiers mods;
        Point pos;
    };
    struct Leave {};
    struct Scroll {
        Modifiers mods;
        Point pos;
        Point delta;
    };
    struct Key {
        loomwright_core::Key key;
        Modifiers mods;
        bool pressed = false;
    };
    struct FocusLost {};

    using Variant = std::variant<Drop, Down, Up, Move, Leave, Scroll, Key, FocusLost>;
    Variant v;

    template <class T>
    requires std::is_constructible_v<Variant, T> RawKind(T alt)
        : v(std::move(alt)) {}  // NOLINT: any alternative converts
};

struct RawEvent {
    RawKind kind;
    double time = 0;  // milliseconds of the editor clock
};

// What one control receives.
struct ControlEvent {
    struct Drop {
        DropPayload payload;
        friend bool operator==(const Drop&, const Drop&) = default;
    };
    struct Press {
        Modifiers mods;
        Point pos;
        Button button;
        friend bool operator==(const Press&, const Press&) = default;
    };
    struct Release {
        Modifiers mods;
        Point pos;
        Button button;
        friend bool operator==(const Release&, const Release&) = default;
    };
    struct Click {
        Modifiers mods;
        std::uint8_t count = 1;
        friend bool operator==(const Click&, const Click&) = default;
    };
    struct DragStart {
        Modifiers mods;
        Point pos;  // where the press was
        friend bool operator==(const DragStart&, const DragStart&) = default;
    };
    struct Drag {
        Modifiers mods;
        Point delta;  // since the previous drag event (the first: since the press)
        Point pos;
        friend bool operator==(const Drag&, const Drag&) = default;
    };
    struct DragEnd {
        std::optional<ControlId> over;  // none when cancelled or focus was lost
        Modifiers mods;
        friend bool operator==(const DragEnd&, const DragEnd&) = default;
    };
    struct Scroll {
        Modifiers mods;
        Point delta;
        friend bool operator==(const Scroll&, const Scroll&) = default;
    };
    struct Enter {
        friend bool operator==(const Enter&, const Enter&) = default;
    };
    struct Hover {
        Point pos;
        friend bool operator==(const Hover&, const Hover&) = default;
    };
    struct Leave {
        friend bool operator==(const Leave&, const Leave&) = default;
    };
    struct Dwell {
        friend bool operator==(const Dwell&, const Dwell&) = default;
    };
    struct Key {
        loomwright_core::Key key;
        Modifiers mods;
        bool pressed = false;
        friend bool operator==(const Key&, const Key&) = default;
    };

    using Variant = std::variant<Drop, Press, Release, Click, DragStart, Drag, DragEnd, Scroll, Enter, Hover,
                                 Leave, Dwell, Key>;
    Variant v;

    template <class T>
    requires std::is_constructible_v<Variant, T> ControlEvent(T alt)
        : v(std::move(alt)) {}  // NOLINT: any alternative converts

    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&v);
    }

    friend bool operator==(const ControlEvent&, const ControlEvent&) = default;
};

}  // namespace loomwright_core
