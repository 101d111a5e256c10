/*
 * Carries out preset commands on the user database shared by the process and on the state the core
 * holds. Stepping and saving first bring the listing up to date, then find the current preset from
 * the source the core remembers, by name in bank 0 or by row id across banks. Changes in the
 * database come back through the listener callbacks, which rebuild the name index that the lookups
 * and the menu read. Dialogs answer later, so the rest of a command lives in callbacks that hold a
 * weak reference and test it first.
 */
#include "product/editor/family/FensPresetCommands.h"

#include "framework/core/PluginResources.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/family/FensLookAndFeels.h"

// The preset commands behind the toolbar: the preset menu, stepping, saving, loading and the
// initial-preset commands.

namespace
{
    const char* const loadingDiscardsChanges = "Loading a new preset will discard unsaved changes. Continue?";

    // Calling an empty std::function is an error, and the completion callbacks may be left out, so
    // they run through this test.
    void callIfSet (const std::function<void()>& fn)
    {
        if (fn != nullptr)
            fn();
    }
}

//==============================================================================
FensPresetCommands::FensPresetCommands (FensCore& c, bool multi, FensDialogHost& d)
    : fensCore (c), multiBank (multi), dialogs (d)
{
    // Without process-wide resources userPresets stays null; the commands that use it test for
    // that.
    if (auto* resources = qx::PluginResources::getInstance())
        userPresets = resources->getUserPresetManager();
    if (userPresets != nullptr)
    {
        // The bank has to exist before the index is built below, because the rebuild reads bank 0
        // without checking that there is one.
        if (userPresets->getNumBanks() < 1)
            userPresets->insertBank (0, "Presets", {});
        userPresets->addListener (this);
    }
    // A direct call fills the index for the first time; with no manager it leaves an empty map.
    rebuildPresetNameIndex();
}

FensPresetCommands::~FensPresetCommands()
{
    // The manager is shared and can outlive this object, so it must not keep a pointer to a
    // destroyed listener.
    if (userPresets != nullptr)
        userPresets->removeListener (this);
}

// Another instance changed the file: the whole listing was read again.
void FensPresetCommands::presetManagerOpened (qx::PresetManager&) { rebuildPresetNameIndex(); }
// The position arguments are ignored here and in the two callbacks below: the index is rebuilt
// whole, so no stored position has to be patched after a change.
void FensPresetCommands::presetInserted (qx::PresetManager&, int, int) { rebuildPresetNameIndex(); }
void FensPresetCommands::presetDeleted (qx::PresetManager&, int, int) { rebuildPresetNameIndex(); }
void FensPresetCommands::presetHeaderChanged (qx::PresetManager&, int, int) { rebuildPresetNameIndex(); }

void FensPresetCommands::rebuildPresetNameIndex()
{
    // With multi-bank on the map stays empty. Name lookups then give -1, and the preset menu lists
    // no presets and greys out Rename and Delete.
    if (multiBank)
        return;

    // The new map is built aside and replaces the member in one move. Iterators into the old map
    // do not survive this, so a refresh has to come before an iteration, not during it.
    PresetNameIndex index;
    if (userPresets != nullptr)
    {
        const auto count = userPresets->getNumPresets (0);
        // Keys that differ only in case are one entry: with "Lead" in slot 2 and "LEAD" in slot 5
        // the map holds the key "Lead" with the value 5, since assigning to an existing key keeps
        // its first spelling.
        for (int i = 0; i < count; ++i)
            if (! userPresets->isPresetEmpty (0, i))
                index[userPresets->copyPresetName (0, i)] = i; // a later (higher) index wins
    }

    presetNameIndex = std::move (index);
}

void FensPresetCommands::refreshFromFile()
{
    // A change found tells the listeners, this one included, which rebuilds the name index.
    if (userPresets != nullptr)
        userPresets->refreshFromFile();
}

// Returns the slot in bank 0, not the place in the sorted map. Case is ignored, so "BASS" finds a
// preset stored as "Bass".
int FensPresetCommands::findPresetIndex (const juce::String& name) const
{
    const auto found = presetNameIndex.find (name);
    return found != presetNameIndex.end() ? found->second : -1;
}

//==============================================================================
namespace
{
    // Where the core says its state came from. Both texts are empty without a current setup, so
    // callers treat that case like a state that was never stored.
    struct CurrentSource
    {
        juce::String name, id;
    };

    CurrentSource currentSource (FensCore& core)
    {
        if (auto* setup = core.currentSetup())
            return { setup->getSourcePresetName(), setup->getSourcePresetId() };
        return {};
    }

    /** A stored preset id is the database row id in decimal; anything else finds nothing. */
    bool findPresetById (const qx::PresetManager& manager, const juce::String& id, int& bank, int& preset)
    {
        // The number parser stops at the first character that is no digit, so "12ab" would be read
        // as row 12; the digit test rejects it. An empty text passes that test and needs its own
        // check.
        if (id.isEmpty() || ! id.containsOnly ("0123456789"))
            return false;
        return manager.findPresetById (id.getLargeIntValue(), bank, preset);
    }

    /** "26 Dec 2026 11:05:09pm": the name offered for a state that has none. */
    juce::String timeStampName (const juce::Time& t)
    {
        // Puts the colon in front and pads to two digits: 5 gives ":05" and 11 gives ":11".
        auto twoDigits = [] (int v)
        { return (v < 10 ? ":0" : ":") + juce::String (v); };
        // The hour is on the 12-hour clock and not padded: 23:05:09 becomes "11:05:09pm", and half
        // past midnight becomes "12:30:00am".
        return juce::String (t.getDayOfMonth()) + " " + t.getMonthName (true) + " " + juce::String (t.getYear()) + " "
               + juce::String (t.getHoursInAmPmFormat()) + twoDigits (t.getMinutes()) + twoDigits (t.getSeconds())
               + (t.isAfternoon() ? "pm" : "am");
    }
}

/** Moves a preset index through one bank, accepting the first non-empty slot. */
struct FensPresetCommands::PresetStepper
{
    const qx::PresetManager& manager;
    int bank;

    /** The next (or previous) non-empty slot after `from` within [first, last], or -1. */
    int find (int from, bool forward, int first, int last) const
    {
        // Both bounds are tested because p can move either way. A start outside the range ends the
        // loop at once with -1, so callers may pass one past the last slot: with slots 0 to 3 and
        // slot 2 empty, going forward from 2 gives 3 and from 4 gives -1.
        for (int p = from; p >= first && p <= last; p += forward ? 1 : -1)
            if (! manager.isPresetEmpty (bank, p))
                return p;
        return -1;
    }
};

/** Moves through the banks, wrapping at both ends; every bank is accepted. */
struct FensPresetCommands::BankStepper
{
    int numBanks;

    int next (int bank, bool forward) const
    {
        // Going back adds numBanks - 1 instead of subtracting 1, because % of a negative number is
        // negative in C++. With 3 banks, back from 0 gives (0 + 2) % 3 = 2, and forward from 2
        // gives 0. The number of banks must be at least 1.
        return forward ? (bank + 1) % numBanks : (bank + numBanks - 1) % numBanks;
    }
};

int FensPresetCommands::getCurrentPresetIndex() const
{
    const auto name = currentSource (getCore()).name;
    return name.isEmpty() ? -1 : findPresetIndex (name);
}

void FensPresetCommands::askBeforeLosingChanges (const juce::String& message, std::function<void()> onGoAhead)
{
    auto& core = getCore();
    // With a clean state, or with the question turned off, the action runs before this method
    // returns; otherwise it runs later or not at all. Callers cannot rely on either order.
    if (! (core.isDirty() && core.shouldConfirmLosingChanges()))
    {
        onGoAhead();
        return;
    }

    // The callback uses only its own copy of onGoAhead and not this object. The actions passed in
    // check their own weak reference, and a "No" drops them without a notice.
    dialogs.confirm ("Unsaved changes", message, "Yes", "No", [onGoAhead] (bool yes)
             {
        if (yes)
            onGoAhead(); });
}

void FensPresetCommands::loadPreset (int bank, int index)
{
    // This object may be destroyed while a question is open. The weak reference then reads as
    // null, where a captured `this` would dangle; the other questions use the same pattern.
    juce::WeakReference<FensPresetCommands> self (this);
    askBeforeLosingChanges (loadingDiscardsChanges, [self, bank, index]
                            {
        if (self == nullptr || self->userPresets == nullptr)
            return;

        // A preset that does not load leaves the state as it was; the user learns why.
        const auto error = qx::loadPresetIntoCore (self->getCore(), *self->userPresets, bank, index);
        if (error.isNotEmpty())
            self->dialogs.showMessageBox ("Load error", error, "OK"); });
}

void FensPresetCommands::stepPreset (bool forward)
{
    auto* manager = userPresets;
    if (manager == nullptr)
        return;

    // Has to come before the lookups below, because the rebuild can change both the names and
    // their slots.
    refreshFromFile();

    if (! multiBank)
    {
        // Steps run in name order, not slot order. With Alpha in slot 4, Bass in 0 and Choir in 2,
        // next from Bass loads slot 2, previous loads slot 4, and next from Choir wraps round to
        // slot 4.
        const auto& index = presetNameIndex;
        if (index.empty())
            return;

        const auto name = currentSource (getCore()).name;
        int target = -1;

        // A state without a name has no place in the order, so stepping enters at the end it would
        // come from: the first name going forward, the last going back.
        if (name.isEmpty())
            target = forward ? index.begin()->second : index.rbegin()->second;
        else
        {
            // The index orders names ignoring case; the current name is matched exactly.
            auto found = std::find_if (index.begin(), index.end(), [&name] (const auto& entry)
                                       { return entry.first == name; });
            // A name that is no longer listed is handled like no name. In the branches after this
            // one the iterator is moved and then compared with the end of the map, which gives the
            // wrap-around.
            if (found == index.end())
                target = forward ? index.begin()->second : index.rbegin()->second;
            else if (forward)
                target = (++found == index.end() ? index.begin() : found)->second;
            else
                target = (found == index.begin() ? std::prev (index.end()) : std::prev (found))->second;
        }

        if (target >= 0)
            loadPreset (0, target);
        return;
    }

    // Multi-bank stepping starts from the row id. Without a stored preset behind the state there
    // is no starting point and nothing happens, unlike the single-bank case, which jumps to the
    // first or last name.
    int bank = 0, preset = 0;
    if (! findPresetById (*manager, currentSource (getCore()).id, bank, preset))
        return;

    const auto numBanks = manager->getNumBanks();
    const auto count = manager->getNumPresets (bank);
    // The searches below rely on this: at least one bank for the modulo, and a current slot that
    // lies within its bank.
    if (numBanks < 1 || count < 1 || preset < 0 || preset >= count)
        return;

    const BankStepper banks { numBanks };
    int b = bank;
    // The rest of the current bank comes first, starting beside the current slot. From the last
    // slot going forward the start equals count, so the result is -1 and the loop goes on to the
    // next bank.
    int found = PresetStepper { *manager, b }.find (preset + (forward ? 1 : -1), forward, 0, count - 1);

    // Visits the other banks in turn and ends when the wrap brings it back to the starting bank.
    // With two banks and slot 1 of 3 current in bank 0, next tries slot 2, then all of bank 1,
    // then slots 0 and 1 of bank 0.
    while (found < 0)
    {
        b = banks.next (b, forward);
        const auto n = manager->getNumPresets (b);
        // The closing range includes the current slot, so a preset that is the only non-empty one
        // finds itself. The break is needed even when nothing was found, or the loop would go
        // round for good.
        if (b == bank)
        {
            // Back where the search began: only the part not yet seen, up to the start itself.
            found = forward ? PresetStepper { *manager, b }.find (0, true, 0, preset)
                            : PresetStepper { *manager, b }.find (n - 1, false, preset, n - 1);
            break;
        }
        // A bank without slots is passed over. Going back, a bank is entered at its last slot.
        if (n > 0)
            found = PresetStepper { *manager, b }.find (forward ? 0 : n - 1, forward, 0, n - 1);
    }

    if (found >= 0)
        loadPreset (b, found);
}

void FensPresetCommands::savePreset (std::function<void()> onFinished)
{
    auto* manager = userPresets;
    // The callback runs even though nothing was saved: exportAllPresets hangs its folder question
    // on it and would stop here otherwise.
    if (manager == nullptr)
        return callIfSet (onFinished);

    refreshFromFile();
    const auto source = currentSource (getCore());

    if (! multiBank)
    {
        // A state without a name, or with a name that bank 0 does not have, has no slot to write
        // to, so SAVE turns into SAVE AS.
        const auto index = source.name.isNotEmpty() ? findPresetIndex (source.name) : -1;
        if (index < 0)
            return savePresetAs (std::move (onFinished));
        return finishSave (qx::savePresetFromCore (*manager, getCore(), 0, index, source.name), source.name, onFinished);
    }

    int bank = 0, preset = 0;
    // An id that finds no row leads to SAVE AS as well; the name alone is not enough in multi-bank
    // mode.
    if (! findPresetById (*manager, source.id, bank, preset))
        return savePresetAs (std::move (onFinished));
    finishSave (qx::savePresetFromCore (*manager, getCore(), bank, preset, source.name), source.name, onFinished);
}

void FensPresetCommands::savePresetAs (std::function<void()> onFinished)
{
    const auto current = currentSource (getCore()).name;
    // The name of the initial preset counts as no name, in any case, so the time stamp is offered
    // instead of it.
    const auto offered = current.isNotEmpty() && ! current.equalsIgnoreCase (initialPresetName)
                             ? current
                             : timeStampName (juce::Time::getCurrentTime());

    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.askPresetName (false, offered, [self, onFinished] (const juce::String& name)
                   {
        // An empty name ends the command without saving. The callback runs even when this object
        // has gone, so it must guard whatever it uses itself.
        if (self != nullptr && name.isNotEmpty())
            self->saveAs (name, onFinished);
        else
            callIfSet (onFinished); });
}

void FensPresetCommands::finishSave (bool saved, const juce::String& name, const std::function<void()>& onFinished)
{
    // On failure the callback waits for the message to close, which keeps a dialog it opens from
    // appearing over the error.
    if (saved)
        return callIfSet (onFinished);

    // The state stays as it was, unsaved; the user learns that the preset was not stored.
    dialogs.showMessageBox ("Save error", "Unable to save the preset " + inQuotes (name) + " in the preset database", "OK",
                            [onFinished]
                            { callIfSet (onFinished); });
}

void FensPresetCommands::saveAs (const juce::String& name, std::function<void()> onFinished)
{
    auto* manager = userPresets;
    if (manager == nullptr)
        return callIfSet (onFinished);

    // The name is looked up in the file's presets as they are now, not as they were when the
    // question was asked. A new preset is made and filled in one change, so nothing is left
    // behind when it fails.
    refreshFromFile();
    auto& core = getCore();

    if (multiBank)
    {
        int bank = 0, preset = 0;
        // A new preset goes into the bank of the current one, or into bank 0 when there is none;
        // the reset makes this independent of what a failed lookup left in `bank`. Nothing is
        // overwritten here, so no question is needed.
        if (! findPresetById (*manager, currentSource (core).id, bank, preset))
            bank = 0;
        return finishSave (qx::insertPresetFromCore (*manager, core, bank, -1, name), name, onFinished);
    }

    auto* preferences = qx::PluginResources::findPreferences();
    // The question needs all three: the name is taken, there are preferences, and they ask for it.
    // Without preferences an existing preset is replaced directly.
    if (findPresetIndex (name) < 0 || preferences == nullptr || ! preferences->getBoolValue (qx::PreferenceIds::confirmOverwritingPreset))
        return finishSave (storeUnderName (name), name, onFinished);

    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.confirm ("Overwriting preset", "You are overwriting " + inQuotes (name) + ", its previous content will be lost. Continue?", "Yes", "No",
             [self, name, onFinished] (bool yes)
             {
        // The callback also runs after a "No", and it is not told whether anything was stored.
        if (! yes || self == nullptr || self->userPresets == nullptr)
            return callIfSet (onFinished);

        // The slot is looked up again: the list may have changed while the question was open. A
        // preset of that name that has gone meanwhile is made again, never looked for at its old
        // position, which may hold another preset now.
        self->refreshFromFile();
        self->finishSave (self->storeUnderName (name), name, onFinished); });
}

// Dereferences userPresets without a test, so callers must have checked it. They also refresh
// first, because the index decides here between overwriting and adding.
bool FensPresetCommands::storeUnderName (const juce::String& name)
{
    auto& presets = *userPresets;
    const auto index = findPresetIndex (name);
    return index >= 0 ? qx::savePresetFromCore (presets, getCore(), 0, index, name)
                      : qx::insertPresetFromCore (presets, getCore(), 0, -1, name);
}

void FensPresetCommands::renamePreset (int index, std::function<void (const juce::String&)> onRenamed)
{
    auto* manager = userPresets;
    // The menu passes -1 when no preset is current. The callback still gets its answer, an empty
    // text.
    if (manager == nullptr || index < 0)
    {
        if (onRenamed != nullptr)
            onRenamed ({});
        return;
    }

    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.askPresetName (true, manager->copyPresetName (0, index), [self, index, onRenamed] (const juce::String& name)
                   {
        // The tests run from left to right, so the manager is reached only through a living object
        // and only with a non-empty name. A rename that fails is reported as an empty text, like a
        // cancelled one.
        const auto renamed = self != nullptr && name.isNotEmpty() && self->userPresets != nullptr
                             && self->userPresets->renamePreset (0, index, name);
        if (onRenamed != nullptr)
            onRenamed (renamed ? name : juce::String()); });
}

void FensPresetCommands::deletePreset (int index, std::function<void (bool)> onDeleted)
{
    auto* manager = userPresets;
    if (manager == nullptr || index < 0)
    {
        if (onDeleted != nullptr)
            onDeleted (false);
        return;
    }

    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.confirm ("Delete preset", "You are deleting " + inQuotes (manager->copyPresetName (0, index)) + ", its content will be lost. Continue?",
             "Yes", "No", [self, index, onDeleted] (bool yes)
             {
        // Clearing comes last in the chain: after a "No", or with the object gone, it is not
        // called and the callback receives false.
        const auto deleted = yes && self != nullptr && self->userPresets != nullptr
                             && self->userPresets->clearPresetWithNotification (0, index);
        if (onDeleted != nullptr)
            onDeleted (deleted); });
}

//==============================================================================
juce::PopupMenu FensPresetCommands::createPresetMenu (bool altDown, int a)
{
    auto& core = getCore();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());

    menu.addItem (1, "Rename", a >= 0);
    menu.addItem (2, "Delete", a >= 0);
    // Restoring needs a default file to copy from, so without one the item is left out even with
    // Alt down.
    if (altDown && core.getDefaultStateFile().existsAsFile())
        menu.addItem (4, "Restore " + initialPresetName + " to default settings");
    menu.addItem (3, "Save as " + initialPresetName);
    menu.addSeparator();
    menu.addItem (5, initialPresetName, core.getInitialStateFile().existsAsFile());
    menu.addSeparator();

    // The id carries the slot, offset by the ids of the fixed items: slot 0 gets 6 and slot 12
    // gets 18. Items appear in name order, so their ids need not ascend. A new fixed item means
    // changing the offset here and in handlePresetMenuResult.
    for (const auto& [name, index] : presetNameIndex)
        menu.addItem (index + 6, name, true, index == a);

    return menu;
}

void FensPresetCommands::showPresetMenu (juce::Component& target)
{
    // Refreshing first makes the tick, the listed slots and `a` come from the same listing.
    refreshFromFile();
    const auto a = getCurrentPresetIndex();
    const auto altDown = juce::ModifierKeys::getCurrentModifiers().isAltDown();
    auto menu = createPresetMenu (altDown, a);

    juce::WeakReference<FensPresetCommands> self (this);
    // `a` is captured, so Rename and Delete act on the preset that was current when the menu
    // opened.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), [self, a] (int result)
                        {
        if (self != nullptr)
            self->handlePresetMenuResult (result, a); });
}

void FensPresetCommands::handlePresetMenuResult (int result, int a)
{
    juce::WeakReference<FensPresetCommands> self (this);

    // Undoes the menu's offset: 9 loads slot 3. A dismissed menu gives 0, which matches no branch.
    if (result >= 6)
        loadPreset (0, result - 6);
    else if (result == 1)
        renamePreset (a, [self] (const juce::String& name)
                      {
            // The remembered name has to follow the rename, because single-bank mode finds the
            // current preset by it. The id is passed on unchanged.
            if (self != nullptr && name.isNotEmpty())
                self->getCore().setPresetSource ({}, name, currentSource (self->getCore()).id); });
    else if (result == 2)
        deletePreset (a, [self] (bool deleted)
                      {
            // The state keeps its name but no longer belongs to a stored preset.
            if (self == nullptr || ! deleted)
                return;
            auto& core = self->getCore();
            const qx::PluginCore::ScopedStateEdit edit (core);
            // Clearing the id cuts the link to the deleted row. The state is then marked as
            // changed because its content is no longer stored under that preset, so a later load
            // can ask before discarding it.
            core.setPresetSource ({}, currentSource (core).name, {});
            core.setDirty (true, true); });
    else if (result == 3)
        overwriteInitialPreset();
    else if (result == 4)
        restoreInitialPreset();
    else if (result == 5)
        loadInitialPreset();
}

//==============================================================================
void FensPresetCommands::loadInitialPreset()
{
    juce::WeakReference<FensPresetCommands> self (this);
    askBeforeLosingChanges (loadingDiscardsChanges, [self]
                            {
        if (self == nullptr)
            return;
        auto& core = self->getCore();
        const auto result = core.loadStateFromFile (core.getInitialStateFile(), {});
        // A box is shown only for a failure that brings a reason.
        if (result.failed() && result.getErrorMessage().isNotEmpty())
            self->dialogs.showMessageBox ("Load error", result.getErrorMessage(), "OK"); });
}

void FensPresetCommands::overwriteInitialPreset()
{
    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.confirm ("Overwriting " + initialPresetName, "You are overwriting the " + initialPresetName + ", its previous content will be lost. Continue?",
             "Yes", "No", [self] (bool yes)
             {
        if (! yes || self == nullptr)
            return;
        auto& core = self->getCore();
        // The returned text is the error; an empty one means the file was written.
        const auto error = core.writeStateToFile (core.getInitialStateFile(), {});
        if (error.isNotEmpty())
            self->dialogs.showMessageBox ("Save error", error, "OK"); });
}

// Replaces only the file. The state in the core is not reloaded; that takes the initial-preset
// command.
void FensPresetCommands::restoreInitialPreset()
{
    juce::WeakReference<FensPresetCommands> self (this);
    dialogs.confirm ("Restore " + initialPresetName, "You are restoring the " + initialPresetName + " to its default state, its previous content will be lost. Continue?",
             "Yes", "No", [self] (bool yes)
             {
        if (! yes || self == nullptr)
            return;

        // The default is copied beside the initial state and moved over it only when complete,
        // so a failed copy (a full disk, a folder that refuses writing) keeps the old file.
        auto& core = self->getCore();
        const auto& source = core.getDefaultStateFile();
        const auto& target = core.getInitialStateFile();
        bool restored = false;
        if (source.existsAsFile())
        {
            // The temporary file is created in the folder of its target, so the last step is a
            // move within one place. Its destructor removes it if it is still there.
            juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
            // The order matters: the size comparison catches a short copy, and the target is
            // touched only after both checks pass. A missing default file leaves `restored` false
            // and ends in the same message.
            restored = source.copyFileTo (temporary.getFile())
                       && temporary.getFile().getSize() == source.getSize()
                       && temporary.overwriteTargetFileWithTemporary();
        }
        if (! restored)
            self->dialogs.showMessageBox ("Restore error", "Unable to restore default content for initial preset", "OK"); });
}
