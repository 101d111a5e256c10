/*
 * Runs a learn window without blocking and reads the trigger from the captures once it closes.
 * Control passes from runModal() through the runner's callback to finish(), while captureMessage()
 * fills the list in between.
 */
#include "framework/core/MidiLearner.h"
#include "framework/ui/DialogRunner.h"

namespace qx
{
    int MidiLearner::detectControllerMode (int controllerNumber, const juce::Array<juce::MidiMessage>& messages)
    {
        // The qualifier is needed: the plain name would find this member and recurse.
        return qx::detectControllerMode (controllerNumber, messages);
    }

    void MidiLearner::runModal (juce::Component& windowToRun, std::function<void (int)> onFinished)
    {
        window = &windowToRun;
        learning = true;
        captured.clearQuick();
        trigger.setNone();

        // A run started before this one finished must not end this one.
        const auto thisRun = ++runId;

        // Expires with the learner, so the callback can test it before touching any member.
        std::weak_ptr<bool> token (alive);

        DialogRunner::get().runModal (windowToRun, [this, token, thisRun, onFinished] (int result)
                                      {
            // If run 2 starts during run 1, runId is 2 and run 1's result is dropped, its
            // onFinished uncalled.
            if (token.lock() != nullptr && thisRun == runId)
                finish (result, onFinished); });
    }

    void MidiLearner::finish (int result, const std::function<void (int)>& onFinished)
    {
        if (window != nullptr)
            window->setVisible (false);

        learning = false;

        for (const auto& m : captured)
        {
            if (m.isNoteOn (false))
            {
                trigger.setNote (m.getNoteNumber());
                break;
            }

            if (m.isProgramChange())
            {
                trigger.setProgram (m.getProgramChangeNumber());
                break;
            }

            if (m.isController())
            {
                trigger.setController (m.getControllerNumber(), detectControllerMode (m.getControllerNumber(), captured));
                break;
            }
        }

        // Called last, so the callback sees the new trigger and may start another run.
        if (onFinished != nullptr)
            onFinished (result);
    }

    void MidiLearner::captureMessage (const juce::MidiMessage& message)
    {
        captured.add (message);
    }
}
