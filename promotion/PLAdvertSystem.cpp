/*
 * Runs one shared full-screen carousel of advertised apps, from choosing its pages to opening a
 * store link. The page list comes from an advert section or from built-in data, and setup() turns
 * it into a strip of buttons whose tags are indices into that list. Opening attaches the layer to
 * a caller's layer; closing detaches it and keeps the strip for the next opening. Touches this
 * layer takes are passed on to the scroll view, and the end of a scroll settles the strip on a
 * page. The flags _isShowing, _animating, _hiding and _uiDisabled decide which input counts, so a
 * new path has to keep them in step.
 */
#include "promotion/PLAdvertSystem.h"

#include "app/PLKeys.h"
#include "dialogs/PLMenuItemImage.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/storage/UserDefault.h"
#include "platform/AnalyticX.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLCollect.h"
#include "promotion/PLConfigReader.h"
#include "promotion/PLRoundRobin.h"
#include "promotion/PLScrollViewWithMenu.h"
#include "promotion/PLSlide.h"

#include <cmath>

using namespace engine;

namespace {
// Holds one reference of its own, taken in sharedInstance() and given back in destroyInstance().
PLAdvertSystem* gCarousel = nullptr;
constexpr const char* kButtonSound = "audio/UI_ButtonPush.mp3.wav";
constexpr const char* kSwishSound = "audio/swish.wav";
// Names the one-shot timer that frees the arrows after a page change, so that a newer change can
// replace it.
constexpr const char* kArrowsKey = "PLAdvertSystem.arrows";
// The scroll view's deceleration; stopped when the strip settles on a page.
constexpr const char* kDecelerationKey = "ScrollView.deaccelerate";
constexpr int kPageZ = 10;
constexpr int kControlsZ = 100;
// Orders children inside the dots node, where the grey dots are added without a z-order; the two
// values above order children of the root layer.
constexpr int kCurrentDotZ = 110;

// The picture is an asset name. The bundle id doubles as the app id and as the end of the store
// link, and the local id is compared with kPreferredLocalId.
struct DefaultPage {
    const char* picture;
    const char* name;
    const char* bundleId;
    const char* localId;
};
// The maker's family of apps (made-up ones).
constexpr DefaultPage kDefaultPages[4] = {
    {"plcollect/pladvert_default_1.jpg", "Bakery Buddies", "com.example.bakerybuddies", "examplebakery"},
    {"plcollect/pladvert_default_2.jpg", "Moon Garden", "com.example.moongarden", "examplegarden"},
    {"plcollect/pladvert_default_3.jpg", "Tiny Train Yard", "com.example.tinytrainyard", "exampletrains"},
    {"plcollect/pladvert_default_4.jpg", "Drum Parade", "com.example.drumparade", "exampledrums"},
};

void playSound(const char* name) { AudioEngine::getInstance()->playEffect(name); }
}

// Creates the carousel on first use. The extra retain keeps it alive while it hangs on no layer,
// as it does between openings. When creation fails the result is null and the next call tries
// again.
PLAdvertSystem* PLAdvertSystem::sharedInstance()
{
    if (!gCarousel) {
        gCarousel = createWithInit<PLAdvertSystem>();
        if (gCarousel) gCarousel->retain();
    }
    return gCarousel;
}

PLAdvertSystem* PLAdvertSystem::getInstanceIfExists() { return gCarousel; }

// The global is cleared before the teardown, so getInstanceIfExists() called in the middle of it
// gives null and not a half-dismantled layer. The release gives back the reference from
// sharedInstance(); the carousel must not be used after it.
void PLAdvertSystem::destroyInstance()
{
    if (!gCarousel) return;
    PLAdvertSystem* carousel = gCarousel;
    gCarousel = nullptr;
    carousel->stopAllActions();
    if (carousel->getParent()) carousel->removeFromParent();
    carousel->release();
}

PLAdvertSystem::PLAdvertSystem() = default;
PLAdvertSystem::~PLAdvertSystem() = default;

// The layer starts hidden and with touch off, because it would otherwise swallow touches before it
// is opened; setParentLayer() turns touch on and show() makes it visible. The strip is left to
// setup(), which depends on the _visibleSize stored here.
bool PLAdvertSystem::init()
{
    _visibleSize = Director::getInstance()->getVisibleSize();
    if (!LayerColor::initWithColor(Color4B(0, 0, 0, kDimOpacity), _visibleSize.width, _visibleSize.height))
        return false;
    setName("PLAdvertSystem");
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(false);
    setVisible(false);
    return true;
}

// Only stores the settings. Switching off makes later show() calls return early, but does not
// close a carousel that is already open.
void PLAdvertSystem::setupFromXML(bool enabled, bool onlyShowOnStartup, int numTimesTillDisplay)
{
    _isEnabled = enabled;
    _onlyShowOnStartup = onlyShowOnStartup;
    _numTimesTillDisplay = numTimesTillDisplay;
}

PLAdvertSystem::Page* PLAdvertSystem::page(int index)
{
    if (index < 0 || index >= getPageCount()) return nullptr;
    return &_pages[static_cast<std::size_t>(index)];
}

// Gives null for an index outside the list, so callers can pass a button's tag or a swiped page
// without checking it first.
PLAppItem* PLAdvertSystem::itemForPage(int index) const
{
    if (index < 0 || index >= getPageCount()) return nullptr;
    return _pages[static_cast<std::size_t>(index)].item.get();
}

// Collects the new pages in a local list and replaces the old ones only at the end, so a section
// that yields nothing leaves the working strip alone. A null section is remembered as "no section"
// and changes no page.
void PLAdvertSystem::setUpdatedAdvertSection(PLAppSection* section)
{
    _section = section;
    if (!section) return;
    IOSWrapper* platform = IOSWrapper::sharedInstance();
    const std::string ownId = PLRoundRobin::ownAppIdentifier();
    std::vector<Page> pages;
    // The picture is requested for every item before the filter runs, so an app left out now
    // because its picture is missing can become a page at a later call.
    for (const auto& item : PLRoundRobin::choosePriorityArrayOrStandard(section)) {
        // The app's picture, found or fetched; the frame stays the screen's.
        const bool ready = item->downloadThumb();
        if (item->getLocalAppIdentifier() == ownId || platform->appIsInstalled(item->getAppBundleID()) || !ready ||
            item->getStealthMode())
            continue;
        const std::string picture = PLAppItem::findPicture(item->getFileName());
        if (picture.empty()) continue;
        pages.push_back({item, picture, item->getLocalAppIdentifier() == kPreferredLocalId});
    }
    if (pages.empty()) {
        log("PLAdvertSystem: the big-ad section has no page to show; the old pages stay");
        return;
    }
    // An open carousel keeps its strip until it closes.
    if (_isShowing) return;
    // Pages and strip are replaced together, because the buttons' tags index _pages; setup() drops
    // the old strip first.
    _pages = std::move(pages);
    setup();
}

// Fills the list without asking for downloads, as the pictures are bundled assets. The store flag
// in the user defaults picks the link's form, and the same bundle id is appended to either one.
void PLAdvertSystem::useDefaultPages()
{
    const bool amazon = UserDefault::getInstance()->getBoolForKey(PLKeys::kIsAmazonStore, false);
    _pages.clear();
    int tag = 0;
    for (const DefaultPage& d : kDefaultPages) {
        PLAppItem* item = PLAppItem::create();
        item->setAppName(d.name);
        item->setAppBundleID(d.bundleId);
        item->setLocalAppIdentifier(d.localId);
        item->setAppId(d.bundleId);
        item->setAppstoreUrl(std::string(amazon ? "amzn://apps/android?p=" : "https://play.google.com/store/apps/details?id=") +
                             d.bundleId);
        item->setTag(tag++);
        _pages.push_back({item, d.picture, std::string(d.localId) == kPreferredLocalId});
    }
}

// The other pointers refer to nodes below _rootLayer and do not own them, so they are cleared
// together with it. Resetting _setUp makes the next show() build a new strip, and paging starts
// again at page 0.
void PLAdvertSystem::clearStrip()
{
    if (_rootLayer) _rootLayer->removeFromParentAndCleanup(true);
    _rootLayer = nullptr;
    _contentLayer = nullptr;
    _scrollView = nullptr;
    _pagesMenu = nullptr;
    _controlsMenu = nullptr;
    _playButton = nullptr;
    _currentDot = nullptr;
    _dotPositions.clear();
    _setUp = 0;
    _currentPage = _shownPage = 0;
}

// Rebuilds everything below _rootLayer from _pages: the page buttons, the scroll view around them,
// the controls and the dots. It can be called again at any time the carousel is closed, since it
// clears the previous strip before building.
void PLAdvertSystem::setup()
{
    const float w = _visibleSize.width, h = _visibleSize.height;
    // The built-in pages are used only when there has been neither a section nor a page. A section
    // without usable pages leaves the list empty, and then nothing is built.
    if (!_section && _pages.empty()) useDefaultPages();
    if (_pages.empty()) return;
    clearStrip();

    // The strip's buttons; a page whose picture does not load is dropped.
    std::vector<MenuItem*> buttons;
    std::vector<Page> kept;
    for (Page& p : _pages) {
        PLMenuItemImage* button = PLMenuItemImage::create(p.picture, [this](Ref* sender) { onAdItemPressed(dynamic_cast<Node*>(sender)); },
                                                          PLMenuItemImage::kDefaultSelectedBrightness);
        // A width of zero is turned away as well, because the scale is found by dividing by it.
        if (!button || button->getContentSize().width <= 0) continue;
        kept.push_back(p);
        buttons.push_back(button);
    }
    // Dropping a page shifts the later ones: if page 1 of 0, 1 and 2 fails to load, the old page 2
    // becomes page 1 and its button gets tag 1.
    _pages = std::move(kept);
    if (buttons.empty()) return;
    const Size first = buttons[0]->getContentSize();
    // A page is as wide as the screen and keeps the first picture's proportions: a 1024 by 768
    // picture on a screen 480 wide gives 480 by 360. This size also sets the paging step and the
    // area that accepts drags.
    _pageSize = Size(first.width * (w / first.width), first.height * (w / first.width));
    _pageRect = Rect(w / 2 - _pageSize.width / 2, h / 2 - _pageSize.height / 2, _pageSize.width, _pageSize.height);
    _pagesMenu = Menu::create();
    _pagesMenu->setName("carouselPages");
    _pagesMenu->setTouchEnabled(false);   // the scroll view hands it its touches
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        MenuItem* button = buttons[i];
        button->setTag(static_cast<int>(i));
        button->setName("carouselPage" + std::to_string(i));
        // Each picture is scaled by its own width, so pictures of different sizes still fill
        // exactly one paging step.
        button->setScale(w / button->getContentSize().width);
        button->setPosition(static_cast<float>(i) * _pageSize.width, 0);
        _pagesMenu->addChild(button);
    }
    // Page i stands at the screen's centre when the strip is at -i pages.
    _pagesMenu->setPosition(_pageSize.width / 2, h / 2);

    _rootLayer = Layer::create();
    _rootLayer->setName("carouselRoot");
    addChild(_rootLayer);
    _contentLayer = Layer::create();
    _contentLayer->setContentSize(Size(static_cast<float>(_pages.size()) * _pageSize.width, _pageSize.height));
    _contentLayer->addChild(_pagesMenu, 0, kPagesMenuTag);
    _scrollView = PLScrollViewWithMenu::createSV(Size(w, h), _contentLayer);
    _scrollView->setName("carouselScroll");
    _scrollView->setDirection(ScrollView::Direction::Horizontal);
    _scrollView->setMenu(_pagesMenu);
    _scrollView->setPLScrollViewMenuDelegate(this);
    _scrollView->setTouchEnabled(false);   // this layer hands it its touches
    _scrollView->setPosition(0, 0);
    _scrollView->setContentOffset(Vec2(0, 0));
    _rootLayer->addChild(_scrollView, kPageZ);

    // A control whose picture cannot be loaded is left out and the others still work, hence the
    // null checks on each result. Positions are relative to the screen's centre, where the menu
    // stands.
    std::vector<MenuItem*> controls;
    auto control = [&](const char* picture, int tag, const char* name) -> MenuItem* {
        PLMenuItemImage* item = PLMenuItemImage::create(picture, [this](Ref* sender) { onButtonItemPressed(dynamic_cast<Node*>(sender)); });
        if (!item) return nullptr;
        item->setTag(tag);
        item->setName(name);
        controls.push_back(item);
        return item;
    };
    if (MenuItem* close = control(kCloseButtonImage, kCloseTag, "carouselClose")) {
        close->setScale(0.5f);
        // Uses the size after scaling, so the inset fits what is seen: a 100-point picture shows
        // at 50, and its centre lies 30 points from each edge of the corner, leaving a margin of
        // 5.
        const Size s = close->getContentSize() * 0.5f;
        close->setPosition(w / 2 - 0.6f * s.width, h / 2 - 0.6f * s.height);
    }
    if ((_playButton = control(kPlayBtnImage, kPlayTag, "carouselPlay"))) _playButton->setPosition(0, -0.75f * _pageSize.height);
    if (MenuItem* left = control(kLeftBtnArrow, kLeftArrowTag, "carouselLeft"))
        left->setPosition(-_pageSize.width / 2 + 0.6f * left->getContentSize().width, 0);
    if (MenuItem* right = control(kRightBtnArrow, kRightArrowTag, "carouselRight"))
        right->setPosition(_pageSize.width / 2 - 0.6f * right->getContentSize().width, 0);
    _controlsMenu = Menu::createWithArray(controls);
    _controlsMenu->setName("carouselControls");
    _controlsMenu->setPosition(w / 2, h / 2);
    _controlsMenu->setHandlerPriority(kControlsPriority);
    _rootLayer->addChild(_controlsMenu, kControlsZ);

    setupPagingSprites();
    // Reached only with a complete strip. The early returns above leave the value at 0, so the
    // next show() tries to build again.
    _setUp = 1;
}

// Puts a row of grey dots just below the page area and one white dot over the first. _dotPositions
// keeps each dot's place, so that paging can move the white dot without looking up the grey ones.
void PLAdvertSystem::setupPagingSprites()
{
    if (!_rootLayer) return;
    const float w = _visibleSize.width, h = _visibleSize.height;
    Node* dots = Node::create();
    dots->setName("carouselDots");
    dots->setPosition(w / 2, h / 2);
    _rootLayer->addChild(dots, kControlsZ);
    _dotPositions.clear();
    for (int i = 0; i < getPageCount(); ++i) {
        Sprite* dot = Sprite::create(kPageDotImages);
        if (!dot) return;
        const Size d = dot->getContentSize();
        const Vec2 at(static_cast<float>(i) * (d.width + 5), -_pageSize.height / 2 - d.height);
        dot->setPosition(at);
        dots->addChild(dot);
        _dotPositions.push_back(at);
    }
    // The row begins at x = 0, so moving it left by half of the last dot's x centres it. Dots 11
    // wide stand at 0, 16 and 32, and a shift of 16 puts the middle one at the centre.
    if (!_dotPositions.empty()) dots->setPosition(w / 2 - _dotPositions.back().x / 2, h / 2);
    _currentDot = Sprite::create(kCurrentPageDotImage);
    if (_currentDot && !_dotPositions.empty()) {
        _currentDot->setName("carouselCurrentDot");
        _currentDot->setPosition(_dotPositions[0]);
        dots->addChild(_currentDot, kCurrentDotZ);
    }
}

// Opening and closing --------------------------------------------------------

void PLAdvertSystem::setParentLayer(Layer* layer)
{
    // Moving from one layer to another detaches first, since a node has one parent at a time; the
    // reference held by gCarousel keeps the carousel alive in between.
    if (!layer) return;
    if (getParent() != layer) {
        if (getParent()) removeFromParent();
        layer->addChild(this, kZOrder);
    }
    _parentLayer = layer;
    setTouchEnabled(true);
    if (_controlsMenu) _controlsMenu->setTouchEnabled(true);
}

// Detaches without cleanup, because the same object is attached again at the next opening.
// Forgetting the active touch matters: a leftover id would make onTouchBegan() ignore every later
// finger.
void PLAdvertSystem::removeFromParentLayer()
{
    setTouchEnabled(false);
    _activeTouchId = -1;
    setVisible(false);
    if (getParent()) removeFromParentAndCleanup(false);
    _parentLayer = nullptr;
}

// Works as a toggle: a call while the carousel is showing closes it. A null layer leaves the
// current parent as it is.
void PLAdvertSystem::show(Layer* layer, bool immediate)
{
    if (!_isEnabled) {
        log("PLAdvertSystem: switched off by the promotion document");
        return;
    }
    // Builds the strip late, so the built-in pages are created only if no section has supplied any
    // by the first opening.
    if (!_setUp) setup();
    if (_pages.empty() || !_rootLayer) return;
    if (_isShowing) {
        hide(immediate);
        return;
    }
    AnalyticX::firebaseLogEvent(kPLAdvertShowEventName);
    // The old pulse is stopped first, or a second endless action would work on the same scale. The
    // button swings between full size and 0.8, taking 0.6 s each way.
    if (_playButton) {
        _playButton->stopAllActions();
        _playButton->runAction(RepeatForever::create(Sequence::create(
            {EaseInOut::create(ScaleTo::create(0.6f, 1.0f), 2), EaseInOut::create(ScaleTo::create(0.6f, 0.8f), 2)})));
    }
    if (layer) setParentLayer(layer);
    stopAllActions();
    _hiding = false;
    if (immediate) {
        setScale(1);
        setOpacity(kDimOpacity);
        setVisible(true);
        _isShowing = true;
        _animating = false;
        return;
    }
    setScale(0);
    setOpacity(0);
    setVisible(true);
    _isShowing = true;
    _animating = true;
    // The steps last 1.0, 0.6 and 0.4 s, so touches are ignored for about 2 s, until the last step
    // clears _animating.
    runAction(Sequence::create({DelayTime::create(1.0f), EaseInOut::create(ScaleTo::create(0.6f, 1.0f), 3.5f),
                                FadeTo::create(0.4f, kDimOpacity), CallFunc::create([this] { _animating = false; })}));
}

// Opens at once and then picks the page. The check after show() covers a carousel that is switched
// off, has no pages, or was open and has just been closed by the toggle.
void PLAdvertSystem::setStartingPageAndShow(Layer* layer)
{
    show(layer, true);
    if (!_isShowing) return;
    UserDefault* store = UserDefault::getInstance();
    int start = 0;
    if (!store->getBoolForKey(PLKeys::kHasSeenPLAdvertBefore, false)) {
        store->setBoolForKey(PLKeys::kHasSeenPLAdvertBefore, true);
        store->flush();
    } else {
        start = randomInt(0, getPageCount() - 1);
    }
    // Runs after both choices above, so a preferred page also replaces page 0 at the very first
    // opening. With several preferred pages the last one wins.
    for (int i = 0; i < getPageCount(); ++i)
        if (_pages[static_cast<std::size_t>(i)].preferred) start = i;
    setStartingPage(start);
}

// Attaches to the running scene's first child and does nothing if that child is not a Layer. A
// page index of -1 asks for a random page.
void PLAdvertSystem::showOnAppReturnsWithRunningScene(int pageIndex, bool immediate)
{
    Scene* running = Director::getInstance()->getRunningScene();
    Layer* layer = nullptr;
    if (running && !running->getChildren().empty()) layer = dynamic_cast<Layer*>(running->getChildren()[0]);
    if (!layer) return;
    show(layer, immediate);
    setStartingPage(pageIndex);
}

// Jumps to a page without animation or sound. An index out of range leaves the position unchanged.
void PLAdvertSystem::setStartingPage(int pageIndex)
{
    if (pageIndex == -1) pageIndex = randomInt(0, getPageCount() - 1);
    if (pageIndex < 0 || pageIndex >= getPageCount() || !_scrollView) return;
    _currentPage = _shownPage = pageIndex;
    // A page slide still running on the content layer would overwrite the offset set next.
    _contentLayer->stopAllActions();
    _scrollView->setContentOffset(Vec2(-static_cast<float>(pageIndex) * _pageSize.width, 0));
    if (_currentDot && static_cast<std::size_t>(pageIndex) < _dotPositions.size())
        _currentDot->setPosition(_dotPositions[static_cast<std::size_t>(pageIndex)]);
}

// _isShowing stays true during the closing animation and is cleared by reset(), which both the
// animated and the immediate path end in.
void PLAdvertSystem::hide(bool immediate)
{
    AnalyticX::firebaseLogEvent(kPLAdvertHideEventName);
    _hiding = true;
    if (immediate) {
        reset();
        return;
    }
    _animating = true;
    stopAllActions();
    runAction(Sequence::create({Spawn::create({FadeTo::create(0.3f, 0), EaseInOut::create(ScaleTo::create(0.3f, 0), 3.5f)}),
                                CallFunc::create([this] { reset(); })}));
}

// Puts the layer back into the state an immediate opening expects: full scale, normal dimming, no
// running flags. The animated close leaves scale and opacity at 0, so skipping this would carry
// them over.
void PLAdvertSystem::reset()
{
    if (PLSlide* slide = PLSlide::getInstanceIfExists(); slide && slide->getHasAdReady()) slide->slideAdUp();
    _animating = false;
    _isShowing = false;
    _hiding = false;
    setScale(1);
    setOpacity(kDimOpacity);
    if (_playButton) _playButton->stopAllActions();
    removeFromParentLayer();
}

// Paging ----------------------------------------------------------------------

void PLAdvertSystem::scrollingEnded()
{
    // Stops the deceleration first, so it cannot move the strip while the slide to the page runs.
    // The offset is negative to the right: at -700 with pages 480 wide, 700 / 480 is 1.46 and page
    // 1 is chosen.
    if (!_scrollView || _pageSize.width <= 0) return;
    _scrollView->unschedule(kDecelerationKey);
    const int target = static_cast<int>(std::lround(-_scrollView->getContentOffset().x / _pageSize.width));
    scrollToPage(target);
}

void PLAdvertSystem::scrollToPage(int target)
{
    const int last = getPageCount() - 1;
    if (last < 0 || !_scrollView) return;
    // A strip pulled beyond either end rounds to a page that does not exist; the clamp brings it
    // back to the first or last one.
    target = std::clamp(target, 0, last);
    if (target != _currentPage) {
        playSound(kSwishSound);
    } else if (_swipedBack || _swipedForward) {
        // The flick counts only if the drag itself did not change the page. With page 1 current, a
        // forward flick that falls back to 1 goes on to 2; on the last page the clamp keeps it
        // there and no sound plays.
        const int stepped = std::clamp(target + (_swipedBack ? -1 : 1), 0, last);
        if (stepped != target) playSound(kSwishSound);
        target = stepped;
    }
    _swipedBack = _swipedForward = false;
    _currentPage = _shownPage = target;
    _contentLayer->stopAllActions();
    _scrollView->setContentOffsetInDurationSmooth(Vec2(-static_cast<float>(target) * _pageSize.width, 0),
                                                  kPageScrollDuration);
    if (_currentDot && static_cast<std::size_t>(target) < _dotPositions.size()) {
        _currentDot->stopAllActions();
        _currentDot->runAction(MoveTo::create(kPageScrollDuration, _dotPositions[static_cast<std::size_t>(target)]));
    }
    _uiDisabled = true;
    // The timer is the one place that enables the arrows again. Cancelling the earlier one makes
    // the wait count from the latest page change, so an old timer cannot end it early.
    unschedule(kArrowsKey);
    scheduleOnce([this](float) { _uiDisabled = false; }, kPageScrollDuration, kArrowsKey);
    // The first settle is only counted; the event is sent from the second one on, whether it came
    // from a drag or an arrow.
    if (_userScrollCount++ > 0) AnalyticX::firebaseLogEvent("PLAdvertSystem_UserScrolled");
}

// Buttons -----------------------------------------------------------------------

void PLAdvertSystem::onButtonItemPressed(Node* node)
{
    // The click sounds before the arrows' lock is checked, so a press that comes too early is
    // heard but turns no page.
    if (!node) return;
    playSound(kButtonSound);
    switch (node->getTag()) {
    case kLeftArrowTag:
    case kRightArrowTag:
        if (_uiDisabled) return;
        _swipedBack = _swipedForward = false;
        // Old flick flags would mislead scrollToPage(): a left press on page 0 clamps back to 0,
        // and a leftover forward flag would then move to page 1.
        scrollToPage(_currentPage + (node->getTag() == kLeftArrowTag ? -1 : 1));
        break;
    case kCloseTag: hide(false); break;
    case kPlayTag:
        // Page buttons carry their index as tag, so the play button acts as a tap on the current
        // page.
        if (_pagesMenu) onAdItemPressed(_pagesMenu->getChildByTag(_currentPage));
        break;
    default: break;
    }
}

void PLAdvertSystem::onAdItemPressed(Node* node)
{
    PLAppItem* item = node ? itemForPage(node->getTag()) : nullptr;
    if (!item) return;
    playSound(kButtonSound);
    AnalyticX::firebaseLogEvent("PLAdvertSystem_openURL_" + item->getAppName());
    PLCollect::openStoreLink(item->getAppstoreUrl());
}

// Opens the app by its id and not by its link, so the id is checked before it goes to the
// platform.
void PLAdvertSystem::gotValidSwipe(int pageIndex)
{
    PLAppItem* item = itemForPage(pageIndex);
    if (!item) return;
    AnalyticX::firebaseLogEvent("PLAdvertSystem_openURL_" + item->getAppName());
    if (!PLConfigReader::isSafeIdentifier(item->getAppId())) {
        log("PLAdvertSystem: the app id \"%s\" is not an identifier; not opened", item->getAppId().c_str());
        return;
    }
    IOSWrapper::sharedInstance()->showURLWithID(item->getAppId());
}

// Touches ------------------------------------------------------------------------

bool PLAdvertSystem::onTouchBegan(Touch* touch)
{
    // Every path returns true, so layers behind get no touch even while this one ignores it. A
    // second finger is dropped here until the first is lifted or cancelled.
    if (_animating || _activeTouchId != -1 || !_scrollView) return true;
    const Vec2 p = touch->getLocation();
    if (_pageRect.containsPoint(p)) {
        _activeTouchId = touch->getId();
        _scrollView->onTouchBegan(touch);
        _swipedBack = _swipedForward = false;
        _touchStart = p;
    } else if (!_hiding) {
        hide(false);
    }
    return true;
}

void PLAdvertSystem::onTouchMoved(Touch* touch)
{
    if (touch->getId() != _activeTouchId || !_scrollView) return;
    _scrollView->onTouchMoved(touch);
}

void PLAdvertSystem::onTouchEnded(Touch* touch)
{
    if (touch->getId() != _activeTouchId || !_scrollView) return;
    // The finger is released before the scroll view hears of it, so the next touch is accepted
    // whatever the settling does.
    _activeTouchId = -1;
    const Vec2 end = touch->getLocation();
    // The direction has to be known before the scroll view gets the end of the touch, since
    // settling reads it. A finger going from x = 100 to 160 gives -60, which means back; 160 to
    // 100 means forward.
    if (!_hiding && end.distance(_touchStart) > kSwipeDistance) {
        _swipedBack = _touchStart.x - end.x < 0;
        _swipedForward = !_swipedBack;
    }
    _scrollView->onTouchEnded(touch);
}

// No flick is recorded for a cancelled touch, so the strip can only settle on the nearest page.
void PLAdvertSystem::onTouchCancelled(Touch* touch)
{
    if (touch->getId() != _activeTouchId || !_scrollView) return;
    _activeTouchId = -1;
    _scrollView->onTouchCancelled(touch);
}
