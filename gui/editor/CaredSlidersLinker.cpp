/*
 * Listens to a group of sliders and, while the link is active, writes values worked out from the
 * moved slider to the parameters of the others. A movement starts at a drag start or at a value
 * change that finds the link newly active: startMovement() records each entry's value and opens
 * the gestures. sliderValueChanged() then computes the targets from those records, and
 * endMovement() closes the gestures and resets the records. grabbedIndex ties the steps together:
 * zero or above means that a movement is running. Clicks on registered sync switches take a
 * separate path that needs no movement.
 */
#include "gui/editor/CaredSlidersLinker.h"

#include "framework/parameters/Parameter.h"

namespace qx
{
    namespace
    {
        constexpr int mouseButtonFlags = juce::ModifierKeys::allMouseButtonModifiers;
    }

    CaredSlidersLinker::CaredSlidersLinker (PluginCore& c, const ParameterKey& k)
        : core (&c), linkingKey (k)
    {
    }

    CaredSlidersLinker::~CaredSlidersLinker()
    {
        for (const auto& entry : entries)
            entry.carer->getSlider().removeListener (this);

        for (auto* carer : syncSwitches)
            carer->getButton().removeListener (this);
    }

    void CaredSlidersLinker::setLinkingParameter (PluginCore& c, const ParameterKey& k)
    {
        core = &c;
        linkingKey = k;
    }

    void CaredSlidersLinker::setModifierKeys (int modifierFlags) noexcept
    {
        modifierKeys = modifierFlags & ~mouseButtonFlags;
    }

    void CaredSlidersLinker::addSlider (ParameterSliderCarer* carer)
    {
        if (carer == nullptr)
            return;

        for (const auto& entry : entries)
            if (entry.carer == carer)
                return;

        carer->getSlider().addListener (this);
        // -1 lies outside the normalised range 0 to 1 and so marks an entry with no recorded
        // start.
        entries.add ({ carer, -1.0f });
    }

    void CaredSlidersLinker::addSyncSwitch (ParameterButtonCarerBase* carer)
    {
        if (carer == nullptr || syncSwitches.contains (carer))
            return;

        carer->getButton().addListener (this);
        syncSwitches.add (carer);
    }

    bool CaredSlidersLinker::isLinkActive() const
    {
        if (core != nullptr && linkingKey.getParameterName().isNotEmpty())
        {
            auto* setup = core->currentSetup();

            if (setup != nullptr && setup->hasParameter (linkingKey) && setup->getParameterBoolValue (linkingKey))
                return true;
        }

        if (modifierKeys == 0)
            return false;

        // A drag holds a mouse button down, so the button flags are dropped before the exact
        // comparison. With only shift chosen, shift matches, while shift and ctrl together do not.
        const auto held = juce::ModifierKeys::currentModifiers.getRawFlags() & ~mouseButtonFlags;
        return held == modifierKeys;
    }

    float CaredSlidersLinker::normalisedValueOf (const ParameterSliderCarer& carer)
    {
        auto* setup = carer.getCore().currentSetup();
        return setup != nullptr && setup->hasParameter (carer.getKey()) ? setup->getParameterNormalisedValue (carer.getKey()) : 0.0f;
    }

    int CaredSlidersLinker::kindOf (const ParameterSliderCarer& carer)
    {
        auto* setup = carer.getCore().currentSetup();
        return setup != nullptr && setup->hasParameter (carer.getKey()) ? setup->getParameterKind (carer.getKey()) : 0;
    }

    // Records every entry's start value before any linked write. The grabbed parameter is left out
    // of the gestures here, as is any key without a name.
    void CaredSlidersLinker::startMovement (juce::Slider* slider)
    {
        // A second call during a movement must not replace the start values, or relative links
        // would lose their reference.
        if (grabbedIndex >= 0)
            return;

        int found = -1;

        for (int i = entries.size(); --i >= 0;)
        {
            if (&entries.getReference (i).carer->getSlider() == slider)
            {
                found = i;
                break;
            }
        }

        if (found < 0)
            return;

        const auto grabbedKey = entries.getReference (found).carer->getKey();
        juce::Array<ParameterKey> opened;

        for (auto& entry : entries)
        {
            entry.startValue = normalisedValueOf (*entry.carer);
            const auto& key = entry.carer->getKey();

            // One gesture per parameter, however many of its sliders are linked.
            if (key != grabbedKey && key.getParameterName().isNotEmpty() && ! opened.contains (key))
            {
                opened.add (key);
                entry.carer->getCore().beginParameterGesture (key, true);
            }
        }

        grabbedIndex = found;
    }

    // Applies the same key filter as startMovement(), so, with the keys unchanged, each gesture
    // opened there is closed once. Does nothing when no movement is running, as after a drag with
    // the link off.
    void CaredSlidersLinker::endMovement()
    {
        if (grabbedIndex < 0)
            return;

        const auto grabbedKey = entries.getReference (grabbedIndex).carer->getKey();
        juce::Array<ParameterKey> closed;

        for (auto& entry : entries)
        {
            entry.startValue = -1.0f;
            const auto& key = entry.carer->getKey();

            if (key != grabbedKey && key.getParameterName().isNotEmpty() && ! closed.contains (key))
            {
                closed.add (key);
                entry.carer->getCore().endParameterGesture (key, true);
            }
        }

        grabbedIndex = -1;
    }

    void CaredSlidersLinker::sliderDragStarted (juce::Slider* slider)
    {
        if (isLinkActive())
            startMovement (slider);
    }

    void CaredSlidersLinker::sliderDragEnded (juce::Slider*)
    {
        endMovement();
    }

    void CaredSlidersLinker::sliderValueChanged (juce::Slider* slider)
    {
        const auto active = isLinkActive();

        // The link can turn on or off in the middle of a drag, for example when a key is pressed.
        // A movement begun here measures offsets from the values at this moment, not from the
        // drag's start.
        if (active != (grabbedIndex >= 0))
        {
            if (active)
                startMovement (slider);
            else
                endMovement();
        }

        if (grabbedIndex < 0)
            return;

        const auto& grabbed = entries.getReference (grabbedIndex);
        const auto grabbedKey = grabbed.carer->getKey();
        const auto v = (float) grabbed.carer->getSlider().getValue();
        const auto d = v - grabbed.startValue;

        if (syncLink && kindOf (*grabbed.carer) == Parameter::engineSyncableKind)
        {
            auto* setup = grabbed.carer->getCore().currentSetup();
            setEverySyncSwitch (setup->isParameterSynced (grabbedKey));
        }

        for (int i = 0; i < entries.size(); ++i)
        {
            const auto& entry = entries.getReference (i);
            const auto& key = entry.carer->getKey();

            // Sliders of the grabbed parameter follow it through their own carers.
            if (i == grabbedIndex || key == grabbedKey || key.getParameterName().isEmpty())
                continue;

            const auto s = entry.startValue;
            float e = s;

            // With a start of 0.4 and the grabbed slider moved from 0.5 to 0.7, the four types
            // give 0.7, 0.3, 0.6 and 0.2.
            switch (linkType)
            {
                case sameLink: e = v; break;
                case invertedLink: e = 1.0f - v; break;
                case relativeLink: e = s + d; break;
                case inverseRelativeLink: e = s - d; break;
                default: break;
            }

            // Targets come from the start values, not the last ones, so the limit loses nothing: a
            // start of 0.9 with d = 0.2 stops at 1.0, and returning to d = 0 gives 0.9 again.
            entry.carer->getCore().setParameterNormalisedValue (key, juce::jlimit (0.0f, 1.0f, e), true);
        }
    }

    void CaredSlidersLinker::setEverySyncSwitch (bool synced)
    {
        for (const auto& entry : entries)
            if (kindOf (*entry.carer) == Parameter::engineSyncableKind)
                entry.carer->getCore().setParameterSynced (entry.carer->getKey(), synced);

        for (auto* carer : syncSwitches)
            if (carer->getKey().getParameterName().isNotEmpty())
                carer->getCore().setParameterSynced (carer->getKey(), synced, carer);
    }

    void CaredSlidersLinker::buttonClicked (juce::Button* button)
    {
        if (! syncLink || ! isLinkActive())
            return;

        ParameterButtonCarerBase* clicked = nullptr;

        for (auto* carer : syncSwitches)
            if (&carer->getButton() == button)
                clicked = carer;

        if (clicked == nullptr)
            return;

        setEverySyncSwitch (button->getToggleState());

        // Relative links measure from start values recorded by a movement, and a click records
        // none; only the other two can align values here.
        if (linkType != sameLink && linkType != invertedLink)
            return;

        for (const auto& source : entries)
        {
            // The first entry with the clicked switch's parameter supplies the value; the break
            // below stops further sources. A source at 0.3 gives the others 0.3, or 0.7 when
            // inverted.
            if (source.carer->getKey() != clicked->getKey())
                continue;

            const auto f = normalisedValueOf (*source.carer);

            for (const auto& entry : entries)
            {
                const auto& key = entry.carer->getKey();

                if (key == clicked->getKey() || key.getParameterName().isEmpty())
                    continue;

                entry.carer->getCore().setParameterNormalisedValue (key, juce::jlimit (0.0f, 1.0f, linkType == sameLink ? f : 1.0f - f), true);
            }

            break;
        }
    }
}
