#include "app/GameApplication.h"
#include "app/PLConfigDefaults.h"
#include "engine/jni/DesktopJava.h"
#include "platform/EngineActivity.h"
#include "hosts/common/DemoApplication.h"
#include "hosts/common/HostSession.h"

namespace host {

std::unique_ptr<engine::Application> createHostApplication(const HostOptions& options)
{
    // The engine demo stays reachable behind --demo.
    if (options.demo) return std::make_unique<DemoApplication>();
    // Without a Java side the package name would be empty, and what needs it
    // (the rate prompt's store link) would never open: answer what the
    // Android side answers, the app id the build is configured with.
    engine::DesktopJava::instance().setStringAnswer(
        std::string("EngineActivity.") + kEngineActivityPackageNameMethod,
        PLConfigDefaults::sharedInstance()->getStringForKey("APP_IDENTIFIER"));
    return std::make_unique<GameApplication>();
}

} // namespace host
