#pragma once
// The one object of the application's global settings: the registry of named setting texts, the
// user options record, and two switches that the game-file and world code raise while they work.
// Created early in the start-up (before the settings are registered and read), destroyed in the
// shut-down; reached through s_Get(). Lives on heap 5 "_MAIN". Main thread only.
#include "KXLIB/Game/gamOption.h"

#include <cstddef>
#include <cstdint>

class wbStringPropertySet;

class wbGlobalSettings
{
public:
    // Creates the object (user options with their defaults, save-game mode 0) with an empty registry;
    // null (and no object) when either cannot be allocated. An existing object is kept.
    static wbGlobalSettings* s_Create();
    static void s_Destroy();           // deletes the registry and the object
    static wbGlobalSettings* s_Get();  // null outside s_Create .. s_Destroy

    // The registry's operations (wbStringPropertySet).
    bool Register(const char* name, const char* defaultText);
    void Set(const char* name, const char* text);
    const char* GetString(const char* name) const;
    bool GetBool(const char* name) const;
    float GetFloat(const char* name) const;
    int32_t GetInt(const char* name) const;
    wbStringPropertySet* GetStrings() const { return m_strings; }

    static void* operator new(std::size_t size) noexcept; // heap 5; null on failure
    static void operator delete(void* block) noexcept;

    gamOption options;       // the user options, used directly
    int32_t saveGameMode;    // 1 while a save game is written or read, 0 for a level file
    uint8_t levelTeardown;   // raised by the world manager while it releases a level

private:
    wbGlobalSettings();
    ~wbGlobalSettings();

    wbStringPropertySet* m_strings; // owned
};
