#pragma once
// The diagnosis checklist: a card listing a patient's treatments with a
// tick box beside each, over a dimmed scene.
//
// showChecklist() plays the pop-up chime (rate-limited), ticks every task
// the tray reports as done (ticks are only ever shown), grows the card
// (0.6 s elastic) and its title (0.9 s) and dims the scene to 150 over
// 0.3 s. hideChecklist() - also the continue and close buttons - tells
// the delegate first, then shrinks card and title away (0.2 s) and lifts
// the dimming. The delegate is not owned.
//
// Layout inside the card (cw x ch): continue at (0.5 cw, 0.05 ch), close
// at the top-right corner, row i's picture at 0.35 cw and its box at
// 0.65 cw, both at y = 0.95 ch - (ch / 6.16 * i * 1.05 + 0.39 * row
// height); the title at (0.5 cw, 1.04 ch). The card sits at the centre,
// lowered by the banner ad's height.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <string>
#include <vector>

namespace engine {
class LayerColor;
class Menu;
class MenuItem;
class Sprite;
}

class PLChecklistDelegate;
class PLTray;

class PLChecklist : public engine::Layer {
public:
    static constexpr const char* kCard = "Checklist/kw_checklist_tray_blank.png";
    static constexpr const char* kTitle = "Checklist/kw_checklist_text_patient.png";
    static constexpr const char* kContinue = "Checklist/kw_btn_continue.png";
    static constexpr const char* kClose = "Checklist/kw_checklist_btn_close.png";
    static constexpr const char* kBox = "Checklist/kw_checklist_box.png";
    static constexpr const char* kTick = "Checklist/kw_checklist_tick.png";
    static constexpr const char* kPopupSound = "kw_checklist_open.mp3";
    static constexpr std::uint8_t kDimOpacity = 150;

    static PLChecklist* create(PLTray* tray, const std::vector<std::string>& images, int count);
    bool init(PLTray* tray, const std::vector<std::string>& images, int count);
    const char* getDescription() const override { return "PLChecklist"; }

    void setDelegate(PLChecklistDelegate* delegate) { _delegate = delegate; }
    PLChecklistDelegate* getDelegate() const { return _delegate; }

    void showChecklist();
    void hideChecklist();

    engine::Sprite* getCard() const { return _card; }
    engine::Sprite* getTitle() const { return _title; }
    engine::LayerColor* getDimLayer() const { return _dim; }
    engine::MenuItem* getContinueButton() const { return _continue; }
    engine::MenuItem* getCloseButton() const { return _close; }
    // Tick of task t is getTick(t - 1); null outside.
    engine::Sprite* getTick(int index) const;
    int getCount() const { return _count; }

    PLChecklist();

protected:
    ~PLChecklist() override;

private:
    engine::RefPtr<PLTray> _tray;
    std::vector<std::string> _images;
    int _count = 0;
    std::vector<engine::RefPtr<engine::Sprite>> _ticks;
    engine::LayerColor* _dim = nullptr;
    engine::Sprite* _card = nullptr;
    engine::Sprite* _title = nullptr;
    engine::MenuItem* _continue = nullptr;
    engine::MenuItem* _close = nullptr;
    PLChecklistDelegate* _delegate = nullptr;
};
