#include "common/TestSupport.h"
#include "tests/engine/AppliedDesigns.h"

#include "dsp/effect/TEffect.h"
#include "dsp/effect/TPublicEffect.h"
#include "framework/parameters/PluginCatalog.h"
#include "product/engine/Catalog.h"
#include "product/engine/Setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    /** The product's setup with its runner in reach. */
    struct InspectableSetup : public ::Setup
    {
        using FensSetup::getRunner;
    };

    juce::String documentOf (Setup& setup)
    {
        return setup.saveXml()->toString();
    }

    /** A valid "setup" element from a setup, to be altered by a case. */
    std::unique_ptr<juce::XmlElement> validDocument()
    {
        ::Setup source;
        source.setParameterPlainValue (key ("in_level"), 9.0f);
        source.qx::PluginSetup::setTempo (90.0f);
        source.addScribble ("from the document", { 7, 8 }, 33.0f);
        return source.saveXml();
    }

    juce::XmlElement* parameterElement (juce::XmlElement& setupXml, const juce::String& name)
    {
        if (auto* effect = setupXml.getChildByName ("effect"))
            if (auto* list = effect->getChildByName ("parameters"))
                for (auto* p : list->getChildWithTagNameIterator ("parameter"))
                    if (p->getStringAttribute ("name") == name)
                        return p;
        return nullptr;
    }
}

//==============================================================================
TEST (ProductSetup, ARejectedDocumentChangesNeitherScribblesNorTempoNorParameters)
{
    struct RejectCase
    {
        const char* label;
        std::function<void (juce::XmlElement&)> damage;
        juce::String expectedError;
    };

    const RejectCase cases[] = {
        { "wrong tag", [] (juce::XmlElement& x)
          { x.setTagName ("preset"); },
          "Wrong tag: \"setup\" expected, got \"preset\" instead" },
        { "no version", [] (juce::XmlElement& x)
          { x.removeAttribute ("version"); },
          "The preset has been created with a version too old to be loaded" },
        { "version 0", [] (juce::XmlElement& x)
          { x.setAttribute ("version", 0); },
          "The preset has been created with a version too old to be loaded" },
        { "version 2", [] (juce::XmlElement& x)
          { x.setAttribute ("version", 2); },
          "The preset has been created with a newer version and cannot be loaded" },
        { "no effect", [] (juce::XmlElement& x)
          { x.removeChildElement (x.getChildByName ("effect"), true); },
          "The preset seems to be malformed" },
        { "another effect's id", [] (juce::XmlElement& x)
          { x.getChildByName ("effect")->setAttribute ("id", "PW_OTHER"); },
          "This is not a preset for RXB-2" },
        { "tempo not a number", [] (juce::XmlElement& x)
          { x.setAttribute ("setup_bpm", "nan"); },
          "The preset seems to be malformed" },
        { "tempo infinite", [] (juce::XmlElement& x)
          { x.setAttribute ("setup_bpm", "inf"); },
          "The preset seems to be malformed" },
        { "tempo beyond a float", [] (juce::XmlElement& x)
          { x.setAttribute ("setup_bpm", "1e300"); },
          "The preset seems to be malformed" },
        { "a nameless parameter after good ones",
          [] (juce::XmlElement& x)
          {
              auto* list = x.getChildByName ("effect")->getChildByName ("parameters");
              list->createNewChildElement ("parameter")->setAttribute ("value", "1");
          },
          "Parameter is missing its \"name\" attribute, which is required" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ::Setup setup;
        setup.addScribble ("mine", { 1, 2 }, 20.0f);
        setup.qx::PluginSetup::setTempo (133.0f);
        const auto before = documentOf (setup);

        auto document = validDocument();
        ASSERT_NE (parameterElement (*document, "in_level"), nullptr);
        c.damage (*document);

        // The state reader a host thread uses refuses exactly what a load refuses.
        auto reader = setup.createStateReader();
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->read (*document, 0), c.expectedError);

        juce::String error;
        setup.loadXml (error, *document, 0);
        EXPECT_EQ (error, c.expectedError);
        EXPECT_EQ (documentOf (setup), before);
        EXPECT_EQ (setup.getTempo(), 133.0f);
        EXPECT_EQ (setup.getScribbleIds().size(), 1u);
        EXPECT_FLOAT_EQ (setup.getParameterPlainValue (key ("in_level")), 0.0f);
    }
}

TEST (ProductSetup, AGoodDocumentReplacesEverything)
{
    ::Setup setup;
    setup.addScribble ("mine", { 1, 2 }, 20.0f);

    auto document = validDocument();
    juce::String error ("stale");
    setup.loadXml (error, *document, 0);
    EXPECT_EQ (error, juce::String());
    EXPECT_EQ (setup.getTempo(), 90.0f);
    EXPECT_NEAR (setup.getParameterPlainValue (key ("in_level")), 9.0f, 1.0e-4f);
    ASSERT_EQ (setup.getScribbleIds().size(), 1u);
    EXPECT_EQ (setup.getScribble (setup.getScribbleIds()[0])->text, "from the document");
    EXPECT_EQ (documentOf (setup), document->toString());

    // Without "setup_bpm" the tempo is 120.
    document->removeAttribute ("setup_bpm");
    setup.loadXml (error, *document, 0);
    EXPECT_EQ (error, juce::String());
    EXPECT_EQ (setup.getTempo(), 120.0f);
}

TEST (ProductSetup, ItsStateReaderGivesEachParameterTheValueALoadGivesWithoutTouchingTheSetup)
{
    // A document with every parameter away from its default.
    ::Setup source;
    juce::StringArray names;
    const auto fresh = source.saveXml();
    for (auto* p : fresh->getChildByName ("effect")->getChildByName ("parameters")->getChildWithTagNameIterator ("parameter"))
        names.add (p->getStringAttribute ("name"));

    for (const auto& name : names)
    {
        const qx::ParameterKey k (0, name);
        const auto numStates = source.getParameterNumStates (k);
        if (numStates > 1)
            source.setParameterIndexValue (k, (source.getParameterIndexValue (k) + 1) % numStates);
        else
            source.setParameterNormalisedValue (k, std::fmod (source.getParameterNormalisedValue (k) + 0.37f, 1.0f));
    }
    auto document = source.saveXml();

    ::Setup setup;
    const auto before = documentOf (setup);
    auto reader = setup.createStateReader();
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->read (*document, 0), juce::String());
    EXPECT_EQ (documentOf (setup), before);

    ::Setup loaded;
    juce::String error;
    loaded.loadXml (error, *document, 0);
    ASSERT_EQ (error, juce::String());

    int numChecked = 0;
    for (auto* p : document->getChildByName ("effect")->getChildByName ("parameters")->getChildWithTagNameIterator ("parameter"))
    {
        const auto name = p->getStringAttribute ("name");
        SCOPED_TRACE (name);
        float value = -1.0f;
        ASSERT_TRUE (reader->getNormalisedValue (qx::ParameterKey (0, name), value));
        EXPECT_EQ (value, loaded.getParameterNormalisedValue (qx::ParameterKey (0, name)));
        ++numChecked;
    }
    EXPECT_EQ (numChecked, 48);

    // A parameter the document leaves out keeps whatever the setup has: the reader cannot tell.
    auto partial = source.saveXml();
    auto* list = partial->getChildByName ("effect")->getChildByName ("parameters");
    list->removeChildElement (parameterElement (*partial, "age"), true);
    ASSERT_EQ (reader->read (*partial, 0), juce::String());
    float value = -1.0f;
    EXPECT_FALSE (reader->getNormalisedValue (key ("age"), value));
    EXPECT_TRUE (reader->getNormalisedValue (key ("in_level"), value));
    EXPECT_FALSE (reader->getNormalisedValue (key ("no_such_parameter"), value));
}

TEST (ProductSetup, SetupOnlyLoadsLeaveThePowerSwitchAlone)
{
    auto document = validDocument();
    auto* power = parameterElement (*document, "power");
    ASSERT_NE (power, nullptr);
    ::Setup off;
    off.setParameterBoolValue (key ("power"), false);
    auto offDocument = off.saveXml();

    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        ::Setup setup;
        ASSERT_TRUE (setup.getParameterBoolValue (key ("power")));
        juce::String error;
        setup.loadXml (error, *offDocument, mode);
        EXPECT_EQ (error, juce::String());
        EXPECT_EQ (setup.getParameterBoolValue (key ("power")), mode == 1);
    }
}

TEST (ProductSetup, TheSetupElementHasItsPartsInOrder)
{
    ::Setup setup;
    setup.addScribble ("b", { 0, 0 }, 17.0f);
    auto xml = setup.saveXml();
    EXPECT_EQ (xml->getTagName(), "setup");
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getDoubleAttribute ("setup_bpm"), 120.0);
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "scribbles");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "effect");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), "PW_RXB2");

    // The link switches are saved with the rest (48 values).
    EXPECT_NE (parameterElement (*xml, "link_tap"), nullptr);
    EXPECT_EQ (xml->getChildElement (1)->getChildByName ("parameters")->getNumChildElements(), 48);
}

//==============================================================================
TEST (ProductSetup, ScribblesRoundTripAndKeepTheirIdsAscending)
{
    ::Setup setup;
    const auto first = setup.addScribble ("first", { 10, -20 }, 29.5f);
    const auto second = setup.addScribble (juce::String::fromUTF8 ("quotes \" & <tags> \xc3\xa9"), { 0, 0 }, 17.25f);
    setup.addScribble ("third", { 3, 3 }, 42.0f);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 2);
    EXPECT_TRUE (setup.removeScribble (first));
    EXPECT_FALSE (setup.removeScribble (first));
    EXPECT_FALSE (setup.removeScribble (99));

    auto xml = setup.saveXml();
    auto* list = xml->getChildByName ("scribbles");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 2);
    EXPECT_EQ (list->getChildElement (0)->getIntAttribute ("id"), 2);
    EXPECT_EQ (list->getChildElement (1)->getIntAttribute ("id"), 3);

    // Through text, as a state file would carry it.
    auto reread = juce::parseXML (xml->toString());
    ASSERT_NE (reread, nullptr);
    ::Setup copy;
    juce::String error;
    copy.loadXml (error, *reread, 0);
    ASSERT_EQ (error, juce::String());
    EXPECT_EQ (documentOf (copy), documentOf (setup));
    const auto* s = copy.getScribble (2);
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->text, juce::String::fromUTF8 ("quotes \" & <tags> \xc3\xa9"));
    EXPECT_EQ (s->height, 17.25f);

    // The next id follows the largest loaded one.
    EXPECT_EQ (copy.addScribble ("new", { 0, 0 }, 20.0f), 4);
}

TEST (ProductSetup, AddingAfterLoadingTakesTheNextIdOrOnceAtTheTopTheLowestFreeOne)
{
    struct AddCase
    {
        const char* name;
        std::vector<int> loaded, listed, added;
    };

    constexpr int top = std::numeric_limits<int>::max();
    const AddCase cases[] = {
        { "ids 7 and 3", { 7, 3 }, { 7, 3 }, { 8, 9 } },
        // The int range's ends are no ids (the lowest is refused on reading); past the last id
        // the lowest free ones are taken, never a loaded one.
        { "ids at the top of the range", { top - 1, -top - 1 }, { top - 1 }, { 1, 2 } },
        { "the last id beside a low one", { 1, top - 1, top }, { 1, top - 1 }, { 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto document = validDocument();
        auto* list = document->getChildByName ("scribbles");
        list->deleteAllChildElements();
        for (const int id : c.loaded)
        {
            auto* s = list->createNewChildElement ("scribble");
            s->setAttribute ("id", id);
            s->setAttribute ("text", "loaded " + juce::String (id));
        }

        ::Setup setup;
        juce::String error;
        setup.loadXml (error, *document, 0);
        ASSERT_EQ (error, juce::String());
        EXPECT_EQ (setup.getScribbleIds(), c.listed);

        std::vector<int> added;
        for (size_t i = 0; i < c.added.size(); ++i)
            added.push_back (setup.addScribble ("added", { 0, 0 }, 20.0f));
        EXPECT_EQ (added, c.added);

        // Every loaded scribble is still there, and every id is listed once.
        for (const int id : c.listed)
            ASSERT_NE (setup.getScribble (id), nullptr) << id;
        for (const int id : c.listed)
            EXPECT_EQ (setup.getScribble (id)->text, "loaded " + juce::String (id));
        auto ids = setup.getScribbleIds();
        std::sort (ids.begin(), ids.end());
        EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end());
        EXPECT_EQ (ids.size(), c.listed.size() + c.added.size());
    }
}

TEST (ProductSetup, ARepeatedScribbleIdKeepsTheLastRecordListedOnce)
{
    auto document = validDocument();
    auto* list = document->getChildByName ("scribbles");
    list->deleteAllChildElements();
    for (const auto* text : { "old", "other", "new" })
    {
        auto* s = list->createNewChildElement ("scribble");
        s->setAttribute ("id", juce::String (text) == "other" ? 2 : 5);
        s->setAttribute ("text", text);
    }

    ::Setup setup;
    juce::String error;
    setup.loadXml (error, *document, 0);
    ASSERT_EQ (error, juce::String());
    EXPECT_EQ (setup.getScribbleIds(), (std::vector<int> { 2, 5 }));
    EXPECT_EQ (setup.getScribble (5)->text, "new");

    EXPECT_TRUE (setup.removeScribble (5));
    EXPECT_EQ (setup.getScribbleIds(), (std::vector<int> { 2 }));
    EXPECT_EQ (setup.getScribble (5), nullptr);
}

TEST (ProductSetup, ScribbleRecordsReadOnlyWhatTheyCan)
{
    struct RecordCase
    {
        const char* xml;
        bool accepted;
        int id, x, y;
        float height;
        const char* text;
    };

    const RecordCase cases[] = {
        { "<scribble id=\"4\" text=\"hi\" x=\"5\" y=\"-6\" height=\"21.5\"/>", true, 4, 5, -6, 21.5f, "hi" },
        { "<scribble id=\"4\"/>", true, 4, 0, 0, 0.0f, "" },
        { "<scribble text=\"no id\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<note id=\"4\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<scribble id=\"4\" height=\"nan\"/>", true, 4, 0, 0, 0.0f, "" },
        { "<scribble id=\"4\" height=\"inf\"/>", true, 4, 0, 0, 0.0f, "" },
        { "<scribble id=\"2147483646\"/>", true, 2147483646, 0, 0, 0.0f, "" },
        { "<scribble id=\"2147483647\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<scribble id=\"2147483648\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<scribble id=\"-2147483648\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<scribble id=\"0\"/>", false, 0, 0, 0, 0.0f, "" },
        { "<scribble id=\"-1\"/>", false, 0, 0, 0, 0.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        auto record = FensSetup::Scribble::fromXml (*xml);
        ASSERT_EQ (record != nullptr, c.accepted);
        if (record == nullptr)
            continue;
        EXPECT_EQ (record->id, c.id);
        EXPECT_EQ (record->x, c.x);
        EXPECT_EQ (record->y, c.y);
        EXPECT_EQ (record->height, c.height);
        EXPECT_EQ (record->text, c.text);
    }

    FensSetup::Scribble fresh (12);
    auto element = fresh.toXml();
    EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<scribble id=\"12\" text=\"\" x=\"0\" y=\"0\" height=\"0.0\"/>");
}

//==============================================================================
TEST (ProductSetup, ThePowerSwitchAndTheSideChainsReachTheRunner)
{
    InspectableSetup setup;
    auto* engine = setup.getEngine();
    ASSERT_EQ (engine, static_cast<qx::PluginSetup::Engine*> (&setup));
    auto* runner = setup.getRunner();
    ASSERT_NE (runner, nullptr);

    EXPECT_EQ (engine->setParameter (key ("power"), 10000, 0.49f), 0.0f);
    EXPECT_EQ (engine->setParameter (key ("power"), 10000, 0.5f), 1.0f);
    EXPECT_EQ (engine->setParameter (key ("power"), 10000, 1.0f), 1.0f);
    EXPECT_EQ (engine->setParameter (key ("power"), 10000, 0.0f), 0.0f);

    for (const auto& [asked, stored] : { std::pair { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 5, 2 } })
    {
        engine->setSideChainChannels (asked);
        EXPECT_EQ (runner->getNumSideChains(), stored) << asked;
    }

    // A model parameter answers its normalised value: in_level 18 dB is the top of its range.
    EXPECT_NEAR (engine->setParameter (key ("in_level"), 0, 18.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (engine->setParameter (key ("in_level"), 0, -28.0f), 0.0f, 1.0e-6f);
}

TEST (ProductSetup, ABlockDuringALoadRunsTheOldStateAndTheNextBlockTheWholeNewOne)
{
    using rxb2test::AppliedDesigns;

    // A setup that processes one block in the middle of a load: "power" and "age" have been
    // pushed, and the model is about to be sent "regen_hicut", as the audio thread may find it.
    struct MidLoadSetup : public ::Setup
    {
        float setParameter (const qx::ParameterKey& k, int engineIndex, float value) override
        {
            if (probing && k.getParameterName() == "regen_hicut")
            {
                processOneBlock();
                duringLoad = AppliedDesigns::of (*this);
                activeDuringLoad = activeNow();
                ++probes;
            }
            return ::Setup::setParameter (k, engineIndex, value);
        }

        void processOneBlock()
        {
            std::array<float, 32> left {}, right {};
            float* channels[] = { left.data(), right.data() };
            process (channels, channels, 32);
        }

        /** The switch the model's last block ran with. */
        int activeNow() { return getRunner()->getModel()->getActive(); }

        bool probing = false;
        int probes = 0;
        AppliedDesigns duringLoad;
        int activeDuringLoad = -1;
    };

    // A setup-only load leaves the switch alone; a full-state load brings the source's switch,
    // with the rest of its values.
    struct LoadCase
    {
        const char* name;
        int mode;
        int activeAfter;
    };

    const LoadCase cases[] = {
        { "setup only", 1, 1 },
        { "full state", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidLoadSetup loaded;
        loaded.processOneBlock();
        const auto before = AppliedDesigns::of (loaded);
        ASSERT_EQ (loaded.activeNow(), 1);

        MidLoadSetup source;
        source.setParameterPlainValue (key ("age"), 100.0f);
        source.setParameterPlainValue (key ("regen_hicut"), 900.0f);
        source.setParameterBoolValue (key ("power"), false);
        source.processOneBlock();
        const auto expected = AppliedDesigns::of (source);
        ASSERT_FALSE (AppliedDesigns::same (before.preLowPass, expected.preLowPass));
        ASSERT_FALSE (AppliedDesigns::same (before.regenFilter, expected.regenFilter));

        loaded.probing = true;
        juce::String error;
        loaded.loadXml (error, *source.saveXml(), c.mode);
        ASSERT_TRUE (error.isEmpty()) << error;
        ASSERT_EQ (loaded.probes, 1);

        EXPECT_TRUE (loaded.duringLoad == before) << "the block inside the load took part of the new state";
        EXPECT_EQ (loaded.activeDuringLoad, 1) << "the block inside the load took the new switch";

        loaded.probing = false;
        loaded.processOneBlock();
        EXPECT_TRUE (AppliedDesigns::of (loaded) == expected);
        EXPECT_EQ (loaded.activeNow(), c.activeAfter);
    }
}

TEST (ProductSetup, TheLinkSwitchesNeverReachTheEngine)
{
    // A setup whose engine records what it is sent.
    struct RecordingSetup : public ::Setup
    {
        float setParameter (const qx::ParameterKey& k, int engineIndex, float value) override
        {
            sent.add (k.getParameterName() + "@" + juce::String (engineIndex));
            return ::Setup::setParameter (k, engineIndex, value);
        }
        juce::StringArray sent;
    };

    RecordingSetup setup;
    setup.pushAllParameters();
    EXPECT_EQ (setup.sent.size(), 45);
    EXPECT_EQ (setup.sent[0], "power@10000");
    EXPECT_EQ (setup.sent[1], "in_level@0");
    for (const auto& name : { "link_dry", "link_wet", "link_tap" })
        EXPECT_FALSE (setup.sent.joinIntoString (",").contains (name)) << name;

    setup.sent.clear();
    setup.setParameterBoolValue (key ("link_dry"), false);
    setup.pushParameterToEngine (key ("link_dry"));
    EXPECT_TRUE (setup.sent.isEmpty());
    EXPECT_FALSE (setup.getParameterBoolValue (key ("link_dry")));
}

TEST (ProductSetup, MetersReadTheModel)
{
    ::Setup setup;
    EXPECT_LE (setup.getInputLevel(), -100.0f); // nothing processed yet: silence
    EXPECT_EQ (setup.getTapDelayTime (-1), 0.0f);
    EXPECT_EQ (setup.getTapDelayTime (6), 0.0f);
    for (int n = 0; n < 6; ++n)
        EXPECT_GE (setup.getTapDelayTime (n), 0.0f) << n;
}

TEST (ProductCatalog, TheModelsConversionsAreInstalled)
{
    Catalog catalog;
    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));
    ASSERT_NE (effect, nullptr);
    auto* inLevel = effect->findParameter ("in_level");
    ASSERT_NE (inLevel, nullptr);
    inLevel->setNormalisedValue (0.5f);
    EXPECT_NEAR (inLevel->getPlainValue(), -5.0f, 1.0e-4f); // -28 + 0.5 * 46
    EXPECT_NEAR (inLevel->getDefaultNormalisedValue(), 28.0f / 46.0f, 1.0e-6f);
}

TEST (ProductSetup, AnImpulseComesBackAtTheTapsAndThePowerSwitchMutesThem)
{
    constexpr float rate = 48000.0f;
    ::Setup setup;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    setup.setBusesLayout (layout);
    setup.setSampleRate (rate);

    // An impulse into the left input after half a second of silence; two seconds in all.
    const int length = (int) rate * 2;
    const auto impulseAt = (size_t) rate / 2;
    std::vector<float> inL ((size_t) length, 0.0f), inR ((size_t) length, 0.0f), outL ((size_t) length), outR ((size_t) length);
    inL[impulseAt] = 1.0f;

    auto run = [&]
    {
        for (int pos = 0; pos < length; pos += 32)
        {
            const float* ins[] = { inL.data() + pos, inR.data() + pos };
            float* outs[] = { outL.data() + pos, outR.data() + pos };
            setup.process (outs, ins, 32);
        }
    };

    // Loudest sample between two times after the impulse (seconds).
    auto peak = [&] (const std::vector<float>& out, float from, float to)
    {
        float p = 0.0f;
        for (auto i = impulseAt + (size_t) std::max (0.0f, from * rate); i < impulseAt + (size_t) (to * rate) && i < out.size(); ++i)
            p = std::max (p, std::abs (out[i]));
        return p;
    };

    auto set = [&] (const char* name, bool value)
    {
        setup.setParameterBoolValue (key (name), value);
        setup.pushParameterToEngine (key (name));
    };

    // Which output each of the left line's six taps reaches.
    auto checkTaps = [&] (const std::array<bool, 6>& toRight)
    {
        for (int n = 0; n < 6; ++n)
        {
            SCOPED_TRACE ("tap " + juce::String (n + 1));
            const auto t = setup.getTapDelayTime (n);
            ASSERT_GT (t, 0.001f);
            const auto& hit = toRight[(size_t) n] ? outR : outL;
            const auto& other = toRight[(size_t) n] ? outL : outR;
            EXPECT_GT (peak (hit, t - 0.0005f, t + 0.003f), 0.05f);
            EXPECT_LT (peak (other, t - 0.0005f, t + 0.003f), 0.01f);
        }
    };

    run();
    EXPECT_NEAR (outL[impulseAt], 1.0f, 1.0e-3f); // dry 100 %, 0 dB, no latency
    EXPECT_LT (std::abs (outR[impulseAt]), 1.0e-4f);
    const auto firstTap = setup.getTapDelayTime (0);
    EXPECT_LT (peak (outL, 0.001f, firstTap - 0.001f), 1.0e-4f);
    EXPECT_LT (peak (outR, 0.001f, firstTap - 0.001f), 1.0e-4f);
    checkTaps ({ false, true, false, true, false, true });                    // the defaults: 1, 3, 5 left
    EXPECT_LT (peak (outL, setup.getTapDelayTime (5) + 0.1f, 1.4f), 1.0e-4f); // no regeneration

    // A changed assignment reaches the model.
    set ("tap_assign_1L", true);
    set ("tap_assign_2L", false);
    run();
    checkTaps ({ true, false, false, true, false, true });

    // Power off: the taps fall silent, the dry signal stays.
    set ("power", false);
    run();
    EXPECT_NEAR (outL[impulseAt], 1.0f, 1.0e-3f);
    EXPECT_LT (peak (outL, 0.001f, 0.2f), 1.0e-4f);
    EXPECT_LT (peak (outR, 0.001f, 0.2f), 1.0e-4f);
}
