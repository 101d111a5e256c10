/*
 * Runs the check for a newer version against an HTTP stub on this machine and inspects the
 * requests, the dialog and the file of stored answers. A check sends a probe first and then the
 * version question; an acceptable offer brings up a modal notice, whose change log is fetched with
 * a GET. The answer given in the notice decides whether the same version is offered again. The
 * check runs on its own thread while the test pumps messages, because the notice is shown through
 * the message queue. Network status, endpoint and the one-check rule belong to the process, so the
 * fixture resets them around a test.
 */
#include "tests/common/TestSupport.h"
#include "tests/gui/network/StubHttpServer.h"

#include "framework/threads/LambdaThreadLauncher.h"
#include "gui/dialogs/PluginDialog.h"
#include "gui/network/NewVersionCheck.h"

#include <gtest/gtest.h>

using rxb2test::StubHttpServer;
using Reply = StubHttpServer::Reply;

namespace
{
    /** A process that has not checked yet, its server at a loopback stub, a temporary
        "versioncheck.xml", and no browser opened. */
    class VersionCheck : public ::testing::Test
    {
    protected:
        VersionCheck()
        {
            // The network status and the record that a check was started outlive a single test, so
            // they are cleared before it and again after it.
            qx::TarnwickServer::resetNetworkStatusForTesting();
            qx::resetNewVersionCheckForTesting();
            // Records the address instead of opening it, and returns true as a successful launch
            // would.
            qx::NewVersionAvailableComponent::setBrowserLauncher ([this] (const juce::URL& url)
                                                                  { opened.add (url.toString (false)); return true; });
            rxb2test::installNonFatalXErrorHandler();
        }

        ~VersionCheck() override
        {
            // Open dialogs are closed and the queue is emptied first, while the members they may
            // still reach, such as the answers file, exist.
            qx::closeAllModalComponents();
            rxb2test::drainMessages();
            qx::setUpdateServerEndpoint ({});
            qx::TarnwickServer::resetNetworkStatusForTesting();
            qx::resetNewVersionCheckForTesting();
        }

        /** A server whose "chve" reply is `value` (the probe always succeeds); GET requests (the
            change log) answer `changelog`. */
        std::unique_ptr<StubHttpServer> serve (const juce::String& value, const juce::String& changelog = {})
        {
            // "CHANGELOG" in the reply stands for this server's own change-log address.
            auto stub = std::make_unique<StubHttpServer> ([value, changelog] (const StubHttpServer::Request& r)
                                                          {
                                                              if (r.head.startsWith ("GET"))
                                                                  return Reply { 200, changelog, {}, false };
                                                              // The probe comes before the version question and
                                                              // has to succeed, or the check would not go on to
                                                              // ask.
                                                              if (r.field ("qx_m") == "chco")
                                                                  return Reply { 200, R"({"success":true})", {}, false };
                                                              // The handler is made before the server has an
                                                              // address, so it takes the address from the Host
                                                              // header of the request it is answering.
                                                              const auto self = "http://" + r.header ("Host") + "/changes.txt";
                                                              // The value is pasted in as raw JSON, so callers
                                                              // pass a whole object and not a quoted string.
                                                              return Reply { 200, R"({"success":true,"returnValue":)" + value.replace ("CHANGELOG", self) + "}", {}, false }; });
            // The check now goes to this stub. The caller has to hold the returned pointer for as
            // long as requests may arrive.
            qx::setUpdateServerEndpoint (juce::URL (stub->address()));
            return stub;
        }

        /** Runs the check's body on a thread as the launcher would and waits for it. */
        void runCheck()
        {
            qx::NewVersionCheckRequest request;
            request.productNumber = 3010;
            request.versionCheckFile = answers;
            // The request is copied into the thread's lambda, as the local one ends with this
            // method.
            juce::Thread::launch ([request, this]
                                  { qx::NewVersionCheckJob::run (request); finished = true; });
            // A failed ASSERT leaves just this helper; the calling test runs on with its own
            // checks.
            ASSERT_TRUE (rxb2test::pumpUntil ("finished.load()", [this]
                                                 { return finished.load(); }));
            rxb2test::drainMessages(); // what the thread posted
        }

        /** The notice of the modal dialog on screen, if one shows. */
        static qx::NewVersionAvailableComponent* shownNotice()
        {
            auto& modal = *juce::ModalComponentManager::getInstance();

            // The notice is the content of its dialog window, so the modal components are searched
            // for a window that holds one; other dialogs are passed over.
            for (int i = 0; i < modal.getNumModalComponents(); ++i)
                if (auto* window = dynamic_cast<juce::ResizableWindow*> (modal.getModalComponent (i)))
                    if (auto* notice = dynamic_cast<qx::NewVersionAvailableComponent*> (window->getContentComponent()))
                        return notice;

            return nullptr;
        }

        rxb2test::TempFolder folder;
        // Built from the folder, so it has to be declared after it: members are initialised in the
        // order of their declaration.
        juce::File answers = folder / "versioncheck.xml";
        juce::StringArray opened;
        // Set by the checking thread and read by the pumping one, hence atomic. It must be put
        // back to false before a second runCheck in the same test, or that call would not wait.
        std::atomic<bool> finished { false };
    };

    // serve replaces the word CHANGELOG with the stub's own address, so the change log is fetched
    // from the same server.
    const juce::String newer = R"({"new":true,"version":"1.1.0","url":"https://example.com/download","changelogUrl":"CHANGELOG"})";
}

TEST_F (VersionCheck, TheRequestCarriesTheFieldsAndNoFullPath)
{
    auto stub = serve (R"({"new":false})");
    runCheck();

    const auto requests = stub->requests();
    // The probe is the first request and the version question the second, so the fields are read
    // from index 1.
    ASSERT_EQ (requests.size(), 2u);
    const auto& chve = requests[1];
    EXPECT_EQ (chve.field ("qx_m"), "chve");
    EXPECT_EQ (chve.field ("i"), "3010");
    EXPECT_EQ (chve.field ("v"), "1.0.5");
    EXPECT_EQ (chve.field ("w"), "1");
    EXPECT_EQ (chve.field ("b"), "0");
    EXPECT_EQ (chve.field ("a"), "0");
    // The body has no "l" field at all, which a lookup of an empty value could not prove.
    EXPECT_FALSE (chve.body.contains ("&l="));
    // A slash would mean that a whole path was sent; names without their folders are allowed.
    EXPECT_FALSE (chve.field ("pp").containsChar ('/')) << chve.field ("pp");
    EXPECT_FALSE (chve.field ("hp").containsChar ('/')) << chve.field ("hp");
    // The home folder is escaped before the search because the form body carries its values in
    // that form.
    EXPECT_FALSE (chve.body.containsIgnoreCase (juce::URL::addEscapeChars (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), true)));

    // No newer version: nothing shows and nothing is written.
    EXPECT_EQ (shownNotice(), nullptr);
    EXPECT_FALSE (answers.exists());
}

TEST_F (VersionCheck, RepliesThatOfferNothingShowNothingAndWriteNothing)
{
    struct Case
    {
        const char* name;
        juce::String value;
    };
    // The last two cases do announce a newer version, but their download page is not an https
    // address, and that alone must suppress the notice. The last literal needs the delimiter j
    // because its text contains a bracket followed by a quote, which would end a plain raw string.
    const Case cases[] = {
        { "new false", R"({"new":false})" },
        { "no new", R"({})" },
        { "download page over plain http", R"({"new":true,"version":"1.1.0","url":"http://example.com/download"})" },
        { "download page of another scheme", R"j({"new":true,"version":"1.1.0","url":"javascript:alert(1)"})j" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // A new stub starts in each pass, so the status learnt from the one before is dropped, and
        // the flag goes back to false so that runCheck waits again.
        qx::TarnwickServer::resetNetworkStatusForTesting();
        finished = false;
        auto stub = serve (k.value);
        runCheck();
        EXPECT_EQ (shownNotice(), nullptr);
        EXPECT_FALSE (answers.exists());
    }
}

TEST_F (VersionCheck, ANewerVersionShowsItsNoticeAtFullSizeAndTheAnswersAreStored)
{
    auto stub = serve (newer, "Faster taps.\nFixed the meters.");

    runCheck();
    auto* notice = shownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName(), "newVersionAvailableComponent");
    EXPECT_EQ (notice->getWidth(), 500);
    // The change log makes the notice 310 high; without one it is 150.
    EXPECT_EQ (notice->getHeight(), 310);
    auto* label = dynamic_cast<juce::Label*> (notice->findComponent ("textLabel"));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "A new version of Fen RXB-2 is available (1.1.0).\n\nDo you want to download it?");
    auto* changes = dynamic_cast<juce::TextEditor*> (notice->findComponent ("changelogText"));
    ASSERT_NE (changes, nullptr);
    EXPECT_TRUE (changes->isVisible());
    EXPECT_EQ (changes->getText(), "Faster taps.\nFixed the meters.");

    // "Not now": asked again in a day.
    auto* notNow = dynamic_cast<juce::Button*> (notice->findComponent ("notNowButton"));
    ASSERT_NE (notNow, nullptr);
    // Taken before the click, so the stored time must lie between this moment plus a day and the
    // time after the click plus a day. A day is 24 * 60 * 60 * 1000 = 86400000 milliseconds.
    const auto before = juce::Time::currentTimeMillis();
    notice->buttonClicked (notNow);
    rxb2test::drainMessages();
    EXPECT_EQ (shownNotice(), nullptr);
    const auto stored = qx::readStoredVersionAnswer (answers, "1.1.0");
    EXPECT_GE (stored, before + 86400000);
    EXPECT_LE (stored, juce::Time::currentTimeMillis() + 86400000);

    // Within the day the same version is not offered again.
    finished = false;
    // runCheck calls the job directly and so bypasses the rule of one check per process. What
    // keeps the notice away here is the stored time.
    runCheck();
    EXPECT_EQ (shownNotice(), nullptr);
}

TEST_F (VersionCheck, ASkippedVersionIsNeverOfferedAgainButALaterOneIs)
{
    auto stub = serve (R"({"new":true,"version":"1.1.0","url":"https://example.com/download"})");
    runCheck();
    auto* notice = shownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getHeight(), 150); // no change log: buttons at 100
    EXPECT_FALSE (notice->findComponent ("changelogText")->isVisible());
    EXPECT_EQ (notice->findComponent ("yesButton")->getY(), 100);

    notice->buttonClicked (dynamic_cast<juce::Button*> (notice->findComponent ("skipVersionButton")));
    rxb2test::drainMessages();
    // -1 stands for a version that is skipped for good, unlike a time after which it may be
    // offered again.
    EXPECT_EQ (qx::readStoredVersionAnswer (answers, "1.1.0"), -1);

    finished = false;
    runCheck();
    EXPECT_EQ (shownNotice(), nullptr);

    qx::TarnwickServer::resetNetworkStatusForTesting();
    // Answers are stored per version: the -1 belongs to 1.1.0, and 1.2.0 has no entry yet.
    auto later = serve (R"({"new":true,"version":"1.2.0","url":"https://example.com/download"})");
    finished = false;
    runCheck();
    EXPECT_NE (shownNotice(), nullptr);
}

TEST_F (VersionCheck, YesOpensTheDownloadPageAndAnEmptyVersionGivesTheBareKey)
{
    // The reply offers an update but names no version, so the text leaves out the brackets and the
    // key ends after "_To_".
    auto stub = serve (R"({"new":true,"version":"","url":"https://example.com/download"})");
    runCheck();
    auto* notice = shownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (dynamic_cast<juce::Label*> (notice->findComponent ("textLabel"))->getText(),
               "A new version of Fen RXB-2 is available.\n\nDo you want to download it?");
    EXPECT_EQ (qx::NewVersionAvailableComponent::skipKey (""), "nextUpdateFrom_1.0.5_To_");

    notice->buttonClicked (dynamic_cast<juce::Button*> (notice->findComponent ("yesButton")));
    // Checked before the messages are drained, so the page must be opened within the click itself.
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/download"));
    rxb2test::drainMessages();
    EXPECT_FALSE (answers.exists()); // "Yes" stores nothing
}

TEST_F (VersionCheck, DamagedAnswerFilesReadAsNoAnswer)
{
    struct Case
    {
        const char* name;
        juce::String text;
    };
    // The second and third texts carry the right key with -1, once through an entity and once
    // under another root element. Were either accepted, the version would be skipped without the
    // user having chosen that.
    const Case cases[] = {
        { "not XML", "garbage" },
        { "an entity", R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "-1">]><PROPERTIES><VALUE name="nextUpdateFrom_1.0.5_To_1.1.0" val="&e;"/></PROPERTIES>)" },
        { "another document", R"(<OTHER><VALUE name="nextUpdateFrom_1.0.5_To_1.1.0" val="-1"/></OTHER>)" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        answers.replaceWithText (k.text);
        // 0 means that no answer is stored, so the version is offered.
        EXPECT_EQ (qx::readStoredVersionAnswer (answers, "1.1.0"), 0);
    }

    // A sound file with the same key and value reads as -1, which proves that the zeros above come
    // from the damage and not from a wrong key.
    answers.replaceWithText (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="nextUpdateFrom_1.0.5_To_1.1.0" val="-1"/></PROPERTIES>)");
    EXPECT_EQ (qx::readStoredVersionAnswer (answers, "1.1.0"), -1);
}

TEST_F (VersionCheck, OneCheckPerProcessAndNoneWithoutAnEndpoint)
{
    // The request holds a plain pointer to the launcher, which therefore has to outlive it and the
    // thread it starts.
    qx::LambdaThreadLauncher launcher;
    qx::NewVersionCheckRequest request;
    request.productNumber = 3010;
    request.versionCheckFile = answers;
    request.launcher = &launcher;

    // The build ships without an update server: nothing starts.
    qx::setUpdateServerEndpoint ({});
    // A refused start must not use up the one check of the process: the launch below succeeds
    // without a reset in between.
    EXPECT_FALSE (qx::launchNewVersionCheck (request));
    EXPECT_EQ (launcher.getNumThreads(), 0);

    auto stub = serve (R"({"new":false})");
    EXPECT_TRUE (qx::launchNewVersionCheck (request));
    EXPECT_FALSE (qx::launchNewVersionCheck (request)); // a second editor
    // Waits for the thread to end as well as for both requests, so the count is final when it is
    // compared again below.
    ASSERT_TRUE (rxb2test::pumpUntil ("stub->requests().size() == 2 && launcher.getNumThreads() == 0", [&]
                                         { return stub->requests().size() == 2 && launcher.getNumThreads() == 0; }));
    EXPECT_EQ (stub->requests().size(), 2u);
}

TEST_F (VersionCheck, UnloadingDuringASlowReplyReturnsAtOnceAndPostsNothing)
{
    // The probe is answered normally, while the version question is held open, so the check hangs
    // in its second request. The stub is declared outside the inner block and outlives the
    // launcher.
    StubHttpServer stub ([] (const StubHttpServer::Request& r)
                         { return r.field ("qx_m") == "chco" ? Reply { 200, R"({"success":true})", {}, false } : Reply { 200, {}, {}, true }; });
    qx::setUpdateServerEndpoint (juce::URL (stub.address()));

    {
        qx::LambdaThreadLauncher launcher;
        qx::NewVersionCheckRequest request;
        request.versionCheckFile = answers;
        request.launcher = &launcher;
        ASSERT_TRUE (qx::launchNewVersionCheck (request));
        // Waits until the held request has arrived; otherwise the launcher could be destroyed
        // before the thread is inside it.
        ASSERT_TRUE (rxb2test::pumpUntil ("stub.requests().size() == 2", [&]
                                             { return stub.requests().size() == 2; }));
        // The launcher's destruction asks the thread to exit; the held request is aborted.
    }

    // A notice posted by the ending thread would appear during this call, so the check after it
    // would see it.
    rxb2test::drainMessages();
    EXPECT_EQ (shownNotice(), nullptr);
}
