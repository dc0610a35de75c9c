/*
 * Keeps one global client and forwards input to it. The pointer changes at once, while the two
 * events go through the director's main-thread queue.
 */
#include "engine/ui/Keyboard.h"

#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"

namespace engine {

namespace {
KeyboardClient* gClient = nullptr;

void postLater(const char* event)
{
    // A field destroyed with the director (at exit) has nobody to tell.
    if (Director* director = Director::getInstanceIfExists())
        director->runOnMainThread([event] { NotificationCenter::getInstance()->postNotification(event); });
}
}

void Keyboard::open(KeyboardClient* client)
{
    if (!client || client == gClient) return;
    KeyboardClient* previous = gClient;
    // Set before keyboardLost(), so that a close() the old client makes from there no longer
    // matches and cannot take the keyboard from the new one.
    gClient = client;
    if (previous)
        previous->keyboardLost();
    else
        postLater(kDisplayedEvent);
}

void Keyboard::close(KeyboardClient* client)
{
    if (!client || client != gClient) return;
    gClient = nullptr;
    postLater(kDismissedEvent);
}

KeyboardClient* Keyboard::client() { return gClient; }

bool Keyboard::typeText(const std::string& text)
{
    if (!gClient) return false;
    gClient->insertText(text);
    return true;
}

bool Keyboard::pressReturn()
{
    if (!gClient) return false;
    gClient->returnPressed();
    return true;
}

bool Keyboard::deleteBackward()
{
    if (!gClient) return false;
    gClient->deleteBackward();
    return true;
}

void Keyboard::dismissedByPlatform()
{
    KeyboardClient* client = gClient;
    if (!client) return;
    // Cleared before keyboardLost(), so a close() made from there finds no client and posts no
    // second dismissal.
    gClient = nullptr;
    postLater(kDismissedEvent);
    client->keyboardLost();
}

} // namespace engine
