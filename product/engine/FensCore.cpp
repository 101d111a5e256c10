#include "product/engine/FensCore.h"

#include "framework/core/PluginResources.h"
#include "rxb2/ProductIdentity.h"

namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    juce::String wrapperName (juce::AudioProcessor::WrapperType type)
    {
        switch ((int) type)
        {
            case 0: return "Undefined";
            case 1: return "VST2";
            case 2: return "VST3";
            case 3: return "AU";
            case 5: return "AAX";
            case 6: return "App";
            default: return "Unknown";
        }
    }

    // The build's own architecture, in the family's "Intel 32-bit" wording.
    constexpr const char* architectureText()
    {
#if defined(__x86_64__) || defined(_M_X64)
        return "Intel 64-bit";
#elif defined(__i386__) || defined(_M_IX86)
        return "Intel 32-bit";
#elif defined(__aarch64__)
        return "ARM 64-bit";
#else
        return "Unknown";
#endif
    }
}

//==============================================================================
FensCore::FensCore (const qx::PluginCore::Settings& settings)
    : qx::PluginCore (settings)
{
    auto* resources = qx::PluginResources::getInstance();
    if (! qx::PluginResources::isReady() || resources == nullptr)
        return;

    ScopedStateEdit edit (*this);
    edit.markChanged();

    // State loads apply in place to the running setup, without the processor's callback lock:
    // the audio thread goes on processing during a load. That is safe because nothing the
    // audio thread reads is written by a load except through the model's lock-free hand-off,
    // and the setup hands a loaded state over as one parameter set (Setup::pushAllParameters):
    // a block runs with the old state's values or the new state's, never a mix.
    enableInPlaceStateLoad();
    disableStateLoadLock();

    defaultStateFile = resources->getUserDataFolder().getChildFile ("default.bin");
    initialStateFile = resources->getUserDataFolder().getChildFile ("initial.bin");

    writeStateToFile (defaultStateFile, {});

    if (! initialStateFile.existsAsFile())
        defaultStateFile.copyFileTo (initialStateFile);

    if (auto* setup = currentSetup())
        setup->setSourcePresetName ({});

    if (initialStateFile.existsAsFile() && initialStateFile.getSize() > 0)
        loadStateFromFile (initialStateFile, {});

    copyStateToOtherSlot();
}

FensCore::~FensCore()
{
    listeners.clear();
}

int FensCore::getBuildNumber() { return 0; }
juce::String FensCore::getBuildRevision() { return {}; }

void FensCore::addListener (FensCoreListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void FensCore::removeListener (FensCoreListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

FensSetup* FensCore::getCurrentSetup() const noexcept
{
    return dynamic_cast<FensSetup*> (currentSetup());
}

void FensCore::advanceTime (int milliseconds)
{
    if (auto* setup = currentSetup())
        if (auto* engine = setup->getEngine())
            engine->advanceTime (milliseconds);
}

//==============================================================================
void FensCore::selectAbSlot (juce::uint8 slot)
{
    if (slot == abSlot)
        return;

    const ScopedStateEdit edit (*this);
    juce::MemoryBlock live;
    writeStateToMemory (live, 0);
    loadStateFromMemory (otherSlotState.getData(), (int) otherSlotState.getSize(), 0);
    otherSlotState.swapWith (live);
    abSlot = slot;

    callListeners (&FensCoreListener::abSlotChanged);
}

void FensCore::copyStateToOtherSlot()
{
    otherSlotState.reset();
    writeStateToMemory (otherSlotState, 0);
}

juce::String FensCore::writeStateToFile (const juce::File& file, const juce::String& presetId)
{
    if (file.isDirectory())
        return quoted (file) + " already exists and is a directory";

    juce::MemoryBlock data;
    writeStateToMemory (data, 1);

    if (file.existsAsFile() && ! file.hasWriteAccess())
        return quoted (file) + " already exists and cannot be replaced";

    // Written beside the target, then moved over it: a failed write leaves the old file whole.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return "Unable to write to " + quoted (file);

        if (! out.write (data.getData(), data.getSize()) || (out.flush(), out.getStatus().failed()))
            return "An error occurred when writing to " + quoted (file);
    }

    // A full disk (or a file size limit) can cut a write short without an error from the
    // stream: only a file of the full length replaces the old one.
    if (temporary.getFile().getSize() != (juce::int64) data.getSize())
        return "An error occurred when writing to " + quoted (file);

    if (! temporary.overwriteTargetFileWithTemporary())
        return quoted (file) + " already exists and cannot be replaced";

    const ScopedStateEdit edit (*this);
    setDirty (false, true);
    setPresetSource ({}, "Initial Preset", presetId);
    resetUndoHistory ("Initial Preset");
    return {};
}

juce::String FensCore::getVersionText (bool withExtra)
{
    juce::String text (rxb2::identity::versionText);
    // Before the core is ready, asking for the host's processor would fix the answer early
    // (and could wrap this core in the fallback processor): the core's own type serves then.
    auto* processor = isReady() ? getProcessor() : nullptr;
    text << " (" << wrapperName (processor != nullptr ? processor->wrapperType : wrapperType)
         << ", " << architectureText();

    if (const auto build = getBuildNumber(); build > 0)
        text << ", #" << build;

    if (withExtra)
        if (const auto revision = getBuildRevision(); revision.isNotEmpty())
            text << ", " << revision;

    return text + ")";
}

//==============================================================================
void FensCore::addScribble (const juce::String& text, juce::Point<int> position, float height)
{
    auto* setup = getCurrentSetup();
    if (setup == nullptr)
        return;

    ScopedStateEdit edit (*this);
    const auto id = setup->addScribble (text, position, height);
    edit.markChanged();
    setDirty (true, true);
    callListeners (&FensCoreListener::scribbleAdded, id);
}

template <typename Change>
void FensCore::changeScribble (int id, Change change, void (FensCoreListener::*event) (FensCore&, int))
{
    auto* setup = getCurrentSetup();
    if (setup == nullptr)
        return;

    ScopedStateEdit edit (*this);
    if (! change (*setup))
        return;

    edit.markChanged();
    setDirty (true, true);
    callListeners (event, id);
}

void FensCore::removeScribble (int id)
{
    changeScribble (id, [id] (FensSetup& s) { return s.removeScribble (id); }, &FensCoreListener::scribbleRemoved);
}

void FensCore::setScribbleText (int id, const juce::String& text)
{
    changeScribble (id, [id, &text] (FensSetup& s) { return s.setScribbleText (id, text); }, &FensCoreListener::scribbleTextChanged);
}

void FensCore::setScribbleHeight (int id, float height)
{
    changeScribble (id, [id, height] (FensSetup& s) { return s.setScribbleHeight (id, height); }, &FensCoreListener::scribbleHeightChanged);
}

void FensCore::setScribblePosition (int id, juce::Point<int> position)
{
    changeScribble (id, [id, position] (FensSetup& s) { return s.setScribblePosition (id, position); }, &FensCoreListener::scribbleMoved);
}
