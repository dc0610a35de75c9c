#pragma once
// The menu ad: one of the maker's apps offered as a button that a scene
// may place in its own menu. Its items come from the document's "menu_ad"
// section (setUpdatedMenuAdSection, at every full parse that has one);
// each gets a placeholder banner as its frame. getMenuItem() picks the
// next app with the round-robin choice ("menuAdCounter") and, once that
// app's picture is available, returns a two-state button made from it
// (pressed: tinted 64, 64, 64); before that it returns null. Asking
// advances the rotation and starts the picture's download, which is all
// the map does with it.
//
// A press opens the more-games screen with the app as its big ad when the
// app's open mode is "plcollect" and its big-ad picture is ready;
// otherwise the app's store page (web and store links only).
//
// show() (no scene calls it) raises the chosen banner from the bottom edge
// of the running scene over 0.9 s.
//
// One per process: sharedInstance() / destroyInstance(). Node names:
// "PLMenuAd" (this layer), "menuAdBanner", "menuAdButton".

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "promotion/PLAppSection.h"

#include <string>

namespace engine {
class MenuItem;
class Sprite;
}
class PLAppItem;

class PLMenuAd : public engine::Layer, public PLParentalGateDelegate {
public:
    static constexpr float kRiseDuration = 0.9f;
    static constexpr int kBannerZ = 100;
    static constexpr const char* kBannerPicture = "plcollect/plmenuad/plmenuad_default.png";
    static constexpr const char* kIconPicture = "plcollect/plslide/pl_slideup_ad_icon.png";

    static PLMenuAd* sharedInstance();
    static PLMenuAd* getInstanceIfExists();
    static void destroyInstance();
    bool init() override;
    const char* getDescription() const override { return "PLMenuAd"; }

    void gotValidSwipe(int itemId) override;
    virtual PLAppSection* getMenuAdSection() const { return _section.get(); }
    virtual void setMenuAdSection(PLAppSection* section) { _section = section; }
    virtual const std::string& getMenuAdMode() const { return _menuAdMode; }
    virtual void setMenuAdMode(const std::string& mode) { _menuAdMode = mode; }
    virtual int getAdCounter() const { return _adCounter; }
    virtual void setAdCounter(int counter) { _adCounter = counter; }
    virtual int getSelectedAdIndex() const { return _selectedAdIndex; }
    virtual void setSelectedAdIndex(int index) { _selectedAdIndex = index; }
    virtual PLAppItem* getSelectedAdItem() const { return _selectedAdItem.get(); }
    virtual void setSelectedAdItem(PLAppItem* item) { _selectedAdItem = item; }

    void setUpdatedMenuAdSection(PLAppSection* section);
    // The chosen app's button (autoreleased), or null.
    engine::MenuItem* getMenuItem();
    void menuAdPressed(engine::Ref* sender);
    void show();
    PLAppItem* chooseAdItem();
    static const PLAppSection::Items& choosePriorityArrayOrStandard(PLAppSection* section);
    engine::Sprite* getSprite();
    engine::Sprite* getSpriteAdAtIndex(int index);
    void setParentLayer(engine::Node* layer);
    void removeFromParentLayer();
    void hideSender(engine::Node* node);
    void addScreen() {}
    void setUpdatedItems() {}

    bool onTouchBegan(engine::Touch*) override { return true; }
    void onTouchMoved(engine::Touch*) override {}
    void onTouchEnded(engine::Touch*) override {}
    void onTouchCancelled(engine::Touch*) override {}

    PLMenuAd();

protected:
    ~PLMenuAd() override;

private:
    void open(PLAppItem* item);

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::Node* _parentLayer = nullptr;   // not owned
    engine::RefPtr<engine::Sprite> _banner;
    engine::RefPtr<PLAppSection> _section;
    std::string _menuAdMode;
    int _adCounter = 0;
    int _selectedAdIndex = 0;
    engine::RefPtr<PLAppItem> _selectedAdItem;
};
