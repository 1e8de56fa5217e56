#pragma once
// The motion-blur effect's place in the post-effect engine: it only knows its engine.
class fxEngine;

class fxMotionBlur
{
public:
    explicit fxMotionBlur(fxEngine* engine) : m_engine(engine) {}
    fxEngine* GetEngine() const { return m_engine; }

private:
    fxEngine* m_engine;
};
