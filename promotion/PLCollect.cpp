#include "promotion/PLCollect.h"

#include "engine/base/Log.h"

PLCollect* PLCollect::sharedInstance()
{
    static PLCollect* shared = new PLCollect();
    return shared;
}

PLCollect::PLCollect() { engine::log("PLCollect: the promotion system is not built yet; it does nothing"); }

void PLCollect::show(engine::Layer*, bool, const std::string&)
{
    engine::log("PLCollect::show - the more-games screen is not built yet; nothing to show");
    engine::trace("promotion", "PLCollect::show (not built yet)");
}
