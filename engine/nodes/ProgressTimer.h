#pragma once
// Shows part of a sprite's picture as a progress bar.
//
// Bar type: along each axis the shown part is 1 - rate * (1 - p) of the
// picture, where p = percentage / 100 and rate is that axis's bar change
// rate (1: the axis follows the percentage, 0: always whole). The shown
// part grows out of the midpoint: midpoint (0, y) fills from the left,
// (1, y) from the right, (0.5, y) from the middle outwards.
//
// The timer's content size is the sprite's; it draws the sprite's picture
// itself (the sprite is not a child) tinted by both the timer's and the
// sprite's colour and opacity, and its children above it.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"

namespace engine {

class ProgressTimer : public Node {
public:
    enum class Type { Bar };

    // Null (logged) for a null sprite.
    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);
    const char* getDescription() const override { return "ProgressTimer"; }

    Sprite* getSprite() const { return _sprite.get(); }
    void setSprite(Sprite* sprite);
    Type getType() const { return _type; }
    void setType(Type type) { _type = type; }

    // 0 to 100; values outside are clamped.
    float getPercentage() const { return _percentage; }
    void setPercentage(float percentage);
    const Vec2& getMidpoint() const { return _midpoint; }
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setBarChangeRate(const Vec2& rate);

    // The shown part of the picture as fractions of it (origin lower-left).
    Rect getShownFraction() const;

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    ProgressTimer();
    ~ProgressTimer() override;

private:
    RefPtr<Sprite> _sprite;
    Type _type = Type::Bar;
    float _percentage = 0;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
};

} // namespace engine
