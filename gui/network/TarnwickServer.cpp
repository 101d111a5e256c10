/*
 * Sends commands as form posts to one endpoint and turns the JSON replies into results. A command
 * goes through call to performRequest, which makes one exchange at a time for the whole process
 * while a watchdog thread enforces the deadline. Each outcome of call is kept in a network status
 * shared by all clients; the first command settles it with a probe, and anything but online makes
 * later commands fail without a request. The new-version check uses call for the offer and
 * performRequest for the change log, then tells the listeners or leaves that to its background
 * task.
 */
#include "gui/network/TarnwickServer.h"

#include "framework/util/TextUtilities.h"
#include "rxb2/ProductIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx
{
    namespace
    {
        // Atomic because it is read and written without the request lock, from whichever threads
        // run commands.
        std::atomic<int> networkStatus { TarnwickServer::undetermined };

        // The lock is built on first use, so it does not depend on the order in which static
        // objects are initialised.
        juce::CriticalSection& requestLock()
        {
            static juce::CriticalSection lock;
            return lock;
        }

        const char* const serverErrorText = "Server error. This condition is being reported to Tarnwick. It will be fixed as soon as possible!";

        /** The host by its recognised name, else by its executable's file name (a full path
            would name the user's login). */
        juce::String hostDescription()
        {
            const juce::PluginHostType host;

            if (host.type != juce::PluginHostType::UnknownHost)
                return host.getHostDescription();

            return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
        }

        juce::String agentText()
        {
            // On Linux JUCE finds the shared object its own code was loaded from.
            const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
            return module + "/" + rxb2::identity::versionText + ", " + hostDescription() + ", "
                   + juce::SystemStats::getOperatingSystemName();
        }

        /** Ends a request at its deadline, or at once when the thread that made it is asked to
            exit: it cancels the stream from a thread of its own. */
        class RequestWatchdog
        {
        public:
            // The watcher is the last member, so its thread starts only once the mutex, the flags
            // and the deadline exist. The caller is null when the request is made outside a
            // juce::Thread; then only the deadline can end it.
            RequestWatchdog (juce::WebInputStream& streamToWatch, int timeoutMs)
                : stream (streamToWatch),
                  caller (juce::Thread::getCurrentThread()),
                  deadline (juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, timeoutMs)),
                  watcher ([this]
                           { watch(); })
            {
            }

            // Joining here means cancel can no longer be called on the stream afterwards, so the
            // watchdog must be destroyed before the stream it refers to.
            ~RequestWatchdog()
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    finished = true;
                }
                wake.notify_all();
                watcher.join();
            }

            bool wasCancelled() const noexcept { return cancelled.load(); }

        private:
            void watch()
            {
                std::unique_lock<std::mutex> lock (mutex);

                // Polls every 10 ms because a request to exit on the calling thread does not
                // signal this condition variable; the destructor does, so a finished exchange is
                // not held up by the wait.
                while (! finished)
                {
                    const bool expired = juce::Time::getMillisecondCounterHiRes() >= deadline;
                    const bool stopping = caller != nullptr && caller->threadShouldExit();

                    if (expired || stopping)
                    {
                        // The flag is set before the stream is cancelled, so a reader whose read
                        // ends because of the cancellation already finds it set.
                        cancelled = true;
                        stream.cancel();
                        return;
                    }

                    wake.wait_for (lock, std::chrono::milliseconds (10));
                }
            }

            juce::WebInputStream& stream;
            juce::Thread* const caller;
            const double deadline;
            std::mutex mutex;
            std::condition_variable wake;
            bool finished = false;
            std::atomic<bool> cancelled { false };
            std::thread watcher;
        };
    }

    //==============================================================================
    TarnwickServer::TarnwickServer (const juce::URL& endpointToUse, const juce::String& websiteNameToQuote)
        : endpoint (endpointToUse), websiteName (websiteNameToQuote), headers ("User-Agent: " + agentText())
    {
    }

    TarnwickServer::~TarnwickServer()
    {
        listeners.clear();
    }

    int TarnwickServer::getNetworkStatus() noexcept { return networkStatus.load(); }
    void TarnwickServer::resetNetworkStatusForTesting() noexcept { networkStatus = undetermined; }
    bool TarnwickServer::isOnline() const noexcept { return networkStatus.load() == online; }

    juce::String TarnwickServer::offlineText()
    {
        return "A network problem has been detected before, working in offline mode to avoid performance degradation";
    }

    juce::String TarnwickServer::noConnectionText() const
    {
        return "No connection\nCheck that your internet connection is working\nand that the " + websiteName + " website is reachable.";
    }

    bool TarnwickServer::isAllowedAddress (const juce::URL& url)
    {
        const auto address = url.toString (false);
        const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

        if (scheme == "https")
            return url.getDomain().isNotEmpty();

        if (scheme == "http")
        {
            // The host must match in full: "localhost" passes over http, "localhost.example.com"
            // does not. The IPv6 loopback is accepted with and without brackets.
            const auto host = url.getDomain().toLowerCase();
            return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
        }

        return false;
    }

    bool TarnwickServer::probeOnline()
    {
        // The probe goes through call, which exempts this command from the online test; without
        // that exemption the two methods would call each other endlessly. Every path through call
        // sets the status, so it is no longer undetermined afterwards.
        if (networkStatus.load() == undetermined)
        {
            juce::var ignored;
            call (probeCommand, {}, ignored, probeTimeoutMs);
        }

        return networkStatus.load() == online;
    }

    juce::Result TarnwickServer::performRequest (juce::String& response, const juce::URL& url, bool postParameters, int timeoutMs)
    {
        response.clear();

        if (! isAllowedAddress (url))
            return juce::Result::fail (noConnectionText());

        // Taken after the address test, so a refused address fails without queueing. The deadline
        // starts only when the watchdog is made below, so time spent waiting here for another
        // request comes on top of timeoutMs.
        const juce::ScopedLock exchange (requestLock());

        juce::WebInputStream stream (url, postParameters);
        // Following a redirect would lead to an address that isAllowedAddress has not seen, so
        // none is followed.
        stream.withExtraHeaders (headers).withConnectionTimeout (juce::jmax (1, timeoutMs)).withNumRedirectsToFollow (0);

        juce::MemoryBlock reply;
        bool complete = false;

        {
            // Lives in its own block so that its thread is joined before the reply is used and
            // while the stream still exists, also on the early return below.
            const RequestWatchdog watchdog (stream, timeoutMs);

            if (stream.connect (nullptr) && ! stream.isError())
            {
                char buffer[8192];

                for (;;)
                {
                    // Both the end of the reply and an error end the loop; which of the two it was
                    // is decided after it.
                    const auto got = stream.read (buffer, (int) sizeof (buffer));

                    if (got <= 0)
                        break;

                    // Tested before appending, so the buffer never grows past the limit: a reply
                    // of exactly 1048576 bytes is accepted, one byte more fails.
                    if (reply.getSize() + (size_t) got > (size_t) maxReplyBytes)
                    {
                        reply.reset();
                        return juce::Result::fail ("The server's reply is too large");
                    }

                    reply.append (buffer, (size_t) got);
                }

                // A cancelled read can look like a normal end of data, so the watchdog is asked as
                // well; otherwise a truncated reply could pass as a whole one.
                complete = ! watchdog.wasCancelled() && ! stream.isError();
            }
        }

        if (! complete)
            return juce::Result::fail (noConnectionText());

        response = juce::String::fromUTF8 (static_cast<const char*> (reply.getData()), (int) reply.getSize());
        return juce::Result::ok();
    }

    // Goes straight to performRequest, so it neither consults nor changes the network status and
    // still sends when call would refuse to.
    juce::Result TarnwickServer::fetchJson (const juce::URL& url, bool postParameters, int timeoutMs, juce::var& result)
    {
        juce::String text;
        const auto request = performRequest (text, url, postParameters, timeoutMs);

        if (request.failed())
            return request;

        if (juce::JSON::parse (text, result).failed())
            return juce::Result::fail ("Procedure error #1. Please contact Tarnwick");

        return juce::Result::ok();
    }

    juce::Result TarnwickServer::call (const juce::String& command, const juce::StringPairArray& parameters, juce::var& returnValue, int timeoutMs)
    {
        // The first command of a process may therefore cost two exchanges: the probe with its own
        // 5000 ms, then the command with timeoutMs.
        if (command != probeCommand && ! probeOnline())
            return juce::Result::fail (offlineText());

        auto url = endpoint.withParameter ("qx_m", command);

        // withParameter adds rather than replaces, so a caller's own "qx_m" would be sent as a
        // second command name; it is left out.
        for (const auto& key : parameters.getAllKeys())
            if (! key.equalsIgnoreCase ("qx_m"))
                url = url.withParameter (key, parameters[key]);

        const auto start = juce::Time::currentTimeMillis();
        juce::String text;
        const auto request = performRequest (text, url, true, timeoutMs);

        if (request.wasOk())
        {
            // An empty reply counts as a server failure and takes the whole process offline, as
            // does a reply that is not JSON.
            if (text.trim().isEmpty())
            {
                networkStatus = failed;
                return juce::Result::fail (serverErrorText);
            }

            juce::var reply;
            const auto parsed = juce::JSON::parse (text, reply);

            if (parsed.failed())
            {
                networkStatus = failed;
                return parsed;
            }

            // Any parsed reply proves the server reachable, so the status becomes online before
            // "success" is read. A command the server turns down fails with its error message but
            // does not stop later commands.
            networkStatus = online;
            returnValue = reply.getProperty ("returnValue", {});

            if (static_cast<bool> (reply.getProperty ("success", false)))
                return juce::Result::ok();

            return juce::Result::fail (reply.getProperty ("errorMessage", {}).toString());
        }

        const auto elapsed = juce::Time::currentTimeMillis() - start;
        // A failure this close to the time-out is classed as a time-out, an earlier one as a plain
        // failure. With timeoutMs 4000 the limit is 3200 ms, with 5000 it is 4000 and with 15000
        // it is 14000. The elapsed time includes any wait for the request lock.
        const auto limit = timeoutMs < 5000 ? 4 * timeoutMs / 5 : timeoutMs - 1000;

        if (elapsed < limit)
        {
            networkStatus = failed;
            return request;
        }

        networkStatus = timedOut;
        return juce::Result::fail ("Connection timeout");
    }

    juce::Result TarnwickServer::checkNewProductVersion (int productNumber, bool clientFlag, const juce::String& clientText,
                                                         NewVersionInfo& info, bool notifyListeners)
    {
        return checkProductVersion (productNumber, rxb2::identity::versionText, "1", "0", clientFlag, clientText, info, notifyListeners);
    }

    juce::Result TarnwickServer::checkProductVersion (int productNumber, const juce::String& version, const juce::String& w,
                                                      const juce::String& b, bool clientFlag, const juce::String& clientText,
                                                      NewVersionInfo& info, bool notifyListeners)
    {
        // Reset first, so a failed check cannot leave the offer of an earlier one behind.
        info = {};

        // File names only: a full path would name the user's login.
        juce::StringPairArray parameters;
        parameters.set ("i", juce::String (productNumber));
        parameters.set ("v", version);
        parameters.set ("w", w);
        parameters.set ("b", b);
        parameters.set ("o", juce::SystemStats::getOperatingSystemName());
        parameters.set ("pp", juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName());
        parameters.set ("hp", juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
        parameters.set ("a", clientFlag ? "1" : "0");
        if (clientText.isNotEmpty())
            parameters.set ("l", clientText);

        juce::var reply;
        auto result = call (versionCheckCommand, parameters, reply, versionCheckTimeoutMs);

        if (result.wasOk())
        {
            info.newVersionAvailable = static_cast<bool> (reply.getProperty ("new", false));

            if (info.newVersionAvailable)
            {
                // A refused address leaves downloadUrl empty but keeps the offer, so users of the
                // info must cope with a new version that has no download page.
                const juce::URL download (reply.getProperty ("url", {}).toString());
                if (isAllowedAddress (download))
                    info.downloadUrl = download;

                info.version = reply.getProperty ("version", {}).toString().substring (0, maxVersionTextLength);
                info.productNumber = productNumber;

                const juce::URL changelogAddress (reply.getProperty ("changelogUrl", {}).toString());

                if (changelogAddress.isWellFormed() && isAllowedAddress (changelogAddress))
                {
                    juce::String text;

                    // The change log is optional: if fetching it fails, the text stays empty, and
                    // the result and the network status remain those of the command.
                    if (performRequest (text, changelogAddress, false, versionCheckTimeoutMs).wasOk())
                    {
                        const auto utf8 = text.toRawUTF8();
                        // The limit counts UTF-8 bytes, not characters: a change log of 70000
                        // bytes is cut to 65536.
                        const auto bytes = juce::jmin ((int) text.getNumBytesAsUTF8(), maxChangelogBytes);
                        info.changelog = juce::String::fromUTF8 (utf8, bytes);
                    }
                }
            }
        }

        // Runs after failures too, on the thread that made the check, so listeners get either a
        // result with an error or a filled info.
        if (notifyListeners)
            listeners.call ([&] (Listener& l)
                            { l.newProductVersionChecked (*this, result, info); });

        return result;
    }

    TarnwickServer::CheckNewProductVersionTask::CheckNewProductVersionTask (TarnwickServer& client, int product, bool flag,
                                                                            const juce::String& text, bool notifyListeners)
        : BackgroundTask ("cnpvh"), server (client), productNumber (product), clientFlag (flag), clientText (text), notify (notifyListeners)
    {
    }

    void TarnwickServer::CheckNewProductVersionTask::runTask()
    {
        // Passes false so that no listener is called from the background thread; the outcome waits
        // in the members until taskFinished reports it.
        result = server.checkNewProductVersion (productNumber, clientFlag, clientText, info, false);
    }

    void TarnwickServer::CheckNewProductVersionTask::taskFinished()
    {
        if (notify)
            server.listeners.call ([this] (TarnwickServer::Listener& l)
                                   { l.newProductVersionChecked (server, result, info); });
    }

    juce::String describeFile (const juce::File& file)
    {
        return file.getFileName() + " (" + formatByteSize (file.getSize()) + "B)";
    }
}
