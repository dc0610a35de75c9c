/*
 * Turns the frame size into scale factors and passes them to the director and the file search
 * path. SetupContentScaleFactor halves a large frame, normalises the long side to 568, then lets
 * SetDesignResolutionSize divide the frame by the finished multiplier. The results stay in static
 * fields, and one of them feeds into the next set-up, so reset() has to come before another run.
 */
#include "app/Util.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/storage/FileUtils.h"

#include <cmath>

using engine::Director;
using engine::Size;

Size Util::sNonRetinaLargest{384, 512};
float Util::sFrameSizeMultiplier = 1.0f;
float Util::sAdditionalDeviceScale = 1.0f;
std::string Util::sResolutionDirectory;
bool Util::kHighResAssets = true;
bool Util::_isiPad = false;
bool Util::_isiPhone5 = false;

// Restores the static fields only; the director's settings and the added search path stay as they
// are.
void Util::reset()
{
    sNonRetinaLargest = Size(384, 512);
    sFrameSizeMultiplier = 1.0f;
    sAdditionalDeviceScale = 1.0f;
    sResolutionDirectory.clear();
    kHighResAssets = true;
    _isiPad = false;
    _isiPhone5 = false;
}

void Util::SetupContentScaleFactor()
{
    Director* director = Director::getInstance();
    const Size frame = director->getFrameSize();

    // Work on (short side, long side) whatever the orientation.
    Size working = frame;
    if (static_cast<int>(working.width) > static_cast<int>(working.height))
        working = Size(working.height, working.width);

    kHighResAssets = true;
    float scale = 1.0f;
    // The comparison is strict: a short side of exactly 384 still takes the "iphone" branch.
    if (working.width > sNonRetinaLargest.width) {
        sFrameSizeMultiplier = 2.0f;
        working = Size(working.width / 2, working.height / 2);
        scale = 2.0f;
        sResolutionDirectory = "ipad";
    } else {
        sFrameSizeMultiplier = 1.0f;
        kHighResAssets = false;
        scale = 1.0f;
        sResolutionDirectory = "iphone";
    }

    const float g = working.height / 568.0f;
    working = Size(working.width * g, working.height * g);
    // The old value is a factor here, so a second set-up without reset() would apply g twice.
    sAdditionalDeviceScale = g * sAdditionalDeviceScale;
    sFrameSizeMultiplier = sFrameSizeMultiplier * sAdditionalDeviceScale;

    // Exact comparisons on purpose: only the exact device classes match.
    _isiPad = working.width == 384.0f;
    _isiPhone5 = working.height >= 563.0f && working.height <= 573.0f;

    // The ratio test reads the frame as it is, unswapped.
    if (frame.height / frame.width >= 1.6f)
        _isiPhone5 = true;
    else
        _isiPad = true;

    // Must follow the final multiplier, which the call divides by.
    SetDesignResolutionSize(frame);
    director->setContentScaleFactor(scale);
    engine::FileUtils::getInstance()->addSearchPath(sResolutionDirectory);
    engine::log("Util: frame %gx%g -> multiplier %f, folder %s, content scale %g", frame.width, frame.height,
                sFrameSizeMultiplier, sResolutionDirectory.c_str(), scale);
}

void Util::SetDesignResolutionSize(const Size& frameSize)
{
    int w = static_cast<int>(std::ceil(frameSize.width / sFrameSizeMultiplier));
    int h = static_cast<int>(std::ceil(frameSize.height / sFrameSizeMultiplier));
    // For a 1080x2340 frame the width comes to 262.15, is rounded up to 263 and drops to 262.
    w -= w % 2;
    h -= h % 2;
    Director::getInstance()->setDesignResolutionSize(static_cast<float>(w), static_cast<float>(h),
                                                     engine::ResolutionPolicy::NoBorder);
}
