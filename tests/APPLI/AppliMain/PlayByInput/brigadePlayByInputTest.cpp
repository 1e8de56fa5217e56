// The demo played as a player plays it: the brigade program started as "scripts/run" starts it (from a
// copy of the game's data, so that nothing under Data/ changes), then driven only by input events
// with a person's pauses (pointer moves, clicks, drags, keys) and watched only through screenshots and
// the files it writes. Nothing inside the game is called.
//
// Each case runs twice: once on a real X server (Xvfb, input through xdotool, screenshots through xwd),
// where input arrives as a player's does, and once on SDL's offscreen driver, where the window layer's
// input script (BRIGADE_INPUT_SCRIPT) turns the driver's lines into the SDL events a device gives and
// writes the frames it is asked for.
//
// What is heard: the game plays through OpenAL Soft's wave writer into a file of the copy
// (ALSOFT_DRIVERS=wave), which the test reads as it grows; the scoring pages' music is heard as they come.
//
// Where things are: the widgets' rectangles come from the shipped widget table at the design size
// (the copy's display is set to 800 x 600, the interface's own size, so no layout rule moves them);
// which page is shown comes from its background image, compared with the shipped texture; the play
// view is read for the colours of fire, water and the units.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int32_t kScreenWidth = 800; // the interface's design size, set in the copy's display options
constexpr int32_t kScreenHeight = 600;
// How far from the middle of their pixels the fire's flames and the crew's figures reach in the view.
constexpr int32_t kFireReach = 60;
constexpr int32_t kCrewReach = 120;

void Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------------------
// Images

struct Rgb
{
    double r = 0, g = 0, b = 0;
};

struct Image
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows top first

    bool Empty() const { return width <= 0 || height <= 0; }
    const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // The mean colour of a rectangle, clipped to the image.
    Rgb Mean(int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        Rgb sum;
        int64_t n = 0;
        for (int32_t j = std::max(0, y); j < std::min(height, y + h); ++j)
            for (int32_t i = std::max(0, x); i < std::min(width, x + w); ++i)
            {
                const uint8_t* p = At(i, j);
                sum.r += p[0];
                sum.g += p[1];
                sum.b += p[2];
                ++n;
            }
        if (n)
            sum = {sum.r / double(n), sum.g / double(n), sum.b / double(n)};
        return sum;
    }
    // Pixels of the rectangle for which the test holds.
    int32_t Count(int32_t x, int32_t y, int32_t w, int32_t h, const std::function<bool(const uint8_t*)>& test) const
    {
        int32_t n = 0;
        for (int32_t j = std::max(0, y); j < std::min(height, y + h); ++j)
            for (int32_t i = std::max(0, x); i < std::min(width, x + w); ++i)
                n += test(At(i, j)) ? 1 : 0;
        return n;
    }
    void WritePpm(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
};

Image ReadPpm(const fs::path& path)
{
    Image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t maxValue = 0;
    if (!(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255)
        return {};
    in.get();
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    if (!in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size())))
        return {};
    return image;
}

// An X window dump (xwd) of a TrueColor screen, cut to a rectangle.
Image ReadXwd(const fs::path& path, int32_t cutX, int32_t cutY, int32_t cutW, int32_t cutH)
{
    const std::string data = ReadFile(path);
    if (data.size() < 100)
        return {};
    auto card = [&](size_t index) {
        const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + index * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    const uint32_t headerSize = card(0), width = card(4), height = card(5), byteOrder = card(7),
                   bitsPerPixel = card(11), bytesPerLine = card(12), redMask = card(14), greenMask = card(15),
                   blueMask = card(16), colours = card(19);
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    // A pixel of 3 or 4 bytes; a row bytesPerLine apart (padded).
    const uint32_t bytes = bitsPerPixel / 8;
    if ((bytes != 3 && bytes != 4) || size_t(bytesPerLine) < size_t(width) * bytes ||
        data.size() < start + size_t(bytesPerLine) * height)
        return {};
    auto channel = [](uint32_t value, uint32_t mask) {
        int shift = 0;
        while (mask && !(mask & 1u))
        {
            mask >>= 1;
            ++shift;
        }
        return uint8_t((value >> shift) & 0xFFu);
    };
    Image image;
    image.width = std::min<int32_t>(cutW, int32_t(width) - cutX);
    image.height = std::min<int32_t>(cutH, int32_t(height) - cutY);
    if (image.width <= 0 || image.height <= 0)
        return {};
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
        {
            const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + start + size_t(y + cutY) * bytesPerLine +
                            size_t(x + cutX) * bytes;
            uint32_t v = 0;
            for (uint32_t b = 0; b < bytes; ++b)
                v |= uint32_t(p[b]) << (8 * (byteOrder == 0 ? b : bytes - 1 - b));
            uint8_t* out = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
            out[0] = channel(v, redMask);
            out[1] = channel(v, greenMask);
            out[2] = channel(v, blueMask);
        }
    return image;
}

// ---------------------------------------------------------------------------------------------------
// What the game played: OpenAL Soft's wave writer's file, read while it grows (its header's sizes are
// written only at its close).

struct WaveFile
{
    int32_t channels = 0, rate = 0, bits = 0; // bits 16 (integers) or 32 (floats)
    size_t dataStart = 0;
    std::string bytes;

    // The file as written so far; false while it holds no format and data yet.
    bool Read(const fs::path& path)
    {
        bytes = ReadFile(path);
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        size_t at = 12;
        while (at + 8 <= bytes.size())
        {
            const std::string id = bytes.substr(at, 4);
            const uint32_t size = u32(at + 4);
            if (id == "fmt " && at + 24 <= bytes.size())
            {
                channels = uint8_t(bytes[at + 10]) | uint8_t(bytes[at + 11]) << 8;
                rate = int32_t(u32(at + 12));
                bits = uint8_t(bytes[at + 22]) | uint8_t(bytes[at + 23]) << 8;
            }
            if (id == "data")
            {
                dataStart = at + 8;
                return channels > 0 && rate > 0 && (bits == 16 || bits == 32);
            }
            at += 8 + size + (size & 1);
        }
        return false;
    }
    size_t FrameBytes() const { return size_t(channels) * size_t(bits / 8); }
    // Seconds of sound written.
    double Seconds() const
    {
        return FrameBytes() ? double(bytes.size() - dataStart) / double(FrameBytes()) / double(rate) : 0.0;
    }
    // RMS and peak in dBFS of the seconds [from, to); -150 for exact silence.
    std::pair<double, double> Level(double from, double to) const
    {
        const size_t frame = FrameBytes();
        if (!frame)
            return {-150.0, -150.0};
        const size_t first = dataStart + size_t(std::max(0.0, from) * rate) * frame;
        const size_t last = std::min(bytes.size(), dataStart + size_t(std::max(0.0, to) * rate) * frame);
        double sum = 0.0, peak = 0.0;
        size_t n = 0;
        for (size_t at = first; at + bits / 8 <= last; at += size_t(bits / 8), ++n)
        {
            double v = 0.0;
            if (bits == 16)
            {
                int16_t x = 0;
                std::memcpy(&x, bytes.data() + at, 2);
                v = double(x) / 32768.0;
            }
            else
            {
                float x = 0.0f;
                std::memcpy(&x, bytes.data() + at, 4);
                v = double(x);
            }
            sum += v * v;
            peak = std::max(peak, std::fabs(v));
        }
        auto db = [](double x) { return x > 1e-7 ? 20.0 * std::log10(x) : -150.0; };
        return {db(n ? std::sqrt(sum / double(n)) : 0.0), db(peak)};
    }
    // One frame's sample, its channels mixed, in -1..1.
    double Mono(size_t frame) const
    {
        const size_t at = dataStart + frame * FrameBytes();
        double sum = 0.0;
        for (int32_t c = 0; c < channels; ++c)
        {
            const size_t p = at + size_t(c) * size_t(bits / 8);
            if (p + size_t(bits / 8) > bytes.size())
                return 0.0;
            if (bits == 16)
            {
                int16_t x = 0;
                std::memcpy(&x, bytes.data() + p, 2);
                sum += double(x) / 32768.0;
            }
            else
            {
                float x = 0.0f;
                std::memcpy(&x, bytes.data() + p, 4);
                sum += double(x);
            }
        }
        return sum / double(channels);
    }
    // The level in dB (floored at -80) of each 50 ms of the seconds [from, to), in each of seven octave
    // bands from 62 Hz to 4 kHz: a coarse picture of the sound in time and pitch, in which one piece of
    // music keeps its pattern under other sounds (the pages' typing ticks high, their chimes in one band).
    std::vector<std::vector<double>> Bands(double from, double to) const
    {
        const double centres[] = {62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0};
        std::vector<std::vector<double>> out;
        if (!FrameBytes())
            return out;
        const size_t step = size_t(rate) / 20;
        const size_t first = size_t(std::max(0.0, from) * rate);
        const size_t settle = std::min(first, size_t(rate) / 5); // the filters settle before `from`
        const size_t last = std::min(size_t(std::max(0.0, to) * rate), (bytes.size() - dataStart) / FrameBytes());
        for (double f : centres)
        {
            // A band-pass biquad of an octave's width (constant peak gain).
            const double w = 2.0 * 3.14159265358979 * f / double(rate), alpha = std::sin(w) / (2.0 * 1.4142);
            const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0;
            const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, sum = 0.0;
            std::vector<double> band;
            for (size_t i = first - settle; i < last; ++i)
            {
                const double x = Mono(i);
                const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                if (i < first)
                    continue;
                sum += y * y;
                if ((i - first + 1) % step == 0)
                {
                    const double rms = std::sqrt(sum / double(step));
                    band.push_back(rms > 1e-4 ? std::max(-80.0, 20.0 * std::log10(rms)) : -80.0);
                    sum = 0.0;
                }
            }
            out.push_back(std::move(band));
        }
        return out;
    }
};

// How alike two pictures of bands are where the second lies best over the first: the correlation of
// their levels over every band and 50 ms, each band's levels taken about their mean over the span (so a
// quieter or brighter mix of the same music still matches), the largest over the offsets, and the offset
// (in 50 ms steps).
std::pair<double, size_t> BestMatch(const std::vector<std::vector<double>>& within,
                                    const std::vector<std::vector<double>>& piece)
{
    std::pair<double, size_t> best{-1.0, 0};
    if (piece.empty() || within.size() != piece.size() || piece[0].empty())
        return best;
    const size_t n = piece[0].size();
    for (const auto& band : within)
        if (band.size() < n)
            return best;
    for (size_t off = 0; off + n <= within[0].size(); ++off)
    {
        double num = 0.0, da = 0.0, db = 0.0;
        for (size_t b = 0; b < piece.size(); ++b)
        {
            double ma = 0.0, mb = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                ma += within[b][off + i];
                mb += piece[b][i];
            }
            ma /= double(n);
            mb /= double(n);
            for (size_t i = 0; i < n; ++i)
            {
                const double a = within[b][off + i] - ma, c = piece[b][i] - mb;
                num += a * c;
                da += a * a;
                db += c * c;
            }
        }
        const double c = da > 0.0 && db > 0.0 ? num / std::sqrt(da * db) : -1.0;
        if (c > best.first)
            best = {c, off};
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------
// What the shipped data says of the screen

struct Rect
{
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t CentreX() const { return x + w / 2; }
    int32_t CentreY() const { return y + h / 2; }
};

// The widget table's rectangles at the design size: each widget's SIZE is relative to its parent's.
class WidgetTable
{
public:
    explicit WidgetTable(const fs::path& file)
    {
        std::ifstream in(file);
        std::string line, section;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const size_t eq = line.find('=');
            if (section.empty() || eq == std::string::npos || line[0] == ';')
                continue;
            auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(" \t"));
                s.erase(s.find_last_not_of(" \t") + 1);
                return s;
            };
            m_keys[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
        }
    }
    bool Has(const std::string& name) const { return m_keys.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& key) const
    {
        const auto it = m_keys.find(name);
        if (it == m_keys.end())
            return "";
        const auto k = it->second.find(key);
        return k == it->second.end() ? "" : k->second;
    }
    // The screen rectangle; empty for an unknown widget.
    Rect Place(const std::string& name) const
    {
        if (!Has(name))
            return {};
        Rect r;
        std::istringstream(Get(name, "SIZE")) >> r.x >> r.y >> r.w >> r.h;
        const std::string parent = Get(name, "PARENT");
        if (!parent.empty() && parent != "ROOT" && Has(parent))
        {
            const Rect p = Place(parent);
            r.x += p.x;
            r.y += p.y;
        }
        return r;
    }

private:
    std::map<std::string, std::map<std::string, std::string>> m_keys;
};

// The pages' background images, as the shipped textures show them stretched over the screen: sampled
// along the screen's left and right edges and top, where no widget of a page lies.
class PageBackgrounds
{
public:
    explicit PageBackgrounds(const fs::path& textures)
    {
        for (const char* page : {"Briefing", "Campaign", "Defeat", "LoadGame", "Loading", "Victory"})
        {
            const fs::path file = textures / ("Background" + std::string(page) + ".tga");
            FIBITMAP* loaded = FreeImage_Load(FIF_TARGA, file.c_str(), 0);
            if (!loaded)
                continue;
            FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
            FreeImage_Unload(loaded);
            const int32_t w = int32_t(FreeImage_GetWidth(rgb)), h = int32_t(FreeImage_GetHeight(rgb));
            std::vector<Rgb> samples;
            for (const Rect& probe : Probes())
            {
                // The probe's rectangle in the texture (FreeImage's rows bottom first, bytes BGR).
                Rgb sum;
                int n = 0;
                const int32_t x0 = probe.x * w / kScreenWidth, x1 = (probe.x + probe.w) * w / kScreenWidth;
                const int32_t y0 = probe.y * h / kScreenHeight, y1 = (probe.y + probe.h) * h / kScreenHeight;
                for (int32_t y = y0; y < y1; ++y)
                {
                    const BYTE* row = FreeImage_GetScanLine(rgb, h - 1 - y);
                    for (int32_t x = x0; x < x1; ++x)
                    {
                        sum.r += row[x * 3 + FI_RGBA_RED];
                        sum.g += row[x * 3 + FI_RGBA_GREEN];
                        sum.b += row[x * 3 + FI_RGBA_BLUE];
                        ++n;
                    }
                }
                samples.push_back({sum.r / n, sum.g / n, sum.b / n});
            }
            FreeImage_Unload(rgb);
            m_pages[page] = samples;
        }
    }
    size_t Count() const { return m_pages.size(); }

    // The page whose background the screen shows, "" when none does (the play view, the home page).
    std::string Shown(const Image& screen) const
    {
        std::string best;
        double bestError = kTolerance;
        for (const auto& [page, samples] : m_pages)
        {
            const double e = Error(screen, samples);
            if (e < bestError)
            {
                bestError = e;
                best = page;
            }
        }
        return best;
    }

private:
    static constexpr double kTolerance = 6.0; // median difference per channel, of 255

    static std::vector<Rect> Probes()
    {
        std::vector<Rect> probes;
        for (int32_t y = 8; y < kScreenHeight - 40; y += 40)
        {
            probes.push_back({2, y, 12, 12});
            probes.push_back({kScreenWidth - 14, y, 12, 12});
        }
        return probes;
    }
    // The median of the probes' differences: a panel over a few probes (the minimap) does not count.
    static double Error(const Image& screen, const std::vector<Rgb>& samples)
    {
        const std::vector<Rect> probes = Probes();
        std::vector<double> errors;
        for (size_t i = 0; i < probes.size(); ++i)
        {
            const Rgb m = screen.Mean(probes[i].x, probes[i].y, probes[i].w, probes[i].h);
            errors.push_back((std::fabs(m.r - samples[i].r) + std::fabs(m.g - samples[i].g) + std::fabs(m.b - samples[i].b)) / 3.0);
        }
        std::nth_element(errors.begin(), errors.begin() + std::ptrdiff_t(errors.size() / 2), errors.end());
        return errors[errors.size() / 2];
    }

    std::map<std::string, std::vector<Rgb>> m_pages;
};

// ---------------------------------------------------------------------------------------------------
// Processes

// Runs a tool to its end with the extra environment; its standard output, nullopt when it failed.
std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                   const std::vector<std::pair<std::string, std::string>>& env = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0)
    {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0)
        out.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// The hands and eyes of the player: input events and screenshots, by one of the two drivers.
class Player
{
public:
    virtual ~Player() = default;
    virtual const char* Name() const = 0;
    // The environment the game starts with on this driver.
    virtual std::vector<std::pair<std::string, std::string>> Environment() const = 0;
    virtual std::vector<std::string> Unset() const = 0;
    // The game's window is shown (found, its first frame drawn); false after the time.
    virtual bool FindWindow(pid_t game, std::chrono::seconds timeout) = 0;
    virtual void Move(int32_t x, int32_t y) = 0;
    virtual void Button(const char* button, bool down) = 0; // "left", "right"
    virtual void Key(const std::string& x11Name, const std::string& sdlName, bool down) = 0;
    virtual Image Shot() = 0;
    // After a pointer move: the game has drawn a frame since (offscreen: a frame asked for and
    // written), so that the press that follows meets the pointer where a player sees it.
    virtual void Settle() = 0;
};

class X11Player : public Player
{
public:
    explicit X11Player(const fs::path& folder) : m_folder(folder) {}
    ~X11Player() override
    {
        if (m_server > 0)
        {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    const char* Name() const override { return "X server"; }
    // The game window's place and size on the screen, as the server had them when FindWindow found it.
    int32_t OriginX() const { return m_originX; }
    int32_t OriginY() const { return m_originY; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Starts Xvfb on a display number it picks itself; false when it cannot.
    bool StartServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_server = ::fork();
        if (m_server < 0)
            return false;
        if (m_server == 0)
        {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }
    std::vector<std::pair<std::string, std::string>> Environment() const override
    {
        return {{"DISPLAY", m_display}};
    }
    std::vector<std::string> Unset() const override { return {"SDL_VIDEODRIVER", "BRIGADE_INPUT_SCRIPT"}; }

    bool FindWindow(pid_t game, std::chrono::seconds timeout) override
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
        {
            const auto found = Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(game)});
            if (found && !found->empty())
            {
                const std::string window = found->substr(0, found->find('\n'));
                const auto geometry = Tool({"xdotool", "getwindowgeometry", "--shell", window});
                std::smatch m;
                if (geometry && std::regex_search(*geometry, m, std::regex("X=(-?\\d+)\\s+Y=(-?\\d+)")))
                {
                    m_originX = std::stoi(m[1]);
                    m_originY = std::stoi(m[2]);
                    if (std::regex_search(*geometry, m, std::regex("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)")))
                    {
                        m_width = std::stoi(m[1]);
                        m_height = std::stoi(m[2]);
                    }
                    return true;
                }
            }
            Pause(500ms);
        }
        return false;
    }
    void Move(int32_t x, int32_t y) override
    {
        Tool({"xdotool", "mousemove", "--sync", std::to_string(m_originX + x), std::to_string(m_originY + y)});
    }
    void Button(const char* button, bool down) override
    {
        Tool({"xdotool", down ? "mousedown" : "mouseup", std::strcmp(button, "right") == 0 ? "3" : "1"});
    }
    void Key(const std::string& x11Name, const std::string&, bool down) override
    {
        Tool({"xdotool", down ? "keydown" : "keyup", x11Name});
    }
    // The server cannot say when the game drew its next frame: a person's pause, long enough for the
    // slowest frames of an instrumented build.
    void Settle() override { Pause(900ms); }
    Image Shot() override
    {
        const fs::path file = m_folder / "screen.xwd";
        if (!Tool({"xwd", "-root", "-silent", "-out", file.string()}))
            return {};
        return ReadXwd(file, m_originX, m_originY, kScreenWidth, kScreenHeight);
    }

private:
    std::optional<std::string> Tool(const std::vector<std::string>& argv) const
    {
        return RunTool(argv, {{"DISPLAY", m_display}});
    }

    fs::path m_folder;
    pid_t m_server = -1;
    std::string m_display;
    int32_t m_originX = 0, m_originY = 0;
    int32_t m_width = 0, m_height = 0;
};

class ScriptPlayer : public Player
{
public:
    explicit ScriptPlayer(const fs::path& folder) : m_folder(folder), m_script(folder / "input.txt")
    {
        std::ofstream(m_script, std::ios::trunc);
    }
    const char* Name() const override { return "offscreen driver"; }
    std::vector<std::pair<std::string, std::string>> Environment() const override
    {
        return {{"SDL_VIDEODRIVER", "offscreen"}, {"BRIGADE_INPUT_SCRIPT", m_script.string()}};
    }
    std::vector<std::string> Unset() const override { return {"DISPLAY"}; }
    bool FindWindow(pid_t, std::chrono::seconds timeout) override
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
            if (!ShotWithin(10s).Empty())
                return true;
        return false;
    }
    void Move(int32_t x, int32_t y) override { Line("move " + std::to_string(x) + " " + std::to_string(y)); }
    void Button(const char* button, bool down) override
    {
        Line(std::string(down ? "down " : "up ") + button);
    }
    void Key(const std::string&, const std::string& sdlName, bool down) override
    {
        Line("key " + sdlName + (down ? " down" : " up"));
    }
    Image Shot() override { return ShotWithin(60s); }
    // Two frames drawn once the input has left the window layer's queue: the game's own handling of
    // a pointer move (its pick under the pointer) may take a frame more.
    void Settle() override
    {
        ShotWithin(30s);
        ShotWithin(30s);
    }

private:
    void Line(const std::string& line)
    {
        std::ofstream out(m_script, std::ios::app);
        out << line << '\n';
    }
    Image ShotWithin(std::chrono::seconds timeout)
    {
        const fs::path file = m_folder / ("shot" + std::to_string(m_shots++) + ".ppm");
        Line("shot " + file.string());
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
        {
            if (fs::exists(file))
            {
                Image image = ReadPpm(file);
                fs::remove(file);
                return image;
            }
            Pause(50ms);
        }
        return {};
    }

    fs::path m_folder;
    fs::path m_script;
    int m_shots = 0;
};

// ---------------------------------------------------------------------------------------------------
// The play test

enum class Driver
{
    X11,
    Offscreen
};

// Colours a player tells apart in the play view: the flames' yellow, the truck's red, the firemen's
// dark blue uniforms (near black in a building's shade), the grass, the water's pale blue drops (blended
// over the grass: bright, neither green nor red nor yellow ahead of blue).
bool IsFlame(const uint8_t* p) { return p[0] > 240 && p[1] > 190 && p[2] < 190 && p[0] > p[2] + 60; }
bool IsTruckRed(const uint8_t* p) { return p[0] > 90 && p[1] < 50 && p[2] < 80 && p[2] >= p[1] + 4 && p[0] > p[2] + 50; }
// A fireman's uniform in the open, in sun or shade: dark, its blue at least twice its red and well
// above its green (the truck's dark ladder and windows are greyer, the sky and the gauges brighter).
bool IsUniform(const uint8_t* p) { return p[2] >= 12 && p[2] < 110 && p[2] >= 2 * p[0] && 10 * p[2] >= 17 * p[1]; }
bool IsGrass(const uint8_t* p) { return p[1] > p[0] + 8 && p[1] > p[2] + 8; }
bool IsWater(const uint8_t* p)
{
    const int r = p[0], g = p[1], b = p[2];
    return r + g + b > 450 && b + 12 >= r && b + 12 >= g && std::max({r, g, b}) - std::min({r, g, b}) < 80;
}
// A pixel that turned to water since the frame before.
bool BecameWater(const uint8_t* now, const uint8_t* before)
{
    const int change = std::abs(now[0] - before[0]) + std::abs(now[1] - before[1]) + std::abs(now[2] - before[2]);
    return IsWater(now) && !IsWater(before) && change > 60;
}

Rect Grow(const Rect& r, int32_t by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }
bool Inside(const Rect& r, int32_t x, int32_t y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }
Rect Union(const Rect& a, const Rect& b)
{
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

class brigadePlayByInputBase : public ::testing::Test
{
protected:
    explicit brigadePlayByInputBase(Driver driver) : m_driver(driver) {}

    void SetUp() override
    {
        char folder[] = "/tmp/brigade_play_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        // The game's data, as the repository holds it, in a folder of its own.
        fs::copy(fs::path(BRIGADE_DATA_FOLDER), m_folder / "Data", fs::copy_options::recursive);
        // The display at the interface's design size.
        const fs::path options = m_folder / "Data" / "Config" / "UserConfig.ini";
        std::string text = ReadFile(options);
        text = std::regex_replace(text, std::regex("dispResolutionWidth = \\d+"), "dispResolutionWidth = 800");
        text = std::regex_replace(text, std::regex("dispResolutionHeight = \\d+"), "dispResolutionHeight = 600");
        std::ofstream(options, std::ios::trunc) << text;
        m_widgets = std::make_unique<WidgetTable>(m_folder / "Data" / "Overlay" / "GameCoreWidgetDefinitionDB.ini");
        m_pages = std::make_unique<PageBackgrounds>(m_folder / "Data" / "Overlay" / "Textures");
        // The sound written to a file of the copy, 16-bit stereo at 22050 Hz (the sound files' rate).
        std::ofstream(m_folder / "alsoft.conf") << "[general]\ndrivers=wave\nsample-type=int16\nchannels=stereo\n"
                                                   "frequency=22050\n[wave]\nfile="
                                                << (m_folder / "sound.wav").string() << "\n";
        ASSERT_EQ(m_pages->Count(), 6u) << "the page backgrounds could not be read";
        if (m_driver == Driver::X11)
        {
            auto x = std::make_unique<X11Player>(m_folder);
            ASSERT_TRUE(x->StartServer()) << "Xvfb did not start (scripts/deps installs it)";
            m_player = std::move(x);
        }
        else
            m_player = std::make_unique<ScriptPlayer>(m_folder);
        m_start = Clock::now();
    }

    void TearDown() override
    {
        if (m_game > 0)
        {
            ::kill(m_game, SIGKILL);
            ::waitpid(m_game, nullptr, 0);
        }
        if (HasFailure())
        {
            // The last screen and the game's log beside the test, for the one who reads the failure.
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string name = std::string(test->test_suite_name()) + "_" + test->name();
            if (!m_lastScreen.Empty())
                m_lastScreen.WritePpm(fs::path(BRIGADE_SHOT_FOLDER) / (name + ".ppm"));
            std::error_code ec;
            fs::copy_file(m_folder / "game.log", fs::path(BRIGADE_SHOT_FOLDER) / (name + ".log"),
                          fs::copy_options::overwrite_existing, ec);
        }
        m_player.reset();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // The program started from the copy's folder, as "scripts/run" starts it; its output in game.log.
    void StartGame()
    {
        const auto env = m_player->Environment();
        const auto unset = m_player->Unset();
        m_game = ::fork();
        ASSERT_GE(m_game, 0);
        if (m_game == 0)
        {
            const int log = ::open((m_folder / "game.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0)
            {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            if (::chdir(m_folder.c_str()) != 0)
                ::_exit(126);
            for (const std::string& name : unset)
                ::unsetenv(name.c_str());
            for (const auto& [name, value] : env)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            ::setenv("ALSOFT_CONF", (m_folder / "alsoft.conf").c_str(), 1);
            ::setenv("ALSOFT_DRIVERS", "wave", 1);
            ::execl(BRIGADE_PROGRAM, BRIGADE_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(m_player->FindWindow(m_game, 150s)) << "the game's window did not show\n" << LogTail();
    }

    std::string LogTail() const
    {
        const std::string log = ReadFile(m_folder / "game.log");
        return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }
    // The log's mark of a step done, with the seconds since the start.
    // With BRIGADE_PLAY_SHOTS naming a folder, the screen last looked at is kept there for each step.
    void Done(const std::string& step)
    {
        std::fprintf(stderr, "[%s] %6.1f s  %s\n", m_player->Name(), Seconds(), step.c_str());
        if (const char* folder = std::getenv("BRIGADE_PLAY_SHOTS"); folder && !m_lastScreen.Empty())
        {
            char name[32];
            std::snprintf(name, sizeof(name), "step%02d.ppm", m_steps++);
            m_lastScreen.WritePpm(fs::path(folder) / name);
        }
    }

    // Input as a person gives it: the pointer moved, a pause, the press, a short hold, the release.
    void Click(int32_t x, int32_t y, const char* button = "left")
    {
        m_player->Move(x, y);
        m_player->Settle();
        m_player->Button(button, true);
        Pause(120ms);
        m_player->Button(button, false);
        Pause(400ms);
    }
    void ClickWidget(const std::string& name)
    {
        const Rect r = m_widgets->Place(name);
        ASSERT_GT(r.w, 0) << "the widget table has no " << name;
        Click(r.CentreX(), r.CentreY());
    }
    // With `held`, the screen is looked at before the release.
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Image* held = nullptr)
    {
        m_player->Move(x0, y0);
        m_player->Settle();
        m_player->Button("left", true);
        Pause(150ms);
        for (int i = 1; i <= 4; ++i)
        {
            m_player->Move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
            Pause(100ms);
        }
        m_player->Settle();
        if (held)
            *held = Look();
        m_player->Button("left", false);
        m_player->Settle();
    }
    struct KeyName
    {
        const char* x11;
        const char* sdl;
    };
    void Press(KeyName key)
    {
        m_player->Key(key.x11, key.sdl, true);
        Pause(100ms);
        m_player->Key(key.x11, key.sdl, false);
        Pause(250ms);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            const std::string x11(1, c);
            const std::string sdl(1, char(std::toupper(static_cast<unsigned char>(c))));
            m_player->Key(x11, sdl, true);
            Pause(90ms);
            m_player->Key(x11, sdl, false);
            Pause(160ms);
        }
    }

    Image Look()
    {
        Image screen = m_player->Shot();
        if (!screen.Empty())
            m_lastScreen = screen;
        return screen;
    }
    // Looks at the screen until the test holds (the screen it held on) or the time runs out (empty).
    Image LookUntil(std::chrono::seconds timeout, const std::function<bool(const Image&)>& test,
                    std::chrono::milliseconds every = 500ms)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
        {
            Image screen = Look();
            if (!screen.Empty() && test(screen))
                return screen;
            Pause(every);
        }
        return {};
    }
    // Watches the play view until the test holds (the screen it held on), or until nothing has moved
    // for `still` on end (empty). What happens in play takes the game's time, and the game steps its
    // simulation at most once a frame: on a slow or loaded machine its clock runs behind the wall
    // clock, so a wait for a game event is bounded by the game's progress, never by a time of its
    // own. Progress is `moved` (the screen now against the one before); by default, any pixel changed,
    // so that a game that stopped (a hang, a pause, a page that stands) ends the wait while a game
    // that only runs slowly goes on being watched.
    Image WatchUntil(std::chrono::seconds still, const std::function<bool(const Image&)>& test,
                     std::chrono::milliseconds every = 500ms,
                     const std::function<bool(const Image& now, const Image& before)>& moved = nullptr)
    {
        Image before;
        Clock::time_point lastMove = Clock::now();
        for (;;)
        {
            Image screen = Look();
            if (!screen.Empty())
            {
                if (test(screen))
                    return screen;
                if (!before.Empty() && (moved ? moved(screen, before) : screen.rgb != before.rgb))
                    lastMove = Clock::now();
                before = std::move(screen);
            }
            if (Clock::now() - lastMove > still)
                return {};
            Pause(every);
        }
    }
    std::string PageNow() { return m_pages->Shown(Look()); }
    // Waits until the page's background shows; false (with what shows) after the time.
    bool WaitPage(const std::string& page, std::chrono::seconds timeout)
    {
        return !LookUntil(timeout, [&](const Image& s) { return m_pages->Shown(s) == page; }).Empty();
    }
    std::string Shows()
    {
        const std::string page = PageNow();
        return page.empty() ? std::string("no page background (the play view or the home page)")
                            : "the " + page + " page";
    }
    // A patch of the screen shows a widget's own background colour (BACK_COLOR of the table).
    bool ShowsColourOf(const Image& s, const std::string& widget, int32_t x, int32_t y) const
    {
        const Rgb m = s.Mean(x, y, 8, 8);
        int r = 0, g = 0, b = 0, a = 0;
        std::istringstream(m_widgets->Get(widget, "BACK_COLOR")) >> r >> g >> b >> a;
        return std::fabs(m.r - r) < 20 && std::fabs(m.g - g) < 20 && std::fabs(m.b - b) < 20;
    }
    // The game menu's panel in front: its own colour between its title and its first button.
    bool GameMenuShown(const Image& s) const
    {
        const Rect menu = m_widgets->Place("WID_GAME_MENU");
        const Rect title = m_widgets->Place("WID_GAME_MENU_TITLE");
        return ShowsColourOf(s, "WID_GAME_MENU", menu.x + 4, title.y + title.h + 2);
    }
    // The save and load page: its panel's colour inside its corner, its name field below the list.
    bool SaveLoadPageShown(const Image& s) const
    {
        const Rect panel = m_widgets->Place("WID_LOAD_PAN");
        return ShowsColourOf(s, "WID_LOAD_PAN", panel.x + 6, panel.y + 6) &&
               ShowsColourOf(s, "WID_LOAD_PAN", panel.x + panel.w - 14, panel.y + panel.h - 14);
    }
    bool WaitSaveLoadPage(std::chrono::seconds timeout)
    {
        return !LookUntil(timeout, [&](const Image& s) { return SaveLoadPageShown(s); }).Empty();
    }

    // The menus' pointer is a plain arrow, white outlined in black, with no order's pictogram beside
    // it: where it rests over a page that stands still, what it changed in the frame is grey. Seen
    // only where the frames hold the pointer (the offscreen driver draws it into them; xwd leaves the
    // X pointer out).
    void ExpectPlainPointer(int32_t x, int32_t y, const std::string& where)
    {
        if (m_driver != Driver::Offscreen)
            return;
        m_player->Move(x, y);
        m_player->Settle();
        const Image pointed = Look();
        m_player->Move(x + 200, y);
        m_player->Settle();
        const Image unpointed = Look();
        ASSERT_FALSE(pointed.Empty() || unpointed.Empty());
        int32_t changed = 0, coloured = 0;
        for (int32_t j = y; j < std::min(pointed.height, y + 32); ++j)
            for (int32_t i = x; i < std::min(pointed.width, x + 32); ++i)
            {
                const uint8_t *a = pointed.At(i, j), *b = unpointed.At(i, j);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                    continue;
                ++changed;
                coloured += std::max({a[0], a[1], a[2]}) - std::min({a[0], a[1], a[2]}) > 40 ? 1 : 0;
            }
        EXPECT_GT(changed, 40) << "no pointer showed over " << where;
        EXPECT_EQ(coloured, 0) << "the pointer over " << where << " shows a coloured badge beside the arrow";
    }

    // Seconds of sound the game has written so far.
    double SoundWritten() const
    {
        WaveFile wave;
        return wave.Read(m_folder / "sound.wav") ? wave.Seconds() : 0.0;
    }
    // The page's music heard in the game's sound around the time the page showed: the test sees a page
    // seconds after it came (its looks are slow), longer than the page's music lasts, so the music's
    // first seconds are looked for in the sound of the 15 s before the test saw the page and the 3 s
    // after, by the pattern of their levels in time and pitch (alike above 0.5: the victory's music with
    // the page's typing and medals over it comes to about 0.7; with the page gone silent, the best match
    // in the play's sound before it is 0.3 to 0.4), and must be heard there.
    void ExpectThePageIsHeard(const std::string& page, const char* musicFile, double seen)
    {
        WaveFile wave;
        const auto end = Clock::now() + 30s;
        while ((!wave.Read(m_folder / "sound.wav") || wave.Seconds() < seen + 3.0) && Clock::now() < end)
            Pause(200ms);
        ASSERT_GE(wave.Seconds(), seen + 3.0) << "the game wrote no sound for 30 s on the " << page << " page";
        WaveFile music;
        ASSERT_TRUE(music.Read(m_folder / "Data" / "Sound" / musicFile)) << musicFile;
        const auto shape = music.Bands(0.0, 3.0);
        const double from = std::max(0.0, seen - 15.0);
        const auto [alike, at] = BestMatch(wave.Bands(from, seen + 3.0), shape);
        // Not asserted: how alike the sound before is (the play's music), for the report.
        const double before = seen > 25.0 ? BestMatch(wave.Bands(seen - 35.0, seen - 18.0), shape).first : -1.0;
        std::fprintf(stderr, "[%s] likeness before the page: %.2f\n", m_player->Name(), before);
        const double start = from + 0.05 * double(at);
        const auto [rms, peak] = wave.Level(start, start + 3.0);
        std::fprintf(stderr, "[%s] the %s page's music, %.1f s before the page was seen (likeness %.2f): %.1f dBFS RMS, peak %.1f dBFS\n",
                     m_player->Name(), page.c_str(), seen - start, alike, rms, peak);
        EXPECT_GT(alike, 0.5) << "the " << page << " page's music is not in the game's sound when the page came";
        EXPECT_GT(rms, -50.0) << "the " << page << " page's first seconds are silent (" << rms << " dBFS RMS)";
    }

    // ---- The steps a player takes. Each fails the test with what the screen showed instead.

    // Start, the intro skipped with Space, the home page.
    void ReachHome()
    {
        ASSERT_NO_FATAL_FAILURE(StartGame());
        Done("the window shows");
        // The intro movie plays; a key skips it. The home page shows its buttons over a plain backdrop:
        // no page background, and the campaign button's face differs from the backdrop beside it.
        const Rect button = m_widgets->Place("BUT_MH_NWCAMP");
        const Image home = LookUntil(120s, [&](const Image& s) {
            Press({"space", "Space"});
            const Rgb face = s.Mean(button.x + 10, button.y + 6, button.w - 20, button.h - 12);
            const Rgb beside = s.Mean(button.x - 60, button.y + 6, 40, button.h - 12);
            const double contrast = std::fabs(face.r - beside.r) + std::fabs(face.g - beside.g) + std::fabs(face.b - beside.b);
            return m_pages->Shown(s).empty() && contrast > 30.0;
        }, 2000ms);
        ASSERT_FALSE(home.Empty()) << "the home page with its campaign button did not show; the screen shows "
                                   << Shows() << "\n" << LogTail();
        Done("home page");
    }

    // The face of a difficulty button: a strip along its top, above its text.
    Rgb ButtonFace(const Image& s, const std::string& name) const
    {
        const Rect r = m_widgets->Place(name);
        return s.Mean(r.x + 8, r.y + 3, r.w - 16, 4);
    }
    static double ColourDistance(const Rgb& a, const Rgb& b)
    {
        return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
    }

    // Campaign, mission 1 at the difficulty of the button named, the loading page, the briefing,
    // Proceed, play. The difficulty clicked shows down once the click is over, the other two up.
    void StartMissionOne(const std::string& difficulty = "BUT_DIF_NO")
    {
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MH_NWCAMP"));
        ASSERT_TRUE(WaitPage("Campaign", 30s)) << "Campaign did not open the campaign page; the screen shows " << Shows();
        Done("campaign page");
        Pause(800ms); // its fade
        ASSERT_NO_FATAL_FAILURE(ExpectPlainPointer(30, 60, "the campaign page"));
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MISSION1"));
        // Before the click the stored difficulty (normal, on a new status) is down: its face is the
        // down look, easy's the up look.
        const Image before = Look();
        const Rgb downLook = ButtonFace(before, "BUT_DIF_NO"), upLook = ButtonFace(before, "BUT_DIF_EAS");
        ASSERT_GT(ColourDistance(downLook, upLook), 8.0) << "the difficulty buttons' up and down looks are alike";
        ASSERT_NO_FATAL_FAILURE(ClickWidget(difficulty));
        m_player->Move(kScreenWidth / 2, 20); // off the buttons, as a player's hand moves on
        m_player->Settle();
        const Image after = Look();
        for (const char* button : {"BUT_DIF_EAS", "BUT_DIF_NO", "BUT_DIF_HA"})
        {
            const bool chosen = difficulty == button;
            EXPECT_LT(ColourDistance(ButtonFace(after, button), chosen ? downLook : upLook), 6.0)
                << button << " shows " << (chosen ? "up" : "down") << " after " << difficulty << " was clicked";
        }
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_STRT_MISS"));
        ASSERT_TRUE(WaitPage("Briefing", 180s)) << "Start mission did not lead to the briefing; the screen shows "
                                                << Shows() << "\n" << LogTail();
        Done("briefing page");
        Pause(1500ms);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_BRIEFING_PROCEED"));
        ASSERT_FALSE(LookUntil(60s, [&](const Image& s) { return m_pages->Shown(s).empty(); }).Empty())
            << "Proceed did not lead to the play view; the screen shows " << Shows();
        Pause(1500ms); // the view fades in
        Done("play view");
    }

    // The play view's panels, where the unit icons and the minimap's marks would pass for the level's
    // colours.
    bool OnPanel(int32_t x, int32_t y) const
    {
        const Rect map = m_widgets->Place("WID_MAP_AREA");
        const Rect actions = m_widgets->Place("WID_ACTION_AREA"); // shown once units are selected
        return (map.w > 0 && Inside(Grow(map, 4), x, y)) || (actions.w > 0 && Inside(Grow(actions, 4), x, y)) ||
               (x < 180 && y > kScreenHeight - 100);
    }
    // The box around the pixels of the view of a colour, leaving out the panels and a rectangle; none
    // below `least` pixels. With a reach, only the pixels within it of their median point count (a
    // thing of that colour, without the stray pixels of its colour elsewhere in the view).
    std::optional<Rect> Find(const Image& s, bool (*colour)(const uint8_t*), const Rect& leaveOut, int32_t least,
                             int32_t reach = 0) const
    {
        std::vector<int32_t> xs, ys;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                if (colour(s.At(x, y)) && !OnPanel(x, y) && !Inside(leaveOut, x, y))
                {
                    xs.push_back(x);
                    ys.push_back(y);
                }
        if (int32_t(xs.size()) < least)
            return std::nullopt;
        int32_t mx = 0, my = 0;
        if (reach > 0)
        {
            std::vector<int32_t> sx = xs, sy = ys;
            std::nth_element(sx.begin(), sx.begin() + std::ptrdiff_t(sx.size() / 2), sx.end());
            std::nth_element(sy.begin(), sy.begin() + std::ptrdiff_t(sy.size() / 2), sy.end());
            mx = sx[sx.size() / 2];
            my = sy[sy.size() / 2];
        }
        int32_t x0 = s.width, y0 = s.height, x1 = -1, y1 = -1, n = 0;
        for (size_t i = 0; i < xs.size(); ++i)
            if (reach <= 0 || (std::abs(xs[i] - mx) <= reach && std::abs(ys[i] - my) <= reach))
            {
                x0 = std::min(x0, xs[i]);
                y0 = std::min(y0, ys[i]);
                x1 = std::max(x1, xs[i]);
                y1 = std::max(y1, ys[i]);
                ++n;
            }
        if (n < least)
            return std::nullopt;
        return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // The fire's flames between two looks at a still view: the pixels of their colour that flicker
    // (sunlit grass and the lit gable show the same colour, but hold it), within the reach of their
    // median point, and then every pixel of the colour next to those, in either look.
    std::optional<Rect> FindFlames(const Image& now, const Image& before, const Rect& leaveOut) const
    {
        if (now.Empty() || before.Empty() || now.width != before.width || now.height != before.height)
            return std::nullopt;
        std::vector<int32_t> xs, ys;
        for (int32_t y = 0; y < now.height; ++y)
            for (int32_t x = 0; x < now.width; ++x)
            {
                const uint8_t *a = now.At(x, y), *b = before.At(x, y);
                const int change = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                if (change > 40 && (IsFlame(a) || IsFlame(b)) && !OnPanel(x, y) && !Inside(leaveOut, x, y))
                {
                    xs.push_back(x);
                    ys.push_back(y);
                }
            }
        if (xs.size() < 12)
            return std::nullopt;
        std::vector<int32_t> sx = xs, sy = ys;
        std::nth_element(sx.begin(), sx.begin() + std::ptrdiff_t(sx.size() / 2), sx.end());
        std::nth_element(sy.begin(), sy.begin() + std::ptrdiff_t(sy.size() / 2), sy.end());
        const int32_t mx = sx[sx.size() / 2], my = sy[sy.size() / 2];
        int32_t x0 = now.width, y0 = now.height, x1 = -1, y1 = -1, n = 0;
        for (size_t i = 0; i < xs.size(); ++i)
            if (std::abs(xs[i] - mx) <= kFireReach && std::abs(ys[i] - my) <= kFireReach)
            {
                x0 = std::min(x0, xs[i]);
                y0 = std::min(y0, ys[i]);
                x1 = std::max(x1, xs[i]);
                y1 = std::max(y1, ys[i]);
                ++n;
            }
        if (n < 12)
            return std::nullopt;
        const Rect flicker = Grow(Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}, 6);
        for (int32_t y = std::max(0, flicker.y); y < std::min(now.height, flicker.y + flicker.h); ++y)
            for (int32_t x = std::max(0, flicker.x); x < std::min(now.width, flicker.x + flicker.w); ++x)
                if ((IsFlame(now.At(x, y)) || IsFlame(before.At(x, y))) && !OnPanel(x, y) && !Inside(leaveOut, x, y))
                {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // Saves from the game menu (Escape, Save game) under the name: the save page, the name typed, OK.
    void SaveAs(const std::string& name)
    {
        Press({"Escape", "Escape"});
        ASSERT_FALSE(LookUntil(10s, [&](const Image& s) { return GameMenuShown(s); }).Empty())
            << "Escape did not open the game menu; the screen shows " << Shows();
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_GAME_SAVE"));
        ASSERT_TRUE(WaitSaveLoadPage(20s)) << "Save game did not open the save page; the screen shows " << Shows();
        Pause(800ms);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("EDI_PAN_LOAD_FILE_NAME"));
        Type(name);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_LOK"));
        const fs::path file = m_folder / "Save" / (name + ".sav");
        const auto end = Clock::now() + 30s;
        while (!fs::exists(file) && Clock::now() < end)
            Pause(200ms);
        ASSERT_TRUE(fs::exists(file)) << "OK on the save page wrote no " << file << "; the screen shows " << Shows();
        ASSERT_FALSE(LookUntil(20s, [&](const Image& s) { return m_pages->Shown(s).empty() && !GameMenuShown(s); }).Empty())
            << "after the save, play did not come back; the screen shows " << Shows();
        Done("saved " + name);
    }

    // From play, the game menu's Abort mission, confirmed: home, then the campaign page.
    void AbortToCampaign()
    {
        Press({"Escape", "Escape"});
        ASSERT_FALSE(LookUntil(10s, [&](const Image& s) { return GameMenuShown(s); }).Empty())
            << "Escape did not open the game menu; the screen shows " << Shows();
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_GAME_ABORT_MISSION"));
        Pause(800ms);
        // The confirmation shows (its icon), in front of the menu: the part of its OK button that the
        // menu's panel would cover shows the button, not the panel. Its click then confirms.
        const Rect ok = m_widgets->Place("BUT_MOK");
        const Rect menu = m_widgets->Place("WID_GAME_MENU");
        const Rect icon = m_widgets->Place("WID_MESSAGEBOX_ICON");
        const Image box = LookUntil(10s, [&](const Image& s) {
            return s.Count(icon.x, icon.y, icon.w, icon.h, [](const uint8_t* p) {
                       return p[0] > 180 && p[1] > 140 && p[2] < 110;
                   }) > 50;
        });
        ASSERT_FALSE(box.Empty()) << "Abort mission showed no confirmation; the screen shows " << Shows();
        EXPECT_FALSE(ShowsColourOf(box, "WID_GAME_MENU", std::max(ok.x, menu.x) + 6, ok.CentreY() - 4))
            << "the abort's confirmation opened behind the game menu (its OK is covered)";
        // The box is opaque: below its text's lines, where the menu's buttons lie behind it, it shows its
        // own colour and nothing of them.
        const Rect text = m_widgets->Place("LIS_MESSAGEBOX_TEXTWRAP");
        const Rect behind = m_widgets->Place("BUT_GAME_SAVE");
        int r = 0, g = 0, b = 0;
        std::istringstream(m_widgets->Get("WID_MESSAGEBOX", "BACK_COLOR")) >> r >> g >> b;
        const int32_t x0 = std::max(text.x, behind.x), x1 = std::min(text.x + text.w, behind.x + behind.w);
        const int32_t y0 = text.y + 54, y1 = text.y + text.h - 4;
        ASSERT_LT(x0, x1) << "the menu's Save button does not lie behind the box's text";
        const int32_t showing = box.Count(x0, y0, x1 - x0, y1 - y0, [&](const uint8_t* p) {
            return std::abs(p[0] - r) > 3 || std::abs(p[1] - g) > 3 || std::abs(p[2] - b) > 3;
        });
        EXPECT_EQ(showing, 0) << "the game menu shows through the abort's confirmation (" << showing
                              << " pixels of its text area are not the box's colour)";
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MOK"));
        const Rect button = m_widgets->Place("BUT_MH_NWCAMP");
        ASSERT_FALSE(LookUntil(60s, [&](const Image& s) {
                         return m_pages->Shown(s).empty() && !GameMenuShown(s);
                     }).Empty())
            << "the confirmed abort did not lead home; the screen shows " << Shows();
        Pause(1500ms);
        Click(button.CentreX(), button.CentreY());
        ASSERT_TRUE(WaitPage("Campaign", 30s))
            << "after the abort, the home page's Campaign did not open the campaign page (is the confirmation "
               "behind the game menu?); the screen shows "
            << Shows();
        Pause(800ms);
        Done("campaign page after the abort");
    }

    // The campaign page's Load, the first saved game of the list, OK: play.
    void LoadFirstSave()
    {
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_CP_LD_GM"));
        ASSERT_TRUE(WaitSaveLoadPage(20s)) << "Load did not open the load page; the screen shows " << Shows();
        Pause(800ms);
        const Rect list = m_widgets->Place("LIS_LOAD_GAM_LIST");
        const int32_t line = std::atoi(m_widgets->Get("LIS_LOAD_GAM_LIST", "LB_LINE_HEIGHT").c_str());
        // The first row shows a name: light text pixels on the list's dark face.
        const Image before = Look();
        const int32_t text = before.Count(list.x, list.y, list.w, line, [](const uint8_t* p) {
            return p[0] > 150 && p[1] > 150 && p[2] > 150;
        });
        EXPECT_GT(text, 10) << "the load list's first row shows no text";
        Click(list.x + list.w / 4, list.y + line / 2);
        const Image selected = Look();
        // The row's colour away from the pointer (drawn into the frame on the offscreen driver).
        const Rect far{list.x + list.w / 2, list.y + 2, list.w / 2 - 4, line - 4};
        EXPECT_GT(std::fabs(selected.Mean(far.x, far.y, far.w, far.h).b - before.Mean(far.x, far.y, far.w, far.h).b), 8.0)
            << "the click did not select the first row (its colour did not change)";
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_LOK"));
        ASSERT_FALSE(LookUntil(180s, [&](const Image& s) { return m_pages->Shown(s).empty(); }).Empty())
            << "OK on the load page did not lead to play; the screen shows " << Shows() << "\n" << LogTail();
        Pause(1500ms);
        Done("loaded the first saved game");
    }

    // The middle of a fireman's figure, in the open or seen through what hides him (a click there
    // selects him, or the truck in front of him): the pixel of the view whose 7 x 7 square is most of
    // the crew's colours, the one nearest the crew's middle among equals.
    std::optional<std::pair<int32_t, int32_t>> AFireman(const Image& s) const
    {
        std::optional<std::pair<int32_t, int32_t>> best;
        int32_t bestCount = 10, bestDistance = 1 << 30;
        for (int32_t y = m_crew.y; y < m_crew.y + m_crew.h; y += 2)
            for (int32_t x = m_crew.x; x < m_crew.x + m_crew.w; x += 2)
            {
                const int32_t n = s.Count(x - 3, y - 3, 7, 7, IsUniform);
                const int32_t d = std::abs(x - m_crew.CentreX()) + std::abs(y - m_crew.CentreY());
                if (n > bestCount || (n == bestCount && best && d < bestDistance))
                {
                    best = std::make_pair(x, y);
                    bestCount = n;
                    bestDistance = d;
                }
            }
        return best;
    }

    // The box drawn while the button is held: its cyan outline along the dragged rectangle.
    static int32_t BoxOutline(const Image& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        const auto cyan = [](const uint8_t* p) { return p[0] < 90 && p[1] > 170 && p[2] > 170; };
        const int32_t left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
        return s.Count(left - 1, top - 1, right - left + 3, 3, cyan) + s.Count(left - 1, bottom - 1, right - left + 3, 3, cyan) +
               s.Count(left - 1, top + 2, 3, bottom - top - 3, cyan) + s.Count(right - 1, top + 2, 3, bottom - top - 3, cyan);
    }

    // Box-selects the crew as a player does: one fireman clicked first (a box works whatever is
    // selected), then a drag from open ground (grass under the pointer, where the press picks nothing
    // and starts the box) beyond a corner of the firemen's figures, across them to the opposite
    // corner; the box shows while the button is held.
    void SelectTheCrew()
    {
        const Image view = Look();
        const std::optional<std::pair<int32_t, int32_t>> fireman = AFireman(view);
        ASSERT_TRUE(fireman) << "no fireman's figure where the crew stands";
        Click(fireman->first, fireman->second);
        Done("clicked a fireman's figure at " + std::to_string(fireman->first) + "," + std::to_string(fireman->second));
        const Rect crew = Grow(m_crew, 12);
        const std::pair<int32_t, int32_t> corners[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (int32_t d = 20; d <= 160; d += 20)
            for (const auto& [sx, sy] : corners)
            {
                const int32_t x = sx > 0 ? crew.x + crew.w + d : crew.x - d;
                const int32_t y = sy > 0 ? crew.y + crew.h + d : crew.y - d;
                if (x < 10 || y < 10 || x >= kScreenWidth - 10 || y >= kScreenHeight - 10 || OnPanel(x, y) ||
                    view.Count(x - 5, y - 5, 11, 11, IsGrass) < 121)
                    continue;
                const int32_t ex = sx > 0 ? crew.x : crew.x + crew.w, ey = sy > 0 ? crew.y : crew.y + crew.h;
                Image held;
                Drag(x, y, ex, ey, &held);
                const int32_t outline = BoxOutline(held, x, y, ex, ey);
                EXPECT_GT(outline, (std::abs(ex - x) + std::abs(ey - y)) / 2)
                    << "the drag from " << x << "," << y << " with a fireman selected drew no box";
                Done("box-selected the crew from " + std::to_string(x) + "," + std::to_string(y));
                return;
            }
        FAIL() << "no open ground beside the crew to start a box from";
    }

    // Box-selects the crew and right-clicks the fire; the water jet shows between them, and the
    // flames go.
    void AttackTheFire()
    {
        ASSERT_NO_FATAL_FAILURE(SelectTheCrew());
        // The view as the order is given: what changes after it is the order's doing (the selection's
        // marks are already there; on the X server, whose frames the test cannot wait for, after a pause).
        if (m_driver == Driver::X11)
            Pause(3s);
        const Image before = Look();
        const int32_t aimX = m_fire.CentreX(), aimY = m_fire.y + m_fire.h * 2 / 3;
        Click(aimX, aimY, "right");
        Done("right-clicked the fire");
        // Between the crew and the fire, the flames too (the water bursts where it meets them); left
        // out: the pointer over the flames (its badge hangs below and right of the point), and where
        // the crew stood (what the firemen uncover as they walk off).
        const Rect between = Grow(Union(m_fire, m_crew), 40);
        const Rect pointer{aimX - 4, aimY - 4, 40, 40};
        const Rect stood = Grow(m_crew, 10);
        // And the truck, whose white roof and grey side a closing message box or a walking fireman
        // uncovers: its red body's box, with the roof above it.
        std::optional<Rect> body = Find(before, IsTruckRed, Grow(m_fire, 30), 200);
        Rect truck = body ? Grow(*body, 15) : Rect{};
        truck.y -= 5;
        truck.h += 5;
        const int32_t burning = before.Count(m_fire.x, m_fire.y, m_fire.w, m_fire.h, IsFlame);
        ASSERT_GT(burning, 0) << "no flames where the fire was seen, as the order is given";
        // Seen in the play view: a page that comes first (the victory's) ends the look.
        const Image jet = WatchUntil(60s, [&](const Image& s) {
            if (!m_pages->Shown(s).empty())
                return true;
            int32_t n = 0;
            for (int32_t y = std::max(0, between.y); y < std::min(s.height, between.y + between.h); ++y)
                for (int32_t x = std::max(0, between.x); x < std::min(s.width, between.x + between.w); ++x)
                    n += (BecameWater(s.At(x, y), before.At(x, y)) && !Inside(pointer, x, y) && !Inside(stood, x, y) &&
                          !Inside(truck, x, y) && !OnPanel(x, y))
                             ? 1
                             : 0;
            return n > 80;
        }, 300ms);
        // The game's log tells whether the interface gave the order at all: the fault's side.
        const bool ordered = ReadFile(m_folder / "game.log").find("Execute CmdAttackFire") != std::string::npos;
        const std::string jetPage = jet.Empty() ? std::string() : m_pages->Shown(jet);
        ASSERT_TRUE(!jet.Empty() && jetPage.empty())
            << (jet.Empty() ? "no water jet showed between the crew and the fire, and nothing moved for 60 s ("
                            : "the " + jetPage + " page came before any water jet showed between the crew and the fire (")
            << (ordered ? "the game's log says the attack order was executed" : "the game's log shows no attack order")
            << ")\n" << LogTail();
        Done("the water jet shows");
        // The flames gone from the play view, or the victory page come before a look saw them go.
        // Progress: the flames fewer than ever before under the water.
        int32_t fewest = burning;
        const Image out = WatchUntil(120s, [&](const Image& s) {
            return !m_pages->Shown(s).empty() || s.Count(m_fire.x, m_fire.y, m_fire.w, m_fire.h, IsFlame) * 10 < burning;
        }, 1000ms, [&](const Image& s, const Image&) {
            const int32_t flames = s.Count(m_fire.x, m_fire.y, m_fire.w, m_fire.h, IsFlame);
            const bool fewer = flames < fewest;
            fewest = std::min(fewest, flames);
            return fewer;
        });
        ASSERT_FALSE(out.Empty()) << "under the water the flames did not go out: they grew no fewer for 120 s (at least "
                                  << fewest << " of " << burning << " flame pixels)\n" << LogTail();
        const std::string outPage = m_pages->Shown(out);
        ASSERT_TRUE(outPage.empty() || outPage == "Victory") << "the " << outPage << " page showed while the crew watered the fire";
        Done("the fire is out");
    }

    // The fire goes out and the victory page shows; its OK leads back to the campaign page.
    void WinAndGoBack()
    {
        ASSERT_FALSE(WatchUntil(90s, [&](const Image& s) { return m_pages->Shown(s) == "Victory"; }).Empty())
            << "the victory page did not show, and nothing moved for 90 s; the screen shows " << Shows() << "\n"
            << LogTail();
        const double shown = SoundWritten();
        Done("victory page");
        ASSERT_NO_FATAL_FAILURE(ExpectThePageIsHeard("victory", "Music_Victory.wav", shown));
        Pause(1500ms);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_SCOR_OK"));
        ASSERT_TRUE(WaitPage("Campaign", 30s)) << "the victory page's OK did not lead to the campaign page; the screen shows "
                                               << Shows();
        Pause(800ms);
        Done("campaign page after the victory");
    }

    // The fire as the start view shows it once the view stands still (before the crew comes near it),
    // then the crew on site, in the open beside the truck: their uniforms away from the fire, standing
    // still over two looks.
    void WaitForTheCrew()
    {
        // Where the flames stay over three looks: the view may still glide to its start as play begins.
        std::optional<Rect> lastFire;
        Image previous;
        const Image start = WatchUntil(60s, [&](const Image& s) {
            const std::optional<Rect> now = FindFlames(s, previous, Rect{});
            const bool still = now && lastFire && std::abs(now->CentreX() - lastFire->CentreX()) < 6 &&
                               std::abs(now->CentreY() - lastFire->CentreY()) < 6;
            lastFire = now;
            previous = s;
            return still;
        }, 1000ms);
        ASSERT_FALSE(start.Empty()) << "no fire stood still in the play view; the screen shows " << Shows();
        m_fire = *lastFire;
        Done("the fire shows at " + std::to_string(m_fire.CentreX()) + "," + std::to_string(m_fire.CentreY()));
        std::optional<Rect> last;
        const Image crew = WatchUntil(90s, [&](const Image& s) {
            const std::optional<Rect> now = Find(s, IsUniform, Grow(m_fire, 25), 150, kCrewReach);
            const bool still = now && last && std::abs(now->x - last->x) < 4 && std::abs(now->y - last->y) < 4 &&
                               std::abs(now->w - last->w) < 6 && std::abs(now->h - last->h) < 6;
            last = now;
            if (!still)
                previous = s;
            return still;
        }, 1500ms);
        ASSERT_FALSE(crew.Empty()) << "the crew did not come to a stop in the view, and nothing moved for 90 s; the screen shows "
                                   << Shows() << "\n" << LogTail();
        m_crew = *last;
        // The flames as the view shows them with the crew on site, the view where the order is given.
        if (const std::optional<Rect> fire = FindFlames(crew, previous, Grow(m_crew, 4)))
            m_fire = *fire;
        Done("the crew stands at " + std::to_string(m_crew.x) + "," + std::to_string(m_crew.y) + " " +
             std::to_string(m_crew.w) + "x" + std::to_string(m_crew.h));
    }

    // The texts of a save game's header (the game's version, the mission's title, the country, the
    // mission's file), read as the runs of printable bytes before the mission's file name ends.
    static std::vector<std::string> HeaderTexts(const fs::path& save)
    {
        const std::string data = ReadFile(save);
        const size_t end = data.find(".mis");
        std::vector<std::string> texts;
        std::string run;
        for (size_t i = 0; i < std::min(data.size(), end == std::string::npos ? size_t(0) : end + 4); ++i)
        {
            const char c = data[i];
            if (c >= 32 && c < 127)
                run += c;
            else
            {
                if (run.size() >= 3)
                    texts.push_back(run);
                run.clear();
            }
        }
        if (run.size() >= 3)
            texts.push_back(run);
        return texts;
    }
    static void ExpectSameMission(const fs::path& first, const fs::path& afterLoad)
    {
        const std::vector<std::string> a = HeaderTexts(first), b = HeaderTexts(afterLoad);
        EXPECT_FALSE(a.empty()) << first << " holds no mission file";
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const std::string& t) { return t[0] == '&'; }))
            << first << " holds no mission title";
        EXPECT_EQ(b, a) << "a save made after a load does not name the mission as the first save did";
    }

    // The first campaign's first mission's result in the status file: status BEGIN, version, campaign,
    // difficulty, campaign count; the campaign's BEGIN, version, unlocked, mission count; the mission's
    // BEGIN, version, (extra unlocked from version 1), unlocked, completed, best score, best difficulty,
    // END. Blocks start with the same BEGIN tag. None when the file holds no such block.
    struct MissionResult
    {
        bool completed = false;
        uint32_t score = 0;
        int32_t difficulty = -1;
    };
    static std::optional<MissionResult> MissionOneResult(const std::string& status)
    {
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            std::memcpy(&v, status.data() + at, 4);
            return v;
        };
        constexpr size_t campaign = 4 + 1 + 4 + 4 + 4, mission = campaign + 4 + 1 + 1 + 4;
        if (status.size() < mission + 4 + 1 + 1 + 2 + 8 || u32(campaign) != u32(0) || u32(mission) != u32(0))
            return std::nullopt;
        size_t at = mission + 4;
        const uint8_t version = uint8_t(status[at++]);
        if (version >= 1)
            ++at; // extra unlocked
        ++at;     // unlocked
        MissionResult result;
        result.completed = status[at++] != 0;
        result.score = u32(at);
        result.difficulty = int32_t(u32(at + 4));
        return result;
    }
    static bool MissionOneHasAMedal(const std::string& status)
    {
        const std::optional<MissionResult> result = MissionOneResult(status);
        return result && result->completed && result->score > 0;
    }

    fs::path StatusFile() const { return m_folder / "Save" / "status.dat"; }

    // The whole demo: home, campaign, mission 1, briefing, play, the crew ordered onto the fire, the
    // jet, the victory, back to the campaign with the mission's result kept.
    // Played at hard, the difficulty picked on the campaign page: the result is recorded at hard.
    void WinsTheDemo()
    {
        ASSERT_NO_FATAL_FAILURE(ReachHome());
        ASSERT_NO_FATAL_FAILURE(StartMissionOne("BUT_DIF_HA"));
        ASSERT_NO_FATAL_FAILURE(WaitForTheCrew());
        const std::string statusBefore = ReadFile(StatusFile());
        ASSERT_NO_FATAL_FAILURE(AttackTheFire());
        ASSERT_NO_FATAL_FAILURE(WinAndGoBack());
        const std::string statusAfter = ReadFile(StatusFile());
        EXPECT_NE(statusAfter, statusBefore) << "the victory changed nothing in Save/status.dat";
        EXPECT_TRUE(MissionOneHasAMedal(statusAfter)) << "Save/status.dat records no result for mission 1";
        const std::optional<MissionResult> result = MissionOneResult(statusAfter);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->difficulty, 2) << "the mission played at hard is recorded at another difficulty";
    }

    // A save in play, the abort, the load from the campaign page; a save right after the load equal
    // to the first; left alone, the loaded mission ends at its time limit; loaded again and fought,
    // it is won.
    void SavesLoadsAndFightsOn()
    {
        ASSERT_NO_FATAL_FAILURE(ReachHome());
        ASSERT_NO_FATAL_FAILURE(StartMissionOne());
        ASSERT_NO_FATAL_FAILURE(WaitForTheCrew());
        ASSERT_NO_FATAL_FAILURE(SaveAs("a"));
        ASSERT_NO_FATAL_FAILURE(AbortToCampaign());
        ASSERT_NO_FATAL_FAILURE(LoadFirstSave());
        ASSERT_NO_FATAL_FAILURE(SaveAs("b"));
        ExpectSameMission(m_folder / "Save" / "a.sav", m_folder / "Save" / "b.sav");

        // Left alone after the load: the time limit ends the mission, lost.
        const Image end = WatchUntil(90s, [&](const Image& s) {
            const std::string page = m_pages->Shown(s);
            return page == "Defeat" || page == "Victory";
        }, 1000ms);
        ASSERT_FALSE(end.Empty()) << "left alone after the load, the mission did not end, and nothing moved for 90 s; the screen shows "
                                  << Shows() << "\n" << LogTail();
        ASSERT_EQ(m_pages->Shown(end), "Defeat") << "left alone after the load, the mission was won";
        const double shown = SoundWritten();
        Done("defeat page at the time limit");
        ASSERT_NO_FATAL_FAILURE(ExpectThePageIsHeard("defeat", "Music_Defeat.wav", shown));
        Pause(1500ms);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_SCOR_OK"));
        ASSERT_TRUE(WaitPage("Campaign", 30s)) << "the defeat page's OK did not lead to the campaign page; the screen shows "
                                               << Shows();
        Pause(800ms);

        // Loaded again and fought: won.
        ASSERT_NO_FATAL_FAILURE(LoadFirstSave());
        ASSERT_NO_FATAL_FAILURE(WaitForTheCrew());
        ASSERT_NO_FATAL_FAILURE(AttackTheFire());
        ASSERT_NO_FATAL_FAILURE(WinAndGoBack());
    }

    // ---- The tutorial

    // The tutorial prompt's text as the screen shows it: the white pixels of its text list.
    std::vector<bool> PromptText(const Image& s) const
    {
        const Rect list = m_widgets->Place("LIS_TUTORIAL_PROMPT_TEXT");
        std::vector<bool> text;
        for (int32_t y = list.y; y < list.y + list.h; ++y)
            for (int32_t x = list.x; x < list.x + list.w; ++x)
            {
                const uint8_t* p = s.At(x, y);
                text.push_back(p[0] > 200 && p[1] > 200 && p[2] > 200);
            }
        return text;
    }
    static int32_t Lit(const std::vector<bool>& text) { return int32_t(std::count(text.begin(), text.end(), true)); }
    static int32_t Differing(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        int32_t n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    // Waits until the prompt shows a hint other than the one in `hint` (its text), which it then holds;
    // false, with a failure saying what the prompt showed, when none came.
    bool NextHint(std::vector<bool>& hint, const std::string& step, std::chrono::seconds timeout)
    {
        const std::vector<bool> last = hint;
        const Image shown = LookUntil(timeout, [&](const Image& s) {
            hint = PromptText(s);
            return Lit(hint) > 60 && (last.empty() || Differing(hint, last) > 60);
        });
        EXPECT_FALSE(shown.Empty()) << "the tutorial prompt did not show the hint of the step: " << step
                                    << " (it shows " << Lit(hint) << " text pixels, " << Differing(hint, last)
                                    << " of them unlike the hint before)\n" << LogTail();
        if (!shown.Empty())
            Done("the hint: " + step);
        return !shown.Empty();
    }
    // The mission slots of the campaign page: their frames, titles and medals.
    Image CampaignSlots(const Image& s) const
    {
        Rect slots = m_widgets->Place("WID_MISSION1_FRAME");
        for (const char* frame : {"WID_MISSION2_FRAME", "WID_MISSION3_FRAME"})
            if (m_widgets->Has(frame))
                slots = Union(slots, m_widgets->Place(frame));
        Image cut;
        cut.width = std::min(slots.w, s.width - slots.x);
        cut.height = std::min(slots.h, s.height - slots.y);
        for (int32_t y = 0; y < cut.height; ++y)
            for (int32_t x = 0; x < cut.width; ++x)
                for (int c = 0; c < 3; ++c)
                    cut.rgb.push_back(s.At(slots.x + x, slots.y + y)[c]);
        return cut;
    }

    // The tutorial from the home page: its briefing, play, a hint at each step the player reaches (the
    // crew arriving, a fireman to select, to move, the crew onto the fire, the water kept on it), its
    // game menu without Save or Replay briefing, the victory, and the campaign page as it was before:
    // nothing recorded in Save/status.dat.
    void WinsTheTutorial()
    {
        ASSERT_NO_FATAL_FAILURE(ReachHome());
        // The campaign page before the tutorial: its mission slots, then back home.
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MH_NWCAMP"));
        ASSERT_TRUE(WaitPage("Campaign", 30s)) << "Campaign did not open the campaign page; the screen shows " << Shows();
        Pause(1500ms);
        m_player->Move(kScreenWidth / 2, 20);
        m_player->Settle();
        const Image campaignBefore = CampaignSlots(Look());
        Done("campaign page before the tutorial");
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_CP_BK_MN"));
        ASSERT_FALSE(LookUntil(30s, [&](const Image& s) { return m_pages->Shown(s).empty(); }).Empty())
            << "the campaign page's Back did not lead home; the screen shows " << Shows();
        Pause(1500ms);
        const std::string statusBefore = ReadFile(StatusFile());

        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MH_TUTO"));
        ASSERT_TRUE(WaitPage("Briefing", 180s)) << "Tutorial did not lead to the briefing; the screen shows "
                                                << Shows() << "\n" << LogTail();
        Done("the tutorial's briefing page");
        Pause(1500ms);
        ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_BRIEFING_PROCEED"));
        ASSERT_FALSE(LookUntil(60s, [&](const Image& s) { return m_pages->Shown(s).empty(); }).Empty())
            << "Proceed did not lead to the play view; the screen shows " << Shows();
        Done("play view");
        std::vector<bool> hint;
        ASSERT_TRUE(NextHint(hint, "the truck arrives", 60s));

        // The game menu of the tutorial offers neither Save nor Replay briefing, and leaves no gap for
        // them: Resume, Options, Abort and Exit fill its rows from the top, the menu two rows shorter and
        // in the middle of the screen again.
        const Rect laidMenu = m_widgets->Place("WID_GAME_MENU");
        const char* const laidRows[] = {"BUT_GAME_RESUME", "BUT_GAME_REPLAY_BRIEFING", "BUT_GAME_SAVE",
                                        "BUT_GAME_OPTIONS", "BUT_GAME_ABORT_MISSION", "BUT_GAME_EXIT"};
        const int32_t pitch = m_widgets->Place(laidRows[1]).y - m_widgets->Place(laidRows[0]).y;
        Rect menuRect = laidMenu;
        menuRect.h -= 2 * pitch;
        menuRect.y = (kScreenHeight - menuRect.h) / 2;
        // A shown button in the row `row` of the shorter menu.
        const auto packed = [&](const char* button, int32_t row) {
            Rect r = m_widgets->Place(button);
            r.y = menuRect.y + m_widgets->Place(laidRows[row]).y - laidMenu.y;
            return r;
        };
        const struct
        {
            const char* button;
            int32_t row;
        } shown[] = {{"BUT_GAME_RESUME", 0}, {"BUT_GAME_OPTIONS", 1}, {"BUT_GAME_ABORT_MISSION", 2}, {"BUT_GAME_EXIT", 3}};
        // The menu's own colour at its left margin, level with its third row (the tutorial's prompt lies
        // over the menu's title, where GameMenuShown looks).
        const Rect third = packed("BUT_GAME_ABORT_MISSION", 2);
        const auto menuOpen = [&](const Image& s) {
            return ShowsColourOf(s, "WID_GAME_MENU", menuRect.x + 4, third.CentreY() - 4);
        };
        Press({"Escape", "Escape"});
        const Image menu = LookUntil(10s, menuOpen);
        ASSERT_FALSE(menu.Empty()) << "Escape did not open the game menu; the screen shows " << Shows();
        for (const auto& b : shown)
        {
            const Rect r = packed(b.button, b.row);
            const bool empty = ShowsColourOf(menu, "WID_GAME_MENU", r.x + 2, r.CentreY() - 4) &&
                               ShowsColourOf(menu, "WID_GAME_MENU", r.CentreX() - 4, r.y + 2);
            EXPECT_FALSE(empty) << b.button << " is not shown in row " << b.row << " of the tutorial's game menu";
        }
        Done("the tutorial's game menu");
        const Rect resume = packed("BUT_GAME_RESUME", 0);
        Click(resume.CentreX(), resume.CentreY());
        ASSERT_FALSE(LookUntil(10s, [&](const Image& s) { return !menuOpen(s); }).Empty())
            << "Resume did not close the game menu";

        // The crew out of the truck: the hint to select one of them.
        ASSERT_NO_FATAL_FAILURE(WaitForTheCrew());
        ASSERT_TRUE(NextHint(hint, "select a fireman", 60s));
        const Image view = Look();
        const std::optional<std::pair<int32_t, int32_t>> fireman = AFireman(view);
        ASSERT_TRUE(fireman) << "no fireman's figure where the crew stands";
        Click(fireman->first, fireman->second);
        Done("clicked a fireman");
        ASSERT_TRUE(NextHint(hint, "move him", 30s));

        // He is sent onto open ground beside the crew, away from the fire.
        std::optional<std::pair<int32_t, int32_t>> ground;
        for (int32_t d = 30; d <= 150 && !ground; d += 20)
            for (const int32_t sx : {-1, 1})
            {
                const int32_t x = sx < 0 ? m_crew.x - d : m_crew.x + m_crew.w + d, y = m_crew.CentreY();
                if (x >= 10 && x < kScreenWidth - 10 && !OnPanel(x, y) && !Inside(Grow(m_fire, 40), x, y) &&
                    view.Count(x - 5, y - 5, 11, 11, IsGrass) >= 121)
                {
                    ground = std::make_pair(x, y);
                    break;
                }
            }
        ASSERT_TRUE(ground) << "no open ground beside the crew";
        Click(ground->first, ground->second, "right");
        Done("right-clicked the ground");
        ASSERT_TRUE(NextHint(hint, "the crew onto the fire", 30s));

        // The whole crew onto the fire, once the moved man stands again.
        ASSERT_NO_FATAL_FAILURE(WaitForTheCrew());
        ASSERT_NO_FATAL_FAILURE(SelectTheCrew());
        Click(m_fire.CentreX(), m_fire.y + m_fire.h * 2 / 3, "right");
        Done("right-clicked the fire");
        ASSERT_TRUE(NextHint(hint, "keep the water on the fire", 30s));
        ASSERT_NO_FATAL_FAILURE(WinAndGoBack());

        // Nothing recorded: the status file and the campaign page's slots as they were.
        EXPECT_EQ(ReadFile(StatusFile()), statusBefore) << "the tutorial changed Save/status.dat";
        EXPECT_FALSE(MissionOneHasAMedal(ReadFile(StatusFile()))) << "the tutorial is recorded as mission 1";
        m_player->Move(kScreenWidth / 2, 20);
        m_player->Settle();
        const Image campaignAfter = CampaignSlots(Look());
        ASSERT_EQ(campaignAfter.rgb.size(), campaignBefore.rgb.size());
        int32_t changed = 0;
        for (size_t i = 0; i + 2 < campaignAfter.rgb.size(); i += 3)
            changed += std::abs(campaignAfter.rgb[i] - campaignBefore.rgb[i]) +
                               std::abs(campaignAfter.rgb[i + 1] - campaignBefore.rgb[i + 1]) +
                               std::abs(campaignAfter.rgb[i + 2] - campaignBefore.rgb[i + 2]) > 60
                           ? 1
                           : 0;
        EXPECT_LT(changed, 50) << "the campaign page's mission slots changed after the tutorial (" << changed
                               << " pixels)";
    }

    Driver m_driver;
    fs::path m_folder;
    std::unique_ptr<WidgetTable> m_widgets;
    std::unique_ptr<PageBackgrounds> m_pages;
    std::unique_ptr<Player> m_player;
    pid_t m_game = -1;
    Image m_lastScreen;
    int m_steps = 0;
    Rect m_fire{};
    Rect m_crew{};
    Clock::time_point m_start;
};
} // namespace

namespace
{
// The cases, written once for both drivers.
#define BRIGADE_PLAY_CASES(Fixture)                                                                            \
    TEST_F(Fixture, TheDemoIsWonThroughTheInterfaceAndItsMedalIsRecorded)                                    \
    {                                                                                                        \
        WinsTheDemo();                                                                                       \
    }                                                                                                        \
    TEST_F(Fixture, AGameSavedInPlayLoadsFromTheCampaignKeepsItsTimeLimitAndIsWonByFightingOn)               \
    {                                                                                                        \
        SavesLoadsAndFightsOn();                                                                             \
    }                                                                                                        \
    TEST_F(Fixture, TheTutorialTeachesItsOrdersStepByStepAndIsNotRecorded)                                   \
    {                                                                                                        \
        WinsTheTutorial();                                                                                   \
    }

class brigadePlayByInputX11 : public brigadePlayByInputBase
{
protected:
    brigadePlayByInputX11() : brigadePlayByInputBase(Driver::X11) {}

    // The display options asked for width x height (the shipped minimum, 800 x 600, kept) on the
    // 800 x 600 screen: the window is the whole screen, inside it, and the whole home page shows,
    // every button's face on the screen (Exit to desktop the lowest); the log says the change once, with
    // both sizes.
    void HomePageFitsTheScreenAt(int32_t width, int32_t height, const std::string& change)
    {
        const fs::path options = m_folder / "Data" / "Config" / "UserConfig.ini";
        std::string text = ReadFile(options);
        text = std::regex_replace(text, std::regex("dispResolutionWidth = \\d+"), "dispResolutionWidth = " + std::to_string(width));
        text = std::regex_replace(text, std::regex("dispResolutionHeight = \\d+"), "dispResolutionHeight = " + std::to_string(height));
        std::ofstream(options, std::ios::trunc) << text;
        ASSERT_NO_FATAL_FAILURE(ReachHome());

        const auto* x = static_cast<const X11Player*>(m_player.get());
        EXPECT_EQ(x->Width(), kScreenWidth);
        EXPECT_EQ(x->Height(), kScreenHeight);
        EXPECT_GE(x->OriginX(), 0);
        EXPECT_GE(x->OriginY(), 0);
        EXPECT_LE(x->OriginX() + x->Width(), kScreenWidth) << "the window runs off the screen's right edge";
        EXPECT_LE(x->OriginY() + x->Height(), kScreenHeight) << "the window runs off the screen's bottom edge";

        const Image home = Look();
        for (const char* name : {"BUT_MH_NWCAMP", "BUT_MH_TUTO", "BUT_MH_MULTI", "BUT_MH_STATION", "BUT_MH_OPTS", "BUT_MH_EXIT"})
        {
            SCOPED_TRACE(name);
            const Rect button = m_widgets->Place(name);
            ASSERT_GT(button.w, 0);
            ASSERT_LE(button.y + button.h, kScreenHeight);
            const Rgb face = home.Mean(button.x + 10, button.y + 6, button.w - 20, button.h - 12);
            const Rgb beside = home.Mean(button.x - 60, button.y + 6, 40, button.h - 12);
            const double contrast = std::fabs(face.r - beside.r) + std::fabs(face.g - beside.g) + std::fabs(face.b - beside.b);
            EXPECT_GT(contrast, 30.0) << "the button's face does not show";
        }
        const std::string log = ReadFile(m_folder / "game.log");
        size_t count = 0;
        for (size_t at = log.find(change); at != std::string::npos; at = log.find(change, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << "the change is said once: " << change << "\n" << LogTail();
    }
};

TEST_F(brigadePlayByInputX11, TheWindowFitsTheScreenWithTheShippedOptions)
{
    HomePageFitsTheScreenAt(1024, 768,
                            "Display size 1024 x 768 does not fit the screen's usable area 800 x 600: the window is 800 x 600");
}

TEST_F(brigadePlayByInputX11, TheWindowFitsTheScreenWithASizeBelowTheMinimum)
{
    HomePageFitsTheScreenAt(640, 480, "Display size 640 x 480 is below the minimum 800 x 600: the window is 800 x 600");
}
class brigadePlayByInputOffscreen : public brigadePlayByInputBase
{
protected:
    brigadePlayByInputOffscreen() : brigadePlayByInputBase(Driver::Offscreen) {}
};
BRIGADE_PLAY_CASES(brigadePlayByInputX11)
BRIGADE_PLAY_CASES(brigadePlayByInputOffscreen)
} // namespace
