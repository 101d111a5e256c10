#pragma once

#include "tests/common/TestSupport.h"
#include "framework/ui/DialogRunner.h"

#include <memory>

namespace rxb2test
{
    /** Temporary XDG folders with the product installed under the data home (a copy of the
        build's staging data), so tests can damage the installation without touching the build's
        own files or the real user folders. Message thread. */
    class InstalledProduct
    {
    public:
        /** Installs a full copy of the staging data. The process-wide last load error is cleared
            so each test sees only its own. */
        InstalledProduct();
        ~InstalledProduct();

        /** <data home>/Tarnwick/Fen RXB-2 */
        juce::File installFolder() const;
        /** <config home>/Tarnwick/Fen RXB-2 (may not exist before the first start). */
        juce::File userFolder() const;

        juce::File installed (const juce::String& name) const { return installFolder().getChildFile (name); }
        juce::File user (const juce::String& name) const { return userFolder().getChildFile (name); }

        /** Deletes a file or folder of the installation. */
        void remove (const juce::String& name) const;
        /** Replaces a file of the installation with the text. */
        void write (const juce::String& name, const juce::String& text) const;
        /** Inverts the bits of one byte of an installed file (offset from the start; negative
            counts from the end). */
        void flipByte (const juce::String& name, juce::int64 offset) const;

        /** The staging folder the build filled. */
        static juce::File stagingFolder();

        const ScopedXdgFolders& folders() const noexcept { return xdg; }

    private:
        ScopedXdgFolders xdg;
        JUCE_DECLARE_NON_COPYABLE (InstalledProduct)
    };

    /** A dialog runner that answers every question at once with a fixed answer and remembers
        what it was asked. Install it with qx::ScopedDialogRunner. */
    class AnsweringDialogRunner : public qx::DialogRunner
    {
    public:
        explicit AnsweringDialogRunner (bool answerToGive) : answer (answerToGive) {}

        void ask (Icon, const juce::String& title, const juce::String& message,
                  const juce::String&, const juce::String&, std::function<void (bool)> onAnswer) override
        {
            questions.add (title + "|" + message);
            if (onAnswer)
                onAnswer (answer);
        }

        void showMessage (Icon, const juce::String& title, const juce::String& message,
                          const juce::String&, std::function<void()> onClosed) override
        {
            messages.add (title + "|" + message);
            if (onClosed)
                onClosed();
        }

        bool answer;
        juce::StringArray questions, messages;
    };

    /** Collects what the process writes to its standard error (JUCE's debug output on Linux)
        while the object lives. */
    class ScopedStderrCapture
    {
    public:
        ScopedStderrCapture();
        ~ScopedStderrCapture();
        /** What was written so far. */
        juce::String text() const;

    private:
        TempFolder folder;
        int savedDescriptor = -1;
    };
}
