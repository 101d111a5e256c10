#include "framework/core/PluginCore.h"

#include "framework/core/PluginAutomation.h"
#include "framework/core/PluginSetup.h"
#include "framework/core/SetupRunner.h"
#include "framework/state/UntrustedXml.h"

#include <vector>

// juce::ListenerList links a stack iterator into the list while it calls the listeners (that is
// what makes removal during a call safe); GCC 12 reports that as a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#    pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace qx
{
    //==============================================================================
    // The state the saves off the message thread return
    struct PluginCore::PublishedState
    {
        std::unique_ptr<const juce::XmlElement> document; // full mode, without host values
        juce::uint64 hostEventSerial = 0;                 // the core's serial as it was written
        std::vector<bool> hostValueUnapplied;             // per automation, asked before it was written
    };

    PluginCore::ScopedStateEdit::ScopedStateEdit (PluginCore& coreToEdit) noexcept
        : core (coreToEdit)
    {
        ++core.stateEditDepth;
    }

    PluginCore::ScopedStateEdit::~ScopedStateEdit()
    {
        if (--core.stateEditDepth == 0 && core.stateEdited)
            core.publishState();
    }

    void PluginCore::publishState()
    {
        stateEdited = false;
        hostValuesUnpublished = false;
        auto record = std::make_shared<PublishedState>();

        // Asked before the document is written, as getStateData does: a host value set from
        // here on may be missing from it and goes on top of it when it is saved.
        record->hostEventSerial = hostEventSerial.load();
        for (auto* a : automations)
            record->hostValueUnapplied.push_back (a->isHostValueUnapplied());

        record->document = getStateXml (0);

        std::shared_ptr<const PublishedState> previous (std::move (record));
        {
            const juce::SpinLock::ScopedLockType sl (publishedStateLock);
            publishedState.swap (previous);
        }
        // The previous record goes here, or with the last save still copying it.
    }

    void PluginCore::writePublishedState (juce::MemoryBlock& dest) const
    {
        dest.reset();
        std::shared_ptr<const PublishedState> record;
        {
            const juce::SpinLock::ScopedLockType sl (publishedStateLock);
            record = publishedState;
        }

        if (record == nullptr || record->document == nullptr)
            return;

        // The record is never changed once published: copying it is only reading it.
        juce::XmlElement xml (*record->document);

        // What the host has set since goes on top as values, as a save on the message thread
        // would write it; the rest as getStateData writes it.
        for (int i = 0; i < automations.size(); ++i)
        {
            auto* a = automations[i];

            if (a->isEditorGestureOpen())
                continue;

            const auto unappliedThen = (size_t) i < record->hostValueUnapplied.size() && record->hostValueUnapplied[(size_t) i];
            a->writeStateValue (xml, unappliedThen || a->isHostValueUnapplied() || a->getHostValueSerial() > record->hostEventSerial);
        }

        juce::AudioProcessor::copyXmlToBinary (xml, dest);
    }

    //==============================================================================
    // The state document
    std::unique_ptr<juce::XmlElement> PluginCore::getStateXml (int mode)
    {
        auto* setup = currentSetup();

        if (setup == nullptr)
            return {};

        auto xml = setup->saveXml();

        if (xml == nullptr)
            return {};

        if (mode == 0)
        {
            xml->setAttribute ("setup_dirty", dirty ? 1 : 0);
            xml->setAttribute ("source_bank_name", setup->getSourceBankName());
            xml->setAttribute ("source_preset_name", setup->getSourcePresetName());
            xml->setAttribute ("source_preset_id", setup->getSourcePresetId());
        }

        if (mode == 0 || mode == 2)
        {
            xml->setAttribute ("core_bpm", (double) internalBpm);
            xml->setAttribute ("bpm_source", bpmSource.load());
        }

        return xml;
    }

    void PluginCore::writeStateToMemory (juce::MemoryBlock& dest, int mode)
    {
        dest.reset();

        if (auto xml = getStateXml (mode))
            juce::AudioProcessor::copyXmlToBinary (*xml, dest);
    }

    void PluginCore::getStateData (juce::MemoryBlock& dest, int mode)
    {
        dest.reset();

        // Asked before the setup is read: a value the message thread applies while it is read
        // may be missing from what was read, and is then written as the value too.
        std::vector<bool> unappliedBeforeRead;
        for (auto* a : automations)
            unappliedBeforeRead.push_back (a->isHostValueUnapplied());

        auto xml = getStateXml (mode);

        if (xml == nullptr)
            return;

        // A host chunk carries what the host reads: the values it set that still wait for the
        // message thread, and each value exactly as the host set it (a switch set to 0.74 is on
        // in the setup and reads 0.74). A value the host set during an editor gesture is not
        // the setup's and not the host's to keep.
        if (mode == 0)
            for (int i = 0; i < automations.size(); ++i)
                if (auto* a = automations[i]; ! a->isEditorGestureOpen())
                    a->writeStateValue (*xml, unappliedBeforeRead[(size_t) i] || a->isHostValueUnapplied());

        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
    }

    void PluginCore::changeStateDepth (int delta)
    {
        const auto before = stateChangeDepth;
        stateChangeDepth += delta;

        if (before == 0 && stateChangeDepth > 0)
            listeners.call ([this] (Listener& l)
                            { l.stateChangeActivityChanged (*this, false); });
        else if (before > 0 && stateChangeDepth == 0)
            listeners.call ([this] (Listener& l)
                            { l.stateChangeActivityChanged (*this, true); });
    }

    juce::String PluginCore::loadStateXml (const juce::XmlElement& xml, int mode)
    {
        auto* setup = currentSetup();

        if (setup == nullptr)
            return "The plug-in has no setup to load the state into";

        ScopedStateEdit edit (*this);
        edit.markChanged();
        loadingState = true;
        changeStateDepth (1);
        juce::String error;

        // A chunk the host sets on another thread from here on is newer than this state.
        const auto stateSerial = keepHostValuesAfter != 0 ? keepHostValuesAfter : hostStateSerial.load();

        if (! inPlaceStateLoads && mode != 2)
        {
            // A new setup, completed here and handed over through the swap rendezvous.
            std::unique_ptr<PluginSetup> fresh (createPluginSetup());

            if (fresh != nullptr)
            {
                fresh->setBusesLayout (channelLayout);
                fresh->setSampleRate (sampleRate);
                fresh->sendTempoToEngine (getEffectiveBpm());

                if (followTransport && bpmSource.load() == 0)
                    fresh->sendPositionToEngine (transportPosition.load());

                if (auto current = setup->saveXml())
                {
                    juce::String ignored;
                    fresh->loadXml (ignored, *current, 0);
                }

                fresh->loadXml (error, xml, mode);

                const auto source = bpmSource.load();
                fresh->sendTempoToEngine (source == 0   ? hostBpm.load()
                                          : source == 1 ? internalBpm
                                          : source == 2 ? fresh->getTempo()
                                                        : 120.0f);

                // Deleting what waits keeps the retirement queue short whatever the host does.
                runner->collectGarbage();
                runner->setPendingSetup (fresh.release(), mode);
                runner->getRendezvous().runOnAudioThread (getProcessor());
                setup = currentSetup();
            }
            else
            {
                error = "The plug-in could not create a setup for the state";
            }
        }
        else
        {
            std::unique_ptr<juce::ScopedLock> lock;

            if (stateLoadLock)
                lock = std::make_unique<juce::ScopedLock> (getCallbackLock());

            setup->loadXml (error, xml, mode);
        }

        // A document the setup rejected leaves the core's own state as it was.
        if (error.isEmpty())
        {
            if (mode == 0)
            {
                setDirty (xml.hasAttribute ("setup_dirty") ? xml.getBoolAttribute ("setup_dirty")
                                                           : xml.getBoolAttribute ("_statedirty", false),
                          true);

                setup->setSourceBankName (xml.getStringAttribute ("source_bank_name"));
                setup->setSourcePresetName (xml.hasAttribute ("source_preset_name") ? xml.getStringAttribute ("source_preset_name")
                                                                                    : xml.getStringAttribute ("_statename"));
                setup->setSourcePresetId (xml.hasAttribute ("source_preset_id") ? xml.getStringAttribute ("source_preset_id")
                                                                                : xml.getStringAttribute ("_stateId"));
                resetUndoHistory ("State loaded from host");
            }

            if (mode == 2)
                setDirty (true, true);

            if (mode == 0 || mode == 2)
            {
                internalBpm = sanitiseBpm (xml.getDoubleAttribute ("core_bpm", 120.0), 120.0f);
                const auto source = xml.getIntAttribute ("bpm_source", 0);
                bpmSource.store (source == 1 || source == 2 ? source : 0);
            }
        }

        stateLoaded (mode);
        listeners.call ([this, mode] (Listener& l)
                        { l.stateLoaded (*this, mode); });

        // Every host parameter follows the loaded state, inside the automation's counted
        // gesture so that an editor gesture open meanwhile is not closed under the user;
        // after a chunk from the host, only those the chunk did not already give a value.
        for (auto* a : automations)
        {
            if (keepHostValuesAfter != 0)
            {
                // The host's own chunk. A value the host set after it stays the host's and goes
                // on top of it. A value the chunk gave the automation when the host set it (or a
                // newer chunk gave it since) is what the host already reads: telling the host
                // again would only come back later as a host value of its own.
                if (a->getHostValueSerial() > keepHostValuesAfter)
                {
                    a->reapplyHostValue();
                    hostValuesKeptDuringLoad = true;
                    continue;
                }

                if (error.isEmpty() && a->getRestoredSerial() >= keepHostValuesAfter)
                    continue;

                // A newer chunk the host set meanwhile has given the host its values already.
                if (hostStateSerial.load() > keepHostValuesAfter)
                    continue;
            }

            a->refreshInGesture (stateSerial);
        }

        changeStateDepth (-1);
        loadingState = false;
        return error;
    }

    juce::String PluginCore::loadStateFromMemory (const void* data, int size, int mode)
    {
        if (size == 0)
            return {};

        if (data == nullptr || size < 0)
            return "The state data is damaged";

        juce::String error;
        auto xml = parseUntrustedBinaryXml (data, (size_t) size, error);

        if (xml == nullptr)
            return error.isNotEmpty() ? error : juce::String ("The state data is damaged");

        return loadStateXml (*xml, mode);
    }

    juce::Result PluginCore::loadStateFromFile (const juce::File& file, const juce::String& presetId)
    {
        const auto quoted = file.getFullPathName().quoted();

        if (file.isDirectory())
            return juce::Result::fail ("Cannot load from " + quoted + " because it is a directory");

        if (! file.existsAsFile())
            return juce::Result::fail ("Cannot load from " + quoted + " because it does not exist");

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return juce::Result::fail ("Unable to read from " + quoted);

        if ((juce::uint64) in.getTotalLength() > (juce::uint64) UntrustedXmlLimits().maxBytes)
            return juce::Result::fail ("Cannot load from " + quoted + " because it is too large");

        juce::MemoryBlock contents;
        in.readIntoMemoryBlock (contents);

        if (contents.isEmpty())
            return juce::Result::fail ("Cannot load from " + quoted + " because it is empty");

        // The state and the preset source it gets are published together.
        const ScopedStateEdit edit (*this);
        const auto error = loadStateFromMemory (contents.getData(), (int) contents.getSize(), 1);

        if (error.isNotEmpty())
            return juce::Result::fail ("Cannot load from " + quoted + ": " + error);

        setPresetSource ({}, "Initial Preset", presetId);
        setDirty (false, true);
        resetUndoHistory ("Initial Preset");
        return juce::Result::ok();
    }
}
