// Renderer state and the set-up of each draw: mapping design points to
// pixels, clip rectangles, alpha masks, the texel map of a quad. Shapes are
// cut into spans by Raster.h and each span is filled by a loop from the
// table of the instruction-set level in force (SpanKernels.h).
//
// A textured quad maps pixel centres back to texel coordinates with an
// affine map worked out once per quad (in doubles) and turned into fixed
// point: 32.32 for where each row starts, 16.16 for the step along a row.
// A row's start is then integer arithmetic only, and a pixel's coordinates
// depend on its row and column alone, not on where a clip or a span cut
// the row.
//
// The common cases (source over, straight alpha over or additive, every
// channel written, no mask) blend in place; every other case fetches the
// span's source pixels into a row buffer and combines them under the blend
// pair, the mask and the colour-write mask. Both give the same pixels.

#include "engine/render/SoftwareRenderer.h"

#include "engine/base/Log.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/BandWorkers.h"
#include "engine/render/PixelMath.h"
#include "engine/render/SpanKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

inline std::uint8_t toByte(float v)
{
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

std::uint32_t writeMaskFor(ColorMask m)
{
    return (m.r ? 0x000000FFu : 0) | (m.g ? 0x0000FF00u : 0) | (m.b ? 0x00FF0000u : 0) | (m.a ? 0xFF000000u : 0);
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool nearUnit(double v) { return std::fabs(std::fabs(v) - 1.0) < 1e-3; }
bool nearZero(double v) { return std::fabs(v) < 1e-3; }

// The span loop of a blend pair: source over, straight alpha over,
// additive, and a plain copy (as SpanBlend::Store); -1 for the others.
int spanBlendOf(BlendFunc bf)
{
    if (bf == BlendFunc::ALPHA_PREMULTIPLIED) return int(SpanBlend::Over);
    if (bf == BlendFunc::ALPHA_NON_PREMULTIPLIED) return int(SpanBlend::Alpha);
    if (bf == BlendFunc::ADDITIVE) return int(SpanBlend::Additive);
    if (bf == BlendFunc::DISABLE) return int(SpanBlend::Store);
    return -1;
}

// Source pixels combined onto a span under any pair, an optional mask row
// and a colour-write mask.
void combineAny(const SpanKernels& k, std::uint8_t* dst, const std::uint32_t* src, int count,
                const std::uint8_t* mask, BlendFunc bf, std::uint32_t writeMask)
{
    const int kind = spanBlendOf(bf);
    if (kind >= 0) {
        k.combine[kind](dst, src, count, mask, writeMask);
        return;
    }
    for (int i = 0; i < count; ++i, dst += 4) {
        if (mask && !mask[i]) continue;
        std::uint32_t d = pixel::load(dst);
        std::uint32_t r = pixel::blendAny(src[i], d, bf);
        pixel::store(dst, (r & writeMask) | (d & ~writeMask));
    }
}

// A constant source under a pair whose factors do not read the
// destination's alpha: result = s * fs + d * fd with both factors fixed.
bool solidFactors(std::uint32_t s, BlendFunc bf, std::uint32_t& sourceTerm, std::uint32_t& dstFactor)
{
    auto readsDst = [](BlendFactor f) { return f == BlendFactor::DstAlpha || f == BlendFactor::OneMinusDstAlpha; };
    if (readsDst(bf.src) || readsDst(bf.dst)) return false;
    std::uint32_t sa = pixel::alphaOf(s);
    sourceTerm = pixel::scale(s, pixel::factorValue(bf.src, sa, 0));
    dstFactor = pixel::factorValue(bf.dst, sa, 0);
    return true;
}

// Pixel centres -> texel coordinates of one affine piece in fixed point.
// Row y starts (at column originX) at (u + y * uy, v + y * vy) in 32.32;
// along the row coordinates step by (dU, dV) in 16.16.
struct TexelMap {
    std::int64_t u = 0, v = 0, uy = 0, vy = 0;
    std::int32_t dU = 0, dV = 0;
    int originX = 0;

    // 16.16 coordinates at the centre of pixel (x, y), kept within 16384
    // texels either side (the sampled range is clamped anyway).
    void at(int x, int y, std::int32_t& U, std::int32_t& V) const
    {
        constexpr std::int64_t LIMIT = std::int64_t(16384) << 16;
        std::int64_t dx = std::int64_t(x) - originX;
        std::int64_t uu = ((u + y * uy) >> 16) + dx * dU, vv = ((v + y * vy) >> 16) + dx * dV;
        U = std::int32_t(std::clamp(uu, -LIMIT, LIMIT));
        V = std::int32_t(std::clamp(vv, -LIMIT, LIMIT));
    }
};

// llround without a library call (the baseline instruction set has no
// rounding instruction); v is already within int64.
std::int64_t roundToInt64(double v)
{
    std::int64_t r = std::int64_t(v);  // toward zero
    if (v >= 0) return v - double(r) >= 0.5 ? r + 1 : r;
    return double(r) - v >= 0.5 ? r - 1 : r;
}

std::int64_t toFixed32(double v, double limit) { return roundToInt64(std::clamp(v, -limit, limit) * 4294967296.0); }

} // namespace

// A call recorded for a banded frame, replayed by every band.
struct SoftwareRenderer::Command {
    enum Kind : std::uint8_t { DrawQuad, DrawPolygon, SetColorMask, PushClip, PopClip, BeginMask, EndMask, PopMask, Clear };
    explicit Command(Kind k) : kind(k) {}
    Kind kind;
    RefPtr<Texture2D> texture;  // kept alive until the bands are done
    Quad quad{};
    Color4B color;
    Color4F fill;
    BlendFunc blend;
    ColorMask colorMask;
    Rect rect;
    float threshold = 1;
    bool inverted = false;
    int first = 0, count = 0;  // polygon corners in the recorded points
};

// Construction -------------------------------------------------------------------

SoftwareRenderer::SoftwareRenderer(int width, int height) { resize(width, height); }

SoftwareRenderer::SoftwareRenderer(Texture2D* target)
{
    if (!target) {
        log("SoftwareRenderer: no target texture");
        return;
    }
    int w = target->getPixelsWide(), h = target->getPixelsHigh();
    if (w <= 0 || h <= 0 || w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE ||
        target->getPixels().size() != std::size_t(w) * std::size_t(h) * 4) {
        log("SoftwareRenderer: target texture of %dx%d refused", w, h);
        return;
    }
    _target = target;
    _width = w;
    _height = h;
    float scale = target->getScale() > 0 ? target->getScale() : 1.0f;
    _mapping.scaleX = _mapping.scaleY = scale;
}

SoftwareRenderer::SoftwareRenderer(std::uint8_t* canvas, int width, int height, int y0, int y1)
    : _width(width), _height(height), _borrowed(canvas), _bandY0(y0), _bandY1(y1)
{
}

SoftwareRenderer::~SoftwareRenderer() = default;

bool SoftwareRenderer::resize(int width, int height)
{
    if (_target) {
        log("SoftwareRenderer::resize: a texture target keeps its size");
        return false;
    }
    _clips.clear();
    _masks.clear();
    _spareMasks.clear();
    _stencil = StencilRecording{};
    _bands.clear();  // their rows follow the height
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        log("SoftwareRenderer: canvas of %dx%d refused (largest side allowed: %d)", width, height, MAX_TEXTURE_SIDE);
        _width = _height = 0;
        _canvas.clear();
        return false;
    }
    _width = width;
    _height = height;
    _canvas.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return true;
}

void SoftwareRenderer::setDesignMapping(float scaleX, float scaleY, const Vec2& visibleOrigin)
{
    _mapping.set("SoftwareRenderer", scaleX, scaleY, visibleOrigin);
}

void SoftwareRenderer::useDirectorMapping() { _mapping.setFromDirector("SoftwareRenderer"); }

Vec2 SoftwareRenderer::pointToPixel(const Vec2& p) const { return _mapping.pointToPixel(p, _height); }

float SoftwareRenderer::pixelsPerPoint() const { return _mapping.pixelsPerPoint(); }

std::uint8_t* SoftwareRenderer::pixels()
{
    if (_borrowed) return _borrowed;
    if (_target) return _target->getMutableData();
    return _canvas.data();
}

const std::uint8_t* SoftwareRenderer::getPixels() const
{
    if (_target) return _target->getData();
    return _canvas.data();
}

void SoftwareRenderer::touched()
{
    if (_target) _target->markChanged();
}

std::uint32_t SoftwareRenderer::pixelAt(int x, int y) const
{
    Color4B c = colorAt(x, y);
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

Color4B SoftwareRenderer::colorAt(int x, int y) const
{
    if (!isValid() || x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    std::uint32_t p = pixel::load(getPixels() + (std::size_t(y) * _width + x) * 4);
    return Color4B(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
}

std::vector<std::uint8_t> SoftwareRenderer::toStraightRGBA(bool opaque) const
{
    std::vector<std::uint8_t> out(std::size_t(_width) * _height * 4);
    const std::uint8_t* in = getPixels();
    for (std::size_t i = 0; i < out.size(); i += 4) {
        std::uint8_t a = in[i + 3];
        if (opaque) {
            // What a display shows: the premultiplied colour over black.
            out[i] = in[i];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i + 2];
            out[i + 3] = 255;
        } else if (a == 0) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
        } else {
            for (int c = 0; c < 3; ++c) out[i + c] = std::uint8_t(std::min(255, (in[i + c] * 255 + a / 2) / a));
            out[i + 3] = a;
        }
    }
    return out;
}

bool SoftwareRenderer::saveToPNG(const std::string& path, bool opaque) const
{
    if (!isValid()) {
        log("SoftwareRenderer::saveToPNG: nothing to save to %s", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> rgba = toStraightRGBA(opaque);
    Image image;
    if (!image.initWithRGBA(_width, _height, std::move(rgba))) return false;
    return image.saveToPNG(path);
}

// Whole-target operations ------------------------------------------------------------

void SoftwareRenderer::clear(Color4F color)
{
    if (!isValid()) return;
    if (_recording) {
        Command c{Command::Clear};
        c.fill = color;
        _commands.push_back(std::move(c));
        return;
    }
    std::uint32_t c = pixel::pack(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
    const int y0 = _borrowed ? _bandY0 : 0, y1 = _borrowed ? _bandY1 : _height;
    std::uint8_t* p = pixels() + std::size_t(y0) * _width * 4;
    std::size_t n = std::size_t(_width) * (y1 - y0);
    if (c == 0) {
        std::memset(p, 0, n * 4);
    } else {
        spanKernels().fill(p, n, c);
    }
    touched();
}

void SoftwareRenderer::resetState()
{
    _clips.clear();
    while (!_masks.empty()) popMask();
    _stencil = StencilRecording{};
    _colorMask = ColorMask();
}

void SoftwareRenderer::drawTree(Node* root, Color4F background)
{
    resetState();
    if (_threads > 1 && !_target && !_borrowed && isValid() && _height >= 2 * _threads) {
        drawBanded(root, background);
        return;
    }
    clear(background);
    if (root && isValid()) root->visit(*this, AffineTransform::identity());
}

void SoftwareRenderer::setThreads(int threads)
{
    _threads = std::clamp(threads, 1, 64);
    _bands.clear();
}

// The tree's calls are recorded, then every band replays them into its own
// rows. A band computes each of its pixels exactly as one renderer would:
// a pixel's texel coordinates depend on its row and column only, and a
// mask's rows on the stencil's same rows.
void SoftwareRenderer::drawBanded(Node* root, Color4F background)
{
    _commands.clear();
    _recordedPoints.clear();
    _recording = true;
    clear(background);
    if (root) root->visit(*this, AffineTransform::identity());
    _recording = false;
    resetState();

    if (int(_bands.size()) != _threads) {
        _bands.clear();
        for (int b = 0; b < _threads; ++b) {
            int y0 = _height * b / _threads, y1 = _height * (b + 1) / _threads;
            _bands.emplace_back(new SoftwareRenderer(_canvas.data(), _width, _height, y0, y1));
        }
    }
    for (auto& band : _bands) {
        band->_borrowed = _canvas.data();
        band->_mapping = _mapping;
    }
    BandWorkers::shared().run(_threads, _threads, [&](int b) { _bands[b]->replay(_commands, _recordedPoints); });
    _commands.clear();
}

void SoftwareRenderer::replay(const std::vector<Command>& commands, const std::vector<Vec2>& points)
{
    resetState();
    for (const Command& c : commands) {
        switch (c.kind) {
        case Command::DrawQuad: drawQuad(*c.texture, c.quad, c.color, c.blend); break;
        case Command::DrawPolygon: drawPolygon(points.data() + c.first, c.count, c.fill, c.blend); break;
        case Command::SetColorMask: setColorMask(c.colorMask); break;
        case Command::PushClip: pushClipRect(c.rect); break;
        case Command::PopClip: popClipRect(); break;
        case Command::BeginMask: beginMask(c.threshold); break;
        case Command::EndMask: endMask(c.inverted); break;
        case Command::PopMask: popMask(); break;
        case Command::Clear: clear(c.fill); break;
        }
    }
    resetState();
}

void SoftwareRenderer::setColorMask(ColorMask mask)
{
    _colorMask = mask;
    if (_recording) {
        Command c{Command::SetColorMask};
        c.colorMask = mask;
        _commands.push_back(std::move(c));
    }
}

// Clipping -----------------------------------------------------------------------

SoftwareRenderer::PixelRect SoftwareRenderer::currentClip() const
{
    PixelRect r{0, 0, _width, _height};
    if (_borrowed) r = PixelRect{0, _bandY0, _width, _bandY1};
    if (!_clips.empty()) r = intersect(r, _clips.back());
    if (!_masks.empty()) r = intersect(r, _masks.back().bounds);
    return r;
}

void SoftwareRenderer::pushClipRect(const Rect& worldRect)
{
    if (_recording) {
        Command c{Command::PushClip};
        c.rect = worldRect;
        _commands.push_back(std::move(c));
        return;
    }
    Vec2 a = pointToPixel(worldRect.origin);
    Vec2 b = pointToPixel(Vec2(worldRect.getMaxX(), worldRect.getMaxY()));
    PixelRect r;
    r.x0 = firstCentreAtOrAfter(std::min(a.x, b.x), -1, _width + 1);
    r.x1 = firstCentreAtOrAfter(std::max(a.x, b.x), -1, _width + 1);
    r.y0 = firstCentreAtOrAfter(std::min(a.y, b.y), -1, _height + 1);
    r.y1 = firstCentreAtOrAfter(std::max(a.y, b.y), -1, _height + 1);
    if (worldRect.size.width < 0 || worldRect.size.height < 0) r = PixelRect{};
    PixelRect outer = _clips.empty() ? PixelRect{0, 0, _width, _height} : _clips.back();
    _clips.push_back(intersect(outer, r));
}

void SoftwareRenderer::popClipRect()
{
    if (_recording) {
        _commands.push_back(Command{Command::PopClip});
        return;
    }
    if (_clips.empty()) {
        if (speaks()) log("SoftwareRenderer::popClipRect: no clip to pop");
        return;
    }
    _clips.pop_back();
}

// Masks --------------------------------------------------------------------------------

SoftwareRenderer::MaskLayer* SoftwareRenderer::activeMask() { return _masks.empty() ? nullptr : &_masks.back(); }

SoftwareRenderer::MaskLayer SoftwareRenderer::takeMaskBuffer()
{
    // A used buffer is zero outside its bounds, so only those rows need
    // clearing; a full-frame clear per clipping node would cost more than
    // most stencils.
    const std::size_t size = std::size_t(_width) * std::size_t(maskRows());
    MaskLayer layer;
    if (!_spareMasks.empty()) {
        layer = std::move(_spareMasks.back());
        _spareMasks.pop_back();
    }
    if (layer.bits.size() != size) {
        layer.bits.assign(size, 0);
    } else if (!layer.bounds.empty()) {
        const PixelRect& b = layer.bounds;
        for (int y = b.y0; y < b.y1; ++y)
            std::memset(layer.bits.data() + maskIndex(b.x0, y), 0, std::size_t(b.x1 - b.x0));
    }
    layer.bounds = PixelRect{};
    return layer;
}

void SoftwareRenderer::beginMask(float alphaThreshold)
{
    if (!isValid()) return;
    if (_recording) {
        Command c{Command::BeginMask};
        c.threshold = alphaThreshold;
        _commands.push_back(std::move(c));
        return;
    }
    if (_stencil.depth++ > 0) {
        // A clipping node inside a stencil: its own stencil only adds to the
        // mask being recorded.
        return;
    }
    _stencil.threshold = std::isnan(alphaThreshold) ? 1.0f : alphaThreshold;
    _stencil.mask = takeMaskBuffer();
    _stencil.mask.bounds = PixelRect{_width, _height, 0, 0};
}

void SoftwareRenderer::endMask(bool inverted)
{
    if (_recording) {
        Command c{Command::EndMask};
        c.inverted = inverted;
        _commands.push_back(std::move(c));
        return;
    }
    if (_stencil.depth == 0) {
        if (isValid() && speaks()) log("SoftwareRenderer::endMask: no mask begun");
        return;
    }
    if (--_stencil.depth > 0) return;

    MaskLayer result = takeMaskBuffer();

    const MaskLayer* outer = activeMask();
    PixelRect region = outer ? outer->bounds : PixelRect{0, 0, _width, _height};
    if (_borrowed) region = intersect(region, PixelRect{0, _bandY0, _width, _bandY1});
    if (!inverted) region = intersect(region, _stencil.mask.bounds);
    if (!region.empty()) {
        for (int y = region.y0; y < region.y1; ++y) {
            std::size_t row = maskIndex(0, y);
            const std::uint8_t* def = _stencil.mask.bits.data() + row;
            const std::uint8_t* out = outer ? outer->bits.data() + row : nullptr;
            std::uint8_t* dst = result.bits.data() + row;
            for (int x = region.x0; x < region.x1; ++x) {
                std::uint8_t v = std::uint8_t(def[x] ^ (inverted ? 1 : 0));
                if (out) v &= out[x];
                dst[x] = v;
            }
        }
        result.bounds = region;
    } else {
        result.bounds = PixelRect{};
    }
    _spareMasks.push_back(std::move(_stencil.mask));
    _stencil.mask = MaskLayer{};
    _masks.push_back(std::move(result));
}

void SoftwareRenderer::popMask()
{
    if (_recording) {
        _commands.push_back(Command{Command::PopMask});
        return;
    }
    if (_masks.empty()) {
        if (isValid() && speaks()) log("SoftwareRenderer::popMask: no mask to pop");
        return;
    }
    _spareMasks.push_back(std::move(_masks.back()));
    _masks.pop_back();
    if (_spareMasks.size() > 4) _spareMasks.erase(_spareMasks.begin());
}

// Drawing ----------------------------------------------------------------------------

bool SoftwareRenderer::checkTexture(const Texture2D& texture)
{
    const char* problem = textureProblem(texture, _target.get());
    if (!problem) return true;
    if (_lastRefused != &texture) {
        log("SoftwareRenderer: texture of %dx%d not drawn: %s", texture.getPixelsWide(), texture.getPixelsHigh(), problem);
        _lastRefused = &texture;
    }
    return false;
}


void SoftwareRenderer::recordCoverage(const Span& sp)
{
    PixelRect& b = _stencil.mask.bounds;
    b.x0 = std::min(b.x0, sp.x0);
    b.x1 = std::max(b.x1, sp.x1);
    b.y0 = std::min(b.y0, sp.y);
    b.y1 = std::max(b.y1, sp.y + 1);
}

void SoftwareRenderer::drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend)
{
    if (!isValid() || !checkTexture(texture)) return;
    if (_recording) {
        Command c{Command::DrawQuad};
        c.texture = const_cast<Texture2D*>(&texture);
        c.quad = quad;
        c.color = color;
        c.blend = blend;
        _commands.push_back(std::move(c));
        return;
    }
    const bool defining = _stencil.depth > 0;
    if (!defining && color.a == 0 && blend == BlendFunc::ALPHA_PREMULTIPLIED) return;

    const Vec2 corners[4] = {quad.bl, quad.br, quad.tr, quad.tl};
    const Vec2 uvs[4] = {quad.uvBL, quad.uvBR, quad.uvTR, quad.uvTL};
    PixelPoint px[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = pointToPixel(corners[i]);
        px[i] = {p.x, p.y};
        if (!std::isfinite(px[i].x) || !std::isfinite(px[i].y)) return;
    }

    const int tw = texture.getPixelsWide(), th = texture.getPixelsHigh();
    Sampling base;
    base.texels = texture.getData();
    base.width = tw;
    if (_scratch.size() < std::size_t(tw) + 64) _scratch.resize(std::size_t(tw) + 64);
    base.scratch = _scratch.data();
    base.scratchSize = int(_scratch.size());
    {
        double minU = uvs[0].x, maxU = uvs[0].x, minV = uvs[0].y, maxV = uvs[0].y;
        for (int i = 1; i < 4; ++i) {
            minU = std::min<double>(minU, uvs[i].x);
            maxU = std::max<double>(maxU, uvs[i].x);
            minV = std::min<double>(minV, uvs[i].y);
            maxV = std::max<double>(maxV, uvs[i].y);
        }
        // Whole texels covered, give or take a rounding error; within
        // [-1, n] a truncation stands in for floor before the clamp.
        auto lo = [](double v, int n) { return clampInt(int(std::clamp(v + 1e-3, -1.0, double(n))), 0, n - 1); };
        auto hi = [](double v, int n) {
            double c = std::clamp(v - 1e-3, -1.0, double(n));
            int up = int(c);
            if (double(up) < c) ++up;  // ceil
            return clampInt(up - 1, 0, n - 1);
        };
        base.bx0 = lo(minU, tw);
        base.bx1 = std::max(base.bx0, hi(maxU, tw));
        base.by0 = lo(minV, th);
        base.by1 = std::max(base.by0, hi(maxV, th));
    }

    pixel::Modulation mod;
    mod.a = color.a;
    mod.r = (std::uint32_t(color.r) * color.a + 127) / 255;
    mod.g = (std::uint32_t(color.g) * color.a + 127) / 255;
    mod.b = (std::uint32_t(color.b) * color.a + 127) / 255;
    const bool modulating = !mod.identity();

    const PixelRect clip = currentClip();
    if (clip.empty()) return;
    const std::uint32_t writeMask = writeMaskFor(_colorMask);
    if (!defining && writeMask == 0) return;
    MaskLayer* mask = defining ? nullptr : activeMask();
    const bool plain = !defining && !mask && writeMask == 0xFFFFFFFFu;
    const int blendKind = spanBlendOf(blend);
    const bool direct = plain && blendKind >= 0 && blendKind != int(SpanBlend::Store);
    std::uint8_t* canvas = pixels();
    const std::size_t rowBytes = std::size_t(_width) * 4;
    if (_row.size() < std::size_t(_width)) _row.resize(_width);
    const SpanKernels& k = spanKernels();

    // One affine piece: the whole quad when it is a parallelogram (every
    // quad under an affine transform is), else two triangles.
    auto drawPiece = [&](const PixelPoint* p, const Vec2* t, int n) {
        double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y;
        double e2x = p[n - 1].x - p[0].x, e2y = p[n - 1].y - p[0].y;
        double det = e1x * e2y - e2x * e1y;
        if (std::fabs(det) < 1e-9) return;
        double f1x = double(t[1].x) - t[0].x, f1y = double(t[1].y) - t[0].y;
        double f2x = double(t[n - 1].x) - t[0].x, f2y = double(t[n - 1].y) - t[0].y;
        const double dudx = (f1x * e2y - f2x * e1y) / det, dudy = (f2x * e1x - f1x * e2x) / det;
        const double dvdx = (f1y * e2y - f2y * e1y) / det, dvdy = (f2y * e1x - f1y * e2x) / det;
        const double u0 = t[0].x - dudx * p[0].x - dudy * p[0].y;
        const double v0 = t[0].y - dvdx * p[0].x - dvdy * p[0].y;
        Sampling s = base;
        // Texels land 1:1 on pixels (moved, flipped or turned by quarter
        // turns only): copy them exactly instead of blurring.
        bool oneToOne = (nearUnit(dudx) && nearZero(dudy) && nearZero(dvdx) && nearUnit(dvdy)) ||
                        (nearZero(dudx) && nearUnit(dudy) && nearUnit(dvdx) && nearZero(dvdy));
        s.bilinear = texture.isSmooth() && !oneToOne;

        TexelMap map;
        double minX = p[0].x;
        for (int i = 1; i < n; ++i) minX = std::min(minX, p[i].x);
        map.originX = firstCentreAtOrAfter(minX, -16384, 16384);
        // Texel centres sit at i + 0.5: bilinear weights count from there.
        const double half = s.bilinear ? 0.5 : 0.0;
        constexpr double FAR = double(1 << 24), STEP = 16384.0;
        map.u = toFixed32(u0 + dudx * (map.originX + 0.5) + dudy * 0.5 - half, FAR);
        map.v = toFixed32(v0 + dvdx * (map.originX + 0.5) + dvdy * 0.5 - half, FAR);
        map.uy = toFixed32(dudy, STEP);
        map.vy = toFixed32(dvdy, STEP);
        map.dU = std::int32_t(roundToInt64(std::clamp(dudx, -STEP, STEP) * 65536.0));
        map.dV = std::int32_t(roundToInt64(std::clamp(dvdx, -STEP, STEP) * 65536.0));
        s.dU = map.dU;
        s.dV = map.dV;
        const bool rowsInOrder = !s.bilinear && s.dU == 65536 && s.dV == 0;

        // Upright bilinear quads blend each texel row pair once a span
        // (unless squeezed to under half size, where most of that work
        // would go to columns no pixel reads).
        const bool alongRow = s.bilinear && s.dV == 0 && std::abs(s.dU) <= 2 * 65536;
        auto kernelFor = [&](int kind) {
            return alongRow ? k.alongRow[modulating][kind] : k.textured[s.bilinear][modulating][kind];
        };
        const TexturedSpanFn blendIn = direct ? kernelFor(blendKind) : nullptr;
        const TexturedSpanFn fetch = kernelFor(int(SpanBlend::Store));
        convexSpans(p, n, clip, _spans);
        for (const Span& sp : _spans) {
            const int count = sp.x1 - sp.x0;
            std::uint8_t* dst = canvas + std::size_t(sp.y) * rowBytes + std::size_t(sp.x0) * 4;
            std::int32_t U, V;
            map.at(sp.x0, sp.y, U, V);
            // Rows are read straight only where the whole span lies inside
            // the texel rectangle (edges may round a texel beyond it).
            const int ix = U >> 16, iy = V >> 16;
            s.contiguous = rowsInOrder && ix >= s.bx0 && ix + count - 1 <= s.bx1 && iy >= s.by0 && iy <= s.by1;
            if (blendIn) {
                blendIn(dst, nullptr, count, s, U, V, mod);
                continue;
            }
            std::uint32_t* src = _row.data();
            fetch(nullptr, src, count, s, U, V, mod);
            if (defining) {
                std::uint8_t* bits = _stencil.mask.bits.data() + maskIndex(sp.x0, sp.y);
                const bool all = _stencil.threshold >= 1.0f;
                const float limit = _stencil.threshold * 255.0f;
                bool any = false;
                for (int i = 0; i < count; ++i) {
                    if (all || float(src[i] >> 24) > limit) {
                        bits[i] = 1;
                        any = true;
                    }
                }
                if (any) recordCoverage(sp);
                continue;
            }
            const std::uint8_t* maskRow = mask ? mask->bits.data() + maskIndex(sp.x0, sp.y) : nullptr;
            combineAny(k, dst, src, count, maskRow, blend, writeMask);
        }
    };

    // Corners in drawing order: bl, br, tr, tl.
    double gapX = px[2].x - (px[1].x + px[3].x - px[0].x);
    double gapY = px[2].y - (px[1].y + px[3].y - px[0].y);
    double gapU = double(uvs[2].x) - (double(uvs[1].x) + uvs[3].x - uvs[0].x);
    double gapV = double(uvs[2].y) - (double(uvs[1].y) + uvs[3].y - uvs[0].y);
    if (std::fabs(gapX) < 0.01 && std::fabs(gapY) < 0.01 && std::fabs(gapU) < 0.01 && std::fabs(gapV) < 0.01) {
        drawPiece(px, uvs, 4);
    } else {
        const PixelPoint a[3] = {px[0], px[1], px[2]};
        const Vec2 ta[3] = {uvs[0], uvs[1], uvs[2]};
        const PixelPoint b[3] = {px[0], px[2], px[3]};
        const Vec2 tb[3] = {uvs[0], uvs[2], uvs[3]};
        drawPiece(a, ta, 3);
        drawPiece(b, tb, 3);
    }
    if (!defining) touched();
}

void SoftwareRenderer::drawPolygon(const Vec2* points, int count, Color4F fill, BlendFunc blend)
{
    if (!isValid() || !points || count < 3) return;
    if (_recording) {
        Command c{Command::DrawPolygon};
        c.first = int(_recordedPoints.size());
        c.count = count;
        c.fill = fill;
        c.blend = blend;
        _recordedPoints.insert(_recordedPoints.end(), points, points + count);
        _commands.push_back(std::move(c));
        return;
    }
    const bool defining = _stencil.depth > 0;
    std::vector<PixelPoint> px(count);
    for (int i = 0; i < count; ++i) {
        Vec2 p = pointToPixel(points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        px[i] = {p.x, p.y};
    }
    const PixelRect clip = currentClip();
    if (clip.empty()) return;

    if (defining) {
        if (_stencil.threshold < 1.0f && !(std::clamp(fill.a, 0.0f, 1.0f) > _stencil.threshold)) return;
        polygonSpans(px.data(), count, clip, _spans);
        for (const Span& sp : _spans) {
            std::memset(_stencil.mask.bits.data() + maskIndex(sp.x0, sp.y), 1, std::size_t(sp.x1 - sp.x0));
            recordCoverage(sp);
        }
        return;
    }

    const std::uint32_t writeMask = writeMaskFor(_colorMask);
    if (writeMask == 0) return;
    const std::uint32_t source = pixel::pack(toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a));
    MaskLayer* mask = activeMask();
    std::uint8_t* canvas = pixels();
    const std::size_t rowBytes = std::size_t(_width) * 4;
    const bool plain = !mask && writeMask == 0xFFFFFFFFu;
    const bool opaqueCopy = plain && (blend == BlendFunc::DISABLE ||
                                      ((source >> 24) == 255 && (blend == BlendFunc::ALPHA_PREMULTIPLIED ||
                                                                 blend == BlendFunc::ALPHA_NON_PREMULTIPLIED)));
    std::uint32_t sourceTerm = 0, dstFactor = 0;
    const bool solid = plain && !opaqueCopy && solidFactors(source, blend, sourceTerm, dstFactor);
    if (_row.size() < std::size_t(_width)) _row.resize(_width);
    std::fill(_row.begin(), _row.end(), source);
    const SpanKernels& k = spanKernels();

    polygonSpans(px.data(), count, clip, _spans);
    for (const Span& sp : _spans) {
        std::uint8_t* dst = canvas + std::size_t(sp.y) * rowBytes + std::size_t(sp.x0) * 4;
        const int n = sp.x1 - sp.x0;
        if (opaqueCopy) {
            k.fill(dst, std::size_t(n), source);
        } else if (solid) {
            k.solid(dst, n, sourceTerm, dstFactor);
        } else {
            const std::uint8_t* maskRow = mask ? mask->bits.data() + maskIndex(sp.x0, sp.y) : nullptr;
            combineAny(k, dst, _row.data(), n, maskRow, blend, writeMask);
        }
    }
    touched();
}

} // namespace engine
