// The XML transfer form of presets and banks (".twp", ".twb", the clipboard, factory copies).

#include "presets/database/PresetManager.h"

#include "framework/util/TextUtilities.h"
#include "framework/state/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qx
{

    namespace
    {
        // toXml and exportBankXml write this attribute with the value 1. On the way in, its
        // absence is what sends an element to the format converter, so an exported element without
        // it could be taken for another format and converted by mistake.
        const char* const formatVersionAttribute = "manager_format_version";
    }

    //==============================================================================
    juce::String PresetManager::encodeBase64 (const juce::MemoryBlock& data)
    {
        return base64Encode (data);
    }

    // Checks every byte first and decodes afterwards. On any failure dest keeps its previous
    // contents, so a caller may pass a block that already holds data.
    bool PresetManager::decodeBase64 (const juce::String& text, juce::MemoryBlock& dest)
    {
        // Strict: only the alphabet, a length that is a multiple of 4 and at most two "=" at the
        // very end. Anything else is damaged or not base64 at all.
        const auto* p = text.toRawUTF8();
        const auto length = std::strlen (p);

        if (length % 4 != 0)
            return false;

        size_t padding = 0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto c = p[i];
            // The test runs on raw UTF-8 bytes, so whitespace, line breaks and every byte of a
            // non-ASCII character fall outside the ranges and cause a refusal.
            const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';

            if (c == '=')
            {
                // Padding may stand in the last two positions. With length 8, a "=" at index 6 or
                // 7 passes, while one at index 5 gives 7 < 8 and is refused.
                if (i + 2 < length)
                    return false;

                ++padding;
            }
            else if (! inAlphabet || padding > 0)
            {
                // Reached by a foreign character, and also by a valid one that follows padding. In
                // "AB=C" the "=" at index 2 passes the position test, then "C" is refused because
                // padding is already 1.
                return false;
            }
        }

        if (padding > 2)
            return false;

        // Decoding goes into a local block so that a decoder failing halfway cannot leave partial
        // output in dest.
        juce::MemoryBlock decoded;

        if (! base64DecodeInto (decoded, text))
            return false;

        dest = std::move (decoded);
        return true;
    }

    // Stores the element in JUCE's binary form for plugin state, the same form that
    // unwrapBinaryXml parses back. Preset content that arrives as a child element passes through
    // here on import.
    void PresetManager::wrapBinaryXml (const juce::XmlElement& element, juce::MemoryBlock& dest)
    {
        dest.reset();
        juce::AudioProcessor::copyXmlToBinary (element, dest);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::unwrapBinaryXml (const juce::MemoryBlock& content)
    {
        // The parser's message is dropped here, so callers learn of a failure only through the
        // null result.
        juce::String error;
        return parseUntrustedBinaryXml (content.getData(), content.getSize(), error);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::parseTransferText (const juce::String& text, juce::String& error)
    {
        UntrustedXmlLimits limits;
        // Replaces just the byte limit; the other limits keep the defaults of UntrustedXmlLimits.
        // loadTransferFile sets the same value, so text and files are held to one size.
        limits.maxBytes = (size_t) maxTransferTextBytes;
        return parseUntrustedXml (text, error, limits);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::loadTransferFile (const juce::File& file, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "The file does not exist";
            return {};
        }

        const auto size = file.getSize();

        // Tested before reading, so that an oversized file is turned away without first being
        // loaded into memory.
        if (size > maxTransferTextBytes)
        {
            error = "The file is too large";
            return {};
        }

        juce::MemoryBlock bytes;

        // The size is tested again on the bytes actually read, because the file may have grown
        // since getSize was called.
        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxTransferTextBytes)
        {
            error = "The file cannot be read";
            return {};
        }

        UntrustedXmlLimits limits;
        limits.maxBytes = (size_t) maxTransferTextBytes;
        return parseUntrustedXml (bytes.getData(), bytes.getSize(), error, limits);
    }

    //==============================================================================
    std::unique_ptr<juce::XmlElement> PresetManager::PresetData::toXml (bool contentAsChildElement) const
    {
        auto e = std::make_unique<juce::XmlElement> ("preset");
        e->setAttribute (formatVersionAttribute, 1);
        e->setAttribute ("name", name);
        e->setAttribute ("flag", flag);
        e->setAttribute ("product_name", productName);

        if (contentAsChildElement)
        {
            // Content that does not parse as binary XML falls through to the base64 attribute
            // below, so asking for a child element is a preference and not a guarantee.
            // presetDataFromPrepared tells the two forms apart by the presence of "content".
            if (auto child = unwrapBinaryXml (content))
            {
                // The parent element takes ownership of the raw pointer, hence the release.
                e->addChildElement (child.release());
                return e;
            }
        }

        e->setAttribute ("content", encodeBase64 (content));
        return e;
    }

    // Compares the cheap fields first and fetches the stored content only when they all agree. An
    // empty slot matches nothing, and flags count only when compareFlags is set.
    bool PresetManager::PresetData::matches (const PresetManager& manager, int b, int p, bool compareFlags) const
    {
        if (manager.isPresetEmpty (b, p) || manager.getPresetName (b, p) != name
            || (compareFlags && manager.getPresetFlag (b, p) != flag)
            || productName != manager.getProductName())
            return false;

        juce::MemoryBlock stored;
        manager.getPresetContent (b, p, stored);
        return stored == content;
    }

    bool PresetManager::BankData::matches (const PresetManager& manager, int b, bool compareFlags) const
    {
        if (manager.getBankName (b) != name || manager.getBankAllowCondition (b) != allowCondition
            || manager.getBankCreatedWithVersionCode (b) != createdWithVersionCode
            || productName != manager.getProductName())
            return false;

        for (int p = 0; p < manager.getNumPresets (b); ++p)
        {
            const auto it = presets.find (p);

            // Both sides must agree on whether the slot is filled: a preset on one side and a gap
            // on the other makes the banks differ.
            if (manager.isPresetEmpty (b, p) != (it == presets.end()))
                return false;

            if (it != presets.end() && ! it->second.matches (manager, b, p, compareFlags))
                return false;
        }

        return true;
    }

    //==============================================================================
    std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml (int bank, int preset, bool contentAsChildElement) const
    {
        // The lock is held for the whole method because record points into the manager's own data
        // and is still used after the lookup. exportBankXml calls in here with the read lock
        // already held, which JUCE's read lock permits on the same thread.
        const juce::ScopedReadLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        // A contentId of 0 marks a slot without content, which gives no element at all.
        if (record == nullptr || record->contentId == 0)
            return {};

        PresetData data;
        data.name = record->name;
        data.flag = record->flag;
        data.productName = productName;

        // A preset that another connection deleted or renamed meanwhile is not exported under its old name.
        if (! readPresetContent (id, record->name, data.content))
            return {};

        return data.toXml (contentAsChildElement);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::exportBankXml (int bank, bool contentAsChildElement) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* record = bankAt (bank);

        if (record == nullptr)
            return {};

        auto e = std::make_unique<juce::XmlElement> ("bank");
        e->setAttribute (formatVersionAttribute, 1);
        e->setAttribute ("name", record->name);
        e->setAttribute ("product_name", productName);
        e->setAttribute ("created_with", record->createdWithVersionCode);
        e->setAttribute ("allow_condition", record->allowCondition);

        for (int i = 0; i < record->presetIds.size(); ++i)
        {
            if (auto child = createPresetXml (bank, i, contentAsChildElement))
            {
                // Slots that yield no element are left out, so the position has to be written
                // down. With slots 0 and 2 filled, the children carry 0 and 2, and bankDataFromXml
                // restores the gap at 1.
                child->setAttribute ("index", i);
                e->addChildElement (child.release());
            }
        }

        return e;
    }

    //==============================================================================
    void PresetManager::setFormatConverter (std::unique_ptr<FormatConverter> converter)
    {
        // Takes ownership and replaces any earlier converter. Passing null turns format conversion
        // off, since both prepare methods test for it.
        formatConverter = std::move (converter);
    }

    void PresetManager::addProductConverter (const juce::String& product, std::unique_ptr<ProductConverter> converter)
    {
        // The key is compared with the "product_name" of incoming elements. Adding a second
        // converter for the same product replaces the first, and a null one counts as having none.
        productConverters[product] = std::move (converter);
    }

    bool PresetManager::convertProductContent (juce::XmlElement& preset, ProductConverter& converter) const
    {
        juce::MemoryBlock source, converted;

        if (! decodeBase64 (preset.getStringAttribute ("content"), source) || ! converter.convertContent (source, converted))
            return false;

        // The element is changed only after decoding and conversion have both succeeded. The new
        // product name marks it as converted, so a later preparePresetXml accepts it as it stands.
        preset.setAttribute ("product_name", productName);
        preset.setAttribute ("content", encodeBase64 (converted));
        return true;
    }

    // Runs the format step first, then validation, then the product step. The order matters: the
    // converter's output has to pass the same checks as any other element, and the product lookup
    // relies on the attributes checked there.
    std::unique_ptr<juce::XmlElement> PresetManager::preparePresetXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const
    {
        if (element == nullptr)
            return {};

        if (formatConverter != nullptr && formatConverter->convertsPresets() && ! element->hasAttribute (formatVersionAttribute))
        {
            element = formatConverter->convertPreset (description, *element);

            if (element == nullptr)
                return {};
        }

        // A missing version reads as 0 and is accepted if the rest fits; 1 is the current form,
        // and 2 or more is refused.
        if (element->getIntAttribute (formatVersionAttribute, 0) > 1 || ! element->hasTagName ("preset")
            || ! element->hasAttribute ("name") || ! element->hasAttribute ("flag") || ! element->hasAttribute ("product_name"))
            return {};

        const auto product = element->getStringAttribute ("product_name");

        if (product == productName)
            return element;

        const auto it = productConverters.find (product);

        if (it == productConverters.end() || it->second == nullptr || ! convertProductContent (*element, *it->second))
            return {};

        return element;
    }

    std::unique_ptr<juce::XmlElement> PresetManager::prepareBankXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const
    {
        if (element == nullptr)
            return {};

        if (formatConverter != nullptr && formatConverter->convertsBanks() && ! element->hasAttribute (formatVersionAttribute))
        {
            element = formatConverter->convertBank (description, *element);

            if (element == nullptr)
                return {};
        }

        if (element->getIntAttribute (formatVersionAttribute, 0) > 1 || ! element->hasTagName ("bank")
            || ! element->hasAttribute ("name") || ! element->hasAttribute ("product_name"))
            return {};

        const auto product = element->getStringAttribute ("product_name");

        if (product == productName)
            return element;

        const auto it = productConverters.find (product);

        if (it == productConverters.end() || it->second == nullptr)
            return {};

        // One preset that cannot be converted refuses the whole bank. Those converted here carry
        // this product's name, so bankDataFromXml does not convert their content a second time.
        for (auto* child : element->getChildWithTagNameIterator ("preset"))
            if (! convertProductContent (*child, *it->second))
                return {};

        element->setAttribute ("product_name", productName);
        return element;
    }

    std::optional<PresetManager::PresetData> PresetManager::presetDataFromPrepared (const juce::XmlElement& element) const
    {
        PresetData data;
        data.name = element.getStringAttribute ("name");
        data.flag = element.getIntAttribute ("flag", 0);
        data.productName = element.getStringAttribute ("product_name");

        if (data.productName != productName)
            return std::nullopt;

        // The attribute wins when both forms are present. With neither, the preset is still
        // returned, with empty content.
        if (element.hasAttribute ("content"))
        {
            // Damaged base64 would store damaged content that fails only when loaded: refuse it here.
            if (! decodeBase64 (element.getStringAttribute ("content"), data.content))
                return std::nullopt;
        }
        else if (auto* child = element.getFirstChildElement())
        {
            wrapBinaryXml (*child, data.content);
        }

        return data;
    }

    std::optional<PresetManager::PresetData> PresetManager::presetDataFromXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const
    {
        element = preparePresetXml (std::move (element), description);

        if (element == nullptr)
            return std::nullopt;

        return presetDataFromPrepared (*element);
    }

    std::optional<PresetManager::BankData> PresetManager::bankDataFromXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const
    {
        element = prepareBankXml (std::move (element), description);

        if (element == nullptr)
            return std::nullopt;

        BankData data;
        data.name = element->getStringAttribute ("name");
        // A bank that does not state its version is treated as created with the current one.
        data.createdWithVersionCode = element->getIntAttribute ("created_with", versionCode);
        data.allowCondition = element->getStringAttribute ("allow_condition");
        data.productName = element->getStringAttribute ("product_name");

        if (data.productName != productName)
            return std::nullopt;

        for (auto* child : element->getChildWithTagNameIterator ("preset"))
        {
            if (! child->hasAttribute ("index"))
                continue;

            // Read as 64 bits so that a huge index is seen as huge, not wrapped round.
            const auto index = child->getStringAttribute ("index").getLargeIntValue();

            // An index far beyond any real bank would make the import create that many empty
            // slots: such a file is damaged or hostile, and refused as a whole.
            if (index > maxImportedSlotIndex)
                return std::nullopt;

            // These entries are skipped without failing the bank. The upper bound applies only
            // when presetsPerBank is positive. For a repeated index the first preset that was
            // accepted stays; if the earlier one was refused, the later one can still take the
            // slot.
            if (index < 0 || (presetsPerBank > 0 && index >= presetsPerBank) || data.presets.count ((int) index) != 0)
                continue;

            // The child belongs to the bank's tree, while presetDataFromXml needs an element of
            // its own that it may alter or replace, hence the copy. A preset refused at this point
            // leaves its slot empty and the import goes on.
            if (auto preset = presetDataFromXml (std::make_unique<juce::XmlElement> (*child), description))
                data.presets.emplace ((int) index, std::move (*preset));
        }

        return data;
    }

}
