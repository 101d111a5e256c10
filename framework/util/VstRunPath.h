#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    /** A small per-user store of named text values under key paths, kept where the VST 2 module
    records the folder it was loaded from. Implementations report whether a write succeeded;
    the callers here ignore it. Message thread; allocates. */
    class RunPathStore
    {
    public:
        virtual ~RunPathStore() = default;

        /** Stores `value` under the key path and value name, creating what is missing. */
        virtual bool setValue (const juce::String& keyPath, const juce::String& valueName,
                               const juce::String& value) = 0;

        /** The stored value, or an empty text when there is none. */
        virtual juce::String getValue (const juce::String& keyPath, const juce::String& valueName) const = 0;
    };

    /** The store as an XML file: a "REGISTRY" element with one "KEY" child (attribute "path") per key
    path, each holding "VALUE" children (attributes "name" and "value"). A missing or damaged file
    counts as empty; every write replaces the file atomically (temporary file, then rename). */
    class XmlRunPathStore : public RunPathStore
    {
    public:
        explicit XmlRunPathStore (const juce::File& file);

        /** The maker's store: "registry.xml" in the maker's folder of the per-user application-data
        folder ($XDG_CONFIG_HOME/<maker>, else ~/.config/<maker>). */
        static juce::File getDefaultFile (const juce::String& maker);

        bool setValue (const juce::String& keyPath, const juce::String& valueName,
                       const juce::String& value) override;
        juce::String getValue (const juce::String& keyPath, const juce::String& valueName) const override;

        const juce::File& getFile() const noexcept { return file; }

    private:
        std::unique_ptr<juce::XmlElement> read() const;

        juce::File file;
    };

    /** The extension of a plug-in module file on this platform, without the dot ("so" on Linux). */
    juce::String getModuleFileExtension();

    /** The text that marks the host's internal plug-in folder, with this platform's separators
    ("Cakewalk/Shared Utilities/Internal" here). Compared case-sensitively. */
    juce::String getHostInternalFolderText();

    /** Records the folder of the VST 2 module as "VSTRunPath32" under "HKEY_CURRENT_USER\SOFTWARE\<maker>"
    and under "HKEY_CURRENT_USER\SOFTWARE\<maker>\<product>", unless the module is not a plug-in
    module file (wrong extension) or lives in the host's internal folder. Failures are ignored.
    This form uses the module this code runs in and the maker's default store; only the VST 2
    module calls it (the core checks its wrapper type). Message thread. */
    void writeVstRunPath (const juce::String& maker, const juce::String& product);

    /** The same for a given module file and store. */
    void writeVstRunPath (const juce::String& maker, const juce::String& product,
                          const juce::File& moduleFile, RunPathStore& store);

    /** True when the module is a plug-in module file whose full path contains the internal-folder text. */
    bool isLoadedFromHostInternalFolder();
    bool isLoadedFromHostInternalFolder (const juce::File& moduleFile);

    /** True when the module is a plug-in module file outside the host's internal folder. */
    bool isLoadedOutsideHostInternalFolder();
    bool isLoadedOutsideHostInternalFolder (const juce::File& moduleFile);

} // namespace qx
