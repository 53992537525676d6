// Messages the user triggers from inside the preset browser, read through
// the editor window in the tests' own X server: an import chosen with the
// browser's Import button fails, and its whole reason shows above the
// browser's footer, on the screen, until a press puts it away.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sample_window.hpp"
#include "support/temp_dir.hpp"

namespace {

using Status = test_support::SampleWindow;

TEST_F(Status, AFailedImportsReasonShowsWholeWithTheBrowserOpen) {
    const test_support::TempDir dir("browser-status");
    const std::string file = dir.file("A library of many presets.presetbank");
    std::ofstream(file) << "# loomwright preset library\nlibrary = 1\nname = \xff\xfe\n";
    io->import_outcome = ps::IoEvent{ps::IoEvent::Chosen{file}};

    open_browser();
    ed::PresetBrowser* browser = top<ed::PresetBrowser>();
    ASSERT_NE(browser, nullptr);
    const auto labels = browser->footer_labels();
    const auto at = std::find(labels.begin(), labels.end(), "Import");
    ASSERT_NE(at, labels.end());
    click(browser->footer_button(static_cast<std::size_t>(at - labels.begin())));

    const std::string reason =
        "Couldn't import: \u201CA library of many presets.presetbank\u201D: the file is not UTF-8 text";
    ASSERT_EQ(flash(), reason);
    ASSERT_EQ(browser->status_line(), reason);
    const lw::tooltip::Bubble* bubble = browser->status_bubble();
    ASSERT_NE(bubble, nullptr) << "the status line alone cuts it";
    std::string joined;
    for (const std::string& line : bubble->lines()) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, reason);

    // On the screen: a press on the bubble puts it away, and the window
    // changes there and nowhere else (the pointer is there first, so that
    // what it hovers is the same in both).
    const core::Rect r = bubble->rect();
    const auto [px, py] =
        on_root(static_cast<std::int32_t>(r.x + r.w - 20), static_cast<std::int32_t>(r.y + r.h / 2));
    display->move_pointer(px, py);
    settle();
    const auto shown = screen();
    display->button(1, true);
    display->button(1, false);
    settle();
    EXPECT_EQ(browser->status_bubble(), nullptr);
    const auto after = screen();
    ASSERT_EQ(shown.words.size(), after.words.size());
    int inside = 0, outside = 0;
    for (std::uint32_t y = 0; y < shown.height; ++y) {
        for (std::uint32_t x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == after.at(x, y)) continue;
            const bool in =
                x + 0.5f >= r.x && x + 0.5f < r.x + r.w && y + 0.5f >= r.y && y + 0.5f < r.y + r.h;
            (in ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 300) << "the bubble's text was on the screen";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(browser->status_line(), reason) << "the status line keeps it, cut";
}

}  // namespace
