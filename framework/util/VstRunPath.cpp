/*
 * Records the folder a VST 2 module was loaded from, so that it can be looked up later by maker
 * and product. writeVstRunPath filters out modules with the wrong extension or inside the host's
 * internal folder, then stores the folder under two key paths through a RunPathStore.
 * XmlRunPathStore keeps no document in memory: each call parses the file afresh, and each write
 * saves the whole tree again. The key paths look like registry paths but are plain text in an XML
 * attribute.
 */
#include "framework/util/VstRunPath.h"
#include "framework/util/PlatformFolders.h"
#include "framework/state/UntrustedXml.h"

namespace qx
{

    namespace
    {
        const char* const valueName = "VSTRunPath32";
        const char* const rootKey = "HKEY_CURRENT_USER\\SOFTWARE\\";

        juce::File getModuleFile()
        {
            // In a plug-in JUCE returns the plug-in module here, not the host program. On macOS it
            // is the bundle folder, which is what the "vst" extension test expects.
            return juce::File::getSpecialLocation (juce::File::currentApplicationFile);
        }

        bool isModuleFile (const juce::File& moduleFile)
        {
            // The comparison ignores case, so "Plug.DLL" also counts as a "dll" module.
            return moduleFile.hasFileExtension (getModuleFileExtension());
        }
    }

    //==============================================================================
    XmlRunPathStore::XmlRunPathStore (const juce::File& fileToUse)
        : file (fileToUse)
    {
    }

    juce::File XmlRunPathStore::getDefaultFile (const juce::String& maker)
    {
        return PlatformFolders::getUserApplicationDataFolder().getChildFile (maker).getChildFile ("registry.xml");
    }

    // Gives the parsed tree, or null when the file is missing, does not parse or has another root
    // element. getValue then reports an empty text, and setValue starts a new tree that replaces
    // the old file.
    std::unique_ptr<juce::XmlElement> XmlRunPathStore::read() const
    {
        if (! file.existsAsFile())
            return {};

        juce::String error;
        auto xml = parseUntrustedXml (file.loadFileAsString(), error);

        if (xml == nullptr || ! xml->hasTagName ("REGISTRY"))
            return {};

        return xml;
    }

    bool XmlRunPathStore::setValue (const juce::String& keyPath, const juce::String& name, const juce::String& value)
    {
        auto xml = read();

        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement> ("REGISTRY");

        auto* key = xml->getChildByAttribute ("path", keyPath);

        if (key == nullptr || ! key->hasTagName ("KEY"))
        {
            // The parent element owns each new child, so these raw pointers stay valid as long as
            // `xml` does.
            key = xml->createNewChildElement ("KEY");
            key->setAttribute ("path", keyPath);
        }

        auto* entry = key->getChildByAttribute ("name", name);

        if (entry == nullptr || ! entry->hasTagName ("VALUE"))
        {
            entry = key->createNewChildElement ("VALUE");
            entry->setAttribute ("name", name);
        }

        entry->setAttribute ("value", value);

        // On the first write the maker's folder may not exist yet. A folder that already exists
        // counts as success.
        if (! file.getParentDirectory().createDirectory())
            return false;

        return xml->writeTo (file);
    }

    juce::String XmlRunPathStore::getValue (const juce::String& keyPath, const juce::String& name) const
    {
        auto xml = read();

        if (xml == nullptr)
            return {};

        if (auto* key = xml->getChildByAttribute ("path", keyPath))
            if (auto* entry = key->getChildByAttribute ("name", name))
                return entry->getStringAttribute ("value");

        return {};
    }

    //==============================================================================
    juce::String getModuleFileExtension()
    {
#if JUCE_WINDOWS
        return "dll";
#elif JUCE_MAC
        return "vst";
#else
        return "so";
#endif
    }

    juce::String getHostInternalFolderText()
    {
        const juce::String separator (juce::File::getSeparatorString());
        return "Cakewalk" + separator + "Shared Utilities" + separator + "Internal";
    }

    bool isLoadedFromHostInternalFolder (const juce::File& moduleFile)
    {
        return isModuleFile (moduleFile) && moduleFile.getFullPathName().contains (getHostInternalFolderText());
    }

    bool isLoadedOutsideHostInternalFolder (const juce::File& moduleFile)
    {
        // Not the plain opposite of isLoadedFromHostInternalFolder: for a file with another
        // extension, such as a standalone program, both return false.
        return isModuleFile (moduleFile) && ! isLoadedFromHostInternalFolder (moduleFile);
    }

    bool isLoadedFromHostInternalFolder() { return isLoadedFromHostInternalFolder (getModuleFile()); }
    bool isLoadedOutsideHostInternalFolder() { return isLoadedOutsideHostInternalFolder (getModuleFile()); }

    void writeVstRunPath (const juce::String& maker, const juce::String& product,
                          const juce::File& moduleFile, RunPathStore& store)
    {
        if (! isModuleFile (moduleFile))
            return;

        if (moduleFile.getFullPathName().contains (getHostInternalFolderText()))
            return;

        // The folder is stored without the file name: "/home/u/vst/Plug.so" gives "/home/u/vst".
        const auto folder = moduleFile.getParentDirectory().getFullPathName();
        const auto makerKey = rootKey + maker;

        // The maker's value is shared by all of its products, so the last one to write wins, while
        // the product key below keeps each product's own folder. The second call reads the file
        // again and so keeps what the first one wrote.
        store.setValue (makerKey, valueName, folder);
        store.setValue (makerKey + "\\" + product, valueName, folder);
    }

    void writeVstRunPath (const juce::String& maker, const juce::String& product)
    {
        XmlRunPathStore store (XmlRunPathStore::getDefaultFile (maker));
        writeVstRunPath (maker, product, getModuleFile(), store);
    }

} // namespace qx
