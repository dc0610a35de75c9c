/*
 * Sends platform requests from shared code to static methods of the engine activity, or answers
 * them from configuration and the app's own dialogs. Answers from Java arrive as optionals, and a
 * missing one becomes false or an empty string, so callers never handle a bridge failure
 * themselves.
 */
#include "platform/IOSWrapper.h"

#include "app/PLConfigDefaults.h"
#include "dialogs/PLRateAppDialog.h"
#include "engine/base/Log.h"
#include "engine/base/RefValues.h"
#include "engine/jni/JavaBridge.h"
#include "platform/EngineActivity.h"

using engine::JavaBridge;

IOSWrapper* IOSWrapper::sharedInstance()
{
    // Created on first use and never deleted, so the pointer stays valid until the process ends.
    static IOSWrapper* shared = new IOSWrapper();
    return shared;
}

IOSWrapper::IOSWrapper()
{
#ifdef TOYTOWN_FAN_PAGE_URL
    // Without this build setting the address stays empty, and showFacebookFanPage() only logs
    // until setFanPageURL() supplies one.
    _fanPageURL = TOYTOWN_FAN_PAGE_URL;
#endif
}

void IOSWrapper::showURL(const std::string& url)
{
    // This check also covers showURLWithID(), which passes straight through.
    if (url.empty()) {
        engine::log("IOSWrapper::showURL - no address to open");
        return;
    }
    JavaBridge::callStaticVoidMethod(kEngineActivityClassPath, "openURL", "(Ljava/lang/String;)V", {url});
}

void IOSWrapper::showURLWithID(const std::string& url) { showURL(url); }

engine::String* IOSWrapper::getAppIdentifier()
{
    return engine::String::create(PLConfigDefaults::sharedInstance()->getStringForKey("APP_IDENTIFIER"));
}

bool IOSWrapper::appIsInstalled(const engine::String* identifier)
{
    return identifier ? appIsInstalled(identifier->getString()) : false;
}

bool IOSWrapper::appIsInstalled(const std::string& identifier)
{
    if (identifier.empty()) return false;
    // The app's own identifier comes from the configuration, not from getBundleId(), so this match
    // depends on the configured value.
    if (identifier == getAppIdentifier()->getString()) return true;
    return JavaBridge::callStaticBooleanMethod(kEngineActivityClassPath, "canOpenURL", "(Ljava/lang/String;)Z",
                                               {identifier})
        .value_or(false);
}

std::string IOSWrapper::getBundleId()
{
    return JavaBridge::callStaticStringMethod(kEngineActivityClassPath, kEngineActivityPackageNameMethod,
                                              "()Ljava/lang/String;")
        .value_or("");
}

void IOSWrapper::suggestReviewPrompt()
{
    PLRateAppDialog::show(true, PLRateAppDialog::kDefaultTitle, PLRateAppDialog::kDefaultMessage,
                          PLRateAppDialog::kDefaultRateMessage, PLRateAppDialog::kDefaultLaterMessage,
                          PLRateAppDialog::kDefaultDeclineMessage);
}

void IOSWrapper::showMailComposer(const std::string& subject, const std::string& body)
{
    // Only the subject is logged and traced; the body is dropped.
    engine::log("IOSWrapper::showMailComposer(\"%s\") - no mail composer on this platform", subject.c_str());
    engine::trace("platform", "showMailComposer " + subject);
}

void IOSWrapper::showFacebookFanPage()
{
    if (_fanPageURL.empty()) {
        engine::log("IOSWrapper::showFacebookFanPage - no page address in this build");
        return;
    }
    showURL(_fanPageURL);
}
