/*
 * Checks Rect, a rectangle stored as 32-bit left, top, width and height. right() and bottom() are
 * left plus width and top plus height, and they wrap at the int limits. PointWithin counts only
 * strictly interior points. setRight and setBottom move one edge, and when the new edge passes the
 * left or top, the rectangle flips so that the edge becomes the new origin. RectIntersectsWith
 * counts shared edges and corners as touching. The extreme cases check that containment and
 * intersection use the true edges, not the wrapped ones, and that no move overflows.
 */
#include "Rect.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Counts the points of a window around the rectangle that PointWithin accepts, to compare against a
// hand count of the interior.
int countPointsWithin(const Rect& r, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1) {
    // The window is inclusive at both ends, so -2..20 scans 23 x 23 = 529 points. That covers
    // every rectangle in the interior-count table.
    int count = 0;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            count += r.PointWithin(x, y) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

TEST(Rect, StoresFieldsAndComputesEdges) {
    // The edges are derived: right = 10 + 30 = 40 and bottom = 20 + 40 = 60.
    const Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.width, 30);
    EXPECT_EQ(r.height, 40);
    EXPECT_EQ(r.right(), 40);
    EXPECT_EQ(r.bottom(), 60);

    Rect s(1, 2, 3, 4);
    // Set keeps a negative width as given, so right() is 10 + (-5) = 5.
    s.Set(10, 0, -5, 0);
    EXPECT_EQ(s, Rect(10, 0, -5, 0));
    EXPECT_EQ(s.right(), 5);
    EXPECT_EQ(s.bottom(), 0);
}

TEST(Rect, PointWithinExcludesEdges) {
    // The interior is x 11..39 by y 21..59. The cases probe each edge, one step past it, both
    // corners and the int extremes.
    const Rect r(10, 20, 30, 40);
    const struct {
        std::int32_t x, y;
        bool within;
    } cases[] = {
        {11, 21, true},  {39, 59, true},  {25, 40, true},  {10, 30, false},     {40, 30, false},
        {25, 20, false}, {25, 60, false}, {9, 30, false},  {41, 30, false},     {25, 19, false},
        {25, 61, false}, {10, 20, false}, {40, 60, false}, {kMin, kMin, false}, {kMax, kMax, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.PointWithin(c.x, c.y), c.within) << c.x << ", " << c.y;
    }
}

// Interior counts are worked by hand. Rect(5, 5, 4, 3) has x 6..8 and y 6..7, giving 3 x 2 = 6.
// Width or height 0 or 1 leaves nothing strictly between the edges, and negative sizes count as
// empty.
TEST(Rect, PointWithinCountsOnlyTheInterior) {
    const struct {
        Rect rect;
        int interior;
    } cases[] = {
        {Rect(0, 0, 0, 0), 0},     {Rect(5, 5, 0, 10), 0}, {Rect(5, 5, 10, 0), 0},
        {Rect(5, 5, 1, 10), 0},    {Rect(5, 5, 10, 1), 0}, {Rect(5, 5, 2, 2), 1},
        {Rect(5, 5, 2, 10), 9},    {Rect(5, 5, 4, 3), 6},  {Rect(10, 0, -5, 0), 0},
        {Rect(10, 10, -5, -5), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countPointsWithin(c.rect, -2, -2, 20, 20), c.interior)
            << c.rect.left << ", " << c.rect.top << ", " << c.rect.width << ", " << c.rect.height;
    }
    // With width 2, only x = 6 lies between edges 5 and 7.
    EXPECT_TRUE(Rect(5, 5, 2, 10).PointWithin(6, 8));
    EXPECT_FALSE(Rect(5, 5, 2, 10).PointWithin(5, 8));
    EXPECT_FALSE(Rect(5, 5, 2, 10).PointWithin(7, 8));
}

// The left edge stays fixed. From Rect(10, 0, 30, 0), setRight(25) gives width 15, while
// setRight(5) passes the left edge and flips to left 5, width 10 - 5 = 5. The old right edge is
// dropped. A start with width -5 still measures from left 10, so setRight(12) gives width 2.
TEST(Rect, SetRightAndBottomFlipPastTheOrigin) {
    const struct {
        Rect start;
        bool horizontal;
        std::int32_t edge;
        Rect expected;
    } cases[] = {
        {Rect(10, 0, 30, 0), true, 25, Rect(10, 0, 15, 0)},
        {Rect(10, 0, 30, 0), true, 5, Rect(5, 0, 5, 0)},
        {Rect(10, 0, 30, 0), true, 10, Rect(10, 0, 0, 0)},
        {Rect(10, 0, 30, 0), true, -20, Rect(-20, 0, 30, 0)},
        {Rect(10, 0, -5, 0), true, 12, Rect(10, 0, 2, 0)},
        {Rect(0, 10, 0, 30), false, 4, Rect(0, 4, 0, 6)},
        {Rect(0, 10, 0, 30), false, 50, Rect(0, 10, 0, 40)},
        {Rect(0, 10, 0, 30), false, 10, Rect(0, 10, 0, 0)},
        {Rect(7, 10, 3, 30), false, 4, Rect(7, 4, 3, 6)},
    };
    for (const auto& c : cases) {
        Rect r = c.start;
        if (c.horizontal) {
            r.setRight(c.edge);
        } else {
            r.setBottom(c.edge);
        }
        EXPECT_EQ(r, c.expected) << (c.horizontal ? "setRight(" : "setBottom(") << c.edge << ")";
        // In range, a move never leaves a negative size.
        EXPECT_GE(c.horizontal ? r.width : r.height, 0);
    }
}

// Near the 32-bit limits the stored edges wrap, but containment still uses the true edges.
TEST(Rect, ExtremeCoordinatesWrapWithoutOverflow) {
    // The right edge wraps: kMax - 5 + 100 = kMax + 95, which is stored as kMin + 94. Points up to
    // kMax still lie inside the true span.
    const Rect r(kMax - 5, 0, 100, 10);
    EXPECT_EQ(r.right(), kMin + 94);
    EXPECT_TRUE(r.PointWithin(kMax - 1, 5));
    EXPECT_TRUE(r.PointWithin(kMax, 5));
    EXPECT_FALSE(r.PointWithin(kMax - 5, 5));
    EXPECT_FALSE(r.PointWithin(kMin + 50, 5));

    // The bottom edge wraps: kMin + (-1) is stored as kMax, and a negative height contains
    // nothing.
    const Rect tall(0, kMin, 10, -1);
    EXPECT_EQ(tall.bottom(), kMax);
    EXPECT_FALSE(tall.PointWithin(5, 0));

    // Here kMin + kMax = -1, so x = -1 is the right edge and -2 is the last interior column.
    const Rect huge(kMin, kMin, kMax, kMax);
    EXPECT_EQ(huge.right(), -1);
    EXPECT_TRUE(huge.PointWithin(-2, -2));
    EXPECT_FALSE(huge.PointWithin(-1, -2));

    // These edge moves wrap the width, wrap the flipped left edge, or negate INT32_MIN (which stays
    // INT32_MIN); under the sanitizers any signed overflow here fails the run.
    const struct {
        Rect start;
        std::int32_t edge;
        Rect expected;
    } moves[] = {
        {Rect(kMax, 0, 0, 0), kMax - 10, Rect(kMax - 10, 0, 10, 0)},
        {Rect(kMin, 0, 0, 0), kMax, Rect(kMax, 0, 1, 0)},
        {Rect(kMax, 0, 0, 0), kMin, Rect(kMax, 0, 1, 0)},
        {Rect(1, 0, 0, 0), kMin, Rect(1, 0, kMax, 0)},
        {Rect(0, 0, 0, 0), kMin, Rect(kMin, 0, kMin, 0)},
        {Rect(-1, 0, 0, 0), kMax, Rect(kMax, 0, kMin, 0)},
    };
    // The new width is the edge minus left in wrapping 32-bit arithmetic, and a negative result
    // flips the rectangle. For Rect(kMin) with setRight(kMax), the difference wraps to -1, so left
    // becomes kMax and the width kMin - kMax wraps to 1.
    for (const auto& m : moves) {
        Rect horizontal = m.start;
        horizontal.setRight(m.edge);
        EXPECT_EQ(horizontal, m.expected) << "setRight(" << m.edge << ")";

        // Top and left, and height and width, are swapped, so setBottom is checked against the
        // same table turned on its side.
        Rect vertical(m.start.top, m.start.left, m.start.height, m.start.width);
        vertical.setBottom(m.edge);
        EXPECT_EQ(vertical,
                  Rect(m.expected.top, m.expected.left, m.expected.height, m.expected.width))
            << "setBottom(" << m.edge << ")";
    }
}

// A shared edge or corner counts as intersecting, and a gap of one unit does not. Rect(kMin, 15,
// -10, 5) has a wrapped right edge near kMax that would seem to span r. Its true span lies far
// left of r.
TEST(Rect, IntersectsUnlessSeparatedOnSomeSide) {
    const Rect r(10, 10, 20, 20);  // spans 10..30 both ways
    const struct {
        Rect other;
        bool intersects;
    } cases[] = {
        {Rect(15, 15, 5, 5), true},    // inside
        {Rect(0, 0, 100, 100), true},  // around
        {Rect(25, 25, 20, 20), true},  // overlapping a corner
        {Rect(30, 10, 5, 5), true},    // sharing the right edge counts
        {Rect(0, 0, 10, 10), true},    // touching a corner counts
        {Rect(0, 10, 9, 5), false},    // left of it
        {Rect(31, 10, 5, 5), false},   // right of it
        {Rect(10, 0, 5, 9), false},    // above
        {Rect(10, 31, 5, 5), false},   // below
        {Rect(40, 40, 5, 5), false},   // diagonal
        // Edges past the 32-bit limit are compared as they really are.
        {Rect(kMax - 5, 15, 10, 5), false},
        {Rect(kMin, 15, -10, 5), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.RectIntersectsWith(c.other), c.intersects)
            << c.other.left << ", " << c.other.top << ", " << c.other.width << ", "
            << c.other.height;
        // Each case is checked in both directions, so the test requires intersection to be
        // symmetric.
        EXPECT_EQ(c.other.RectIntersectsWith(r), c.intersects) << "reversed";
    }

    // A wrapped right edge would put this one left of r; its true edge reaches past it.
    const Rect wide(kMax - 5, 0, 100, 40);
    EXPECT_TRUE(wide.RectIntersectsWith(Rect(kMax - 2, 10, 1, 1)));
    EXPECT_FALSE(wide.RectIntersectsWith(r));
    // This rectangle's right edge is exactly kMax, which reaches wide's left edge at kMax - 5.
    EXPECT_TRUE(Rect(0, 0, kMax, 40).RectIntersectsWith(wide));
}
