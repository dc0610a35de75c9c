#pragma once
// The advert carousel: a dimmed full-screen layer with a horizontally
// paged strip of big banners, one page per promoted app, left and right
// arrows, page dots, a pulsing play button and a close button. Tapping a
// page or the play button opens that app's store page (web and store links
// only).
//
// Pages come from the document's "big_ad" section
// (setUpdatedAdvertSection at every full parse): an app becomes a page
// when it is not this app, is not installed, is not a stealth item and its
// picture is available now. A section that yields no page keeps the old
// pages; with no section at all the four built-in pages are used. Each
// page is a button of its own made from the app's picture (pressed: a copy
// darkened to brightness 125), so the carousel never shares a node with
// the more-games screen, which shows the same apps.
//
// The document's "pladvert_enabled" set to anything but "true" switches it
// off: no opening operation shows anything. No game scene opens it; the
// engine demo and the tests do (setStartingPageAndShow). The first opening
// ever starts at page 0, later ones at a random page unless an app is the
// preferred one (kPreferredLocalId), whose page wins.
//
// Paging: a drag moves the strip; on release it settles on the nearest
// page over 0.5 s; a quick flick of more than 40 points that would settle
// back on the same page moves one page in the flick's direction. The
// arrows step one page, but not within 0.5 s of a page change. A tap
// outside the page area closes it (fade and shrink, 0.3 s); while it opens
// or closes every touch is swallowed and ignored. Closing lets a slide-up
// ad that waited for it rise.
//
// Touches: while attached it takes every touch (priority -1000,
// swallowed); its buttons' menu is ahead of it (-1010). It follows one
// finger at a time.
//
// Node names: "PLAdvertSystem", "carouselPages" (the strip's menu),
// "carouselPage<i>", "carouselClose", "carouselPlay", "carouselLeft",
// "carouselRight", "carouselDots", "carouselCurrentDot".

#include "dialogs/PLParentalGateDelegate.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/LayerColor.h"
#include "promotion/PLAppSection.h"
#include "promotion/PLScrollViewWithMenuDelegate.h"

#include <string>
#include <vector>

namespace engine {
class Layer;
class Menu;
class MenuItem;
class Sprite;
}
class PLAppItem;
class PLScrollViewWithMenu;

class PLAdvertSystem : public engine::LayerColor,
                       public PLScrollViewWithMenuDelegate,
                       public PLParentalGateDelegate {
public:
    static constexpr int kCloseTag = 12312;
    static constexpr int kPlayTag = 232512;
    static constexpr int kLeftArrowTag = 4312;
    static constexpr int kRightArrowTag = 6432;
    static constexpr int kPagesMenuTag = 444;
    static constexpr int kZOrder = 10000;
    static constexpr int kTouchPriority = -1000;
    static constexpr int kControlsPriority = -1010;
    static constexpr std::uint8_t kDimOpacity = 200;
    static constexpr float kSwipeDistance = 40.0f;
    static constexpr float kPageScrollDuration = 0.5f;
    static constexpr const char* kCloseButtonImage = "plcollect/pladvert_close.png";
    static constexpr const char* kPlayBtnImage = "plcollect/pladvert_playbtn.png";
    static constexpr const char* kLeftBtnArrow = "plcollect/pladvert_arrow_left.png";
    static constexpr const char* kRightBtnArrow = "plcollect/pladvert_arrow_right.png";
    static constexpr const char* kPageDotImages = "plcollect/table_dot_grey.png";
    static constexpr const char* kCurrentPageDotImage = "plcollect/table_dot_white.png";
    static constexpr const char* kBannerImage = "plcollect/main/plmg_big_ad.jpg";
    static constexpr const char* kHasSeenPLAdvertBefore = "hasSeenPLAdvertBefore";
    static constexpr const char* kPLAdvertShowEventName = "PLAdvertSystem_Show";
    static constexpr const char* kPLAdvertHideEventName = "PLAdvertSystem_Hide";
    static constexpr const char* kIsPLAdvertEnabled = "pladvert_enabled";
    static constexpr const char* kShowOnlyOnLaunch = "show_on_launch_only";
    static constexpr const char* kNumTimesTillDisplay = "num_times_till_display";
    // The app whose page an opening starts on, when it has one.
    static constexpr const char* kPreferredLocalId = "examplebakery";

    static PLAdvertSystem* sharedInstance();
    static PLAdvertSystem* getInstanceIfExists();
    static void destroyInstance();
    bool init() override;
    const char* getDescription() const override { return "PLAdvertSystem"; }

    void scrollingBegan() override {}
    void scrollingEnded() override;
    void gotValidSwipe(int page) override;
    virtual PLAppSection* getAdvertSection() const { return _section.get(); }
    virtual void setAdvertSection(PLAppSection* section) { _section = section; }
    virtual bool getIsShowing() const { return _isShowing; }
    virtual bool getOnlyShowOnStartup() const { return _onlyShowOnStartup; }
    virtual int getNumTimesTillDisplay() const { return _numTimesTillDisplay; }
    virtual bool getIsEnabled() const { return _isEnabled; }

    void setupFromXML(bool enabled, bool onlyShowOnStartup, int numTimesTillDisplay);
    void setUpdatedAdvertSection(PLAppSection* section);
    void show(engine::Layer* layer, bool immediate);
    void setStartingPageAndShow(engine::Layer* layer);
    void showOnAppReturnsWithRunningScene(int page, bool immediate);
    void showInIntroSceneOnAppStart(engine::Layer*) {}
    void hide(bool immediate);
    void reset();
    void setParentLayer(engine::Layer* layer);
    void removeFromParentLayer();
    void setStartingPage(int page);
    void scrollToPage(int page);
    void setup();
    void setupPagingSprites();
    void onAdItemPressed(engine::Node* node);
    void onButtonItemPressed(engine::Node* node);

    int getPageCount() const { return static_cast<int>(_pages.size()); }
    int getCurrentPage() const { return _currentPage; }
    bool isAnimating() const { return _animating; }
    const engine::Rect& getPageRect() const { return _pageRect; }
    // The app of page `page`, or null.
    PLAppItem* itemForPage(int page) const;
    PLScrollViewWithMenu* getScrollView() const { return _scrollView; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    PLAdvertSystem();

protected:
    ~PLAdvertSystem() override;

private:
    struct Page {
        engine::RefPtr<PLAppItem> item;
        std::string picture;   // full path or asset name
        bool preferred = false;
    };
    void useDefaultPages();
    void clearStrip();
    Page* page(int index);

    engine::RefPtr<PLAppSection> _section;
    bool _isShowing = false;
    bool _onlyShowOnStartup = true;
    int _numTimesTillDisplay = 0;
    bool _isEnabled = true;
    bool _animating = false;
    engine::MenuItem* _playButton = nullptr;
    engine::Sprite* _currentDot = nullptr;
    engine::Rect _pageRect;
    engine::Size _pageSize;
    engine::Menu* _pagesMenu = nullptr;
    engine::Menu* _controlsMenu = nullptr;
    int _userScrollCount = 0;
    int _currentPage = 0;
    int _shownPage = 0;
    int _setUp = 0;
    bool _swipedBack = false;
    bool _swipedForward = false;
    bool _hiding = false;
    engine::Vec2 _touchStart;
    std::vector<Page> _pages;
    std::vector<engine::Vec2> _dotPositions;
    engine::Layer* _rootLayer = nullptr;   // child
    engine::Layer* _parentLayer = nullptr;   // not owned
    engine::Layer* _contentLayer = nullptr;  // inside the scroll view
    PLScrollViewWithMenu* _scrollView = nullptr;
    bool _uiDisabled = false;
    int _activeTouchId = -1;
    engine::Size _visibleSize;
};
