// Messages that quote a long name (a preset named as long as a file name
// may be, of the widest letters; a megabyte-long section name in a library
// file): the name is shortened, so the reason after it shows whole in the
// preset field's flash bubble, at every scale.
#include <gtest/gtest.h>

#include <string>

#include "editor/preset_field.hpp"
#include "editor/session.hpp"
#include "presets/dir_store.hpp"
#include "presets/library.hpp"
#include "presets/memory_store.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/tooltip.hpp"

namespace {

namespace ps = loomwright_presets;
namespace pui = loomwright_editor::preset_ui;
namespace tooltip = loomwright::tooltip;

const loomwright_core::Rect FIELD{302, 19, 248, 20};
constexpr float FACE_W = 1120, FACE_H = 570;

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

TEST(QuotedNames, AMessageQuotingALongNameShowsItsReasonWholeInTheFlashBubble) {
    const std::string widest = repeated("\uFDFD", 248);  // the widest glyph there is, a file name's length
    const std::string huge = repeated("\uFDFD", std::size_t{1} << 20);

    test_support::TempDir dir("ql-quoted-names");
    ps::DirStore disk(dir.path / "presets");
    const auto too_long = disk.write(ps::PresetPath(std::nullopt, huge + "x"), "text");
    ASSERT_FALSE(too_long);

    ps::Library lib;
    lib.presets.emplace_back(ps::PresetPath(std::string(huge), huge), "not a preset\n");
    ps::MemoryStore memory;
    const std::string skipped = ps::library::import_library(memory, lib, std::nullopt).summary();

    const struct {
        const char* what;
        std::string text, reason;
    } cases[] = {
        {"a save of a file name's length",
         ps::presets::save_failed({std::nullopt, widest}, "the disk is full"), ": the disk is full"},
        {"a save of a name too long for a file", too_long.error(), ": File name too long (os error 36)"},
        {"a library section's megabyte-long name", skipped,
         "line 1: expected `key = value`, found \"not a preset\")"},
        {"the question before replacing", pui::replace_question(huge), "?"},
    };
    const tooltip::Lettering kit = tooltip::Lettering::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.text.ends_with(c.reason)) << c.text.substr(0, 200);
        EXPECT_LT(c.text.size(), 1000u);
        for (const float scale : {1.0f, 2.0f}) {
            const auto bubble = pui::flash_bubble(c.text, FIELD, kit, FACE_W, FACE_H, scale);
            ASSERT_TRUE(bubble);
            ASSERT_FALSE(bubble->lines().empty());
            EXPECT_TRUE(c.text.ends_with(bubble->lines().back()))
                << "the last line, whole: " << bubble->lines().back();
        }
    }
}

}  // namespace
