/*
 * Keeps one page number per page group and translates it to and from saved settings. Saving writes
 * a pair for each group, and reading a pair back only checks and answers it: the shown page
 * changes when a caller passes the result to show. The layout is held by pointer, so it must
 * outlive this object.
 */
#include "editor/pages.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "common/error.hpp"

namespace loomwright_editor {

namespace {

constexpr std::string_view PAGE_PREFIX = "page.";

// A saved page number: decimal digits with at most one leading "+", up to 65535.
std::optional<std::uint16_t> parse_page(std::string_view text) {
    // One sign is dropped, so "+7" reads as 7, while "+" alone and "++7" are refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after every digit, so the value never exceeds 65535 * 10 + 9 = 655359 before the
        // test and cannot wrap in 32 bits. Leading zeros do no harm: "007" is 7.
        if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

Pages::Pages(const core::Layout& layout) : layout_(&layout), pages_(layout.page_groups.size(), 0) {}

bool Pages::show(std::uint16_t group, std::uint16_t page) {
    if (group >= layout_->page_groups.size() || group >= pages_.size()) {
        throw common::Broken("no page group " + std::to_string(group) + ": the layout has " +
                             std::to_string(layout_->page_groups.size()));
    }
    const core::PageGroup& pg = layout_->page_groups[group];
    if (page >= pg.pages.size()) {
        throw common::Broken("page group " + std::string(pg.name) + " has no page " + std::to_string(page));
    }
    // Reached only after both numbers are checked, so a throw leaves the shown page as it was.
    if (pages_[group] == page) return false;
    pages_[group] = page;
    return true;
}

void Pages::save(std::vector<UiPair>& out) const {
    const std::size_t groups = std::min(layout_->page_groups.size(), pages_.size());
    for (std::size_t g = 0; g < groups; ++g) {
        out.emplace_back(std::string(PAGE_PREFIX) + std::string(layout_->page_groups[g].name),
                         std::to_string(pages_[g]));
    }
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> Pages::saved(std::string_view key,
                                                                    std::string_view value) const {
    if (!key.starts_with(PAGE_PREFIX)) return std::nullopt;
    const auto group = layout_->page_group(key.substr(PAGE_PREFIX.size()));
    const auto page = parse_page(value);
    // The same bounds that show enforces, so an accepted pair does not make it throw. With three
    // pages in a group, "2" is accepted and "3" is not.
    if (group && page && *group < pages_.size() && *page < layout_->page_groups[*group].pages.size()) {
        return std::pair{static_cast<std::uint16_t>(*group), *page};
    }
    return std::nullopt;
}

}  // namespace loomwright_editor
