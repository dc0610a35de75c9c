#pragma once
// A button inside a Menu. Its callback gets the item as the sender.
// MenuItemSprite shows a normal, a selected (pressed) and an optional
// disabled picture; MenuItemImage makes those pictures from file names.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

#include <functional>
#include <string>

namespace engine {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = nullptr);
    bool initWithCallback(Callback callback);
    const char* getDescription() const override { return "MenuItem"; }

    // The item's area in its parent's space.
    Rect rect() const;
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selected; }
    void setCallback(Callback callback) { _callback = std::move(callback); }

    MenuItem();

protected:
    ~MenuItem() override;
    Callback _callback;
    bool _enabled = true;
    bool _selected = false;
};

class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback);
    bool initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback);
    const char* getDescription() const override { return "MenuItemSprite"; }

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normal; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabled; }
    // The picture the item shows in its state now (disabled, pressed or normal).
    Node* getShownImage() const;

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    // Opacity and colour pass to the pictures.
    void setOpacity(std::uint8_t opacity) override;
    void setColor(const Color3B& color) override;

protected:
    void updateImagesVisibility();
    Node* _normal = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabled = nullptr;
};

class MenuItemImage : public MenuItemSprite {
public:
    // Pictures by file name; null (logged) when the normal or selected one is missing.
    static MenuItemImage* create(const std::string& normal, const std::string& selected, Callback callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, Callback callback);
    const char* getDescription() const override { return "MenuItemImage"; }
};

} // namespace engine
