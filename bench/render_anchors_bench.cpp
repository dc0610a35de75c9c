// The software renderer beside its anchors on the same placements, in one
// loop that takes turns so every contender sees the same machine load:
//   - pixman in its fast format (a8r8g8b8, premultiplied), bilinear filter
//     for turned or scaled sprites, an untransformed composite for 1:1 ones;
//   - SDL2's software renderer on an ARGB8888 surface with ARGB8888
//     textures (straight alpha, its native blend), linear and nearest;
//   - two floors on the same number of pixels: clear + blend (plain
//     vectorised source-over from a texture row) and clear + copy.
// Cases: turned and scaled, scaled only, and exact 1:1 sprites, at 32, 96
// and 256 px, 100 to 3000 of them on a 640x1136 frame. Counters give
// milliseconds a frame and ratios (anchor / ours, ours / floor).

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/SoftwareRenderer.h"
#if __has_include("engine/render/RenderIsa.h")
#include "engine/render/RenderIsa.h"
// Set only when the header is found. BM_Levels depends on it and is left out of the build
// otherwise, while the anchors still compile.
#define TOYTOWN_HAVE_RENDER_ISA 1
#endif

#include <benchmark/benchmark.h>

#ifdef TOYTOWN_HAVE_PIXMAN
#include <pixman.h>
#endif
#ifdef TOYTOWN_HAVE_SDL
#include <SDL.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Every contender draws on a canvas of this size, and the placements are drawn from the same
// range, so the pixel counts stay comparable.
constexpr int kCanvasW = 640, kCanvasH = 1136;
constexpr double kPi = 3.14159265358979;

// Exact: 1:1 discs (clear corners, soft edges); Tiles: 1:1 opaque squares,
// what the plain-copy floor measures.
enum class Kind { Turned, Scaled, Exact, Tiles };

// size x size premultiplied RGBA (bytes R, G, B, A): a coloured disc whose
// edge fades over a sixteenth of its size, clear outside; or all opaque.
std::vector<std::uint8_t> discPixels(int size, bool opaque = false)
{
    std::vector<std::uint8_t> px(std::size_t(size) * size * 4);
    // The fade is never under one pixel. Sizes 32, 96 and 256 give fades of 2, 6 and 16 pixels.
    const float r = size / 2.0f, fade = std::max(1.0f, size / 16.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // Distances are taken from pixel centres, hence the halves. At size 32 the radius is
            // 16 and the fade 2, so alpha is full up to a distance of 13 and zero from 15 on. That
            // leaves a clear rim, so filtering at the texture's edge cuts through no colour.
            float a = opaque ? 1.0f : std::clamp((r - 1 - d) / fade, 0.0f, 1.0f);
            std::uint8_t* p = &px[(std::size_t(y) * size + x) * 4];
            // The colour is multiplied by the same coverage as alpha, and no channel's base
            // exceeds 255, so a colour byte never exceeds its alpha byte. blendRow relies on this
            // to stay within a byte.
            p[0] = std::uint8_t(std::lround((200 + 55.0f * x / size) * a));
            p[1] = std::uint8_t(std::lround((80 + 120.0f * y / size) * a));
            p[2] = std::uint8_t(std::lround(90 * a));
            p[3] = std::uint8_t(std::lround(255 * a));
        }
    return px;
}

struct Placement {
    double x, y, degrees, scale;  // centre in canvas pixels (y down)
};

std::vector<Placement> placementsFor(Kind kind, int count)
{
    // A fixed seed plus the count repeats the same placements on each run. All four numbers are
    // drawn for every sprite, even where the kind then overrides some, so the same count starts
    // from the same centres for each kind.
    std::mt19937 rng(20240611u + unsigned(count));
    std::uniform_real_distribution<double> px(0, kCanvasW), py(0, kCanvasH), deg(0, 359), sc(0.5, 1.5);
    std::vector<Placement> out;
    for (int i = 0; i < count; ++i) {
        Placement p{px(rng), py(rng), deg(rng), sc(rng)};
        if (kind != Kind::Turned) p.degrees = 0;
        if (kind == Kind::Exact || kind == Kind::Tiles) {
            p.scale = 1;
            // Whole centres put the corners on whole pixels because the benchmarked sizes are
            // even. Centre 100 at size 32 starts at 100 - 16 = 84, so one texel falls on exactly
            // one pixel.
            p.x = std::floor(p.x);
            p.y = std::floor(p.y);
        }
        out.push_back(p);
    }
    return out;
}

// Texel -> canvas pixel (y down): centred on the texture, turned
// clockwise on screen, scaled, moved to the placement's centre.
void forward(const Placement& p, int size, double m[6])
{
    double c = std::cos(p.degrees * kPi / 180), s = std::sin(p.degrees * kPi / 180);
    // The six numbers are used as x = m0 * u + m1 * v + m4 and y = m2 * u + m3 * v + m5. At 90
    // degrees u runs down the canvas, which is clockwise with y down.
    m[0] = c * p.scale;
    m[1] = -s * p.scale;
    m[2] = s * p.scale;
    m[3] = c * p.scale;
    // The offset makes the texture's middle land on the centre. Unturned at scale 1, size 32 and
    // centre (100, 200), it is (84, 184).
    m[4] = p.x - (m[0] * size / 2 + m[1] * size / 2);
    m[5] = p.y - (m[2] * size / 2 + m[3] * size / 2);
}

// The canvas pixels a placement's bounding box covers, clipped.
struct Box {
    int x0, y0, x1, y1;
};

// Maps the four corners and takes their extremes, since a turned square's outermost points may be
// any of its corners.
Box boundsOf(const Placement& p, int size)
{
    double m[6];
    forward(p, size, m);
    double xs[4], ys[4];
    int k = 0;
    for (double u : {0.0, double(size)})
        for (double v : {0.0, double(size)}) {
            xs[k] = m[0] * u + m[1] * v + m[4];
            ys[k++] = m[2] * u + m[3] * v + m[5];
        }
    Box b;
    // Rounding outwards keeps partly covered pixels, and the clamp keeps drawing on the canvas.
    // The far edges are exclusive: an unturned 32-pixel sprite centred at x = 5 spans -11 to 21
    // and becomes 0 to 21.
    b.x0 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
    b.y0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
    b.x1 = std::min(kCanvasW, int(std::ceil(*std::max_element(xs, xs + 4))));
    b.y1 = std::min(kCanvasH, int(std::ceil(*std::max_element(ys, ys + 4))));
    return b;
}

// Indexed by the number of the Kind, so the order must follow the enum. The benchmark arguments 0
// to 3 use the same numbers.
const char* const kindNames[] = {"turned", "scaled", "exact", "tiles"};

// The draw functions hold references to the frames in BM_Anchors, so they may be called only while
// those frames are alive. The seconds add up over all iterations.
struct Contender {
    std::string name;
    std::function<void()> draw;
    double seconds = 0;
};

// --- ours ----------------------------------------------------------------------

struct OursFrame {
    SoftwareRenderer renderer{kCanvasW, kCanvasH};
    // This reference keeps the texture alive when the constructor empties the autorelease pool.
    RefPtr<Texture2D> texture;
    std::vector<Quad> quads;

    OursFrame(int size, Kind kind, const std::vector<Placement>& placements)
    {
        texture = Texture2D::createWithPremultipliedRGBA(size, size, discPixels(size, kind == Kind::Tiles));
        for (const Placement& p : placements) {
            double m[6];
            forward(p, size, m);
            // Maps a texel corner through the placement and flips y, so canvas row 184 becomes
            // height 1136 - 184 = 952.
            auto at = [&](double u, double v) {
                // Design points, y up, one point a pixel.
                return Vec2(float(m[0] * u + m[1] * v + m[4]), float(kCanvasH - (m[2] * u + m[3] * v + m[5])));
            };
            Quad q;
            q.tl = at(0, 0);
            q.tr = at(size, 0);
            q.bl = at(0, size);
            q.br = at(size, size);
            // Texture coordinates are in texels, from 0 to the size, not fractions from 0 to 1.
            q.uvTL = Vec2(0, 0);
            q.uvTR = Vec2(float(size), 0);
            q.uvBL = Vec2(0, float(size));
            q.uvBR = Vec2(float(size), float(size));
            quads.push_back(q);
        }
        AutoreleasePool::current().clear();
    }

    void draw()
    {
        // The same background as the others: 0.2, 0.3 and 0.4 of 255 are 51, 76.5 and 102, which
        // the floors and SDL fill as 51, 77, 102.
        renderer.clear(Color4F(0.2f, 0.3f, 0.4f, 1));
        for (const Quad& q : quads)
            renderer.drawQuad(*texture, q, Color4B(255, 255, 255, 255), BlendFunc::ALPHA_PREMULTIPLIED);
    }
};

// --- floors --------------------------------------------------------------------

// Each sprite as an upright square of the same area at the same place,
// clipped like the sprite; rows come from a texture as wide as the widest
// square. The loops are plain C++ the compiler vectorises (AVX2 where the
// processor has it, as our renderer picks at run time).
struct FloorFrame {
    std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(std::size_t(kCanvasW) * kCanvasH * 4);
    // A square of sourceSide by sourceSide pixels, shared by all boxes.
    std::vector<std::uint8_t> source;
    int sourceSide = 0;
    std::vector<Box> boxes;

    FloorFrame(int size, Kind kind, const std::vector<Placement>& placements)
    {
        int widest = 1;
        for (const Placement& p : placements) widest = std::max(widest, int(std::lround(p.scale * size)));
        // No clipped row is longer than the canvas is wide, so a wider source is never needed. For
        // size 256 the widest square is at most 1.5 * 256 = 384.
        sourceSide = std::min(widest, kCanvasW);
        source = discPixels(sourceSide, kind == Kind::Tiles);
        for (const Placement& p : placements) {
            int side = int(std::lround(p.scale * size));
            // The corner comes from the rounded side, so the box has whole pixels before clipping.
            // Boxes that clip to nothing are dropped here, which spares the draw loops a test.
            int x0 = int(std::floor(p.x - side / 2.0)), y0 = int(std::floor(p.y - side / 2.0));
            Box b{std::max(0, x0), std::max(0, y0), std::min(kCanvasW, x0 + side), std::min(kCanvasH, y0 + side)};
            if (b.x1 > b.x0 && b.y1 > b.y0) boxes.push_back(b);
        }
    }

    // The length is in bytes and is written in whole pixels, so a remainder under four bytes would
    // stay untouched. target_clones builds the loop twice and picks one by the processor.
    __attribute__((target_clones("avx2", "default"))) static void clearRows(std::uint8_t* p, std::size_t n)
    {
        // The word gives the bytes in that order on a little-endian processor.
        const std::uint32_t c = 0xFF664D33u;  // bytes 51, 77, 102, 255
        for (std::size_t i = 0; i + 4 <= n; i += 4) std::memcpy(p + i, &c, 4);
    }

    // Eight pixels a step in 16-bit lanes (GCC vector types), the rest one
    // by one; the same rounded source-over as the renderer.
    typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));
    // Thirty-two lanes of 16 bits, one for each byte of eight pixels. The largest product, 255 *
    // 255 + 128 = 65153, still fits a lane.
    typedef std::uint16_t Words32 __attribute__((vector_size(64)));

    // Blends n premultiplied pixels of s over d. The restrict marks promise the compiler that the
    // two rows do not overlap.
    __attribute__((target_clones("avx2", "default"))) static void blendRow(std::uint8_t* __restrict d,
                                                                        const std::uint8_t* __restrict s, int n)
    {
        int i = 0;
        // Byte positions for the shuffle: each pixel's alpha, at 3, 7, 11 and so on, is copied to
        // all four of its channels so that one multiplication serves them all.
        const Bytes32 alphaAt = {3,  3,  3,  3,  7,  7,  7,  7,  11, 11, 11, 11, 15, 15, 15, 15,
                                 19, 19, 19, 19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31};
        for (; i + 8 <= n; i += 8) {
            Bytes32 sv, dv;
            // Copying in and out through memcpy allows rows at any address, since a box may start
            // at any pixel.
            std::memcpy(&sv, s + i * 4, 32);
            std::memcpy(&dv, d + i * 4, 32);
            Words32 inv = 255 - __builtin_convertvector(__builtin_shuffle(sv, alphaAt), Words32);
            // This and the next line divide by 255 with rounding and without a division. For a
            // canvas byte of 200 under alpha 128, 200 * 127 + 128 = 25528; adding its upper byte
            // 99 gives 25627, and the shift leaves 100, where the exact value is 99.6.
            Words32 t = __builtin_convertvector(dv, Words32) * inv + 128;
            t = (t + (t >> 8)) >> 8;
            // Narrowing back to bytes cannot wrap: the source colour is at most its alpha, and the
            // canvas part is at most 255 minus that alpha.
            Bytes32 out = __builtin_convertvector(__builtin_convertvector(sv, Words32) + t, Bytes32);
            std::memcpy(d + i * 4, &out, 32);
        }
        // Takes the last pixels, at most seven. A row of 21 goes as two steps of eight and five
        // single pixels.
        for (; i < n; ++i) {
            unsigned inv = 255u - s[i * 4 + 3];
            for (int c = 0; c < 4; ++c) {
                unsigned t = d[i * 4 + c] * inv + 128;
                d[i * 4 + c] = std::uint8_t(s[i * 4 + c] + ((t + (t >> 8)) >> 8));
            }
        }
    }

    void drawBlend()
    {
        clearRows(canvas.data(), canvas.size());
        // A box clipped at the left or top still reads from the source's first texel. The floor
        // has to touch as many pixels as a sprite of that area, not show the same picture. The
        // modulo keeps the row inside the source if a box is taller than it.
        for (const Box& b : boxes)
            for (int y = b.y0; y < b.y1; ++y)
                blendRow(&canvas[(std::size_t(y) * kCanvasW + b.x0) * 4],
                         &source[std::size_t((y - b.y0) % sourceSide) * sourceSide * 4], b.x1 - b.x0);
    }

    // The cheaper floor: it overwrites without reading the canvas, so clear corners replace what
    // lies under them. That is why it matches a real drawing only for opaque tiles.
    void drawCopy()
    {
        clearRows(canvas.data(), canvas.size());
        for (const Box& b : boxes)
            for (int y = b.y0; y < b.y1; ++y)
                std::memcpy(&canvas[(std::size_t(y) * kCanvasW + b.x0) * 4],
                            &source[std::size_t((y - b.y0) % sourceSide) * sourceSide * 4],
                            std::size_t(b.x1 - b.x0) * 4);
    }
};

// --- pixman --------------------------------------------------------------------

#ifdef TOYTOWN_HAVE_PIXMAN
struct PixmanFrame {
    // The pixman images work directly on this memory and on the texels, so neither vector may be
    // resized once the images exist.
    std::vector<std::uint32_t> canvas = std::vector<std::uint32_t>(std::size_t(kCanvasW) * kCanvasH);
    std::vector<std::uint32_t> texels;
    pixman_image_t* dst = nullptr;
    pixman_image_t* src = nullptr;
    std::vector<pixman_transform_t> transforms;
    std::vector<Box> boxes;
    bool untransformed;

    PixmanFrame(int size, Kind kind, const std::vector<Placement>& placements)
        : untransformed(kind == Kind::Exact || kind == Kind::Tiles)
    {
        // Its native a8r8g8b8: one premultiplied 0xAARRGGBB word a pixel.
        std::vector<std::uint8_t> rgba = discPixels(size, kind == Kind::Tiles);
        texels.resize(std::size_t(size) * size);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = std::uint32_t(rgba[i * 4 + 3]) << 24 | std::uint32_t(rgba[i * 4]) << 16 |
                        std::uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
        // pixman takes the row stride in bytes, hence the width times 4.
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kCanvasW, kCanvasH, canvas.data(), kCanvasW * 4);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, size, size, texels.data(), size * 4);
        // At 1:1 each pixel needs exactly one texel, so nearest gives the same result as bilinear
        // would and leaves pixman its plain path.
        pixman_image_set_filter(src, untransformed ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
        for (const Placement& p : placements) {
            double m[6];
            forward(p, size, m);
            // pixman maps destination pixels back to the source: the inverse.
            double det = m[0] * m[3] - m[1] * m[2];
            // The 2x2 part is inverted through its determinant, which is the scale squared. The
            // scale is at least 0.5, so it is never zero. The offset is then carried back through
            // the inverse: an unturned sprite at scale 1 with its corner at 84 gets -84.
            double i0 = m[3] / det, i1 = -m[1] / det, i2 = -m[2] / det, i3 = m[0] / det;
            double i4 = -(i0 * m[4] + i1 * m[5]), i5 = -(i2 * m[4] + i3 * m[5]);
            pixman_transform_t t;
            // Zeroing the whole matrix leaves the first two entries of the last row at 0. With the
            // 1 set in its third entry the mapping is affine, without perspective.
            std::memset(&t, 0, sizeof t);
            t.matrix[0][0] = pixman_double_to_fixed(i0);
            t.matrix[0][1] = pixman_double_to_fixed(i1);
            t.matrix[0][2] = pixman_double_to_fixed(i4);
            t.matrix[1][0] = pixman_double_to_fixed(i2);
            t.matrix[1][1] = pixman_double_to_fixed(i3);
            t.matrix[1][2] = pixman_double_to_fixed(i5);
            t.matrix[2][2] = pixman_fixed_1;
            transforms.push_back(t);
            boxes.push_back(boundsOf(p, size));
        }
    }
    ~PixmanFrame()
    {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }

    void draw()
    {
        // pixman colours have 16 bits a channel. The fill uses the SRC operator, so it replaces
        // the last frame instead of blending over it.
        pixman_color_t bg{std::uint16_t(0.2 * 65535), std::uint16_t(0.3 * 65535), std::uint16_t(0.4 * 65535), 65535};
        pixman_box32_t all{0, 0, kCanvasW, kCanvasH};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &bg, 1, &all);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.x1 <= b.x0 || b.y1 <= b.y0) continue;
            // No transform is ever set on the source for these kinds, so the composite stays a
            // plain one.
            if (untransformed) {
                // The plain composite: source offset instead of a transform.
                int sx = b.x0 - int(std::lround(transforms[i].matrix[0][2] / -65536.0));
                // Turns the fixed-point offset back into the sprite's corner and finds the first
                // texel to read. A corner at -11 with the box clipped to 0 gives 0 - (-11) = 11,
                // so the hidden rows are skipped.
                int sy = b.y0 - int(std::lround(transforms[i].matrix[1][2] / -65536.0));
                pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, sx, sy, 0, 0, b.x0, b.y0, b.x1 - b.x0,
                                         b.y1 - b.y0);
                continue;
            }
            // The source image is shared, so its transform is replaced before each sprite. The
            // source position passed next equals the box's canvas position, because the transform
            // expects canvas coordinates. Box corners outside the turned square read as clear and
            // change nothing.
            pixman_image_set_transform(src, &transforms[i]);
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, b.x0, b.y0, 0, 0, b.x0, b.y0, b.x1 - b.x0,
                                     b.y1 - b.y0);
        }
    }

    // Canvas bytes in our order (R, G, B, A), to compare pictures.
    std::vector<std::uint8_t> rgba() const
    {
        // Shifts take the channels out of each word, so the result does not depend on how the
        // processor orders a word's bytes.
        std::vector<std::uint8_t> out(canvas.size() * 4);
        for (std::size_t i = 0; i < canvas.size(); ++i) {
            std::uint32_t p = canvas[i];
            out[i * 4] = std::uint8_t(p >> 16);
            out[i * 4 + 1] = std::uint8_t(p >> 8);
            out[i * 4 + 2] = std::uint8_t(p);
            out[i * 4 + 3] = std::uint8_t(p >> 24);
        }
        return out;
    }
};
#endif

// --- SDL2 software renderer ------------------------------------------------------

#ifdef TOYTOWN_HAVE_SDL
struct SdlFrame {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<SDL_FRect> rects;
    std::vector<double> angles;

    SdlFrame(int size, Kind kind, bool linear, const std::vector<Placement>& placements)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, kCanvasH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        // Leaving early keeps the texture null, so ok() is false and BM_Anchors leaves this
        // contender out.
        if (!renderer) return;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
        // Its blend is straight alpha: hand it straight ARGB words.
        std::vector<std::uint8_t> rgba = discPixels(size, kind == Kind::Tiles);
        std::vector<std::uint32_t> argb(std::size_t(size) * size);
        for (std::size_t i = 0; i < argb.size(); ++i) {
            unsigned a = rgba[i * 4 + 3];
            // Undoes the premultiplication with rounding. Colour 100 at alpha 128 becomes (25500 +
            // 64) / 128 = 199. Alpha 0 gives 0 instead of a division by zero, and the cap keeps
            // rounded values within a byte.
            auto straight = [&](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
            argb[i] = a << 24 | straight(rgba[i * 4]) << 16 | straight(rgba[i * 4 + 1]) << 8 | straight(rgba[i * 4 + 2]);
        }
        SDL_UpdateTexture(texture, nullptr, argb.data(), size * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        for (const Placement& p : placements) {
            // The rectangle is the unturned sprite around its centre. SDL turns it about that
            // middle, clockwise in degrees, as the placements are meant.
            float side = float(size * p.scale);
            rects.push_back(SDL_FRect{float(p.x - side / 2), float(p.y - side / 2), side, side});
            angles.push_back(p.degrees);
        }
    }
    ~SdlFrame()
    {
        // Released in the reverse order of creation, because the texture belongs to the renderer
        // and the renderer draws into the surface.
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    bool ok() const { return texture != nullptr; }

    void draw()
    {
        SDL_SetRenderDrawColor(renderer, 51, 77, 102, 255);
        SDL_RenderClear(renderer);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            // Unturned sprites take SDL's plain copy rather than its rotation path. The exact
            // comparison works because placementsFor stores a literal 0 for them.
            if (angles[i] == 0)
                SDL_RenderCopyF(renderer, texture, nullptr, &rects[i]);
            else
                SDL_RenderCopyExF(renderer, texture, nullptr, &rects[i], angles[i], nullptr, SDL_FLIP_NONE);
        }
        // SDL may queue its drawing commands. Flushing carries them out inside the measured time.
        SDL_RenderFlush(renderer);
    }
};
#endif

// The mean over n bytes, alpha included, so 0 means identical pictures. n must not be 0.
double meanAbsDiff(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(n);
}

void BM_Anchors(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const int size = int(state.range(1)), count = int(state.range(2));
    // Must come before the frames are built, since the quads count on one point being one pixel.
    Director::getInstance()->setContentScaleFactor(1);
    const std::vector<Placement> placements = placementsFor(kind, count);

    OursFrame ours(size, kind, placements);
    FloorFrame floor(size, kind, placements);
    std::vector<Contender> contenders;
    // Ours has to stay first, because contenders[0] is read as the reference for all ratios below.
    contenders.push_back({"ours", [&] { ours.draw(); }});
    contenders.push_back({"floor_blend", [&] { floor.drawBlend(); }});
    contenders.push_back({"floor_copy", [&] { floor.drawCopy(); }});
#ifdef TOYTOWN_HAVE_PIXMAN
    PixmanFrame pixman(size, kind, placements);
    contenders.push_back({"pixman", [&] { pixman.draw(); }});
#endif
#ifdef TOYTOWN_HAVE_SDL
    SdlFrame sdlLinear(size, kind, true, placements), sdlNearest(size, kind, false, placements);
    if (sdlLinear.ok()) contenders.push_back({"sdl_linear", [&] { sdlLinear.draw(); }});
    if (sdlNearest.ok()) contenders.push_back({"sdl_nearest", [&] { sdlNearest.draw(); }});
#endif

    using Clock = std::chrono::steady_clock;
    std::size_t turn = 0;
    for (auto _ : state) {
        // Each contender once, starting one further along every time.
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // With six contenders, the second pass runs 1, 2, 3, 4, 5, 0, so none keeps a fixed
            // place behind the same neighbour's cache contents.
            Contender& c = contenders[(turn + k) % contenders.size()];
            auto t0 = Clock::now();
            c.draw();
            // The library's own time covers all contenders together, so each one's share is kept
            // here and reported through the counters.
            c.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        ++turn;
        benchmark::DoNotOptimize(ours.renderer.getPixels());
    }
    const double n = double(state.iterations());
    const double oursSeconds = contenders[0].seconds;
    state.counters["ours_ms"] = oursSeconds / n * 1000;
    for (const Contender& c : contenders) {
        if (c.name == "ours") continue;
        // Tests for the prefix. Floors are divided into ours and anchors by ours: with ours at 2
        // ms, a floor of 0.5 ms shows 4, and an anchor of 3 ms shows 1.5, meaning that ours is
        // faster.
        if (c.name.rfind("floor", 0) == 0)
            state.counters["ours_over_" + c.name] = oursSeconds / c.seconds;
        else
            state.counters[c.name + "_over_ours"] = c.seconds / oursSeconds;
    }
#ifdef TOYTOWN_HAVE_PIXMAN
    // How far apart the two pictures are (mean absolute channel difference).
    std::vector<std::uint8_t> theirs = pixman.rgba();
    // Every draw begins with a clear, so after the loop both canvases hold one complete frame of
    // the same placements.
    state.counters["diff_vs_pixman"] = meanAbsDiff(ours.renderer.getPixels(), theirs.data(), theirs.size());
#endif
    state.SetLabel(std::string(kindNames[int(kind)]) + " " + std::to_string(size) + "px x" + std::to_string(count));
}

void anchorCases(benchmark::internal::Benchmark* b)
{
    // Four kinds, three sizes and four counts make 48 cases, in the argument order BM_Anchors
    // reads: kind, size, count.
    for (int kind : {0, 1, 2, 3})
        for (int size : {32, 96, 256})
            for (int count : {100, 300, 1000, 3000}) b->Args({kind, size, count});
}
BENCHMARK(BM_Anchors)->Apply(anchorCases)->Unit(benchmark::kMillisecond)->MinTime(0.2);

#ifdef TOYTOWN_HAVE_RENDER_ISA
// Ours at every instruction-set level the processor has, taking turns:
// milliseconds a frame and the plain level's time over each level's.
void BM_Levels(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const int size = int(state.range(1)), count = int(state.range(2));
    Director::getInstance()->setContentScaleFactor(1);
    OursFrame ours(size, kind, placementsFor(kind, count));
    // Scalar is tried first and so takes index 0, the base of the ratios below. The comparison
    // with the best level relies on the enum rising from plain to widest.
    std::vector<RenderIsa> levels;
    for (RenderIsa isa : {RenderIsa::Scalar, RenderIsa::Sse2, RenderIsa::Avx2, RenderIsa::Avx512})
        if (isa <= bestRenderIsa()) levels.push_back(isa);
    std::vector<double> seconds(levels.size());
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (std::size_t k = 0; k < levels.size(); ++k) {
            // Set before the clock starts, so switching the level is not part of the drawing time.
            setRenderIsaLimit(levels[k]);
            auto t0 = Clock::now();
            ours.draw();
            seconds[k] += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        benchmark::DoNotOptimize(ours.renderer.getPixels());
    }
    // The limit is not tied to this renderer object, so it is raised to the best level again for
    // whatever runs next.
    setRenderIsaLimit(bestRenderIsa());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        state.counters[std::string(renderIsaName(levels[k])) + "_ms"] = seconds[k] / double(state.iterations()) * 1000;
        // Scalar at 12 ms and another level at 3 ms give 4. Index 0 is skipped because its ratio
        // to itself is 1.
        if (k > 0) state.counters[std::string("scalar_over_") + renderIsaName(levels[k])] = seconds[0] / seconds[k];
    }
    state.SetLabel(std::string(kindNames[int(kind)]) + " " + std::to_string(size) + "px x" + std::to_string(count));
}
// The four kinds at one size and one count, 300 sprites of 96 pixels.
BENCHMARK(BM_Levels)->ArgsProduct({{0, 1, 2, 3}, {96}, {300}})->Unit(benchmark::kMillisecond)->MinTime(0.2);
#endif

} // namespace
