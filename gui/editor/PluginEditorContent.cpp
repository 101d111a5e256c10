/*
 * Connects widgets to plugin parameters in both directions through two tags kept in a widget's
 * properties: a control type and a parameter key. The create methods write the tags and attach
 * this content and some of the mouse helpers as listeners. A user action comes back as a callback,
 * which reads the key from the widget, checks it with setupFor() and edits the core. The other
 * way, the update methods read the current setup and write to the widgets returned by the
 * subclass's find hooks; JUCE controls are written with notifications off, so a refresh does not
 * return as an edit.
 */
#include "gui/editor/PluginEditorContent.h"

#include "framework/core/PluginResources.h"
#include "framework/parameters/Parameter.h"
#include "framework/ui/ComponentUtilities.h"
#include "framework/util/DelimitedList.h"
#include "gui/editor/ParameterWidgetCarers.h"
#include "gui/skin/StuffRepository.h"
#include "gui/widgets/SpriteComponents.h"

namespace qx
{
    namespace
    {
        const juce::Identifier controlTypeProperty ("qx_controlType");
        const juce::Identifier radioIndexProperty ("qx_radioIndex");
        const juce::Identifier eventValueProperty ("qx_eventValue");

        /** The key tagged on the component; empty when either property is missing. */
        ParameterKey keyOf (const juce::Component& component)
        {
            ParameterKey key;
            // Returns a fresh key after a failed read, so whatever the read left in `key` is
            // dropped and callers need only test for an empty parameter name.
            return key.readFromComponent (component) ? key : ParameterKey();
        }

        bool isBoolKind (int kind) noexcept { return kind == Parameter::boolKind || kind == Parameter::engineBoolKind; }
        // A range test, so it depends on the order of the enumerators in Parameter: the state
        // kinds have to stay contiguous from discreteKind to engineListKind. updateSlider() leans
        // on the same order, starting at boolKind.
        bool isStateKind (int kind) noexcept { return kind >= Parameter::discreteKind && kind <= Parameter::engineListKind; }
    }

    bool readControlType (const juce::Component& component, juce::String& type)
    {
        const auto* value = component.getProperties().getVarPointer (controlTypeProperty);

        if (value == nullptr)
            return false;

        type = value->toString();
        return true;
    }

    void setControlType (juce::Component& component, const juce::String& type)
    {
        component.getProperties().set (controlTypeProperty, type);
    }

    bool readRadioIndex (const juce::Component& component, int& index)
    {
        // Looked up by pointer because 0 is a valid radio index: an absent tag has to stay
        // distinguishable from a stored 0.
        const auto* value = component.getProperties().getVarPointer (radioIndexProperty);

        if (value == nullptr)
            return false;

        index = (int) *value;
        return true;
    }

    void setRadioIndex (juce::Component& component, int index)
    {
        component.getProperties().set (radioIndexProperty, index);
    }

    bool readEventValue (const juce::Component& component, double& value)
    {
        const auto* stored = component.getProperties().getVarPointer (eventValueProperty);

        if (stored == nullptr)
            return false;

        value = (double) *stored;
        return true;
    }

    void writeEventValue (juce::Component& component, double value)
    {
        component.getProperties().set (eventValueProperty, value);
    }

    // The type is part of the identifier because a parameter's slider, display and text editor
    // share one key and would otherwise get the same text.
    juce::String makeControlIdentifier (const juce::String& controlType, const ParameterKey& key)
    {
        DelimitedList list;
        list.add (controlType);
        list.add (key.toString());
        return list.toString();
    }

    // The index is what tells the buttons of one parameter apart, as they share both type and key.
    juce::String makeRadioIdentifier (const ParameterKey& key, int radioIndex)
    {
        DelimitedList list;
        list.add (controlTypes::radio);
        list.add (key.toString());
        list.addInt (radioIndex);
        return list.toString();
    }

    //==============================================================================
    PluginEditorContent::PluginEditorContent (PluginCore& c)
        : PluginEditorContent (c, Options())
    {
    }

    // The helpers receive a reference to a content still under construction. Their constructors
    // only store it; they must not call the look-up hooks, since the subclass part does not exist
    // yet.
    PluginEditorContent::PluginEditorContent (PluginCore& c, const Options& o)
        : PluginSimpleEditorContent (c, o),
          gestureHelper (std::make_unique<SwitchOrButtonBeginEndChangeHelper> (c)),
          editorHelper (std::make_unique<ParameterEditorVisibilityHelper> (*this)),
          tapHelper (std::make_unique<ParameterTapButtonVisibilityHelper> (*this)),
          rightClickHelper (std::make_unique<ParameterControlRightClickHelper> (*this)),
          tapDetector (std::make_unique<TapDetector>())
    {
    }

    // The subclass part, and any widgets it owned, are already gone here. The clean-up therefore
    // uses no look-up hooks: the tap helper holds its button through a SafePointer, and the editor
    // helper's pointer is cleared by componentBeingDeleted(). JUCE keeps mouse listeners as plain
    // pointers, so a tagged widget must not receive mouse events after this point.
    PluginEditorContent::~PluginEditorContent()
    {
        tapHelper->hideNow();
        gestureHelper.reset();
        editorHelper.reset();
        tapHelper.reset();
        rightClickHelper.reset();
        tapDetector.reset();
    }

    void PluginEditorContent::dirtyChanged (PluginCore& c)
    {
        // The panel is held by a weak reference, so one that was deleted in the meantime reads as
        // null here.
        if (auto* view = presetManagerComponent.get())
            view->setCornerButtonVisible (c.isDirty());
    }

    void PluginEditorContent::presetSourceChanged (PluginCore&)
    {
        showPresetSource();
    }

    void PluginEditorContent::stateLoaded (PluginCore& c, int mode)
    {
        PluginSimpleEditorContent::stateLoaded (c, mode);
        tapHelper->hideNow();

        // An undo or redo step (mode 2) leaves the preset source as it was.
        if (mode != 2)
            showPresetSource();

        historyChanged();
    }

    // Without a current setup the panel keeps what it last showed.
    void PluginEditorContent::showPresetSource()
    {
        auto* view = presetManagerComponent.get();
        const auto* setup = getCore().currentSetup();

        if (view == nullptr || setup == nullptr)
            return;

        view->selectPresetById (setup->getSourcePresetId());
        view->setLoadedPresetText (setup->getSourcePresetName());
    }

    // The common guard of the updaters and widget callbacks: null for an untagged widget (empty
    // name), when the core has no current setup, or when that setup lacks the parameter. Callers
    // can therefore query the returned setup for `key` without testing again.
    PluginSetup* PluginEditorContent::setupFor (const ParameterKey& key) const
    {
        if (key.getParameterName().isEmpty())
            return nullptr;

        auto* setup = getCore().currentSetup();
        return setup != nullptr && setup->hasParameter (key) ? setup : nullptr;
    }

    //==============================================================================
    void PluginEditorContent::tag (juce::Component& component, const juce::String& type, const ParameterKey& key)
    {
        // Both tags matter: buttonClicked() chooses its action by the type, while the callbacks
        // and mouse helpers find the parameter by the key.
        setControlType (component, type);
        key.writeToComponent (component);
    }

    // The editor helper opens the parameter's text editor on a double click, and the tap helper
    // brings up its tap button on hover. The gesture helper is left out because
    // sliderDragStarted() and sliderDragEnded() already open and close the gesture; adding it
    // would nest a second one.
    ProSlider* PluginEditorContent::createSlider (const juce::String& name, const ParameterKey& key, const ProSlider::Settings& settings)
    {
        auto* slider = new ProSlider (name, settings);
        tag (*slider, controlTypes::slider, key);
        slider->addListener (this);
        slider->addMouseListener (editorHelper.get(), false);
        slider->addMouseListener (tapHelper.get(), false);
        slider->addMouseListener (rightClickHelper.get(), false);
        return slider;
    }

    // Has no gesture helper, as comboBoxChanged() wraps its single edit in a gesture of its own.
    juce::ComboBox* PluginEditorContent::createComboBox (const juce::String& name, const ParameterKey& key)
    {
        auto* combo = new juce::ComboBox (name);
        tag (*combo, controlTypes::combo, key);
        combo->addListener (this);
        combo->addMouseListener (rightClickHelper.get(), true);
        return combo;
    }

    // The tap helper listens to the tap button too: moving from the slider onto the button counts
    // as entering a component of the same key, which restarts the countdown and undoes a fade
    // already under way.
    RichTextButton* PluginEditorContent::createTapButton (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings)
    {
        auto* button = createRichTextButton (name, settings);
        tag (*button, controlTypes::tap, key);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (tapHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    // Gets no mouse helpers. When the editor is opened by a double click, the editor helper adds
    // itself as a second text listener for as long as it is shown; this content applies the number
    // on return, the helper hides the editor.
    std::unique_ptr<juce::TextEditor> PluginEditorContent::createTextEditor (const juce::String& name, const ParameterKey& key, const TextEditorSettings& settings)
    {
        auto editor = createTextEditorFromSettings (name, settings);
        tag (*editor, controlTypes::editor, key);
        editor->addListener (this);
        return editor;
    }

    // The editor helper makes a double click on the display open the text editor with the same
    // key. The content does not listen to the label, so the label itself never edits the
    // parameter.
    juce::Label* PluginEditorContent::createDisplay (const juce::String& name, const ParameterKey& key, const LabelStyle& style)
    {
        auto* label = createLabel (name, style);
        tag (*label, controlTypes::display, key);
        label->addMouseListener (editorHelper.get(), false);
        label->addMouseListener (rightClickHelper.get(), false);
        return label;
    }

    RichTextButton* PluginEditorContent::createRadioButton (const juce::String& name, const ParameterKey& key, int radioIndex, const ButtonSettings& settings)
    {
        auto* button = createRichTextButton (name, settings);
        tag (*button, controlTypes::radio, key);
        // buttonClicked() sends this index to the core, so it has to equal the parameter's state
        // index for which findRadioButton() returns this button.
        setRadioIndex (*button, radioIndex);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    // Its type sends the click to setParameterSynced() instead of a value change, so the switch
    // can share its key with the slider of the same parameter.
    RichTextButton* PluginEditorContent::createSyncSwitch (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings)
    {
        auto* button = createRichTextButton (name, settings);
        tag (*button, controlTypes::syncSwitch, key);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    juce::Button* PluginEditorContent::createSwitch (const juce::String& name, const ParameterKey& key, const ButtonSettings* settings)
    {
        // The casts give both branches the common type juce::Button*, which the conditional
        // operator needs.
        juce::Button* button = settings != nullptr ? static_cast<juce::Button*> (createRichTextButton (name, *settings))
                                                   : static_cast<juce::Button*> (new juce::ToggleButton (name));
        tag (*button, controlTypes::toggle, key);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    TallyButton* PluginEditorContent::createTallyButton (const juce::String& name, const ParameterKey& key)
    {
        auto* repository = PluginResources::findStuffRepository();

        if (repository == nullptr)
            return nullptr;

        auto* button = new TallyButton (name, *repository);
        // The sprite covers part of the button but carries no tags. Keeping clicks away from the
        // children makes the button itself the event component, so the helpers find its key.
        button->setInterceptsMouseClicks (true, false);
        button->getSpriteComponent().setInterceptsMouseClicks (false, false);
        tag (*button, controlTypes::tally, key);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    // For an event parameter the caller must also store a value with writeEventValue(); without
    // one, buttonClicked() ignores the click.
    RichTextButton* PluginEditorContent::createButton (const juce::String& name, const ParameterKey& key, const ButtonSettings& settings)
    {
        auto* button = createRichTextButton (name, settings);
        tag (*button, controlTypes::button, key);
        button->addListener (this);
        button->addMouseListener (gestureHelper.get(), false);
        button->addMouseListener (rightClickHelper.get(), false);
        return button;
    }

    //==============================================================================
    void PluginEditorContent::updateSlider (const ParameterKey& key)
    {
        auto* slider = findSlider (key);
        auto* setup = setupFor (key);

        if (slider == nullptr || setup == nullptr)
            return;

        // The end points stay as the slider's creator set them; only the interval is adjusted
        // below. They have to be in normalised units, because values pass between slider and core
        // unscaled.
        const auto minimum = slider->getMinimum(), maximum = slider->getMaximum();
        const auto kind = setup->getParameterKind (key);
        const auto n = setup->getParameterNumStates (key);
        // n states span n - 1 steps: a range of 0 to 1 with 5 states gives 0.25. A single state
        // would divide by zero, so it falls back to 0, which JUCE treats as no snapping.
        const auto steps = n > 1 ? (maximum - minimum) / (n - 1) : 0.0;

        // The continuous kinds are tested first, ahead of the range comparison. A syncable
        // parameter snaps to steps only while synced, which is why a sync change has to refresh
        // the slider as well. Any other kind keeps the slider's present interval.
        if (kind == Parameter::engineContinuousKind || kind == Parameter::floatKind)
            slider->setRange (minimum, maximum, 0.0);
        else if (kind >= Parameter::boolKind && kind <= Parameter::engineListKind)
            slider->setRange (minimum, maximum, steps);
        else if (kind == Parameter::engineSyncableKind)
            slider->setRange (minimum, maximum, setup->isParameterSynced (key) ? steps : 0.0);

        // Set after the range, because JUCE snaps a new value to the interval in force at that
        // moment.
        slider->setValue (setup->getParameterNormalisedValue (key), juce::dontSendNotification);
        // A pro slider resets by its own rules; a plain JUCE slider through JUCE's.
        if (auto* pro = dynamic_cast<ProSlider*> (slider))
            pro->setDoubleClickDefault (setup->getParameterDefaultNormalisedValue (key));
        else
            slider->setDoubleClickReturnValue (true, setup->getParameterDefaultNormalisedValue (key));
    }

    void PluginEditorContent::updateTallyButton (const ParameterKey& key)
    {
        auto* tally = findTallyButton (key);
        auto* setup = setupFor (key);

        // The tally shows the state index, the same number buttonClicked() sends back from it.
        if (tally != nullptr && setup != nullptr)
            tally->setValue (setup->getParameterIndexValue (key));
    }

    void PluginEditorContent::updateSwitch (const ParameterKey& key, bool withText)
    {
        auto* button = findSwitch (key);
        auto* setup = setupFor (key);

        if (button == nullptr || setup == nullptr)
            return;

        button->setToggleState (setup->getParameterBoolValue (key), juce::dontSendNotification);

        if (withText)
            button->setButtonText (setup->getParameterValueText (key, true));
    }

    void PluginEditorContent::updateSyncSwitch (const ParameterKey& key)
    {
        auto* button = findSyncSwitch (key);
        auto* setup = setupFor (key);

        if (button != nullptr && setup != nullptr)
            button->setToggleState (setup->isParameterSynced (key), juce::dontSendNotification);
    }

    void PluginEditorContent::updateRadioButtons (const ParameterKey& key)
    {
        auto* setup = setupFor (key);

        if (setup == nullptr)
            return;

        // Only the button of the current state is touched. The others go off through JUCE's radio
        // group, so the buttons of one parameter need the same non-zero group id and the same
        // parent.
        if (auto* button = findRadioButton (key, setup->getParameterIndexValue (key)))
            button->setToggleState (true, juce::dontSendNotification);
    }

    void PluginEditorContent::updateDisplay (const ParameterKey& key, bool valueTextFlag)
    {
        auto* label = findDisplay (key);
        auto* setup = setupFor (key);

        if (label != nullptr && setup != nullptr)
            label->setText (setup->getParameterValueText (key, valueTextFlag), juce::dontSendNotification);
    }

    void PluginEditorContent::updateTextEditor (const ParameterKey& key)
    {
        auto* editor = findTextEditor (key);
        auto* setup = setupFor (key);

        if (editor != nullptr && setup != nullptr)
            editor->setText (setup->getParameterValueText (key, false), false);
    }

    void PluginEditorContent::updateComboBox (const ParameterKey& key)
    {
        auto* combo = findComboBox (key);
        auto* setup = setupFor (key);

        if (combo == nullptr || setup == nullptr)
            return;

        const auto index = setup->getParameterIndexValue (key);

        // With 3 items only 0 to 2 pass. JUCE would clear the selection for an index outside the
        // list; here the previous selection stays.
        if (juce::isPositiveAndBelow (index, combo->getNumItems()))
            combo->setSelectedItemIndex (index, juce::dontSendNotification);
    }

    void PluginEditorContent::updateSprite (const ParameterKey& key)
    {
        auto* sprite = findSprite (key);
        auto* setup = setupFor (key);

        if (sprite == nullptr || setup == nullptr)
            return;

        const auto index = setup->getParameterIndexValue (key);

        // A state without a frame of its own leaves the last frame showing; 4 frames accept 0 to
        // 3.
        if (juce::isPositiveAndBelow (index, sprite->getNumFrames()))
            sprite->setFrame (index);
    }

    //==============================================================================
    void PluginEditorContent::sliderValueChanged (juce::Slider* slider)
    {
        const auto key = keyOf (*slider);

        // The slider's value is already normalised, so it goes to the core without conversion.
        if (setupFor (key) != nullptr)
            getCore().setParameterNormalisedValue (key, (float) slider->getValue(), true);
    }

    void PluginEditorContent::sliderDragStarted (juce::Slider* slider)
    {
        const auto key = keyOf (*slider);

        if (setupFor (key) == nullptr)
            return;

        // Opened before the first value of the drag arrives, so that the whole drag falls inside
        // one gesture; sliderDragEnded() closes it.
        getCore().beginParameterGesture (key, true);

        if (showsDisplayWhileDragging (key))
        {
            if (auto* display = findDisplay (key))
            {
                display->setVisible (true);
                // False keeps the keyboard focus where it is during the drag.
                display->toFront (false);
            }
        }
    }

    void PluginEditorContent::sliderDragEnded (juce::Slider* slider)
    {
        const auto key = keyOf (*slider);

        if (setupFor (key) == nullptr)
            return;

        getCore().endParameterGesture (key, true);

        if (showsDisplayWhileDragging (key))
            if (auto* display = findDisplay (key))
                display->setVisible (false);
    }

    void PluginEditorContent::comboBoxChanged (juce::ComboBox* combo)
    {
        const auto key = keyOf (*combo);

        // JUCE reports index -1 when nothing is selected or the text matches no item; there is no
        // state to send then.
        if (setupFor (key) == nullptr || combo->getSelectedItemIndex() < 0)
            return;

        // A combo box has no press and release that frame the change, so the gesture is opened and
        // closed around this one edit.
        getCore().beginParameterGesture (key, true);
        getCore().setParameterIndexValue (key, combo->getSelectedItemIndex());
        getCore().endParameterGesture (key, true);
    }

    void PluginEditorContent::textEditorReturnKeyPressed (juce::TextEditor& editor)
    {
        const auto key = keyOf (editor);
        // The number the text begins with ("-6 dB" reads -6); text without one changes nothing.
        const auto number = editor.getText().trim().initialSectionContainingOnly ("0123456789+-.eE");

        // At least one digit is required because the filter also lets signs, dots and exponent
        // letters through: "-" or "e" alone would otherwise read as 0 and overwrite the value.
        // "1.5e3 Hz" gives "1.5e3" and so 1500.
        if (setupFor (key) == nullptr || ! number.containsAnyOf ("0123456789"))
            return;

        getCore().setParameterPlainValue (key, number.getFloatValue(), true);
    }

    void PluginEditorContent::buttonClicked (juce::Button* button)
    {
        const auto key = keyOf (*button);
        auto* setup = setupFor (key);
        juce::String type;

        if (setup == nullptr || ! readControlType (*button, type))
            return;

        auto& core = getCore();

        if (type == controlTypes::toggle)
        {
            // The button's own state is taken as the new value, so it must already have flipped
            // when this callback runs. A juce::ToggleButton does that on a click; another button
            // needs JUCE's toggling on click turned on.
            core.setParameterBoolValue (key, button->getToggleState(), true);
        }
        else if (type == controlTypes::syncSwitch)
        {
            core.setParameterSynced (key, button->getToggleState());
        }
        else if (type == controlTypes::radio)
        {
            int index = 0;

            // A radio button without an index tag does nothing, rather than selecting state 0.
            if (readRadioIndex (*button, index))
                core.setParameterIndexValue (key, index);
        }
        else if (type == controlTypes::button)
        {
            const auto kind = setup->getParameterKind (key);

            if (isBoolKind (kind))
            {
                // Inverts the parameter's value, not the button's toggle state, so a push button
                // that never toggles works too.
                core.setParameterBoolValue (key, ! setup->getParameterBoolValue (key), true);
            }
            else if (isStateKind (kind))
            {
                const auto n = setup->getParameterNumStates (key);

                // Steps to the next state and wraps: with 3 states, index 2 gives (2 + 1) % 3 = 0.
                // The test above keeps a parameter without states away from the modulo.
                if (n > 0)
                    core.setParameterIndexValue (key, (setup->getParameterIndexValue (key) + 1) % n);
            }
            else if (kind == Parameter::eventKind)
            {
                double value = 0.0;

                if (readEventValue (*button, value))
                    core.setParameterPlainValue (key, (float) value, true);
            }
        }
        else if (type == controlTypes::tally)
        {
            if (auto* tally = dynamic_cast<TallyButton*> (button))
                if (isBoolKind (setup->getParameterKind (key)) || isStateKind (setup->getParameterKind (key)))
                    core.setParameterIndexValue (key, tally->getValue());
        }
        else if (type == controlTypes::tap)
        {
            tapTempo (*button, key);
        }
    }

    void PluginEditorContent::tapTempo (juce::Button& button, const ParameterKey& key)
    {
        // The subclass can withdraw a tap button through hasTapButton() while it is still on
        // screen; clicks on it no longer count from then on.
        if (&button == tapHelper->getShownButton() && ! hasTapButton (tapHelper->getShownKey()))
            return;

        // Taps on different parameters must not be averaged together, so a change of key starts a
        // new series. The empty name covers the first tap of all.
        if (lastTapKey.getParameterName().isEmpty() || lastTapKey != key)
        {
            lastTapKey = key;
            tapDetector->reset();
        }

        // The tap is recorded before the checks below, so a series builds up even while no value
        // can be set yet.
        if (tapClock)
            tapDetector->tapAt (tapClock());
        else
            tapDetector->tap();

        auto* setup = setupFor (key);

        if (setup == nullptr || ! tapDetector->isComplete())
            return;

        const auto kind = setup->getParameterKind (key);

        // A tapped time only fits a freely running value. While a syncable parameter is synced,
        // the taps are counted but change nothing.
        if (! (kind == Parameter::engineContinuousKind || (kind == Parameter::engineSyncableKind && ! setup->isParameterSynced (key))))
            return;

        const auto unit = setup->getParameterUnit (key);

        // The unit decides between period and rate: taps 0.5 s apart mean 0.5 for a parameter in
        // "s" and 2 for one in "Hz". Parameters with another unit are left alone.
        if (unit == "s")
            getCore().setParameterPlainValue (key, tapDetector->getSecondsPerTap(), true);
        else if (unit == "Hz")
            getCore().setParameterPlainValue (key, tapDetector->getTapsPerSecond(), true);
    }

    //==============================================================================
    void PluginEditorContent::SwitchOrButtonBeginEndChangeHelper::mouseDown (const juce::MouseEvent& e)
    {
        const auto key = keyOf (*e.eventComponent);

        // Limited to the left button so that a right click, which goes to the right-click hook,
        // opens no gesture. With JUCE's default of clicking on release, the button's own click
        // handling runs before its listeners hear mouseUp(), so the edit lands inside the gesture.
        if (e.mods.isLeftButtonDown() && key.getParameterName().isNotEmpty())
            core.beginParameterGesture (key, true);
    }

    void PluginEditorContent::SwitchOrButtonBeginEndChangeHelper::mouseUp (const juce::MouseEvent& e)
    {
        const auto key = keyOf (*e.eventComponent);

        // On a release JUCE still reports the button that was let go in the modifiers, so this
        // matches the test in mouseDown().
        if (e.mods.isLeftButtonDown() && key.getParameterName().isNotEmpty())
            core.endParameterGesture (key, true);
    }

    //==============================================================================
    /** Clicks anywhere on the desktop while an editor is shown. */
    class PluginEditorContent::ParameterEditorVisibilityHelper::DesktopClicks : public juce::MouseListener
    {
    public:
        // Registration lasts exactly as long as the object, so creating or resetting
        // `desktopClicks` switches the listening on and off.
        explicit DesktopClicks (ParameterEditorVisibilityHelper& o) : owner (o)
        {
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        }

        ~DesktopClicks() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

        void mouseDown (const juce::MouseEvent& e) override { owner.desktopClick (e); }

    private:
        ParameterEditorVisibilityHelper& owner;
    };

    PluginEditorContent::ParameterEditorVisibilityHelper::ParameterEditorVisibilityHelper (PluginEditorContent& o)
        : owner (o)
    {
    }

    PluginEditorContent::ParameterEditorVisibilityHelper::~ParameterEditorVisibilityHelper()
    {
        hideShownEditor();
    }

    void PluginEditorContent::ParameterEditorVisibilityHelper::mouseDoubleClick (const juce::MouseEvent& e)
    {
        auto* component = e.eventComponent;
        const auto key = keyOf (*component);

        // An untagged component yields an empty name, so the owner is asked only about real keys.
        if (! e.mods.isLeftButtonDown() || ! component->isEnabled() || key.getParameterName().isEmpty() || ! owner.hasTextEditor (key))
            return;

        auto* editor = owner.findTextEditor (key);

        if (editor == nullptr)
            return;

        // Has to come before `shown` is replaced; otherwise the previous editor would stay visible
        // with this helper still registered. It also makes a repeated double click on the same
        // parameter start from a clean state.
        hideShownEditor();
        shown = editor;
        editor->addListener (this);
        editor->addComponentListener (this);
        // Made visible before the focus is requested, because JUCE gives keyboard focus only to a
        // component that is showing.
        editor->setVisible (true);
        editor->toFront (true);
        editor->grabKeyboardFocus();
        desktopClicks = std::make_unique<DesktopClicks> (*this);
    }

    void PluginEditorContent::ParameterEditorVisibilityHelper::desktopClick (const juce::MouseEvent& e)
    {
        // The event belongs to whichever component was clicked, so both sides are compared in
        // screen coordinates. The editor is not hidden here: giving up the focus leads to
        // textEditorFocusLost(), which does it.
        if (shown != nullptr && ! shown->getScreenBounds().contains (e.getScreenPosition()))
            shown->giveAwayKeyboardFocus();
    }

    // `shown` is a plain pointer, so it has to be dropped before the editor is gone. No listeners
    // are removed, as they vanish with the editor.
    void PluginEditorContent::ParameterEditorVisibilityHelper::componentBeingDeleted (juce::Component&)
    {
        shown = nullptr;
        desktopClicks.reset();
    }

    void PluginEditorContent::ParameterEditorVisibilityHelper::hideShownEditor()
    {
        desktopClicks.reset();

        // The pointer is cleared and the listeners removed before the editor is hidden. Hiding can
        // cost it the focus, and a focus callback arriving then finds nothing left to do.
        if (auto* editor = std::exchange (shown, nullptr))
        {
            editor->removeListener (this);
            editor->removeComponentListener (this);
            editor->setVisible (false);
        }
    }

    //==============================================================================
    PluginEditorContent::ParameterTapButtonVisibilityHelper::~ParameterTapButtonVisibilityHelper()
    {
        stopTimer();
        hideNow();
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::mouseEnter (const juce::MouseEvent& e)
    {
        auto* component = e.eventComponent;
        const auto key = keyOf (*component);

        if (! component->isEnabled() || key.getParameterName().isEmpty() || ! owner.hasTapButton (key))
            return;

        auto* button = owner.findTapButton (key);

        if (button == nullptr)
            return;

        // Only one button is tracked at a time, so the previous one starts fading now; no later
        // check would reach it.
        if (auto* other = shownButton.getComponent(); other != nullptr && other != button)
            fadeOut (*other);

        // The button may be in the middle of a fade or hidden by an earlier one, so the animation
        // is stopped without jumping to its end, and alpha and visibility are both restored.
        animator.cancelAnimation (button, false);
        button->setAlpha (1.0f);
        button->setVisible (true);
        button->toFront (false);
        shownButton = button;
        shownKey = key;
        // The timer repeats, so as long as the mouse rests on the component each check finds it
        // there and the button stays.
        startTimer (checkIntervalMs);
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::mouseExit (const juce::MouseEvent&)
    {
        // Starting the timer again resets its countdown, so the next check comes a full interval
        // after the mouse left. JUCE reports an interval of 0 for a stopped timer, hence the
        // fallback.
        if (shownButton != nullptr)
            startTimer (getTimerInterval() > 0 ? getTimerInterval() : checkIntervalMs);
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::timerCallback()
    {
        check (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::check (juce::Component* underMouse)
    {
        // Null once the button has been deleted elsewhere; the timer then has nothing left to
        // watch.
        auto* button = shownButton.getComponent();

        if (button == nullptr)
        {
            stopTimer();
            return;
        }

        // Over the tap button itself, or a component of its key: it stays.
        for (auto* c = underMouse; c != nullptr; c = c->getParentComponent())
            if (c == button || (keyOf (*c) == shownKey && owner.hasTapButton (shownKey)))
                return;

        // Reached when no component from the one under the mouse up to its topmost parent matches,
        // and also when `underMouse` is null because the mouse is over none of the program's
        // components. The state is cleared at once, while the fade runs on in the animator.
        stopTimer();
        fadeOut (*button);
        shownButton = nullptr;
        shownKey = {};
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::fadeOut (juce::Component& button)
    {
        animator.fadeOut (&button, fadeMs);
    }

    void PluginEditorContent::ParameterTapButtonVisibilityHelper::hideNow()
    {
        stopTimer();

        if (auto* button = shownButton.getComponent())
        {
            // Stops a running animation first, so that it cannot go on changing the button after
            // it has been hidden.
            animator.cancelAnimation (button, false);
            button->setVisible (false);
        }

        shownButton = nullptr;
        shownKey = {};
    }

    //==============================================================================
    void PluginEditorContent::ParameterControlRightClickHelper::mouseUp (const juce::MouseEvent& e)
    {
        auto* component = e.eventComponent;
        const auto key = keyOf (*component);

        if (! e.mods.isRightButtonDown() || key.getParameterName().isEmpty())
            return;

        // The position is relative to the component, so dragging off it before letting go cancels
        // the right click.
        if (component->getLocalBounds().contains (e.getPosition()))
            owner.parameterControlRightClicked (*component, key);
    }
}
