// Drawing and measuring text that was drawn before, letters of other fonts
// and replacement boxes included, allocates nothing, takes no lock and asks
// no font finder anything: a frame of known text costs only its blending.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "support/alloc_counter.hpp"
#include "text/finders.hpp"
#include "text/text.hpp"

namespace {

using namespace loomwright_text;
using loomwright_core::Pixmap;
using text_test::Counting;

TEST(TextAlloc, KnownTextDrawsWithoutAllocatingLockingOrAsking) {
    const std::string_view names[] = {"\u591C\u306E\u6D77",
                                      "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
                                      "Caf\u00E9 \u2615\uFE0F \U0001F3B9", "\u00DCn\u00EFc\u00F6d\u00E9 Pad"};
    struct Case {
        const char* name;
        std::unique_ptr<FontFinder> finder;
    };
    Case cases[] = {{"system fonts", fontconfig_finder()}, {"no fonts", nullptr}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        const Face face(JOST_MEDIUM, 0,
                        std::make_shared<Fallback>(std::make_unique<Counting>(std::move(c.finder), asked)));
        Text text;
        Pixmap p = *Pixmap::create(300, 40);
        const TextStyle style{face, Colour{1, 1, 1, 1}, 11};
        const Transform t = Transform::scale_translate(2, 0, 0);
        std::vector<float> prefixes;
        const auto frame = [&] {
            for (const std::string_view s : names) {
                (void)text.draw_clipped(p.as_mut(), s, style, t, 4, 15, Rect{0, 0, 100, 20});
                (void)text.width(face, s, 11, 2);
                text.prefix_widths(face, s, 11, 2, prefixes);
            }
        };
        frame();
        const int first = asked;
        EXPECT_GT(first, 0);
        alloc_counter::Scope scope;
        frame();
        EXPECT_EQ(scope.allocations(), 0u);
        EXPECT_EQ(scope.locks(), 0u);
        EXPECT_EQ(asked, first);
    }
}

}  // namespace
