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
        {0.875f, 0.75f}, {1.125f, 1.0f}, {1.375f, 1.25f}, {1.75f, 1.5f}, {0.1f, 0.75f}, {1.3f, 1.25f},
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
        {2240, 1140, 2.0f},   {800, 400, 0.75f},  {1120, 570, 1.0f}, {560, 285, 0.75f},
        {1680, 855, 1.5f},    {1400, 713, 1.25f}, {5000, 5000, 2.0f},
        {0, 570, 0.75f},      {1120, 0, 0.75f},  // a zero side
    };
    for (const auto& c : cases) EXPECT_EQ(zoom::zoom_for_size(1120, 570, c.w, c.h), c.zoom) << c.w << "x" << c.h;
}

TEST(Zoom, ARatioThatIsNotFiniteGivesOne) {
    EXPECT_EQ(zoom::zoom_for_size(0, 570, 1000, 1000), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(0, 0, 0, 0), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(1120, 570, std::nan(""), 1000), 1.0f);
    EXPECT_EQ(zoom::zoom_for_size(1120, 570, -1000, 1000), 1.0f);
}
