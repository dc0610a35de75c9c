#pragma once
// Reads skeleton files: JSON in the bone/slot/skin/animation layout of
// docs/asset-formats.md.
//
// The creation scale multiplies bone positions and lengths, attachment
// positions and sizes and translation keys as they are read. Attachments
// take their pictures from the atlas (by "name", else by their key).
//
// What is refused (null, with the reason in getError() and the log): text
// that is not JSON, a file without bones, a bone whose parent is unknown or
// comes later, two bones of one name, a slot on an unknown bone. What is
// skipped with a log line: skin entries and timelines naming unknown slots
// or bones, attachments of other kinds than regions, attachments whose
// region the atlas lacks (they keep their shape but draw nothing), events
// of unknown names, keys with broken values. Numbers that are not finite
// count as missing; magnitudes are capped so nothing downstream overflows.

#include "engine/skeleton/SkeletonData.h"

#include <memory>
#include <string>

namespace engine {

class Atlas;

class SkeletonJson {
public:
    // The atlas may be null (shapes without pictures); it must outlive the
    // reads, the data read does not need it afterwards.
    explicit SkeletonJson(const Atlas* atlas);

    void setScale(float scale);
    float getScale() const { return _scale; }

    std::shared_ptr<SkeletonData> readSkeletonData(const std::string& json);
    // Looks the file up through FileUtils.
    std::shared_ptr<SkeletonData> readSkeletonDataFile(const std::string& name);

    const std::string& getError() const { return _error; }

private:
    const Atlas* _atlas;
    float _scale = 1;
    std::string _error;
};

} // namespace engine
