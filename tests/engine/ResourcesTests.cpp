/*
 * Each test builds an InstalledProduct, damages or alters its files, starts the product and checks
 * what the start leaves behind. Two ways in are exercised: createPluginResources(), which answers
 * null on failure, and createPluginFilter(), which then hands back a silent fallback processor.
 * Both report through the one text of getLastLoadError(), and a successful start is also reachable
 * through PluginResources::getInstance(). Because these are shared by the whole process, the order
 * matters: the product first, then the dialog runner, then the damage, then the start. Later tests
 * follow the preferences, the preset databases and the new-version check through a start, and some
 * through a second one.
 */
#include "tests/product/InstalledProduct.h"
#include "tests/gui/network/StubHttpServer.h"

#include "framework/core/FailedAudioProcessor.h"
#include "framework/parameters/PluginCatalog.h"
#include "framework/core/PluginResources.h"
#include "gui/network/NewVersionCheck.h"
#include "gui/skin/StuffRepository.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/database/PresetManager.h"
#include "product/engine/Core.h"
#include "product/engine/Resources.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

// JUCE's plug-in entry point. The caller owns the processor it returns, so the tests put it
// straight into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    using rxb2test::InstalledProduct;

    const juce::String corruptedText ("Installation seems to be corrupted.\nRe-run the installer to fix the problem.");

    // The first argument is the version read from the installation record, the second the
    // installer to run, which is the higher of that version and 1.0.5. A record of 1.0.6 names the
    // 1.0.6 installer, while 1.0.4 names 1.0.5. An empty first argument leaves nothing between "is
    // " and the full stop.
    juce::String versionText (const juce::String& installed, const juce::String& newer)
    {
        return "Fen RXB-2 cannot be loaded because this is version 1.0.5, while the latest version installed on "
               "your system is "
               + installed + ".\n\nRun the Fen RXB-2 " + newer + " installer to fix the problem.";
    }

    // The text holds the full path of the archive, so it has to be built from the same product
    // that the start is run on.
    juce::String archiveText (const InstalledProduct& product)
    {
        return "unable to load: " + product.installed ("box_main.bin").getFullPathName();
    }

    /** One damaged installation and the text its start must leave. */
    struct FailureCase
    {
        const char* label;
        // Runs once on a fresh product, before anything is started.
        std::function<void (const InstalledProduct&)> damage;
        // A function rather than a plain string, because some texts contain paths that are known
        // only once the product exists.
        std::function<juce::String (const InstalledProduct&)> expectedText;
    };

    const FailureCase failureCases[] = {
        { "user folder blocked by a file (declined)",
          [] (const InstalledProduct& p)
          {
              // The parent has to exist before a file can be written into it. The file then takes
              // the very name the folder needs, so creating the folder cannot succeed while it is
              // there.
              p.userFolder().getParentDirectory().createDirectory();
              p.userFolder().replaceWithText ("in the way");
          },
          [] (const InstalledProduct& p)
          { return "Unable to create or access this folder:\n" + p.userFolder().getFullPathName(); } },
        { "installation record missing",
          [] (const InstalledProduct& p)
          { p.remove ("installation-info.xml"); },
          [] (const InstalledProduct&)
          { return corruptedText; } },
        { "installation record not XML",
          [] (const InstalledProduct& p)
          { p.write ("installation-info.xml", "installedVersion=1.0.5 <"); },
          [] (const InstalledProduct&)
          { return corruptedText; } },
        { "installation record empty",
          [] (const InstalledProduct& p)
          { p.write ("installation-info.xml", {}); },
          [] (const InstalledProduct&)
          { return corruptedText; } },
        { "installation record nested too deep for a parser",
          [] (const InstalledProduct& p)
          {
              // The text opens 20000 elements and closes none, 60000 characters in all. A parser
              // that recurses once for each level would go 20000 calls deep, so the start has to
              // turn the record down without exhausting the stack, and with the same text as for
              // other unreadable records.
              juce::String text;
              for (int i = 0; i < 20000; ++i)
                  text << "<a>";
              p.write ("installation-info.xml", text);
          },
          [] (const InstalledProduct&)
          { return corruptedText; } },
        { "newer version installed",
          [] (const InstalledProduct& p)
          { p.write ("installation-info.xml", "<installation installedVersion=\"1.0.6\"/>"); },
          [] (const InstalledProduct&)
          { return versionText ("1.0.6", "1.0.6"); } },
        { "older version installed",
          [] (const InstalledProduct& p)
          { p.write ("installation-info.xml", "<installation installedVersion=\"1.0.4\"/>"); },
          [] (const InstalledProduct&)
          { return versionText ("1.0.4", "1.0.5"); } },
        { "version attribute missing",
          [] (const InstalledProduct& p)
          { p.write ("installation-info.xml", "<installation/>"); },
          [] (const InstalledProduct&)
          { return versionText ({}, "1.0.5"); } },
        { "skin archive missing",
          [] (const InstalledProduct& p)
          { p.remove ("box_main.bin"); },
          [] (const InstalledProduct& p)
          { return archiveText (p); } },
        { "skin archive: one byte altered in the middle",
          [] (const InstalledProduct& p)
          { p.flipByte ("box_main.bin", p.installed ("box_main.bin").getSize() / 2); },
          [] (const InstalledProduct& p)
          { return archiveText (p); } },
        { "skin archive: last byte altered",
          [] (const InstalledProduct& p)
          { p.flipByte ("box_main.bin", -1); },
          [] (const InstalledProduct& p)
          { return archiveText (p); } },
        { "skin archive cut short",
          [] (const InstalledProduct& p)
          {
              // The content is read into memory first, because the file it comes from is the one
              // being replaced. The first half is written back unaltered, so the length is what
              // gives the damage away.
              juce::MemoryBlock bytes;
              p.installed ("box_main.bin").loadFileAsData (bytes);
              p.installed ("box_main.bin").replaceWithData (bytes.getData(), bytes.getSize() / 2);
          },
          [] (const InstalledProduct& p)
          { return archiveText (p); } },
    };

    /** Fills the buffer with a constant, runs one block and answers the largest magnitude out. */
    float loudestAfterOneBlock (juce::AudioProcessor& processor, int numSamples)
    {
        // prepareToPlay does not store the rate and block size in the processor, so they are set
        // separately beforehand, as a host does.
        processor.setRateAndBufferSizeDetails (44100.0, numSamples);
        processor.prepareToPlay (44100.0, numSamples);
        // A new AudioBuffer holds undefined samples, so both channels are filled with 0.5 before
        // use. With an input that is not silent, a result of 0 proves that the processor cleared
        // the block instead of passing it through.
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.releaseResources();
        // The processor works in place, so the buffer now holds its output. This overload of
        // getMagnitude looks at both channels and takes absolute values, so a negative peak counts
        // too.
        return buffer.getMagnitude (0, numSamples);
    }
}

//==============================================================================
TEST (ProductResources, EachDamagedInstallationFailsWithItsTextAndTheModuleFallsBack)
{
    // A new product for each case keeps the damage of one from reaching the next.
    for (const auto& c : failureCases)
    {
        SCOPED_TRACE (c.label);
        InstalledProduct product;
        // The runner answers no to questions, which the blocked user folder needs in order to
        // fail; with a yes the start would replace the file and succeed.
        rxb2test::AnsweringDialogRunner runner (false);
        qx::ScopedDialogRunner scopedRunner (runner);
        c.damage (product);
        // Taken after the damage and before the start, so the text describes the installation as
        // the start will find it.
        const auto expected = c.expectedText (product);

        // The resources alone: nothing is kept, the text is stored.
        EXPECT_EQ (createPluginResources(), nullptr);
        EXPECT_EQ (qx::PluginResources::getInstance(), nullptr);
        EXPECT_EQ (qx::getLastLoadError(), expected);

        // The module: the host gets the fallback processor, silent, with the same text.
        qx::getLastLoadError().clear();
        // The stored text was emptied just above, so the comparison after this start passes only
        // if the module's own start writes it again.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        ASSERT_NE (processor, nullptr);
        EXPECT_NE (dynamic_cast<qx::FailedAudioProcessor*> (processor.get()), nullptr);
        EXPECT_EQ (processor->getParameters().size(), 0);
        EXPECT_EQ (loudestAfterOneBlock (*processor, 64), 0.0f);
        EXPECT_EQ (qx::getLastLoadError(), expected);
        // The fallback processor exists, yet the resources do not count as ready: a failed start
        // leaves no half-built instance behind.
        EXPECT_FALSE (qx::PluginResources::isReady());

        // Its editor puts the text in front of the user.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        // The message does not have to appear within createEditor(), so the message loop is run
        // until the runner has received it.
        rxb2test::pumpUntil ("! runner.messages.isEmpty()", [&]
                             { return ! runner.messages.isEmpty(); });
        // Exactly one message, so the user is not told twice. It is an assertion that stops the
        // test because the next line reads the first entry.
        ASSERT_EQ (runner.messages.size(), 1);
        EXPECT_EQ (runner.messages[0], "Fen RXB-2 Error|" + expected);
        // JUCE requires an editor to be deleted before its processor.
        editor.reset();
    }
}

TEST (ProductResources, AFileInPlaceOfTheUserFolderIsReplacedWhenTheUserAgrees)
{
    InstalledProduct product;
    product.userFolder().getParentDirectory().createDirectory();
    product.userFolder().replaceWithText ("in the way");

    // The question is asked during the start, so the runner has to be in place before
    // createPluginResources() is called.
    rxb2test::AnsweringDialogRunner runner (true);
    qx::ScopedDialogRunner scopedRunner (runner);
    std::unique_ptr<qx::PluginResources> resources (createPluginResources());

    ASSERT_NE (resources, nullptr);
    EXPECT_EQ (runner.questions.size(), 1);
    EXPECT_TRUE (runner.questions[0].contains (product.userFolder().getFullPathName()))
        << runner.questions[0];
    EXPECT_TRUE (product.userFolder().isDirectory());
    // The start went on after the replacement and wrote its preferences into the new folder.
    EXPECT_TRUE (product.user ("preferences.xml").existsAsFile());
}

TEST (ProductResources, AMissingInstallationFolderNamesTheFolderItLookedFor)
{
    // A product folder name that no machine has installed, so the search falls through to the
    // built-in location (which the text must name).
    InstalledProduct product;
    // Built directly instead of through createPluginResources(), which leaves no room for another
    // folder name. Nothing is loaded until initialise() is called below.
    qx::PluginResources resources (qx::PluginResources::Settings().setProductFolderName ("Fen RXB-2 nowhere"));
    const auto expectedFolder = juce::File ("/usr/local/share/Tarnwick/Fen RXB-2 nowhere");
    // If the machine did have this folder, the test could not show the failure, so it stops here.
    ASSERT_FALSE (expectedFolder.exists());

    EXPECT_FALSE (resources.initialise());
    // The folder is still answered after the failure, although it does not exist, and the error
    // text is built from the same path.
    EXPECT_EQ (resources.getSharedDataFolder(), expectedFolder);
    EXPECT_EQ (qx::getLastLoadError(), "Unable to access this folder:\n" + expectedFolder.getFullPathName()
                                           + "\nRepeat installation to fix the problem");
    EXPECT_FALSE (resources.isInitialised());
}

TEST (ProductResources, TheInstallationFolderIsTheFirstFoundAlongTheDataFolders)
{
    InstalledProduct product;
    const auto second = product.folders().dataDir().getChildFile ("Tarnwick/Fen RXB-2");
    second.createDirectory();

    // The list is separated by colons and holds an absolute folder that does not exist, a relative
    // entry and finally the real data folder. The search has to pass over the first two to reach
    // the third.
    setenv ("XDG_DATA_DIRS", (product.folders().dataHome().getChildFile ("missing").getFullPathName() + ":relative:" + product.folders().dataDir().getFullPathName()).toRawUTF8(), 1);

    // The folders can be asked for without initialise() having been called.
    qx::PluginResources resources ({});
    EXPECT_EQ (resources.getSharedDataFolder(), product.installFolder()); // data home first

    product.installFolder().deleteRecursively();
    // The same object gives a different answer once the first folder is gone, so the search is
    // made anew and its earlier result is not kept.
    EXPECT_EQ (resources.getSharedDataFolder(), second); // then each data folder
    EXPECT_EQ (resources.getUserDataFolder(), product.userFolder());
}

TEST (ProductResources, AGoodInstallationStartsWithEverythingInPlace)
{
    InstalledProduct product;
    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    ASSERT_NE (resources, nullptr) << qx::getLastLoadError();

    // The instance is the very object held by the unique_ptr. getInstance() does not own it, so it
    // is valid only as long as this pointer keeps it.
    EXPECT_EQ (qx::PluginResources::getInstance(), resources.get());
    EXPECT_TRUE (qx::PluginResources::isReady());
    EXPECT_TRUE (qx::getLastLoadError().isEmpty());
    EXPECT_EQ (resources->getUserDataFolder(), product.userFolder());
    EXPECT_EQ (resources->getSharedDataFolder(), product.installFolder());
    EXPECT_EQ (resources->getSettings().presetsPerBank, 0);
    EXPECT_TRUE (resources->getSettings().restoreUserDatabase);

    ASSERT_NE (resources->getStuffRepository(), nullptr);
    auto& repo = *resources->getStuffRepository();
    ASSERT_TRUE (repo.hasLookAndFeel ("/interface"));

    // The product's look-and-feel takes its typefaces from the skin archive.
    ASSERT_TRUE (repo.hasTypeface ("Myriad Pro Regular"));
    ASSERT_TRUE (repo.hasTypeface ("Myriad Pro Bold"));
    auto* lookAndFeel = repo.getLookAndFeel ("/interface");
    // The pointers are compared, not the names: a plain 14-point font has to lead to the same
    // typeface object that the repository holds, and the bold flag to the other one.
    EXPECT_EQ (lookAndFeel->getTypefaceForFont (juce::Font (14.0f)).get(), repo.getTypeface ("Myriad Pro Regular").get());
    EXPECT_EQ (lookAndFeel->getTypefaceForFont (juce::Font (14.0f, juce::Font::bold)).get(), repo.getTypeface ("Myriad Pro Bold").get());
    ASSERT_NE (resources->getCatalog(), nullptr);
    // The caller owns the effect that the catalog creates.
    std::unique_ptr<qx::Effect> effect (resources->getCatalog()->createEffect ("PW_RXB2"));
    EXPECT_NE (effect, nullptr);
    EXPECT_NE (resources->getPreferences(), nullptr);
    EXPECT_NE (resources->getUserPresetManager(), nullptr);
    EXPECT_NE (resources->getFactoryPresetManager(), nullptr);

    // A second start of the same object is refused and changes nothing.
    auto* repository = resources->getStuffRepository();
    auto* catalog = resources->getCatalog();
    auto* preferences = resources->getPreferences();
    // A false answer here means refused, not failed: isInitialised() stays true and the three
    // pointers taken above are still the current ones.
    EXPECT_FALSE (resources->initialise());
    EXPECT_TRUE (resources->isInitialised());
    EXPECT_EQ (resources->getStuffRepository(), repository);
    EXPECT_EQ (resources->getCatalog(), catalog);
    EXPECT_EQ (resources->getPreferences(), preferences);

    // Deleting the object also clears the global instance, so getInstance() answers null instead
    // of a dangling pointer.
    resources.reset();
    EXPECT_EQ (qx::PluginResources::getInstance(), nullptr);
}

TEST (ProductResources, TheInstallationsUpdateServerTurnsTheNewVersionCheckOnAndNothingElseDoes)
{
    using rxb2test::StubHttpServer;
    // Written in the stub's handler and read by the test, so it is atomic in case the two run on
    // different threads. It is declared before the stub, whose handler refers to it, and therefore
    // outlives it.
    std::atomic<int> checks { 0 };
    StubHttpServer stub ([&checks] (const StubHttpServer::Request& r)
                         {
        // Other requests get the same reply but are not counted. That is why one check shows up
        // below as one count but two requests.
        if (r.field ("qx_m") == "chve")
            ++checks;
        return StubHttpServer::Reply { 200, R"({"success":true,"returnValue":{"new":false}})", {}, false }; });

    struct Case
    {
        const char* name;
        // An empty string differs from none: it writes a new record without the attribute, while
        // none leaves the existing record untouched.
        std::optional<juce::String> updateServer; // none: the installation record as shipped
        bool checks;
    };

    // The stub first: the settings after it must turn the check off again.
    const Case cases[] = {
        { "the loopback stub", stub.address(), true },
        { "as shipped", std::nullopt, false },
        { "no attribute", juce::String(), false },
        { "plain http to another host", juce::String ("http://update.example.com/api/rpc2.php"), false },
        { "not a web address", juce::String ("file:///etc/passwd"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InstalledProduct product;
        if (c.updateServer.has_value())
            product.write ("installation-info.xml",
                           c.updateServer->isEmpty() ? juce::String (R"(<installation installedVersion="1.0.5"/>)")
                                                     : R"(<installation installedVersion="1.0.5" updateServer=")" + *c.updateServer + R"("/>)");

        // The network status and the mark of an earlier check outlive the resources. Without these
        // two resets, one case could decide the outcome of the next.
        qx::TarnwickServer::resetNetworkStatusForTesting();
        qx::resetNewVersionCheckForTesting();
        checks = 0;
        // The stub keeps its requests from case to case, so only the difference is compared. After
        // the first case it holds two, and an unchanged total then counts as zero.
        const auto requestsBefore = stub.requests().size();

        std::unique_ptr<qx::PluginResources> resources (createPluginResources());
        // The cast also gives null when the start itself failed, so the assertion below covers
        // both a failed start and resources of another type.
        auto* family = dynamic_cast<FensResources*> (resources.get());
        ASSERT_NE (family, nullptr) << qx::getLastLoadError();

        // What the panel does when it opens.
        qx::NewVersionCheckRequest request;
        request.productNumber = 3010;
        request.versionCheckFile = product.user ("versioncheck.xml");
        // The check runs on a thread of this launcher, which belongs to the resources, so the
        // resources must stay alive until that thread has ended.
        request.launcher = &family->getThreadLauncher();
        EXPECT_EQ (qx::launchNewVersionCheck (request), c.checks);

        if (c.checks)
        {
            // The count alone is not enough, because it goes up before the reply has been sent and
            // read. Waiting for the thread as well makes sure that the check is over before the
            // resources are deleted at the end of the case.
            ASSERT_TRUE (rxb2test::pumpUntil ("one check run and its thread gone", [&]
                                                 { return checks.load() == 1 && family->getThreadLauncher().getNumThreads() == 0; }));
        }

        // For the cases without a check there was no waiting, so this shows that the refusal did
        // not start a thread at all.
        EXPECT_EQ (family->getThreadLauncher().getNumThreads(), 0);
        EXPECT_EQ (checks.load(), c.checks ? 1 : 0);
        EXPECT_EQ (stub.requests().size() - requestsBefore, c.checks ? 2u : 0u); // the probe, then the check
    }

    // The endpoint is not tied to a resources object, so it is emptied here and the network state
    // reset, to keep later tests from inheriting them.
    qx::setUpdateServerEndpoint ({});
    qx::TarnwickServer::resetNetworkStatusForTesting();
    qx::resetNewVersionCheckForTesting();
}

TEST (ProductResources, PreferencesFileHoldsTheFrameworksFourThenTheFamilysThree)
{
    InstalledProduct product;
    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    ASSERT_NE (resources, nullptr) << qx::getLastLoadError();

    // Nothing was set or saved by the test, so the file read here is the one that the start wrote
    // with the default values.
    auto xml = juce::parseXML (product.user ("preferences.xml"));
    ASSERT_NE (xml, nullptr);

    juce::StringArray names;
    for (auto* value : xml->getChildIterator())
        names.add (value->getStringAttribute ("name"));

    // Comparing the joined names checks their number, spelling and order at once, as the children
    // are visited in document order.
    EXPECT_EQ (names.joinIntoString (","),
               "confirmOverwritingPreset,confirmLosingChanges,lastDialogDirectory,showTooltips,"
               "showScribbles,userScalePercent,importExportDirectory");

    auto& set = *resources->getPreferences();
    // The ids follow the order of the names within each group, counted from zero: 0x2000001 is
    // userScalePercent, the second of the family's three, and 0x1000002 is lastDialogDirectory,
    // the third of the framework's four.
    EXPECT_TRUE ((bool) set.getValue (0x2000000));
    EXPECT_EQ ((int) set.getValue (0x2000001), 100);
    EXPECT_EQ (set.getValue (0x2000002).toString(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName());
    EXPECT_EQ (set.getValue (0x1000002).toString(),
               juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
}

TEST (ProductResources, PreferencesSurviveARestart)
{
    InstalledProduct product;
    {
        std::unique_ptr<qx::PluginResources> resources (createPluginResources());
        ASSERT_NE (resources, nullptr) << qx::getLastLoadError();
        // 150 differs from the default of 100, so finding it after the restart proves that it was
        // read from the file. The block ends right after, which deletes the first resources before
        // the second start.
        resources->getPreferences()->setValue (0x2000001, 150, true, false);
    }

    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    ASSERT_NE (resources, nullptr) << qx::getLastLoadError();
    EXPECT_EQ ((int) resources->getPreferences()->getValue (0x2000001), 150);
}

TEST (ProductResources, TheLastLoadErrorSurvivesALaterSuccess)
{
    InstalledProduct product;
    const auto archive = product.installed ("box_main.bin");
    const auto kept = product.folders().dataHome().getChildFile ("kept.bin");
    // Moved aside rather than deleted, so that the same archive can be put back for the second
    // start.
    ASSERT_TRUE (archive.moveFileTo (kept));

    EXPECT_EQ (createPluginResources(), nullptr);
    // This makes a copy. A reference would follow the stored text, and the last comparison would
    // then compare it with itself.
    const auto text = qx::getLastLoadError();
    EXPECT_EQ (text, archiveText (product));

    ASSERT_TRUE (kept.moveFileTo (archive));
    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    EXPECT_NE (resources, nullptr);
    // A successful start does not clear the text, so a text that is not empty does not mean that
    // the latest start failed. The returned pointer tells that.
    EXPECT_EQ (qx::getLastLoadError(), text);
}

TEST (ProductResources, AFailedModuleStartIsRetriedByTheNextInstance)
{
    InstalledProduct product;
    const auto archive = product.installed ("box_main.bin");
    const auto kept = product.folders().dataHome().getChildFile ("kept.bin");
    ASSERT_TRUE (archive.moveFileTo (kept));

    // Kept alive on purpose while the second instance is created, so that the retry happens with a
    // failed instance still around.
    std::unique_ptr<juce::AudioProcessor> failed (createPluginFilter());
    ASSERT_NE (dynamic_cast<qx::FailedAudioProcessor*> (failed.get()), nullptr);
    EXPECT_EQ (qx::getLastLoadError(), archiveText (product));

    ASSERT_TRUE (kept.moveFileTo (archive));
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
    auto* core = dynamic_cast<Core*> (second.get());
    ASSERT_NE (core, nullptr);
    EXPECT_TRUE (qx::PluginResources::isReady());
    // The real processor has 45 parameters, where the fallback has none.
    EXPECT_EQ (core->getParameters().size(), 45);

    // The failed instance never counted as live: deleting it keeps the resources.
    failed.reset();
    EXPECT_TRUE (qx::PluginResources::isReady());
    // The second was the one live instance, so deleting it takes the shared resources with it.
    second.reset();
    EXPECT_EQ (qx::PluginResources::getInstance(), nullptr);
}

//==============================================================================
namespace
{
    /** Marks a preset database so a copy of it can be told from any other. */
    bool markDatabase (const juce::File& file)
    {
        sqlite3* db = nullptr;
        // The statements run only if the file could be opened. A failed open can still leave a
        // handle, so it is closed in either case; closing null does nothing.
        const bool ok = sqlite3_open (file.getFullPathName().toRawUTF8(), &db) == SQLITE_OK
                        && qx::executeStatement (db, "CREATE TABLE restore_marker (x INTEGER); INSERT INTO restore_marker VALUES (42);");
        sqlite3_close (db);
        return ok;
    }

    bool hasMark (const juce::File& file)
    {
        sqlite3* db = nullptr;
        bool found = false;
        // Opened for reading only, so that looking for the mark can neither create a missing file
        // nor change the one being checked.
        if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            // Preparing fails when the table does not exist, which is how a database without the
            // mark ends up as false.
            if (sqlite3_prepare_v2 (db, "SELECT x FROM restore_marker", -1, &statement, nullptr) == SQLITE_OK)
                found = sqlite3_step (statement) == SQLITE_ROW && sqlite3_column_int (statement, 0) == 42;
            // The statement has to go before the connection, which SQLite would otherwise refuse
            // to close. It is null if preparing failed, and finalizing null is harmless.
            sqlite3_finalize (statement);
        }
        sqlite3_close (db);
        return found;
    }

    /** A factory database in the installation and the user's copy of it. */
    struct DatabaseCase
    {
        const char* label;
        bool factoryPresent;
        bool userPresent; // as a 0-byte file
        bool expectCopy;
    };
}

TEST (ProductResources, TheUserPresetDatabaseIsRestoredFromTheFactoryOne)
{
    const DatabaseCase cases[] = {
        { "user database missing", true, false, true },
        { "user database empty", true, true, true },
        { "factory database missing too", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        InstalledProduct product;
        const auto factory = product.installed ("factory-presets.db");
        const auto userFile = product.user ("presets.db");
        // Removed first, so that factoryPresent alone decides whether there is one.
        factory.deleteFile();
        if (c.factoryPresent)
        {
            ASSERT_TRUE (qx::PresetManager::createDatabaseFile (factory));
            ASSERT_TRUE (markDatabase (factory));
        }
        if (c.userPresent)
        {
            // The start would create this folder itself, but the empty file has to be in it
            // beforehand.
            product.userFolder().createDirectory();
            userFile.create();
        }

        // Captures what the start prints, and the text is taken right after it, before the checks
        // below can add output of their own.
        rxb2test::ScopedStderrCapture debugOutput;
        std::unique_ptr<qx::PluginResources> resources (createPluginResources());
        const auto output = debugOutput.text();
        ASSERT_NE (resources, nullptr) << qx::getLastLoadError();

        ASSERT_TRUE (userFile.existsAsFile());
        // Holds without a factory database as well: the user then gets a new database, which has
        // content but not the mark.
        EXPECT_GT (userFile.getSize(), 0);
        EXPECT_EQ (hasMark (userFile), c.expectCopy);

        const auto failureLine = "Failed restoring the user preset database: " + userFile.getFullPathName();
        // The line has to appear when nothing could be copied and must be absent otherwise. A
        // failed restore is reported but does not stop the start.
        EXPECT_EQ (output.contains (failureLine), ! c.expectCopy) << output;
        EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
        // The factory manager exists in each case but is open only when its file was there.
        EXPECT_EQ (resources->getFactoryPresetManager()->isOpen(), c.factoryPresent);
    }
}

TEST (ProductResources, AUserDatabaseWithContentIsNeverReplaced)
{
    InstalledProduct product;
    const auto factory = product.installed ("factory-presets.db");
    // Plain text, not a database. Had it been copied, the two files would be identical, and its
    // own manager cannot open it, which does not keep the start from succeeding.
    factory.replaceWithText ("not the user's database");

    product.userFolder().createDirectory();
    const auto userFile = product.user ("presets.db");
    ASSERT_TRUE (qx::PresetManager::createDatabaseFile (userFile));

    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    ASSERT_NE (resources, nullptr) << qx::getLastLoadError();
    EXPECT_FALSE (userFile.hasIdenticalContentTo (factory));
    EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
    EXPECT_FALSE (resources->getFactoryPresetManager()->isOpen());
}

TEST (ProductResources, ADamagedPreferencesFileStartsWithTheDefaults)
{
    // Text without any markup, a file that breaks off inside an attribute, and one with no
    // content.
    const char* const damaged[] = {
        "not xml at all <<<",
        "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"",
        "",
    };

    for (const auto* text : damaged)
    {
        SCOPED_TRACE (text);
        InstalledProduct product;
        product.userFolder().createDirectory();
        product.user ("preferences.xml").replaceWithText (text);

        std::unique_ptr<qx::PluginResources> resources (createPluginResources());
        ASSERT_NE (resources, nullptr) << qx::getLastLoadError();
        // The second text names this very preference but ends before its value, so nothing of it
        // may be taken over and the default of 100 holds.
        EXPECT_EQ (resources->getPreferences()->getIntValue (0x2000001), 100);
        EXPECT_TRUE (resources->getPreferences()->getBoolValue (0x1000003));
        // The start has replaced the damaged file with one that parses, so the next start does not
        // meet the damage again.
        EXPECT_NE (juce::parseXML (product.user ("preferences.xml")), nullptr);
    }
}
