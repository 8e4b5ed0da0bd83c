#pragma once

#include <cstdint>

// The program's integer rectangle: top-left corner plus size, with computed right and bottom edges.
// Width and height are stored as given, so they may be negative.
//
// Overflow: the fields are 32-bit and right/bottom are 32-bit values too, so their getters and the
// setters' size arithmetic wrap around (two's complement) instead of overflowing; the comparisons
// in PointWithin and RectIntersectsWith widen to 64 bits, so a rectangle near the limits is still
// tested against its true edges.
class Rect {
  public:
    Rect(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h);
    virtual ~Rect() = default;
    Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    // Strict containment: a point on any edge is outside.
    virtual bool PointWithin(std::int32_t x, std::int32_t y) const;
    virtual bool RectIntersectsWith(const Rect& other) const;
    virtual void Set(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h);

    std::int32_t right() const;
    std::int32_t bottom() const;
    // Moves the right (bottom) edge; a new edge before left (top) flips the rectangle so that its
    // width (height) is never negative afterwards.
    void setRight(std::int32_t v);
    void setBottom(std::int32_t v);

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};
