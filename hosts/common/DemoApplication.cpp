/*
 * Sizes the design space to the screen, then runs the first of two demo scenes that lead to each
 * other for as long as the button is tapped. Each scene is built afresh by createDemoScene, whose
 * button callback calls it again with the other index and fades to the result. The pictures are
 * discs computed pixel by pixel. What lasts from one scene to the next sits in shared instances:
 * the stored tap count, the collection tray and the advert carousel. The two background methods
 * undo each other.
 */
#include "hosts/common/DemoApplication.h"

#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/RefValues.h"
#include "engine/director/Director.h"
#include "engine/director/TransitionFade.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "hosts/common/HostSession.h"
#include "promotion/PLAdvertSystem.h"
#include "promotion/PLCollection.h"

#include <cmath>
#include <string>

namespace host {

using namespace engine;

namespace {
constexpr int kTagBackground = 1;
constexpr int kTagPicture = 2;
constexpr int kTagTitle = 3;
constexpr int kTagMenu = 4;
constexpr int kTagButton = 5;
constexpr int kTagTrayButton = 6;
constexpr int kTagCarouselButton = 7;
// The demo stands in for a host app of the maker's family.
constexpr int kDemoCollectionId = 6;

// A soft-edged disc, drawn in code so the demo needs no asset files.
Texture2D* discTexture(int size, Color3B color)
{
    // Four bytes a pixel, so a disc of 128 takes 65536; the cast comes first so that the product
    // is worked out in size_t, not int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's middle, hence the 0.5. Coverage falls from 1 to 0 over the
            // last pixel of the radius, which gives the soft edge: with size 56 the radius is 28,
            // a pixel 27.5 away gets 0.5, and the corner one, about 38.9 away, is clamped to 0.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            float a = std::clamp(r - d, 0.0f, 1.0f);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            // The texture is created as premultiplied, so the colour has to be scaled by the
            // coverage as well as the alpha: red 230 at 0.5 is stored as 115 with alpha 127.
            p[0] = static_cast<std::uint8_t>(color.r * a);
            p[1] = static_cast<std::uint8_t>(color.g * a);
            p[2] = static_cast<std::uint8_t>(color.b * a);
            p[3] = static_cast<std::uint8_t>(255 * a);
        }
    return Texture2D::createWithPremultipliedRGBA(size, size, std::move(pixels));
}
}

bool DemoApplication::applicationDidFinishLaunching()
{
    Director* director = Director::getInstance();
    Size frame = director->getFrameSize();
    float shortSide = std::min(frame.width, frame.height), longSide = std::max(frame.width, frame.height);
    float scale = shortSide > 384 ? 2.0f : 1.0f;
    // The long side spans about 568 points whatever the screen. A frame of 960 x 640 has 1.69
    // pixels a point, so the short side is 378.7 points, rounded up to 379 and then cut to the
    // even 378 below; its short side is over 384 pixels, so it takes scale 2 and the "ipad"
    // pictures.
    float perPoint = longSide / 568.0f;
    float w = std::ceil(frame.width / perPoint), h = std::ceil(frame.height / perPoint);
    // Has to come before createDemoScene, which places its nodes by the visible size and origin.
    // Even sides halve to whole points.
    director->setDesignResolutionSize(w - std::fmod(w, 2.0f), h - std::fmod(h, 2.0f), ResolutionPolicy::NoBorder);
    director->setContentScaleFactor(scale);
    FileUtils::getInstance()->addSearchResolutionsOrder(scale > 1 ? "ipad" : "iphone");
    director->runWithScene(createDemoScene(0));
    return true;
}

void DemoApplication::applicationDidEnterBackground()
{
    Director::getInstance()->stopAnimation();
    AudioEngine::getInstance()->pauseAllEffects();
    AudioEngine::getInstance()->pauseBackgroundMusic();
    // Posted after the animation and the sound have been stopped; coming back keeps the same
    // order, with the notification last.
    NotificationCenter::getInstance()->postNotification("WILL_ENTER_BACKGROUND", Bool::create(true));
}

void DemoApplication::applicationWillEnterForeground()
{
    Director::getInstance()->startAnimation();
    AudioEngine::getInstance()->resumeAllEffects();
    AudioEngine::getInstance()->resumeBackgroundMusic();
    NotificationCenter::getInstance()->postNotification("WILL_ENTER_FOREGROUND", Bool::create(true));
}

// Builds a scene without running it; the caller hands it to the director. Any index but 0 gets the
// second scene's look, yet the button's 1 - index needs 0 or 1 to alternate.
Scene* DemoApplication::createDemoScene(int index)
{
    Director* director = Director::getInstance();
    Size visible = director->getVisibleSize();
    Vec2 origin = director->getVisibleOrigin();
    Vec2 centre = origin + Vec2(visible.width / 2, visible.height / 2);

    Scene* scene = Scene::create();
    scene->setName(index == 0 ? "DemoScene" : "DemoScene2");
    Color4B sky = index == 0 ? Color4B(120, 190, 240, 255) : Color4B(250, 210, 120, 255);
    scene->addChild(LayerColor::create(sky), 0, kTagBackground);
    // Pop-ups go on a layer above everything else.
    Layer* popups = Layer::create();
    popups->setName("popups");
    scene->addChild(popups, 10);

    Sprite* picture = Sprite::createWithTexture(discTexture(128, index == 0 ? Color3B(230, 80, 80) : Color3B(80, 160, 90)));
    picture->setPosition(centre + Vec2(0, 60));
    picture->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
    scene->addChild(picture, 1, kTagPicture);

    // A label that could not be made leaves the scene without a title; the rest is built all the
    // same.
    if (Label* title = Label::create(index == 0 ? "Toytown demo" : "Second scene", "Arial-BoldMT", 28)) {
        title->setPosition(centre + Vec2(0, visible.height * 0.35f));
        title->setColor(Color3B(40, 40, 90));
        scene->addChild(title, 2, kTagTitle);
    }

    Sprite* normal = Sprite::createWithTexture(discTexture(96, Color3B(250, 250, 250)));
    Sprite* pressed = Sprite::createWithTexture(discTexture(96, Color3B(64, 64, 64)));
    // The index is captured by value, since the callback runs long after this call has returned.
    // The other scene is built inside the callback, at the tap: building it here would make the
    // two scenes create each other without end.
    MenuItemSprite* button = MenuItemSprite::create(normal, pressed, [index](Ref*) {
        AudioEngine::getInstance()->playEffect("audio/UI_ButtonPush.mp3");
        NotificationCenter::getInstance()->postNotification("DEMO_BUTTON");
        UserDefault::getInstance()->setIntegerForKey(
            "demoTaps", UserDefault::getInstance()->getIntegerForKey("demoTaps", 0) + 1);
        Director::getInstance()->replaceScene(
            TransitionFade::create(0.5f, createDemoScene(1 - index), Color3B::WHITE));
    });
    button->setPosition(centre - Vec2(0, visible.height * 0.25f));
    button->setTag(kTagButton);
    // The library's collection tray, which no game scene opens.
    Sprite* trayNormal = Sprite::createWithTexture(discTexture(56, Color3B(250, 200, 60)));
    Sprite* trayPressed = Sprite::createWithTexture(discTexture(56, Color3B(64, 64, 64)));
    MenuItemSprite* trayButton = MenuItemSprite::create(trayNormal, trayPressed, [popups](Ref*) {
        PLCollection* tray = PLCollection::sharedInstance();
        // The tray is one shared instance, while each scene has its own pop-up layer. A tray whose
        // parent is another layer, or none, is first given this one and its screen; on later taps
        // in the same scene it is just shown, so the screen is not added twice.
        if (tray->getParent() != popups) {
            tray->setParentLayer(popups);
            tray->addScreen(kDemoCollectionId);
        }
        tray->show();
    });
    trayButton->setPosition(centre + Vec2(visible.width * 0.3f, -visible.height * 0.25f));
    trayButton->setTag(kTagTrayButton);
    trayButton->setName("collectionTray");
    // The library's advert carousel, which no game scene opens either.
    Sprite* carouselNormal = Sprite::createWithTexture(discTexture(56, Color3B(170, 110, 230)));
    Sprite* carouselPressed = Sprite::createWithTexture(discTexture(56, Color3B(64, 64, 64)));
    MenuItemSprite* carouselButton = MenuItemSprite::create(carouselNormal, carouselPressed, [popups](Ref*) {
        // The layer is handed over at every tap, so no check of the parent is needed here as it is
        // for the tray.
        PLAdvertSystem::sharedInstance()->setStartingPageAndShow(popups);
    });
    carouselButton->setPosition(centre + Vec2(-visible.width * 0.3f, -visible.height * 0.25f));
    carouselButton->setTag(kTagCarouselButton);
    carouselButton->setName("advertCarousel");
    Menu* menu = Menu::create({button, trayButton, carouselButton});
    // The items' positions are worked out in scene coordinates, so the menu itself must sit at
    // zero or it would shift all three.
    menu->setPosition(Vec2());
    scene->addChild(menu, 3, kTagMenu);
    return scene;
}

} // namespace host
