// The preferences set, its file and its carers.

#include "tests/common/TestSupport.h"
#include "presets/preferences/PreferenceCarers.h"
#include "presets/preferences/StandardPreferences.h"

using qx::PreferencesSet;
namespace ids = qx::PreferenceIds;

namespace
{
    /** Start-up as the resources do it: framework and family preferences, file, load, save. */
    std::unique_ptr<PreferencesSet> startUp (const juce::File& file)
    {
        // Registration comes first so that the load finds every id with its default. The save
        // straight after the load turns a missing or malformed file into a complete one.
        auto set = std::make_unique<PreferencesSet>();
        qx::registerFrameworkPreferences (*set);
        qx::registerFamilyPreferences (*set);
        set->setFile (file);
        set->load();
        set->save();
        return set;
    }

    // Parses the file from disk and never asks the set, so a test can tell a saved value from one
    // held only in memory. A file that is missing or does not parse gives an empty array.
    juce::StringPairArray fileEntries (const juce::File& file)
    {
        juce::StringPairArray entries;

        if (auto xml = juce::parseXML (file))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                entries.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        return entries;
    }

    // Records one entry per call, so the array's size is the number of notifications and its
    // content their order.
    struct CountingListener : PreferencesSet::Listener
    {
        void preferenceChanged (PreferencesSet&, int id) override { ids.add (id); }
        juce::Array<int> ids;
    };
}

TEST (Preferences, AFreshFolderGetsAFileWithTheSevenKeysAndTheirDefaults)
{
    rxb2test::ScopedXdgFolders xdg;
    rxb2test::TempFolder folder;
    const auto file = folder / "preferences.xml";
    auto set = startUp (file);

    const auto entries = fileEntries (file);
    // The exact count means that registering another preference in either group changes this
    // number, and the one in the malformed-file test.
    EXPECT_EQ (entries.size(), 7);
    EXPECT_EQ (entries["confirmOverwritingPreset"], "true");
    EXPECT_EQ (entries["confirmLosingChanges"], "true");
    EXPECT_EQ (entries["showTooltips"], "true");
    EXPECT_EQ (entries["showScribbles"], "true");
    EXPECT_EQ (entries["userScalePercent"], "100");
    // Values are stored as JSON text: a string keeps its quotes and escapes, while booleans and
    // numbers stand bare.
    EXPECT_EQ (entries["lastDialogDirectory"], juce::JSON::toString (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName()));
    EXPECT_TRUE (entries["importExportDirectory"].startsWith ("\""));

    EXPECT_TRUE (set->getBoolValue (ids::confirmLosingChanges));
    EXPECT_EQ (set->getIntValue (ids::userScalePercent), 100);
    EXPECT_EQ (ids::importExportDirectory, 33554434);
}

TEST (Preferences, StoredValuesComeBackAndBadOnesReadAsVoid)
{
    rxb2test::ScopedXdgFolders xdg;
    rxb2test::TempFolder folder;
    const auto file = folder / "preferences.xml";

    {
        auto set = startUp (file);
        // The third argument saves, the fourth notifies. This call leaves 150 in memory only; the
        // save of the next call writes the whole set, so both values reach the file.
        EXPECT_TRUE (set->setValue (ids::userScalePercent, 150, false, true));
        EXPECT_TRUE (set->setValue (ids::lastDialogDirectory, "/tmp/with \"quotes\" and \\ back", true, true));
    }

    auto set = startUp (file);
    EXPECT_EQ (set->getIntValue (ids::userScalePercent), 150);
    EXPECT_EQ (set->getValue (ids::lastDialogDirectory).toString(), "/tmp/with \"quotes\" and \\ back");

    // Written straight into the properties file, past setValue and its JSON conversion, so that
    // the load has to cope with the raw text.
    set->getPropertiesFile()->setValue ("showScribbles", "not json {");
    // 100000 unclosed arrays: a parser that recursed once per bracket without a limit would
    // exhaust the stack here.
    set->getPropertiesFile()->setValue ("userScalePercent", juce::String::repeatedString ("[", 100000));
    set->load();
    EXPECT_TRUE (set->getValue (ids::showScribbles).isVoid());
    EXPECT_TRUE (set->getValue (ids::userScalePercent).isVoid());
    // A set with nothing registered answers an unknown id with void too.
    EXPECT_TRUE (PreferencesSet().getValue (12345).isVoid());
}

TEST (Preferences, AMalformedFileGivesTheDefaultsAndIsRewritten)
{
    rxb2test::ScopedXdgFolders xdg;
    rxb2test::TempFolder folder;
    const auto file = folder / "preferences.xml";

    // 50000 nested elements that are never closed test the XML reader's depth in the same way.
    juce::String deep;
    for (int i = 0; i < 50000; ++i)
        deep << "<x>";

    // The first text carries a readable 150 before the cut, so a result of 100 shows that nothing
    // is salvaged from a broken file. The third asks for an external file through an entity.
    const juce::String texts[] = {
        "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"150\"", // cut off
        "\x01\x02 binary",
        "<!DOCTYPE PROPERTIES [<!ENTITY e SYSTEM \"/etc/passwd\">]><PROPERTIES><VALUE name=\"userScalePercent\" val=\"&e;\"/></PROPERTIES>",
        "<PROPERTIES>" + deep,
        "",
    };

    for (const auto& text : texts)
    {
        // Cut to 40 characters because the nested text is 150012 characters long.
        SCOPED_TRACE (text.substring (0, 40));
        file.replaceWithText (text);
        auto set = startUp (file);
        EXPECT_EQ (set->getIntValue (ids::userScalePercent), 100);
        EXPECT_EQ (fileEntries (file).size(), 7);
    }
}

TEST (Preferences, SetValueReportsOnlyRealChangesAndSavesOnlyWhenAsked)
{
    rxb2test::ScopedXdgFolders xdg;
    rxb2test::TempFolder folder;
    const auto file = folder / "preferences.xml";
    auto set = startUp (file);
    CountingListener a, b;
    set->addListener (&a);
    set->addListener (&b);

    // 100 is already the value and 0x7777 is not a registered id: both calls return false and stay
    // silent although they ask for a notification.
    EXPECT_FALSE (set->setValue (ids::userScalePercent, 100, true, true));
    EXPECT_FALSE (set->setValue (0x7777, 1, true, true));
    EXPECT_TRUE (a.ids.isEmpty());

    EXPECT_TRUE (set->setValue (ids::userScalePercent, 125, false, true));
    EXPECT_EQ (a.ids, juce::Array<int> (ids::userScalePercent));
    EXPECT_EQ (b.ids, juce::Array<int> (ids::userScalePercent));
    EXPECT_EQ (fileEntries (file)["userScalePercent"], "100"); // not saved yet

    // Saves without notifying: the listener still has its single entry, and the 125 left in memory
    // earlier is written along with this value.
    EXPECT_TRUE (set->setValue (ids::showTooltips, false, true, false));
    EXPECT_EQ (a.ids.size(), 1);
    EXPECT_EQ (fileEntries (file)["userScalePercent"], "125");
    EXPECT_EQ (fileEntries (file)["showTooltips"], "false");
    // The listeners are declared after the set and so are destroyed before it; they must be taken
    // off while they still exist.
    set->removeListener (&a);
    set->removeListener (&b);
}

TEST (Preferences, CarersCopyValuesIntoWidgetsAndWriteThemBack)
{
    rxb2test::ScopedXdgFolders xdg;
    rxb2test::TempFolder folder;
    const auto file = folder / "preferences.xml";
    auto set = startUp (file);

    // Declared outside the block so that the widget outlives the carer that refers to it.
    juce::ToggleButton toggle;
    {
        PreferencesSet::SwitchCarer carer (*set, ids::showScribbles, toggle);
        carer.update();
        EXPECT_TRUE (toggle.getToggleState());

        // Neither the on nor the off value: the toggle stays as it is.
        set->setValue (ids::showScribbles, 2, false, true);
        EXPECT_TRUE (toggle.getToggleState());
        set->setValue (ids::showScribbles, false, false, true);
        EXPECT_FALSE (toggle.getToggleState());

        toggle.triggerClick(); // asynchronous click: flips the toggle on, then tells the carer
        // The click arrives as a message, so nothing changes until the message loop has run.
        rxb2test::pumpUntil ("set->getValue (ids::showScribbles) == juce::var (true)", [&]
                             { return set->getValue (ids::showScribbles) == juce::var (true); });
        EXPECT_EQ (set->getValue (ids::showScribbles), juce::var (true));
        EXPECT_TRUE (toggle.getToggleState());
        // In memory at once, in the file only with the next save.
        EXPECT_EQ (fileEntries (file)["showScribbles"], "true");
        // Makes memory differ from the file again: the file keeps its "true" until the explicit
        // save below.
        set->setValue (ids::showScribbles, false, false, true);
        EXPECT_EQ (fileEntries (file)["showScribbles"], "true");
        set->save();
        EXPECT_EQ (fileEntries (file)["showScribbles"], "false");
    }

    juce::ComboBox zoom;
    // The item ids are the percentages themselves, 50 to 200 in steps of 25, which lets useItemIds
    // match the stored 100 to the item "100%".
    for (int percent = 50; percent <= 200; percent += 25)
        zoom.addItem (juce::String (percent) + "%", percent);

    {
        PreferencesSet::ComboBoxCarer carer (*set, ids::userScalePercent, zoom);
        carer.useItemIds();
        // Unlike the toggle above, this carer writes the file with each selection, so no save call
        // is needed before the file is checked.
        carer.setSaveImmediately (true);
        carer.update();
        EXPECT_EQ (zoom.getSelectedId(), 100);

        // The synchronous notification runs the carer before the next line reads the value.
        zoom.setSelectedId (150, juce::sendNotificationSync);
        EXPECT_EQ (set->getIntValue (ids::userScalePercent), 150);
        EXPECT_EQ (fileEntries (file)["userScalePercent"], "150");
    }

    juce::ToggleButton radio;
    {
        // The button stands for the value 150, which the combo box block left in the set; any
        // other value, such as 100, switches it off.
        PreferencesSet::RadioCarer carer (*set, ids::userScalePercent, radio, 150);
        carer.update();
        EXPECT_TRUE (radio.getToggleState());
        set->setValue (ids::userScalePercent, 100, false, true);
        EXPECT_FALSE (radio.getToggleState());
    }

    {
        float scale = 0.0f;
        PreferencesSet::LambdaPreferenceCarer carer (*set, ids::userScalePercent);
        // Assigned after construction and run by each notified change; `scale` is declared before
        // the carer because the function holds a reference to it.
        carer.function = [&]
        { scale = (float) juce::jlimit (50, 200, set->getIntValue (ids::userScalePercent)) / 100.0f; };

        struct Case
        {
            int stored;
            float expected;
        };
        // The limits are applied in the function: 300 becomes 200 and gives 2.0, 20 becomes 50 and
        // gives 0.5. Each value differs from the one before, since an unchanged value would notify
        // nobody.
        for (auto c : { Case { 150, 1.5f }, Case { 300, 2.0f }, Case { 20, 0.5f } })
        {
            set->setValue (ids::userScalePercent, c.stored, false, true);
            EXPECT_FLOAT_EQ (scale, c.expected);
        }
    }
}

#include "presets/preferences/MeterCalibrationCarer.h"

TEST (Preferences, MeterCalibrationLevelsAreStoredAsThousandthsAboveAMillion)
{
    struct Case
    {
        double level;
        int stored;
    };
    // The stored value is 1000000 + level * 1000, so -18.5 gives 1000000 - 18500 = 981500. Halves
    // go to the even neighbour: -0.0005 gives 999999.5 and rounds up to 1000000, -0.0015 gives
    // 999998.5 and rounds down to 999998.
    const Case cases[] = { { -18.5, 981500 }, { 0.0, 1000000 }, { 6.25, 1006250 }, { -0.0005, 1000000 }, { -0.0015, 999998 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (MeterCalibrationCarer::toPreferenceValue (c.level), c.stored);
    }

    EXPECT_DOUBLE_EQ (MeterCalibrationCarer::fromPreferenceValue (981500), -18.5);
}

#include "presets/preferences/PreferencesManagerBase.h"

namespace
{
    // Ties one member of each supported type to a key. openFile calls reload with the number it
    // was given; each sync call then takes the file's value, or stores the member's own where the
    // file has none.
    struct TestSettings : public qx::PreferencesManagerBase
    {
        void changed (const juce::String& key) override { changedKeys.add (key); }

        void reload (int argument) override
        {
            reloads.add (argument);
            syncInt (count, "count");
            syncString (text, "text");
            syncInt64 (big, "big");
            syncBool (flag, "flag");
            syncFloat (ratio, "ratio");
            syncFile (folder, "folder");
        }

        juce::StringArray changedKeys;
        juce::Array<int> reloads;
        int count = 3;
        juce::String text = "default";
        // Needs more than 32 bits, so a detour through int would lose it.
        juce::int64 big = 1LL << 40;
        bool flag = true;
        float ratio = 0.5f;
        juce::File folder = juce::File ("/tmp/x");
    };
}

TEST (PreferencesManagerBase, MembersAndTheFileStayInStep)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "settings.xml";

    {
        TestSettings s;
        s.openFile (file, 7);
        EXPECT_EQ (s.reloads, juce::Array<int> (7));
        EXPECT_EQ (s.getProperties()->getValue ("big"), juce::String (1LL << 40));

        s.setInt64 (s.big, 42, "big", true);
        s.setInt64 (s.big, 42, "big", true); // same value: nothing
        // The last argument decides whether changed() is called: this key is missing from
        // changedKeys, yet the new path is in the file for the second object below.
        s.setFile (s.folder, juce::File ("/tmp/y"), "folder", false);
        EXPECT_EQ (s.changedKeys, juce::StringArray ("big"));
    }

    TestSettings s;
    // Neither the default nor the stored value, so the 3 read afterwards can only come from the
    // file.
    s.count = 9;
    s.openFile (file, 1);
    EXPECT_EQ (s.count, 3); // the file's value wins
    EXPECT_EQ (s.big, 42);
    EXPECT_EQ (s.folder, juce::File ("/tmp/y"));
    EXPECT_FLOAT_EQ (s.ratio, 0.5f);

    // The entity names another file; its content must not end up in the member, which keeps its
    // initial value.
    file.replaceWithText ("<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><PROPERTIES><VALUE name=\"text\" val=\"&e;\"/></PROPERTIES>");
    TestSettings fresh;
    fresh.openFile (file, 2);
    EXPECT_EQ (fresh.text, "default");
}
