/*
 * Drives the network client against scripted loopback servers and checks three things: the result
 * of a call, the network status it leaves behind and the requests that reached the server. The
 * status belongs to the process, not to one client, so the fixture clears it before and after each
 * of its tests. With a cleared status, a command is preceded by a "chco" probe; once a probe has
 * failed, later commands fail without sending. The counts of recorded requests rest on this.
 */
#include "tests/common/TestSupport.h"
#include "tests/gui/network/StubHttpServer.h"

#include "gui/network/TarnwickServer.h"

#include <gtest/gtest.h>

using rxb2test::StubHttpServer;
using Reply = StubHttpServer::Reply;

namespace
{
    /** Each test starts as a new process would: the network status undetermined. */
    class NetworkClient : public ::testing::Test
    {
    protected:
        NetworkClient() { qx::TarnwickServer::resetNetworkStatusForTesting(); }
        ~NetworkClient() override { qx::TarnwickServer::resetNetworkStatusForTesting(); }
    };

    Reply json (const juce::String& body) { return { 200, body, {}, false }; }
}

TEST_F (NetworkClient, RepliesAndFailuresSetTheStatusAndTheResultAsTheyShould)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool ok;
        juce::String text; // empty: the test checks only that some text is given
        int status;
        // Void means that the row has no return value to compare.
        juce::var returnValue;
    };
    // A reply with "success" false still counts as online, because the server answered properly,
    // and its return value is delivered along with the error. In this table, the replies with no
    // usable JSON are those that set the status to failed.
    const Case cases[] = {
        { "success", json (R"({"success":true,"returnValue":{"new":false}})"), true, {}, qx::TarnwickServer::online, {} },
        { "success false", json (R"({"success":false,"returnValue":7,"errorMessage":"Unknown product"})"), false, "Unknown product", qx::TarnwickServer::online, 7 },
        { "blank reply", json (" \r\n "), false, "Server error. This condition is being reported to Tarnwick. It will be fixed as soon as possible!", qx::TarnwickServer::failed, {} },
        { "not JSON", json ("["), false, {}, qx::TarnwickServer::failed, {} },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // A row that ends as failed would make the next one work offline and never reach its stub.
        qx::TarnwickServer::resetNetworkStatusForTesting();
        // The probe succeeds in each row, so the row's own reply meets only the command under
        // test.
        StubHttpServer stub ([&] (const StubHttpServer::Request& r)
                             { return r.field ("qx_m") == "chco" ? json (R"({"success":true})") : k.reply; });
        qx::TarnwickServer server (juce::URL (stub.address()));

        juce::var value;
        const auto result = server.call ("chve", {}, value, 3000);
        EXPECT_EQ (result.wasOk(), k.ok);
        if (k.text.isNotEmpty())
        {
            EXPECT_EQ (result.getErrorMessage(), k.text);
        }
        if (! k.ok)
        {
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }
        EXPECT_EQ (qx::TarnwickServer::getNetworkStatus(), k.status);
        if (juce::String (k.name) == "success")
        {
            // The default is true, so a reply whose "new" was lost fails here too.
            EXPECT_FALSE ((bool) value.getProperty ("new", true));
        }
        else if (! k.returnValue.isVoid())
        {
            EXPECT_EQ (value, k.returnValue);
        }

        // The probe went first, then the command, both as form fields of a POST.
        const auto seen = stub.requests();
        ASSERT_EQ (seen.size(), 2u);
        EXPECT_EQ (seen[0].field ("qx_m"), "chco");
        EXPECT_EQ (seen[1].field ("qx_m"), "chve");
        EXPECT_TRUE (seen[1].head.startsWith ("POST /api/rpc2.php"));
    }
}

TEST_F (NetworkClient, ARefusedConnectionFailsAtOnceAndEveryLaterCommandWorksOffline)
{
    const juce::URL refused ("http://127.0.0.1:" + juce::String (StubHttpServer::closedPort()) + "/api/rpc2.php");
    qx::TarnwickServer server (refused);
    juce::var value;

    // A "chco" call is the probe itself, so it goes out alone, and its failure sets the status for
    // the whole process.
    const auto first = server.call ("chco", {}, value, 3000);
    EXPECT_TRUE (first.failed());
    EXPECT_EQ (first.getErrorMessage(), server.noConnectionText());
    EXPECT_EQ (qx::TarnwickServer::getNetworkStatus(), qx::TarnwickServer::failed);

    // Another client of the same process, pointed at a live server, no longer reaches it.
    StubHttpServer stub ([] (const StubHttpServer::Request&)
                         { return json (R"({"success":true})"); });
    qx::TarnwickServer other (juce::URL (stub.address()));
    const auto later = other.call ("chve", {}, value, 3000);
    // The two texts differ: the attempt that met the refused port reports a missing connection,
    // while this command was stopped by the status and reports being offline.
    EXPECT_EQ (later.getErrorMessage(), qx::TarnwickServer::offlineText());
    EXPECT_FALSE (other.probeOnline());
    // Still empty after probeOnline() as well: a failed status is not tried again.
    EXPECT_TRUE (stub.requests().empty());
}

TEST_F (NetworkClient, NoAnswerWithinTheTimeOutCountsAsATimeOutAndAFailedProbeFailsTheCommand)
{
    StubHttpServer stub ([] (const StubHttpServer::Request&)
                         { return Reply { 200, {}, {}, true }; });
    qx::TarnwickServer server (juce::URL (stub.address()));
    juce::var value;

    // The probe answers nothing within its time: the command then fails as offline.
    const auto probe = server.call ("chco", {}, value, 1000);
    EXPECT_EQ (probe.getErrorMessage(), "Connection timeout");
    EXPECT_EQ (qx::TarnwickServer::getNetworkStatus(), qx::TarnwickServer::timedOut);

    EXPECT_EQ (server.call ("chve", {}, value, 1000).getErrorMessage(), qx::TarnwickServer::offlineText());
    // The one request is the probe; "chve" was stopped before it reached the server.
    EXPECT_EQ (stub.requests().size(), 1u);
}

TEST_F (NetworkClient, ARedirectIsNotFollowed)
{
    // Declared before `stub`, whose reply function uses it, and so destroyed after it.
    StubHttpServer target ([] (const StubHttpServer::Request&)
                           { return json (R"({"success":true})"); });
    StubHttpServer stub ([&] (const StubHttpServer::Request&)
                         { return Reply { 302, {}, "Location: " + target.address() + "\r\n", false }; });
    qx::TarnwickServer server (juce::URL (stub.address()));
    juce::var value;

    EXPECT_TRUE (server.call ("chco", {}, value, 3000).failed());
    EXPECT_TRUE (target.requests().empty());
    EXPECT_EQ (stub.requests().size(), 1u);
}

TEST_F (NetworkClient, AnOversizedReplyIsRefused)
{
    // Valid JSON, so its size alone is what gets it refused: the text around the x's adds 33 bytes
    // to maxReplyBytes.
    const juce::String huge = "{\"success\":true,\"returnValue\":\"" + juce::String::repeatedString ("x", qx::TarnwickServer::maxReplyBytes) + "\"}";
    StubHttpServer stub ([&] (const StubHttpServer::Request&)
                         { return json (huge); });
    qx::TarnwickServer server (juce::URL (stub.address()));
    juce::var value;

    const auto result = server.call ("chco", {}, value, 5000);
    EXPECT_TRUE (result.failed());
    // None of the oversized return value may reach the caller.
    EXPECT_TRUE (value.isVoid());
    EXPECT_EQ (qx::TarnwickServer::getNetworkStatus(), qx::TarnwickServer::failed);
}

TEST_F (NetworkClient, OnlyHttpsOrLoopbackAddressesAreContacted)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    // The host has to match as a whole: "127.0.0.1.example.com" begins like the loopback address
    // but is another machine. Plain http passes for the loopback hosts but not for the others, and
    // ftp is refused even for loopback.
    const Case cases[] = {
        { "https://updates.example.com/api/rpc2.php", true },
        { "http://127.0.0.1:8080/api/rpc2.php", true },
        { "http://localhost/api/rpc2.php", true },
        { "http://updates.example.com/api/rpc2.php", false },
        { "http://127.0.0.1.example.com/api/rpc2.php", false },
        { "ftp://127.0.0.1/api/rpc2.php", false },
        { "file:///etc/passwd", false },
        { "", false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.address);
        EXPECT_EQ (qx::TarnwickServer::isAllowedAddress (juce::URL (k.address)), k.allowed);
    }

    // A refused address sends nothing and fails like a missing connection.
    qx::TarnwickServer server (juce::URL ("http://updates.example.com/api/rpc2.php"));
    juce::String reply;
    // performRequest() is called without call(), which shows that the address is checked at this
    // level, with no probe before it.
    EXPECT_EQ (server.performRequest (reply, server.getEndpoint(), true, 1000).getErrorMessage(), server.noConnectionText());
}

TEST_F (NetworkClient, TheRequestNamesTheModuleAndHostByFileNameOnly)
{
    StubHttpServer stub ([] (const StubHttpServer::Request&)
                         { return json (R"({"success":true})"); });
    qx::TarnwickServer server (juce::URL (stub.address()));
    juce::var value;
    ASSERT_TRUE (server.call ("chco", {}, value, 3000).wasOk());

    const auto agent = stub.requests().at (0).header ("User-Agent");
    // The expected text is written out here, so the test has to change together with that part of
    // the header.
    EXPECT_TRUE (agent.contains ("/1.0.5, ")) << agent;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The executable's folder must stay out of the header; its bare file name opens it.
    EXPECT_FALSE (agent.contains (self.getParentDirectory().getFullPathName())) << agent;
    EXPECT_TRUE (agent.startsWith (self.getFileName())) << agent;
}

TEST_F (NetworkClient, ARequestOnAThreadAskedToExitIsAbortedAtOnce)
{
    StubHttpServer stub ([] (const StubHttpServer::Request&)
                         { return Reply { 200, {}, {}, true }; });

    // A juce::Thread, so that call() runs on a thread that can be asked to exit.
    struct Caller : juce::Thread
    {
        explicit Caller (const juce::URL& u) : juce::Thread ("newVersionCheck"), url (u) {}
        void run() override
        {
            qx::TarnwickServer server (url);
            juce::var value;
            result = server.call ("chco", {}, value, 60000);
            done = true;
        }
        juce::URL url;
        juce::Result result = juce::Result::ok();
        std::atomic<bool> done { false };
    };

    Caller caller (juce::URL (stub.address()));
    caller.startThread();
    // The exit signal must come while the request is under way, so the test first waits until the
    // stub has recorded it.
    ASSERT_TRUE (rxb2test::pumpUntil ("! stub.requests().empty()", [&]
                                         { return ! stub.requests().empty(); }));

    // Asked to exit, the thread's request ends long before its 60 s time-out.
    caller.signalThreadShouldExit();
    // Five seconds is far less than the call's own limit, so a call that ignored the signal would
    // fail here.
    EXPECT_TRUE (caller.waitForThreadToExit (5000));
    EXPECT_TRUE (caller.done.load());
    EXPECT_TRUE (caller.result.failed());
}

TEST (DescribeFile, NamesTheFileAndItsSize)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "preset.twp";
    // A kB is 1024 bytes here: 1536 / 1024 = 1.50.
    file.replaceWithText (juce::String::repeatedString ("x", 1536));
    EXPECT_EQ (qx::describeFile (file), "preset.twp (1.50 kB)");
}

TEST_F (NetworkClient, TheBackgroundVersionTaskTellsTheListenersOnTheMessageThread)
{
    StubHttpServer stub ([] (const StubHttpServer::Request& r)
                         { return r.field ("qx_m") == "chco" ? json (R"({"success":true})") : json (R"({"success":true,"returnValue":{"new":true,"version":"2.0","url":"https://example.com/get"}})"); });
    qx::TarnwickServer server (juce::URL (stub.address()));

    struct Seen : qx::TarnwickServer::Listener
    {
        void newProductVersionChecked (qx::TarnwickServer&, const juce::Result& r, const qx::TarnwickServer::NewVersionInfo& i) override
        {
            ok = r.wasOk();
            version = i.version;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            // Raised last, as the wait below ends on it.
            ++calls;
        }
        bool ok = false, onMessageThread = false;
        juce::String version;
        int calls = 0;
    } seen;
    server.addListener (&seen);

    (new qx::TarnwickServer::CheckNewProductVersionTask (server, 3010, false, {}, true))->start();
    ASSERT_TRUE (rxb2test::pumpUntil ("seen.calls > 0", [&]
                                         { return seen.calls > 0; }));
    EXPECT_TRUE (seen.ok);
    EXPECT_EQ (seen.version, "2.0");
    EXPECT_TRUE (seen.onMessageThread);
    // `seen` is destroyed before `server`, being declared later, so it must leave the listener
    // list while it still exists.
    server.removeListener (&seen);
}
