#pragma once

#include "presets/database/MidiPresetTrigger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qx
{
    /** Records MIDI while a learn window is open and turns the first usable message into a MIDI
        preset trigger: a note-on (velocity above 0), a program change, or a controller with the
        behaviour its captured values suggest.

        The window runs through the process-wide qx::DialogRunner (no modal loop): runModal
        returns at once and the learning ends when the runner reports the window's result.
        Message thread only (the core drains host MIDI there). */
    class MidiLearner
    {
    public:
        MidiLearner() = default;

        /** Starts learning with the window (not owned; it must outlive the run): empties the
            captures, sets the trigger to none and runs the window. When it closes, the window is
            hidden, learning stops, the trigger is taken from the captures and `onFinished` (may
            be empty) receives the window's result. */
        void runModal (juce::Component& window, std::function<void (int)> onFinished = {});

        /** Appends a copy of the message; the core calls it for host MIDI while learning. */
        void captureMessage (const juce::MidiMessage& message);

        bool isLearning() const noexcept { return learning; }
        bool hasCapturedMessages() const noexcept { return ! captured.isEmpty(); }
        const MidiPresetTrigger& getAssignment() const noexcept { return trigger; }

        /** The mode a controller's captured values suggest (qx::detectControllerMode). */
        static int detectControllerMode (int controllerNumber, const juce::Array<juce::MidiMessage>& messages);

    private:
        void finish (int result, const std::function<void (int)>& onFinished);

        juce::Component::SafePointer<juce::Component> window;
        bool learning = false;
        int runId = 0;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true); // the runner may answer after we are gone
        juce::Array<juce::MidiMessage> captured;
        MidiPresetTrigger trigger;

        JUCE_DECLARE_NON_COPYABLE (MidiLearner)
    };
}
