// --renderer picks the backend; software stays the default.

#include "hosts/common/HostOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both refused cases share one path: the message must name the flag, whether its value is unknown
// or missing at the end of the arguments.
TEST(RendererOption, SoftwareByDefaultGlesOnRequestAnythingElseRefused)
{
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* renderer;  // when ok
    };
    const Case cases[] = {
        {{"toytown"}, true, "software"},
        {{"toytown", "--renderer", "gles"}, true, "gles"},
        {{"toytown", "--renderer", "software"}, true, "software"},
        {{"toytown", "--renderer", "vulkan"}, false, ""},
        {{"toytown", "--renderer"}, false, ""},
    };
    for (const Case& c : cases) {
        // Fresh options for a case keep an earlier "gles" from leaking into the next one, so the
        // bare "toytown" case really shows the default.
        host::HostOptions o;
        std::string error;
        bool ok = host::parseHostOptions(int(c.args.size()), c.args.data(), o, error);
        EXPECT_EQ(ok, c.ok) << c.args.back();
        if (ok) EXPECT_EQ(o.renderer, c.renderer);
        else EXPECT_NE(error.find("--renderer"), std::string::npos) << error;
    }
}

} // namespace
