#pragma once
// Services that differ between the phone platforms, behind one facade the
// scenes and the promotion system call without knowing the platform. On
// Android only links, installed-app queries, identifiers and the review
// prompt act (through the engine activity on the Java side); the rest are
// kept for the shared code and do nothing.
//
// Links go to the Java side as they are, through the Java bridge; nothing
// here hands a link to a shell.

#include <string>

namespace engine {
class String;
}

class IOSWrapper {
public:
    static IOSWrapper* sharedInstance();

    // Open an address or store link on the platform.
    void showURL(const std::string& url);
    void showURLWithID(const std::string& url);
    // The configuration value "APP_IDENTIFIER" as a text object (autoreleased).
    engine::String* getAppIdentifier();
    // False for none or ""; true for the app's own identifier without asking
    // the platform; otherwise whether the platform can open it.
    bool appIsInstalled(const engine::String* identifier);
    bool appIsInstalled(const std::string& identifier);
    // The app's package name ("" when the platform gives none).
    std::string getBundleId();
    // The rate-app prompt with its default texts, shown even when the
    // player declined the map's prompts for good.
    void suggestReviewPrompt();
    // The maker's page on a social network; its address is a build setting
    // (TOYTOWN_FAN_PAGE_URL) and may be replaced with setFanPageURL().
    void showFacebookFanPage();
    void setFanPageURL(const std::string& url) { _fanPageURL = url; }
    const std::string& getFanPageURL() const { return _fanPageURL; }

    // Nothing to do on Android.
    void clearDelegate() {}
    void disableGestureRecognizer() {}
    void showAdForURL(const std::string&) {}
    void hideProgressHUD() {}
    void fetchUrlAsync(const std::string&) {}
    // A mail to the maker with this subject and body; Android has no
    // composer here, so the request is only logged.
    void showMailComposer(const std::string& subject, const std::string& body);

private:
    IOSWrapper();
    std::string _fanPageURL;
};
