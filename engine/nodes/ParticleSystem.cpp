/*
 * Emits, ages, moves and draws short-lived textured quads, set up from a property-list dictionary,
 * a preset or a bare particle count. These routes go through initWithTotalParticles, which sets
 * the limit and the fallback texture before other settings are filled in. Once the node has
 * entered a tree, update ages the living particles, emits new ones while the system is active, and
 * may finally take the node out of the tree. emitParticle picks random start and end values and
 * turns them into rates per second, which update then adds up. draw places the particles in world
 * space according to the position type.
 */
#include "engine/nodes/ParticleSystem.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// Larger magnitudes are not effects; capping them keeps every sum finite.
constexpr float kLargestNumber = 1e6f;
constexpr const char* kSoftDotKey = "engine:particle-soft-dot";

// A missing key yields the fallback silently, while NaN or infinity yields it with a log line.
// Finite values are clamped, so 1e9 in a file becomes 1e6.
float number(const ValueMap& dictionary, const char* key, float fallback)
{
    const Value& value = valueForKey(dictionary, key);
    if (value.isNull()) return fallback;
    float v = value.asFloat();
    if (!std::isfinite(v)) {
        log("ParticleSystem: \"%s\" is not a number; %g is used", key, double(fallback));
        return fallback;
    }
    return std::clamp(v, -kLargestNumber, kLargestNumber);
}

Color4F colorFrom(const ValueMap& dictionary, const std::string& prefix, const Color4F& fallback)
{
    return Color4F(number(dictionary, (prefix + "Red").c_str(), fallback.r),
                   number(dictionary, (prefix + "Green").c_str(), fallback.g),
                   number(dictionary, (prefix + "Blue").c_str(), fallback.b),
                   number(dictionary, (prefix + "Alpha").c_str(), fallback.a));
}

// Maps OpenGL's numeric blend constants to the engine's factors. An unlisted number such as 774
// returns false and leaves out untouched, so the caller must check the result before using it.
bool blendFactorFor(int gl, BlendFactor& out)
{
    switch (gl) {
    case 0: out = BlendFactor::Zero; return true;
    case 1: out = BlendFactor::One; return true;
    case 770: out = BlendFactor::SrcAlpha; return true;
    case 771: out = BlendFactor::OneMinusSrcAlpha; return true;
    case 772: out = BlendFactor::DstAlpha; return true;
    case 773: out = BlendFactor::OneMinusDstAlpha; return true;
    default: return false;
    }
}

// Picture names come from asset files; they stay inside the search paths.
bool isSafeAssetName(const std::string& name)
{
    // Absolute paths and backslashes are refused outright, so the loop below has to split on
    // forward slashes alone.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        // Compares a whole path segment with "..", so "a/../b.png" is refused but "a..b/c.png"
        // passes. The last segment has no slash after it and is compared up to the end of the
        // string.
        if (name.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Spreads evenly to both sides of the value: 90 with a spread of 20 gives 70 to 110. A spread
// larger than the value can turn the sign, so callers that need a positive result check or clamp
// it.
float variance(float value, float spread) { return value + spread * randomMinus1To1(); }

// Clamps before scaling, because particle colours may drift outside 0 to 1. For example 1.2 gives
// 255, and 0.5 gives 127.5, which rounds to 128.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

ParticleSystem* ParticleSystem::create(const std::string& plistFile)
{
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (fullPath.empty()) {
        log("ParticleSystem: file \"%s\" not found", plistFile.c_str());
        return nullptr;
    }
    ValueMap dictionary = readPlistDictionary(fullPath);
    if (dictionary.empty()) {
        log("ParticleSystem: \"%s\" holds no particle settings", plistFile.c_str());
        return nullptr;
    }
    // The folder is taken from the name as given, not from the full path, and keeps its slash:
    // "fx/fire.plist" gives "fx/". Texture names can then be tried beside the settings file.
    std::size_t slash = plistFile.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1);
    return createWithDictionary(dictionary, folder);
}

ParticleSystem* ParticleSystem::createWithDictionary(const ValueMap& dictionary, const std::string& folder)
{
    auto* system = new ParticleSystem();
    if (!system->initWithDictionary(dictionary, folder)) {
        // autorelease has not been called yet at this point, so a failed system is deleted
        // directly. On success the pool holds the reference, and a caller who wants to keep the
        // system must retain it or add it to a parent.
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int count)
{
    auto* system = new ParticleSystem();
    if (!system->initWithTotalParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystem* ParticleSystem::createWithPreset(ParticlePreset preset)
{
    auto* system = new ParticleSystem();
    if (!system->initWithPreset(preset)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

bool ParticleSystem::initWithTotalParticles(int count)
{
    // Runs before the other settings are stored. The soft dot is put in place here so that a named
    // texture that later fails to load still leaves something to draw.
    if (!Node::init()) return false;
    setTotalParticles(count);
    _texture = softDotTexture();
    return true;
}

bool ParticleSystem::initWithDictionary(const ValueMap& d, const std::string& folder)
{
    if (d.empty()) {
        log("ParticleSystem: empty particle settings");
        return false;
    }
    float total = number(d, "maxParticles", 0);
    // A count above the limit is passed on as the limit plus one, which makes setTotalParticles
    // log and cap it. Negative counts become 0.
    if (!initWithTotalParticles(total > float(MAX_TOTAL_PARTICLES) ? MAX_TOTAL_PARTICLES + 1 : int(std::max(0.0f, total))))
        return false;

    _duration = number(d, "duration", DURATION_INFINITY);
    _life = number(d, "particleLifespan", 0);
    _lifeVar = number(d, "particleLifespanVariance", 0);
    // Emitting the whole limit once per average lifetime keeps the system about full: 200
    // particles living 4 seconds give 50 per second. Without a positive lifespan the division is
    // skipped. The rate is not recalculated when the limit changes later.
    _emissionRate = _life > 0 ? float(_totalParticles) / _life : float(_totalParticles);
    _angle = number(d, "angle", 0);
    _angleVar = number(d, "angleVariance", 0);
    _speed = number(d, "speed", 0);
    _speedVar = number(d, "speedVariance", 0);
    _gravity = Vec2(number(d, "gravityx", 0), number(d, "gravityy", 0));
    _radialAccel = number(d, "radialAcceleration", 0);
    _radialAccelVar = number(d, "radialAccelVariance", 0);
    _tangentialAccel = number(d, "tangentialAcceleration", 0);
    _tangentialAccelVar = number(d, "tangentialAccelVariance", 0);
    // The file's source position moves the node itself. Particles then start around
    // _sourcePosition, which is an offset within the node, so the two must not both carry the same
    // value.
    setPosition(Vec2(number(d, "sourcePositionx", 0), number(d, "sourcePositiony", 0)));
    _posVar = Vec2(number(d, "sourcePositionVariancex", 0), number(d, "sourcePositionVariancey", 0));
    _startSize = number(d, "startParticleSize", 0);
    _startSizeVar = number(d, "startParticleSizeVariance", 0);
    _endSize = number(d, "finishParticleSize", START_SIZE_EQUAL_TO_END_SIZE);
    _endSizeVar = number(d, "finishParticleSizeVariance", 0);
    _startSpin = number(d, "rotationStart", 0);
    _startSpinVar = number(d, "rotationStartVariance", 0);
    _endSpin = number(d, "rotationEnd", 0);
    _endSpinVar = number(d, "rotationEndVariance", 0);
    _startColor = colorFrom(d, "startColor", Color4F(1, 1, 1, 1));
    _startColorVar = colorFrom(d, "startColorVariance", Color4F(0, 0, 0, 0));
    _endColor = colorFrom(d, "finishColor", Color4F(1, 1, 1, 0));
    _endColorVar = colorFrom(d, "finishColorVariance", Color4F(0, 0, 0, 0));

    int emitterType = static_cast<int>(number(d, "emitterType", 0));
    if (emitterType != 0 && emitterType != 1) log("ParticleSystem: unknown emitterType %d; gravity is used", emitterType);
    _mode = emitterType == 1 ? Mode::Radius : Mode::Gravity;
    _startRadius = number(d, "maxRadius", 0);
    _startRadiusVar = number(d, "maxRadiusVariance", 0);
    _endRadius = number(d, "minRadius", 0);
    _endRadiusVar = 0;
    _rotatePerSecond = number(d, "rotatePerSecond", 0);
    _rotatePerSecondVar = number(d, "rotatePerSecondVariance", 0);

    // Our textures hold premultiplied colour, so the file's ordinary alpha
    // blending becomes its premultiplied form.
    bool hasSource = !valueForKey(d, "blendFuncSource").isNull();
    bool hasDestination = !valueForKey(d, "blendFuncDestination").isNull();
    if (hasSource || hasDestination) {
        // When the file gives just one of the two factors, the other falls back to One (1) or
        // OneMinusSrcAlpha (771).
        int src = static_cast<int>(number(d, "blendFuncSource", 1));
        int dst = static_cast<int>(number(d, "blendFuncDestination", 771));
        // Filled in as a local, so that a pair with one unsupported half leaves _blendFunc as it
        // was.
        BlendFunc blend;
        if (blendFactorFor(src, blend.src) && blendFactorFor(dst, blend.dst)) {
            _blendFunc = blend == BlendFunc::ALPHA_NON_PREMULTIPLIED ? BlendFunc::ALPHA_PREMULTIPLIED : blend;
        } else {
            log("ParticleSystem: blend factors %d/%d not supported; normal blending is used", src, dst);
        }
    }

    std::string textureName = valueForKey(d, "textureFileName").asString();
    if (!textureName.empty()) {
        if (!isSafeAssetName(textureName)) {
            log("ParticleSystem: texture \"%s\" refused (outside the asset folders); a soft dot is used",
                textureName.c_str());
        } else {
            std::string name = textureName;
            // A picture next to the settings file wins over one of the same name found through the
            // search paths.
            if (!folder.empty() && FileUtils::getInstance()->isFileExist(folder + textureName)) name = folder + textureName;
            if (!FileUtils::getInstance()->isFileExist(name) || !setTexture(name))
                log("ParticleSystem: texture \"%s\" not found; a soft dot is used", textureName.c_str());
        }
    }
    return true;
}

bool ParticleSystem::initWithPreset(ParticlePreset preset)
{
    switch (preset) {
    case ParticlePreset::Explosion:
        // One burst: every particle leaves within the first tenth of a second.
        if (!initWithTotalParticles(150)) return false;
        _duration = 0.1f;
        // The rate comes from the duration instead of the lifespan: 150 particles in 0.1 seconds
        // is 1500 per second. Changing the duration alone would alter how many particles the burst
        // holds.
        _emissionRate = float(_totalParticles) / _duration;
        _angle = 90;
        // Any spread of 180 or more covers the full circle, so particles leave in all directions.
        _angleVar = 360;
        // A wide spread of speeds fills the burst instead of drawing a ring.
        _speed = 70;
        _speedVar = 60;
        _life = 1.5f;
        _lifeVar = 0.6f;
        _startSize = 16;
        _startSizeVar = 8;
        _endSize = START_SIZE_EQUAL_TO_END_SIZE;
        _startSpinVar = 90;
        _endSpinVar = 180;
        _startColor = Color4F(1.0f, 0.9f, 0.55f, 1);
        _startColorVar = Color4F(0, 0.1f, 0.45f, 0);
        _endColor = Color4F(1, 1, 1, 0);
        break;
    case ParticlePreset::Fireworks:
        if (!initWithTotalParticles(300)) return false;
        // Pulls against the upward launch: at 180 units per second a particle fired straight up
        // stops climbing after 2 seconds, within its life of 2.5 to 4.5 seconds.
        _gravity = Vec2(0, -90);
        _angle = 90;
        _angleVar = 20;
        _speed = 180;
        _speedVar = 50;
        _life = 3.5f;
        _lifeVar = 1;
        _emissionRate = float(_totalParticles) / _life;
        _startSize = 8;
        _startSizeVar = 2;
        _endSize = START_SIZE_EQUAL_TO_END_SIZE;
        _startColor = Color4F(0.5f, 0.5f, 0.5f, 1);
        _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.1f);
        _endColor = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
        _endColorVar = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
        break;
    case ParticlePreset::Smoke:
        if (!initWithTotalParticles(200)) return false;
        _angle = 90;
        _angleVar = 5;
        _speed = 25;
        _speedVar = 10;
        // Start points are spread up to 20 units left and right, so the column rises from a line
        // rather than a single point.
        _posVar = Vec2(20, 0);
        _life = 4;
        _lifeVar = 1;
        _emissionRate = float(_totalParticles) / _life;
        _startSize = 60;
        _startSizeVar = 10;
        _endSize = START_SIZE_EQUAL_TO_END_SIZE;
        _startColor = Color4F(0.8f, 0.8f, 0.8f, 1);
        _startColorVar = Color4F(0.02f, 0.02f, 0.02f, 0);
        _endColor = Color4F(0, 0, 0, 1);
        break;
    case ParticlePreset::Flower:
        if (!initWithTotalParticles(250)) return false;
        _angle = 90;
        _angleVar = 360;
        _speed = 80;
        _speedVar = 10;
        // The negative value pulls particles back towards the node's origin while the tangential
        // part bends their paths sideways. At speed 80 the outward motion is used up after roughly
        // 1.3 seconds.
        _radialAccel = -60;
        _tangentialAccel = 15;
        _life = 4;
        _lifeVar = 1;
        _emissionRate = float(_totalParticles) / _life;
        _startSize = 30;
        _startSizeVar = 10;
        _endSize = START_SIZE_EQUAL_TO_END_SIZE;
        _startColor = Color4F(0.5f, 0.5f, 0.5f, 1);
        _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.5f);
        _endColor = Color4F(0, 0, 0, 1);
        break;
    case ParticlePreset::Sun:
        if (!initWithTotalParticles(350)) return false;
        _blendFunc = BlendFunc::ADDITIVE;
        _angle = 90;
        _angleVar = 360;
        _speed = 20;
        _speedVar = 5;
        _life = 1;
        _lifeVar = 0.5f;
        _emissionRate = float(_totalParticles) / _life;
        _startSize = 30;
        _startSizeVar = 10;
        _endSize = START_SIZE_EQUAL_TO_END_SIZE;
        _startColor = Color4F(0.76f, 0.25f, 0.12f, 1);
        // With additive blending black adds nothing to the picture, so particles fade out by
        // darkening although their alpha stays at 1.
        _endColor = Color4F(0, 0, 0, 1);
        break;
    }
    return true;
}

// Life cycle ---------------------------------------------------------------------------

void ParticleSystem::resetSystem()
{
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    // Living particles vanish at once here, whereas stopSystem lets them live out their time.
    _particles.clear();
}

void ParticleSystem::stopSystem()
{
    // Ends emission only; update goes on ageing and moving the particles that are left until they
    // expire.
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::setTotalParticles(int count)
{
    if (count > MAX_TOTAL_PARTICLES) {
        log("ParticleSystem: %d particles refused; %d is the most", count, MAX_TOTAL_PARTICLES);
        count = MAX_TOTAL_PARTICLES;
    }
    // Lowering the limit below the number alive cuts from the end of the list, which holds the
    // newest particles, since emitParticle appends and update keeps the order.
    _totalParticles = std::max(0, count);
    if (_particles.size() > static_cast<std::size_t>(_totalParticles))
        _particles.resize(static_cast<std::size_t>(_totalParticles));
}

void ParticleSystem::setBlendAdditive(bool additive)
{
    _blendFunc = additive ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED;
}

// A null texture selects the soft dot instead of leaving the system with nothing to draw.
void ParticleSystem::setTexture(Texture2D* texture) { _texture = texture ? texture : softDotTexture(); }

// On failure the current texture stays in use, which initWithDictionary relies on for its soft-dot
// fallback.
bool ParticleSystem::setTexture(const std::string& name)
{
    Texture2D* texture = TextureCache::getInstance()->addImage(name);
    if (!texture) {
        log("ParticleSystem: texture \"%s\" could not be loaded", name.c_str());
        return false;
    }
    _texture = texture;
    return true;
}

Texture2D* ParticleSystem::softDotTexture()
{
    TextureCache* cache = TextureCache::getInstance();
    // The dot is built once and then shared through the cache under its key. If creating the
    // texture fails, nothing is cached and null is returned, in which case draw does nothing.
    if (Texture2D* cached = cache->getTextureForKey(kSoftDotKey)) return cached;
    constexpr int kSide = 32;
    std::vector<std::uint8_t> rgba(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Measures from the centre of the pixel, scaled so that 1 is the distance from the
            // middle to the side. Pixel 0 gives -0.96875 and pixel 15 gives -0.03125.
            float dx = (x + 0.5f - kSide / 2.0f) / (kSide / 2.0f), dy = (y + 0.5f - kSide / 2.0f) / (kSide / 2.0f);
            float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // Squaring softens the rim: halfway out the falloff is 0.5, its square 0.25 and the
            // byte 64. The four middle pixels reach 233, and the corners, farther out than 1, are
            // clamped to 0.
            std::uint8_t a = toByte(falloff * falloff);
            std::uint8_t* p = &rgba[std::size_t(y * kSide + x) * 4];
            p[0] = p[1] = p[2] = p[3] = a;   // white, premultiplied
        }
    }
    Texture2D* texture = Texture2D::createWithPremultipliedRGBA(kSide, kSide, std::move(rgba));
    if (texture) cache->addTexture(kSoftDotKey, texture);
    return texture;
}

// Frame -------------------------------------------------------------------------------------

void ParticleSystem::onEnter()
{
    Node::onEnter();
    // Here rather than at creation: leaving the tree with clean-up drops it.
    scheduleUpdate();
}

void ParticleSystem::update(float dt)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;

    // Age and move the particles alive before this frame, keeping their order.
    std::size_t kept = 0;
    // Compacts the list in place: survivors slide down over the expired ones, and kept never
    // passes i, so no unread particle is overwritten. Keeping the order matters because draw
    // follows it, with newer particles on top.
    for (std::size_t i = 0; i < _particles.size(); ++i) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) continue;
        if (_mode == Mode::Gravity) {
            Vec2 radial;
            float length = p.pos.length();
            // Positions are relative to the node's origin, so this is the outward direction.
            // Exactly at the origin it stays zero, which avoids a division by zero and also
            // switches off the tangential part.
            if (length > 0) radial = p.pos / length;
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
            // Velocity is updated before position, so the new speed already counts in this frame.
            // With gravity -90 and a step of 0.1, dir.y drops by 9 and the position by a further
            // 0.9.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            // Despite its name, degreesPerSecond holds radians per second here; emitParticle has
            // already converted it, and angle is in radians too.
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = p.origin + Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        // Colour is left unclamped while it changes, and toByte limits it when drawing. Size is
        // held at zero or above, but a particle that has shrunk to nothing still counts towards
        // the limit until its time is up.
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        if (kept != i) _particles[kept] = p;
        ++kept;
    }
    _particles.resize(kept);

    if (_active) {
        if (_emissionRate > 0 && std::isfinite(_emissionRate) &&
            _particles.size() < static_cast<std::size_t>(_totalParticles)) {
            const double interval = 1.0 / double(_emissionRate);
            // Time left over is carried to the next frame, so the rate does not depend on frame
            // length. At 50 per second the interval is 0.02; a step of 0.05 emits two particles
            // and leaves 0.01.
            _emitCounter += dt;
            // The emitter's place at the moment of birth: world space for Free, the parent's space
            // for Relative, and zero for Grouped, which does not need it. draw must read startPos
            // in the same space.
            Vec2 start;
            if (_positionType == PositionType::Free) start = nodeToWorldTransform().apply(Vec2());
            else if (_positionType == PositionType::Relative) start = _position;
            // The tiny allowance stops rounding errors from putting off a particle that is due
            // exactly now.
            while (_particles.size() < static_cast<std::size_t>(_totalParticles) && _emitCounter >= interval - 1e-9) {
                emitParticle(start);
                _emitCounter -= interval;
            }
            // Full: no backlog to burst out when room appears.
            _emitCounter = std::min(_emitCounter, interval);
        }
        _elapsed += dt;
        // A negative duration never runs out. The check follows emission, so the frame that passes
        // the end still emits.
        if (_duration >= 0 && _elapsed > _duration) stopSystem();
    }

    // Waits until emission has stopped and the last particle has expired, so the node does not
    // leave the tree while something is still showing.
    if (!_active && _particles.empty() && _autoRemoveOnFinish && getParent()) {
        // Held by the pool until the frame ends, so this call returns safely.
        retain();
        autorelease();
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::emitParticle(const Vec2& start)
{
    float life = variance(_life, _lifeVar);
    // A large lifespan variance can give zero or less. Returning here also protects the divisions
    // by life below; the caller still charges the attempt to its emission counter.
    if (!(life > 0)) return;   // never shown
    Particle p;
    p.timeToLive = life;
    p.pos = _sourcePosition + Vec2(_posVar.x * randomMinus1To1(), _posVar.y * randomMinus1To1());
    p.startPos = start;

    Color4F from(variance(_startColor.r, _startColorVar.r), variance(_startColor.g, _startColorVar.g),
                 variance(_startColor.b, _startColorVar.b), variance(_startColor.a, _startColorVar.a));
    Color4F to(variance(_endColor.r, _endColorVar.r), variance(_endColor.g, _endColorVar.g),
               variance(_endColor.b, _endColorVar.b), variance(_endColor.a, _endColorVar.a));
    p.color = from;
    // Linear change per second that arrives at the end value as life runs out: alpha going from 1
    // to 0 over 2 seconds changes by -0.5 per second.
    p.deltaColor = Color4F((to.r - from.r) / life, (to.g - from.g) / life, (to.b - from.b) / life, (to.a - from.a) / life);

    float startSize = std::max(0.0f, variance(_startSize, _startSizeVar));
    // Any negative end size means "as at the start": the sentinel stays one
    // when a level halves the sizes of a system.
    float endSize = _endSize < 0 ? startSize : std::max(0.0f, variance(_endSize, _endSizeVar));
    p.size = startSize;
    p.deltaSize = (endSize - startSize) / life;

    float startSpin = variance(_startSpin, _startSpinVar);
    float endSpin = variance(_endSpin, _endSpinVar);
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;

    float angle = variance(_angle, _angleVar) * kDegreesToRadians;
    if (_mode == Mode::Gravity) {
        // Speed may come out negative when its variance exceeds it, which sends the particle the
        // opposite way.
        p.dir = Vec2(std::cos(angle), std::sin(angle)) * variance(_speed, _speedVar);
        p.radialAccel = variance(_radialAccel, _radialAccelVar);
        p.tangentialAccel = variance(_tangentialAccel, _tangentialAccelVar);
    } else {
        float startRadius = variance(_startRadius, _startRadiusVar);
        // The sentinel must match exactly, unlike the end size, where any negative number counts.
        // It copies this particle's own random start radius, so deltaRadius is 0 and the orbit
        // keeps its size.
        float endRadius =
            _endRadius == START_RADIUS_EQUAL_TO_END_RADIUS ? startRadius : variance(_endRadius, _endRadiusVar);
        // The spawn point has to be kept separately, because pos is recomputed around it in each
        // update.
        p.origin = p.pos;
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / life;
        p.angle = angle;
        p.degreesPerSecond = variance(_rotatePerSecond, _rotatePerSecondVar) * kDegreesToRadians;
        // New particles are added after update's movement pass, so their first place on the circle
        // is set here with the same formula. Angle 0 lies to the left of the origin because of the
        // minus signs.
        p.pos = p.origin + Vec2(-std::cos(angle) * startRadius, -std::sin(angle) * startRadius);
    }
    _particles.push_back(p);
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    if (!_texture || _particles.empty() || _displayedOpacity == 0) return;
    const float opacity = _displayedOpacity / 255.0f;
    // Texture coordinates are given in pixels, not as fractions from 0 to 1, with v growing
    // towards the bottom of the picture.
    const float tw = float(_texture->getPixelsWide()), th = float(_texture->getPixelsHigh());
    AffineTransform parentToWorld;
    // toWorld is the node's own transform followed by the parent's. Undoing the node's part first
    // leaves the parent's alone, which is what a startPos stored in the parent's space needs.
    if (_positionType == PositionType::Relative) parentToWorld = nodeToParentTransform().inverted().concat(toWorld);

    Quad quad;
    quad.uvTL = Vec2(0, 0);
    quad.uvTR = Vec2(tw, 0);
    quad.uvBL = Vec2(0, th);
    quad.uvBR = Vec2(tw, th);
    for (const Particle& p : _particles) {
        if (p.size <= 0) continue;
        // The node's opacity scales alpha alone: alpha 0.5 at opacity 128 gives 64.
        Color4B color(toByte(p.color.r), toByte(p.color.g), toByte(p.color.b), toByte(p.color.a * opacity));
        Vec2 centre;
        // Free particles stay behind when the node moves, Relative ones follow the parent but not
        // the node's own moves, and Grouped ones follow both. In the first two the offset still
        // goes through the node's current rotation and scale, so turning the node turns particles
        // already in flight.
        switch (_positionType) {
        case PositionType::Free: centre = p.startPos + toWorld.applyToVector(p.pos); break;
        case PositionType::Relative: centre = parentToWorld.apply(p.startPos) + toWorld.applyToVector(p.pos); break;
        case PositionType::Grouped: centre = toWorld.apply(p.pos); break;
        }
        float h = p.size * 0.5f;
        // At 90 degrees c is 0 and s is 1, so the corner (-h, h) becomes (h, h): top left moves to
        // top right, which is clockwise. The texture coordinates stay tied to the unrotated corner
        // names.
        float radians = p.rotation * kDegreesToRadians;
        float c = std::cos(radians), s = std::sin(radians);
        // Spin is clockwise on screen, as node rotation.
        auto corner = [&](float x, float y) { return centre + toWorld.applyToVector(Vec2(x * c + y * s, -x * s + y * c)); };
        quad.bl = corner(-h, -h);
        quad.br = corner(h, -h);
        quad.tl = corner(-h, h);
        quad.tr = corner(h, h);
        renderer.drawQuad(*_texture, quad, color, _blendFunc);
    }
}

} // namespace engine
