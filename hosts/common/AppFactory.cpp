#include "app/GameApplication.h"
#include "hosts/common/DemoApplication.h"
#include "hosts/common/HostSession.h"

namespace host {

std::unique_ptr<engine::Application> createHostApplication(const HostOptions& options)
{
    // The engine demo stays reachable behind --demo.
    if (options.demo) return std::make_unique<DemoApplication>();
    return std::make_unique<GameApplication>();
}

} // namespace host
