/*
 * Builds the drawing program, keeps Texture2D pixels uploaded and draws batches of triangles for
 * the renderers that share one GL context. claim() has to come first: it makes the previous owner
 * send its draws and binds the program, which the mapping and threshold setters need because they
 * write uniforms of the bound program. textureFor() then gives the name that drawTriangles()
 * samples. Texture copies and device share a Graveyard, through which dead names come back and a
 * device that is gone is recognised.
 */
#include "engine/render/GLES2Device.h"

#include "engine/base/Log.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/GLES2Renderer.h"
#include "engine/render/Renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace engine {

// Names of textures that died while their device lived; deleted the next
// time the device is used (textures die wherever their last owner lets go,
// GL names go on the context's thread).
struct GLES2Device::Graveyard {
    std::vector<GLuint> names;
    // Set by abandon() and by the device's destructor; from then on a dying copy drops its name
    // instead of queueing it.
    bool abandoned = false;
    std::uint64_t serial = 0;
};

namespace {

std::shared_ptr<GLES2Device>& currentDevice()
{
    // The holder is allocated and never freed, so process exit does not destroy the device through
    // it, when its context may be gone already.
    static auto* device = new std::shared_ptr<GLES2Device>();
    return *device;
}

// Starts at 1, so the 0 of a copy that was not filled in matches no device.
std::atomic<std::uint64_t> gNextSerial{1};

// The name and state of one texture on one device. The serial tells which device made the name and
// the generation which pixels it holds; textureFor() reuses the copy only when both match. The
// weak pointer lets a copy outlive its device.
struct GLTextureCopy final : TextureDeviceCopy {
    std::weak_ptr<GLES2Device::Graveyard> graveyard;
    std::uint64_t serial = 0;
    GLuint name = 0;
    std::uint64_t generation = 0;
    ~GLTextureCopy() override
    {
        if (auto g = graveyard.lock(); g && !g->abandoned && name) g->names.push_back(name);
    }
};

// Texel fetches round to the byte the texture holds; the bilinear weights
// and the modulation follow the software renderer's integer arithmetic
// (weights in 1/256 summing to 256, the sum truncated; an upright quad
// blended rows first, then along the row, each rounded; modulation rounded),
// so an exact copy stays exact and a blend lands within a unit of it. The
// software renderer finds texels from exact coordinates, GL from floats
// interpolated a hair off: a nudge of 1/1024 texel makes centres that fall
// exactly on a texel edge (half-pixel positions) take the same texel.
const char* VERTEX_SHADER = R"(
attribute vec2 aPos;
attribute vec2 aUV;
attribute vec4 aRect;
attribute vec4 aColor;
attribute float aMode;
uniform vec4 uTransform;
varying vec2 vUV;
varying vec4 vRect;
varying vec4 vColor;
varying float vMode;
void main() {
    vUV = aUV;
    vRect = aRect;
    vColor = aColor;
    vMode = aMode;
    gl_Position = vec4(aPos.x * uTransform.x + uTransform.y, aPos.y * uTransform.z + uTransform.w, 0.0, 1.0);
}
)";

// aMode arrives as an interpolated float, so it is compared against halves and not for equality.
// texel() samples at i + 0.5, the texel's centre, and returns 0..255. The bilinear weights add up
// to 256: with f = (100, 50), w11 is 19, w01 81, w10 31 and w00 125. Modulating 200 by 128 gives
// 100.39, rounded to 100. Solid fills skip both the modulation and the alpha test; a textured
// fragment whose alpha only equals the threshold is discarded.
const char* FRAGMENT_SHADER = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uTexture;
uniform vec2 uTexSize;
uniform float uThreshold;
varying vec2 vUV;
varying vec4 vRect;
varying vec4 vColor;
varying float vMode;
const float EDGE_NUDGE = 1.0 / 1024.0;
vec4 texel(vec2 i) {
    return floor(texture2D(uTexture, (i + 0.5) / uTexSize) * 255.0 + 0.5);
}
void main() {
    vec4 c;
    if (vMode > 1.5 && vMode < 2.5) {
        c = vColor;
    } else {
        if (vMode > 2.5) {
            vec2 p = vUV - 0.5 + EDGE_NUDGE;
            vec2 i = floor(p);
            vec2 f = floor((p - i) * 256.0);
            vec2 i0 = clamp(i, vRect.xy, vRect.zw);
            vec2 i1 = clamp(i + 1.0, vRect.xy, vRect.zw);
            vec4 left = floor((texel(i0) * (256.0 - f.y) + texel(vec2(i0.x, i1.y)) * f.y + 128.0) / 256.0);
            vec4 right = floor((texel(vec2(i1.x, i0.y)) * (256.0 - f.y) + texel(i1) * f.y + 128.0) / 256.0);
            c = floor((left * (256.0 - f.x) + right * f.x + 128.0) / 256.0);
        } else if (vMode > 0.5) {
            vec2 p = vUV - 0.5 + EDGE_NUDGE;
            vec2 i = floor(p);
            vec2 f = floor((p - i) * 256.0);
            vec2 i0 = clamp(i, vRect.xy, vRect.zw);
            vec2 i1 = clamp(i + 1.0, vRect.xy, vRect.zw);
            float w11 = floor(f.x * f.y / 256.0);
            float w01 = f.x - w11;
            float w10 = f.y - w11;
            float w00 = 256.0 - f.x - f.y + w11;
            c = floor((texel(i0) * w00 + texel(vec2(i1.x, i0.y)) * w01 + texel(vec2(i0.x, i1.y)) * w10 +
                       texel(i1) * w11) / 256.0);
        } else {
            c = texel(clamp(floor(vUV + EDGE_NUDGE), vRect.xy, vRect.zw));
        }
        c = floor(c * vColor / 255.0 + 0.5);
    }
    if ((vMode < 1.5 || vMode > 2.5) && uThreshold >= 0.0 && !(c.a > uThreshold)) discard;
    gl_FragColor = c / 255.0;
}
)";

GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {0};
        // The buffer is zeroed and one byte is held back, so the text is terminated even if GL
        // writes nothing.
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        log("GLES2Device: shader does not compile: %s", text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLES2Device::GLES2Device() : _serial(gNextSerial++), _graveyard(std::make_shared<Graveyard>())
{
    _graveyard->serial = _serial;
}

std::shared_ptr<GLES2Device> GLES2Device::create()
{
    std::shared_ptr<GLES2Device> device(new GLES2Device());
    // On failure the device is abandoned before it is released, so its destructor makes no GL
    // call; there may be no current context at all.
    if (!device->build()) {
        device->abandon();
        return nullptr;
    }
    return device;
}

bool GLES2Device::build()
{
    // GL returns null here when no context is current.
    const GLubyte* version = glGetString(GL_VERSION);
    if (!version) {
        log("GLES2Device: no current GL ES context");
        return false;
    }
    GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    // Either shader may have failed alone, so the one that compiled is deleted here.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    _program = glCreateProgram();
    glAttachShader(_program, vs);
    glAttachShader(_program, fs);
    glLinkProgram(_program);
    // Attached shaders are only marked for deletion; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char text[1024] = {0};
        glGetProgramInfoLog(_program, sizeof text - 1, nullptr, text);
        log("GLES2Device: program does not link: %s", text);
        return false;
    }
    _aPos = glGetAttribLocation(_program, "aPos");
    _aUV = glGetAttribLocation(_program, "aUV");
    _aRect = glGetAttribLocation(_program, "aRect");
    _aColor = glGetAttribLocation(_program, "aColor");
    _aMode = glGetAttribLocation(_program, "aMode");
    _uTransform = glGetUniformLocation(_program, "uTransform");
    _uTexSize = glGetUniformLocation(_program, "uTexSize");
    _uThreshold = glGetUniformLocation(_program, "uThreshold");
    _uTexture = glGetUniformLocation(_program, "uTexture");
    glGenBuffers(1, &_buffer);
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // The smaller of the driver's limit and the engine's own, which textureFor() checks both sides
    // against.
    _maxTextureSide = std::min<int>(side, MAX_TEXTURE_SIDE);
    // glUniform calls act on the program in use, so this comes before the sampler and threshold
    // are set.
    glUseProgram(_program);
    glUniform1i(_uTexture, 0);
    // RGBA rows are a multiple of 4 bytes long, so this alignment adds no padding for any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // _threshold starts at -2, so this differs from it and the uniform really is written; -1 turns
    // the alpha test off.
    setAlphaThreshold(-1);
    // glGetError also reports an error recorded before build() began, so the context should come
    // without a pending one.
    return glGetError() == GL_NO_ERROR;
}

// Unless the device was abandoned, this deletes GL names, so the device's own context has to be
// current.
GLES2Device::~GLES2Device()
{
    if (isAbandoned()) return;
    buryDeadTextures();
    if (_buffer) glDeleteBuffers(1, &_buffer);
    if (_program) glDeleteProgram(_program);
    // Textures still alive keep copies that name this device's textures:
    // they see the device gone and upload again elsewhere.
    _graveyard->abandoned = true;
}

GLES2Device* GLES2Device::current() { return currentDevice().get(); }

void GLES2Device::setCurrent(std::shared_ptr<GLES2Device> device) { currentDevice() = std::move(device); }

void GLES2Device::abandon()
{
    // Copies see this flag through the shared Graveyard. The names are dropped without deletion,
    // and the owner is cleared so that claim() does not ask it to send draws to a lost context.
    _graveyard->abandoned = true;
    _graveyard->names.clear();
    _owner = nullptr;
}

bool GLES2Device::isAbandoned() const { return _graveyard->abandoned; }

void GLES2Device::buryDeadTextures()
{
    if (_graveyard->names.empty()) return;
    glDeleteTextures(GLsizei(_graveyard->names.size()), _graveyard->names.data());
    // _live goes down only here, so a dead texture is counted until its name is deleted; the
    // minimum keeps the unsigned count from wrapping.
    _live -= std::min(_live, _graveyard->names.size());
    _graveyard->names.clear();
}

// Finds or makes this device's copy and uploads the pixels if their generation has moved on. The
// texture is left bound after an upload, but not when the copy was already current.
unsigned GLES2Device::textureFor(const Texture2D& texture)
{
    if (isAbandoned()) return 0;
    buryDeadTextures();
    auto* copy = dynamic_cast<GLTextureCopy*>(texture.getDeviceCopy());
    if (copy && copy->serial == _serial && copy->generation == texture.getGeneration()) return copy->name;

    const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    // The pixel buffer must match the size exactly, as glTexImage2D reads w * h * 4 bytes: 8192
    // for 64x32.
    if (w <= 0 || h <= 0 || w > _maxTextureSide || h > _maxTextureSide ||
        texture.getPixels().size() != std::size_t(w) * std::size_t(h) * 4) {
        log("GLES2Device: texture of %dx%d not uploaded (largest side here: %d)", w, h, _maxTextureSide);
        return 0;
    }
    // The texture is logically unchanged; only the device copy attached to it is replaced.
    auto& target = const_cast<Texture2D&>(texture);
    if (!copy || copy->serial != _serial) {
        auto fresh = std::make_unique<GLTextureCopy>();
        fresh->graveyard = _graveyard;
        fresh->serial = _serial;
        glGenTextures(1, &fresh->name);
        ++_live;
        // Taken before the move below, which leaves `fresh` empty.
        copy = fresh.get();
        target.setDeviceCopy(std::move(fresh));  // an old device's copy queues its name there
        glBindTexture(GL_TEXTURE_2D, copy->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        // Same device but changed pixels: the name and its sampling parameters are kept and only
        // the contents are replaced.
        glBindTexture(GL_TEXTURE_2D, copy->name);
    }
    // Row 0 of the pixels (the picture's top) becomes texel row 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.getData());
    // Recorded so that the next call with unchanged pixels returns early.
    copy->generation = texture.getGeneration();
    ++_uploads;
    return copy->name;
}

void GLES2Device::markTextureCurrent(const Texture2D& texture)
{
    auto* copy = dynamic_cast<GLTextureCopy*>(texture.getDeviceCopy());
    // Without this the next textureFor() would upload pixels that the GL texture already holds. A
    // copy from another device is left as it is, because its name means nothing here.
    if (copy && copy->serial == _serial) copy->generation = texture.getGeneration();
}

bool GLES2Device::claim(GLES2Renderer* renderer)
{
    if (_owner == renderer) return false;
    GLES2Renderer* previous = _owner;
    // Cleared before the call, so a claim() made while the previous renderer sends its draws finds
    // no owner and does not come back to that renderer again.
    _owner = nullptr;
    if (previous) previous->sendPendingDraws();
    _owner = renderer;
    glUseProgram(_program);
    return true;
}

void GLES2Device::forget(GLES2Renderer* renderer)
{
    // _owner is a plain pointer, so a renderer must be forgotten before it is destroyed, or the
    // next claim() would call into it.
    if (_owner == renderer) _owner = nullptr;
}

void GLES2Device::setTargetMapping(int width, int height, bool flipY)
{
    // Maps 0..width to -1..1. For a height of 480, row 0 lands at -1 and row 480 at 1; with flipY
    // row 0 lands at 1 and row 480 at -1. Both sizes must be above zero.
    float sx = 2.0f / float(width), sy = 2.0f / float(height);
    if (flipY)
        glUniform4f(_uTransform, sx, -1.0f, -sy, 1.0f);
    else
        glUniform4f(_uTransform, sx, -1.0f, sy, -1.0f);
}

void GLES2Device::setAlphaThreshold(float threshold255)
{
    // The last value is remembered to save a GL call, so the uniform must not be written anywhere
    // else.
    if (threshold255 == _threshold) return;
    _threshold = threshold255;
    glUniform1f(_uThreshold, threshold255);
}

void GLES2Device::drawTriangles(const GLES2Vertex* vertices, std::size_t count, unsigned texture, int width,
                                int height)
{
    if (isAbandoned() || count == 0) return;
    if (texture) {
        // Bound every time: renderers bind their targets' textures too.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform2f(_uTexSize, float(width), float(height));
    }
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    // Replaces the buffer's whole contents on each call, so nothing carries over from one batch to
    // the next.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(GLES2Vertex)), vertices, GL_STREAM_DRAW);
    const GLsizei stride = sizeof(GLES2Vertex);
    auto attribute = [&](int location, int size, GLenum type, std::size_t offset) {
        // GL gives -1 for an attribute the linker removed; there is nothing to feed then.
        if (location < 0) return;
        glEnableVertexAttribArray(GLuint(location));
        // The offset counts from the start of the bound array buffer, so the buffer has to be
        // bound before this runs.
        glVertexAttribPointer(GLuint(location), size, type, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attribute(_aPos, 2, GL_FLOAT, offsetof(GLES2Vertex, x));
    attribute(_aUV, 2, GL_FLOAT, offsetof(GLES2Vertex, u));
    attribute(_aRect, 4, GL_FLOAT, offsetof(GLES2Vertex, rect));
    // Not normalised, so the shader receives 0..255, the scale its arithmetic works in.
    attribute(_aColor, 4, GL_UNSIGNED_BYTE, offsetof(GLES2Vertex, color));
    attribute(_aMode, 1, GL_FLOAT, offsetof(GLES2Vertex, mode));
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(count));
    ++_drawCalls;
}

} // namespace engine
