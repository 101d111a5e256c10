#pragma once

#include "framework/core/PluginSetup.h"
#include "framework/parameters/ParameterChange.h"
#include "framework/parameters/ParameterKey.h"
#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace qx
{

    class PluginCore;

    /** One host-visible parameter standing for one parameter of the core's current setup.

    From the host: a value the host sets (on any thread) is clamped to 0..1 (NaN is dropped),
    ignored while an editor gesture on the parameter is open, and otherwise handed to the message
    thread through the automation's own notifier and applied there (applyHostValue); several values
    before the message thread gets to it give one application with the latest value. While the
    host renders offline the value is applied before setValue() returns.

    To the host: the core calls notifyCoreValueChanged() while a gesture is open on the key, and
    refreshes every automation after a state load with refreshInGesture(). Editor gestures
    (beginGesture()/endGesture()) and refresh gestures are counted together, so that a nested
    refresh never closes the host gesture of an open editor gesture; only an editor gesture holds
    host values back. A refresh never replaces a host value that has not reached the core yet
    (replaceValueIf()), so the last value the host set is the one the core gets.

    A state chunk from the host supersedes the host's earlier values: when the host sets one, the
    core gives each automation the value the chunk holds at once (takeRestoredValue(), on the
    host's thread) and drops the host value still waiting for the message thread. Each host value
    carries a serial number from the core, so that a value the host sets after a chunk is applied
    on top of that chunk, whichever reaches the message thread first.

    A subclass supplies refersTo(), refreshFromCore(), applyHostValue() and readStateValue().
*/
    class PluginAutomation : public juce::AudioProcessorParameterWithID
    {
    public:
        /** Carries host values from the host's threads to the message thread. */
        class ActionFromHostAsyncCaller : public RealtimeSafeNotifier
        {
        public:
            explicit ActionFromHostAsyncCaller (PluginAutomation& owner) : automation (owner) {}

            /** Message thread: applies the latest host value once. */
            void handleNotification() override;

            /** OR of the changed flags of the values posted since the callback last ran. */
            std::atomic<juce::uint8> changedSinceLastCall { 0 };

        private:
            PluginAutomation& automation;
        };

        /** Message thread. defaultValue is normalised (clamped to 0..1). */
        PluginAutomation (PluginCore& core, const juce::String& identifier, const juce::String& name, float defaultValue);

        /** Message thread; a host value still pending is dropped. */
        ~PluginAutomation() override;

        //==============================================================================
        /** The normalised value as the host sees it. Any thread. */
        float getValue() const override { return value.load(); }

        /** The host's call, on any thread; real-time safe (no lock, no allocation). See the class
        comment. */
        void setValue (float newValue) override;

        float getDefaultValue() const override { return defaultValue; }

        /** The text's decimal value, clamped to 0..1 (a text that is no number gives 0). */
        float getValueForText (const juce::String& text) const override;

        //==============================================================================
        /** True when this automation stands for the parameter with this key. */
        virtual bool refersTo (const ParameterKey& key) const = 0;

        /** Sets the host value from the core (the product uses setValueNotifyingHost). Message thread. */
        virtual void refreshFromCore() = 0;

        /** The core changed the value during an open gesture; the base calls refreshFromCore(). */
        virtual void coreValueChanged (const ParameterKey& key, const ParameterChange& change);

        /** Hands getValue() to the core. Message thread, except during offline rendering, where it may
        run on the host's thread. */
        virtual void applyHostValue (bool changed) = 0;

        /** Called by the core's addAutomation once the parameter is registered with the processor. */
        virtual void registered() {}

        /** The normalised value a state document gives this parameter, from a reader that has
        just read it; false when it cannot tell (the base). The host's thread; must only ask the
        reader. */
        virtual bool readStateValue (const PluginSetup::StateReader& reader, float& normalisedValue) const;

        /** Writes the value the host reads into a state document the core hands the host
            (PluginSetup::writeHostValue): as the parameter's value when `asValue`. The base writes
            nothing. The host's thread; must only read the setup. */
        virtual void writeStateValue (juce::XmlElement& document, bool asValue) const;

        //==============================================================================
        /** Opens one level of editor gesture; the first level sends beginChangeGesture to the host.
        Host values are held back until the editor's last level closes. Message thread. */
        void beginGesture();

        /** Closes one level; when none is left (or none was open) sends endChangeGesture to the host and
        lets the next host value through even when unchanged. Message thread. */
        void endGesture();

        /** refreshFromCore() inside a gesture level of its own (the host is told of a gesture
        unless one is open already), for a state taken when the core's host-event serial was
        `stateSerial`. A host value set meanwhile, on any thread, is handed on as at any other
        time, and a value a newer chunk gave (takeRestoredValue() with a larger serial, on another
        thread, even while this runs) stays. Message thread. */
        void refreshInGesture (juce::uint64 stateSerial);

        /** Called by the core for each automation of an open gesture on the key: coreValueChanged()
        when the value changed, or always when refreshOnlyOnChange is clear. Message thread. */
        void notifyCoreValueChanged (const ParameterKey& key, const ParameterChange& change);

        /** Sets the value the host sees without telling the host or the core (clamped; NaN ignored),
        e.g. at registration. Message thread. */
        void setValueSilently (float normalisedValue) noexcept;

        /** Sets the value the host sees (clamped) without telling anyone, unless it is no longer
            `expected` (a chunk or a value the host set on another thread meanwhile gave it its
            own), the host's last value has not reached the core yet (it will, and stays the
            host's) or, during refreshInGesture(), a chunk newer than the refreshed state gave
            it. Answers whether it did. Any thread; real-time safe. */
        bool replaceValueIf (float expected, float replacement) noexcept;

        /** A state chunk the host has just set gives this value: the host sees it from now on,
        and a host value still waiting for the message thread is dropped (the chunk supersedes
        it). `serial` is the chunk's number when the host reads the value from here and need not
        be told again as the chunk lands, or 0 when it is to be told then. The host's thread;
        real-time safe. */
        void takeRestoredValue (float normalisedValue, juce::uint64 serial) noexcept;

        /** The serial the last takeRestoredValue() gave; 0 before any. */
        juce::uint64 getRestoredSerial() const noexcept { return restoredSerial.load(); }

        /** The core's serial number of the last host value that was handed on; 0 before any. */
        juce::uint64 getHostValueSerial() const noexcept { return hostValueSerial.load(); }

        /** True while the host's last value has not reached the core: it waits for the message
            thread (a chunk set since supersedes it, and so clears this). Any thread. */
        bool isHostValueUnapplied() const noexcept { return hostValueSerial.load() > appliedSerial.load(); }

        /** Hands the current value to the core as a host value at once. Message thread. */
        void reapplyHostValue();

        //==============================================================================
        void setIgnoreUnchangedHostValues (bool shouldIgnore) noexcept { ignoreUnchangedHostValues = shouldIgnore; }
        void setRefreshOnlyOnChange (bool onlyOnChange) noexcept { refreshOnlyOnChange = onlyOnChange; }
        void setDeferHostValues (bool shouldDefer) noexcept { deferHostValues = shouldDefer; }
        void setOfflineHandling (bool applyPendingWhenOfflineToUse, bool keepPendingAfterOfflineApplyToUse) noexcept
        {
            applyPendingWhenOffline = applyPendingWhenOfflineToUse;
            keepPendingAfterOfflineApply = keepPendingAfterOfflineApplyToUse;
        }

        /** "auto:<name> value:<value> gestures:<depth>". */
        juce::String describe() const;

        PluginCore& getCore() const noexcept { return *core; }
        int getGestureDepth() const noexcept { return gestureDepth.load(); }

        /** True while an editor gesture holds host values back (a refresh's level does not). Any thread. */
        bool isEditorGestureOpen() const noexcept { return editorGestureDepth.load() > 0; }
        bool isApplyingHostValue() const noexcept { return applyingHostValue.load(); }
        bool isHostValuePending() const noexcept { return hostValueCaller->isPending(); }

    private:
        void applyNow (bool changed);
        void openGestureLevel();
        void closeGestureLevel();

        PluginCore* core;
        float defaultValue;
        std::atomic<float> value;
        std::atomic<bool> ignoreUnchangedHostValues { true };
        std::atomic<bool> refreshOnlyOnChange { true };
        std::atomic<bool> deferHostValues { true };
        std::atomic<bool> applyPendingWhenOffline { true };
        std::atomic<bool> keepPendingAfterOfflineApply { true };
        std::atomic<int> gestureDepth { 0 };       // editor and refresh levels
        std::atomic<int> editorGestureDepth { 0 }; // the levels that hold host values back
        std::atomic<bool> gestureJustEnded { false };
        std::atomic<bool> applyingHostValue { false };
        std::atomic<juce::uint64> hostValueSerial { 0 };
        std::atomic<juce::uint64> restoredSerial { 0 };
        std::atomic<juce::uint64> appliedSerial { 0 }; // the host value the core has had
        static constexpr juce::uint64 notRefreshing = ~juce::uint64 { 0 };
        std::atomic<juce::uint64> refreshedStateSerial { notRefreshing };
        std::unique_ptr<ActionFromHostAsyncCaller> hostValueCaller;

        JUCE_DECLARE_NON_COPYABLE (PluginAutomation)
    };

} // namespace qx
