#pragma once
// Short placeholder sounds as RIFF WAVE data (16-bit PCM, mono, 22050 Hz):
// one recipe per kind of sound, pitched by the name, so that every sound
// the game asks for is audibly different from the others. Loops end where
// they start, so they repeat without a click.

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

enum class ToneKind {
    Click, Pop, Beep, Tone, Chime, Twinkle, SlideUp, SlideDown, Whoosh, Noise, Splash, Voice, Squeak,
    Hum, Buzz, NoiseLoop, SqueakLoop, Music, Fanfare
};

bool toneKindFromName(const std::string& name, ToneKind& out);
bool toneKindLoops(ToneKind kind);

struct ToneSpec {
    ToneKind kind = ToneKind::Tone;
    double frequency = 0;  // Hz; 0 picks one from the seed
    double duration = 0;   // seconds; 0 takes the kind's own
    std::uint64_t seed = 0;
};

class ToneSynth {
public:
    static constexpr int kSampleRate = 22050;
    // Samples in [-1, 1].
    static std::vector<float> render(const ToneSpec& tone);
    static std::vector<std::uint8_t> encodeWav(const std::vector<float>& samples);
    static double defaultDuration(ToneKind kind);
};

// 64-bit FNV-1a, the generator's hash for seeds and cache keys.
std::uint64_t hash64(const std::string& text, std::uint64_t seed = 1469598103934665603ull);
std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed = 1469598103934665603ull);

} // namespace assetgen
