#pragma once
// Rasterising: shapes in pixel coordinates (x right, y down) cut into
// spans, one run of pixels a row. One rule everywhere: a pixel belongs to a
// shape when its centre lies inside (left and top edges in, right and
// bottom edges out), so shapes that share an edge neither overlap nor
// leave gaps.

#include <cstdint>
#include <vector>

namespace engine {

struct PixelPoint {
    double x, y;
};

// Pixel rectangle, half-open: [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

// First pixel whose centre is at or right of / below `edge`, kept within
// [lo, hi] before the conversion to int (coordinates may be far off the
// canvas; NaN gives lo).
inline int firstCentreAtOrAfter(double edge, int lo, int hi)
{
    // ceil(edge - 0.5) without a library call (the baseline instruction
    // set has no rounding instruction); clamped first, so it fits an int.
    const double t = edge - 0.5;
    if (!(t > lo)) return lo;  // NaN lands here too
    if (t > hi) return hi;
    int v = static_cast<int>(t);
    return double(v) < t ? v + 1 : v;
}

struct Span {
    int y, x0, x1;  // pixels [x0, x1) of row y
};

// Replaces `out` with the spans, top row first, of a convex polygon of at
// most 8 corners, within `clip`.
void convexSpans(const PixelPoint* v, int n, const PixelRect& clip, std::vector<Span>& out);
// The same for any polygon under the non-zero winding rule (a row may
// hold several spans).
void polygonSpans(const PixelPoint* v, int n, const PixelRect& clip, std::vector<Span>& out);

} // namespace engine
