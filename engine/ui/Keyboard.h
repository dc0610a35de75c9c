#pragma once
// The on-screen keyboard as the engine sees it. One text field at a time
// is its client: a field that starts editing opens the keyboard; one that
// stops (or goes away) closes it. The platform's keyboard shows and hides
// on its own time, so the engine posts "KEYBOARD_DISPLAYED" and
// "KEYBOARD_DISMISSED" (no object) on the main thread at the next frame,
// once per opening and closing; handing the keyboard from one field to
// another posts nothing.
//
// The host is the keyboard: it hands what is typed to typeText() (the
// headless script's "type TEXT" verb, the desktop's text input), the Done
// key to pressReturn() and the erase key to deleteBackward(). Each answers
// false when no field is editing, and the input is dropped.
//
// Main thread only.

#include <string>

namespace engine {

class KeyboardClient {
public:
    virtual ~KeyboardClient() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnPressed() = 0;
    // The keyboard was taken by another field or closed by the platform.
    virtual void keyboardLost() = 0;
};

class Keyboard {
public:
    static constexpr const char* kDisplayedEvent = "KEYBOARD_DISPLAYED";
    static constexpr const char* kDismissedEvent = "KEYBOARD_DISMISSED";

    static void open(KeyboardClient* client);
    // Closes the keyboard if `client` holds it.
    static void close(KeyboardClient* client);
    static KeyboardClient* client();
    static bool isOpen() { return client() != nullptr; }

    static bool typeText(const std::string& text);
    static bool pressReturn();
    static bool deleteBackward();
    // The platform hid the keyboard by itself (a back key).
    static void dismissedByPlatform();
};

} // namespace engine
