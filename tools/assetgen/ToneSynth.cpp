/*
 * Synthesizes mono sounds from a kind, pitch, length and seed, and packs them as WAVE data.
 * render() settles length and pitch, then computes one sample at a time; the phase, filter and
 * random state carry over from sample to sample, so the samples must be made in order. Looping
 * kinds get an extra tail that is blended into their start. All variation comes from the seed, so
 * equal specs give equal sound. encodeWav() then turns the floats into 16-bit samples behind a
 * header.
 */
#include "tools/assetgen/ToneSynth.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// FNV-1a: xor a byte in, then multiply. The seed is the starting state, so empty data returns it
// unchanged. Changing this changes the seeds made from names, and with them the pitch and notes of
// the sounds.
std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::uint64_t hash64(const std::string& text, std::uint64_t seed) { return hash64(text.data(), text.size(), seed); }

namespace {

constexpr double kPi = 3.14159265358979323846;

struct KindName {
    const char* name;
    ToneKind kind;
};
// The spellings the sound list may use, matched exactly, including case. A kind without a row here
// cannot be named there.
const KindName kKinds[] = {
    {"click", ToneKind::Click},         {"pop", ToneKind::Pop},           {"beep", ToneKind::Beep},
    {"tone", ToneKind::Tone},           {"chime", ToneKind::Chime},       {"twinkle", ToneKind::Twinkle},
    {"slideup", ToneKind::SlideUp},     {"slidedown", ToneKind::SlideDown}, {"whoosh", ToneKind::Whoosh},
    {"noise", ToneKind::Noise},         {"splash", ToneKind::Splash},     {"voice", ToneKind::Voice},
    {"squeak", ToneKind::Squeak},       {"hum", ToneKind::Hum},           {"buzz", ToneKind::Buzz},
    {"noiseloop", ToneKind::NoiseLoop}, {"squeakloop", ToneKind::SqueakLoop}, {"music", ToneKind::Music},
    {"fanfare", ToneKind::Fanfare},
};

// splitmix64: a small, seedable source for the noisy kinds.
struct Random {
    std::uint64_t state;
    double next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits, as many as a double holds exactly, are scaled to 0..1 and then to
        // -1..1, with 1 itself left out. A middle value gives 0.
        return (z >> 11) * (1.0 / 9007199254740992.0) * 2 - 1;
    }
};

// Linear fade in and out, which avoids a click at either end. With duration 0.2, attack 0.005 and
// release 0.03, the gain is 0.5 at t = 0.0025 and again at t = 0.185. Past the end it stays at 0.
double envelope(double t, double duration, double attack, double release)
{
    if (t < attack) return t / attack;
    if (t > duration - release) return std::max(0.0, (duration - t) / release);
    return 1;
}

} // namespace

bool toneKindFromName(const std::string& name, ToneKind& out)
{
    for (const KindName& k : kKinds)
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

// Decides whether render() adds and folds in a tail. Except for Music, it also makes render()
// adjust the pitch to fit the loop.
bool toneKindLoops(ToneKind kind)
{
    return kind == ToneKind::Hum || kind == ToneKind::Buzz || kind == ToneKind::NoiseLoop
           || kind == ToneKind::SqueakLoop || kind == ToneKind::Music;
}

// Used when the spec gives no positive duration. Music and Fanfare last a whole number of note
// slots in render(): 6.4 / 0.4 = 16 and 1.6 / 0.2 = 8.
double ToneSynth::defaultDuration(ToneKind kind)
{
    switch (kind) {
    case ToneKind::Click: return 0.06;
    case ToneKind::Pop: return 0.14;
    case ToneKind::Beep: return 0.2;
    case ToneKind::Tone: return 0.3;
    case ToneKind::Chime: return 0.7;
    case ToneKind::Twinkle: return 0.9;
    case ToneKind::SlideUp:
    case ToneKind::SlideDown: return 0.4;
    case ToneKind::Whoosh: return 0.45;
    case ToneKind::Noise: return 0.8;
    case ToneKind::Splash: return 0.5;
    case ToneKind::Voice: return 0.7;
    case ToneKind::Squeak: return 0.3;
    case ToneKind::Hum:
    case ToneKind::Buzz:
    case ToneKind::NoiseLoop:
    case ToneKind::SqueakLoop: return 1.0;
    case ToneKind::Music: return 6.4;
    case ToneKind::Fanfare: return 1.6;
    }
    return 0.3;
}

std::vector<float> ToneSynth::render(const ToneSpec& tone)
{
    const double rate = kSampleRate;
    double duration = tone.duration > 0 ? tone.duration : defaultDuration(tone.kind);
    // About three octaves up from A3, in cents, picked by the seed.
    double f = tone.frequency > 0 ? tone.frequency : 220.0 * std::pow(2.0, (tone.seed % 3700) / 1200.0);
    bool loops = toneKindLoops(tone.kind);
    if (loops && tone.kind != ToneKind::Music) {
        // A whole number of cycles in the loop, so its end meets its start.
        double cycles = std::max(1.0, std::round(f * duration));
        // With f = 441 and duration 0.5, 220.5 cycles round to 221 and f becomes 442. The minimum
        // of one cycle keeps a very short loop from getting frequency 0.
        f = cycles / duration;
    }
    std::size_t n = static_cast<std::size_t>(std::lround(duration * rate));
    // Loops are rendered 50 ms past their end; the code after the main loop needs those samples
    // for its blend.
    std::size_t fade = loops ? static_cast<std::size_t>(0.05 * rate) : 0;
    std::vector<float> out(n + fade, 0.0f);
    Random rng{tone.seed * 2654435761ull + 12345};
    double phase = 0, low = 0, low2 = 0;

    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = i / rate;
        double v = 0;
        switch (tone.kind) {
        case ToneKind::Click:
            v = (0.6 * rng.next() + 0.5 * std::sin(2 * kPi * f * 4 * t)) * std::exp(-t / 0.008);
            break;
        case ToneKind::Pop: {
            // The pitch starts at 2f and drops quickly towards f. When the frequency moves, the
            // phase has to be summed step by step; sin(2 * pi * freq * t) would bend the pitch
            // wrongly.
            double freq = f * (1 + std::exp(-t / 0.02));
            phase += 2 * kPi * freq / rate;
            v = std::sin(phase) * std::exp(-t / 0.035);
            break;
        }
        case ToneKind::Beep:
            v = (std::sin(2 * kPi * f * 2 * t) + 0.3 * std::sin(2 * kPi * f * 6 * t)) * 0.7
                * envelope(t, duration, 0.005, 0.03);
            break;
        case ToneKind::Tone:
            v = std::sin(2 * kPi * f * 2 * t) * envelope(t, duration, 0.01, 0.12);
            break;
        case ToneKind::Chime:
            // The partials are not whole multiples of one another, and the higher ones die sooner,
            // which gives a bell-like ring.
            v = 0.6 * std::sin(2 * kPi * f * 2 * t) * std::exp(-t / 0.25)
                + 0.3 * std::sin(2 * kPi * f * 5.52 * t) * std::exp(-t / 0.12)
                + 0.15 * std::sin(2 * kPi * f * 10.8 * t) * std::exp(-t / 0.06);
            v *= envelope(t, duration, 0.003, 0.05);
            break;
        case ToneKind::Twinkle: {
            static const double steps[] = {1.0, 1.26, 1.5, 2.0, 2.52};
            // A new note starts every 0.13 s and the last one rings on; the limit of 4 keeps the
            // index inside steps. At t = 0.3 the note is 2, local is 0.04 and the frequency is 3f.
            int note = std::min(4, static_cast<int>(t / 0.13));
            double local = t - note * 0.13;
            double freq = f * 2 * steps[note];
            v = (0.7 * std::sin(2 * kPi * freq * local) + 0.2 * std::sin(2 * kPi * freq * 3 * local))
                * std::exp(-local / 0.18) * envelope(t, duration, 0.002, 0.08);
            break;
        }
        case ToneKind::SlideUp:
        case ToneKind::SlideDown: {
            double k = t / duration;
            // Up runs from f to 2f, down from 2f to f, one octave either way.
            double freq = tone.kind == ToneKind::SlideUp ? f * (1 + k) : f * (2 - k);
            phase += 2 * kPi * freq / rate;
            v = std::sin(phase) * envelope(t, duration, 0.01, 0.08);
            break;
        }
        case ToneKind::Whoosh:
        case ToneKind::Noise:
        case ToneKind::NoiseLoop: {
            // Low-passed noise; the whoosh sweeps its cut-off up and down.
            double cut = tone.kind == ToneKind::Whoosh ? 0.05 + 0.25 * std::sin(kPi * std::min(1.0, t / duration))
                                                       : std::clamp(f / 2000.0, 0.05, 0.6);
            // Each stage moves by the fraction cut towards its input, so a small cut gives a
            // duller sound. Two stages in a row filter more steeply, and the factor 3 makes up for
            // lost level. For Noise, f = 220 gives a cut of 0.11.
            low += cut * (rng.next() - low);
            low2 += cut * (low - low2);
            v = low2 * 3.0;
            if (tone.kind == ToneKind::Whoosh) v *= std::sin(kPi * std::min(1.0, t / duration));
            else if (tone.kind == ToneKind::Noise) v *= envelope(t, duration, 0.03, 0.15);
            break;
        }
        case ToneKind::Splash: {
            // One filter stage leaves this noise brighter than the kinds above. It fades half as
            // fast as the low sine that gives the splash its body.
            low += 0.35 * (rng.next() - low);
            v = (low * 2.2 * std::exp(-t / 0.12) + 0.4 * std::sin(2 * kPi * f * 0.5 * t) * std::exp(-t / 0.06))
                * envelope(t, duration, 0.004, 0.1);
            break;
        }
        case ToneKind::Voice: {
            // A hummed syllable: a buzzy source shaped by two formants, with a
            // pitch contour that rises or falls by the seed.
            double contour = ((tone.seed >> 8) & 1) ? 1 + 0.25 * t / duration : 1.2 - 0.3 * t / duration;
            double freq = f * 0.8 * contour * (1 + 0.03 * std::sin(2 * kPi * 5.5 * t));
            phase += 2 * kPi * freq / rate;
            // The seed picks 700, 900 or 1100 Hz for the first formant and 1200, 1500 or 1800 Hz
            // for the second.
            double formant1 = 700 + 200 * ((tone.seed >> 4) % 3), formant2 = 1200 + 300 * ((tone.seed >> 6) % 3);
            double s = 0;
            for (int hmn = 1; hmn <= 12; ++hmn) {
                double fh = freq * hmn;
                // A harmonic right on the first formant gets weight 1 from it, and one 250 Hz away
                // gets half. As the pitch glides, the formants stay put, which makes it sound like
                // a voice.
                double g = 1.0 / (1 + std::pow((fh - formant1) / 250, 2)) + 0.6 / (1 + std::pow((fh - formant2) / 350, 2));
                s += g * std::sin(hmn * phase);
            }
            v = 0.5 * s * envelope(t, duration, 0.04, 0.18);
            break;
        }
        case ToneKind::Squeak:
        case ToneKind::SqueakLoop: {
            // The pitch wobbles by 8 percent around 4f, 14 times a second.
            double freq = f * 4 * (1 + 0.08 * std::sin(2 * kPi * 14 * t));
            phase += 2 * kPi * freq / rate;
            v = 0.6 * std::sin(phase);
            if (tone.kind == ToneKind::Squeak) v *= envelope(t, duration, 0.01, 0.08);
            else v *= 0.6 + 0.4 * std::sin(2 * kPi * 4 * t);
            break;
        }
        case ToneKind::Hum:
            // Whole multiples of f all complete their cycles within the loop, because f was fitted
            // to its length.
            v = 0.55 * std::sin(2 * kPi * f * t) + 0.25 * std::sin(2 * kPi * f * 2 * t)
                + 0.12 * std::sin(2 * kPi * f * 3 * t);
            break;
        case ToneKind::Buzz: {
            // A ramp from -1 to 1 in every cycle of f.
            double saw = 2 * std::fmod(f * t, 1.0) - 1;
            v = 0.5 * saw * (0.75 + 0.25 * std::sin(2 * kPi * 8 * t));
            break;
        }
        case ToneKind::Music:
        case ToneKind::Fanfare: {
            // Notes of a pentatonic scale chosen by the seed; a bass under them.
            static const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
            double slot = tone.kind == ToneKind::Music ? 0.4 : 0.2;
            // The slot number selects the note, and local restarts with each slot. For Music at t
            // = 1.0, k is 2 and local is 0.2.
            std::size_t k = static_cast<std::size_t>(t / slot);
            double local = t - k * slot;
            // Hashing the slot number with the seed gives a melody that looks random but can be
            // repeated.
            std::uint64_t h = hash64(&k, sizeof k, tone.seed);
            int degree = scale[h % 8];
            double note = f * std::pow(2.0, degree / 12.0);
            // k / 4 is integer division, so the bass changes only every fourth slot: slots 0 to 3
            // use entry seed % 5, slots 4 to 7 use (3 + seed) % 5. The limit of 5 keeps it within
            // one octave.
            double bass = f / 2 * std::pow(2.0, scale[(k / 4 * 3 + tone.seed) % 5] / 12.0);
            double env = std::min(1.0, local / 0.01) * std::exp(-local / (slot * 0.6));
            v = 0.45 * std::sin(2 * kPi * note * local) * env + 0.25 * std::sin(2 * kPi * bass * t) * 0.8;
            if (tone.kind == ToneKind::Fanfare) v *= envelope(t, duration, 0.01, 0.2);
            break;
        }
        }
        // The factor 0.7 leaves headroom; the clamp catches kinds whose summed parts still exceed
        // 1.
        out[i] = static_cast<float>(std::clamp(v * 0.7, -1.0, 1.0));
    }

    if (fade > 0) {
        // Fold the tail over the head so the loop is seamless.
        for (std::size_t i = 0; i < fade; ++i) {
            // At i = 0 the result is purely out[n], the sample that naturally follows out[n - 1],
            // so the wrap has no jump. The weight then moves over to the head.
            double w = static_cast<double>(i) / fade;
            out[i] = static_cast<float>(out[i] * w + out[n + i] * (1 - w));
        }
        out.resize(n);
    }
    return out;
}

// Writes a 44-byte header and then the samples. Numbers go out low byte first, as WAVE requires,
// whatever the byte order of the machine.
std::vector<std::uint8_t> ToneSynth::encodeWav(const std::vector<float>& samples)
{
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kSampleRate);
    // Bytes per second: one channel of two bytes per sample. This and the two fields after it must
    // change together with the sample format.
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float s : samples) {
        // Clamping comes before scaling, or a loud sample would wrap to the opposite sign. 1.0
        // becomes 32767 and -1.0 becomes -32767.
        auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        u16(static_cast<std::uint16_t>(v));
    }
    return out;
}

} // namespace assetgen
