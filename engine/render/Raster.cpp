/*
 * Cuts shapes into spans by testing pixel centres, with firstCentreAtOrAfter rounding both row and
 * column limits so the two routines agree on which pixels a shape owns. convexSpans keeps one
 * leftmost and one rightmost crossing per row, which is enough only for a convex outline;
 * polygonSpans sorts all of a row's crossings and sums their windings. Both read v[0] at once, so
 * n must be at least 1.
 */
#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>

namespace engine {

PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    // Rectangles that do not meet give an inverted result, not zeros: [0, 4) and [6, 9) give x0 =
    // 6, x1 = 4, which empty() reports.
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

void convexSpans(const PixelPoint* v, int n, const PixelRect& clip, std::vector<Span>& out)
{
    out.clear();
    double minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < n && i < 8; ++i) {
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    // A shape from y = 1.2 to 3.5 covers rows 1 and 2: row 3 has its centre exactly on the bottom
    // edge, which is out.
    const int y0 = firstCentreAtOrAfter(minY, clip.y0, clip.y1);
    const int y1 = firstCentreAtOrAfter(maxY, clip.y0, clip.y1);
    if (y0 >= y1) return;
    // An upright rectangle (most sprites): every row spans the same pixels.
    if (n == 4 && ((v[0].x == v[1].x && v[1].y == v[2].y && v[2].x == v[3].x && v[3].y == v[0].y) ||
                   (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x))) {
        const int x0 = firstCentreAtOrAfter(std::min({v[0].x, v[1].x, v[2].x, v[3].x}), clip.x0, clip.x1);
        const int x1 = firstCentreAtOrAfter(std::max({v[0].x, v[1].x, v[2].x, v[3].x}), clip.x0, clip.x1);
        if (x0 < x1)
            for (int y = y0; y < y1; ++y) out.push_back({y, x0, x1});
        return;
    }
    // Each edge visits only the rows whose centres it spans (y0 <= centre
    // < y1), widening each row's extent; a row no edge reached is empty.
    thread_local std::vector<double> left, right;
    const std::size_t rows = std::size_t(y1 - y0);
    if (left.size() < rows) {
        left.resize(rows);
        right.resize(rows);
    }
    // The buffers keep values from earlier calls, so the rows in use are reset to an inverted
    // extent that the first crossing replaces.
    constexpr double NONE = 1e300;
    std::fill_n(left.begin(), rows, NONE);
    std::fill_n(right.begin(), rows, -NONE);
    for (int i = 0; i < n && i < 8; ++i) {
        const PixelPoint& a = v[i];
        const PixelPoint& b = v[(i + 1) % n];
        // A level edge would divide by zero in the slope, and the edges beside it already supply
        // its end points.
        if (a.y == b.y) continue;
        const PixelPoint& lo = a.y < b.y ? a : b;
        const PixelPoint& hi = a.y < b.y ? b : a;
        const double slope = (hi.x - lo.x) / (hi.y - lo.y);
        // Limiting to [y0, y1) also keeps the index y - y0 inside the buffers.
        const int first = firstCentreAtOrAfter(lo.y, y0, y1), last = firstCentreAtOrAfter(hi.y, y0, y1);
        for (int y = first; y < last; ++y) {
            const double x = lo.x + (y + 0.5 - lo.y) * slope;
            double& l = left[std::size_t(y - y0)];
            double& r = right[std::size_t(y - y0)];
            l = std::min(l, x);
            r = std::max(r, x);
        }
    }
    for (int y = y0; y < y1; ++y) {
        const double l = left[std::size_t(y - y0)], r = right[std::size_t(y - y0)];
        if (l > r) continue;
        const int x0 = firstCentreAtOrAfter(l, clip.x0, clip.x1);
        const int x1 = firstCentreAtOrAfter(r, clip.x0, clip.x1);
        if (x0 < x1) out.push_back({y, x0, x1});
    }
}

void polygonSpans(const PixelPoint* v, int n, const PixelRect& clip, std::vector<Span>& out)
{
    out.clear();
    double minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < n; ++i) {
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    const int y0 = firstCentreAtOrAfter(minY, clip.y0, clip.y1);
    const int y1 = firstCentreAtOrAfter(maxY, clip.y0, clip.y1);
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    crossings.reserve(16);
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (int i = 0; i < n; ++i) {
            const PixelPoint& a = v[i];
            const PixelPoint& b = v[(i + 1) % n];
            // The half-open test counts a corner lying exactly on the centre line for one edge
            // when the outline passes through it, and never matches a level edge, so b.y - a.y is
            // not zero.
            if (a.y <= yc && yc < b.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), 1});
            else if (b.y <= yc && yc < a.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            // Crossings at 2, 4, 6, 8 with windings 1, 1, -1, -1 sum to 1, 2, 1 and give [2, 4),
            // [4, 6), [6, 8): touching spans stay separate but never overlap, so no pixel is
            // blended twice.
            winding += crossings[k].winding;
            if (winding == 0) continue;
            const int x0 = firstCentreAtOrAfter(crossings[k].x, clip.x0, clip.x1);
            const int x1 = firstCentreAtOrAfter(crossings[k + 1].x, clip.x0, clip.x1);
            if (x0 < x1) out.push_back({y, x0, x1});
        }
    }
}

} // namespace engine
