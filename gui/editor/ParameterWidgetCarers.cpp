/*
 * Binds widgets to plugin parameters in both directions. Core notifications for the carer's own
 * key lead to refresh(), and updateWidget() puts the parameter into the widget without notifying,
 * so that nothing is written back. A user action goes the other way: the carer opens a gesture,
 * writes through the core, closes the gesture and then calls editEnded() for the undo snapshot.
 * Flags such as gestureOpen keep begin and end paired across mouse, wheel, menu and keyboard
 * paths, and the destructors close what is still open. The core and the widgets are held by
 * reference and must outlive their carers.
 */
#include "gui/editor/ParameterWidgetCarers.h"

#include "framework/parameters/Parameter.h"
#include "gui/widgets/ProSlider.h"
#include "gui/widgets/SpriteComponents.h"

namespace qx
{
    namespace
    {
        bool isBoolKind (int kind) noexcept { return kind == Parameter::boolKind || kind == Parameter::engineBoolKind; }
        // Relies on the order of the kinds: those from discreteKind to engineListKind must stay
        // together in the enumeration.
        bool isStateKind (int kind) noexcept { return kind >= Parameter::discreteKind && kind <= Parameter::engineListKind; }
    }

    //==============================================================================
    PluginWidgetCarer::PluginWidgetCarer (PluginCore& c) : core (c)
    {
        core.addListener (this);
    }

    PluginWidgetCarer::~PluginWidgetCarer()
    {
        core.removeListener (this);
    }

    //==============================================================================
    SingleParameterWidgetCarer::SingleParameterWidgetCarer (PluginCore& c, const ParameterKey& k)
        : PluginWidgetCarer (c), key (k)
    {
    }

    bool SingleParameterWidgetCarer::matches (const ParameterKey& other) const noexcept
    {
        // Compares only effect index and name. A carer with no name matches nothing, so its widget
        // ignores all parameter notifications.
        return hasName() && key.getEffectIndex() == other.getEffectIndex()
               && key.getParameterName() == other.getParameterName();
    }

    // Null stands for both cases, no current setup and a setup without the parameter, so callers
    // need one test.
    PluginSetup* SingleParameterWidgetCarer::setupWithParameter() const
    {
        auto* setup = core.currentSetup();
        return setup != nullptr && setup->hasParameter (key) ? setup : nullptr;
    }

    void SingleParameterWidgetCarer::parameterValueChanged (PluginCore&, const ParameterKey& other)
    {
        if (matches (other))
            refresh();
    }

    void SingleParameterWidgetCarer::parameterSyncChanged (PluginCore&, const ParameterKey& other)
    {
        if (matches (other))
            refresh();
    }

    void SingleParameterWidgetCarer::stateLoaded (PluginCore&, int)
    {
        // When the new state lacks the parameter, the widget keeps what it last showed.
        if (refreshOnStateLoad && setupWithParameter() != nullptr)
            refresh();
    }

    void SingleParameterWidgetCarer::setKey (const ParameterKey& newKey)
    {
        if (newKey == key)
            return;

        key = newKey;
        keyChanged();
    }

    void SingleParameterWidgetCarer::editEnded()
    {
        auto* setup = boundSetup();

        // When the core reports undo at gesture end, no snapshot is pushed from here; callers have
        // closed the gesture before this point.
        if (setup == nullptr || core.isUndoAtGestureEnd())
            return;

        core.pushUndoSnapshot (setup->getParameterDisplayName (key), true);
    }

    //==============================================================================
    ParameterSliderCarer::ParameterSliderCarer (PluginCore& c, const ParameterKey& k, juce::Slider& s)
        : SingleParameterWidgetCarer (c, k), slider (s)
    {
        slider.addListener (this);
        // The second path shows presses, releases and wheel steps, which the slider listener alone
        // cannot tell apart; false leaves out events of child components.
        slider.addMouseListener (this, false);
        configure();
    }

    ParameterSliderCarer::~ParameterSliderCarer()
    {
        // Listeners, timer and queued update go first, so no callback can arrive while the last
        // edit is being closed.
        slider.removeMouseListener (this);
        slider.removeListener (this);
        stopTimer();
        cancelPendingUpdate();

        // An edit cut short by the editor closing still ends its gesture, and a finished wheel
        // burst still gets its snapshot.
        finishWheelEdit();
        endGesture();
    }

    // Chooses the slider's step from the parameter's kind and leaves its two range ends as they
    // are. Must run again whenever the key or the sync state changes.
    void ParameterSliderCarer::configure()
    {
        const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
        auto* pro = dynamic_cast<ProSlider*> (&slider);

        if (! hasName())
        {
            slider.setRange (minimum, maximum, 0.0);

            if (pro != nullptr)
                pro->clearDoubleClickDefault();

            return;
        }

        auto* setup = setupWithParameter();

        if (setup == nullptr)
            return;

        const auto kind = setup->getParameterKind (key);
        const auto steps = [&]
        {
            // Five states over a range of 0 to 1 give 1 / 4 = 0.25. With one state or none the
            // step is 0, which means free movement in JUCE and avoids a division by zero.
            const auto n = setup->getParameterNumStates (key);
            return n > 1 ? (maximum - minimum) / (n - 1) : 0.0;
        };

        // A syncable parameter moves freely until it is synced; then it snaps to its states.
        if (kind == Parameter::engineContinuousKind || kind == Parameter::floatKind)
            slider.setRange (minimum, maximum, 0.0);
        else if (kind >= Parameter::boolKind && kind <= Parameter::engineListKind)
            slider.setRange (minimum, maximum, steps());
        else if (kind == Parameter::engineSyncableKind)
            slider.setRange (minimum, maximum, setup->isParameterSynced (key) ? steps() : 0.0);

        if (pro != nullptr)
            pro->setDoubleClickDefault (setup->getParameterDefaultNormalisedValue (key));
    }

    void ParameterSliderCarer::updateWidget()
    {
        // A notification here would reach sliderValueChanged() and write the value back to the
        // core.
        if (auto* setup = boundSetup())
            slider.setValue (setup->getParameterNormalisedValue (key), juce::dontSendNotification);
    }

    void ParameterSliderCarer::keyChanged()
    {
        refresh();
        configure();
    }

    void ParameterSliderCarer::parameterSyncChanged (PluginCore&, const ParameterKey& other)
    {
        if (! matches (other))
            return;

        // Being synced can change the step as well as the value, so the slider needs more than the
        // refresh of the base class.
        refresh();
        configure();
    }

    void ParameterSliderCarer::sliderValueChanged (juce::Slider*)
    {
        // The slider's value is passed on as a normalised one without conversion, so the slider's
        // range is expected to be 0 to 1.
        if (boundSetup() != nullptr)
            core.setParameterNormalisedValue (key, (float) slider.getValue(), true);
    }

    void ParameterSliderCarer::sliderDragStarted (juce::Slider*)
    {
        if (boundSetup() == nullptr)
            return;

        // A press during a wheel burst ends the burst first: its gesture and snapshot stand
        // alone. A further wheel step (no button down) goes on in the burst's open gesture.
        if (slider.isMouseButtonDown())
            finishWheelEdit();

        // A drag end still queued from the step before is dropped, and beginGesture() changes
        // nothing when the gesture is still open; steps of one burst thus share a gesture.
        cancelPendingUpdate();
        dragEndPending = false;
        beginGesture();
    }

    void ParameterSliderCarer::sliderDragEnded (juce::Slider*)
    {
        if (! gestureOpen)
            return;

        // JUCE frames each wheel step as a drag of its own, and tells this listener before the
        // carer sees the step itself. The end is decided by what follows in the same event: a
        // release ends the edit, a wheel step keeps the burst's gesture open, and anything else
        // (a double-click reset, the keyboard) ends the edit from the message loop.
        dragEndPending = true;
        triggerAsyncUpdate();
    }

    void ParameterSliderCarer::handleAsyncUpdate()
    {
        if (! dragEndPending || wheelEditPending)
            return;

        dragEndPending = false;
        endGesture();
        editEnded();
    }

    void ParameterSliderCarer::mouseDown (const juce::MouseEvent&)
    {
        // Covers a press that starts no drag; after sliderDragStarted() has finished the burst,
        // this does nothing.
        finishWheelEdit();
    }

    void ParameterSliderCarer::mouseExit (const juce::MouseEvent&)
    {
        // Leaving the slider ends the burst at once without waiting for the timeout.
        finishWheelEdit();
    }

    void ParameterSliderCarer::mouseUp (const juce::MouseEvent&)
    {
        if (wheelEditPending || ! (gestureOpen || dragEndPending))
            return;

        // Cancelling the queued end keeps the same edit from being finished a second time in
        // handleAsyncUpdate().
        cancelPendingUpdate();
        dragEndPending = false;
        endGesture();
        editEnded();
    }

    void ParameterSliderCarer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    {
        if (! hasName() || (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f))
            return;

        // For a wheel step the slider has already reported a drag start, a value and a drag end.
        // The queued end is withdrawn here, and the burst keeps the gesture open instead.
        cancelPendingUpdate();
        dragEndPending = false;
        wheelEditPending = true;

        // Each step starts the wait anew, so wheelEditTimeoutMs counts from the last step of a
        // burst, not the first. A wheelClock, when set, takes the timer's place.
        if (wheelClock != nullptr)
            wheelClock->restart (wheelEditTimeoutMs);
        else
            startTimer (wheelEditTimeoutMs);
    }

    void ParameterSliderCarer::finishWheelEdit()
    {
        if (! wheelEditPending)
            return;

        stopTimer();

        if (wheelClock != nullptr)
            wheelClock->stop();

        // The flag falls before the core is called, so a repeated call finds nothing left to
        // finish.
        wheelEditPending = false;
        endGesture();
        editEnded();
    }

    void ParameterSliderCarer::beginGesture()
    {
        if (gestureOpen)
            return;

        gestureOpen = true;
        core.beginParameterGesture (key, true);
    }

    void ParameterSliderCarer::endGesture()
    {
        if (! gestureOpen)
            return;

        gestureOpen = false;
        core.endParameterGesture (key, true);
    }

    //==============================================================================
    ParameterDisplayCarer::ParameterDisplayCarer (PluginCore& c, const ParameterKey& k, juce::Label& l)
        : SingleParameterWidgetCarer (c, k), label (l)
    {
    }

    void ParameterDisplayCarer::updateWidget()
    {
        if (auto* setup = boundSetup())
            label.setText (setup->getParameterValueText (key, valueTextFlag), juce::dontSendNotification);
    }

    void ParameterDisplayCarer::parameterGestureBegan (PluginCore&, const ParameterKey& other)
    {
        if (! matches (other))
            return;

        // A count, not a flag, because several widgets may hold gestures on the same parameter:
        // after two begins and one end it is 1 and the label stays visible.
        ++openGestures;
        applyVisibility();
    }

    void ParameterDisplayCarer::parameterGestureEnded (PluginCore&, const ParameterKey& other)
    {
        if (! matches (other))
            return;

        // An end without a begin (one that opened before this carer existed) is ignored.
        if (openGestures > 0)
            --openGestures;

        applyVisibility();
    }

    void ParameterDisplayCarer::setShowOnlyWhileEditing (bool shouldShowOnlyWhileEditing)
    {
        showOnlyWhileEditing = shouldShowOnlyWhileEditing;
        // Switching the mode on shows or hides the label at once; switching it off leaves the
        // visibility as it is.
        applyVisibility();
    }

    void ParameterDisplayCarer::applyVisibility()
    {
        if (! showOnlyWhileEditing)
            return;

        const auto editing = openGestures > 0;
        label.setVisible (editing);

        if (editing)
            label.toFront (false);
    }

    //==============================================================================
    ParameterComboCarer::ParameterComboCarer (PluginCore& c, const ParameterKey& k, juce::ComboBox& box)
        : SingleParameterWidgetCarer (c, k), comboBox (box)
    {
        comboBox.addListener (this);
        // The combo box's text label covers it and takes the presses.
        comboBox.addMouseListener (this, true);
        fill();
    }

    ParameterComboCarer::~ParameterComboCarer()
    {
        comboBox.removeMouseListener (this);
        comboBox.removeListener (this);
        stopTimer();

        if (gestureOpen)
            core.endParameterGesture (key, true);
    }

    void ParameterComboCarer::fill()
    {
        auto* setup = boundSetup();

        if (setup == nullptr)
            return;

        comboBox.clear (juce::dontSendNotification);
        const auto n = setup->getParameterNumStates (key);

        // Item ids start at 1 because JUCE keeps 0 for no selection: state 0 gets id 1. Positions
        // in the list still equal state indices.
        for (int i = 0; i < n; ++i)
            comboBox.addItem (setup->getParameterStateText (key, i), i + 1);
    }

    void ParameterComboCarer::updateWidget()
    {
        if (auto* setup = boundSetup())
            comboBox.setSelectedItemIndex (setup->getParameterIndexValue (key), juce::dontSendNotification);
    }

    void ParameterComboCarer::keyChanged()
    {
        refresh();
        fill();
        // fill() has cleared the box together with its selection, so the value has to be set
        // again.
        refresh();
    }

    void ParameterComboCarer::mouseDown (const juce::MouseEvent&)
    {
        if (boundSetup() == nullptr || ! comboBox.isEnabled() || gestureOpen)
            return;

        // The gesture opens on the press, before a choice is known, and may end with no write.
        gestureOpen = true;
        core.beginParameterGesture (key, true);
        // Watches for a popup closed without a choice, which sends no change.
        startTimer (100);
    }

    void ParameterComboCarer::comboBoxChanged (juce::ComboBox*)
    {
        stopTimer();

        if (boundSetup() == nullptr)
            return;

        const auto index = comboBox.getSelectedItemIndex();

        if (index < 0)
            return;

        // A choice made by keyboard or by other code comes without a press and gets its own
        // gesture around the write.
        if (! gestureOpen)
            core.beginParameterGesture (key, true);

        gestureOpen = false;
        core.setParameterIndexValue (key, index);
        core.endParameterGesture (key, true);
        editEnded();
    }

    void ParameterComboCarer::timerCallback()
    {
        if (! gestureOpen)
        {
            stopTimer();
            return;
        }

        if (comboBox.isPopupActive())
            return;

        // A choice that differs from the parameter is still on its way to comboBoxChanged.
        auto* setup = boundSetup();

        if (setup != nullptr && comboBox.getSelectedItemIndex() != setup->getParameterIndexValue (key))
            return;

        // The popup is closed and there is nothing to write, so the gesture ends with no snapshot.
        stopTimer();
        gestureOpen = false;
        core.endParameterGesture (key, true);
    }

    //==============================================================================
    ParameterSpriteCarer::ParameterSpriteCarer (PluginCore& c, const ParameterKey& k, AbstractSpriteComponent& s)
        : SingleParameterWidgetCarer (c, k), sprite (s)
    {
    }

    void ParameterSpriteCarer::updateWidget()
    {
        auto* setup = setupWithParameter();
        const auto frames = sprite.getNumFrames();

        if (setup == nullptr || frames <= 0)
            return;

        // An index beyond the last frame shows the last frame: with 4 frames, 6 becomes 3.
        // Reversed, index 1 becomes 4 - 1 - 1 = 2.
        auto frame = juce::jlimit (0, frames - 1, setup->getParameterIndexValue (key));

        if (reversed)
            frame = frames - 1 - frame;

        sprite.setFrame (frame);
    }

    void ParameterSpriteCarer::setReversed (bool shouldBeReversed)
    {
        reversed = shouldBeReversed;
    }

    ParameterSyncSpriteCarer::ParameterSyncSpriteCarer (PluginCore& c, const ParameterKey& k, AbstractSpriteComponent& s)
        : SingleParameterWidgetCarer (c, k), sprite (s)
    {
    }

    void ParameterSyncSpriteCarer::updateWidget()
    {
        auto* setup = setupWithParameter();
        const auto frames = sprite.getNumFrames();

        if (setup == nullptr || frames <= 0)
            return;

        // Frame 1 stands for synced; a sprite with a single frame stays at 0.
        sprite.setFrame (juce::jmin (frames - 1, setup->isParameterSynced (key) ? 1 : 0));
    }

    //==============================================================================
    ParameterMenuCarerBase::ParameterMenuCarerBase (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : SingleParameterWidgetCarer (c, k), button (b)
    {
        button.addListener (this);
    }

    ParameterMenuCarerBase::~ParameterMenuCarerBase()
    {
        button.removeListener (this);

        // The menu may still be on screen: its answer will find this carer gone. Its gesture
        // ends here; nothing is written.
        if (gestureOpen)
            core.endParameterGesture (key, true);
    }

    void ParameterMenuCarerBase::buttonClicked (juce::Button*)
    {
        if (setupWithParameter() == nullptr)
            return;

        menu = std::make_unique<juce::PopupMenu>();

        if (menuLookAndFeel != nullptr)
            menu->setLookAndFeel (menuLookAndFeel);

        fillMenu (*menu);

        // A click while an earlier menu is unanswered goes on in the gesture already open.
        if (! gestureOpen)
        {
            gestureOpen = true;
            core.beginParameterGesture (key, true);
        }

        // Each menu carries its own number. If a second one is opened, the answer of the first
        // holds 1 while menuGeneration is 2, and it is dropped, so the gesture closes once.
        const auto generation = ++menuGeneration;
        juce::WeakReference<ParameterMenuCarerBase> self (this);
        menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuTarget).withDeletionCheck (button),
                             [self, generation] (int result)
                             {
                                 if (auto* carer = self.get())
                                     if (carer->menuGeneration == generation)
                                         carer->menuClosed (result);
                             });
    }

    void ParameterMenuCarerBase::menuClosed (int result)
    {
        // JUCE answers 0 for a menu dismissed without a choice. The setup is tested again because
        // it may have changed while the menu was open.
        const auto changed = result != 0 && setupWithParameter() != nullptr && handleMenuResult (result);

        // Closed whether or not anything was written; only a change goes on to editEnded().
        if (gestureOpen)
        {
            gestureOpen = false;
            core.endParameterGesture (key, true);
        }

        if (changed)
            editEnded();

        menu.reset();
    }

    ParameterValueMenuCarer::ParameterValueMenuCarer (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : ParameterMenuCarerBase (c, k, b)
    {
    }

    void ParameterValueMenuCarer::fillMenu (juce::PopupMenu& m)
    {
        auto* setup = setupWithParameter();

        if (setup == nullptr)
            return;

        const auto current = setup->getParameterIndexValue (key);
        const auto n = setup->getParameterNumStates (key);

        // Ids are shifted by one to keep 0 free for a dismissed menu; handleMenuResult() shifts
        // them back.
        for (int i = 0; i < n; ++i)
            m.addItem (i + 1, setup->getParameterStateText (key, i), true, i == current);
    }

    bool ParameterValueMenuCarer::handleMenuResult (int result)
    {
        auto* setup = setupWithParameter();

        // The number of states is read afresh: with 3 states, results 1 to 3 write indices 0 to 2
        // and a 4 is refused.
        if (result <= 0 || setup == nullptr || result > setup->getParameterNumStates (key))
            return false;

        core.setParameterIndexValue (key, result - 1);
        return true;
    }

    //==============================================================================
    ParameterButtonCarerBase::ParameterButtonCarerBase (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : SingleParameterWidgetCarer (c, k), button (b)
    {
        button.addListener (this);
        button.addMouseListener (this, false);
    }

    ParameterButtonCarerBase::~ParameterButtonCarerBase()
    {
        button.removeMouseListener (this);
        button.removeListener (this);

        if (gestureOpen)
            core.endParameterGesture (gestureKey, true);
    }

    void ParameterButtonCarerBase::mouseDown (const juce::MouseEvent&)
    {
        if (! button.isEnabled() || ! hasName() || gestureOpen)
            return;

        gestureOpen = true;
        // Kept apart from key, so that the release closes the gesture on the parameter it was
        // opened for even if setKey() came in between.
        gestureKey = key;
        core.beginParameterGesture (key, true);
    }

    void ParameterButtonCarerBase::mouseUp (const juce::MouseEvent&)
    {
        if (! gestureOpen)
            return;

        gestureOpen = false;
        core.endParameterGesture (gestureKey, true);

        // editEnded() takes the parameter's name from key, so after a change of key no snapshot is
        // pushed.
        if (gestureKey == key)
            editEnded();
    }

    // applyClick() calls this just before it writes, so a click that writes nothing opens no
    // gesture. During a press it does nothing, since mouseDown() has opened one.
    void ParameterButtonCarerBase::beginWrite()
    {
        if (gestureOpen || clickGestureOpen)
            return;

        clickGestureOpen = true;
        core.beginParameterGesture (key, true);
    }

    void ParameterButtonCarerBase::buttonClicked (juce::Button*)
    {
        // A click from the mouse is inside the press's gesture; any other click (the keyboard,
        // the owner) gets a gesture of its own around its write.
        clickGestureOpen = false;
        applyClick();

        // True only when beginWrite() opened a gesture for this click; during a press the end is
        // left to mouseUp().
        if (clickGestureOpen)
        {
            clickGestureOpen = false;
            core.endParameterGesture (key, true);
            editEnded();
        }
    }

    //==============================================================================
    ParameterSwitchCarer::ParameterSwitchCarer (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : ParameterButtonCarerBase (c, k, b)
    {
    }

    void ParameterSwitchCarer::applyClick()
    {
        auto* setup = boundSetup();

        if (setup == nullptr)
            return;

        const auto kind = setup->getParameterKind (key);
        // An unequal test works as an optional negation: toggled on with inverted set gives false.
        // updateWidget() uses the same test for the way back.
        const auto on = button.getToggleState() != inverted;

        if (isBoolKind (kind))
        {
            beginWrite();
            core.setParameterBoolValue (key, on, true, changeSource);
        }
        else if (isStateKind (kind) && setup->getParameterNumStates (key) == 2)
        {
            beginWrite();
            core.setParameterIndexValue (key, on ? 1 : 0, changeSource);
        }
    }

    void ParameterSwitchCarer::updateWidget()
    {
        auto* setup = boundSetup();

        if (setup == nullptr)
            return;

        const auto kind = setup->getParameterKind (key);
        bool on = false;

        // Kinds that are neither boolean nor two-state leave the button as it is, just as
        // applyClick() leaves them unwritten.
        if (isBoolKind (kind))
            on = setup->getParameterBoolValue (key);
        else if (isStateKind (kind) && setup->getParameterNumStates (key) == 2)
            on = setup->getParameterIndexValue (key) != 0;
        else
            return;

        button.setToggleState (on != inverted, juce::dontSendNotification);
    }

    void ParameterSwitchCarer::setInverted (bool shouldBeInverted)
    {
        if (inverted == shouldBeInverted)
            return;

        inverted = shouldBeInverted;
        refresh();
    }

    //==============================================================================
    ParameterRadioCarer::ParameterRadioCarer (PluginCore& c, const ParameterKey& k, int index, juce::Button& b)
        : ParameterButtonCarerBase (c, k, b), radioIndex (index)
    {
    }

    void ParameterRadioCarer::applyClick()
    {
        auto* setup = boundSetup();

        // A click that leaves the button off writes nothing.
        if (setup == nullptr || ! button.getToggleState())
            return;

        // With radioIndex 2, alternateIndex 0 and toggleBack set, a click writes 0 if the
        // parameter is at 2 and 2 otherwise.
        const auto value = toggleBack && setup->getParameterIndexValue (key) == radioIndex ? alternateIndex : radioIndex;
        beginWrite();
        core.setParameterIndexValue (key, value, changeSource);
    }

    void ParameterRadioCarer::updateWidget()
    {
        // Carers with other indices on the same parameter turn their buttons off by this same
        // comparison.
        if (auto* setup = boundSetup())
            button.setToggleState (setup->getParameterIndexValue (key) == radioIndex, juce::dontSendNotification);
    }

    void ParameterRadioCarer::setRadioIndex (int index)
    {
        radioIndex = index;
        refresh();
    }

    void ParameterRadioCarer::setToggleBack (bool shouldToggleBack, int alternate) noexcept
    {
        toggleBack = shouldToggleBack;
        alternateIndex = alternate;
    }

    //==============================================================================
    SetParameterButtonCarer::SetParameterButtonCarer (PluginCore& c, const ParameterKey& k, const juce::var& v, juce::Button& b)
        : ParameterButtonCarerBase (c, k, b), value (v)
    {
    }

    void SetParameterButtonCarer::applyClick()
    {
        auto* setup = boundSetup();

        if (setup == nullptr)
            return;

        // The kind decides how value is converted and which setter is used. beginWrite() stands in
        // each writing case rather than before the switch, so other kinds open no gesture.
        switch (setup->getParameterKind (key))
        {
            case Parameter::engineContinuousKind:
            case Parameter::floatKind:
            case Parameter::eventKind:
                beginWrite();
                core.setParameterPlainValue (key, (float) value, true, changeSource);
                break;
            case Parameter::boolKind:
            case Parameter::engineBoolKind:
                beginWrite();
                core.setParameterBoolValue (key, (bool) value, true, changeSource);
                break;
            case Parameter::discreteKind:
            case Parameter::engineDiscreteKind:
            case Parameter::listKind:
            case Parameter::engineListKind:
                beginWrite();
                core.setParameterIndexValue (key, (int) value, changeSource);
                break;
            case Parameter::stringKind:
                beginWrite();
                core.setParameterTextValue (key, value.toString(), changeSource);
                break;
            default:
                break;
        }
    }

    //==============================================================================
    ParameterSyncSwitchCarer::ParameterSyncSwitchCarer (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : ParameterButtonCarerBase (c, k, b)
    {
    }

    void ParameterSyncSwitchCarer::applyClick()
    {
        if (setupWithParameter() == nullptr)
            return;

        beginWrite();
        core.setParameterSynced (key, button.getToggleState() != inverted, changeSource);
    }

    void ParameterSyncSwitchCarer::updateWidget()
    {
        if (auto* setup = setupWithParameter())
            button.setToggleState (setup->isParameterSynced (key) != inverted, juce::dontSendNotification);
    }

    void ParameterSyncSwitchCarer::setInverted (bool shouldBeInverted)
    {
        if (inverted == shouldBeInverted)
            return;

        inverted = shouldBeInverted;
        refresh();
    }

    //==============================================================================
    ParameterSpinnerCarer::ParameterSpinnerCarer (PluginCore& c, const ParameterKey& k, juce::Button& b)
        : ParameterButtonCarerBase (c, k, b)
    {
    }

    void ParameterSpinnerCarer::applyClick()
    {
        auto* setup = setupWithParameter();

        if (setup == nullptr)
            return;

        const auto n = setup->getParameterNumStates (key);

        // Without states there is no index to wrap to; n - 1 would be -1.
        if (n <= 0)
            return;

        auto i = setup->getParameterIndexValue (key) + step;

        // Stepping past an end lands on the opposite end: with 5 states, step 1 from 4 gives 0 and
        // step -1 from 0 gives 4. Larger steps do not carry over: 3 from 4 gives 0, not 2.
        if (i >= n)
            i = 0;
        else if (i < 0)
            i = n - 1;

        beginWrite();
        core.setParameterIndexValue (key, i, changeSource);
    }
}
