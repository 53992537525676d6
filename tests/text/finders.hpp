#pragma once
// Font finders of the text tests' own.
#include <memory>
#include <optional>

#include "text/fallback.hpp"

namespace text_test {

using loomwright_text::FontFile;
using loomwright_text::FontFinder;

// Knows no font.
struct Nothing final : FontFinder {
    std::optional<FontFile> find(char32_t) override { return std::nullopt; }
};

// Asks another finder (none: answers nothing), counting the questions in
// `asked`.
class Counting final : public FontFinder {
public:
    Counting(std::unique_ptr<FontFinder> inner, int& asked) : inner_(std::move(inner)), asked_(asked) {}
    std::optional<FontFile> find(char32_t c) override {
        ++asked_;
        return inner_ ? inner_->find(c) : std::nullopt;
    }

private:
    std::unique_ptr<FontFinder> inner_;
    int& asked_;
};

}  // namespace text_test
