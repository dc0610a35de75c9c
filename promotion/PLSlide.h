#pragma once
// The slide-up ad: a banner for one of the maker's apps that rises from
// the bottom edge of a scene (the title, from its second visit on).
//
// Its items come from the document's "sliding_ad" section
// (setUpdatedSlideSection, at every full parse that has one): each gets a
// placeholder banner as its frame, into which its picture goes. show()
// picks the next app with the round-robin choice ("slideAdCounter"),
// hangs its banner just below the bottom edge of the layer it is given
// and raises it over 0.9 s, posting "PLSLIDE_WILL_SHOW" as it starts. With
// the more-games screen open it does nothing; while the advert carousel is
// showing the banner waits below the edge and rises when the carousel
// closes (slideAdUp).
//
// Touches: registered at priority 0 without swallowing, so the scene below
// still gets them. A finger that goes down on the banner darkens it; lifted
// on the banner it opens the app's store page (web and store links only),
// or the more-games screen for apps whose open mode is "plcollect" (with
// that app as the big ad when its picture is ready).
//
// One slide per process: sharedInstance() makes it on first use,
// destroyInstance() drops it (hosts at exit, tests).
//
// Nodes carry names for players and tests: "PLSlide" (this layer),
// "slideBanner" (the banner shown), "slideIcon" (its corner icon).

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "promotion/PLAppSection.h"

#include <string>

namespace engine {
class Sprite;
}
class PLAppItem;

class PLSlide : public engine::Layer, public PLParentalGateDelegate {
public:
    static constexpr int kZOrder = 1499;
    static constexpr float kRiseDuration = 0.9f;
    static constexpr const char* kBannerPicture = "plcollect/plslide/plslide_default.png";
    static constexpr const char* kIconPicture = "plcollect/plslide/pl_slideup_ad_icon.png";

    static PLSlide* sharedInstance();
    static PLSlide* getInstanceIfExists();
    static void destroyInstance();
    bool init() override;
    const char* getDescription() const override { return "PLSlide"; }

    virtual PLAppSection* getSlideSection() const { return _section.get(); }
    virtual void setSlideSection(PLAppSection* section) { _section = section; }
    virtual const std::string& getSlideMode() const { return _slideMode; }
    virtual void setSlideMode(const std::string& mode) { _slideMode = mode; }
    virtual int getAdCounter() const { return _adCounter; }
    virtual void setAdCounter(int counter) { _adCounter = counter; }
    virtual int getSelectedAdIndex() const { return _selectedAdIndex; }
    virtual void setSelectedAdIndex(int index) { _selectedAdIndex = index; }
    virtual PLAppItem* getSelectedAdItem() const { return _selectedAdItem.get(); }
    virtual void setSelectedAdItem(PLAppItem* item) { _selectedAdItem = item; }
    // A banner waits below the edge for the carousel to close.
    virtual bool getHasAdReady() const { return _hasAdReady; }
    void gotValidSwipe(int itemId) override;

    void setUpdatedSlideSection(PLAppSection* section);
    // Shows a banner over `layer` (null: the running scene).
    void show(engine::Layer* layer);
    void slideAdUp();
    bool chooseAdItem();
    static const PLAppSection::Items& choosePriorityArrayOrStandard(PLAppSection* section);
    void setParentLayer(engine::Node* layer);
    void removeFromParentLayer();
    void hideSender(engine::Node* node);
    void adButtonPressed();
    void addScreen() {}
    void setUpdatedItems() {}

    // The banner being shown (null before the first show).
    engine::Sprite* getBanner() const { return _banner.get(); }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch*) override {}

    PLSlide();

protected:
    ~PLSlide() override;

private:
    bool onBanner(engine::Touch* touch) const;
    void tintBanner(const engine::Color3B& color);
    void openSelected();

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::Node* _parentLayer = nullptr;   // not owned; checked against the parent
    engine::RefPtr<engine::Sprite> _banner;
    engine::RefPtr<PLAppSection> _section;
    std::string _slideMode;
    int _adCounter = 0;
    int _selectedAdIndex = 0;
    engine::RefPtr<PLAppItem> _selectedAdItem;
    bool _hasAdReady = false;
    bool _pressed = false;
};
