#pragma once
// The page shown in each page group of the layout, and its saved setting
// "page.{group}".
//
// Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layout.hpp"
#include "editor/settings.hpp"

namespace loomwright_editor {

namespace core = loomwright_core;

class Pages {
public:
    // Page 0 of every group.
    explicit Pages(const core::Layout& layout);

    std::span<const std::uint16_t> shown() const noexcept { return pages_; }
    // Shows `page` of group `group`; whether that changed the page. An
    // unknown group is a broken invariant and a page the group lacks fails
    // with "page group {} has no page {}" (both throw common::Broken).
    bool show(std::uint16_t group, std::uint16_t page);

    // "page.{group}" for every group.
    void save(std::vector<UiPair>& out) const;
    // The (group, page) a saved pair asks for; none for another key, an
    // unknown group, a malformed number or a page the group lacks.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> saved(std::string_view key,
                                                                 std::string_view value) const;

private:
    const core::Layout* layout_;
    std::vector<std::uint16_t> pages_;
};

}  // namespace loomwright_editor
