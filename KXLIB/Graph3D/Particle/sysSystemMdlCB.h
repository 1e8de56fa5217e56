#pragma once
// A game hook called once per particle-system update, after the emission bookkeeping; it may read
// and change the particle array (to kill a particle: age 1.0, ageStep 0).
class sysSystemMdl;

class sysSystemMdlCB
{
public:
    virtual ~sysSystemMdlCB() = default;
    virtual void OnUpdate(sysSystemMdl& system) = 0;
};
