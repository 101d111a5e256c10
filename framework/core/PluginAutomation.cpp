#include "framework/core/PluginAutomation.h"
#include "framework/core/PluginCore.h"

#include <cmath>

namespace qx
{

    namespace
    {
        float clampNormalised (float v) noexcept
        {
            return juce::jlimit (0.0f, 1.0f, v);
        }
    }

    void PluginAutomation::ActionFromHostAsyncCaller::handleNotification()
    {
        // Taken before applying, so a flag posted meanwhile is kept for the next call.
        const bool changed = changedSinceLastCall.exchange (0) != 0;
        automation.applyNow (changed);
    }

    PluginAutomation::PluginAutomation (PluginCore& coreToUse, const juce::String& identifier,
                                        const juce::String& parameterName, float defaultValueToUse)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (identifier, 1), parameterName),
          core (&coreToUse),
          defaultValue (std::isnan (defaultValueToUse) ? 0.0f : clampNormalised (defaultValueToUse)),
          value (defaultValue),
          hostValueCaller (std::make_unique<ActionFromHostAsyncCaller> (*this))
    {
    }

    PluginAutomation::~PluginAutomation()
    {
        hostValueCaller.reset();
    }

    void PluginAutomation::setValue (float newValue)
    {
        // Hosts send what they like: out-of-range values are clamped, NaN carries no value at all.
        if (std::isnan (newValue))
            return;

        const float v = clampNormalised (newValue);
        const bool changed = v != value.load();

        // The user is dragging the control: the host's value is not applied.
        if (editorGestureDepth.load() > 0)
        {
            if (changed)
                value.store (v);

            return;
        }

        const bool justEnded = gestureJustEnded.exchange (false);

        if (! justEnded && ! changed && ignoreUnchangedHostValues.load())
            return;

        // The serial first: a refresh that finds the value already the host's then also finds
        // it unapplied and leaves it (replaceValueIf).
        hostValueSerial.store (core->nextHostEventSerial());
        value.store (v); // even when unchanged: a refresh may have replaced it since

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (deferHostValues.load() && mm != nullptr && ! mm->isThisTheMessageThread())
        {
            if (changed)
                hostValueCaller->changedSinceLastCall.fetch_or (1);

            hostValueCaller->notify();

            // The core's own processor flag, not getProcessor(): that may build the fallback processor
            // on first use, which must never happen on the host's audio thread. The automations are only
            // visible to a host that drives the core itself.
            const juce::AudioProcessor& coreProcessor = *core;

            if (! coreProcessor.isNonRealtime())
                return;

            // Offline the host expects the value to take effect before this call returns.
            juce::Thread::yield();

            if (hostValueCaller->isPending() && applyPendingWhenOffline.load())
            {
                const auto serial = hostValueSerial.load();
                applyHostValue (changed);
                appliedSerial.store (serial);

                if (! keepPendingAfterOfflineApply.load())
                    hostValueCaller->takePending();
            }

            return;
        }

        applyNow (changed);
    }

    bool PluginAutomation::readStateValue (const PluginSetup::StateReader&, float&) const
    {
        return false;
    }

    void PluginAutomation::writeStateValue (juce::XmlElement&, bool) const {}

    void PluginAutomation::takeRestoredValue (float normalisedValue, juce::uint64 serial) noexcept
    {
        if (std::isnan (normalisedValue))
            return;

        restoredSerial.store (serial);

        // Taken first: a dispatch already past this point applies the value stored below or the
        // old one, and either way before the chunk, which the message thread applies after it.
        hostValueCaller->takePending();
        hostValueCaller->changedSinceLastCall.store (0);
        value.store (clampNormalised (normalisedValue));
        appliedSerial.store (hostValueSerial.load());
    }

    void PluginAutomation::reapplyHostValue()
    {
        applyNow (true);
    }

    void PluginAutomation::applyNow (bool changed)
    {
        const auto serial = hostValueSerial.load();
        applyingHostValue.store (true);
        applyHostValue (changed);
        applyingHostValue.store (false);
        appliedSerial.store (serial);
    }

    float PluginAutomation::getValueForText (const juce::String& text) const
    {
        const float v = text.trim().getFloatValue();
        return std::isnan (v) ? 0.0f : clampNormalised (v);
    }

    void PluginAutomation::coreValueChanged (const ParameterKey&, const ParameterChange&)
    {
        refreshFromCore();
    }

    void PluginAutomation::beginGesture()
    {
        openGestureLevel();
        editorGestureDepth.fetch_add (1);
    }

    void PluginAutomation::endGesture()
    {
        if (editorGestureDepth.load() > 0)
            editorGestureDepth.fetch_sub (1);

        closeGestureLevel();
    }

    void PluginAutomation::refreshInGesture (juce::uint64 stateSerial)
    {
        openGestureLevel();
        refreshedStateSerial.store (stateSerial);
        refreshFromCore();
        refreshedStateSerial.store (notRefreshing);
        closeGestureLevel();
    }

    void PluginAutomation::openGestureLevel()
    {
        if (gestureDepth.load() == 0)
            beginChangeGesture();

        gestureDepth.fetch_add (1);
    }

    void PluginAutomation::closeGestureLevel()
    {
        const int depth = gestureDepth.load();

        if (depth > 1)
        {
            gestureDepth.store (depth - 1);
            return;
        }

        gestureDepth.store (0);
        endChangeGesture();
        gestureJustEnded.store (true);
    }

    void PluginAutomation::notifyCoreValueChanged (const ParameterKey& key, const ParameterChange& change)
    {
        if (change.changed || ! refreshOnlyOnChange.load())
            coreValueChanged (key, change);
    }

    void PluginAutomation::setValueSilently (float normalisedValue) noexcept
    {
        if (! std::isnan (normalisedValue))
            value.store (clampNormalised (normalisedValue));
    }

    bool PluginAutomation::replaceValueIf (float expected, float replacement) noexcept
    {
        // takeRestoredValue() stores its serial before its value: a value read from a newer chunk
        // is seen as one here.
        const auto refreshed = refreshedStateSerial.load();
        const bool newerChunk = refreshed != notRefreshing && restoredSerial.load() > refreshed;

        return ! std::isnan (replacement) && ! isHostValueUnapplied() && ! newerChunk
            && value.compare_exchange_strong (expected, clampNormalised (replacement));
    }

    juce::String PluginAutomation::describe() const
    {
        return "auto:" + getName (1024) + " value:" + juce::String (value.load()) + " gestures:" + juce::String (gestureDepth.load());
    }

} // namespace qx
