/*
 * Moves property text to and from an INI file, for the typed properties to format and parse. Reads
 * test for the key before touching the output; writes first need an editable file.
 */
#include "WORLD/WorldBase/wbPropertyIni.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxIniEditable.h"
#include "WORLD/WorldBase/wpProperty.h"

bool wbIniHasKey(kxINI* ini, const wpProperty& property)
{
    return ini && ini->FindValueInHeritage(property.GetGroup(), property.GetName());
}

bool wbIniReadText(kxINI* ini, const wpProperty& property, const kxString& currentText, kxString& out)
{
    if (!wbIniHasKey(ini, property))
        return false;
    // Callers may pass one string as both currentText and out, because the default is used before
    // out is assigned.
    ini->GetValue(property.GetGroup(), property.GetName(), currentText.GetText());
    out = ini->GetLastValue();
    return true;
}

bool wbIniWriteText(kxINI* ini, const wpProperty& property, const kxString& text)
{
    // A null ini casts to null and so takes the same reported failure.
    kxIniEditable* editable = dynamic_cast<kxIniEditable*>(ini);
    if (!editable)
    {
        kxERROR(kxERR_FAILED, "Property %s.%s written to a file that cannot be edited", property.GetGroup(),
                property.GetName());
        return false;
    }
    editable->SetValue(kxString(property.GetGroup()), kxString(property.GetName()), text);
    return true;
}
