/*
 * Implements Rect's edge tests and edge setters. The getters and setters wrap in 32 bits through
 * unsigned arithmetic, while the tests compare 64-bit far edges. A rectangle at left 2147483000
 * with width 1000 is therefore tested against its true right edge, 2147484000, even though right()
 * wraps.
 */
#include "Rect.h"

namespace {

// Two's-complement arithmetic without signed overflow: the sum is formed in unsigned 32 bits and
// converted back, which C++20 defines as modular.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The true far edge, which a 32-bit right() or bottom() cannot always hold.
std::int64_t farEdge(std::int32_t start, std::int32_t size) {
    return static_cast<std::int64_t>(start) + size;
}

}  // namespace

Rect::Rect(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) {
    Set(l, t, w, h);
}

// Strict on all four sides: for Rect(0,0,10,10), (5,5) is within, but (0,5) and (10,5) are not. A
// zero or negative size holds no point.
bool Rect::PointWithin(std::int32_t x, std::int32_t y) const {
    return left < x && x < farEdge(left, width) && top < y && y < farEdge(top, height);
}

// Unlike PointWithin, touching counts: Rect(0,0,10,10) and Rect(10,0,5,5) intersect, since 10 < 10
// is false.
bool Rect::RectIntersectsWith(const Rect& other) const {
    const bool otherIsLeft = farEdge(other.left, other.width) < left;
    const bool otherIsBelow = farEdge(top, height) < other.top;
    const bool otherIsAbove = farEdge(other.top, other.height) < top;
    const bool otherIsRight = farEdge(left, width) < other.left;
    return !(otherIsLeft || otherIsBelow || otherIsAbove || otherIsRight);
}

void Rect::Set(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) {
    left = l;
    top = t;
    width = w;
    height = h;
}

std::int32_t Rect::right() const {
    return wrappingAdd(left, width);
}

std::int32_t Rect::bottom() const {
    return wrappingAdd(top, height);
}

// With left 10, setRight(4) gives width -6, which then becomes left 4 and width 6.
void Rect::setRight(std::int32_t v) {
    width = wrappingSub(v, left);
    if (width < 0) {
        left = wrappingAdd(left, width);
        width = wrappingSub(0, width);
    }
}

void Rect::setBottom(std::int32_t v) {
    height = wrappingSub(v, top);
    if (height < 0) {
        top = wrappingAdd(top, height);
        height = wrappingSub(0, height);
    }
}
