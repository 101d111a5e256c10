/*
 * Asks the update server on a background thread whether a newer product version exists and, if so,
 * shows a notice on the message thread. An endpoint must be set before launchNewVersionCheck is
 * called, as a launch without an allowed one is refused. The job combines the server's reply with
 * the answer stored for that version and stays silent if the user skipped or postponed it. The
 * notice writes the next answer to the same file, under the key that the job looks up. The
 * endpoint, the started flag and the browser launcher are shared by the whole process.
 */
#include "gui/network/NewVersionCheck.h"
#include "framework/util/SystemLauncher.h"

#include "framework/state/UntrustedXml.h"
#include "framework/threads/LambdaThreadLauncher.h"
#include "framework/ui/ComponentUtilities.h"
#include "gui/dialogs/PluginDialog.h"
#include "gui/lookandfeel/SnowWhiteTheme.h"
#include "rxb2/ProductIdentity.h"

#include <atomic>
#include <mutex>

namespace qx
{
    namespace
    {
        // Guards endpointSetting(), which is written by the setters and read by the job on its own
        // thread. Hold it for each use of that reference.
        std::mutex endpointLock;
        juce::URL& endpointSetting()
        {
            static juce::URL endpoint;
            return endpoint;
        }

        // Set by the first launch that passes the address test and kept after the job ends, so a
        // failed check is not repeated until the flag is reset.
        std::atomic<bool> checkStarted { false };

        // Returns a reference so that setBrowserLauncher can replace the function. No lock
        // protects it, so replace it on the message thread, where buttonClicked calls it.
        std::function<bool (const juce::URL&)>& browserLauncher()
        {
            static std::function<bool (const juce::URL&)> launcher = [] (const juce::URL& url)
            {
                // The address comes from the server: it reaches the browser as one argument and
                // never passes through a shell (JUCE's own launch builds a shell command line).
                return qx::openUrlInBrowser (url);
            };
            return launcher;
        }

        // An int holds a little over 24 days in milliseconds, so a much longer delay needs a wider
        // type.
        constexpr int notNowDelayMs = 86400000; // one day
        constexpr juce::int64 maxAnswersFileBytes = 1 << 20;

        juce::PropertiesFile::Options answersFileOptions()
        {
            juce::PropertiesFile::Options options;
            // The format has to stay XML, because readStoredVersionAnswer reads the saved file as
            // a PROPERTIES document with VALUE elements.
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.millisecondsBeforeSaving = -1; // saved when the file object is destroyed
            return options;
        }

        /** The document of "versioncheck.xml" when it is one our loader accepts, else null. */
        std::unique_ptr<juce::XmlElement> readAnswersDocument (const juce::File& file)
        {
            if (! file.existsAsFile())
                return {};

            // The error text is not passed on; callers see only null, whether the file is missing,
            // refused or has another root element.
            juce::String error;
            UntrustedXmlLimits limits;
            limits.maxBytes = (size_t) maxAnswersFileBytes;
            auto xml = parseUntrustedXmlFile (file, error, limits);
            return xml != nullptr && xml->hasTagName ("PROPERTIES") ? std::move (xml) : nullptr;
        }
    }

    //==============================================================================
    void setUpdateServerEndpoint (const juce::URL& endpoint)
    {
        const std::lock_guard<std::mutex> lock (endpointLock);
        endpointSetting() = endpoint;
    }

    juce::URL getUpdateServerEndpoint()
    {
        // The copy is made while the lock is held, so the caller can use its URL while another
        // thread sets a new one.
        const std::lock_guard<std::mutex> lock (endpointLock);
        return endpointSetting();
    }

    bool setUpdateServerAddress (const juce::String& address)
    {
        const juce::URL endpoint (address.trim());
        const auto allowed = TarnwickServer::isAllowedAddress (endpoint);
        // A refused address does not leave the earlier endpoint in place but replaces it with an
        // empty URL.
        setUpdateServerEndpoint (allowed ? endpoint : juce::URL());
        return allowed;
    }

    void resetNewVersionCheckForTesting()
    {
        // Clears only the started flag; the endpoint and the browser launcher keep their values.
        checkStarted = false;
    }

    bool launchNewVersionCheck (const NewVersionCheckRequest& request)
    {
        // Without a server that may be contacted nothing starts: no thread, nothing sent.
        if (! TarnwickServer::isAllowedAddress (getUpdateServerEndpoint()))
            return false;

        // exchange() sets the flag and returns its old value in one step, so of several
        // simultaneous callers only one goes on. It comes after the address test so that a refused
        // launch does not use up the single attempt.
        if (checkStarted.exchange (true))
            return false;

        auto& launcher = request.launcher != nullptr ? *request.launcher : LambdaThreadLauncher::getInstance();

        LambdaThreadLauncher::LaunchOptions options;
        options.threadName = "newVersionCheck";
        options.stopTimeoutMs = 60000;
        // The request is captured by copy because the job may still be running after this function
        // has returned and the caller's object is gone.
        options.job = [request]
        { NewVersionCheckJob::run (request); };
        launcher.launch (std::move (options));
        return true;
    }

    bool launchNewVersionCheck (int productNumber, const juce::File& versionCheckFile, juce::Component* owner)
    {
        NewVersionCheckRequest request;
        request.productNumber = productNumber;
        request.versionCheckFile = versionCheckFile;
        request.owner = owner;
        return launchNewVersionCheck (request);
    }

    // Returns 0 for no answer, a negative number for a skipped version, and otherwise the time in
    // milliseconds before which no notice is due.
    juce::int64 readStoredVersionAnswer (const juce::File& versionCheckFile, const juce::String& version)
    {
        const auto xml = readAnswersDocument (versionCheckFile);

        if (xml == nullptr)
            return 0;

        const auto key = NewVersionAvailableComponent::skipKey (version);

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val").getLargeIntValue();

        return 0;
    }

    void NewVersionCheckJob::run (const NewVersionCheckRequest& request)
    {
        // Tested after the server call and again before the notice is posted, so a job told to
        // stop ends without opening a dialog.
        auto shouldExit = []
        { return juce::Thread::currentThreadShouldExit(); };

        TarnwickServer::NewVersionInfo info;
        {
            // The inner block ends the server object's life before the stored answer is read; only
            // info is needed afterwards.
            TarnwickServer server (getUpdateServerEndpoint());
            const auto result = server.checkNewProductVersion (request.productNumber, request.clientFlag, request.clientText, info, true);

            // A notice without a download page that may be opened is not shown.
            if (result.failed() || ! info.newVersionAvailable || info.downloadUrl.isEmpty() || shouldExit())
                return;
        }

        const auto answer = readStoredVersionAnswer (request.versionCheckFile, info.version);

        // With no answer the value 0 lies in the past and the notice goes ahead. A "Not now" given
        // at time 1,000,000 stores 87,400,000 and blocks until then, and -1 blocks for good.
        if (answer < 0 || juce::Time::currentTimeMillis() < answer || shouldExit())
            return;

        // Components have to be created on the message thread. The lambda copies request and info
        // because run() may have returned by the time it is called.
        juce::MessageManager::callAsync ([request, info]
                                         {
                                             auto* notice = new NewVersionAvailableComponent ("newVersionAvailableComponent", info, request.versionCheckFile);
                                             PluginDialog::show ("New version available", juce::DocumentWindow::closeButton, notice, 5,
                                                                 request.owner.getComponent(), nullptr); });
    }

    //==============================================================================
    juce::String NewVersionAvailableComponent::skipKey (const juce::String& version)
    {
        // The key names both versions, for example "nextUpdateFrom_1.0_To_1.1". An answer
        // therefore stops applying once the user updates or a different version is offered.
        return juce::String ("nextUpdateFrom_") + rxb2::identity::versionText + "_To_" + version;
    }

    void NewVersionAvailableComponent::setBrowserLauncher (std::function<bool (const juce::URL&)> launcher)
    {
        browserLauncher() = std::move (launcher);
    }

    NewVersionAvailableComponent::NewVersionAvailableComponent (const juce::String& name, const TarnwickServer::NewVersionInfo& infoToShow,
                                                                const juce::File& versionCheckFile)
        : ComponentContainer (name), info (infoToShow), server (getUpdateServerEndpoint())
    {
        // A file our loader refuses is started afresh (and replaced when an answer is saved).
        if (versionCheckFile.existsAsFile() && readAnswersDocument (versionCheckFile) == nullptr)
            versionCheckFile.deleteFile();

        // PropertiesFile loads the file in its constructor, so a refused file has to be deleted
        // before this point or its contents would be read anyway.
        answers = std::make_unique<juce::PropertiesFile> (versionCheckFile, answersFileOptions());

        LabelStyle style;
        style.justification = juce::Justification::centredTop;
        style.font = getSnowWhiteTheme().getFont1();
        juce::String text ("A new version of ");
        text << rxb2::identity::productName << " is available";
        if (info.version.isNotEmpty())
            text << " (" << info.version << ")";
        text << ".\n\nDo you want to download it?";
        label = createLabel ("textLabel", text, style);
        label->setBounds (20, 20, 460, 60);
        addComponent (label, true);

        changelog = new juce::TextEditor ("changelogText");
        changelog->setReadOnly (true);
        changelog->setMultiLine (true, true);
        changelog->setScrollBarThickness (15);
        changelog->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.1f));
        changelog->setColour (juce::TextEditor::textColourId, juce::Colour (0xFF413B33));
        changelog->setText (info.changelog, false);
        changelog->setBounds (20, 100, 460, 140);
        addComponent (changelog, info.changelog.isNotEmpty());

        // The button row moves up when there is no changelog: y is 100 + 140 + 20 = 260 with one
        // and 100 without, for total heights of 310 and 150.
        const int rowY = info.changelog.isNotEmpty() ? changelog->getBottom() + 20 : 100;
        int x = 20;

        yesButton = new juce::TextButton ("yesButton");
        notNowButton = new juce::TextButton ("notNowButton");
        skipVersionButton = new juce::TextButton ("skipVersionButton");

        // The buttons start at x = 20, 180 and 340, so the last ends at 480 and leaves a margin of
        // 20 in the width of 500.
        for (auto* button : { yesButton, notNowButton, skipVersionButton })
        {
            button->setBounds (x, rowY, 140, 30);
            button->addListener (this);
            addComponent (button, true);
            x += 160;
        }

        yesButton->setButtonText ("Yes");
        yesButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        notNowButton->setButtonText ("Not now");
        notNowButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        skipVersionButton->setButtonText ("Skip this version");

        // The notice's own background lets mouse clicks pass through, while its buttons and text
        // editor still receive them.
        setInterceptsMouseClicks (false, true);
        setSize (500, rowY + 30 + 20);
    }

    NewVersionAvailableComponent::~NewVersionAvailableComponent()
    {
        // The button pointers must still be valid here, so the buttons have to outlive this
        // destructor body.
        for (auto* button : { yesButton, notNowButton, skipVersionButton })
            button->removeListener (this);

        answers.reset(); // saves the file when an answer changed it
    }

    void NewVersionAvailableComponent::buttonClicked (juce::Button* button)
    {
        if (button == yesButton)
        {
            // The download address came with the server's reply, so it must pass the address test
            // before it goes to the browser. "Yes" stores no answer, so a later check can show the
            // notice again.
            if (TarnwickServer::isAllowedAddress (info.downloadUrl))
                browserLauncher() (info.downloadUrl);
        }
        else if (button == notNowButton)
        {
            // The current time is a 64-bit value, so the sum does not overflow int;
            // readStoredVersionAnswer reads it back at the same width.
            answers->setValue (skipKey (info.version), juce::String (juce::Time::currentTimeMillis() + notNowDelayMs));
        }
        else if (button == skipVersionButton)
        {
            // run() treats any negative answer as a permanent skip for this pair of versions.
            answers->setValue (skipKey (info.version), "-1");
        }
        else
        {
            // A button that is none of the three leaves the dialog open.
            return;
        }

        // All three answers close the dialog with the same result, so the choice can be told only
        // from the stored answer or the opened browser.
        exitCurrentModalState (1);
    }
}
