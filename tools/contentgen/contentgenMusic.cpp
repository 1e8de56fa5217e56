#include "tools/contentgen/contentgenMusic.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>

namespace
{
constexpr double PI = 3.14159265358979323846;

double Db(double power) { return power > 1e-12 ? 10.0 * std::log10(power) : -120.0; }

// A small generator of its own, so the bytes never depend on the C library.
double White(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The MIDI notes of the chord on a scale degree (1..7): root, third and fifth of the scale; in a minor
// key the chord on the fifth degree takes the leading tone (a major third), so that it leads home.
void Chord(const cgTune& tune, int degree, int out[3])
{
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = tune.minor ? minor : major;
    for (int i = 0; i < 3; ++i)
    {
        const int step = degree - 1 + 2 * i;
        out[i] = tune.root + scale[step % 7] + 12 * (step / 7);
    }
    if (tune.minor && degree == 5)
        out[1] = out[0] + 4;
}

// Adds a stereo voice into the buffer (interleaved), wrapping past the end onto the start when the
// piece loops and dropping what falls beyond it otherwise.
struct Mix
{
    std::vector<double>& out;
    size_t frames;
    bool loop;
    void Add(size_t frame, double left, double right)
    {
        if (frame >= frames)
        {
            if (!loop)
                return;
            frame %= frames;
        }
        out[2 * frame] += left;
        out[2 * frame + 1] += right;
    }
};

// A held chord tone: a few harmonics falling off (a soft, string-like pad), the left and right a hair
// apart in pitch so that the chord is wide; attack, decay to a sustain, and a release after its end.
void Pad(Mix& mix, int rate, double startS, double lengthS, double hz, double level)
{
    const double attack = 0.12, decay = 0.35, sustain = 0.7, release = 0.3;
    const size_t start = static_cast<size_t>(startS * rate);
    const size_t count = static_cast<size_t>((lengthS + release) * rate);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double env = t < attack ? t / attack : t < attack + decay ? 1.0 - (1.0 - sustain) * (t - attack) / decay : sustain;
        if (t > lengthS)
            env *= std::max(0.0, 1.0 - (t - lengthS) / release);
        // Three voices a little apart in pitch (an ensemble), each with eight harmonics falling off as
        // a bowed string's.
        double left = 0.0, right = 0.0;
        for (int h = 1; h <= 8; ++h)
        {
            const double weight = 0.6 / h;
            left += weight * (std::sin(2 * PI * hz * 0.993 * h * t) + std::sin(2 * PI * hz * 1.004 * h * t + 1.3 * h));
            right += weight * (std::sin(2 * PI * hz * 1.007 * h * t + 0.7 * h) + std::sin(2 * PI * hz * 0.998 * h * t + 2.1 * h));
        }
        mix.Add(start + i, level * env * left, level * env * right);
    }
}

// A plucked tone: a quick attack and an exponential fall, the harmonics dying faster than the tone;
// pan 0 (left) .. 1 (right).
void Pluck(Mix& mix, int rate, double startS, double lengthS, double hz, double level, double tau, double pan)
{
    const size_t start = static_cast<size_t>(startS * rate);
    const size_t count = static_cast<size_t>((lengthS + 4 * tau) * rate);
    const double l = std::cos(pan * PI / 2), r = std::sin(pan * PI / 2);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double env = std::min(1.0, t / 0.005) * std::exp(-t / tau);
        const double v = std::sin(2 * PI * hz * t) + 0.5 * std::exp(-t / (tau * 0.4)) * std::sin(4 * PI * hz * t) +
                         0.2 * std::exp(-t / (tau * 0.25)) * std::sin(6 * PI * hz * t);
        mix.Add(start + i, level * env * v * l, level * env * v * r);
    }
}

// The percussion, noise shaped by envelopes: the kick a falling sine with a click, the snare bright
// noise over a short body, the hats noise without its low end.
void Drum(Mix& mix, int rate, double startS, char kind, double level, uint32_t& seed)
{
    const size_t start = static_cast<size_t>(startS * rate);
    const double length = kind == 'k' ? 0.5 : kind == 's' ? 0.35 : kind == 'o' ? 0.4 : 0.12;
    const size_t count = static_cast<size_t>(length * rate);
    double phase = 0.0, low = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double white = White(seed);
        low = 0.6 * low + 0.4 * white;
        const double bright = white - low; // the noise less its low end
        double v = 0.0, pan = 0.5;
        switch (kind)
        {
        case 'k':
            phase += 2 * PI * (48.0 + 90.0 * std::exp(-t / 0.035)) / rate;
            v = std::sin(phase) * std::exp(-t / 0.16) + 0.3 * white * std::exp(-t / 0.003);
            break;
        case 's':
            v = 0.55 * bright * std::exp(-t / 0.08) + 0.45 * std::sin(2 * PI * 185.0 * t) * std::exp(-t / 0.05);
            pan = 0.45;
            break;
        case 'o':
            v = 0.5 * bright * std::exp(-t / 0.11);
            pan = 0.65;
            break;
        default:
            v = 0.5 * bright * std::exp(-t / 0.022);
            pan = 0.65;
            break;
        }
        mix.Add(start + i, level * v * std::cos(pan * PI / 2), level * v * std::sin(pan * PI / 2));
    }
}

size_t Steps(const char* pattern) { return pattern ? std::strlen(pattern) : 0; }

// The limiter's curve: untouched up to 6 dB under the ceiling, then bent towards it.
double Limit(double x, double ceiling)
{
    const double knee = ceiling * 0.5;
    const double a = std::fabs(x);
    if (a <= knee)
        return x;
    const double y = knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
    return x < 0 ? -y : y;
}
} // namespace

double cgTopBinsShare(const std::vector<double>& samples, int channels, int rate)
{
    // Windows of 2^n samples (about a second at the sound's rate), transformed (radix 2).
    size_t size = 1;
    while (size * 2 <= static_cast<size_t>(rate))
        size *= 2;
    const size_t frames = samples.size() / static_cast<size_t>(std::max(1, channels));
    double sum = 0.0;
    int windows = 0;
    for (size_t at = 0; at + size <= frames; at += size)
    {
        std::vector<std::complex<double>> x(size);
        for (size_t i = 0; i < size; ++i)
        {
            double v = 0.0;
            for (int c = 0; c < channels; ++c)
                v += samples[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            x[i] = v * (0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i) / static_cast<double>(size))); // Hann
        }
        for (size_t i = 1, j = 0; i < size; ++i)
        {
            size_t bit = size >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(x[i], x[j]);
        }
        for (size_t len = 2; len <= size; len <<= 1)
        {
            const std::complex<double> step = std::polar(1.0, -2 * PI / static_cast<double>(len));
            for (size_t i = 0; i < size; i += len)
            {
                std::complex<double> w(1.0, 0.0);
                for (size_t k = 0; k < len / 2; ++k, w *= step)
                {
                    const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                    x[i + k] = u + v;
                    x[i + k + len / 2] = u - v;
                }
            }
        }
        std::vector<double> power(size / 2);
        double total = 0.0;
        for (size_t k = 0; k < size / 2; ++k)
            total += power[k] = std::norm(x[k]);
        if (total <= 1e-9)
            continue;
        std::partial_sort(power.begin(), power.begin() + 8, power.end(), std::greater<double>());
        double top = 0.0;
        for (int k = 0; k < 8; ++k)
            top += power[static_cast<size_t>(k)];
        sum += top / total;
        ++windows;
    }
    return windows ? sum / windows : 0.0;
}

double cgTopBinsShare(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<double> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        values[i] = samples[i] / 32768.0;
    return cgTopBinsShare(values, channels, rate);
}

cgLevels cgMeasure(const std::vector<double>& samples, int channels, int rate)
{
    cgLevels levels;
    if (samples.empty() || channels <= 0)
        return levels;
    double peak = 0.0, sum = 0.0;
    for (double s : samples)
    {
        peak = std::max(peak, std::fabs(s));
        sum += s * s;
    }
    levels.peakDbfs = peak > 0.0 ? 20.0 * std::log10(peak) : -120.0;
    levels.rmsDbfs = Db(sum / static_cast<double>(samples.size()));
    // The windows' mean squares; those under -60 dBFS, then those 20 dB under the mean of the rest,
    // are left out, so that silences and fading tails do not lower a sound's loudness.
    const size_t window = static_cast<size_t>(std::max(1, rate / 20)) * static_cast<size_t>(channels);
    std::vector<double> powers;
    for (size_t at = 0; at < samples.size(); at += window)
    {
        const size_t end = std::min(samples.size(), at + window);
        double p = 0.0;
        for (size_t i = at; i < end; ++i)
            p += samples[i] * samples[i];
        powers.push_back(p / static_cast<double>(end - at));
    }
    auto gatedMean = [&](double floor) {
        double total = 0.0;
        size_t n = 0;
        for (double p : powers)
            if (p > floor)
                total += p, ++n;
        return n ? total / static_cast<double>(n) : 0.0;
    };
    const double first = gatedMean(1e-6);
    levels.loudnessDbfs = Db(gatedMean(first * 0.01));
    return levels;
}

cgLevels cgMeasure(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<double> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        values[i] = samples[i] / 32768.0;
    return cgMeasure(values, channels, rate);
}

void cgLevel(std::vector<double>& samples, int channels, int rate, double ceilingDbfs)
{
    const cgLevels before = cgMeasure(samples, channels, rate);
    if (before.loudnessDbfs <= -120.0)
        return;
    const double ceiling = std::pow(10.0, ceilingDbfs / 20.0);
    const std::vector<double> source = samples;
    double gainDb = CG_LOUDNESS_DBFS - before.loudnessDbfs;
    // The limiter takes some loudness back from peaky sounds: the gain is raised until the limited
    // sound has the loudness (a few rounds; the curve is monotonic).
    for (int round = 0; round < 12; ++round)
    {
        const double gain = std::pow(10.0, gainDb / 20.0);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = Limit(source[i] * gain, ceiling);
        const double miss = CG_LOUDNESS_DBFS - cgMeasure(samples, channels, rate).loudnessDbfs;
        if (std::fabs(miss) < 0.05)
            break;
        gainDb += miss;
    }
}

double cgBarsSeconds(const cgTune& tune, int bars) { return bars * 4 * 60.0 / tune.bpm; }

std::vector<double> cgCompose(const cgTune& tune, int bars, int rate, bool loop, double tailS)
{
    const double beat = 60.0 / tune.bpm;
    const double bar = 4 * beat;
    const double tail = loop ? 0.0 : tailS; // a piece that ends rings out
    const size_t frames = static_cast<size_t>((bars * bar + tail) * rate);
    std::vector<double> out(frames * 2, 0.0);
    Mix mix{out, frames, loop};
    uint32_t seed = tune.seed;
    const size_t chords = Steps(tune.progression);
    const double chordLength = tune.halfBars ? bar / 2 : bar;
    const int chordCount = static_cast<int>(bars * bar / chordLength + 0.5);
    for (int c = 0; c < chordCount && chords > 0; ++c)
    {
        int notes[3];
        Chord(tune, tune.progression[c % chords] - '0', notes);
        const double at = c * chordLength;
        // The last chord of a piece that ends is held into the tail.
        const double held = !loop && c + 1 == chordCount ? chordLength + tail * 0.5 : chordLength;
        for (int n : notes)
            Pad(mix, rate, at, held, NoteHz(n), tune.padLevel);
        // The bass and the arpeggio within the chord, in sixteenths of the bar's patterns.
        const double sixteenth = beat / 4;
        const int stepsInChord = static_cast<int>(chordLength / sixteenth + 0.5);
        const int firstStep = static_cast<int>((at - std::floor(at / bar + 1e-9) * bar) / sixteenth + 0.5);
        for (int s = 0; s < stepsInChord; ++s)
        {
            const int step = firstStep + s;
            const double when = at + s * sixteenth;
            if (const size_t n = Steps(tune.bass); n && (tune.bass[step % n] == 'x' || tune.bass[step % n] == '5'))
                Pluck(mix, rate, when, sixteenth * 2, NoteHz((tune.bass[step % n] == 'x' ? notes[0] : notes[2]) - 24),
                      tune.bassLevel, 0.28, 0.5);
            if (const size_t n = Steps(tune.arp); n && tune.arp[step % n] >= '1' && tune.arp[step % n] <= '4')
            {
                const int tone = tune.arp[step % n] - '1';
                const int midi = (tone == 3 ? notes[0] + 12 : notes[tone]) + 12;
                Pluck(mix, rate, when, sixteenth, NoteHz(midi), tune.arpLevel, 0.12, s % 2 ? 0.7 : 0.3);
            }
        }
    }
    // The percussion, bar by bar.
    if (const size_t n = Steps(tune.drums))
        for (int b = 0; b < bars; ++b)
            for (size_t s = 0; s < n; ++s)
                if (tune.drums[s] != '.')
                    Drum(mix, rate, b * bar + static_cast<double>(s) * bar / static_cast<double>(n), tune.drums[s],
                         tune.drumLevel, seed);
    if (!loop)
    {
        const size_t fade = static_cast<size_t>(0.4 * rate);
        for (size_t i = 0; i < fade && i < frames; ++i)
        {
            const double k = static_cast<double>(i) / static_cast<double>(fade);
            out[2 * (frames - 1 - i)] *= k;
            out[2 * (frames - 1 - i) + 1] *= k;
        }
    }
    return out;
}
