// The modules' own saved chunk, damaged as disks and transfers damage files, handed back through
// the host: no crash, no hang, parameters in range, finite audio afterwards, a chunk that loads
// again, a chunk whose product part cannot be read leaves the product's state exactly, and a
// damaged VST 3 trailer loses only the trailer (the product's part applies, the bypass keeps its
// value).
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include "tests/common/TestSupport.h"

#include <cstdint>

// The VST 2 interface in a namespace of its own, as JUCE's VST 2 code includes it (JUCE declares a
// global AEffect of its own).
namespace fst
{
#include <pluginterfaces/fst/fst.h>
}

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;

namespace
{
    constexpr const char* privateDataMarker = "JUCEPrivateData";
    constexpr size_t markerSize = 15;
    constexpr size_t lengthSize = 8;

    /** A VST 3 chunk is the product's part followed by JUCE's trailer (8 zero bytes, private data,
        its 8-byte length, the marker); a VST 2 chunk is the product's part alone. Read from a
        sound chunk only. */
    struct ChunkLayout
    {
        explicit ChunkLayout (const juce::MemoryBlock& chunk)
            : bytes (chunk)
        {
            productSize = bytes.getSize();
            const auto* data = static_cast<const char*> (bytes.getData());

            if (bytes.getSize() > markerSize + lengthSize
                && std::memcmp (data + bytes.getSize() - markerSize, privateDataMarker, markerSize) == 0)
            {
                lengthOffset = bytes.getSize() - markerSize - lengthSize;
                juce::uint64 privateSize = 0;
                std::memcpy (&privateSize, data + lengthOffset, lengthSize);
                privateOffset = lengthOffset - (size_t) privateSize;
                productSize = privateOffset - 8;
            }
        }

        bool hasTrailer() const noexcept { return lengthOffset != 0; }

        juce::MemoryBlock product() const { return { bytes.getData(), productSize }; }

        juce::MemoryBlock trailer() const
        {
            return { static_cast<const char*> (bytes.getData()) + productSize, bytes.getSize() - productSize };
        }

        juce::MemoryBlock bytes;
        size_t productSize = 0, privateOffset = 0, lengthOffset = 0;
    };

    juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        auto result = a;
        result.append (b.getData(), b.getSize());
        return result;
    }

    juce::MemoryBlock binaryXml (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    juce::MemoryBlock binaryXmlText (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void putLength64 (juce::MemoryBlock& block, size_t offset, juce::uint64 value)
    {
        value = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (static_cast<char*> (block.getData()) + offset, &value, sizeof (value));
    }

    void putLength32 (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
    {
        value = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (static_cast<char*> (block.getData()) + offset, &value, sizeof (value));
    }

    /** A JUCE private-data trailer around the given private data and length. */
    juce::MemoryBlock trailerWith (const juce::MemoryBlock& privateData, juce::uint64 length)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getSize());
        out.writeInt64 ((juce::int64) length);
        out << privateDataMarker;
        return out.getMemoryBlock();
    }

    /** What a damaged chunk must do to the instance it is set into. */
    enum class Outcome
    {
        refused,        // the product's part cannot be read: the product's state stays as it was
        productApplies, // only the trailer is damaged: the product's part applies, the bypass keeps its value
        anySound        // the product's part itself is altered: any sound state that loads again
    };

    struct DamagedChunk
    {
        juce::String name;
        juce::MemoryBlock chunk;
        Outcome outcome;
    };

    /** The private data JUCE's VST 3 wrapper writes: its bypass alone. */
    juce::MemoryBlock privateDataWithBypass (bool bypassed)
    {
        juce::ValueTree tree (privateDataMarker);
        tree.setProperty ("Bypass", bypassed, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** Every damage the test applies to the sound chunk `saved` (whose product part differs from
        the default state and from the state of the instance it goes into). Random damage comes
        from a fixed seed. */
    std::vector<DamagedChunk> damagedChunks (const juce::MemoryBlock& saved)
    {
        const ChunkLayout layout (saved);
        const auto product = layout.product();
        const auto trailer = layout.trailer();
        const auto size = saved.getSize();
        std::vector<DamagedChunk> cases;
        const auto add = [&] (juce::String name, juce::MemoryBlock chunk, Outcome outcome)
        { cases.push_back ({ std::move (name), std::move (chunk), outcome }); };

        // The product's text ends one byte before its part does: without that last byte it still
        // reads, with less it cannot.
        const auto outcomeOfProductBytes = [&] (size_t readable)
        { return readable + 1 < product.getSize() ? Outcome::refused : Outcome::productApplies; };

        // Empty and tiny chunks.
        add ("empty", {}, Outcome::refused);
        for (size_t n : { 1, 2, 3, 4, 7, 8, 9, 12, 16 })
            add ("the first " + juce::String ((int) n) + " bytes", { saved.getData(), n }, Outcome::refused);
        add ("the trailer alone", trailer, Outcome::refused);

        // Truncated at the edges and in the middle of every region: the binary XML header, its
        // text, the trailer's zero bytes, private data, length and marker.
        std::vector<size_t> cuts { 4, 6, 8, 9, product.getSize() / 3, product.getSize() / 2, product.getSize() - 2, product.getSize() - 1 };
        if (layout.hasTrailer())
            for (auto at : { layout.productSize + 4, layout.privateOffset, layout.privateOffset + 5, layout.lengthOffset,
                             layout.lengthOffset + 4, layout.lengthOffset + lengthSize, size - 1 })
                cuts.push_back (at);
        for (auto at : cuts)
            add ("cut at " + juce::String ((int) at), { saved.getData(), at }, outcomeOfProductBytes (at));

        // Lengths that lie: the binary XML's text size and, for VST 3, the trailer's length.
        for (juce::uint32 declared : { 0u, 1u, (juce::uint32) product.getSize(), (juce::uint32) size, 0x7fffffffu, 0xffffffffu })
        {
            auto chunk = saved;
            putLength32 (chunk, 4, declared);
            add ("text size " + juce::String ((juce::int64) declared), chunk,
                 declared == 0 || declared > size - 8 ? Outcome::refused : Outcome::anySound);
        }

        if (layout.hasTrailer())
        {
            // A private-data length that fits inside the chunk is taken: the product's part is
            // then what comes before the private data it claims (the 8 zero bytes before that
            // are the product's too). One that does not fit loses the trailer alone.
            const auto outcomeOfLength = [&] (juce::uint64 length)
            {
                const auto fits = length <= (juce::uint64) (layout.lengthOffset - 8);
                return fits ? outcomeOfProductBytes (layout.lengthOffset - 8 - (size_t) length) : Outcome::productApplies;
            };

            // The reproduction: the lowest byte of the private-data length set to 0x38.
            auto reproduction = saved;
            static_cast<juce::uint8*> (reproduction.getData())[layout.lengthOffset] = 0x38;
            juce::uint64 reproducedLength = 0;
            std::memcpy (&reproducedLength, static_cast<const char*> (reproduction.getData()) + layout.lengthOffset, lengthSize);
            add ("private-data length's lowest byte 0x38", reproduction, outcomeOfLength (juce::ByteOrder::swapIfBigEndian (reproducedLength)));

            const auto privateSize = (juce::uint64) (layout.lengthOffset - layout.privateOffset);
            for (juce::uint64 length : { (juce::uint64) 0, privateSize - 1, privateSize + 1, privateSize + 9, (juce::uint64) layout.lengthOffset,
                                         (juce::uint64) size, (juce::uint64) size * 2, (juce::uint64) 1 << 31, (juce::uint64) 1 << 63,
                                         ~(juce::uint64) 0 })
            {
                auto chunk = saved;
                putLength64 (chunk, layout.lengthOffset, length);
                add ("private-data length " + juce::String ((juce::int64) length), chunk, outcomeOfLength (length));
            }

            // Private data that parses as something else: huge counts, deep nesting, arrays.
            // (Written as ValueTree::writeToStream writes a tree: its type, no properties, one
            // child, and so on down; a real tree that deep would overflow the stack building it.)
            juce::MemoryOutputStream deepBytes;
            deepBytes.writeString (privateDataMarker);
            for (int i = 0; i < 100000; ++i)
            {
                deepBytes.writeCompressedInt (0);
                deepBytes.writeCompressedInt (1);
                deepBytes.writeString ("n");
            }
            deepBytes.writeCompressedInt (0);
            deepBytes.writeCompressedInt (0);

            juce::MemoryOutputStream hugeCounts;
            hugeCounts << privateDataMarker;
            hugeCounts.writeByte (0);
            hugeCounts.writeCompressedInt (0x7fffffff); // properties
            hugeCounts.writeCompressedInt (0x7fffffff);

            juce::ValueTree withArray ("JUCEPrivateData");
            juce::var array;
            for (int i = 0; i < 4; ++i)
                array.append (i);
            withArray.setProperty ("Bypass", array, nullptr);
            juce::MemoryOutputStream arrayBytes;
            withArray.writeToStream (arrayBytes);

            juce::MemoryOutputStream hugeBinary;
            hugeBinary << privateDataMarker;
            hugeBinary.writeByte (0);
            hugeBinary.writeCompressedInt (1);
            hugeBinary << "Bypass";
            hugeBinary.writeByte (0);
            hugeBinary.writeCompressedInt (0x7ffffff0); // a binary value far larger than the data
            hugeBinary.writeByte (8);

            for (const auto& [name, bytes] : { std::pair<const char*, juce::MemoryBlock> { "deeply nested private data", deepBytes.getMemoryBlock() },
                                               { "private data with huge counts", hugeCounts.getMemoryBlock() },
                                               { "private data holding an array", arrayBytes.getMemoryBlock() },
                                               { "private data with a huge binary value", hugeBinary.getMemoryBlock() } })
                add (name, joined (product, trailerWith (bytes, bytes.getSize())), Outcome::productApplies);
        }

        // Hostile attribute values: every attribute of the document at once, then each one alone.
        auto xml = juce::AudioProcessor::getXmlFromBinary (product.getData(), (int) product.getSize());
        jassert (xml != nullptr);
        const char* hostile[] = { "nan", "NaN", "inf", "-inf", "1e308", "-1e308", "1e39", "", "99999999999999999999", "-2147483649", "\xff\xfe" };
        // The document with the value given to the attributes `pick` answers true for (it is
        // handed each attribute's running number over the whole document).
        int numAttributes = 0;
        const auto withAttributes = [&] (const char* value, const std::function<bool (int)>& pick)
        {
            auto copy = std::make_unique<juce::XmlElement> (*xml);
            int index = 0;
            const std::function<void (juce::XmlElement&)> visit = [&] (juce::XmlElement& e)
            {
                for (int i = 0; i < e.getNumAttributes(); ++i)
                    if (pick (index++))
                        e.setAttribute (e.getAttributeName (i), value);
                for (auto* child : e.getChildIterator())
                    visit (*child);
            };
            visit (*copy);
            numAttributes = index;
            return joined (binaryXml (*copy), trailer);
        };

        for (const auto* value : hostile)
            add ("every attribute \"" + juce::String (value) + "\"", withAttributes (value, [] (int) { return true; }), Outcome::anySound);

        for (int target = 0; target < numAttributes; ++target)
        {
            const auto* value = hostile[(size_t) target % std::size (hostile)];
            add ("attribute " + juce::String (target) + " \"" + value + "\"",
                 withAttributes (value, [target] (int index) { return index == target; }), Outcome::anySound);
        }

        // Deep nesting inside the document, and an unbalanced one.
        {
            juce::String open, close;
            for (int i = 0; i < 50000; ++i)
            {
                open << "<a>";
                close << "</a>";
            }
            add ("50000 nested elements", joined (binaryXmlText ("<setup>" + open + close + "</setup>"), trailer), Outcome::anySound);
            add ("50000 unclosed elements", joined (binaryXmlText ("<setup>" + open), trailer), Outcome::refused);
        }

        std::mt19937 random (20261227u);
        const auto randomBelow = [&] (size_t n) { return (size_t) (random() % (juce::uint32) juce::jmax ((size_t) 1, n)); };

        // Bit flips: one to eight flipped bits anywhere in the chunk.
        for (int i = 0; i < 160; ++i)
        {
            auto chunk = saved;
            auto* bytes = static_cast<juce::uint8*> (chunk.getData());
            const auto flips = 1 + (int) randomBelow (8);
            for (int f = 0; f < flips; ++f)
                bytes[randomBelow (size)] ^= (juce::uint8) (1u << randomBelow (8));
            add ("bit flips " + juce::String (i), chunk, Outcome::anySound);
        }

        // Inserted garbage: random bytes at a random place, the sizes left as they were.
        for (int i = 0; i < 60; ++i)
        {
            juce::MemoryBlock garbage (1 + randomBelow (64));
            for (size_t b = 0; b < garbage.getSize(); ++b)
                garbage[b] = (char) random();
            auto chunk = saved;
            chunk.insert (garbage.getData(), garbage.getSize(), randomBelow (size + 1));
            add ("inserted garbage " + juce::String (i), chunk, Outcome::anySound);
        }

        return cases;
    }

    std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (auto* p : instance.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    class DamagedChunkModuleTest : public rxb2test::HostedModuleTest
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
        {
            auto instance = load();

            if (instance != nullptr)
            {
                // Offline, the plug-in applies a host's state before setStateInformation returns.
                instance->setNonRealtime (true);
                PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512);
            }

            return instance;
        }

        juce::MemoryBlock chunkOf (juce::AudioPluginInstance& instance)
        {
            return PluginTestHost::pluginChunk (GetParam(), PluginTestHost::getState (instance));
        }

        void setChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
        {
            const auto state = PluginTestHost::withPluginChunk (GetParam(), hostState, chunk);
            instance.setStateInformation (state.getData(), (int) state.getSize());
        }

        /** Every parameter in range, and a short run of finite audio. */
        static void expectSoundInstance (juce::AudioPluginInstance& instance)
        {
            for (auto* p : instance.getParameters())
            {
                const auto v = p->getValue();
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << p->getName (40) << " = " << v;
            }

            expectFiniteAudio (instance);
        }

        static void expectFiniteAudio (juce::AudioPluginInstance& instance)
        {
            juce::AudioBuffer<float> input (2, 256);
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));

            const auto output = PluginTestHost::process (instance, input, { 100, 156 });
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << "channel " << ch << " sample " << i;
        }
    };
}

TEST_P (DamagedChunkModuleTest, DamagedChunksNeverCrashAndLeaveASoundInstanceWhoseChunkLoadsAgain)
{
    auto instance = loadPrepared();
    auto checker = loadPrepared();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (checker, nullptr);

    // Three states that differ: the default one, the instance's own before the damage (bypassed,
    // for VST 3) and the one the damaged chunks carry (not bypassed). So a damaged chunk that was
    // refused, one whose product part applied and one that reset the instance can be told apart,
    // and so can a trailer that was read after all.
    const auto hostState = PluginTestHost::getState (*instance);
    const ChunkLayout fresh (chunkOf (*instance));
    ASSERT_EQ (fresh.hasTrailer(), GetParam() == Format::vst3);
    const auto freshXml = juce::AudioProcessor::getXmlFromBinary (fresh.product().getData(), (int) fresh.product().getSize());
    ASSERT_NE (freshXml, nullptr);
    const auto productNamed = [&] (const char* presetName)
    {
        auto xml = *freshXml;
        xml.setAttribute ("source_preset_name", presetName);
        xml.setAttribute ("setup_dirty", 1);
        return binaryXml (xml);
    };
    const auto trailerBypassed = [&] (bool bypassed)
    {
        if (! fresh.hasTrailer())
            return juce::MemoryBlock();
        const auto privateData = privateDataWithBypass (bypassed);
        return trailerWith (privateData, privateData.getSize());
    };
    const auto bypassOf = [] (const juce::MemoryBlock& chunk)
    {
        const ChunkLayout layout (chunk);
        const auto* data = static_cast<const char*> (layout.bytes.getData());
        return juce::ValueTree::readFromData (data + layout.privateOffset, layout.lengthOffset - layout.privateOffset)
            .getProperty ("Bypass", false);
    };

    setChunk (*checker, hostState, joined (productNamed ("Carried by the damaged chunks"), trailerBypassed (false)));
    const auto saved = chunkOf (*checker);
    setChunk (*checker, hostState, joined (productNamed ("Carried by the damaged chunks"), trailerBypassed (true)));
    const auto appliedChunk = chunkOf (*checker);
    // The product's own values: a VST 3 host adds the bypass after them, checked on its own.
    const auto appliedValues = PluginTestHost::ownValues (*checker);

    setChunk (*instance, hostState, joined (productNamed ("Before the damage"), trailerBypassed (true)));
    const auto earlierChunk = chunkOf (*instance);
    const auto earlierValues = PluginTestHost::ownValues (*instance);
    ASSERT_NE (earlierChunk, fresh.bytes) << "the sound chunk did not load";
    ASSERT_NE (ChunkLayout (saved).product(), ChunkLayout (earlierChunk).product());
    ASSERT_NE (appliedChunk, earlierChunk);
    if (fresh.hasTrailer())
    {
        ASSERT_FALSE ((bool) bypassOf (saved));
        ASSERT_TRUE ((bool) bypassOf (earlierChunk));
        ASSERT_TRUE ((bool) bypassOf (appliedChunk));
    }

    // The product's document in a chunk (a host that saves right after a load gets the bytes it
    // loaded, so the part is compared as the document it holds).
    const auto documentOf = [] (const juce::MemoryBlock& chunk)
    {
        const auto product = ChunkLayout (chunk).product();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (product.getData(), (int) product.getSize());
        return xml != nullptr ? xml->toString() : juce::String();
    };
    const auto earlierDocument = documentOf (earlierChunk), appliedDocument = documentOf (appliedChunk);
    ASSERT_NE (earlierDocument, appliedDocument);
    const auto savedTrailer = ChunkLayout (saved).trailer();

    for (const auto& c : damagedChunks (saved))
    {
        SCOPED_TRACE (c.name);
        setChunk (*instance, hostState, c.chunk);
        ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*instance));

        const auto now = chunkOf (*instance);
        const auto values = PluginTestHost::ownValues (*instance);
        const auto refused = documentOf (now) == earlierDocument && values == earlierValues;

        switch (c.outcome)
        {
            case Outcome::refused:
                EXPECT_TRUE (refused) << "a chunk whose product part cannot be read changed the state";
                // JUCE's wrapper reads an intact trailer before it hands the rest to the product:
                // its bypass applies even when the product refuses its part.
                if (fresh.hasTrailer())
                {
                    const auto trailerIntact = c.chunk.getSize() >= savedTrailer.getSize()
                                               && std::memcmp (static_cast<const char*> (c.chunk.getData()) + c.chunk.getSize() - savedTrailer.getSize(),
                                                               savedTrailer.getData(), savedTrailer.getSize())
                                                      == 0;
                    EXPECT_EQ ((bool) bypassOf (now), ! trailerIntact);
                }
                break;

            case Outcome::productApplies:
                // Only the trailer is lost: the product's part is the chunk's, the bypass as it was.
                EXPECT_EQ (documentOf (now), appliedDocument) << (refused ? "the whole chunk was refused" : "the product part did not apply");
                EXPECT_EQ (values, appliedValues);
                if (fresh.hasTrailer())
                {
                    EXPECT_TRUE ((bool) bypassOf (now)) << "the damaged trailer changed the bypass";
                }
                break;

            case Outcome::anySound:
                break;
        }

        if (now == earlierChunk && values == earlierValues)
            continue; // nothing changed

        // What it took loads again, into another instance, and comes back as it went in.
        setChunk (*checker, hostState, now);
        ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*checker));
        EXPECT_EQ (parameterValues (*checker), parameterValues (*instance));

        // Back to the earlier state for the next case.
        setChunk (*instance, hostState, earlierChunk);
        ASSERT_EQ (chunkOf (*instance), earlierChunk);
        ASSERT_EQ (PluginTestHost::ownValues (*instance), earlierValues);
    }
}

TEST_P (DamagedChunkModuleTest, EachKindOfDamageIntoAFreshInstanceChangesNothing)
{
    // The first instance only makes the chunk; each damaged one goes into a newly loaded
    // instance, as a host opening a damaged project does.
    auto source = loadPrepared();
    ASSERT_NE (source, nullptr);
    const auto hostState = PluginTestHost::getState (*source);
    const auto saved = chunkOf (*source);
    source.reset();

    std::vector<DamagedChunk> picked;
    juce::String lastKind;
    for (auto& c : damagedChunks (saved))
    {
        // One of each kind: the name up to its first number.
        const auto firstDigit = c.name.indexOfAnyOf ("0123456789");
        const auto kind = firstDigit < 0 ? c.name : c.name.substring (0, firstDigit);
        if (kind != lastKind || c.name.contains ("0x38"))
            picked.push_back (std::move (c));
        lastKind = kind;
    }

    for (const auto& c : picked)
    {
        SCOPED_TRACE (c.name);
        auto instance = loadPrepared();
        ASSERT_NE (instance, nullptr);
        const auto before = chunkOf (*instance);
        const auto values = parameterValues (*instance);

        setChunk (*instance, hostState, c.chunk);
        ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*instance));

        if (c.outcome == Outcome::refused)
        {
            EXPECT_EQ (chunkOf (*instance), before);
            EXPECT_EQ (parameterValues (*instance), values);
        }
    }
}

TEST_P (DamagedChunkModuleTest, OddRatesBlockSizesValuesAndCallOrdersLeaveASoundInstance)
{
    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // What a host may set up: VST 3 through JUCE's host (setupProcessing and setActive), VST 2
    // straight to the module (effSetSampleRate, effSetBlockSize, effMainsChanged), since JUCE's
    // VST 2 host sizes its own buffers by the block size it passes. The host then processes
    // blocks of 100 and 156 samples.
    struct Setup
    {
        double rate;
        int block;
    };
    const Setup setups[] = { { 0.0, 512 }, { -44100.0, 512 }, { nan, 512 }, { inf, 512 }, { -inf, 512 }, { 1.0e12, 512 },
                             { 44100.0, 0 }, { 44100.0, -1 }, { 44100.0, 16 }, { nan, 0 }, { 48000.0, 512 } };

    for (const auto& s : setups)
    {
        SCOPED_TRACE (juce::String (s.rate) + " Hz, " + juce::String (s.block) + " samples");

        if (GetParam() == Format::vst3)
        {
            PluginTestHost::prepare (*instance, 2, 2, s.rate, s.block);
        }
        else
        {
            struct AEffectOf : juce::ExtensionsVisitor
            {
                void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<fst::AEffect*> (client.getAEffectPtr()); }
                fst::AEffect* effect = nullptr;
            } visitor;
            instance->getExtensions (visitor);
            auto* effect = visitor.effect;
            ASSERT_NE (effect, nullptr);
            effect->dispatcher (effect, fst::effMainsChanged, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, fst::effSetSampleRate, 0, 0, nullptr, (float) s.rate);
            effect->dispatcher (effect, fst::effSetBlockSize, 0, s.block, nullptr, 0.0f);
            effect->dispatcher (effect, fst::effMainsChanged, 0, 1, nullptr, 0.0f);
        }

        ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*instance));
    }

    // Host values out of range, and no number at all. JUCE's VST 3 host answers getValue from
    // its own cache of what it set, so only the VST 2 values (read from the plug-in) are checked;
    // both reach the plug-in with the next block.
    for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f })
    {
        SCOPED_TRACE (value);
        for (auto* p : instance->getParameters())
            p->setValue (value);
        ASSERT_NO_FATAL_FAILURE (expectFiniteAudio (*instance));
        if (GetParam() == Format::vst2)
        {
            ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*instance));
        }
    }

    // What the plug-in took of them is a state that loads again.
    const auto hostState = PluginTestHost::getState (*instance);
    auto checker = loadPrepared();
    ASSERT_NE (checker, nullptr);
    checker->setStateInformation (hostState.getData(), (int) hostState.getSize());
    ASSERT_NO_FATAL_FAILURE (expectSoundInstance (*checker));

    // Starting and stopping in odd orders: stopped twice, started twice, processed while stopped.
    instance->releaseResources();
    instance->releaseResources();
    PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512);
    instance->prepareToPlay (44100.0, 512);
    ASSERT_NO_FATAL_FAILURE (expectFiniteAudio (*instance));
    instance->releaseResources();
    if (GetParam() == Format::vst3) // JUCE's VST 2 host frees its own buffers when stopped
    {
        ASSERT_NO_FATAL_FAILURE (expectFiniteAudio (*instance));
    }
    PluginTestHost::prepare (*instance, 2, 2, 44100.0, 512);
    ASSERT_NO_FATAL_FAILURE (expectFiniteAudio (*instance));
}

INSTANTIATE_TEST_SUITE_P (BothFormats, DamagedChunkModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
