#pragma once
// Sewing a tear stitch by stitch under a magnifier.
//
// The magnifier (with the tear picture, five stitch marks and a guide)
// and the needle wait off screen to the right. open(target) - the level's
// stitching tool reached an untreated tear - marks the tear treated (tag
// -1, transparent), shows the progress bar and slides magnifier and
// needle in; the scene is in the stitching mode until the magnifier has
// gone again.
//
// Stitch i (1 to 5) is sewn from one end of its mark to the other in one
// stroke: the needle's point (0.8, 0.3 of the needle) must come within 25
// of the first end ((w, 0) of the mark for odd i, (0, h) for even), then
// of the second; lifting the finger loses the first end. For small hands,
// each touch that begins counts a tap and the third tap of a stitch sews
// it. Once five are sewn, one more touch pulls the thread
// (finishedStitch), and the magnifier leaves: the tear on the patient
// shows the sewn mark and the stitching tool flies back to the tray.

#include "engine/base/RefPtr.h"
#include "levels/TreatmentScene.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <string>

namespace engine {
class Node;
class Sprite;
}

struct StitchingSpec {
    std::string magnifier;
    std::string tear;
    // The tool that opens the magnifier, and its tray button.
    int toolTag = 0;
    int buttonIndex = 0;
    int mode = TreatmentScene::kModeStitching;
    std::string needle = "Tools/kw_mag_needle.png";
    std::string stitchFormat = "Injuries/kw_mag_stitch_%d.png";
    std::string guide = "Instructions/kw_dotted_arrows.png";
    std::string sewnMark = "Injuries/kw_stitch_mark.png";
    float sewnMarkScale = 0.6f;
    // Where the tear picture stands when the magnifier opens (fraction of
    // the magnifier's height); after each stitch it is re-placed at 0.65.
    float tearStartHeight = 0.65f;
    // Non-zero: the mechanism opens itself when the stitching tool comes
    // within `reach` of a skeleton child carrying this tag.
    int tearTag = 0;
    float reach = 20;
    // Called as the magnifier leaves, with the tear just sewn.
    std::function<void(engine::Node*)> onSewn;
};

class MagnifierStitching : public TreatmentMechanism {
public:
    static constexpr int kMagnifierTag = 745111;
    static constexpr int kTearTag = 222555;
    static constexpr int kGuideTag = 455333;
    static constexpr int kNeedleTag = 564;
    static constexpr int kStitches = 5;
    static constexpr int kAllSewn = kStitches + 1;
    static constexpr float kReach = 25;
    static constexpr int kTapsPerStitch = 3;

    MagnifierStitching(TreatmentScene& scene, StitchingSpec setup);
    ~MagnifierStitching() override;

    // The level's stitching tool reached `tear`.
    void open(engine::Node* tear);
    void nextStitch();
    void finishedStitch();
    void disappearMag();

    bool isOpen() const { return _scene.getMode() == _spec.mode; }
    int getStitchIndex() const { return _stitchIndex; }
    int getTapCount() const { return _tapCount; }
    bool isNearFirstEnd() const { return _nearFirstEnd; }
    engine::Sprite* getMagnifier() const { return _magnifier; }
    engine::Sprite* getTearPicture() const { return _tear; }
    engine::Sprite* getNeedle() const { return _needle; }
    engine::Sprite* getGuide() const { return _guide; }
    engine::Sprite* getMark(int stitch) const;
    // The ends of stitch i in world space.
    engine::Vec2 firstEnd(int stitch) const;
    engine::Vec2 secondEnd(int stitch) const;
    engine::Vec2 needlePoint() const;

    void toolMoved(int tag, const engine::Vec2& p) override;
    bool touchBegan(const engine::Vec2& p) override;
    bool touchMoved(const engine::Vec2& p) override;
    bool touchEnded(const engine::Vec2& p) override;
    void cleanup() override;

private:
    void progressStep(bool thenHide);

    StitchingSpec _spec;
    engine::Sprite* _magnifier = nullptr;
    engine::Sprite* _tear = nullptr;
    engine::Sprite* _needle = nullptr;
    engine::Sprite* _guide = nullptr;
    engine::RefPtr<engine::Node> _target;
    int _stitchIndex = 0;
    int _tapCount = 0;
    bool _nearFirstEnd = false;
};
