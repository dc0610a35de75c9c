#pragma once
// Device metrics, computed once at launch from the frame size and read by
// the scenes afterwards: the design resolution (long side 568 points), the
// content scale, the asset folder and the device-class flags.

#include "engine/base/Geometry.h"

#include <string>

class Util {
public:
    // Threshold; only its width (384) is read.
    static engine::Size sNonRetinaLargest;
    // Divisor from frame pixels to design points (long side / 568).
    static float sFrameSizeMultiplier;
    // Extra scale that brings the long side to 568 points.
    static float sAdditionalDeviceScale;
    // "ipad" or "iphone": the asset folder added to the search path.
    static std::string sResolutionDirectory;
    // The "ipad" folder and content scale 2 are in use.
    static bool kHighResAssets;
    // Device-class flags read by the title scene; both may end up set.
    static bool _isiPad;
    static bool _isiPhone5;

    // From the director's frame size: the metrics above, the design
    // resolution, the content scale factor and the asset search folder.
    static void SetupContentScaleFactor();
    // Design resolution from a frame size in pixels and sFrameSizeMultiplier:
    // each side rounded up, then made even; no-border policy.
    static void SetDesignResolutionSize(const engine::Size& frameSize);

    // Back to the values before launch (a host or test launching again).
    static void reset();
};
