/*
 * Owns the cheat holder and the unit arrival: Init makes them, UpdateStep runs the arrival, and
 * Release deletes them and can be repeated, as the destructor does. Two free functions fetch the
 * player's texts from the widget manager and strip their carriage returns.
 */
#include "APPLI/AppliGame/agGameManager.h"

#include "APPLI/AppliGame/agCheatManager.h"
#include "APPLI/AppliGame/agUnitArrival.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

agGameManager::~agGameManager()
{
    Release();
}

void agGameManager::Init(aenManagerAccess* hub, aenEntityManager*)
{
    // A second Init keeps the existing objects with the hub they were given; after Release it
    // makes new ones.
    if (!m_cheats)
        m_cheats = new agCheatManager(hub);
    if (!m_arrival)
        m_arrival = new agUnitArrival(hub);
}

void agGameManager::Release()
{
    if (m_arrival)
    {
        m_arrival->SetHub(nullptr);
        delete m_arrival;
        m_arrival = nullptr;
    }
    delete m_cheats;
    m_cheats = nullptr;
    wmBaseManager::Release();
}

void agGameManager::UpdateStep(const cglSFrameInfo*)
{
    if (m_arrival)
        m_arrival->Update();
}

namespace
{
void RemoveCarriageReturns(kxWString& text)
{
    // Runs from the end, because erasing shifts the characters behind the index, which have been
    // checked already.
    for (int32_t i = text.GetLength() - 1; i >= 0; --i)
        if (text[i] == u'\r')
            text.Erase(i, 1);
}
} // namespace

void agGetLocalizedText(const char* key, kxWString& out)
{
    if (!key)
        key = "&NoName";
    moWidgetManager* widgets = moWidgetManager::s_Get();
    out = kxWString();
    if (!widgets)
        return;
    widgets->GetText(key, out);
    if (out.IsEmpty())
        widgets->GetText("&NoName", out);
    RemoveCarriageReturns(out);
}

const kxWString* agGetLocalizedTextRef(const char* key)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    kxWString* text = widgets ? widgets->GetText(key) : nullptr;
    if (text)
        RemoveCarriageReturns(*text);
    return text;
}
