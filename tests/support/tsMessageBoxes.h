#pragma once
// Stands in for the player in front of message boxes: while it lives, every box is taken by it, which
// writes down what the box shows and answers with the next of its scripted answers (the box's default
// once they are used up). Main thread only, one at a time.
#include "PLATFORM/System/plMessageBox.h"

#include <string>
#include <utility>
#include <vector>

class tsMessageBoxes
{
public:
    struct Box
    {
        std::string caption;
        std::string text;
        int buttons;
        int icon;
        int defaultAnswer;
    };

    explicit tsMessageBoxes(std::vector<int> answers = {}) : m_answers(std::move(answers))
    {
        m_previous = plSetMessageBoxAnswerer(&Answer, this);
    }
    ~tsMessageBoxes() { plSetMessageBoxAnswerer(m_previous, nullptr); }
    tsMessageBoxes(const tsMessageBoxes&) = delete;
    tsMessageBoxes& operator=(const tsMessageBoxes&) = delete;

    const std::vector<Box>& Shown() const { return m_shown; }

private:
    static int Answer(const plMessageBoxRequest& request, void* user)
    {
        auto* self = static_cast<tsMessageBoxes*>(user);
        self->m_shown.push_back({request.caption, request.text, request.buttons, request.icon, request.defaultAnswer});
        if (self->m_next < self->m_answers.size())
            return self->m_answers[self->m_next++];
        return request.defaultAnswer;
    }

    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<Box> m_shown;
    plMessageBoxAnswerer m_previous = nullptr;
};
