#pragma once
// A view state of the interface (vbaEStateType): the state manager owns one object per state, enters
// one at a time (Activate true) and leaves it (Activate false) before entering the next, updates the
// current one each frame and hands it the argument of a request. Leaving a state records its type as
// the last state left, which the play state reads. Main thread only.
#include "VIEW/ViewBase/vbaEStateType.h"

#include <cstdint>

class vbaServices;
struct cglSFrameInfo;

class vbaState
{
public:
    explicit vbaState(int32_t type) : m_type(type) {}
    virtual ~vbaState() = default;
    vbaState(const vbaState&) = delete;
    vbaState& operator=(const vbaState&) = delete;

    // Keeps the services (not owned). True.
    virtual bool SetServices(vbaServices* services)
    {
        m_services = services;
        return true;
    }
    virtual void Release() { m_services = nullptr; } // forgets the services
    // Stores the flag; leaving records the state's type as the last state left.
    virtual void Activate(bool on)
    {
        m_active = on;
        if (!on)
            s_lastLeft = m_type;
    }
    virtual void Update(const cglSFrameInfo*) {} // once a frame while current
    virtual void SetArgument(int32_t argument) { m_argument = argument; }

    bool IsActive() const { return m_active; }
    int32_t GetType() const { return m_type; }
    int32_t GetArgument() const { return m_argument; }
    vbaServices* GetServices() const { return m_services; }

    // The type of the state left last (vbaSTATE_NONE before any).
    static int32_t s_GetLastLeftState() { return s_lastLeft; }
    static void s_SetLastLeftState(int32_t type) { s_lastLeft = type; }

protected:
    bool m_active = false;
    int32_t m_type;
    int32_t m_argument = 0;
    vbaServices* m_services = nullptr;

private:
    static inline int32_t s_lastLeft = vbaSTATE_NONE;
};
