#pragma once
// A menu tray of choices (patches and the like): a border at the centre
// holding `count` items in rows (of four unless a level asks for other
// columns), opened when the level's tool reaches an injury and closed
// only through a choice.
//
// open(target): the items take touches again, the border grows (0.6 s
// elastic), the scene dims and enters the tray's mode. A choice plays its
// sound, stops the items' touches, remembers the chosen picture and, at
// once: puts it on the target (addNewPatch: at the target's centre,
// turned (random mod 10) - 5 degrees; the target back at scale 1 and
// transparent, so only the choice shows), closes the tray (0.2 s, the
// dimming lifts) and sends the tool back. A level that does something
// else with the choice sets `onChosen`.

#include "engine/base/RefPtr.h"
#include "levels/TreatmentScene.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Menu;
class MenuItem;
class Node;
class Sprite;
}

struct ChoiceMenuSpec {
    std::string border = "kw_tray_border.png";
    // printf formats with one %d (1 to count): the items and what is put on.
    std::string itemFormat;
    std::string choiceFormat;
    int count = 20;
    float itemScale = 0.8f;
    float choiceScale = 1;
    // Rows of `columns`: column c (1 to columns) at x = border width x
    // columnStep x c - item width x columnShift; the first row at y =
    // border height x top, each next one lower by rowStep x the item
    // height (whole points).
    int columns = 4;
    float columnStep = 0.2f;
    float columnShift = 0;
    float top = 0.875f;
    float rowStep = 1;
    int mode = TreatmentScene::kModePatchMenu;
    std::string chosenSound = "kw_patch_on.mp3";
    // In place of addNewPatch: called with the chosen item's number.
    std::function<void(int)> onChosen;
    // Non-zero: the tray opens itself when the tool `toolTag` comes within
    // `reach` of a skeleton child carrying `injuryTag`: `openSound`, the
    // injury shrinks to 0 in 0.4 s and is marked treated (tag -1), and the
    // hint hides when `hidesHint`.
    int toolTag = 0;
    int injuryTag = 0;
    float reach = 20;
    std::string openSound = "kw_patch_custom_on.mp3";
    bool hidesHint = true;
};

class ChoiceMenuTray : public TreatmentMechanism {
public:
    static constexpr int kMenuTag = 54564;
    static constexpr int kBorderZ = 20;
    static constexpr int kColumns = 4;

    ChoiceMenuTray(TreatmentScene& scene, ChoiceMenuSpec setup);
    ~ChoiceMenuTray() override;

    // appearPatchMenuTray: the target is the injury that opened it.
    void open(engine::Node* target);
    // patchCallback.
    void choose(engine::MenuItem* item);
    void addNewPatch();
    // disappearMenuTray.
    void close();

    bool isOpen() const { return _scene.getMode() == _spec.mode; }
    engine::Sprite* getBorder() const { return _border; }
    engine::Menu* getMenu() const { return _menu; }
    const std::vector<engine::RefPtr<engine::MenuItem>>& getItems() const { return _items; }
    engine::Node* getTarget() const { return _target.get(); }
    const std::string& getSelectedImage() const { return _selected; }

    void toolMoved(int tag, const engine::Vec2& p) override;
    void cleanup() override;

private:
    ChoiceMenuSpec _spec;
    engine::Sprite* _border = nullptr;
    engine::Menu* _menu = nullptr;
    std::vector<engine::RefPtr<engine::MenuItem>> _items;
    engine::RefPtr<engine::Node> _target;
    std::string _selected;
};
