#pragma once

#include "framework/ui/DialogRunner.h"
#include "product/editor/family/FensDialogs.h"

#include <gtest/gtest.h>

#include <deque>

namespace rxb2test
{
    /** Answers the family's alert windows at once and records them as "title|message|buttons"
        (buttons joined by "/"). Each window takes the next queued button index (then
        `defaultButton`: 0 is the first button); a window with a text field first gets the next
        queued text, and with no text queued it is cancelled (its last button). */
    struct ScriptedAlerts : public qx::DialogRunner
    {
        void ask (Icon, const juce::String& title, const juce::String& message, const juce::String& okText,
                  const juce::String& cancelText, std::function<void (bool)> onAnswer) override
        {
            asked.add (title + "|" + message + "|" + okText + "/" + cancelText);
            onAnswer (nextButton() == 0);
        }

        void showMessage (Icon, const juce::String& title, const juce::String& message, const juce::String& buttonText,
                          std::function<void()> onClosed) override
        {
            asked.add (title + "|" + message + "|" + buttonText);
            if (onClosed != nullptr)
                onClosed();
        }

        void runModal (juce::Component& window, std::function<void (int)> onClosed) override
        {
            auto* alert = dynamic_cast<FensAlertWindow*> (&window);
            ASSERT_NE (alert, nullptr) << "not a family alert window";
            asked.add (alert->getName() + "|" + alert->getMessageText() + "|" + alert->getButtonTexts().joinIntoString ("/"));

            auto* field = alert->getNumChildComponents() > 0 ? findField (*alert) : nullptr;
            if (field != nullptr)
            {
                fieldTexts.add (field->getText());
                if (texts.empty())
                {
                    onClosed (alert->getButtonResults().getLast());
                    return;
                }
                field->setText (texts.front(), false);
                texts.pop_front();
            }

            const auto index = juce::jlimit (0, juce::jmax (0, alert->getButtonResults().size() - 1), nextButton());
            onClosed (alert->getButtonResults()[index]);
        }

        /** What was asked since the last call, and forgets it. */
        juce::StringArray take()
        {
            auto a = asked;
            asked.clear();
            return a;
        }

        juce::StringArray asked, fieldTexts;
        std::deque<int> buttons;
        std::deque<juce::String> texts;
        int defaultButton = 0;

    private:
        int nextButton()
        {
            if (buttons.empty())
                return defaultButton;
            const auto b = buttons.front();
            buttons.pop_front();
            return b;
        }

        static juce::TextEditor* findField (juce::Component& c)
        {
            for (auto* child : c.getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                    return editor;
            return nullptr;
        }
    };
}
