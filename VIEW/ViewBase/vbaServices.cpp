#include "VIEW/ViewBase/vbaServices.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

#include <string>

vbaServices::vbaServices() : m_inputOwner(nullptr), m_eventStack(nullptr), m_worldManager(nullptr) {}

vbaServices::~vbaServices()
{
    delete m_eventStack;
    if (s_instance == this)
        s_instance = nullptr;
}

bool vbaServices::Create()
{
    s_instance = this;
    if (!m_eventStack)
        m_eventStack = new vbaInterfaceEventStack;
    return true;
}

namespace
{
kxWString s_player;
kxWString s_starFirst;
kxWString s_starLast;

void ReplaceAll(std::u16string& text, const std::u16string& tag, const kxWString& value)
{
    const std::u16string with(value.GetText() ? value.GetText() : u"", value.GetLength());
    for (size_t at = text.find(tag); at != std::u16string::npos; at = text.find(tag, at + with.size()))
        text.replace(at, tag.size(), with);
}
} // namespace

void vbaServices::s_SetTagValues(const kxWString& player, const kxWString& starFirst, const kxWString& starLast)
{
    s_player = player;
    s_starFirst = starFirst;
    s_starLast = starLast;
}

void vbaServices::s_ReplaceTextTags(kxWString& text)
{
    if (text.GetLength() == 0)
        return;
    std::u16string work(text.GetText(), text.GetLength());
    ReplaceAll(work, u"@@PLAYER_NAME", s_player);
    ReplaceAll(work, u"@@STAR_FIRST_NAME", s_starFirst);
    ReplaceAll(work, u"@@STAR_LAST_NAME", s_starLast);
    text = work.c_str();
}
