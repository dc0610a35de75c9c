#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>

namespace engine {

PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

int firstCentreAtOrAfter(double edge, int lo, int hi)
{
    double v = std::ceil(edge - 0.5);
    if (!(v > lo)) return lo;  // NaN lands here too
    if (v > hi) return hi;
    return static_cast<int>(v);
}

void convexSpans(const PixelPoint* v, int n, const PixelRect& clip, std::vector<Span>& out)
{
    out.clear();
    struct Edge {
        double y0, y1, x0, slope;  // y0 < y1; x at y0
    };
    Edge edges[8];
    int count = 0;
    double minY = v[0].y, maxY = v[0].y;
    for (int i = 0; i < n && i < 8; ++i) {
        const PixelPoint& a = v[i];
        const PixelPoint& b = v[(i + 1) % n];
        minY = std::min(minY, a.y);
        maxY = std::max(maxY, a.y);
        if (a.y == b.y) continue;
        const PixelPoint& lo = a.y < b.y ? a : b;
        const PixelPoint& hi = a.y < b.y ? b : a;
        edges[count++] = {lo.y, hi.y, lo.x, (hi.x - lo.x) / (hi.y - lo.y)};
    }
    const int y0 = firstCentreAtOrAfter(minY, clip.y0, clip.y1);
    const int y1 = firstCentreAtOrAfter(maxY, clip.y0, clip.y1);
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        double xl = 0, xr = 0;
        bool found = false;
        for (int i = 0; i < count; ++i) {
            const Edge& e = edges[i];
            if (yc < e.y0 || yc >= e.y1) continue;
            double x = e.x0 + (yc - e.y0) * e.slope;
            if (!found) {
                xl = xr = x;
                found = true;
            } else {
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
        }
        if (!found) continue;
        const int x0 = firstCentreAtOrAfter(xl, clip.x0, clip.x1);
        const int x1 = firstCentreAtOrAfter(xr, clip.x0, clip.x1);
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
            if (a.y <= yc && yc < b.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), 1});
            else if (b.y <= yc && yc < a.y)
                crossings.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].winding;
            if (winding == 0) continue;
            const int x0 = firstCentreAtOrAfter(crossings[k].x, clip.x0, clip.x1);
            const int x1 = firstCentreAtOrAfter(crossings[k + 1].x, clip.x0, clip.x1);
            if (x0 < x1) out.push_back({y, x0, x1});
        }
    }
}

} // namespace engine
