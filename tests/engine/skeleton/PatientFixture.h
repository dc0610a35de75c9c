#pragma once
// A small generated patient: a page picture of solid-coloured regions, its
// atlas and a skeleton file (torso, head, pupils, arms, legs, a battery and
// a gear slot, a few animations), written as real files for the reader.
//
// Skeleton units (before the creation scale): the torso bone stands at
// (0, 100) pointing up; its picture is 140 x 170 centred 80 up the bone,
// so at scale 1 the torso covers x -70..70, y 95..265 around the origin;
// the head, 160 x 130, covers x -80..80, y 265..395. The head bone points
// up the screen like the torso, so its children (the pupils, at (-35, 340)
// and (35, 340)) move up the screen along their local x.

#include "engine/base/Color.h"
#include "tests/support/TempDir.h"

#include <string>

namespace patient {

struct Files {
    std::string skeleton;  // full path of the skeleton file
    std::string atlas;     // full path of the atlas
    std::string page;      // full path of the page picture
};

// The colour every pixel of the region is painted with (straight RGBA).
engine::Color4B regionColor(const std::string& region);

std::string skeletonJson();
std::string atlasText(const std::string& pageName);

// Writes "<name>.png", "<name>.atlas" and "<name>.pl9" into dir.
Files write(const testsupport::TempDir& dir, const std::string& name = "Patient");

} // namespace patient
