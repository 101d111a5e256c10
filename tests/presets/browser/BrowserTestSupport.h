#pragma once

#include "tests/presets/PresetTestSupport.h"
#include "tests/framework/CoreTestSupport.h"

#include "framework/ui/DialogRunner.h"
#include "presets/browser/FileDialogRunner.h"
#include "presets/browser/PluginPresetManagerComponent.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

#include <deque>
#include <optional>

namespace browsertest
{
    using presettest::presetData;
    using presettest::product;

    /** Answers every question at once and records it: confirmations take the queued answers
    (then `defaultAnswer`), name prompts the queued names (none queued: Cancel). */
    struct ScriptedDialogs : public qx::DialogRunner
    {
        void ask (Icon, const juce::String& title, const juce::String& message, const juce::String& okText,
                  const juce::String& cancelText, std::function<void (bool)> onAnswer) override
        {
            // The whole dialog becomes one string, "title|message|ok|cancel", so a single
            // comparison checks its wording and both buttons.
            questions.add (title + "|" + message + "|" + okText + "|" + cancelText);
            bool answer = defaultAnswer;

            if (! answers.empty())
            {
                // The answer leaves the queue before the callback runs, so a question asked from
                // inside that callback takes the next answer and not this one again.
                answer = answers.front();
                answers.pop_front();
            }

            onAnswer (answer);
        }

        void showMessage (Icon, const juce::String& title, const juce::String& message, const juce::String&,
                          std::function<void()> onClosed) override
        {
            messages.add (title + "|" + message);

            if (onClosed != nullptr)
                onClosed();
        }

        // Plays the user of a name prompt: closing with 0 is Cancel, closing with 1 accepts the
        // text in the "name" editor. For a window that is no AlertWindow the assertion fails the
        // test and returns, and onClosed is not called.
        void runModal (juce::Component& window, std::function<void (int)> onClosed) override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (&window);
            ASSERT_NE (alert, nullptr);
            // Recorded before the text is replaced, so the entry holds the name the panel offered,
            // as in "New preset|New preset 4".
            prompts.add (alert->getName() + "|" + alert->getTextEditorContents ("name"));

            if (names.empty())
            {
                onClosed (0);
                return;
            }

            // The callback gets nothing but a number, so the typed name has to be in the editor
            // before onClosed runs.
            alert->getTextEditor ("name")->setText (names.front());
            names.pop_front();
            onClosed (1);
        }

        // Hands over the questions and empties the list, so a later check sees just what was asked
        // since. Messages and prompts have no such call and pile up over the test.
        juce::StringArray takeQuestions()
        {
            auto q = questions;
            questions.clear();
            return q;
        }

        juce::StringArray questions, messages, prompts;
        std::deque<bool> answers;
        std::deque<juce::String> names;
        bool defaultAnswer = true;
    };

    /** Chooses the files it was given. */
    struct ScriptedFiles : public qx::FileDialogRunner
    {
        void chooseFilesToOpen (const juce::String& title, const juce::File& folder, const juce::String& patterns, bool,
                                std::function<void (const juce::Array<juce::File>&)> onChosen) override
        {
            requests.add (title + "|" + patterns + "|" + folder.getFullPathName());
            onChosen (toOpen);
        }

        void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& patterns,
                               std::function<void (const juce::File&)> onChosen) override
        {
            requests.add (title + "|" + patterns + "|" + proposed.getFullPathName());
            onChosen (toSave);
        }

        void chooseFolder (const juce::String& title, const juce::File& folder, std::function<void (const juce::File&)> onChosen) override
        {
            // The middle field stays empty because a folder chooser has no patterns; the folder
            // path is the third field here as in the other requests.
            requests.add (title + "||" + folder.getFullPathName());
            onChosen (toFolder);
        }

        juce::Array<juce::File> toOpen;
        juce::File toSave, toFolder;
        juce::StringArray requests;
    };

    /** The panel over the fixture's managers, with a clipboard of its own (test processes that run
    side by side share the display's clipboard), which can be made to drop what it is given. */
    struct TestPanel : public qx::PluginPresetManagerComponent
    {
        TestPanel (qx::PluginCore& c, const Services& s) : qx::PluginPresetManagerComponent ("panel", c, s) {}

        void writeClipboardText (const juce::String& text) override
        {
            // A broken clipboard drops the text without a sign and keeps its old content, which
            // the next read returns.
            if (! clipboardBroken)
                clipboard = text;
        }

        juce::String readClipboardText() override { return clipboard; }

        juce::String clipboard;
        bool clipboardBroken = false;
    };

    /** Texts of the enabled and disabled items of a menu, submenus as "name>" followed by theirs. */
    inline juce::StringArray menuItems (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        // Disabled items get a leading "~" and separators become "-". A submenu is flattened by
        // recursion, for example "Create new...>Empty bank,-,From factory bank: bank0"; whether
        // the submenu item itself is enabled is not shown.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                items.add ("-");
            else if (item.subMenu != nullptr)
                items.add (item.text + ">" + menuItems (*item.subMenu).joinIntoString (","));
            else
                items.add ((item.isEnabled ? "" : "~") + item.text);
        }

        return items;
    }

    /** A user database (banks of `presetsPerBank` slots, 0 for any size), a factory database, the
    framework's preferences, a core and the panel over them, with scripted dialogs. */
    class BrowserFixture : public ::testing::Test
    {
    protected:
        explicit BrowserFixture (int slotsPerBank = 0) : presetsPerBank (slotsPerBank) {}

        void SetUp() override
        {
            // Without a display the skip returns from here, and googletest leaves out the test
            // body but still calls TearDown, which copes with a panel and core that are null.
            if (! rxb2test::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";

            ASSERT_TRUE (qx::PresetManager::createDatabaseFile (userFile));
            ASSERT_TRUE (qx::PresetManager::createDatabaseFile (factoryFile));
            user = std::make_unique<qx::PresetManager> (product, presetsPerBank, userFile);
            factory = std::make_unique<qx::PresetManager> (product, presetsPerBank, factoryFile);
            ASSERT_TRUE (user->open (true));
            ASSERT_TRUE (factory->open (true));
            qx::registerFrameworkPreferences (preferences);
            core = std::make_unique<coretest::TestCore>();
        }

        void TearDown() override
        {
            // The panel was built on a reference to the core, so it has to go first.
            panel.reset();
            core.reset();
        }

        void makePanel()
        {
            // Destroys the old panel before building the next; a plain assignment would construct
            // the new one while the old still existed. Calling this twice in a test therefore acts
            // like closing and reopening the panel.
            panel.reset();
            panel = std::make_unique<TestPanel> (*core, qx::PluginPresetManagerComponent::Services { user.get(), factory.get(), &preferences });
            panel->setSize (300, 600);
        }

        /** Adds banks named "bank<b>" holding presets "b<b>p<p>" (into the first slots when sized). */
        void addBanks (qx::PresetManager& m, std::initializer_list<int> counts)
        {
            for (auto count : counts)
            {
                // Read before the insertion, so it is the index the appended bank will get. On an
                // empty database { 2, 3 } gives bank0 with b0p0 and b0p1, and bank1 with b1p0 to
                // b1p2; the value stored with b1p2 is 1 * 100 + 2 = 102.
                const auto b = m.getNumBanks();
                ASSERT_TRUE (m.insertBank (-1, "bank" + juce::String (b), {}));

                for (int p = 0; p < count; ++p)
                    ASSERT_TRUE (m.storePreset (presetsPerBank == 0, b, presetsPerBank == 0 ? -1 : p,
                                                presetData ("b" + juce::String (b) + "p" + juce::String (p), juce::String (b * 100 + p)), false));
            }
        }

        juce::StringArray bankNames() const
        {
            juce::StringArray names;

            for (int b = 0; b < user->getNumBanks(); ++b)
                names.add (user->getBankName (b));

            return names;
        }

        // Shows an empty slot as "-", so a bank of four slots holding two presets reads b0p0,
        // b0p1, -, -.
        juce::StringArray presetNames (int bank) const
        {
            juce::StringArray names;

            for (int p = 0; p < user->getNumPresets (bank); ++p)
                names.add (user->isPresetEmpty (bank, p) ? "-" : user->getPresetName (bank, p));

            return names;
        }

        juce::File writeFile (const juce::String& name, const juce::String& text)
        {
            auto f = temp / name;
            f.replaceWithText (text);
            return f;
        }

        juce::File presetFile (const juce::String& fileName, const juce::String& presetName)
        {
            return writeFile (fileName, presetData (presetName, presetName).toXml (false)->toString());
        }

        juce::File bankFile (const juce::String& fileName, const juce::String& bankName, std::initializer_list<const char*> presets)
        {
            juce::XmlElement bank ("bank");
            qx::PresetManager::BankData data;
            data.name = bankName;
            data.productName = product;
            int i = 0;

            // Numbers the presets from 0 in the order given, so they fill the first positions of
            // the bank.
            for (auto* p : presets)
                data.presets[i++] = presetData (p, p);

            // Made through a scratch database, so the file is exactly what the product exports.
            const auto scratchFile = temp / ("scratch-" + fileName + ".db");
            qx::PresetManager::createDatabaseFile (scratchFile);
            qx::PresetManager scratch (product, 0, scratchFile);
            scratch.open (true);
            scratch.insertBankData (0, data, false);
            auto element = scratch.exportBankXml (0, false);
            scratch.close (false);
            return writeFile (fileName, element->toString());
        }

        int presetsPerBank;
        // Declared ahead of the file paths, which are built from it, and of the managers, so the
        // folder outlives them at destruction.
        rxb2test::TempFolder temp;
        juce::File userFile { temp / "presets.db" }, factoryFile { temp / "factory-presets.db" };
        std::unique_ptr<qx::PresetManager> user, factory;
        qx::PreferencesSet preferences;
        std::unique_ptr<coretest::TestCore> core;
        // Must stay above the scope that refers to it: members are destroyed in reverse order, so
        // the scope ends while its runner still exists. The same holds for the files below.
        ScriptedDialogs dialogs;
        qx::ScopedDialogRunner dialogScope { dialogs };
        ScriptedFiles files;
        qx::ScopedFileDialogRunner fileScope { files };
        std::unique_ptr<TestPanel> panel;
    };
}
