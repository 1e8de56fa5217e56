/*
 * Stands in for the drawer by entering itself in dedDraw's shared slot when it is made, so the
 * layers' draw calls arrive here and become records. Each override appends one record to a common
 * list in the order of drawing. Tests read that list directly or pick out one kind by name. The
 * list grows from frame to frame until a test clears it. The slot holds one drawer, so two
 * recorders must not live at once: the end of either empties the slot.
 */
#pragma once
// What a frame of the debug overlay would draw, recorded in place of the engine's drawer.
#include "DISPLAY/DisplayEditor/dedDraw.h"

#include <string>
#include <vector>

// The overrides fill this as an aggregate, in the order of declaration, so moving a field means
// changing each of them.
struct dedDrawCall
{
    std::string kind;                 // "line", "strip", "triangles", "box", "boxpair", "sphere", ...
    std::vector<mmPnt3<float>> points; // line ends, strip points, box corners, sphere centre
    mgColor colour, colour2;
    float size = 0.0f;                // radius, pyramid size
    mmMatrix44 world;
};

class dedDrawRecorder : public dedDraw
{
public:
    dedDrawRecorder() { dedDraw::s_Set(this); }
    ~dedDrawRecorder() override { dedDraw::s_Set(nullptr); }

    void Line(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& ca, const mgColor& cb) override
    {
        calls.push_back({"line", {a, b}, ca, cb, 0.0f, {}});
    }
    void Strip(const mmPnt3<float>* p, uint32_t n, const mgColor& c) override
    {
        // The points are copied, so the record stays good after the caller's buffer is gone.
        calls.push_back({"strip", {p, p + n}, c, c, 0.0f, {}});
    }
    void Triangles(const mmMatrix44& w, const mmPnt3<float>* p, uint32_t n, const mgColor& c) override
    {
        calls.push_back({"triangles", {p, p + n}, c, c, 0.0f, w});
    }
    void Box(const mmMatrix44& w, const mmPnt3<float>& lo, const mmPnt3<float>& hi, const mgColor& c) override
    {
        // The corners stay as given, in the box's own space, with the matrix beside them. Tests
        // therefore compare untransformed numbers.
        calls.push_back({"box", {lo, hi}, c, c, 0.0f, w});
    }
    void BoxPair(const mmMatrix44& w, const mmPnt3<float>& lo, const mmPnt3<float>& hi, const mgColor& c) override
    {
        calls.push_back({"boxpair", {lo, hi}, c, c, 0.0f, w});
    }
    void Sphere(const mmPnt3<float>& centre, float r, const mgColor& c, int32_t) override
    {
        calls.push_back({"sphere", {centre}, c, c, r, {}});
    }
    void SphereTransformed(const mmMatrix44& w, const mmPnt3<float>& centre, float r, const mgColor& c) override
    {
        calls.push_back({"spheretransformed", {centre}, c, c, r, w});
    }
    void Pyramid(const mmMatrix44& w, float size, const mgColor& base, const mgColor& sides) override
    {
        calls.push_back({"pyramid", {}, base, sides, size, w});
    }

    // Returns copies, in drawing order. The name must match in full, so "sphere" does not bring
    // back "spheretransformed".
    std::vector<dedDrawCall> Of(const std::string& kind) const
    {
        std::vector<dedDrawCall> out;
        for (const dedDrawCall& call : calls)
            if (call.kind == kind)
                out.push_back(call);
        return out;
    }

    std::vector<dedDrawCall> calls;
};
