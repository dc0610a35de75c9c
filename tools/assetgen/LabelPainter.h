#pragma once
// Writes a short name on a picture with FreeType: centred in a box, shrunk
// (or broken onto two lines) until it fits, drawn in one colour over a
// thicker outline in another so it stays legible on any fill.
//
// A FreeType face is not safe to share between threads: every worker makes
// its own painter over the same font bytes.

#include "tools/assetgen/Bitmap.h"
#include "tools/assetgen/Look.h"

#include <memory>
#include <string>
#include <vector>

namespace assetgen {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, y down
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

class LabelPainter {
public:
    // fontData must outlive the painter.
    explicit LabelPainter(const std::vector<unsigned char>& fontData);
    ~LabelPainter();
    LabelPainter(const LabelPainter&) = delete;
    LabelPainter& operator=(const LabelPainter&) = delete;

    bool ok() const;
    // Premultiplied float canvas of the bitmap's size is not needed: the
    // label is composited straight into `target` (straight RGBA8).
    void paint(Bitmap& target, const std::string& text, const Box& box, const Rgba& fill, const Rgba& outline,
               double maxSize) const;
    // Width in pixels of one line at a pixel size (tests, layout).
    double measure(const std::string& text, double size) const;

private:
    struct Face;
    std::unique_ptr<Face> _face;
};

// UTF-8 to code points; a broken sequence gives U+FFFD.
std::vector<unsigned> decodeUtf8(const std::string& text);

} // namespace assetgen
