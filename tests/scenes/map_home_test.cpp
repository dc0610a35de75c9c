// The settings menu is drawn over the map's previews and takes the taps on
// its buttons first: with any preview showing (the toy store's balloon
// stands right under the home button), cog then home leads to the title.

#include "tests/scenes/map_fixture.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace testsupport;

namespace {

class MapHomeTest : public maptest::MapTest {};

TEST_F(MapHomeTest, HomeLeadsToTheTitleWhateverPreviewShows)
{
    for (int preview = 1; preview <= 8; ++preview) {
        SCOPED_TRACE("preview " + std::to_string(preview));
        maptest::Stored stored;
        stored.progression = 8;
        stored.previewNumber = preview;
        stored.introSequenceDone = true;
        stored.chooseSceneCounter = 1;   // no rate prompt on this entry
        openMap(stored);
        h().advance(1.0);
        ASSERT_NE(h().nodeNamed("preview" + std::to_string(preview)), nullptr);
        const int titles = h().countTrace("scene entered IntroScene");
        tapOn(h(), h().nodeNamed("cog"));
        h().advance(0.8);
        tapOn(h(), h().nodeNamed("home"));
        h().advance(1.2);
        EXPECT_EQ(h().countTrace("scene entered IntroScene"), titles + 1) << "home did nothing";
    }
}

} // namespace
