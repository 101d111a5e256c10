#pragma once

#include "gui/editor/ParameterWidgetCarers.h"

namespace qx
{
    class PresetDirtyIndicator;

    /** An undo or a redo button: enabled while the core can take that step; a click takes it. */
    class UndoRedoButtonCarer : public PluginWidgetCarer,
                                private juce::Button::Listener
    {
    public:
        UndoRedoButtonCarer (PluginCore& core, juce::Button& button, bool isRedo);
        ~UndoRedoButtonCarer() override;

        void undoHistoryChanged (PluginCore&) override { refresh(); }
        void stateLoaded (PluginCore&, int) override { refresh(); }
        void updateWidget() override;

    private:
        void buttonClicked (juce::Button*) override;

        juce::Button& button;
        bool isRedo;
    };

    /** A label showing the current preset's name, optionally after its bank's name. */
    class CurrentPresetNameDisplayCarer : public PluginWidgetCarer
    {
    public:
        CurrentPresetNameDisplayCarer (PluginCore& core, juce::Label& label);

        void stateLoaded (PluginCore&, int) override { refresh(); }
        void presetSourceChanged (PluginCore&) override { refresh(); }
        void updateWidget() override;

        void setShowBankName (bool shouldShowBankName);

    private:
        juce::Label& label;
        bool showBankName = false;
        juce::String separator { " - " };
    };

    /** The unsaved-changes mark: visible exactly while the core's state is dirty. */
    class CurrentPresetDirtyIndicatorCarer : public PluginWidgetCarer
    {
    public:
        CurrentPresetDirtyIndicatorCarer (PluginCore& core, PresetDirtyIndicator& indicator);

        void dirtyChanged (PluginCore&) override { refresh(); }
        void updateWidget() override;

    private:
        PresetDirtyIndicator& indicator;
    };
}
