// Messages the user triggers from inside the preset browser, read through
// the editor window in the tests' own X server: an import chosen with the
// browser's Import button fails, and its whole reason shows above the
// browser's footer, on the screen, until a press after its first 4 s puts it
// away.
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
    const toolkit::tooltip::Bubble* bubble = browser->status_bubble();
    ASSERT_NE(bubble, nullptr) << "the status line alone cuts it";
    std::string joined;
    for (const std::string& line : bubble->lines()) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, reason);

    // On the screen: a press on the bubble in the first 4 s changes
    // nothing; once they have passed (the window's clock moved on, the
    // pointer there first so that what it hovers is the same throughout)
    // a press puts the failure away, the bubble and the status line (and
    // the preset field's flash), and the window changes there and nowhere
    // else.
    const core::Rect r = bubble->rect();
    const core::Rect line = browser->status_rect();
    // The preset field, which showed the flash too, beside the browser.
    const core::Rect field = sample::layout().controls[sample::PRESET].rect;
    const auto [px, py] =
        on_root(static_cast<std::int32_t>(r.x + r.w - 20), static_cast<std::int32_t>(r.y + r.h / 2));
    display->move_pointer(px, py);
    settle();
    const auto shown = screen();
    display->button(1, true);
    display->button(1, false);
    settle();
    ASSERT_NE(browser->status_bubble(), nullptr) << "a failure stays for its first 4 s";
    EXPECT_EQ(screen().words, shown.words);

    later(4000);
    settle();
    EXPECT_EQ(screen().words, shown.words) << "time alone takes nothing away";
    display->button(1, true);
    display->button(1, false);
    settle();
    EXPECT_EQ(browser->status_bubble(), nullptr);
    EXPECT_EQ(browser->status_line(), std::nullopt);
    EXPECT_EQ(flash(), std::nullopt);
    const auto after = screen();
    ASSERT_EQ(shown.words.size(), after.words.size());
    const auto in = [](const core::Rect& a, std::uint32_t x, std::uint32_t y) {
        return x + 0.5f >= a.x && x + 0.5f < a.x + a.w && y + 0.5f >= a.y && y + 0.5f < a.y + a.h;
    };
    int inside = 0, outside = 0;
    for (std::uint32_t y = 0; y < shown.height; ++y) {
        for (std::uint32_t x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == after.at(x, y)) continue;
            (in(r, x, y) || in(line, x, y) || in(field, x, y) ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 300) << "the bubble's text was on the screen";
    EXPECT_EQ(outside, 0);
}

}  // namespace
