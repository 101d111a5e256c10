/*
 * Runs a small HTTP server on loopback sockets, so that client code can be tested over a real
 * connection. One thread accepts connections and starts a further thread for each; that thread
 * reads a single request, stores it, asks the reply function for the answer and writes it, and the
 * connection ends with the thread. The test's own thread sees the stored requests as a copy taken
 * under the mutex. Destruction sets the stop flag, which the waiting loops poll, and joins the
 * threads.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rxb2test
{
    /** A scripted HTTP server on 127.0.0.1 (an ephemeral port) for the network client's tests.
        Each connection's request is recorded, then answered by the reply function; a reply with
        `hold` set keeps the connection open without answering until the server stops. */
    class StubHttpServer
    {
    public:
        struct Request
        {
            juce::String head, body;
            juce::String header (const juce::String& name) const
            {
                for (const auto& line : juce::StringArray::fromLines (head))
                    if (line.startsWithIgnoreCase (name + ":"))
                        return line.fromFirstOccurrenceOf (":", false, false).trim();
                return {};
            }
            /** A form field of the body ("qx_m" ...), URL-decoded. */
            juce::String field (const juce::String& name) const
            {
                for (const auto& pair : juce::StringArray::fromTokens (body, "&", {}))
                    if (pair.upToFirstOccurrenceOf ("=", false, false) == name)
                        return juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false).replace ("+", " "));
                return {};
            }
        };

        struct Reply
        {
            int status = 200;
            juce::String body;
            /* Goes out unchanged before the blank line that ends the head, so each header here
               needs its own "\r\n". */
            juce::String extraHeaders;
            bool hold = false;
        };

        explicit StubHttpServer (std::function<Reply (const Request&)> replyFunction)
            : reply (std::move (replyFunction))
        {
            if (! listener.createListener (0, "127.0.0.1"))
                return;

            port = listener.getBoundPort();
            acceptor = std::thread ([this]
                                    { acceptLoop(); });
        }

        ~StubHttpServer()
        {
            /* The accept thread is joined first, since it adds to `handlers`; after that the loop
               can walk the vector without the lock. Taking the lock here would block a handler
               that still has to store its request, and the join would never return. */
            stopping = true;
            listener.close();
            if (acceptor.joinable())
                acceptor.join();
            for (auto& t : handlers)
                t.join();
        }

        int getPort() const noexcept { return port; }
        juce::String address (const juce::String& path = "/api/rpc2.php") const { return "http://127.0.0.1:" + juce::String (port) + path; }

        std::vector<Request> requests() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return received;
        }

        /** A port on which nothing listens (connections are refused). */
        static int closedPort()
        {
            juce::StreamingSocket socket;
            socket.createListener (0, "127.0.0.1");
            const int p = socket.getBoundPort();
            socket.close();
            return p;
        }

    private:
        void acceptLoop()
        {
            while (! stopping)
            {
                std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

                if (connection == nullptr)
                    break;

                const std::lock_guard<std::mutex> lock (mutex);
                handlers.emplace_back ([this, c = std::shared_ptr<juce::StreamingSocket> (std::move (connection))]
                                       { handle (*c); });
            }
        }

        void handle (juce::StreamingSocket& connection)
        {
            juce::MemoryBlock data;
            Request request;
            int contentLength = -1;
            size_t headEnd = 0;

            while (! stopping)
            {
                if (connection.waitUntilReady (true, 50) <= 0)
                    continue;

                char buffer[4096];
                const int got = connection.read (buffer, (int) sizeof (buffer), false);

                if (got <= 0)
                    return;

                data.append (buffer, (size_t) got);
                const juce::String text (static_cast<const char*> (data.getData()), data.getSize());

                if (headEnd == 0 && text.contains ("\r\n\r\n"))
                {
                    headEnd = (size_t) text.indexOf ("\r\n\r\n") + 4;
                    request.head = text.substring (0, (int) headEnd);
                    contentLength = request.header ("Content-Length").getIntValue();
                }

                /* Data is gathered until head and body are both there: a head of 150 bytes with
                   Content-Length 20 waits for 170. A missing length counts as 0. */
                if (headEnd > 0 && data.getSize() >= headEnd + (size_t) juce::jmax (0, contentLength))
                {
                    request.body = text.substring ((int) headEnd);
                    break;
                }
            }

            {
                /* Stored before the reply goes out, so a client that has its answer also finds its
                   request in requests(). The lock is released before `reply` runs, so that
                   function may call requests() itself. */
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (request);
            }

            const auto answer = reply (request);

            if (answer.hold)
            {
                /* Returning at once would close the socket, and the client would see an end
                   instead of silence. */
                while (! stopping)
                    connection.waitUntilReady (true, 20);
                return;
            }

            /* Content-Length counts bytes, so the size is taken from the UTF-8 form: "é" is one
               character but two bytes. */
            const auto utf8 = answer.body.toStdString();
            juce::String response;
            response << "HTTP/1.1 " << answer.status << " Stub\r\nContent-Type: application/json\r\nContent-Length: "
                     << (int) utf8.size() << "\r\nConnection: close\r\n"
                     << answer.extraHeaders << "\r\n";
            const auto head = response.toStdString();
            connection.write (head.data(), (int) head.size());
            if (! utf8.empty())
                connection.write (utf8.data(), (int) utf8.size());
        }

        std::function<Reply (const Request&)> reply;
        juce::StreamingSocket listener;
        int port = 0;
        std::atomic<bool> stopping { false };
        std::thread acceptor;
        std::vector<std::thread> handlers;
        mutable std::mutex mutex;
        std::vector<Request> received;
    };
}
