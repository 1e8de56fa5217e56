#pragma once
// The common part of the integer properties whose INI form goes through the key's text (U8, S8, U16,
// U32): text form "%d" of the value taken as a signed 32-bit integer (so U32 3000000000 prints
// "-1294967296"), parsing with atoi wrapping and truncated to the width, INI read as that text and
// written as the text form. The concrete classes add their constructor and Clone.
#include "WORLD/WorldBase/wbBasicProperty.h"
#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

template <class T>
class wbTextIntProperty : public wbBasicProperty<T>
{
public:
    bool ReadWriteINI(kxINI* ini, bool write) override
    {
        kxString text;
        ToString(&text);
        if (write)
            return wbIniWriteText(ini, *this, text);
        if (!wbIniReadText(ini, *this, text, text))
            return false;
        this->SetRaw(static_cast<T>(wbParseInt(text.GetText())));
        return true;
    }
    void ToString(kxString* out) const override // "%d" of the value as a signed 32-bit integer
    {
        out->Clear();
        wbAppendInt(*out, static_cast<int32_t>(*this->m_value));
    }
    bool FromString(const kxString* text) override // atoi of the text, truncated to the width; true
    {
        this->SetValue(static_cast<T>(wbParseInt(text ? text->GetText() : nullptr)));
        return true;
    }

protected:
    using wbBasicProperty<T>::wbBasicProperty;
};
