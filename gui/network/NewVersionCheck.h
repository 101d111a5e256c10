#pragma once

#include "gui/network/TarnwickServer.h"
#include "gui/widgets/ComponentContainer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qx
{
    class LambdaThreadLauncher;

    /** What the editor hands to the new-version check. Copied into the check's thread and back to
        the message thread; the owner is held by a safe pointer, so a notice never uses an editor
        that has been deleted meanwhile (it then centres on the screen). */
    struct NewVersionCheckRequest
    {
        int productNumber = 0;
        juce::File versionCheckFile;
        bool clientFlag = false;
        juce::String clientText;
        juce::Component::SafePointer<juce::Component> owner;
        LambdaThreadLauncher* launcher = nullptr; ///< null: the process-wide launcher
    };

    /** The update server's RPC address, a process-wide setting. Empty (the default: the product
        ships without an update server) means no check runs at all: no thread, no request. So
        does an address the client may not contact (see TarnwickServer::isAllowedAddress). */
    void setUpdateServerEndpoint (const juce::URL& endpoint);
    juce::URL getUpdateServerEndpoint();

    /** Sets the endpoint from the text of a setting (the installation's "updateServer"): an
        address the client may contact (https; plain http to a loopback host only) turns the
        check on, anything else (empty included) turns it off. Answers whether it is on. */
    bool setUpdateServerAddress (const juce::String& address);

    /** Starts the check once per process on a thread "newVersionCheck" of the request's launcher
        (stop time-out 60000 ms). False when no endpoint that may be contacted is set or a check
        was already started. Message thread. */
    bool launchNewVersionCheck (const NewVersionCheckRequest& request);
    bool launchNewVersionCheck (int productNumber, const juce::File& versionCheckFile, juce::Component* owner);

    /** For tests only: a process that has not started its check yet. */
    void resetNewVersionCheckForTesting();

    /** The check's body, on its thread: asks the server, reads the stored answer for the offered
        version (reading only) and, when the notice is due and the thread is not asked to exit,
        posts it to the message thread. */
    struct NewVersionCheckJob
    {
        static void run (const NewVersionCheckRequest& request);
    };

    /** The stored answer for a version in "versioncheck.xml": the time (ms since 1970) before which
        the notice is not shown again, -1 for a skipped version, 0 when absent or unreadable. The
        file is read through the untrusted-XML loader and never written. Any thread. */
    juce::int64 readStoredVersionAnswer (const juce::File& versionCheckFile, const juce::String& version);

    /** The notice: the offer, the change log when there is one, and "Yes", "Not now" (ask again in a
        day) and "Skip this version". Its answers are written to "versioncheck.xml" when it is
        deleted. Message thread. */
    class NewVersionAvailableComponent : public ComponentContainer,
                                         public juce::Button::Listener
    {
    public:
        NewVersionAvailableComponent (const juce::String& name, const TarnwickServer::NewVersionInfo& info,
                                      const juce::File& versionCheckFile);
        ~NewVersionAvailableComponent() override;

        void buttonClicked (juce::Button* button) override;

        /** "nextUpdateFrom_<version>_To_" + version. */
        static juce::String skipKey (const juce::String& version);

        /** How "Yes" opens the download page (the system browser by default); tests replace it. */
        static void setBrowserLauncher (std::function<bool (const juce::URL&)> launcher);

    private:
        TarnwickServer::NewVersionInfo info;
        TarnwickServer server;
        std::unique_ptr<juce::PropertiesFile> answers;
        // Owned by the container's tree.
        juce::Label* label = nullptr;
        juce::TextEditor* changelog = nullptr;
        juce::TextButton* yesButton = nullptr;
        juce::TextButton* notNowButton = nullptr;
        juce::TextButton* skipVersionButton = nullptr;

        JUCE_DECLARE_NON_COPYABLE (NewVersionAvailableComponent)
    };
}
