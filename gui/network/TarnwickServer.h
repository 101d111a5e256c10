#pragma once

#include "framework/threads/BackgroundTask.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace qx
{
    /** The client of the maker's remote-procedure server: a command goes as an HTTP form POST to
        one endpoint, the reply is a JSON object ("success", "returnValue", "errorMessage").

        One process-wide network status is shared by every client: after the first failure the
        process works offline and every later command fails at once, without a request. One
        process-wide lock holds each HTTP exchange, so requests run one at a time.

        Safe by construction: only https addresses are contacted (plain http only to a loopback
        host, for tests), with curl's peer and host verification as it comes; no redirect is
        followed; a reply is read up to maxReplyBytes; each exchange ends by its time-out, and
        a request made on a juce::Thread that is asked to exit is aborted at once. The request
        header names the module and the host by file name, never by full path.

        `call` blocks the calling thread: never on the message or the audio thread. Failures are
        returned as results; nothing is shown or logged. */
    class TarnwickServer
    {
    public:
        /** The reply of the new-version check. */
        struct NewVersionInfo
        {
            bool newVersionAvailable = false;
            int productNumber = -1;
            juce::String version;
            juce::URL downloadUrl;
            juce::String changelog;
        };

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void newProductVersionChecked (TarnwickServer&, const juce::Result&, const NewVersionInfo&) {}
        };

        /** The endpoint is the server's RPC address (a setting); the web-site name is quoted in
            the no-connection text. */
        explicit TarnwickServer (const juce::URL& endpoint, const juce::String& websiteName = "Tarnwick");
        ~TarnwickServer();

        /** Sends one command ("qx_m" = command) with the parameters and waits for the reply;
            returnValue takes the reply's "returnValue" whether or not the command succeeded. */
        juce::Result call (const juce::String& command, const juce::StringPairArray& parameters, juce::var& returnValue, int timeoutMs);

        /** While the status is undetermined, sends the probe "chco" (5000 ms); then answers
            whether the network is known to be online. Never sends once the status is known. */
        bool probeOnline();
        bool isOnline() const noexcept;

        /** One HTTP exchange under the request lock: the parameters in the POST body when
            postParameters is set, else in the address. Fails with the no-connection text when no
            stream could be opened (also for a refused address). */
        juce::Result performRequest (juce::String& response, const juce::URL& url, bool postParameters, int timeoutMs);

        /** performRequest, then the text parsed as JSON. */
        juce::Result fetchJson (const juce::URL& url, bool postParameters, int timeoutMs, juce::var& result);

        /** Sends "chve" for this build's version ("w" = "1", "b" = "0") and reads the reply into
            `info` (reset first). A download page or change-log address that is not https (or
            loopback http) is ignored; the version text is cut to maxVersionTextLength and the
            change log, fetched on the calling thread, to maxChangelogBytes. When notifyListeners
            is set, every listener is told the outcome, the last added first. */
        juce::Result checkNewProductVersion (int productNumber, bool clientFlag, const juce::String& clientText,
                                             NewVersionInfo& info, bool notifyListeners);
        juce::Result checkProductVersion (int productNumber, const juce::String& version, const juce::String& w,
                                          const juce::String& b, bool clientFlag, const juce::String& clientText,
                                          NewVersionInfo& info, bool notifyListeners);

        static constexpr const char* versionCheckCommand = "chve";
        static constexpr int versionCheckTimeoutMs = 15000;
        static constexpr int maxVersionTextLength = 64;
        static constexpr int maxChangelogBytes = 64 * 1024;

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }
        juce::ListenerList<Listener>& getListeners() noexcept { return listeners; }

        const juce::URL& getEndpoint() const noexcept { return endpoint; }
        const juce::String& getHeaders() const noexcept { return headers; }

        /** Whether the address may be contacted: https, or http to a loopback host. */
        static bool isAllowedAddress (const juce::URL& url);

        enum NetworkStatus
        {
            undetermined = 0,
            online = 1,
            failed = 2,
            timedOut = 3
        };

        static int getNetworkStatus() noexcept;
        /** For tests only: a process that starts over. */
        static void resetNetworkStatusForTesting() noexcept;

        static constexpr const char* probeCommand = "chco";
        static constexpr int probeTimeoutMs = 5000;
        static constexpr int maxReplyBytes = 1 << 20;

        /** Runs checkNewProductVersion (without notifying) on a background task "cnpvh" and, back
            on the message thread, tells the client's listeners the outcome when `notify` is set.
            The client must outlive the task. */
        class CheckNewProductVersionTask : public BackgroundTask
        {
        public:
            CheckNewProductVersionTask (TarnwickServer& client, int productNumber, bool clientFlag, const juce::String& clientText, bool notify);
            void runTask() override;
            void taskFinished() override;

        private:
            TarnwickServer& server;
            const int productNumber;
            const bool clientFlag;
            const juce::String clientText;
            const bool notify;
            juce::Result result = juce::Result::fail ({});
            NewVersionInfo info;
        };

        static juce::String offlineText();
        juce::String noConnectionText() const;

    private:
        juce::URL endpoint;
        juce::String websiteName;
        juce::String headers;
        juce::ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE (TarnwickServer)
    };

    /** "name (size B)" with the size in the binary-prefix form of formatByteSize. */
    juce::String describeFile (const juce::File& file);
}
