#pragma once
// The static description of an editor: controls laid out on a faceplate,
// their kinds, skins and image layers, and page groups whose pages show and
// hide some of the controls.
//
// Every record is immutable static data that lives for the whole run; the
// references between records (a control's skin, a group's page layers) point
// into the same static data and are never owned.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geom.hpp"

namespace loomwright_core {

// The position of a control in its layout's control list; it names the
// control everywhere (widgets, bindings, drawing states, control events).
struct ControlId {
    std::uint16_t value = 0;

    constexpr ControlId() = default;
    constexpr explicit ControlId(std::uint16_t v) : value(v) {}

    friend constexpr auto operator<=>(const ControlId&, const ControlId&) = default;
};

// "ControlId(7)".
std::string to_string(ControlId id);

// The tag of a control kind; the numbers are the stable tags.
enum class KindTag : std::uint16_t {
    Knob = 0,
    Fader = 1,
    Selector = 2,
    Toggle = 3,
    Button = 4,
    Dropdown = 5,
    Preset = 6,
    Action = 7,
    Scope = 8,
    Meter = 9,
    Canvas = 10,
    Radio = 11,
    Tab = 12,
};

// What a control is. Radio carries its place in the group and the group's
// name; Tab carries the page it shows and the name of its page group. The
// other kinds carry nothing.
struct ControlKind {
    KindTag tag = KindTag::Knob;
    std::uint16_t number = 0;  // Radio: position; Tab: page
    std::string_view text{};   // Radio: group; Tab: page group

    constexpr ControlKind() = default;
    constexpr ControlKind(KindTag t) : tag(t) {}  // NOLINT: kinds without payload convert
    static constexpr ControlKind radio(std::uint16_t position, std::string_view group) {
        ControlKind k(KindTag::Radio);
        k.number = position;
        k.text = group;
        return k;
    }
    static constexpr ControlKind tab(std::uint16_t page, std::string_view page_group) {
        ControlKind k(KindTag::Tab);
        k.number = page;
        k.text = page_group;
        return k;
    }

    constexpr bool has_payload() const { return tag == KindTag::Radio || tag == KindTag::Tab; }
    // The fixed display name ("knob", "fader", ..., "tab").
    std::string_view name() const;

    friend constexpr bool operator==(const ControlKind& a, const ControlKind& b) {
        if (a.tag != b.tag) return false;
        return !a.has_payload() || (a.number == b.number && a.text == b.text);
    }
};

// One encoded variant of an embedded image: pixels per logical unit and the
// PNG file's bytes.
struct ScaledPng {
    float scale = 1;
    std::span<const std::uint8_t> png{};
};

// An embedded image. Source kind 0: each variant's bytes are the PNG file;
// 1: each variant's bytes are a text key into the asset store.
struct Raster {
    std::uint64_t source_kind = 0;
    std::span<const ScaledPng> variants{};
    float width = 0;
    float height = 0;
};

// The image set of a sprite-drawn control.
struct Skin {
    std::string_view name{};
    std::span<const Raster> frames{};
    float sweep = 0;   // degrees
    float period = 0;  // degrees, 0 for none
};

// Page membership of a control: shown only while `page` of group `group` is shown.
struct PageRef {
    std::uint16_t group = 0;
    std::uint16_t page = 0;
    friend constexpr bool operator==(const PageRef&, const PageRef&) = default;
};

struct Control {
    Rect rect{};
    std::string_view name{};
    const Skin* skin = nullptr;
    ControlKind kind{};
    ControlId id{};  // equals the control's position in its layout
    std::optional<PageRef> shown_on{};
};

// Alternative pages over one region of the faceplate, one image layer each.
struct PageGroup {
    std::string_view name{};
    std::span<const Raster> pages{};
    Rect region{};
};

struct Size {
    float w = 0;
    float h = 0;
};

// Shown rule: a control with no page membership is always shown; one on
// (g, p) is shown when entry g of `shown_pages` is p, and a group beyond the
// end of the list counts as showing page 0.
bool is_shown(const Control& control, std::span<const std::uint16_t> shown_pages) noexcept;

struct Layout {
    std::span<const Control> controls{};  // drawing order; later controls win hit tests
    std::span<const PageGroup> page_groups{};
    Size size{};

    // Index of the first page group named exactly `name`.
    std::optional<std::uint16_t> page_group(std::string_view name) const noexcept;
    // Radio controls of `group`, by position; equal positions keep layout order.
    std::vector<const Control*> radio_group(std::string_view group) const;
    // Tab controls of page group `index`, by page; empty for an unknown index.
    std::vector<const Control*> tabs(std::uint16_t index) const;
    // The topmost shown control under (x, y); displays (Scope, Meter) are never hit.
    std::optional<ControlId> hit_test_shown(std::span<const std::uint16_t> shown_pages, float x,
                                            float y) const noexcept;
};

}  // namespace loomwright_core
