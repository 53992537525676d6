/*
 * Answers questions about a layout by scanning its control and page group lists afresh on each
 * call; nothing is cached or changed. Tabs and radio buttons are tied to their group by name,
 * through one shared filter, while page visibility goes by group index. Hit testing applies that
 * visibility rule to the controls from last to first.
 */
#include "core/layout.hpp"

#include <algorithm>
#include <limits>

namespace loomwright_core {

std::string to_string(ControlId id) { return "ControlId(" + std::to_string(id.value) + ")"; }

std::string_view ControlKind::name() const {
    switch (tag) {
        case KindTag::Knob: return "knob";
        case KindTag::Fader: return "fader";
        case KindTag::Selector: return "selector";
        case KindTag::Toggle: return "toggle";
        case KindTag::Button: return "button";
        case KindTag::Dropdown: return "dropdown";
        case KindTag::Preset: return "preset";
        case KindTag::Action: return "action";
        case KindTag::Scope: return "scope";
        case KindTag::Meter: return "meter";
        case KindTag::Canvas: return "canvas";
        case KindTag::Radio: return "radio";
        case KindTag::Tab: return "tab";
    }
    return "control";
}

bool is_shown(const Control& control, std::span<const std::uint16_t> shown_pages) noexcept {
    if (!control.shown_on) return true;
    const PageRef on = *control.shown_on;
    // With shown_pages {2}, a control on (0, 2) shows and one on (0, 1) does not; one on (1, 0)
    // shows, its group lying past the end.
    if (on.group < shown_pages.size()) return shown_pages[on.group] == on.page;
    return on.page == 0;
}

std::optional<std::uint16_t> Layout::page_group(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < page_groups.size(); ++i) {
        if (page_groups[i].name != name) continue;
        // Index 65536 would wrap to 0 in the cast and name the wrong group, so it counts as not
        // found.
        if (i > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
        return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
}

namespace {

// Controls of `tag` whose payload text is `text`, stably sorted by payload number.
std::vector<const Control*> grouped(std::span<const Control> controls, KindTag tag, std::string_view text) {
    std::vector<const Control*> out;
    for (const Control& c : controls) {
        if (c.kind.tag == tag && c.kind.text == text) out.push_back(&c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Control* a, const Control* b) { return a->kind.number < b->kind.number; });
    return out;
}

}  // namespace

std::vector<const Control*> Layout::radio_group(std::string_view group) const {
    return grouped(controls, KindTag::Radio, group);
}

std::vector<const Control*> Layout::tabs(std::uint16_t index) const {
    if (index >= page_groups.size()) return {};
    return grouped(controls, KindTag::Tab, page_groups[index].name);
}

std::optional<ControlId> Layout::hit_test_shown(std::span<const std::uint16_t> shown_pages, float x,
                                                float y) const noexcept {
    // The test reads i before lowering it, so the unsigned index stops at 0 and an empty list is
    // never entered.
    for (std::size_t i = controls.size(); i-- > 0;) {
        const Control& c = controls[i];
        // Skipping a display lets a control beneath it take the hit.
        if (c.kind.tag == KindTag::Scope || c.kind.tag == KindTag::Meter) continue;
        if (!is_shown(c, shown_pages)) continue;
        if (c.rect.contains(x, y)) return c.id;
    }
    return std::nullopt;
}

}  // namespace loomwright_core
