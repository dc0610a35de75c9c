/*
 * Remembers the application object constructed last; destroying an earlier, replaced one leaves
 * the newer one registered.
 */
#include "engine/director/Application.h"

#include "engine/base/Log.h"

namespace engine {

namespace {
Application* gApplication = nullptr;
}

Application::Application()
{
    if (gApplication) log("Application: a second application object replaces the first");
    gApplication = this;
}

Application::~Application()
{
    if (gApplication == this) gApplication = nullptr;
}

Application* Application::getInstance() { return gApplication; }

} // namespace engine
