/*
 * Turns a line-based text script into 16-bit samples in memory. Each line is cut at '#', split
 * into words and either sets the rate or channel count or adds one part, which is stored and not
 * rendered yet. Rendering starts once the whole script has been accepted, so a rejected one leaves
 * the output untouched and only fills in the reason. Rate and channels therefore apply to the
 * whole sound, and the last value given for each wins.
 */
#include "tools/tonegen/ToneScript.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tarnel::tool {

namespace {

constexpr double TonePi = 3.14159265358979323846;
// Bounds one part, its attack and release, and the sum of all parts.
constexpr double MaxSeconds = 60.0;

// One stretch of sound, played in script order. The frequencies and wave matter only to Tone, the
// seed only to Noise.
struct Part {
    enum Kind { Tone, Noise, Silence } kind = Silence;
    double seconds = 0.0;
    double hz = 0.0, to_hz = 0.0;
    std::string wave = "sine";
    double amp = 0.5, attack = 0.0, release = 0.0;
    u32 seed = 1;
};

// The whole word must be a number within lo..hi, both included; on failure out keeps its value.
bool tone_number(const std::string& word, double lo, double hi, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // An empty word would otherwise pass as 0, and the negated range test also turns away NaN.
    if (word.empty() || *end != 0 || !(v >= lo && v <= hi))
        return false;
    *out = v;
    return true;
}

double tone_wave(const std::string& wave, double phase)
{
    const double f = phase - std::floor(phase);
    if (wave == "square")
        return f < 0.5 ? 1.0 : -1.0;
    if (wave == "saw")
        return 2.0 * f - 1.0;
    if (wave == "triangle")
        return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
    return std::sin(2.0 * TonePi * f);
}

// Parses the options after a part's fixed words; false names the first bad one.
bool tone_options(std::istringstream& words, Part* part, double rate, std::string* bad)
{
    for (std::string option; words >> option;) {
        const size_t eq = option.find('=');
        // An option without '=' gets an empty value, which every branch below refuses.
        const std::string key = option.substr(0, eq), value = eq == std::string::npos ? "" : option.substr(eq + 1);
        double v = 0.0;
        bool ok = false;
        if (key == "amp")
            ok = tone_number(value, 0.0, 1.0, &part->amp);
        else if (key == "attack")
            ok = tone_number(value, 0.0, MaxSeconds, &part->attack);
        else if (key == "release")
            ok = tone_number(value, 0.0, MaxSeconds, &part->release);
        else if (key == "to" && part->kind == Part::Tone)
            ok = tone_number(value, 1.0, rate / 2, &part->to_hz);
        else if (key == "wave" && part->kind == Part::Tone)
            ok = (part->wave = value) == "sine" || value == "square" || value == "saw" || value == "triangle";
        else if (key == "seed" && part->kind == Part::Noise && tone_number(value, 0.0, 4294967295.0, &v))
            ok = (part->seed = u32(v), true);
        if (!ok) {
            *bad = option;
            return false;
        }
    }
    return true;
}

void tone_render(const Part& part, double rate, u32 channels, std::vector<i16>* out)
{
    // Rounds to the nearest sample: 0.5 s at 44100 gives 22050.
    const size_t count = size_t(part.seconds * rate + 0.5);
    const double attack = part.attack * rate, release = part.release * rate;
    double phase = 0.0;
    u32 noise = part.seed * 2654435761u + 1u;
    for (size_t i = 0; i < count; ++i) {
        double v = 0.0;
        if (part.kind == Part::Tone) {
            // Runs from 0 at the first sample to exactly 1 at the last; a single sample would
            // divide by zero.
            const double t = count > 1 ? double(i) / double(count - 1) : 0.0;
            v = tone_wave(part.wave, phase);
            // Adding up the phase step by step keeps the wave continuous while the frequency
            // glides from hz to to_hz.
            phase += (part.hz + (part.to_hz - part.hz) * t) / rate;
        } else if (part.kind == Part::Noise) {
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits, which vary better than the low ones in this kind of generator,
            // map to -1 up to just below 1.
            v = double(noise >> 8) / double(1u << 23) - 1.0;
        }
        double envelope = 1.0;
        if (attack > 0.0 && double(i) < attack)
            envelope = double(i) / attack;
        // Where attack and release overlap, the lower ramp wins. With a release of 100 samples,
        // the last sample still plays at 0.01.
        if (release > 0.0 && double(count - i) < release)
            envelope = std::fmin(envelope, double(count - i) / release);
        const double s = v * part.amp * envelope * 32767.0;
        const i16 sample = i16(std::lround(std::fmax(-32767.0, std::fmin(32767.0, s))));
        // Every channel gets the same sample, interleaved.
        for (u32 c = 0; c < channels; ++c)
            out->push_back(sample);
    }
}

} // namespace

bool render_tone_script(const std::string& text, Wav* out, std::string* why)
{
    std::istringstream lines(text);
    std::vector<Part> parts;
    double rate = 44100.0, total = 0.0;
    u32 channels = 1;
    std::string line;
    for (u32 line_no = 1; std::getline(lines, line); ++line_no) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key, a, b;
        if (!(words >> key))
            continue;
        auto fail = [&](const std::string& reason) {
            *why = "line " + std::to_string(line_no) + ": " + reason;
            return false;
        };
        double v = 0.0;
        if (key == "rate") {
            if (!(words >> a) || !tone_number(a, 8000.0, 192000.0, &rate) || (words >> b))
                return fail("expected rate <8000..192000>");
            continue;
        }
        if (key == "channels") {
            // The floor test refuses fractions such as 1.5, which the range alone would let
            // through.
            if (!(words >> a) || !tone_number(a, 1.0, 2.0, &v) || v != std::floor(v) || (words >> b))
                return fail("expected channels <1|2>");
            channels = u32(v);
            continue;
        }
        Part part;
        if (key == "tone")
            part.kind = Part::Tone;
        else if (key == "noise")
            part.kind = Part::Noise;
        else if (key != "silence")
            return fail("unknown item \"" + key + "\"");
        // The range includes 0, so an empty part needs its own test.
        if (!(words >> a) || !tone_number(a, 0.0, MaxSeconds, &part.seconds) || part.seconds <= 0.0)
            return fail("expected the length in seconds (above 0, at most 60)");
        if (part.kind == Part::Tone) {
            if (!(words >> b) || !tone_number(b, 1.0, rate / 2, &part.hz))
                return fail("expected the frequency (1 Hz up to half the rate)");
            // Without a "to" option the glide ends where it starts, giving a steady tone.
            part.to_hz = part.hz;
        }
        std::string bad;
        // Silence takes no options: any further word is an error, and reading it into bad also
        // names it.
        if (part.kind == Part::Silence ? bool(words >> bad) : !tone_options(words, &part, rate, &bad))
            return fail("bad option \"" + bad + "\"");
        total += part.seconds;
        if (total > MaxSeconds)
            return fail("the sound would play longer than 60 seconds");
        parts.push_back(part);
    }
    if (parts.empty()) {
        *why = "no tone, noise or silence";
        return false;
    }
    out->sample_rate = u32(rate);
    out->channels = channels;
    out->samples.clear();
    for (const Part& part : parts)
        tone_render(part, rate, channels, &out->samples);
    return true;
}

} // namespace tarnel::tool
