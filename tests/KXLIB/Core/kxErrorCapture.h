#pragma once
// Test helper: while alive, routes reports of the given codes (and of every unregistered code, through
// the default handler) of the global error registry to a list, then puts the previous handlers back.
// Codes given by name should be registered ones (an unregistered one comes back registered).
#include "KXLIB/Core/kxError.h"

#include <string>
#include <vector>

struct kxCapturedReport
{
    int32_t code;
    std::string name;
    std::string file;
    int32_t line;
    std::string text;
};

class kxErrorCapture
{
public:
    explicit kxErrorCapture(std::initializer_list<int32_t> codes = {})
    {
        kxErrorRegistry* registry = kxGetErrorRegistry();
        s_reports().clear();
        m_previousDefault = registry->SetDefaultCallback(&Handler);
        for (int32_t code : codes)
        {
            kxErrorEntry entry;
            registry->Lookup(code, &entry);
            m_saved.push_back(entry);
            registry->Register(code, entry.name, &Handler);
        }
    }
    ~kxErrorCapture()
    {
        kxErrorRegistry* registry = kxGetErrorRegistry();
        registry->SetDefaultCallback(m_previousDefault);
        for (const kxErrorEntry& e : m_saved)
            registry->Register(e.code, e.name, e.handler);
        s_reports().clear();
    }
    kxErrorCapture(const kxErrorCapture&) = delete;
    kxErrorCapture& operator=(const kxErrorCapture&) = delete;

    const std::vector<kxCapturedReport>& Reports() const { return s_reports(); }
    void Clear() { s_reports().clear(); }

    // Texts of the captured reports of one code, in the order they came.
    std::vector<std::string> Texts(int32_t code) const
    {
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : s_reports())
            if (r.code == code)
                texts.push_back(r.text);
        return texts;
    }
    // True when a report of that code with exactly that text came.
    bool Has(int32_t code, const std::string& text) const
    {
        for (const kxCapturedReport& r : s_reports())
            if (r.code == code && r.text == text)
                return true;
        return false;
    }

private:
    static std::vector<kxCapturedReport>& s_reports()
    {
        static std::vector<kxCapturedReport> reports;
        return reports;
    }
    static bool Handler(kxErrorReport* r)
    {
        s_reports().push_back({r->code, r->name ? r->name : "", r->file ? r->file : "", r->line, r->text});
        return true;
    }

    kxErrorHandler m_previousDefault = nullptr;
    std::vector<kxErrorEntry> m_saved;
};
