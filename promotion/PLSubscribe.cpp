/*
 * Runs a pop-up that asks for an e-mail address and posts it to a configured sign-up service.
 * init() builds the nodes and leaves them hidden, show() slides the sprite in, and close() slides
 * it out and then detaches the layer. A tap on the subscribe button goes through
 * menuCloseCallback() to signUp(), whose answer arrives in signUpAnswered() and, on success, leads
 * to complete(). The sprite's visibility marks the pop-up as open, _opening blocks closing during
 * the entrance, and _sending and _completed keep a second request from starting.
 */
#include "promotion/PLSubscribe.h"

#include "app/PLConfigDefaults.h"
#include "app/PLEvents.h"
#include "app/PLUtil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/EditBox.h"

#include <cstdio>

using namespace engine;

namespace {
PLSubscribe* gShared = nullptr;

constexpr const char* kPrompt = "Type your e-mail address to join our mailing list.";
constexpr const char* kNotAnAddress = "Please type an e-mail address.";
constexpr const char* kSending = "Sending...";
constexpr const char* kNotAvailable = "Sign-up is not available right now.";
constexpr const char* kFailed = "Could not sign up. Please try again later.";

// Plain ASCII ranges, independent of the locale: accented letters and other bytes above 127 do not
// count as letters.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the part before the '@': 1 to 64 characters from letters, digits and kSpecials, with no
// dot at either end and no two dots in a row. So "a.b" passes, while ".a", "a." and "a..b" fail.
bool localPartOk(const std::string& local)
{
    static const std::string kSpecials = "!#$%&'*+/=?^_`{|}~.-";
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const char c = local[i];
        if (!isLetter(c) && !isDigit(c) && kSpecials.find(c) == std::string::npos) return false;
        if (c == '.' && i > 0 && local[i - 1] == '.') return false;
    }
    return true;
}

// Walks the domain label by label. Each label has 1 to 63 letters, digits or hyphens and no hyphen
// at its ends; the last one must be letters only, at least two, and must not be the only label.
// "a.bc" passes; "abc" fails for having one label, "a.b1" for the digit in its ending, and "a..bc"
// for an empty label.
bool domainOk(const std::string& domain)
{
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t labels = 0, start = 0;
    while (true) {
        const std::size_t dot = domain.find('.', start);
        const std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!isLetter(c) && !isDigit(c) && c != '-') return false;
        ++labels;
        if (dot == std::string::npos) {
            if (labels < 2 || label.size() < 2) return false;
            for (char c : label)
                if (!isLetter(c)) return false;
            return true;
        }
        // After a trailing dot, start equals the length of the domain. substr() then gives an
        // empty label, which the next round rejects.
        start = dot + 1;
    }
}

std::string trimmed(const std::string& s)
{
    // Only spaces are cut. A tab or line break stays in the text and makes the address check fail.
    // Text of nothing but spaces has no first character to keep and is answered separately.
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// application/x-www-form-urlencoded, every byte outside A-Z a-z 0-9 -._~ escaped.
std::string formEncode(const std::string& s)
{
    std::string out;
    // The byte must be unsigned: a negative char would be widened to an int and printed with more
    // than two hex digits.
    for (unsigned char c : s) {
        if (isLetter(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero. '@' becomes %40
            // and '+' becomes %2B; left as it is, a plus would be read as a space in form data.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}
}

bool PLSubscribe::looksLikeEmailAddress(const std::string& text)
{
    // Six is the shortest text the parts allow: one character, the '@', a one-letter label, a dot
    // and a two-letter ending.
    if (text.size() < 6 || text.size() > 254) return false;
    const std::size_t at = text.find('@');
    // Exactly one '@' is accepted, so the split below is unambiguous.
    if (at == std::string::npos || text.find('@', at + 1) != std::string::npos) return false;
    return localPartOk(text.substr(0, at)) && domainOk(text.substr(at + 1));
}

PLSubscribe* PLSubscribe::create() { return createWithInit<PLSubscribe>(); }

PLSubscribe* PLSubscribe::sharedInstance()
{
    // The static pointer holds its own reference, so the pop-up outlives being closed and
    // detached. destroyInstance() gives that reference back.
    if (!gShared) {
        gShared = create();
        if (gShared) gShared->retain();
    }
    return gShared;
}

void PLSubscribe::destroyInstance()
{
    if (!gShared) return;
    PLSubscribe* shared = gShared;
    // Cleared first, so a call to sharedInstance() during the teardown does not get the object
    // that is going away.
    gShared = nullptr;
    if (shared->getParent()) shared->removeFromParent();
    shared->release();
}

PLSubscribe::PLSubscribe() = default;

PLSubscribe::~PLSubscribe()
{
    // The observers registered in init() capture a bare pointer to this object, so they must not
    // outlive it.
    NotificationCenter::getInstance()->removeAllObservers(this);
    log("PLSUBSCRIBE DESTRUCTOR");
}

bool PLSubscribe::init()
{
    if (!Layer::init()) return false;
    Director* director = Director::getInstance();
    _visibleSize = director->getVisibleSize();
    _visibleOrigin = director->getVisibleOrigin();
    const float w = _visibleSize.width, h = _visibleSize.height;

    _root = LayerColor::create(Color4B(0, 0, 0, 0));
    addChild(_root, 0);
    _backdrop = LayerColor::create(Color4B(0, 0, 0, 0), w, h);
    _backdrop->setName("backdrop");
    _root->addChild(_backdrop);

    Sprite* sprite = Sprite::create(kInputPicture);
    // The sprite is required: the field, the subscribe button and the status text are its children
    // and are placed by its size. The buttons and the status label may be missing, and later code
    // tests for that.
    if (!sprite) return false;
    setSubscribeSprite(sprite);
    const Size s = _sprite->getContentSize();

    // Both buttons share this callback; menuCloseCallback() tells them apart by their tags.
    auto callback = [this](Ref* item) { menuCloseCallback(item); };
    _subscribeButton = PLUtil::createMenuItemWithImage(kButtonPicture, callback);
    _subscribeMenu = Menu::create();
    _subscribeMenu->setPosition(Vec2());
    _subscribeMenu->setTouchEnabled(false);   // the pop-up hands it its touches
    if (_subscribeButton) {
        _subscribeButton->setTag(kSubscribeTag);
        _subscribeButton->setName("subscribe");
        // Positions on the sprite are fractions of its unscaled size: on a picture of 300 by 200
        // points the button is at (144, 44).
        _subscribeButton->setPosition(0.48f * s.width, 0.22f * s.height);
        _subscribeMenu->addChild(_subscribeButton);
    }
    _sprite->addChild(_subscribeMenu, 1);

    Scale9Sprite* field = Scale9Sprite::create(kFieldPicture);
    _editBox = EditBox::create(Size(0.8f * s.width, 25), field);
    _editBox->setName("email");
    _editBox->setPosition(0.53f * s.width, 0.52f * s.height);
    _editBox->setFontColor(Color3B(0, 0, 0));
    _editBox->setPlaceholderFontColor(Color3B(200, 200, 200));
    _editBox->setFontSize(8);
    _editBox->setPlaceHolder("");
    _editBox->setMaxLength(kMaxLength);
    _editBox->setReturnType(EditBox::ReturnType::Done);
    _editBox->setInputMode(EditBox::InputMode::EmailAddress);
    _sprite->addChild(_editBox, 2);

    _status = Label::create(kPrompt, "Arial-BoldMT", 8, Size(0.9f * s.width, 0), TextHAlignment::Center);
    if (_status) {
        _status->setName("status");
        _status->setColor(Color3B(70, 70, 70));
        _status->setPosition(0.5f * s.width, 0.75f * s.height);
        _sprite->addChild(_status, 2);
    }

    _closeButton = PLUtil::createMenuItemWithImage(kClosePicture, callback);
    _closeMenu = Menu::create();
    _closeMenu->setPosition(Vec2());
    _closeMenu->setTouchEnabled(false);
    if (_closeButton) {
        _closeButton->setTag(kCloseTag);
        _closeButton->setName("close");
        _closeButton->setAnchorPoint(Vec2(1, 1));
        _closeButton->setPosition(0.98f * w, 0.99f * h);
        _closeMenu->addChild(_closeButton);
    }
    _root->addChild(_closeMenu, 3);
    log("FINISHED CALLING ADDSCREEN FOR PLSUBSCRIBE");

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    // Touches stay off until show(), so a pop-up that is built but not shown takes none from the
    // scene.
    setTouchEnabled(false);
    NotificationCenter* events = NotificationCenter::getInstance();
    events->addObserver(this, PLEvents::kKeyboardDisplayed, [this](Ref* object) { gotKeyboardDisplayed(object); });
    events->addObserver(this, PLEvents::kKeyboardDismissed, [this](Ref* object) { gotKeyboardDismissed(object); });
    return true;
}

void PLSubscribe::setSubscribeSprite(Sprite* sprite)
{
    if (!sprite || sprite == _sprite) return;
    if (_sprite) _sprite->removeFromParent();
    _sprite = sprite;
    _sprite->setName("sprite");
    _sprite->setPosition(_visibleSize.width / 2, 0.65f * _visibleSize.height);
    _sprite->setScale(kSpriteScale);
    // Hidden until show(), which returns at once when the sprite is visible.
    _sprite->setVisible(false);
    _root->addChild(_sprite, 1);
}

void PLSubscribe::setParentLayer(Layer* layer)
{
    if (!layer) return;
    if (getParent()) removeFromParent();
    _parentLayer = layer;
    layer->addChild(this, kZOrder);
}

void PLSubscribe::removeFromParentLayer()
{
    if (getParent()) removeFromParent();
    _parentLayer = nullptr;
}

void PLSubscribe::show()
{
    // Makes the call harmless while the pop-up is open or sliding out, which onTouchEnded() relies
    // on.
    if (_sprite->isVisible()) return;
    setVisible(true);
    setTouchEnabled(true);
    _backdrop->setVisible(true);
    _backdrop->runAction(FadeTo::create(0.2f, kBackdropOpacity));
    const float w = _visibleSize.width, h = _visibleSize.height;
    _sprite->setPosition(w / 2, -_sprite->getContentSize().height);
    _sprite->setVisible(true);
    // Stays set for the 0.3 s wait and the 0.2 s rise. A close() in that first half second is
    // ignored, so the two movements cannot overlap.
    _opening = true;
    _sprite->runAction(Sequence::create({DelayTime::create(0.3f), MoveTo::create(0.2f, Vec2(w / 2, 0.65f * h)),
                                         CallFunc::create([this] { _opening = false; })}));
    _editBox->beginEditing();
}

void PLSubscribe::close()
{
    // Only a pop-up that is fully open closes.
    if (!_sprite->isVisible() || _sprite->getScale() != kSpriteScale || _opening) return;
    // Turned off before the slide-out starts, so no new tap reaches the buttons while the pop-up
    // leaves.
    setTouchEnabled(false);
    _editBox->endEditing();
    _backdrop->runAction(FadeTo::create(0.2f, 0));
    // Also drops a slide-out already under way: a second close() starts it again from where the
    // sprite is, and the cleanup runs once.
    _sprite->stopAllActions();
    _sprite->runAction(Sequence::create(
        {MoveTo::create(0.2f, Vec2(_visibleSize.width / 2, -_sprite->getContentSize().height)),
         CallFuncN::create([this](Node*) { doCleanUpAndDealloc(this); })}));
}

void PLSubscribe::doClose(Ref*) { close(); }

void PLSubscribe::doCleanUpAndDealloc(Node*)
{
    NotificationCenter::getInstance()->removeAllObservers(this);
    // Hiding the sprite is what lets a later show() get past its first test.
    _sprite->setVisible(false);
    setVisible(false);
    // Detaching may drop the last outside reference; this one keeps the object alive until the
    // method ends.
    RefPtr<PLSubscribe> self(this);
    removeFromParentLayer();
}

void PLSubscribe::hideSender(Node* node)
{
    if (node) node->setVisible(false);
}

void PLSubscribe::say(const std::string& text)
{
    if (!_status) return;
    _status->setString(text);
    // Trouble in red, progress in grey.
    _status->setColor(text == kSending ? Color3B(70, 70, 70) : Color3B(170, 40, 40));
}

void PLSubscribe::menuCloseCallback(Ref* item)
{
    auto* node = dynamic_cast<Node*>(item);
    // Something that is not a node has no tag to tell which button it is, so it is ignored.
    if (!node) return;
    log("menuCloseCallback with tag %d", node->getTag());
    if (node->getTag() == kSubscribeTag) {
        signUp();
    } else if (node->getTag() == kCloseTag) {
        // Closing sends nothing: only a confirmed address leaves the device.
        log("close btn pressed");
        close();
    }
}

void PLSubscribe::signUp()
{
    // One request at a time, and none after a success. A failed answer clears _sending, which
    // allows another try.
    if (_sending || _completed) return;
    const std::string address = trimmed(_editBox->getText());
    if (!looksLikeEmailAddress(address)) {
        log("PLSubscribe: the typed text does not look like an e-mail address; nothing sent");
        say(kNotAnAddress);
        return;
    }
    const std::string service = PLConfigDefaults::sharedInstance()->getStringForKey(kSignUpUrlKey);
    // rfind() with position 0 can match only at the start, so this is a prefix test. A missing
    // setting, or one with another scheme, ends here before anything is sent.
    if (service.rfind("https://", 0) != 0 && service.rfind("http://", 0) != 0) {
        log("PLSubscribe: no sign-up service is configured (%s); nothing sent", kSignUpUrlKey);
        say(kNotAvailable);
        return;
    }
    _sending = true;
    say(kSending);
    _editBox->endEditing();
    // Set back only by a failed answer; after a success the button is hidden.
    if (_subscribeButton) _subscribeButton->setEnabled(false);
    HttpRequest* request = HttpRequest::create();
    request->setUrl(service);
    request->setRequestType(HttpRequest::Type::POST);
    request->setHeaders({"Content-Type: application/x-www-form-urlencoded"});
    const std::string body = "email=" + formEncode(address);
    request->setRequestData(body.data(), body.size());
    request->setTag("PLSubscribe sign-up");
    // The pop-up stays alive until the answer, even if it was closed.
    RefPtr<PLSubscribe> self(this);
    request->setResponseCallback([self](HttpClient*, HttpResponse* response) {
        // No response at all counts as a failure.
        self->signUpAnswered(response && response->isSucceed());
    });
    HttpClient::getInstance()->send(request);
}

void PLSubscribe::signUpAnswered(bool succeeded)
{
    _sending = false;
    if (!succeeded) {
        log("PLSubscribe: the sign-up service did not take the address");
        say(kFailed);
        if (_subscribeButton) _subscribeButton->setEnabled(true);
        return;
    }
    complete();
}

void PLSubscribe::complete()
{
    _completed = true;
    // Posted before the parent test, so listeners learn of the sign-up even if the pop-up was
    // closed in the meantime.
    NotificationCenter::getInstance()->postNotification(PLEvents::kSubscribeComplete);
    if (!getParent()) return;   // closed while the address was on its way
    // Ends the pulsing that gotKeyboardDismissed() may have started.
    if (_subscribeButton) _subscribeButton->stopAllActions();
    stopAllActions();
    say("");
    // Only the picture is swapped. The node keeps its scale, which close() compares with
    // kSpriteScale, and its children. If the picture does not load, the old one stays and the rest
    // goes on.
    if (Sprite* done = Sprite::create(kCompletePicture)) _sprite->setSpriteFrame(done->getSpriteFrame());
    // The close button is hidden below, so this timer is what closes the finished pop-up.
    scheduleOnce([this](float) { close(); }, kCloseAfterComplete, "PLSubscribe.close");
    _editBox->setVisible(false);
    if (_subscribeButton) _subscribeButton->setVisible(false);
    if (_closeButton) _closeButton->setVisible(false);
}

void PLSubscribe::gotKeyboardDisplayed(Ref*)
{
    if (_closeButton) _closeButton->setVisible(false);
}

void PLSubscribe::gotKeyboardDismissed(Ref*)
{
    log("PLSubscribe::gotKeyboardDismissed");
    // The keyboard may go away after the sign-up is complete; the close button hidden by
    // complete() must not come back then.
    if (_completed) return;
    if (_closeButton) _closeButton->setVisible(true);
    if (_subscribeButton) PLUtil::pulseNodeAtSpeed(_subscribeButton, 0.4f);
}

bool PLSubscribe::onTouchBegan(Touch* touch)
{
    // The menus have their own touch handling off, so each touch is passed to all three by hand
    // and their answers are not used. Returning true claims it, and with swallowing on, the scene
    // below does not get it.
    _editBox->onTouchBegan(touch);
    _closeMenu->onTouchBegan(touch);
    _subscribeMenu->onTouchBegan(touch);
    return true;
}

void PLSubscribe::onTouchMoved(Touch* touch)
{
    _editBox->onTouchMoved(touch);
    _closeMenu->onTouchMoved(touch);
    _subscribeMenu->onTouchMoved(touch);
}

void PLSubscribe::onTouchEnded(Touch* touch)
{
    RefPtr<PLSubscribe> self(this);   // a button may close the pop-up
    _editBox->onTouchEnded(touch);
    _closeMenu->onTouchEnded(touch);
    _subscribeMenu->onTouchEnded(touch);
    // Does nothing while the sprite is visible, and that includes the slide-out a button may just
    // have started.
    show();
}

void PLSubscribe::onTouchCancelled(Touch* touch)
{
    // Passed on to all three as well, so none of them is left holding a press that will get no
    // end.
    _editBox->onTouchCancelled(touch);
    _closeMenu->onTouchCancelled(touch);
    _subscribeMenu->onTouchCancelled(touch);
}
