// The update server's JSON reply to the new-version check: the input is the body of the HTTP
// reply, served by a small server on 127.0.0.1 that the check's client (TarnwickServer) asks.
// Every address outside the loopback goes through a proxy on a closed port (connection refused
// at once), so a change-log address in a reply never leaves the machine.
#include "tests/fuzz/FuzzSupport.h"

#include "gui/network/TarnwickServer.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
    /** Answers one connection at a time with the current body. */
    class ReplyServer
    {
    public:
        ReplyServer()
        {
            if (listener.createListener (0, "127.0.0.1"))
                acceptor = std::thread ([this] { run(); });
        }

        ~ReplyServer()
        {
            stopping = true;
            listener.close();
            if (acceptor.joinable())
                acceptor.join();
        }

        int getPort() const { return listener.getBoundPort(); }

        void setBody (const void* data, size_t size)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            body.replaceAll (data, size);
        }

    private:
        void run()
        {
            while (! stopping)
            {
                std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
                if (connection == nullptr)
                    continue;
                readRequest (*connection);
                juce::MemoryBlock reply;
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    const auto head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + juce::String ((int) body.getSize()) + "\r\nConnection: close\r\n\r\n";
                    reply.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
                    reply.append (body.getData(), body.getSize());
                }
                connection->write (reply.getData(), (int) reply.getSize());
            }
        }

        /** Reads the head and the body its Content-Length announces. */
        static void readRequest (juce::StreamingSocket& connection)
        {
            juce::MemoryBlock data;
            while (connection.waitUntilReady (true, 2000) > 0)
            {
                char buffer[4096];
                const int got = connection.read (buffer, (int) sizeof (buffer), false);
                if (got <= 0)
                    return;
                data.append (buffer, (size_t) got);
                const auto text = data.toString();
                const auto headEnd = text.indexOf ("\r\n\r\n");
                if (headEnd < 0)
                    continue;
                const auto length = text.fromFirstOccurrenceOf ("Content-Length:", false, true).getIntValue();
                if ((int) data.getSize() >= headEnd + 4 + length)
                    return;
            }
        }

        juce::StreamingSocket listener;
        std::atomic<bool> stopping { false };
        std::thread acceptor;
        std::mutex mutex;
        juce::MemoryBlock body;
    };

    ReplyServer* server = nullptr;
    qx::TarnwickServer* client = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();

    juce::StreamingSocket closed;
    closed.createListener (0, "127.0.0.1");
    const auto proxy = "http://127.0.0.1:" + juce::String (closed.getBoundPort());
    closed.close();
    for (auto* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
        setenv (name, proxy.toRawUTF8(), 1);
    setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv ("no_proxy", "127.0.0.1,localhost", 1);

    server = new ReplyServer();
    client = new qx::TarnwickServer (juce::URL ("http://127.0.0.1:" + juce::String (server->getPort()) + "/api/rpc2.php"));

    const char* seeds[] = {
        R"({"success":true,"returnValue":{"new":true,"version":"1.0.6","url":"https://example.invalid/download","changelogUrl":"http://127.0.0.1:1/changes.txt"}})",
        R"({"success":true,"returnValue":{"new":false}})",
        R"({"success":false,"errorMessage":"Unknown product"})",
    };
    int n = 0;
    for (auto* seed : seeds)
        rxb2fuzz::writeSeed ("reply-" + juce::String (n++) + ".json", seed, std::strlen (seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The client's network status is process-wide: one failed input would answer every later
    // one "offline" without a request. Each input starts as a fresh process would.
    qx::TarnwickServer::resetNetworkStatusForTesting();
    server->setBody (data, size);
    qx::TarnwickServer::NewVersionInfo info;
    (void) client->checkNewProductVersion (1, false, {}, info, false);
    return 0;
}
