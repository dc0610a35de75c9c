#pragma once
// A one-line text field: a nine-slice background, the typed text (or a
// placeholder while empty) in a label, and the keyboard (Keyboard) while
// editing.
//
// Touches: a touch that begins and ends on the field starts editing; a
// touch that begins elsewhere while editing stops it and is not taken.
// The field registers as a touch handler itself only when touch is
// switched on (priority and swallowing as any layer); a pop-up that takes
// every touch may instead hand its touches to the field's handlers, which
// then sort out the touches that began elsewhere themselves.
//
// Text: typed text joins the end; line breaks and other control
// characters are dropped; the text never grows past the maximum length in
// characters (UTF-8 code points) and what does not fit is cut. While
// editing, a caret "|" follows the text; text wider than the field shows
// its end. The return key stops editing and calls the return callback.

#include "engine/base/Color.h"
#include "engine/nodes/Layer.h"
#include "engine/ui/Keyboard.h"

#include <functional>
#include <string>

namespace engine {

class Label;
class Scale9Sprite;

class EditBox : public Layer, public KeyboardClient {
public:
    enum class ReturnType { Default, Done, Send, Search, Go };
    enum class InputMode { Any, EmailAddress, Numeric, SingleLine };
    using Callback = std::function<void(EditBox* box)>;

    // background may be null (no picture); the box is `size` in points.
    static EditBox* create(const Size& size, Scale9Sprite* background);
    bool init(const Size& size, Scale9Sprite* background);
    const char* getDescription() const override { return "EditBox"; }

    // The background and the text follow a new size.
    void setContentSize(const Size& size) override;
    void setBackground(Scale9Sprite* background);

    void setText(const std::string& text);
    const std::string& getText() const { return _text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeholder; }
    void setFontName(const std::string& name);
    void setFontSize(float size);
    void setFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color3B& color);
    // 0: no limit.
    void setMaxLength(int characters);
    int getMaxLength() const { return _maxLength; }
    void setReturnType(ReturnType type) { _returnType = type; }
    ReturnType getReturnType() const { return _returnType; }
    void setInputMode(InputMode mode) { _inputMode = mode; }
    InputMode getInputMode() const { return _inputMode; }

    void beginEditing();
    void endEditing();
    bool isEditing() const { return Keyboard::client() == this; }

    void setReturnCallback(Callback callback) { _onReturn = std::move(callback); }
    void setTextChangedCallback(Callback callback) { _onChanged = std::move(callback); }

    // The label showing the text or the placeholder.
    Label* getTextLabel() const { return _label; }
    Scale9Sprite* getBackground() const { return _background; }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override {}
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

    // From the keyboard.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnPressed() override;
    void keyboardLost() override;

    EditBox();

protected:
    ~EditBox() override;

private:
    bool contains(const Touch* touch) const;
    void refresh();

    std::string _text;
    std::string _placeholder;
    std::string _fontName = "Arial-BoldMT";
    float _fontSize = 12;
    Color3B _fontColor = Color3B::WHITE;
    Color3B _placeholderColor = Color3B(200, 200, 200);
    int _maxLength = 0;
    ReturnType _returnType = ReturnType::Default;
    InputMode _inputMode = InputMode::Any;
    Callback _onReturn, _onChanged;
    Label* _label = nullptr;
    Scale9Sprite* _background = nullptr;
    int _touchDown = -1;   // id of a finger that began on the field
};

} // namespace engine
