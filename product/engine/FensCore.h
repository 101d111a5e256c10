#pragma once

#include "framework/core/PluginCore.h"
#include "product/engine/FensSetup.h"

class FensCore;

/** What the family editor hears from the core: the A/B slot and the scribbles. Every call comes
    on the message thread; the default bodies do nothing. */
class FensCoreListener
{
public:
    virtual ~FensCoreListener() = default;
    virtual void abSlotChanged (FensCore&) {}
    virtual void scribbleAdded (FensCore&, int /*id*/) {}
    virtual void scribbleRemoved (FensCore&, int /*id*/) {}
    virtual void scribbleTextChanged (FensCore&, int /*id*/) {}
    virtual void scribbleHeightChanged (FensCore&, int /*id*/) {}
    virtual void scribbleMoved (FensCore&, int /*id*/) {}
};

/** The family's plug-in core: A/B comparison slots, the default and initial state files in the
    user data folder, scribble operations on the current setup and the version text.
    Message thread throughout. */
class FensCore : public qx::PluginCore
{
public:
    explicit FensCore (const qx::PluginCore::Settings& settings);
    ~FensCore() override;

    /** Family builds identify themselves in the version text. */
    virtual int getBuildNumber();
    virtual juce::String getBuildRevision();

    void addListener (FensCoreListener* listener);
    void removeListener (FensCoreListener* listener);
    using qx::PluginCore::addListener;
    using qx::PluginCore::removeListener;

    /** The current setup as the family's setup (null only before the first setup exists). */
    FensSetup* getCurrentSetup() const noexcept;

    /** Lets the current setup's engine catch up on time that passed without processing (its
        detectors decay as over that much silence). Call it where blocks are processed, or while
        none is: the engine's state is the audio thread's. */
    void advanceTime (int milliseconds);

    /** 1 = A, 0 = B. */
    juce::uint8 getAbSlot() const noexcept { return abSlot; }

    /** Shows the other slot: the live state goes into the hidden slot and the hidden one is
        applied. Selecting the slot already shown does nothing. */
    void selectAbSlot (juce::uint8 slot);

    /** The hidden slot takes the live state (full mode). */
    void copyStateToOtherSlot();

    /** Writes the current state (setup only, binary XML) to a file; empty on success, else the
        error text. The file is written beside the target and moved over it only once complete,
        so a failed write never loses the old file. */
    juce::String writeStateToFile (const juce::File& file, const juce::String& presetId);

    /** "1.0.5 (VST3, Intel 64-bit, #2403[, revision])". */
    juce::String getVersionText (bool withExtra);

    const juce::File& getDefaultStateFile() const noexcept { return defaultStateFile; }
    const juce::File& getInitialStateFile() const noexcept { return initialStateFile; }

    //==============================================================================
    // Scribbles on the current setup; each change marks the state dirty and tells the listeners.
    void addScribble (const juce::String& text, juce::Point<int> position, float height);
    void removeScribble (int id);
    void setScribbleText (int id, const juce::String& text);
    void setScribbleHeight (int id, float height);
    void setScribblePosition (int id, juce::Point<int> position);

    /** A host parameter of the family: bound to one parameter key of the current setup. */
    class Automation;

protected:
    template <typename Method, typename... Args>
    void callListeners (Method method, Args... args);

private:
    /** One change of the scribble `id` on the current setup: `change (setup)` answers whether it
        changed anything; if so the state is marked dirty and `event` tells the listeners. */
    template <typename Change>
    void changeScribble (int id, Change change, void (FensCoreListener::*event) (FensCore&, int));

    juce::File defaultStateFile, initialStateFile;
    juce::uint8 abSlot = 1;
    juce::MemoryBlock otherSlotState;
    juce::Array<FensCoreListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (FensCore)
};

//==============================================================================
template <typename Method, typename... Args>
void FensCore::callListeners (Method method, Args... args)
{
    // Last registered first. A listener may remove itself or another during its call: the walk
    // goes over the list as it stood and skips whoever has left since, so every listener still
    // registered is told exactly once (clamping an index would tell some twice).
    const auto snapshot = listeners;
    for (int i = snapshot.size(); --i >= 0;)
        if (auto* listener = snapshot.getUnchecked (i); listeners.contains (listener))
            (listener->*method) (*this, args...);
}
