/*
 * Checks and stores the scale and origin that turn design points into pixels, given directly or
 * read from the director.
 */
#include "engine/render/DesignMapping.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

namespace engine {

void DesignMapping::set(const char* who, float x, float y, const Vec2& visibleOrigin)
{
    // Written as a negation so that NaN is refused too.
    if (!(x > 0) || !(y > 0)) {
        log("%s::setDesignMapping: scale %gx%g ignored", who, x, y);
        return;
    }
    scaleX = x;
    scaleY = y;
    origin = visibleOrigin;
}

void DesignMapping::setFromDirector(const char* who)
{
    Director* director = Director::getInstance();
    set(who, director->getScaleX(), director->getScaleY(), director->getVisibleOrigin());
}

} // namespace engine
