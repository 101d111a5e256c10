#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qx
{

    /** Names the MIDI message that steps through presets: a note, a program change, or a controller
    with the way its values behave. Value type; header-only, so the core can hold one without
    linking the preset library. Any thread; toString and fromString allocate. */
    struct MidiPresetTrigger
    {
        enum Kind
        {
            none = 0,
            note = 1,
            program = 2,
            controller = 3
        };
        enum Mode
        {
            expr = 0,
            foot = 1,
            button127r = 2,
            button0r = 3,
            button127o = 4,
            button0o = 5
        };

        /** What a matching message means. */
        struct Result
        {
            int value = -1;         // the controller value, or -1
            float position = -1.0f; // the position between low and high, or -1
            bool press = false;
            bool release = false;
        };

        int kind = none;
        int number = 0;
        int mode = expr;

        void clear() noexcept
        {
            kind = none;
            number = 0;
            mode = expr;
        }
        void setNone() noexcept { clear(); }
        void setNote (int n) noexcept
        {
            kind = note;
            number = n;
        }
        void setProgram (int n) noexcept
        {
            kind = program;
            number = n;
        }
        void setController (int n, int m) noexcept
        {
            kind = controller;
            number = n;
            mode = m;
        }

        static const char* getModeText (int m) noexcept
        {
            static const char* const texts[] = { "expr", "foot", "button127r", "button0r", "button127o", "button0o" };
            return juce::isPositiveAndBelow (m, 6) ? texts[m] : "";
        }

        juce::String toString() const
        {
            switch (kind)
            {
                case note: return "note;" + juce::String (number);
                case program: return "program;" + juce::String (number);
                case controller: return "cc;" + juce::String (number) + ";" + getModeText (mode);
                default: return "none";
            }
        }

        /** Parses the text form; false (and nothing changed) for an unknown first item. With "cc"
        and an unknown mode text, kind and number are set, the mode is kept and false returned. */
        bool fromString (const juce::String& text)
        {
            juce::StringArray items;
            items.addTokens (text, ";", {});
            const auto first = items[0];

            if (first == "none")
            {
                setNone();
                return true;
            }
            if (first == "note")
            {
                setNote (readInt (items[1]));
                return true;
            }
            if (first == "program")
            {
                setProgram (readInt (items[1]));
                return true;
            }

            if (first == "cc")
            {
                kind = controller;
                number = readInt (items[1]);

                for (int m = 0; m < 6; ++m)
                {
                    if (items[2] == getModeText (m))
                    {
                        mode = m;
                        return true;
                    }
                }

                return false;
            }

            return false;
        }

        /** Whether `message` is this trigger's; fills `result` (when given) with its meaning. */
        bool match (const juce::MidiMessage& message, Result* result, float low, float high) const
        {
            switch (kind)
            {
                case note:
                {
                    if (! (message.isNoteOn (true) || message.isNoteOff (true)) || message.getNoteNumber() != number)
                        return false;

                    if (result != nullptr)
                    {
                        result->value = -1;
                        result->position = -1.0f;
                        result->press = message.isNoteOn (false);
                        result->release = message.isNoteOff (true);
                    }

                    return true;
                }

                case program:
                {
                    if (! message.isProgramChange() || message.getProgramChangeNumber() != number)
                        return false;

                    if (result != nullptr)
                        *result = { -1, -1.0f, true, false };

                    return true;
                }

                case controller:
                {
                    if (! message.isController() || message.getControllerNumber() != number)
                        return false;

                    const auto k = message.getControllerValue();

                    if (result == nullptr)
                        return true;

                    switch (mode)
                    {
                        case expr:
                            result->value = k;
                            result->position = k == 0 ? low : (k == 127 ? high : low + (high - low) * (float) k / 127.0f);
                            result->press = result->release = false;
                            break;
                        case foot:
                            *result = { k, k != 0 ? high : low, true, false };
                            break;
                        case button127r: *result = { -1, -1.0f, k != 0, k == 0 }; break;
                        case button0r: *result = { -1, -1.0f, k == 0, k != 0 }; break;
                        case button127o: *result = { -1, -1.0f, k != 0, false }; break;
                        case button0o: *result = { -1, -1.0f, k == 0, false }; break;
                        default: break;
                    }

                    return true;
                }

                default:
                    return false;
            }
        }

    private:
        /** Optional sign and leading decimal digits; 0 when there are none. */
        static int readInt (const juce::String& text)
        {
            auto t = text.trimStart();
            const bool negative = t.startsWithChar ('-');

            if (negative || t.startsWithChar ('+'))
                t = t.substring (1);

            juce::int64 v = 0;

            for (auto c : t)
            {
                if (c < '0' || c > '9')
                    break;

                v = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), v * 10 + (c - '0'));
            }

            return (int) (negative ? -v : v);
        }
    };

    /** The part of MIDI learn that tells how a learnt controller behaves: looks at the controller
    messages of `controllerNumber` among `messages` (in arrival order) and returns the mode
    (MidiPresetTrigger::Mode) they suggest. The core's MIDI learner (qx::MidiLearner) answers its
    detectControllerMode with this. */
    inline int detectControllerMode (int controllerNumber, const juce::Array<juce::MidiMessage>& messages)
    {
        juce::Array<int> values;
        juce::SortedSet<int> distinct;

        for (const auto& m : messages)
        {
            if (! m.isController() || m.getControllerNumber() != controllerNumber)
                continue;

            values.add (m.getControllerValue());
            distinct.add (m.getControllerValue());

            if (distinct.size() > 2)
                return MidiPresetTrigger::expr;
        }

        if (distinct.size() == 1)
            return distinct[0] == 0 ? MidiPresetTrigger::button0o : MidiPresetTrigger::button127o;

        if (values.size() < 4)
            return MidiPresetTrigger::foot;

        const auto x = values[0], y = values[1];

        if (x != 0 && y == 0)
            return MidiPresetTrigger::button127r;
        if (x == 0 && y != 0)
            return MidiPresetTrigger::button0r;
        return x != 0 ? MidiPresetTrigger::button127o : MidiPresetTrigger::button0o;
    }

}
