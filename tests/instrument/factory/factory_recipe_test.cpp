/*
 * Checks how a recipe of parameter groups is turned into preset text, and how it is refused. Bad
 * groups go through failure(), which reduces each run to one string that a table of exact messages
 * is compared with. Good groups go straight to preset_text, and the tests look for whole lines in
 * the text it returns.
 */
#include "instrument/factory/factory_recipe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.hpp"

namespace {

using quorlander::factory::Group;
using quorlander::factory::preset_text;
using quorlander::factory::Recipe;

// A group that claims to draw curve `name` with the given segments and ends.
Group drawn(const char* name, std::size_t segments, float start, float end) {
    Group g;
    g.curve = name;
    g.segments = segments;
    g.start = start;
    g.end = end;
    return g;
}

// Gives the text of the common::Broken that preset_text throws. A recipe that is accepted yields
// "no failure", so a lost check shows up as a plain text mismatch.
std::string failure(std::vector<Group> groups) {
    try {
        preset_text(Recipe{"Test", "Probe", "", std::move(groups)});
    } catch (const common::Broken& e) {
        return e.what();
    }
    return "no failure";
}

TEST(FactoryRecipe, AuthoringMistakesStopTheBuildOfTheList) {
    struct Case {
        std::vector<Group> groups;
        const char* message;
    };
    // Three points divide a curve into four segments. That is why 7 segments fail on the count,
    // while the 4-segment curve gets past it and fails on its ends, -1 against 1.
    const Case cases[] = {
        {{{{"Volumes", -3}}}, "factory preset \"Probe\": no parameter named \"Volumes\""},
        {{{{"Mode", "Duo"}}}, "factory preset \"Probe\": Mode has no label \"Duo\""},
        {{{{"Volume", 7}}}, "factory preset \"Probe\": Volume = 7 is out of range"},
        {{{{"Width", 1.5f}}}, "factory preset \"Probe\": Width takes whole numbers, not 1.5"},
        {{{{"Volume", -3}}, {{"Volume", -4}}}, "factory preset \"Probe\": Volume is set twice"},
        // Init's Osc 1 has three points and is closed.
        {{drawn("Osc 1 A", 7, 0, 0)}, "factory preset \"Probe\": Osc 1 A draws 7 segments for 3 points"},
        {{drawn("Osc 1 B", 4, -1, 1)},
         "factory preset \"Probe\": Osc 1 B ends away from its start on a closed oscillator"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.groups), c.message);

    // The same drawings fit once the oscillator says so.
    EXPECT_NO_THROW(preset_text({"Test", "Probe", "", {{{"Osc 2 Points", "6"}}, drawn("Osc 2 A", 7, 0, 0)}}));
    EXPECT_NO_THROW(
        preset_text({"Test", "Probe", "", {{{"Osc 1 Closed", "Off"}}, drawn("Osc 1 B", 4, -1, 1)}}));
}

TEST(FactoryRecipe, LabelsAndNumbersLandAsPlainValues) {
    const std::string text = preset_text(
        {"Test", "Probe", "a note", {{{"Osc 2 Semi", "+7"}, {"Mode", "Solo"}, {"Volume", -0.0f}}}});
    // Index 12 of the semitone labels reads "0", so "+7" is written as 12 + 7 = 19. The newlines
    // on both sides pin the match to one complete line.
    EXPECT_NE(text.find("\np159 = 19  # Osc 2 Semi\n"), std::string::npos);
    EXPECT_NE(text.find("\np27 = 1  # Mode\n"), std::string::npos);
    EXPECT_NE(text.find("\np61 = 0  # Volume\n"), std::string::npos);  // never "-0"
    EXPECT_NE(text.find("\ncomment = a note\n"), std::string::npos);
}

}  // namespace
