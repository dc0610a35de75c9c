/*
 * A one-line text field drawn by a label over an optional background. A touch that begins and ends
 * inside opens the keyboard for the field; typed text and deletions then go through setText, which
 * cleans and limits the text, redraws it and tells the listener. refresh works out the label
 * afresh from the current text, colours, size and editing state, so whatever changes one of these
 * calls it afterwards.
 */
#include "engine/ui/EditBox.h"

#include "engine/input/Touch.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scale9Sprite.h"

namespace engine {

namespace {
constexpr float kPadding = 4;
constexpr const char* kCaret = "|";

// UTF-8 bytes after the first of a character have the form 10xxxxxx. "é" is C3 A9: C3 starts the
// character and A9 continues it, so it counts as one.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t characterCount(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!continuation(c)) ++n;
    return n;
}

// The byte offset where character `index` starts (s.size() past the end).
std::size_t offsetOfCharacter(const std::string& s, std::size_t index)
{
    std::size_t seen = 0;
    // seen goes up only on bytes that start a character. In "éa" index 1 skips the second byte of
    // "é" and gives offset 2.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!continuation(static_cast<unsigned char>(s[i])) && seen++ == index) return i;
    return s.size();
}

// One line of printable text: control characters (line breaks, tabs) dropped.
std::string printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    return out;
}
}

EditBox::EditBox() = default;

EditBox::~EditBox()
{
    // The keyboard must not type into a field that is gone.
    Keyboard::close(this);
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* background)
{
    return createWithInit<EditBox>(size, background);
}

bool EditBox::init(const Size& size, Scale9Sprite* background)
{
    if (!Layer::init()) return false;
    setContentSize(size);
    ignoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTouchMode(TouchMode::OneByOne);
    setSwallowsTouches(true);
    _label = Label::create("", _fontName, _fontSize);
    if (_label) {
        _label->setAnchorPoint(Vec2(0, 0.5f));
        addChild(_label, 1);
    }
    setBackground(background);
    // Repeated because the label did not exist at the first call; this one places it and shows the
    // placeholder.
    setContentSize(size);
    return true;
}

void EditBox::setBackground(Scale9Sprite* background)
{
    if (background == _background) return;
    if (_background) _background->removeFromParent();
    _background = background;
    if (!background) return;
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(Vec2());
    background->setPreferredSize(getContentSize());
    addChild(background, -1);
}

void EditBox::setContentSize(const Size& size)
{
    Layer::setContentSize(size);
    if (_background) _background->setPreferredSize(size);
    if (_label) _label->setPosition(kPadding, size.height / 2);
    refresh();
}

void EditBox::refresh()
{
    if (!_label) return;
    const bool editing = isEditing();
    if (_text.empty() && !editing) {
        _label->setString(_placeholder);
        _label->setColor(_placeholderColor);
        return;
    }
    _label->setColor(_fontColor);
    const std::string caret = editing ? kCaret : "";
    _label->setString(_text + caret);
    // The padding is kept free on both sides: a box 200 wide leaves 192 for the text.
    const float room = getContentSize().width - 2 * kPadding;
    if (_label->getContentSize().width <= room) return;
    // Too wide: show the end of the text; the fewest characters dropped
    // from the front that make it fit.
    std::size_t low = 1, high = characterCount(_text);
    // Binary search for the number of characters to drop. With 10 characters of which 4 must go,
    // mid runs 5 (fits), 3 (too wide), 4 (fits) and ends at 4. If nothing fits, all characters go
    // and only the caret, if any, is left.
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        _label->setString(_text.substr(offsetOfCharacter(_text, mid)) + caret);
        if (_label->getContentSize().width <= room)
            high = mid;
        else
            low = mid + 1;
    }
    // Set once more, because the last width tried may have been one that did not fit.
    _label->setString(_text.substr(offsetOfCharacter(_text, low)) + caret);
}

void EditBox::setText(const std::string& text)
{
    std::string clean = printable(text);
    // Cuts at a character boundary: a limit of 3 turns "héllo" into "hél", which is 4 bytes.
    if (_maxLength > 0 && characterCount(clean) > static_cast<std::size_t>(_maxLength))
        clean.resize(offsetOfCharacter(clean, static_cast<std::size_t>(_maxLength)));
    // Unchanged text ends here without a callback, so a listener that sets the same text again
    // does not loop.
    if (clean == _text) return;
    _text = std::move(clean);
    refresh();
    if (_onChanged) _onChanged(this);
}

void EditBox::setPlaceHolder(const std::string& text)
{
    _placeholder = printable(text);
    refresh();
}

void EditBox::setFontName(const std::string& name)
{
    _fontName = name;
    if (_label) _label->setFontName(name);
    refresh();
}

void EditBox::setFontSize(float size)
{
    if (size <= 0) return;
    _fontSize = size;
    if (_label) _label->setFontSize(size);
    refresh();
}

void EditBox::setFontColor(const Color3B& color)
{
    _fontColor = color;
    refresh();
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    _placeholderColor = color;
    refresh();
}

void EditBox::setMaxLength(int characters)
{
    // Zero or less means no limit. Setting the text again cuts what is already there and notifies
    // the listener if that shortened it.
    _maxLength = characters > 0 ? characters : 0;
    setText(_text);
}

void EditBox::beginEditing()
{
    if (isEditing()) return;
    // The keyboard opens before the redraw, since refresh asks isEditing() whether to show the
    // caret; endEditing closes it first for the same reason.
    Keyboard::open(this);
    refresh();
}

void EditBox::endEditing()
{
    if (!isEditing()) return;
    Keyboard::close(this);
    refresh();
}

bool EditBox::contains(const Touch* touch) const
{
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    const Size size = getContentSize();
    // The right and top edges are excluded, so two boxes side by side do not both claim a touch on
    // their shared edge.
    return local.x >= 0 && local.y >= 0 && local.x < size.width && local.y < size.height;
}

bool EditBox::onTouchBegan(Touch* touch)
{
    // A hidden parent hides the box as well, so the whole chain is checked before the touch is
    // considered.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    if (contains(touch)) {
        _touchDown = touch->getId();
        return true;
    }
    // A touch elsewhere ends editing but is not claimed.
    endEditing();
    return false;
}

void EditBox::onTouchEnded(Touch* touch)
{
    // Only the finger that went down here counts; -1 means that none is being followed.
    if (touch->getId() != _touchDown) return;
    _touchDown = -1;
    if (contains(touch)) beginEditing();
}

void EditBox::onTouchCancelled(Touch* touch)
{
    if (touch->getId() == _touchDown) _touchDown = -1;
}

void EditBox::onExit()
{
    // Leaving the scene ends editing and forgets the finger, so a later touch end cannot open the
    // keyboard by mistake.
    endEditing();
    _touchDown = -1;
    Layer::onExit();
}

// New text goes at the end, as there is no movable caret; setText drops whatever exceeds the
// limit.
void EditBox::insertText(const std::string& text) { setText(_text + text); }

void EditBox::deleteBackward()
{
    if (_text.empty()) return;
    std::string shorter = _text;
    // Removes the last character with all its bytes, so no broken UTF-8 is left behind.
    shorter.resize(offsetOfCharacter(shorter, characterCount(shorter) - 1));
    setText(shorter);
}

void EditBox::returnPressed()
{
    // Editing ends before the callback, so a listener may start editing again without being undone
    // here.
    endEditing();
    if (_onReturn) _onReturn(this);
}

void EditBox::keyboardLost() { refresh(); }

} // namespace engine
