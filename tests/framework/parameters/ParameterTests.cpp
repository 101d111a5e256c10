/*
 * Exercises parameter keys and the parameter kinds: building, adopting by an effect, cloning,
 * value conversion, value texts and XML. Normalised values of model-backed parameters take a path
 * through shared state: the parameter asks its owner for the type number, and the installed
 * converter functions turn that type and an index into a range. Tests that need this path install
 * a fake model first and then add the parameter to an effect of the matching type. Many tests are
 * tables of inputs and exact results, and where one parameter serves several cases, the order of
 * the cases or a reset inside the loop keeps them apart.
 */
#include "framework/parameters/ParameterKey.h"
#include "framework/parameters/ParameterFactories.h"
#include "framework/parameters/ModelParameterConverter.h"
#include "framework/parameters/Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
    // A stand-in model: type 7, row 0 is linear -28..18 (dB), row 1 linear 0..100; clamps like a
    // model does; unknown types answer -1000 as the model factory does.
    float fakeToPlain (int type, int index, float n)
    {
        if (type != 7)
            return -1000.0f;

        // Clamping comes first, so the result stays within the row's range. For row 0, 0.5 gives
        // -28 + 23 = -5; for row 1, 0.25 gives 25.
        n = juce::jlimit (0.0f, 1.0f, n);
        return index == 0 ? -28.0f + 46.0f * n : 100.0f * n;
    }

    float fakeToNormalised (int type, int index, float x)
    {
        if (type != 7)
            return -1000.0f;

        // The inverse of the function above inside the range: 0 dB gives 28 / 46, about 0.609.
        // Outside it, information is lost: 40 dB gives 68 / 46, which is clamped to 1.
        return index == 0 ? juce::jlimit (0.0f, 1.0f, (x + 28.0f) / 46.0f)
                          : juce::jlimit (0.0f, 1.0f, x / 100.0f);
    }

    struct ScopedFakeModel
    {
        // The converter is shared by the whole process, so the destructor has to put it back, also
        // when an assertion leaves a test early. Declaring this object before the effects keeps
        // the model installed until they are gone, since locals are destroyed in reverse order.
        ScopedFakeModel() { qx::ModelParameterConverter::install (fakeToPlain, fakeToNormalised); }
        ~ScopedFakeModel() { qx::ModelParameterConverter::reset(); }
    };

    /** An effect of the fake model type that adopts what it is given. */
    struct TestEffect : qx::Effect
    {
        // Type 7 is the one the fake model answers for. The group record with an empty key is
        // there for the parameters of these tests, which pass an empty group.
        TestEffect() : qx::Effect ("PW_TEST", "Test", 7, {}, 0.0f) { addGroupRecord ({}, {}); }
    };

    std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        return juce::parseXML (juce::String (text));
    }

    juce::StringArray elevenDivisions()
    {
        // Eleven entries give the indices 0 to 10, so one step is exactly a tenth of the
        // normalised range. The rounding cases further down depend on this count.
        return { "1/16", "1/16 \xc2\xb7", "1/8 T", "1/8", "1/8 \xc2\xb7", "1/4 T", "1/4",
                 "1/4 \xc2\xb7", "1/2 T", "1/2", "1/2 \xc2\xb7" };
    }
}

//==============================================================================
TEST (ParameterKey, TextFormParsesIndexAndName)
{
    struct Case
    {
        const char* text;
        // The expected return value. The index and name after it describe the key once the call is
        // over, whether it worked or not.
        bool ok;
        int index;
        const char* name;
    };
    // A separator is what makes a text valid; the number in front of it is read leniently. "x" has
    // no digits and counts as 0, "12abc" gives 12, and a number too large for an int ends at the
    // largest int instead of wrapping. With a second separator the name ends there, so "2;a;b"
    // gives "a". An empty name after the separator is accepted.
    const Case cases[] = {
        { "3;delay_mode", true, 3, "delay_mode" },
        { "delay_mode", false, 9, "unchanged" },
        { "", false, 9, "unchanged" },
        { "x;name", true, 0, "name" },
        { "2;a;b", true, 2, "a" },
        { "  -4;neg", true, -4, "neg" },
        { "12abc;n", true, 12, "n" },
        { "1;", true, 1, "" },
        { "99999999999999;big", true, std::numeric_limits<int>::max(), "big" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts from values that no valid case expects, so a failed parse can be seen to leave
        // the key as it was.
        qx::ParameterKey key (9, "unchanged");
        EXPECT_EQ (key.fromString (c.text), c.ok);
        EXPECT_EQ (key.effectIndex, c.index);
        EXPECT_EQ (key.parameterName, juce::String (c.name));
    }
}

TEST (ParameterKey, TextFormOrderingAndDerivedKeys)
{
    // A key made from a name alone has effect index 0, and the text form writes that index out.
    EXPECT_EQ (qx::ParameterKey ("in_level").toString(), "0;in_level");
    EXPECT_EQ (qx::ParameterKey (2, "x").toString(), "2;x");

    // The index decides first and the name breaks ties: (0, "z") sorts before (1, "a") although
    // "z" comes after "a".
    EXPECT_TRUE (qx::ParameterKey (0, "z") < qx::ParameterKey (1, "a"));
    EXPECT_FALSE (qx::ParameterKey (1, "a") < qx::ParameterKey (0, "z"));
    EXPECT_TRUE (qx::ParameterKey (1, "a") < qx::ParameterKey (1, "b"));
    EXPECT_TRUE (qx::ParameterKey ("a") == qx::ParameterKey (0, "a"));
    EXPECT_FALSE (qx::ParameterKey (1, "a") == qx::ParameterKey (0, "a"));

    // Declared const, so the two derived keys below must be new objects that keep index 3.
    const qx::ParameterKey key (3, "tap");
    EXPECT_TRUE (key.withName ("other") == qx::ParameterKey (3, "other"));
    EXPECT_TRUE (key.withNameSuffix ("_x") == qx::ParameterKey (3, "tap_x"));

    qx::ParameterKey back;
    EXPECT_TRUE (back.fromString (key.toString()));
    EXPECT_TRUE (back == key);
}

TEST (ParameterKey, ComponentPropertiesRoundTripAndNeedBothProperties)
{
    juce::Component component;
    qx::ParameterKey key (2, "wet_left");
    key.writeToComponent (component);

    // The property names are spelled out so that a change to them is noticed here, as the reading
    // side depends on the same two strings.
    EXPECT_EQ ((int) component.getProperties()["qx_effectHandle"], 2);
    EXPECT_EQ (component.getProperties()["qx_parameterName"].toString(), "wet_left");

    qx::ParameterKey read;
    EXPECT_TRUE (read.readFromComponent (component));
    EXPECT_TRUE (read == key);

    // Has the name but no handle property. Reading must fail without taking over the half that is
    // present.
    juce::Component onlyName;
    onlyName.getProperties().set ("qx_parameterName", "a");
    qx::ParameterKey unchanged (5, "keep");
    EXPECT_FALSE (unchanged.readFromComponent (onlyName));
    EXPECT_TRUE (unchanged == qx::ParameterKey (5, "keep"));
}

//==============================================================================
TEST (Parameter, BuilderSettersAreFrozenOnceAdopted)
{
    TestEffect effect;
    auto* p = qx::createBoolParameter ("link", "Link", true, "OFF", "ON", {});
    p->setEngineIndex (3).setProperty ("k", 1);
    p->setNumber (4);
    effect.addParameter (p);

    // Once the parameter has an owner these calls are ignored but can still be chained.
    // setProperty neither overwrites the existing "k" nor adds "new".
    p->setEngineIndex (99).setQuiet().setNotPersistent().setProperty ("k", 2).setProperty ("new", 3);
    p->setNumber (77);

    EXPECT_EQ (p->getEngineIndex(), 3);
    EXPECT_FALSE (p->isQuiet());
    EXPECT_TRUE (p->isPersistent());
    EXPECT_EQ ((int) p->getProperties().getIntValue ("k"), 1);
    EXPECT_FALSE (p->getProperties().containsKey ("new"));
    EXPECT_EQ (p->getNumber(), 4);
    EXPECT_EQ (p->getOwner(), &effect);
}

namespace
{
    struct CountingParameter : qx::FloatParameter
    {
        CountingParameter() : qx::FloatParameter (-1, "c", "C", {}, 0.0f, {}) {}
        // Counts calls to the hook, so that a repeated adoption can be told from a first one.
        void adopted() override { ++adoptions; }
        int adoptions = 0;
    };
}

TEST (Parameter, AdoptByKeepsTheFirstOwnerAndCallsAdoptedOnce)
{
    TestEffect first, second;
    // Lives on the stack, so it is adopted directly instead of being passed to addParameter, which
    // is given heap objects elsewhere.
    CountingParameter p;
    p.adoptBy (&first);
    // The second call is ignored as a whole: the owner stays the first effect and the hook does
    // not run again.
    p.adoptBy (&second);
    EXPECT_EQ (p.getOwner(), &first);
    EXPECT_EQ (p.adoptions, 1);
}

TEST (Parameter, CloneCopiesEverythingButTheOwner)
{
    TestEffect effect;
    auto* p = qx::createEngineBoolParameter ("power", "Power", 10000, true, "Off", "On", {});
    p->setQuiet().setNotPersistent().setProperty ("x", "y");
    effect.addParameter (p);
    // Values can still be changed after adoption, unlike the builder settings. This makes the
    // current value differ from the default, so the test can tell that the clone carries both.
    p->setBoolValue (false);

    std::unique_ptr<qx::Parameter> copy (p->clone());
    // Without an owner the copy can be adopted by another effect; a copied owner would block that,
    // because the first one is kept.
    EXPECT_EQ (copy->getOwner(), nullptr);
    EXPECT_EQ (copy->getKind(), 5);
    EXPECT_EQ (copy->getEngineIndex(), 10000);
    EXPECT_TRUE (copy->isQuiet());
    EXPECT_FALSE (copy->isPersistent());
    EXPECT_EQ (copy->getProperties().getValue ("x"), "y");
    EXPECT_FALSE (copy->getBoolValue());
    EXPECT_TRUE (copy->getDefaultBoolValue());
    EXPECT_EQ (copy->getDisplayName(), "Power");
}

TEST (Parameter, KindCodesCapabilitiesAndEngineFlag)
{
    qx::ChoiceList choices;
    choices.add (0.0f, "a").add (1.0f, "b");

    struct Case
    {
        // Holding the parameter by unique_ptr makes a case move-only, hence the loop by reference
        // below.
        std::unique_ptr<qx::Parameter> p;
        int kind;
        bool normalised;
        bool states;
        bool engine;
    };
    // States come with a normalised value in each row, but not the other way round: kinds 2 and 10
    // are normalised without having states. Kind 10 reports no states here because it is built
    // with its sync switch off; the answer changes when it is synced. A plain float, kind 3, has
    // no normalised value, while its engine counterpart, kind 2, has one.
    Case cases[] = {
        { std::unique_ptr<qx::Parameter> (qx::createConstantParameter ("c", 1, 2.0f)), 1, false, false, false },
        { std::unique_ptr<qx::Parameter> (qx::createEngineContinuousParameter ("ec", "", 0, 0.0f, "dB", {})), 2, true, false, true },
        { std::unique_ptr<qx::Parameter> (qx::createFloatParameter (-1, "f", "", "Hz", 0.0f, {})), 3, false, false, false },
        { std::unique_ptr<qx::Parameter> (qx::createBoolParameter ("b", "", true, "0", "1", {})), 4, true, true, false },
        { std::unique_ptr<qx::Parameter> (qx::createEngineBoolParameter ("eb", "", 1, true, "0", "1", {})), 5, true, true, true },
        { std::unique_ptr<qx::Parameter> (qx::createDiscreteParameter (-1, "d", "", 0, { "x", "y" }, {})), 6, true, true, false },
        { std::unique_ptr<qx::Parameter> (qx::createEngineDiscreteParameter ("ed", "", 39, 0, { "x" }, {})), 7, true, true, true },
        { std::unique_ptr<qx::Parameter> (qx::createListParameter (-1, "l", "", 0, choices, {})), 8, true, true, false },
        { std::unique_ptr<qx::Parameter> (qx::createEngineListParameter ("el", "", 36, 0, choices, {})), 9, true, true, true },
        { std::unique_ptr<qx::Parameter> (qx::createEngineSyncableParameter (-1, "s", "", 1, 0.5f, "s", 2, 0, { "x" }, 3, false, {})), 10, true, false, true },
        { std::unique_ptr<qx::Parameter> (qx::createStringParameter ("t", "", "hi", {})), 12, false, false, false },
        { std::unique_ptr<qx::Parameter> (qx::createEventParameter (-1, "e", "", 0.0f, {})), 13, false, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.p->getName());
        EXPECT_EQ (c.p->getKind(), c.kind);
        EXPECT_EQ (c.p->hasNormalisedValue(), c.normalised);
        EXPECT_EQ (c.p->hasStates(), c.states);
        EXPECT_EQ (c.p->isEngineParameter(), c.engine);

        // Cloned through the base pointer, so a subclass that did not provide its own clone would
        // show up as a different kind.
        std::unique_ptr<qx::Parameter> copy (c.p->clone());
        EXPECT_EQ (copy->getKind(), c.kind);
    }
}

//==============================================================================
TEST (ParameterXml, ParameterElementErrorsInOrder)
{
    // One parameter serves all the cases. That works because the failing ones must leave 1.5 in
    // place and the case that succeeds comes last.
    auto p = std::unique_ptr<qx::Parameter> (qx::createFloatParameter (-1, "in_level", "In", "dB", 1.5f, {}));

    struct Case
    {
        const char* xml;
        const char* error;
        float valueAfter;
    };
    // The checks run in the order tag, name, presence of the value, then finiteness, and the first
    // failure is the one reported. 1e300 is a finite double but too large for a float, so it is
    // refused like infinity.
    const Case cases[] = {
        { "<param name=\"in_level\" user_value=\"2\"/>", "wrong parameter tag", 1.5f },
        { "<parameter user_value=\"2\"/>", "wrong name: expected \"in_level\", got \"\"", 1.5f },
        { "<parameter name=\"out_level\" user_value=\"2\"/>", "wrong name: expected \"in_level\", got \"out_level\"", 1.5f },
        { "<parameter name=\"in_level\"/>", "missing \"user_value\" attribute", 1.5f },
        { "<parameter name=\"in_level\" user_value=\"nan\"/>", "invalid \"user_value\" attribute: not a finite number", 1.5f },
        { "<parameter name=\"in_level\" user_value=\"inf\"/>", "invalid \"user_value\" attribute: not a finite number", 1.5f },
        { "<parameter name=\"in_level\" user_value=\"-inf\"/>", "invalid \"user_value\" attribute: not a finite number", 1.5f },
        { "<parameter name=\"in_level\" user_value=\"1e300\"/>", "invalid \"user_value\" attribute: not a finite number", 1.5f },
        { "<parameter name=\"in_level\" user_value=\"-6.25\"/>", "", -6.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        auto element = parse (c.xml);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (p->loadXml (*element), juce::String (c.error));
        EXPECT_EQ (p->getPlainValue(), c.valueAfter);
    }
}

TEST (ParameterXml, EveryKindRoundTripsThroughItsElement)
{
    // Needed by the engine continuous and syncable cases, whose normalised side goes through the
    // model.
    ScopedFakeModel model;
    TestEffect source, target;

    qx::ChoiceList choices;
    // The labels differ from the values on purpose: index 1 has value 1 and label "3", so mixing
    // them up would be noticed.
    choices.add (0.0f, "1").add (1.0f, "3").add (2.0f, "4").add (3.0f, "6");

    // Returns the pointer after the effect has taken it over, so that a case can build and
    // register a parameter in one expression.
    auto add = [] (qx::Effect& e, qx::Parameter* p)
    { e.addParameter (p); return p; };

    struct Case
    {
        const char* name;
        // Called once for the source effect and once for the target, which gives two equal
        // parameters in separate owners.
        std::function<qx::Parameter*(qx::Effect&)> make;
        // Moves the source away from its default, because otherwise a load that did nothing would
        // pass.
        std::function<void (qx::Parameter&)> change;
    };
    // The order inside the syncable case matters: 70 is set while the switch is still off and goes
    // to the unsynced member, then syncing directs index 2 to the choice. All three parts thus
    // differ from their defaults. The string case contains quotes and a non-ASCII letter, which
    // have to survive XML escaping and encoding.
    const Case cases[] = {
        { "float", [&] (qx::Effect& e)
          { return add (e, qx::createFloatParameter (-1, "float", "", "Hz", 440.0f, {})); },
          [] (qx::Parameter& p)
          { p.setPlainValue (1234.5f); } },
        { "engine continuous", [&] (qx::Effect& e)
          { return add (e, qx::createEngineContinuousParameter ("ec", "", 0, 0.0f, "dB", {})); },
          [] (qx::Parameter& p)
          { p.setPlainValue (-7.25f); } },
        { "bool", [&] (qx::Effect& e)
          { return add (e, qx::createBoolParameter ("b", "", true, "OFF", "ON", {})); },
          [] (qx::Parameter& p)
          { p.setBoolValue (false); } },
        { "discrete", [&] (qx::Effect& e)
          { return add (e, qx::createEngineDiscreteParameter ("d", "", 39, 0, elevenDivisions(), {})); },
          [] (qx::Parameter& p)
          { p.setIndexValue (7); } },
        { "list", [&] (qx::Effect& e)
          { return add (e, qx::createEngineListParameter ("l", "", 36, 3, choices, {})); },
          [] (qx::Parameter& p)
          { p.setIndexValue (1); } },
        { "syncable", [&] (qx::Effect& e)
          { return add (e, qx::createEngineSyncableParameter (-1, "s", "", 1, 30.0f, "%", 2, 1, { "a", "b", "c" }, 3, false, {})); },
          [] (qx::Parameter& p)
          { p.setPlainValue (70.0f); p.setSynced (true); p.setIndexValue (2); } },
        { "string", [&] (qx::Effect& e)
          { return add (e, qx::createStringParameter ("t", "", "hello", {})); },
          [] (qx::Parameter& p)
          { p.setTextValue ("w\xc3\xb6rld \"quoted\""); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both effects collect the parameters of earlier cases as the loop goes on, so the cases
        // use different parameter names.
        auto* from = c.make (source);
        auto* to = c.make (target);
        c.change (*from);

        std::unique_ptr<juce::XmlElement> element (from->createXml());
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getTagName(), "parameter");

        // Through text, as a state document would go.
        auto reparsed = juce::parseXML (element->toString());
        ASSERT_NE (reparsed, nullptr);
        EXPECT_EQ (to->loadXml (*reparsed), juce::String());

        // The same getters are asked of each kind, even where a kind has little use for one; both
        // sides only have to agree. The comparison is exact, so the text must carry the full float
        // value.
        EXPECT_EQ (to->getPlainValue(), from->getPlainValue());
        EXPECT_EQ (to->getIndexValue(), from->getIndexValue());
        EXPECT_EQ (to->getBoolValue(), from->getBoolValue());
        EXPECT_EQ (to->isSynced(), from->isSynced());
        EXPECT_EQ (to->getTextValue(), from->getTextValue());
        EXPECT_EQ (to->getValueText (true), from->getValueText (true));
    }
}

TEST (ParameterXml, ConstantAndEventWriteNothingAndEventAcceptsAnything)
{
    std::unique_ptr<qx::Parameter> constant (qx::createConstantParameter ("k", 5, 3.0f));
    EXPECT_FALSE (constant->isPersistent());
    EXPECT_EQ (constant->getPlainValue(), 3.0f);
    // Setting a constant is refused and reported as no change.
    EXPECT_FALSE (constant->setPlainValue (4.0f));
    EXPECT_EQ (constant->getEngineIndex(), 5);
    EXPECT_TRUE (constant->getDisplayName().isEmpty());

    std::unique_ptr<qx::Parameter> event (qx::createEventParameter (3, "tap", "Tap", 0.0f, {}));
    EXPECT_EQ (event->getNumber(), 3);
    // Null stands for nothing to save, so code that collects elements must check for it.
    EXPECT_EQ (event->createXml(), nullptr);
    EXPECT_TRUE (event->setPlainValue (1.0f));
    // The setters return whether the value changed, so repeating the same value gives false.
    EXPECT_FALSE (event->setPlainValue (1.0f));
    auto junk = parse ("<anything/>");
    // Loading an event succeeds with any element and leaves its value alone.
    EXPECT_EQ (event->loadXml (*junk), juce::String());
    EXPECT_EQ (event->getPlainValue(), 1.0f);
}

TEST (ParameterXml, StringErrors)
{
    std::unique_ptr<qx::Parameter> p (qx::createStringParameter ("t", "", "keep", {}));
    // The name is checked before the value. This kind reads "value", where the numeric ones read
    // "user_value".
    EXPECT_EQ (p->loadXml (*parse ("<x name=\"u\" value=\"v\"/>")), "wrong name: expected \"t\", got \"u\"");
    EXPECT_EQ (p->loadXml (*parse ("<x name=\"t\"/>")), "missing \"value\" attribute");
    EXPECT_EQ (p->getTextValue(), "keep");
    // No tag test for the string kind.
    EXPECT_EQ (p->loadXml (*parse ("<x name=\"t\" value=\"new\"/>")), juce::String());
    EXPECT_EQ (p->getTextValue(), "new");
}

//==============================================================================
TEST (EngineContinuousParameter, NormalisedSideNeedsTheOwnersModel)
{
    ScopedFakeModel model;
    auto* p = qx::createEngineContinuousParameter ("in_level", "In Level", 0, 0.0f, "dB", {});
    // Without an owner there is no type number to ask the model about, so -1 marks the normalised
    // value as unavailable.
    EXPECT_EQ (p->getNormalisedValue(), -1.0f);
    EXPECT_EQ (p->getDefaultNormalisedValue(), -1.0f);

    TestEffect effect;
    effect.addParameter (p);
    // Adoption alone makes the normalised side available: 0 dB sits at 28 / 46 of the range -28 to
    // 18.
    EXPECT_NEAR (p->getDefaultNormalisedValue(), 28.0f / 46.0f, 1e-6);
    EXPECT_NEAR (p->getNormalisedValue(), 28.0f / 46.0f, 1e-6);
    EXPECT_EQ (p->getPlainValue(), 0.0f);

    // Out of the model's range: the raw plain value stays, the normalised one is clamped.
    EXPECT_TRUE (p->setPlainValue (40.0f));
    EXPECT_EQ (p->getPlainValue(), 40.0f);
    EXPECT_EQ (p->getNormalisedValue(), 1.0f);
    // A plain value that normalises to the same position reports no change.
    EXPECT_FALSE (p->setPlainValue (50.0f));
    // The return value describes the normalised position and not storage: false came back, yet the
    // plain value went from 40 to 50.
    EXPECT_EQ (p->getPlainValue(), 50.0f);

    EXPECT_TRUE (p->setNormalisedValue (0.5f));
    EXPECT_FALSE (p->setNormalisedValue (0.5f));
    // Halfway through the range is -28 + 46 * 0.5 = -5.
    EXPECT_FLOAT_EQ (p->getPlainValue(), -5.0f);
    EXPECT_FALSE (p->setNormalisedValue (0.5000005f)); // within the 1e-6 tolerance

    // NaN and infinity are turned away before anything is stored, as the two checks after them
    // confirm.
    EXPECT_FALSE (p->setNormalisedValue (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (p->setPlainValue (std::numeric_limits<float>::infinity()));
    // The tolerance leaves room for the 0.5000005 above: if stored, it would shift the plain value
    // by about 0.00002 dB.
    EXPECT_NEAR (p->getPlainValue(), -5.0f, 1e-4);
    EXPECT_NEAR (p->getNormalisedValue(), 0.5f, 1e-6);
}

TEST (EngineContinuousParameter, IdentityStandsInUntilTheModelIsInstalled)
{
    // Clears the shared converter explicitly, so this test does not depend on what ran before it.
    qx::ModelParameterConverter::reset();
    TestEffect effect;
    auto* p = qx::createEngineContinuousParameter ("x", "", 1, 0.25f, "%", {});
    effect.addParameter (p);
    // The identity leaves 0.25 as it is. The fake model's row 1 would have divided it by 100 and
    // given 0.0025.
    EXPECT_EQ (p->getDefaultNormalisedValue(), 0.25f);
    EXPECT_TRUE (p->setNormalisedValue (0.75f));
    EXPECT_EQ (p->getPlainValue(), 0.75f);
}

//==============================================================================
TEST (BoolParameter, ConversionsAndTexts)
{
    std::unique_ptr<qx::Parameter> p (qx::createBoolParameter ("b", "B", false, "OFF", "ON", {}));
    // The switching point is 0.5 and belongs to the on side. 0.7 is therefore no change, while
    // 0.49 turns it off.
    EXPECT_TRUE (p->setNormalisedValue (0.5f));
    EXPECT_TRUE (p->getBoolValue());
    EXPECT_FALSE (p->setNormalisedValue (0.7f));
    EXPECT_TRUE (p->setPlainValue (0.49f));
    EXPECT_FALSE (p->getBoolValue());
    // An index other than 0 means on and is stored as 1, not as the number given.
    EXPECT_TRUE (p->setIndexValue (7));
    EXPECT_EQ (p->getIndexValue(), 1);
    EXPECT_EQ (p->getNormalisedValue(), 1.0f);
    EXPECT_EQ (p->getValueText (true), "ON");
    EXPECT_EQ (p->getStateText (1), "ON");
    EXPECT_EQ (p->getStateText (0), "OFF");
    // Looking up a text follows another rule than setting an index: state 5 gives the off text,
    // although setting index 7 switched the parameter on.
    EXPECT_EQ (p->getStateText (5), "OFF");
    EXPECT_EQ (p->getStateTexts(), juce::StringArray ({ "OFF", "ON" }));
    EXPECT_EQ (p->getDefaultPlainValue(), 0.0f);
    EXPECT_FALSE (p->getDefaultBoolValue());
}

TEST (DiscreteParameter, StepsAndClamping)
{
    // With 11 states the index is the normalised value times 10, rounded to the nearest whole
    // number.
    std::unique_ptr<qx::Parameter> p (qx::createDiscreteParameter (-1, "d", "", 0, elevenDivisions(), {}));

    struct Case
    {
        const char* name;
        // A function, because the cases go through three different setters.
        std::function<bool (qx::Parameter&)> set;
        int index;
    };
    // Worked values: 0.96 * 10 = 9.6 gives 10, 0.04 * 10 = 0.4 gives 0, and 0.05 * 10 = 0.5 rounds
    // up to 1. Plain values round the same way, 3.4 to 3 and 3.5 to 4. The huge ones show that
    // clamping has to happen before the conversion to int, since converting a float outside the
    // int range is undefined in C++.
    const Case cases[] = {
        { "normalised 0.96 rounds to 10", [] (qx::Parameter& q)
          { return q.setNormalisedValue (0.96f); },
          10 },
        { "normalised 0.04 rounds to 0", [] (qx::Parameter& q)
          { return q.setNormalisedValue (0.04f); },
          0 },
        { "normalised 0.05 rounds to 1", [] (qx::Parameter& q)
          { return q.setNormalisedValue (0.05f); },
          1 },
        { "plain 3.4", [] (qx::Parameter& q)
          { return q.setPlainValue (3.4f); },
          3 },
        { "plain 3.5", [] (qx::Parameter& q)
          { return q.setPlainValue (3.5f); },
          4 },
        { "index 6", [] (qx::Parameter& q)
          { return q.setIndexValue (6); },
          6 },
        { "index above the states clamps", [] (qx::Parameter& q)
          { return q.setIndexValue (99); },
          10 },
        { "negative index clamps", [] (qx::Parameter& q)
          { return q.setIndexValue (-3); },
          0 },
        { "normalised above 1 clamps", [] (qx::Parameter& q)
          { return q.setNormalisedValue (1.7f); },
          10 },
        { "normalised below 0 clamps", [] (qx::Parameter& q)
          { return q.setNormalisedValue (-2.0f); },
          0 },
        { "huge plain clamps", [] (qx::Parameter& q)
          { return q.setPlainValue (3.0e38f); },
          10 },
        { "huge negative plain clamps", [] (qx::Parameter& q)
          { return q.setPlainValue (-3.0e38f); },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No case expects 5, so a setter that did nothing would fail.
        p->setIndexValue (5);
        c.set (*p);
        EXPECT_EQ (p->getIndexValue(), c.index);
        EXPECT_EQ (p->getPlainValue(), (float) c.index);
        EXPECT_FALSE (p->getValueText (false).isEmpty());
    }

    p->setIndexValue (5);
    // Not clamped like the huge finite values: NaN and infinity are refused and index 5 stays.
    EXPECT_FALSE (p->setNormalisedValue (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (p->setPlainValue (std::numeric_limits<float>::infinity()));
    EXPECT_EQ (p->getIndexValue(), 5);
    EXPECT_FLOAT_EQ (p->getNormalisedValue(), 0.5f);
    EXPECT_EQ (p->getNumStates(), 11);
    // Texts outside the table are empty, unlike the bool kind, which falls back to its off text.
    EXPECT_EQ (p->getStateText (11), juce::String());
    EXPECT_EQ (p->getStateText (-1), juce::String());

    // A damaged state naming index 42 lands on the last state.
    EXPECT_EQ (p->loadXml (*parse ("<parameter name=\"d\" user_value=\"42\"/>")), juce::String());
    EXPECT_EQ (p->getIndexValue(), 10);
    EXPECT_EQ (p->getValueText (false), juce::String ("1/2 \xc2\xb7"));
}

TEST (DiscreteParameter, OneStateSitsInTheMiddle)
{
    // With one state there are no steps, and index / (count - 1) would divide by zero. The
    // normalised value is fixed at 0.5 instead, whatever is set.
    std::unique_ptr<qx::Parameter> p (qx::createDiscreteParameter (-1, "d", "", 0, { "only" }, {}));
    for (auto n : { 0.0f, 0.3f, 1.0f })
    {
        p->setNormalisedValue (n);
        EXPECT_EQ (p->getIndexValue(), 0);
        EXPECT_EQ (p->getNormalisedValue(), 0.5f);
    }
    EXPECT_EQ (p->getDefaultNormalisedValue(), 0.5f);
}

TEST (ListParameter, NearestStateAndTies)
{
    struct Case
    {
        const char* name;
        // The plain value of each state, by index. They need not be sorted or distinct, as the
        // last case shows.
        std::vector<float> values;
        float plain;
        int index;
    };
    // The state with the smallest distance to the plain value wins. For 15 in { 0, 10, 20, 10 }
    // the distances are 15, 5, 5 and 5, so the last of the equals, state 3, is taken. State 0 is
    // the exception to that: for 1 in { 0, 2, 4 } states 0 and 1 are both 1 away and state 0 is
    // kept.
    const Case cases[] = {
        { "tie between 1 and 2: the higher wins", { 0, 1, 2, 3 }, 1.5f, 2 },
        { "tie with state 0: state 0 wins", { 0, 2, 4 }, 1.0f, 0 },
        { "exact value", { 0, 2, 4 }, 4.0f, 2 },
        { "beyond the last value", { 0, 2, 4 }, 100.0f, 2 },
        { "below the first value", { 5, 6, 7 }, -3.0f, 0 },
        { "three-way tie of later states: highest wins", { 0, 10, 20, 10 }, 15.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qx::ChoiceList choices;
        for (size_t i = 0; i < c.values.size(); ++i)
            choices.add (c.values[i], juce::String ((int) i));

        std::unique_ptr<qx::Parameter> p (qx::createListParameter (-1, "l", "", 1, choices, {}));
        p->setPlainValue (c.plain);
        EXPECT_EQ (p->getIndexValue(), c.index);
        // The plain value reads back as the chosen state's value, not the one passed in: 1.5
        // becomes 2 in the first case.
        EXPECT_EQ (p->getPlainValue(), c.values[(size_t) c.index]);
    }
}

TEST (ListParameter, OutOfRangeIndicesStayInsideTheTable)
{
    qx::ChoiceList choices;
    choices.add (0.0f, "Mono").add (1.0f, "Cross").add (2.0f, "Verb");
    // The default index 7 lies beyond the three states and is clamped to 2 on construction, so the
    // default plain value can be read from the table.
    std::unique_ptr<qx::Parameter> p (qx::createEngineListParameter ("m", "", 37, 7, choices, {}));

    EXPECT_EQ (p->getDefaultIndexValue(), 2);
    EXPECT_EQ (p->getDefaultPlainValue(), 2.0f);
    p->setIndexValue (1000);
    EXPECT_EQ (p->getPlainValue(), 2.0f);
    EXPECT_EQ (p->getValueText (false), "Verb");
    p->setIndexValue (-1000);
    EXPECT_EQ (p->getPlainValue(), 0.0f);
    EXPECT_EQ (p->getValueText (false), "Mono");
    // 0.5 * 2 = 1, the middle state.
    p->setNormalisedValue (0.5f);
    EXPECT_EQ (p->getValueText (false), "Cross");
}

//==============================================================================
TEST (FloatParameter, ValueTexts)
{
    struct Case
    {
        const char* unit;
        float v;
        // The normalised position, with -1 where there is none. Some units choose a word from it
        // instead of from the plain value.
        float n;
        bool withUnit;
        const char* text;
    };
    // The general form keeps about three significant digits: 0.5 Hz is "0.500", 440 Hz is "440".
    // Asking for the unit can also rescale: 12000 Hz becomes "12.0 kHz" and 0.25 s becomes "250
    // ms", but without the unit they stay "12000" and "0.250". For "Qs" a position of 0 gives
    // "Shelf" whatever the plain value is, and -1 falls back to the number. "%LR" shows the side
    // as a letter, so without the unit -30 is just "30.0".
    const Case cases[] = {
        { "dB", -1000.0f, -1, true, "-oo" },
        { "dB", -1000.0f, -1, false, "-oo" },
        { "dB", -6.27f, -1, true, "-6.3 dB" },
        { "dB", -6.27f, -1, false, "-6.3" },
        { "dB-off", -1000.0f, -1, true, "Off" },
        { "dB-off", 3.0f, -1, true, "3.0 dB" },
        { "dB-2digit", -0.5f, -1, false, "-0.50" },
        { "dB-2digit", 12.4f, -1, false, "12" },
        { "dB-2digit", 0.0f, -1, true, "0.0 dB" },
        { "dB-3digit", -5.0f, -1, true, "-5.00 dB" },
        { "dB-3digit", -2000.0f, -1, true, "-oo" },
        { "Hz", 12000.0f, -1, false, "12000" },
        { "Hz", 12000.0f, -1, true, "12.0 kHz" },
        { "Hz", 0.0f, -1, true, "0.0 Hz" },
        { "Hz", 440.0f, -1, true, "440 Hz" },
        { "Hz", 4400.0f, -1, true, "4.40 kHz" },
        { "Hz", 0.5f, -1, true, "0.500 Hz" },
        { "s", 0.25f, -1, true, "250 ms" },
        { "s", 0.25f, -1, false, "0.250" },
        { "s", 1.5f, -1, true, "1.50 s" },
        { "s", 0.005f, -1, true, "5.00 ms" },
        { "s", 0.05f, -1, true, "50.0 ms" },
        { "s", 2500.0f, -1, true, "2500 s" },
        { "Qs", 0.7f, 0.0f, true, "Shelf" },
        { "Qs", 0.7071f, 0.3f, true, "0.71" },
        { "Qs", 0.7071f, -1, true, "0.71" },
        { "Qxl", 1.0f, 0.0f, true, "L-Shelf" },
        { "Qxl", 1.0f, 1.0f, true, "HPF" },
        { "Qxh", 1.0f, 0.0f, true, "H-Shelf" },
        { "Qxh", 1.0f, 1.0f, true, "LPF" },
        { "Qxh", 2.5f, 0.5f, true, "2.50" },
        { "dB-clip", 0.5f, -1, true, "Off" },
        { "dB-clip", -3.0f, -1, true, "-3.0 dB" },
        { "dB-clip", -3.0f, -1, false, "-3.0" },
        { "+%", 0.0f, -1, true, "Original" },
        { "+%", 12.4f, -1, true, "+12 %" },
        { "+%", -3.0f, -1, true, "-3 %" },
        { "%LR", -30.0f, -1, true, "L 30.0" },
        { "%LR", 30.0f, -1, true, "R 30.0" },
        { "%LR", 0.0f, -1, true, "0" },
        { "%LR", -30.0f, -1, false, "30.0" },
        { "slks-ratio", 12.0f, -1, true, "Limit" },
        { "slks-ratio", 4.0f, -1, true, "4.0:1" },
        { "dbx160-ratio", 25.0f, -1, true, "-6.7:1" },
        { "dbx160-ratio", 20.5f, -1, true, "Limit" },
        { "dbx160-ratio", 4.0f, -1, true, "4.0:1" },
        { "volts", 1.23f, -1, true, "1.2 V" },
        { "volts", 1.23f, -1, false, "1.2" },
        { "%", 25.0f, -1, true, "25.0 %" },
        { "%", 100.0f, -1, true, "100 %" },
        { "", 3.14159f, -1, true, "3.14" },
        { "", 250.5f, -1, true, "250" }, // integers round ties to even
        { "", 251.5f, -1, true, "252" },
        { "", -0.25f, -1, true, "-0.250" },
        { "", 12345.0f, -1, true, "12345" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.unit) + " " + juce::String (c.v) + (c.withUnit ? " with unit" : ""));
        // The formatter is static, so these cases need neither a parameter nor a model and can
        // pair any value with any position.
        EXPECT_EQ (qx::FloatParameter::formatValueText (c.unit, c.v, c.n, c.withUnit), juce::String::fromUTF8 (c.text));
    }

    // Far beyond the int64 range the integer form still writes plain digits.
    const auto huge = qx::FloatParameter::formatValueText ({}, 3.0e38f, -1, true);
    // A number between 1e38 and 1e39 has 39 digits, and the digit check rules out a sign, a point
    // or an exponent.
    EXPECT_EQ (huge.length(), 39);
    EXPECT_TRUE (huge.containsOnly ("0123456789"));
}

TEST (FloatParameter, ValueTextOfTheParameterUsesItsUnitAndNormalisedPosition)
{
    ScopedFakeModel model;
    TestEffect effect;
    auto* f = qx::createFloatParameter (-1, "f", "", "Hz", 12000.0f, {});
    // Uses model row 1, which runs from 0 to 100, so the plain value 0 has the normalised position
    // 0 and selects the word form.
    auto* q = qx::createEngineContinuousParameter ("q", "", 1, 0.0f, "Qs", {});
    effect.addParameter (f);
    effect.addParameter (q);

    EXPECT_EQ (f->getValueText (true), "12.0 kHz");
    EXPECT_EQ (f->getValueText (false), "12000");
    EXPECT_EQ (f->getUnit(), "Hz");
    EXPECT_EQ (q->getValueText (true), "Shelf"); // normalised 0
    q->setPlainValue (50.0f);
    // 50 / 100 is position 0.5, away from the shelf end, so the number is shown.
    EXPECT_EQ (q->getValueText (true), "50.00");
    EXPECT_FALSE (f->setPlainValue (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (f->getPlainValue(), 12000.0f);
}

//==============================================================================
TEST (EngineSyncableParameter, SyncSwitchChoosesTheMember)
{
    ScopedFakeModel model;
    TestEffect effect;
    // Starts unsynced, with 25 % on model row 1 and index 1 of three choices. One parameter holds
    // both values, and its switch decides which of them the common getters and setters reach.
    auto* p = qx::createEngineSyncableParameter (-1, "rate", "Rate", 1, 25.0f, "%", 2, 1, { "1/4", "1/8", "1/16" }, 3, false, {});
    effect.addParameter (p);
    // The members are not reachable through the base class, and the factory above makes the cast
    // valid.
    auto& sync = static_cast<qx::EngineSyncableParameter&> (*p);

    // Adoption has to be passed on to this member, because it finds its model through its own
    // owner.
    EXPECT_EQ (sync.getUnsyncedValue().getOwner(), &effect);
    EXPECT_EQ (sync.getSyncSwitch().getValueText (false), "Not synced");
    EXPECT_FALSE (p->isSynced());
    EXPECT_FALSE (p->hasStates());
    // The unsynced member answers: 25 of 0 to 100.
    EXPECT_FLOAT_EQ (p->getNormalisedValue(), 0.25f);
    EXPECT_EQ (p->getValueText (true), "25.0 %");

    EXPECT_TRUE (p->setSynced (true));
    EXPECT_TRUE (p->isSynced());
    EXPECT_TRUE (p->hasStates());
    EXPECT_EQ (p->getNumStates(), 3);
    EXPECT_EQ (p->getValueText (true), "1/8");
    // Now the choice answers: index 1 of three states is 1 / 2. The same call gave 0.25 before the
    // switch, so a cached normalised value is out of date after syncing.
    EXPECT_FLOAT_EQ (p->getNormalisedValue(), 0.5f);
    EXPECT_EQ (sync.getSyncSwitch().getValueText (false), "Synced");

    p->setIndexValue (2);
    EXPECT_EQ (p->getValueText (true), "1/16");
    // The index went to the synced member, and the value waiting behind the switch is kept.
    EXPECT_FLOAT_EQ (sync.getUnsyncedValue().getPlainValue(), 25.0f);

    std::unique_ptr<juce::XmlElement> xml (p->createXml());
    // Both values and the switch are written whichever is active, so a saved state can be switched
    // back later without loss.
    EXPECT_EQ (xml->getDoubleAttribute ("unsynced_user_value"), 25.0);
    EXPECT_EQ (xml->getDoubleAttribute ("synced_user_value"), 2.0);
    EXPECT_EQ (xml->getDoubleAttribute ("sync_user_value"), 1.0);

    // The clone owns its own members.
    std::unique_ptr<qx::Parameter> copy (p->clone());
    // If the copy shared the choice with the original, this would change the original's index from
    // 2 to 0.
    copy->setIndexValue (0);
    EXPECT_EQ (p->getIndexValue(), 2);
    EXPECT_TRUE (copy->isSynced());
}

TEST (EngineSyncableParameter, DamagedElementsChangeNoMember)
{
    ScopedFakeModel model;
    TestEffect effect;
    auto* p = qx::createEngineSyncableParameter (-1, "rate", "Rate", 1, 25.0f, "%", 2, 1, { "1/4", "1/8", "1/16" }, 3, false, {});
    effect.addParameter (p);
    auto& sync = static_cast<qx::EngineSyncableParameter&> (*p);

    struct Case
    {
        const char* xml;
        const char* error;
    };
    // The last case is the telling one: its first two attributes are valid and would change the
    // members, but the bad third one must still leave them alone. So the attributes are checked
    // before any of them is applied.
    const Case cases[] = {
        { "<parameter name=\"other\" unsynced_user_value=\"1\" synced_user_value=\"0\" sync_user_value=\"1\"/>",
          "wrong name: expected \"rate\", got \"other\"" },
        { "<parameter name=\"rate\" synced_user_value=\"0\" sync_user_value=\"1\"/>",
          "missing \"unsynced_user_value\" attribute for parameter rate" },
        { "<parameter name=\"rate\" unsynced_user_value=\"1\" sync_user_value=\"1\"/>",
          "missing \"synced_user_value\" attribute for parameter rate" },
        { "<parameter name=\"rate\" unsynced_user_value=\"1\" synced_user_value=\"0\"/>",
          "missing \"sync_user_value\" attribute for parameter rate" },
        { "<parameter name=\"rate\" unsynced_user_value=\"1\" synced_user_value=\"0\" sync_user_value=\"nan\"/>",
          "invalid \"sync_user_value\" attribute for parameter rate: not a finite number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        EXPECT_EQ (p->loadXml (*parse (c.xml)), juce::String (c.error));
        // The same parameter is reused for all the cases, which works because each of them must
        // leave it at 25, index 1 and unsynced.
        EXPECT_FLOAT_EQ (sync.getUnsyncedValue().getPlainValue(), 25.0f);
        EXPECT_EQ (sync.getSyncedValue().getIndexValue(), 1);
        EXPECT_FALSE (p->isSynced());
    }

    // The tag is "any" here and loading still succeeds: like the string kind, this one checks the
    // name and not the tag. The three values then arrive together, and both members are updated
    // although just one is active.
    EXPECT_EQ (p->loadXml (*parse ("<any name=\"rate\" unsynced_user_value=\"60\" synced_user_value=\"2\" sync_user_value=\"1\"/>")),
               juce::String());
    EXPECT_FLOAT_EQ (sync.getUnsyncedValue().getPlainValue(), 60.0f);
    EXPECT_EQ (sync.getSyncedValue().getIndexValue(), 2);
    EXPECT_TRUE (p->isSynced());
}
