/*
 * Builds a throwaway installation of the product for tests, and captures the process's standard
 * error. The constructor copies the build's staging data into temporary XDG folders, and the
 * altering methods then work on that copy by name. The capture redirects the descriptor itself to
 * a file, so output that bypasses the C++ streams is caught as well; its destructor puts the old
 * descriptor back.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "product/editor/ProductEditorHooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

namespace rxb2test
{
    juce::File InstalledProduct::stagingFolder()
    {
        return juce::File (RXB2_DATA_DIR);
    }

    InstalledProduct::InstalledProduct()
    {
        // As the plug-in modules do when they load: the product's editor joins its engine.
        joinEditorToEngine();

        stagingFolder().copyDirectoryTo (installFolder());

        qx::getLastLoadError().clear();
    }

    InstalledProduct::~InstalledProduct() = default;

    juce::File InstalledProduct::installFolder() const
    {
        return xdg.dataHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
    }

    juce::File InstalledProduct::userFolder() const
    {
        return xdg.configHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
    }

    void InstalledProduct::remove (const juce::String& name) const
    {
        const auto file = installed (name);
        if (file.isDirectory())
            file.deleteRecursively();
        else
            file.deleteFile();
    }

    void InstalledProduct::write (const juce::String& name, const juce::String& text) const
    {
        installed (name).replaceWithText (text);
    }

    void InstalledProduct::flipByte (const juce::String& name, juce::int64 offset) const
    {
        juce::MemoryBlock bytes;
        const auto file = installed (name);
        // An empty file has no byte to flip and would leave the limits below with an upper end of
        // -1.
        if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        {
            ADD_FAILURE() << "cannot alter " << file.getFullPathName();
            return;
        }

        const auto size = (juce::int64) bytes.getSize();
        // In a file of 10 bytes, -3 means index 7; an offset of 25 is held at the last byte, index
        // 9.
        const auto at = (size_t) juce::jlimit ((juce::int64) 0, size - 1, offset < 0 ? size + offset : offset);
        // Inverting always changes the byte, and a second flip restores it.
        static_cast<juce::uint8*> (bytes.getData())[at] ^= 0xff;
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    //==============================================================================
    ScopedStderrCapture::ScopedStderrCapture()
    {
        std::cerr.flush();
        savedDescriptor = dup (STDERR_FILENO);
        const auto path = (folder / "stderr.txt").getFullPathName();
        const int fd = open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            // Descriptor 2 now refers to the file itself, so the extra descriptor can be closed.
            dup2 (fd, STDERR_FILENO);
            close (fd);
        }
    }

    ScopedStderrCapture::~ScopedStderrCapture()
    {
        // Runs before the folder member is destroyed, so standard error has left the file by the
        // time the folder goes.
        std::cerr.flush();
        if (savedDescriptor >= 0)
        {
            dup2 (savedDescriptor, STDERR_FILENO);
            close (savedDescriptor);
        }
    }

    juce::String ScopedStderrCapture::text() const
    {
        std::cerr.flush();
        return (folder / "stderr.txt").loadFileAsString();
    }
}
