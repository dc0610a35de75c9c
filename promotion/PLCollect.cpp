#include "promotion/PLCollect.h"

#include "engine/base/Log.h"

PLCollect* PLCollect::sharedInstance()
{
    static PLCollect* shared = new PLCollect();
    return shared;
}

PLCollect::PLCollect() { engine::log("PLCollect: the promotion system is not built yet; it does nothing"); }
