// Zoom steps: snapping a factor (ties to the smaller step) and a window size
// (the geometric mean of the two ratios).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host-native/zoom.hpp"

namespace zoom = loomwright_host_native::zoom;

TEST(Zoom, NearestStepTiesKeepTheSmallerStep) {
    const struct {
        float in, out;
    } cases[] = {
        {0.875f, 0.75f}, {1.125f, 1.0f}, {1.375f, 1.25f}, {1.75f, 1.5f}, {0.1f, 0.75f},  {1.3f, 1.25f},
        {1.76f, 2.0f},   {9.0f, 2.0f},   {-3.0f, 0.75f},  {2.0f, 2.0f},  {0.75f, 0.75f},
    };
    for (const auto& c : cases) EXPECT_EQ(zoom::nearest_zoom(c.in), c.out) << c.in;
    EXPECT_EQ(zoom::nearest_zoom(std::numeric_limits<float>::quiet_NaN()), 0.75f);
    // Every step is equally far from infinity: the first stays.
    EXPECT_EQ(zoom::nearest_zoom(std::numeric_limits<float>::infinity()), 0.75f);
}

TEST(Zoom, ZoomForSizeIsTheGeometricMeanOfTheRatios) {
    const struct {
        double w, h;
        float zoom;
    } cases[] = {
        {1000, 1000, 1.25f},  // sqrt(1000/1120 * 1000/570) = 1.2516
        {2240, 1140, 2.0f},  {800, 400, 0.75f},  {1120, 570, 1.0f}, {560, 285, 0.75f}, {1680, 855, 1.5f},
        {1400, 713, 1.25f},  {5000, 5000, 2.0f}, {0, 570, 0.75f},   {1120, 0, 0.75f},  // a zero side
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoom::zoom_for_size(1120, 570, c.w, c.h), c.zoom) << c.w << "x" << c.h;
}

TEST(Zoom, ARatioThatIsNotFiniteGivesOne) {
    EXPECT_EQ(zoom::zoom_for_size(0, 570, 1000, 1000), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(0, 0, 0, 0), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(1120, 570, std::nan(""), 1000), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(1120, 570, -1000, 1000), 1.0f);
}

// No frame beyond 8K UHD (7680 by 4320): the largest step up to the one
// asked for whose frame fits, at each window scale.
TEST(Zoom, TheLargestStepWhoseFrameFitsAScreen) {
    const struct {
        float zoom;
        double scale;
        float fits;
    } cases[] = {
        {2.0f, 1.0, 2.0f},   {2.0f, 2.0, 2.0f}, {2.0f, 3.0, 2.0f},  // 6720 by 3420
        {2.0f, 3.5, 1.5f},                                          // 7840 wide at 2: 5880 at 1.5
        {2.0f, 4.0, 1.5f},   {1.5f, 4.0, 1.5f}, {1.25f, 4.0, 1.25f},
        {0.75f, 4.0, 0.75f}, {2.0f, 6.0, 1.0f},  // 6720 by 3420 at 1
        {1.0f, 16.0, 0.75f},                     // nothing fits: the smallest
        {1.3f, 4.0, 1.25f},                      // taken as its nearest step
        {1.4f, 4.0, 1.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoom::fitting_zoom(c.zoom, 1120, 570, c.scale), c.fits) << c.zoom << " at " << c.scale;
}
