#pragma once
// Paints a Look at a resolution: the shape filled in its colour and style,
// a darker rim, the shape's details in the second colour, then the label.
// Edges are anti-aliased from exact signed distances, so every size and
// both resolutions come out clean.

#include "tools/assetgen/Bitmap.h"
#include "tools/assetgen/LabelPainter.h"
#include "tools/assetgen/Look.h"

namespace assetgen {

class ShapePainter {
public:
    // Pixel size of a look at pixelsPerPoint (at least 1 x 1).
    static void pixelSize(const Look& look, double pixelsPerPoint, int& width, int& height);
    // labels may be null (no label is written).
    static Bitmap paint(const Look& look, double pixelsPerPoint, const LabelPainter* labels);
};

} // namespace assetgen
