#pragma once
// The values a treatment level hands the treatment scene: what the patient
// is, where it stands, what it says and plays, and how the level ends.
// A level fills one of these in its constructor (or init) and the scene
// builds everything the levels share from it. Positions are in points of
// the scene layer unless marked as fractions of the visible size (W, H).

#include "engine/base/Geometry.h"

#include <string>
#include <vector>

// One tool sprite of the tools layer; tool i of the list carries tag i + 1
// (the tag of its tray button).
struct ToolSprite {
    std::string image;
    engine::Vec2 anchor{0.5f, 0.5f};
    float rotation = 0;
    int z = 0;
};

// A sound named by a printf format with one %d, filled with a random
// number from 1 to `count` (count 0: the name is used as it stands).
struct SoundLine {
    std::string format;
    int count = 0;
    float delay = 0;
    // Voices go through the voice limiter; others play always.
    bool voice = true;
    bool empty() const { return format.empty(); }
};

// A voice the patient says when one of its animations starts.
struct AnimationVoice {
    std::string animation;
    SoundLine sound;
};

// A task whose injuries are marked by a tag on the skeleton's children: it
// completes once no child carries the tag (checked in no mode, each frame).
struct TaggedTask {
    int task = 0;
    int injuryTag = 0;
};

// The idle animations and how they alternate (see TreatmentScene's
// playIdleAnimation).
struct IdleNames {
    std::string sigh = "sigh";
    std::string sighLoop = "sigh idle loop";
    std::string sighOutro = "sigh outro";
    std::string headTurn = "head turn slowed";
    std::string blink = "Blinking";
};

// Set-up steps some patients leave out or move; the defaults are the usual
// set-up.
struct SetUpSwitches {
    // The banner flag is raised only for a player who has played before,
    // and entering does not mark the game as played.
    bool bannerOnlyWhenPlayedBefore = false;
    // The music volume is set only when the music is started (with the
    // sound off it stays as it was).
    bool musicVolumeOnlyWithMusic = false;
    // Entering stores only "NextLevel" (not "introSequenceDone").
    bool storeOnlyNextLevel = false;
    // addTools() and addInjuries() run right after the skeleton (and its
    // shadow), before the progress bar; the extra steps stay where they are.
    bool toolsBeforeProgressBar = false;
    // The tool in hand is reset once the level's steps have run.
    bool resetToolAtSetUp = true;
    // The scene becomes the parental gate's parent layer and listens for
    // the gate's valid swipe.
    bool parentalGate = true;
};

struct LevelSheet {
    // Analytics ("Entered_Level_N"), "PreviewNumber" and "Progression" N + 1.
    int number = 0;
    std::string background;
    // Sprite sheets added at set-up and again when textures come back;
    // the second list only with high-resolution assets.
    std::vector<std::string> sheets{"Misc.plist", "ToolsInjuries0.plist"};
    std::vector<std::string> highResolutionSheets{"ToolsInjuries1.plist"};

    // Five button pictures in tray order (tags 1 to 5), and the tools.
    std::vector<std::string> trayIcons;
    std::vector<ToolSprite> tools;
    // Where every tool waits until it is taken (fractions of W, H).
    engine::Vec2 toolsWaitAt{0.5f, 1.35f};

    std::string skeletonFile;
    std::string atlasFile;
    float skeletonScale = 1;
    // From the centre of the visible area.
    engine::Vec2 skeletonOffset;
    // At the skeleton's position, one below it; "" for none.
    std::string shadow;

    std::string firstInstruction;
    std::string diagnosis;

    // Pupil bones ("" for a patient without eye following). Their local x
    // axis points up the screen unless pupilAxesFollowScreen.
    std::string leftPupil;
    std::string rightPupil;
    bool pupilAxesFollowScreen = false;
    // The point the eyes rest on: this far above the middle of the screen,
    // at the skeleton's x.
    float eyeReferenceAbove = 96;

    // Queued at set-up, in order, on tracks 0 and 1.
    std::vector<std::string> startTrack0{"Blinking"};
    std::vector<std::string> startTrack1{"Blinking"};
    IdleNames idle;
    std::vector<AnimationVoice> animationVoices;

    // After the diagnosis pop-up: queued on track 0 with its voice; the
    // current idle name becomes the animation unless told otherwise.
    std::string openingAnimation = "sigh";
    SoundLine openingVoice;
    bool openingSetsIdleName = true;
    float diagnosisMusicVolume = 0.6f;
    // The tray slides in when the diagnosis pop-up closes; a level that
    // opens it later (after its own first step) calls slideTrayIn().
    bool trayInAfterDiagnosis = true;
    // A tray pick makes "Blinking" the current idle name.
    bool pickSetsBlinkIdle = true;
    // A tap on the instruction hint hides it.
    bool tapHidesInstruction = true;

    // Played when a task completes: the first at once, the second queued.
    std::string happyReaction = "Sad to happy";
    std::string sadReturn = "happy to sad";
    std::vector<TaggedTask> taggedTasks;

    // Modes in which the tool in hand does not follow the finger.
    std::vector<int> toolParkedModes;

    // The end sequence starts by itself once every tray task is done (in
    // no mode); a level that starts it on its own sets false.
    bool endWhenAllTasksDone = true;
    // Played through the engine's sound player with each short burst
    // ("" for none).
    std::string shortBurstSound;

    // The end sequence raises "Progression" to number + 1; false: only the
    // next button does.
    bool progressionAtEnd = true;

    // Seconds from the end sequence to the checklist.
    float endDelay = 4;
    // Levels that are the checklist's delegate show the next button when
    // the checklist closes; the others as soon as the level ends.
    bool nextAfterChecklist = true;

    // Written to the debug log when the level is destroyed.
    std::string destructorMessage;

    SetUpSwitches setUp;
};
