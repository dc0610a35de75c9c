#pragma once
// Text drawn with FreeType. The font name is looked up in the font map
// ("fonts.plist": font name -> font file, with a "default" entry); a name
// ending in .ttf/.otf is taken as a font file itself. The text is drawn
// white into a texture at the content scale; the node's colour tints it.

#include "engine/nodes/Sprite.h"

#include <string>

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Sprite {
public:
    static Label* create(const std::string& text, const std::string& fontName, float fontSize);
    // dimensions: a box to wrap and align in (width 0: no wrapping).
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions, TextHAlignment hAlign = TextHAlignment::Center,
                         TextVAlignment vAlign = TextVAlignment::Top);
    bool initWithText(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                      TextHAlignment hAlign, TextVAlignment vAlign);
    const char* getDescription() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return _dimensions; }
    void setHorizontalAlignment(TextHAlignment align);
    void setVerticalAlignment(TextVAlignment align);

    // Font file the name resolves to ("" when none).
    static std::string fontFileForName(const std::string& fontName);
    // Drops loaded fonts (tests; a changed font map).
    static void purgeFonts();

private:
    void render();

    std::string _text;
    std::string _fontName;
    float _fontSize = 12;
    Size _dimensions;
    TextHAlignment _hAlign = TextHAlignment::Center;
    TextVAlignment _vAlign = TextVAlignment::Top;
};

} // namespace engine
