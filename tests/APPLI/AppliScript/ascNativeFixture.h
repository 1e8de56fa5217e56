#pragma once
// A created game in which test scripts call the natives: compiles "<type> Probe() { <body> }" and
// calls it, and finds a native's reports whether or not the script's position follows them.
#include "CORE/CoreScript/cscScript.h"
#include "tests/APPLI/AppliMain/amaControllerFixture.h"

#include <string>

class ascNativeFixture : public amaControllerFixture
{
protected:
    void CompileText(const std::string& text)
    {
        static int serial = 0;
        const std::string path = "Data/Script/native" + std::to_string(++serial) + ".scp";
        WriteFile(path, text);
        ASSERT_TRUE(cscScript::s_Get()->Compile(kxString(path.c_str())));
    }
    int32_t Probe(const std::string& body)
    {
        CompileText("s32 Probe()\n{\n" + body + "\n}\n");
        cscScript* script = cscScript::s_Get();
        int32_t result = -12345;
        script->CallFunction(script->GetFunction(kxString("Probe")), &result);
        return result;
    }
    float ProbeF(const std::string& body)
    {
        CompileText("f32 ProbeF()\n{\n" + body + "\n}\n");
        cscScript* script = cscScript::s_Get();
        float result = -12345.0f;
        script->CallFunction(script->GetFunction(kxString("ProbeF")), &result);
        return result;
    }
    // Runs the statements of body.
    void Run(const std::string& body) { Probe(body + "\nreturn 0;"); }

    bool Reported(int32_t code, const std::string& text) const
    {
        for (const std::string& report : capture.Texts(code))
            if (report == text || report.rfind(text + " (script '", 0) == 0)
                return true;
        return false;
    }
    size_t ReportCount(int32_t code) const { return capture.Texts(code).size(); }
    static int32_t Uid(const aenEntity* entity) { return static_cast<int32_t>(entity->GetUID()); }
};
