#pragma once
// A particle emitter node: particles are emitted at a steady rate while the
// system is active, live for their life time, move under gravity (with
// radial and tangential acceleration) or circle the emitter, and change
// size, colour and spin from start to end values.
//
// Emission: `emissionRate` particles a second while active and fewer than
// `totalParticles` are alive (no catching up once full). A system with a
// duration stops emitting after it; -1 (DURATION_INFINITY) emits until
// stopSystem(). Particles emitted in a frame are not aged in that frame.
// Each value with a variance is value + variance * r with r uniform in
// [-1, 1) from the engine's seedable random generator; a particle whose
// life comes out at 0 or less is never shown.
//
// Positions: a particle's travel is in the system's own space. Where it
// started stays fixed in the world (Free), in the parent's space
// (Relative), or moves with the system (Grouped).
//
// Colours are float RGBA and may go above 1; they are clamped when drawn.
// Files and stock presets: see docs/asset-formats.md for the particle file
// keys. The file's source position becomes the node's position. The
// emission rate of a file is maxParticles / particleLifespan. A file
// without a usable picture draws a generated soft dot.

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Value.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/Renderer.h"

#include <string>
#include <vector>

namespace engine {

enum class ParticlePreset { Explosion, Fireworks, Smoke, Flower, Sun };

class ParticleSystem : public Node {
public:
    enum class Mode { Gravity, Radius };
    enum class PositionType { Free, Relative, Grouped };

    static constexpr float DURATION_INFINITY = -1;
    // As end size or end radius: the same as the particle's start value
    // (for the end size, any negative value means this).
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1;
    // More particles than this in one system are refused (logged, capped).
    static constexpr int MAX_TOTAL_PARTICLES = 10000;

    // A particle file looked up through FileUtils; null (logged) when it is
    // missing or is not a dictionary.
    static ParticleSystem* create(const std::string& plistFile);
    // `folder` (may be empty, else ending in '/') is where the texture is
    // looked for first.
    static ParticleSystem* createWithDictionary(const ValueMap& dictionary, const std::string& folder = "");
    // An empty system (no emission until its properties are set).
    static ParticleSystem* createWithTotalParticles(int count);
    static ParticleSystem* createWithPreset(ParticlePreset preset);

    bool initWithTotalParticles(int count);
    bool initWithDictionary(const ValueMap& dictionary, const std::string& folder);
    bool initWithPreset(ParticlePreset preset);
    const char* getDescription() const override { return "ParticleSystem"; }

    // Life cycle ------------------------------------------------------------
    // Starts emitting from the beginning; particles alive are removed.
    void resetSystem();
    // Stops emitting; particles alive go on until their life ends.
    void stopSystem();
    bool isActive() const { return _active; }
    int getParticleCount() const { return static_cast<int>(_particles.size()); }
    bool isFull() const { return getParticleCount() >= _totalParticles; }
    // When set, the system removes itself from its parent once it has
    // stopped and its last particle has died.
    void setAutoRemoveOnFinish(bool remove) { _autoRemoveOnFinish = remove; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }

    // Emission -----------------------------------------------------------------
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    float getElapsed() const { return _elapsed; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float perSecond) { _emissionRate = perSecond; }
    int getTotalParticles() const { return _totalParticles; }
    // Fewer than are alive removes the newest ones.
    void setTotalParticles(int count);
    float getLife() const { return _life; }
    void setLife(float seconds) { _life = seconds; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float seconds) { _lifeVar = seconds; }
    // Where particles appear, in the system's space, and how far they spread.
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& v) { _posVar = v; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    Mode getEmitterMode() const { return _mode; }
    void setEmitterMode(Mode mode) { _mode = mode; }

    // Direction (degrees counter-clockwise from +x) ---------------------------------
    float getAngle() const { return _angle; }
    void setAngle(float degrees) { _angle = degrees; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float degrees) { _angleVar = degrees; }

    // Gravity mode ---------------------------------------------------------------------
    const Vec2& getGravity() const { return _gravity; }
    void setGravity(const Vec2& g) { _gravity = g; }
    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    float getSpeedVar() const { return _speedVar; }
    void setSpeedVar(float speed) { _speedVar = speed; }
    float getRadialAccel() const { return _radialAccel; }
    void setRadialAccel(float a) { _radialAccel = a; }
    float getRadialAccelVar() const { return _radialAccelVar; }
    void setRadialAccelVar(float a) { _radialAccelVar = a; }
    float getTangentialAccel() const { return _tangentialAccel; }
    void setTangentialAccel(float a) { _tangentialAccel = a; }
    float getTangentialAccelVar() const { return _tangentialAccelVar; }
    void setTangentialAccelVar(float a) { _tangentialAccelVar = a; }

    // Radius mode (particles circle the source) --------------------------------------
    float getStartRadius() const { return _startRadius; }
    void setStartRadius(float r) { _startRadius = r; }
    float getStartRadiusVar() const { return _startRadiusVar; }
    void setStartRadiusVar(float r) { _startRadiusVar = r; }
    float getEndRadius() const { return _endRadius; }
    void setEndRadius(float r) { _endRadius = r; }
    float getEndRadiusVar() const { return _endRadiusVar; }
    void setEndRadiusVar(float r) { _endRadiusVar = r; }
    float getRotatePerSecond() const { return _rotatePerSecond; }
    void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }

    // Look -------------------------------------------------------------------------------
    float getStartSize() const { return _startSize; }
    void setStartSize(float size) { _startSize = size; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float size) { _startSizeVar = size; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float size) { _endSize = size; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float size) { _endSizeVar = size; }
    // Spin of each particle, degrees clockwise.
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float degrees) { _startSpin = degrees; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float degrees) { _startSpinVar = degrees; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float degrees) { _endSpin = degrees; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float degrees) { _endSpinVar = degrees; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }

    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    // Additive: source alpha, one. Switching it off restores normal blending.
    void setBlendAdditive(bool additive);
    bool isBlendAdditive() const { return _blendFunc == BlendFunc::ADDITIVE; }

    void setTexture(Texture2D* texture);
    // A picture looked up like any other; false (logged, texture kept) when
    // it cannot be loaded.
    bool setTexture(const std::string& name);
    Texture2D* getTexture() const { return _texture.get(); }

    // Node
    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    // One live particle (tests read them).
    struct Particle {
        Vec2 pos;          // travel from the start point, system space
        Vec2 startPos;     // the start point (world, parent or system space by position type)
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // gravity mode
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // radius mode
        Vec2 origin;
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };
    const std::vector<Particle>& getParticles() const { return _particles; }

protected:
    ParticleSystem();
    ~ParticleSystem() override;

private:
    void emitParticle(const Vec2& start);
    static Texture2D* softDotTexture();

    std::vector<Particle> _particles;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    double _emitCounter = 0;
    float _elapsed = 0;

    float _duration = DURATION_INFINITY;
    float _emissionRate = 0;
    int _totalParticles = 0;
    float _life = 0, _lifeVar = 0;
    Vec2 _sourcePosition, _posVar;
    PositionType _positionType = PositionType::Free;
    Mode _mode = Mode::Gravity;
    float _angle = 0, _angleVar = 0;
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0, _tangentialAccel = 0, _tangentialAccelVar = 0;
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    float _startSize = 0, _startSizeVar = 0, _endSize = 0, _endSizeVar = 0;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    Color4F _startColor, _startColorVar{0, 0, 0, 0}, _endColor, _endColorVar{0, 0, 0, 0};
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    RefPtr<Texture2D> _texture;
};

} // namespace engine
