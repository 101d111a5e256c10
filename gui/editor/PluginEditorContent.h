#pragma once

#include "framework/util/TapDetector.h"
#include "gui/editor/PluginSimpleEditorContent.h"
#include "gui/editor/PresetManagerView.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ProSlider.h"
#include "gui/widgets/TextEditors.h"

#include <functional>
#include <memory>

namespace qx
{
    class AbstractSpriteComponent;
    struct LabelStyle;

    //==============================================================================
    // The tags a generic content writes into its widgets' properties. Each read answers false
    // and leaves its output alone when the property is absent.
    namespace controlTypes
    {
        inline constexpr const char* slider = "pSlider";
        inline constexpr const char* button = "pButton";
        inline constexpr const char* tally = "pTally";
        inline constexpr const char* toggle = "pSwitch";
        inline constexpr const char* radio = "pRadio";
        inline constexpr const char* syncSwitch = "pSyncSwitch";
        inline constexpr const char* tap = "pTap";
        inline constexpr const char* display = "pDisplay";
        inline constexpr const char* editor = "pEditor";
        inline constexpr const char* combo = "pCombo";
        inline constexpr const char* sprite = "pSprite";
    }

    bool readControlType (const juce::Component& component, juce::String& type);
    void setControlType (juce::Component& component, const juce::String& type);
    bool readRadioIndex (const juce::Component& component, int& index);
    void setRadioIndex (juce::Component& component, int index);
    bool readEventValue (const juce::Component& component, double& value);
    void writeEventValue (juce::Component& component, double value);

    /** The control type, then the key's text form, joined with ";". */
    juce::String makeControlIdentifier (const juce::String& controlType, const ParameterKey& key);
    /** "pRadio", the key's text form and the radio index, joined with ";". */
    juce::String makeRadioIdentifier (const ParameterKey& key, int radioIndex);

    //==============================================================================
    /** An editor content that binds widgets to parameters through tags rather than carers: its
        factories make widgets tagged with a control type and a parameter key, it listens to all
        of them and routes every user action through the tags to the core; a subclass finds its
        widgets by key in the look-up hooks and refreshes them with the updaters. Four mouse
        helpers add gestures, temporary text editors, fading tap buttons and right-click hooks.
        A preset manager panel the subclass shows can be kept up to date with the core's dirty
        flag and preset source. Message thread only. */
    class PluginEditorContent : public PluginSimpleEditorContent,
                                public juce::Slider::Listener,
                                public juce::Button::Listener,
                                public juce::TextEditor::Listener,
                                public juce::ComboBox::Listener
    {
    public:
        class SwitchOrButtonBeginEndChangeHelper;
        class ParameterEditorVisibilityHelper;
        class ParameterTapButtonVisibilityHelper;
        class ParameterControlRightClickHelper;

        PluginEditorContent (PluginCore& core, const Options& options);
        explicit PluginEditorContent (PluginCore& core);
        ~PluginEditorContent() override;

        //==============================================================================
        // Look-up hooks (none by default).
        virtual juce::Slider* findSlider (const ParameterKey&) { return nullptr; }
        virtual TallyButton* findTallyButton (const ParameterKey&) { return nullptr; }
        virtual juce::Button* findSwitch (const ParameterKey&) { return nullptr; }
        virtual juce::Button* findSyncSwitch (const ParameterKey&) { return nullptr; }
        virtual juce::Button* findRadioButton (const ParameterKey&, int /*stateIndex*/) { return nullptr; }
        virtual juce::Label* findDisplay (const ParameterKey&) { return nullptr; }
        virtual bool showsDisplayWhileDragging (const ParameterKey&) { return false; }
        virtual juce::TextEditor* findTextEditor (const ParameterKey&) { return nullptr; }
        virtual bool hasTextEditor (const ParameterKey&) { return false; }
        virtual juce::Component* findTapButton (const ParameterKey&) { return nullptr; }
        virtual bool hasTapButton (const ParameterKey&) { return false; }
        virtual juce::ComboBox* findComboBox (const ParameterKey&) { return nullptr; }
        virtual AbstractSpriteComponent* findSprite (const ParameterKey&) { return nullptr; }
        virtual void tempoChanged() {}
        /** Bus layout and sample rate changes. */
        virtual void layoutChanged() {}
        /** The undo history changed, and at the end of every state load. */
        virtual void historyChanged() {}
        /** Every value and sync change of a parameter. */
        virtual void updateParameterWidgets (const ParameterKey& key) = 0;
        virtual void contentIdle() {}
        virtual void parameterControlRightClicked (juce::Component&, const ParameterKey&) {}

        //==============================================================================
        // Core notifications.
        void bpmChanged (PluginCore&) override { tempoChanged(); }
        void busesLayoutChanged (PluginCore&) override { layoutChanged(); }
        void sampleRateChanged (PluginCore&) override { layoutChanged(); }
        void undoHistoryChanged (PluginCore&) override { historyChanged(); }
        void parameterValueChanged (PluginCore&, const ParameterKey& key) override { updateParameterWidgets (key); }
        void parameterSyncChanged (PluginCore&, const ParameterKey& key) override { updateParameterWidgets (key); }
        void dirtyChanged (PluginCore&) override;
        void presetSourceChanged (PluginCore&) override;
        /** The refresh, the tap button hidden, the preset manager panel told the preset source
            (not after a load of the undo form, mode 2), then historyChanged(). */
        void stateLoaded (PluginCore&, int mode) override;

        /** The preset manager panel kept up to date with the core; null unless a subclass set one. */
        PresetManagerView* getPresetManagerComponent() const noexcept { return presetManagerComponent.get(); }

        //==============================================================================
        // Factories: each widget is tagged and listened to; the caller owns and places it.
        ProSlider* createSlider (const juce::String& name, const ParameterKey& key, const ProSlider::Settings& settings);
        juce::ComboBox* createComboBox (const juce::String& name, const ParameterKey& key);
        RichTextButton* createTapButton (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings);
        std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& name, const ParameterKey& key, const TextEditorSettings& settings);
        juce::Label* createDisplay (const juce::String& name, const ParameterKey& key, const LabelStyle& style);
        RichTextButton* createRadioButton (const juce::String& name, const ParameterKey& key, int radioIndex, const ButtonSettings& settings);
        RichTextButton* createSyncSwitch (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings);
        /** A juce::ToggleButton without settings, else a rich text button. */
        juce::Button* createSwitch (const juce::String& name, const ParameterKey& key, const ButtonSettings* settings);
        /** Null when there are no process-wide resources to take its sprite from. */
        TallyButton* createTallyButton (const juce::String& name, const ParameterKey& key);
        RichTextButton* createButton (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings);

        //==============================================================================
        // Updaters (each does nothing when its hook finds no widget).
        void updateSlider (const ParameterKey& key);
        void updateTallyButton (const ParameterKey& key);
        void updateSwitch (const ParameterKey& key, bool withText);
        void updateSyncSwitch (const ParameterKey& key);
        void updateRadioButtons (const ParameterKey& key);
        void updateDisplay (const ParameterKey& key, bool valueTextFlag);
        void updateTextEditor (const ParameterKey& key);
        void updateComboBox (const ParameterKey& key);
        void updateSprite (const ParameterKey& key);

        //==============================================================================
        // Widget callbacks.
        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void comboBoxChanged (juce::ComboBox*) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void buttonClicked (juce::Button*) override;

        /** Where the tap detector takes the time of a tap (ms); the system clock when empty. */
        void setTapClock (std::function<juce::int64()> clock) { tapClock = std::move (clock); }
        const ParameterKey& getLastTapKey() const noexcept { return lastTapKey; }

        SwitchOrButtonBeginEndChangeHelper& getGestureHelper() noexcept { return *gestureHelper; }
        ParameterEditorVisibilityHelper& getEditorHelper() noexcept { return *editorHelper; }
        ParameterTapButtonVisibilityHelper& getTapButtonHelper() noexcept { return *tapHelper; }
        ParameterControlRightClickHelper& getRightClickHelper() noexcept { return *rightClickHelper; }

    protected:
        /** From now on `view` (not owned; null: none) shows the dirty flag while the core's
            state is dirty and follows the preset source. It is not brought up to date here: a
            panel starts from the core's state itself. */
        void setPresetManagerComponent (PresetManagerView* view) noexcept { presetManagerComponent = view; }

    private:
        void tag (juce::Component& component, const juce::String& type, const ParameterKey& key);
        void showPresetSource();
        PluginSetup* setupFor (const ParameterKey& key) const;
        void tapTempo (juce::Button& button, const ParameterKey& key);

        std::unique_ptr<SwitchOrButtonBeginEndChangeHelper> gestureHelper;
        std::unique_ptr<ParameterEditorVisibilityHelper> editorHelper;
        std::unique_ptr<ParameterTapButtonVisibilityHelper> tapHelper;
        std::unique_ptr<ParameterControlRightClickHelper> rightClickHelper;
        std::unique_ptr<TapDetector> tapDetector;
        std::function<juce::int64()> tapClock;
        ParameterKey lastTapKey;
        juce::WeakReference<PresetManagerView> presetManagerComponent;

        JUCE_DECLARE_NON_COPYABLE (PluginEditorContent)
    };

    //==============================================================================
    /** A left press on a tagged component opens its parameter's gesture, the release closes it. */
    class PluginEditorContent::SwitchOrButtonBeginEndChangeHelper : public juce::MouseListener
    {
    public:
        explicit SwitchOrButtonBeginEndChangeHelper (PluginCore& c) : core (c) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        PluginCore& core;
    };

    /** A left double click on a tagged component with a text editor shows that editor with the
        keyboard focus; return, escape, a click outside it, losing the focus or its deletion hide
        it again. */
    class PluginEditorContent::ParameterEditorVisibilityHelper : public juce::MouseListener,
                                                                 private juce::TextEditor::Listener,
                                                                 private juce::ComponentListener
    {
    public:
        explicit ParameterEditorVisibilityHelper (PluginEditorContent& o);
        ~ParameterEditorVisibilityHelper() override;

        void mouseDoubleClick (const juce::MouseEvent&) override;
        juce::TextEditor* getShownEditor() const noexcept { return shown; }
        void hideShownEditor();

    private:
        class DesktopClicks;

        void textEditorReturnKeyPressed (juce::TextEditor&) override { hideShownEditor(); }
        void textEditorEscapeKeyPressed (juce::TextEditor&) override { hideShownEditor(); }
        void textEditorFocusLost (juce::TextEditor&) override { hideShownEditor(); }
        void componentBeingDeleted (juce::Component&) override;
        void desktopClick (const juce::MouseEvent&);

        PluginEditorContent& owner;
        juce::TextEditor* shown = nullptr;
        std::unique_ptr<DesktopClicks> desktopClicks;
    };

    /** While the mouse rests over a tagged component with a tap button, that button is shown;
        half a second after the mouse has left it, it fades out. */
    class PluginEditorContent::ParameterTapButtonVisibilityHelper : public juce::MouseListener,
                                                                    private juce::Timer
    {
    public:
        static constexpr int checkIntervalMs = 500;
        static constexpr int fadeMs = 500;

        explicit ParameterTapButtonVisibilityHelper (PluginEditorContent& o) : owner (o) {}
        ~ParameterTapButtonVisibilityHelper() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        juce::Component* getShownButton() const noexcept { return shownButton.getComponent(); }
        const ParameterKey& getShownKey() const noexcept { return shownKey; }
        /** Hides the shown button at once (no fade). */
        void hideNow();
        /** One check of the timer: fades the button out when the mouse no longer rests over a
            component of its key. */
        void check (juce::Component* underMouse);

    private:
        void timerCallback() override;
        void fadeOut (juce::Component& button);

        PluginEditorContent& owner;
        juce::Component::SafePointer<juce::Component> shownButton;
        ParameterKey shownKey;
        juce::ComponentAnimator animator;
    };

    /** A right-button release inside a tagged component calls the content's hook. */
    class PluginEditorContent::ParameterControlRightClickHelper : public juce::MouseListener
    {
    public:
        explicit ParameterControlRightClickHelper (PluginEditorContent& o) : owner (o) {}
        void mouseUp (const juce::MouseEvent&) override;

    private:
        PluginEditorContent& owner;
    };
}
