#include "promotion/PLSlide.h"

#include "engine/base/Log.h"

void PLSlide::show(engine::Layer*)
{
    engine::log("PLSlide::show - the slide-up ad is not built yet; nothing rises");
    engine::trace("promotion", "PLSlide::show (not built yet)");
}
