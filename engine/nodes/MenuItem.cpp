/*
 * Holds the state and callback of a button and picks the picture that matches the state. A menu
 * calls selected, unselected and activate; the sprite variant stores the new state in the base
 * class first and then refreshes which picture is visible. Pictures are children of the item, and
 * the child list holds the reference to them, while the members are plain pointers. The file-name
 * variant loads sprites and hands them to the same set-up.
 */
#include "engine/nodes/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"

namespace engine {

namespace {
constexpr int kNormalTag = 0x4e4f524d;
constexpr int kSelectedTag = 0x53454c45;
constexpr int kDisabledTag = 0x44495341;
}

MenuItem::MenuItem() = default;
MenuItem::~MenuItem() = default;

MenuItem* MenuItem::create(Callback callback)
{
    auto* item = new MenuItem();
    item->initWithCallback(std::move(callback));
    item->autorelease();
    return item;
}

bool MenuItem::initWithCallback(Callback callback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = std::move(callback);
    return true;
}

Rect MenuItem::rect() const
{
    // Uses position, anchor and size but not scale or rotation. An item of 100 by 40 at (200, 100)
    // with a centred anchor gives the origin (150, 80).
    Vec2 anchor = getAnchorPointInPoints();
    return Rect(_position.x - anchor.x, _position.y - anchor.y, _contentSize.width, _contentSize.height);
}

void MenuItem::activate()
{
    if (!_enabled || !_callback) return;
    // The callback may drop the last other reference to this item.
    retain();
    // Runs a copy, so the callback may replace this item's callback without destroying the
    // function being run.
    Callback callback = _callback;
    callback(this);
    release();
}

void MenuItem::selected() { _selected = true; }
void MenuItem::unselected() { _selected = false; }

// MenuItemSprite -------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback)
{
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback)
{
    auto* item = new MenuItemSprite();
    if (!item->initWithImages(normal, selected, disabled, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItemSprite::initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback)
{
    // Only the normal picture is required; the selected and disabled ones may be null, and the
    // item then falls back to another picture.
    if (!normal) {
        log("MenuItemSprite: no normal picture");
        return false;
    }
    initWithCallback(std::move(callback));
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// The picture must not have a parent yet, because addChild ignores a node that has one. The old
// picture is removed while the member still points at it, and that removal may free it.
void MenuItemSprite::setNormalImage(Node* image)
{
    if (image == _normal) return;
    if (image) {
        addChild(image, 0, kNormalTag);
        image->setAnchorPoint(Vec2(0, 0));
        // The normal picture alone sets the item's size and so its touch area; selected and
        // disabled pictures only line up with its lower-left corner.
        setContentSize(image->getContentSize());
    }
    if (_normal) removeChild(_normal, true);
    _normal = image;
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    if (image == _selectedImage) return;
    if (image) {
        addChild(image, 0, kSelectedTag);
        image->setAnchorPoint(Vec2(0, 0));
    }
    if (_selectedImage) removeChild(_selectedImage, true);
    _selectedImage = image;
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (image == _disabled) return;
    if (image) {
        addChild(image, 0, kDisabledTag);
        image->setAnchorPoint(Vec2(0, 0));
    }
    if (_disabled) removeChild(_disabled, true);
    _disabled = image;
    updateImagesVisibility();
}

Node* MenuItemSprite::getShownImage() const
{
    // Disabled wins over selected. A disabled item without a disabled picture goes on to the
    // selected or normal one.
    if (!_enabled && _disabled) return _disabled;
    if (_selected && _selectedImage) return _selectedImage;
    return _normal;
}

void MenuItemSprite::updateImagesVisibility()
{
    // Follows the same order of choice as getShownImage; keep the two in step. Each path leaves
    // exactly one picture visible as long as a normal picture is set.
    if (!_enabled && _disabled) {
        if (_normal) _normal->setVisible(false);
        if (_selectedImage) _selectedImage->setVisible(false);
        _disabled->setVisible(true);
        return;
    }
    bool showSelected = _selected && _selectedImage;
    if (_normal) _normal->setVisible(!showSelected);
    if (_selectedImage) _selectedImage->setVisible(showSelected);
    if (_disabled) _disabled->setVisible(false);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::setOpacity(std::uint8_t opacity)
{
    MenuItem::setOpacity(opacity);
    // Hidden pictures get the value too, so a change of state shows the same opacity.
    for (Node* image : {_normal, _selectedImage, _disabled})
        if (image) image->setOpacity(opacity);
}

void MenuItemSprite::setColor(const Color3B& color)
{
    MenuItem::setColor(color);
    for (Node* image : {_normal, _selectedImage, _disabled})
        if (image) image->setColor(color);
}

// MenuItemImage --------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Callback callback)
{
    return create(normal, selected, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback)
{
    // An empty selected or disabled name means no such picture and is no error. A named selected
    // picture that fails to load stops creation, while a disabled one that fails is simply left
    // out.
    Sprite* normalSprite = Sprite::create(normal);
    Sprite* selectedSprite = selected.empty() ? nullptr : Sprite::create(selected);
    Sprite* disabledSprite = disabled.empty() ? nullptr : Sprite::create(disabled);
    if (!normalSprite || (!selected.empty() && !selectedSprite)) {
        log("MenuItemImage: missing picture \"%s\" or \"%s\"", normal.c_str(), selected.c_str());
        return nullptr;
    }
    auto* item = new MenuItemImage();
    if (!item->initWithImages(normalSprite, selectedSprite, disabledSprite, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

} // namespace engine
