#pragma once
// The holder of the cheats: it keeps the manager access hub it is given and has no operation of its
// own. Created and deleted with the game manager.
class aenManagerAccess;

class agCheatManager
{
public:
    explicit agCheatManager(aenManagerAccess* hub) : m_hub(hub) {}
    aenManagerAccess* GetHub() const { return m_hub; }

private:
    aenManagerAccess* m_hub;
};
