// SPDX-License-Identifier: MIT
// Where a window picture lands on the printed page.
#include "PrintLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintLayoutTest, OrientationFollowsTheShapeOfThePicture) {
    EXPECT_TRUE(printsInLandscape(1001, 1000));
    EXPECT_FALSE(printsInLandscape(1000, 1000)); // square: portrait
    EXPECT_FALSE(printsInLandscape(999, 1000));
}

TEST(PrintLayoutTest, FitKeepsTheAspectRatioAndTouchesTheLimitingEdges) {
    struct Case {
        double picture[2], page[2], printed[2];
    };
    const Case cases[] = {
        {{300, 200}, {150, 100}, {150, 100}}, // the same ratio as the page: the whole page
        {{400, 100}, {200, 200}, {200, 50}},  // relatively wider: full width, shorter
        {{100, 400}, {200, 200}, {50, 200}},  // relatively taller: full height, narrower
        {{10, 5}, {1000, 800}, {1000, 500}},  // a small picture is scaled up, not printed at its own size
    };
    for (const Case& c : cases) {
        const PrintedSize size = fitPictureToPage(c.picture[0], c.picture[1], c.page[0], c.page[1]);
        EXPECT_EQ(size.width, c.printed[0]) << c.picture[0] << " x " << c.picture[1];
        EXPECT_EQ(size.height, c.printed[1]) << c.picture[0] << " x " << c.picture[1];
    }
}

} // namespace
