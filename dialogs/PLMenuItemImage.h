#pragma once
// An image button that needs one picture: its pressed look is a copy of the
// normal picture tinted to (b, b, b) for a brightness b (each channel one
// byte, 125 unless told otherwise).
//
// The copy shows the same frame as the normal picture: for a sheet frame
// that is the frame alone, not the whole sheet page.
//
// From a node-graph file (kind "PLMenuItemImage", the keys of
// MenuItemImage): `custom selected_brightness N` makes the pressed copy at
// N; a button that ends its block with no pressed picture gets the copy at
// the default brightness.

#include "engine/nodes/MenuItem.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/NodeLoaderListener.h"

#include <string>

namespace engine {
class Sprite;
}

class PLMenuItemImage : public engine::MenuItemImage,
                        public engine::NodeLoaderListener,
                        public engine::MemberVariableAssigner {
public:
    static constexpr int kDefaultSelectedBrightness = 125;
    static constexpr const char* kCustomPropertyKeyBrightness = "selected_brightness";

    // The normal picture by name (a file, else a sheet frame); null (logged)
    // when there is no such picture.
    static PLMenuItemImage* create(const std::string& normalPicture, Callback callback,
                                   int brightness = kDefaultSelectedBrightness);
    // An item with no pictures yet (the node-graph loader fills it in).
    static PLMenuItemImage* createEmpty();
    const char* getDescription() const override { return "PLMenuItemImage"; }

    void duplicateNormalImageForSelected(int brightness);
    // Normal and pressed pictures; when both are the same node (a node has
    // one parent) the pressed picture becomes an untinted copy of it.
    void setImages(engine::Node* normal, engine::Node* selected);

    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    bool onAssignMember(engine::Ref* target, const std::string& memberName, engine::Node* node) override;
    bool onAssignCustomProperty(engine::Ref* target, const std::string& name, const engine::Value& value) override;

    PLMenuItemImage();

protected:
    ~PLMenuItemImage() override;

private:
    static engine::Sprite* copyOf(engine::Node* image);
    int _pendingBrightness = -1;
};
