/*
 * Builds effects in a catalog, takes copies out of it and fills those copies from XML, checking
 * each step. Raw parameters are handed to an effect, the effect is handed to a catalog, and the
 * tests then mostly work on clones held in unique_ptr, so the catalog's own effect acts as a
 * template that must stay unchanged. The cloning, writing and loading tests share one
 * four-parameter catalog layout, while the last two build their own for duplicate names and for
 * parameter numbers. Setup follows one order: effect settings first, then its parameters, then
 * addEffect.
 */
#include "framework/parameters/PluginCatalog.h"
#include "framework/parameters/ParameterFactories.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A small catalog: a power switch (quiet), a float, a constant and a bool. */
    struct SmallCatalog : qx::PluginCatalog
    {
        // The order of the addParameter calls matters to the tests: power is 0, gain 1, k 2 and
        // link 3, both for getParameter and in the XML. The pointers made here are handed over and
        // not deleted by the tests.
        SmallCatalog()
        {
            auto* effect = new CatalogEffect ("PW_SMALL", "Small", 3, {});
            auto* power = qx::createEngineBoolParameter ("power", "Power", 10000, true, "Off", "On", {});
            // Has to come before addParameter, because the builder setters no longer take effect
            // once a parameter has an owner.
            power->setQuiet();
            effect->addParameter (power);
            effect->addParameter (qx::createFloatParameter (-1, "gain", "Gain", "dB", -3.0f, {}));
            // Engine index 7 and plain value 1. Being a constant, it is left out when XML is
            // written and skipped by a load with options 0.
            effect->addParameter (qx::createConstantParameter ("k", 7, 1.0f));
            effect->addParameter (qx::createBoolParameter ("link", "Link", true, "OFF", "ON", {}));
            addEffect (effect);
        }
    };

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        // Gives null when the text is not well-formed XML; otherwise the caller owns the element.
        return juce::parseXML (text);
    }
}

TEST (PluginCatalog, CreateEffectClonesAndUnknownIdsGiveNull)
{
    SmallCatalog catalog;
    // An unknown id, the empty one included, yields null instead of an empty effect, so callers
    // have to test the result.
    EXPECT_EQ (catalog.createEffect ("PW_OTHER"), nullptr);
    EXPECT_EQ (catalog.createEffect (""), nullptr);
    EXPECT_TRUE (catalog.hasEffectWithId ("PW_SMALL"));
    // Ids are matched with regard to case.
    EXPECT_FALSE (catalog.hasEffectWithId ("pw_small"));

    std::unique_ptr<qx::Effect> copy (catalog.createEffect ("PW_SMALL"));
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getId(), "PW_SMALL");
    EXPECT_EQ (copy->getName(), "Small");
    EXPECT_EQ (copy->getTypeNumber(), 3);
    // An assertion rather than an expectation, since the loop below indexes 0 to 3 without a
    // further check.
    ASSERT_EQ (copy->getNumParameters(), 4);

    const char* names[] = { "power", "gain", "k", "link" };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (names[i]);
        auto* p = copy->getParameter (i);
        EXPECT_EQ (p->getName(), names[i]);
        // Together these checks show a deep copy: the parameter belongs to the clone, lookup by
        // name and by position reach the same object, and that object is not the catalog's.
        EXPECT_EQ (p->getOwner(), copy.get());
        EXPECT_EQ (copy->findParameter (names[i]), p);
        EXPECT_NE (p, catalog.findParameter ("PW_SMALL", names[i]));
    }

    EXPECT_TRUE (copy->findParameter ("power")->isQuiet());
    EXPECT_EQ (copy->findParameter ("gain")->getPlainValue(), -3.0f);
}

TEST (PluginCatalog, CopiesAreIndependentOfTheCatalogAndOfEachOther)
{
    SmallCatalog catalog;
    std::unique_ptr<qx::Effect> a (catalog.createEffect ("PW_SMALL"));
    std::unique_ptr<qx::Effect> b (catalog.createEffect ("PW_SMALL"));

    // Both changes move away from the defaults of -3 and true, so a value shared with b or the
    // catalog would show up below.
    a->findParameter ("gain")->setPlainValue (6.0f);
    a->findParameter ("link")->setBoolValue (false);

    EXPECT_EQ (b->findParameter ("gain")->getPlainValue(), -3.0f);
    EXPECT_TRUE (b->findParameter ("link")->getBoolValue());
    EXPECT_EQ (catalog.findParameter ("PW_SMALL", "gain")->getPlainValue(), -3.0f);

    // A copy of a copy carries the copy's values; the groups are shared, not grown.
    std::unique_ptr<qx::Effect> c (a->clone());
    // Cloning takes the current value: a default-based copy would give -3 here instead of 6.
    EXPECT_EQ (c->findParameter ("gain")->getPlainValue(), 6.0f);
    EXPECT_EQ (c->getNumGroups(), 1);
    // Names are listed in the group as parameters are added. A clone that listed its own again
    // would leave eight entries after one copy.
    EXPECT_EQ (c->getGroup ({}).parameterNames, juce::StringArray ({ "power", "gain", "k", "link" }));
    // Compares addresses, not contents: the copy of a copy still refers to the very group record
    // of the catalog's effect.
    EXPECT_EQ (&c->getGroup ({}), &catalog.getEffect ("PW_SMALL").getGroup ({}));

    // Copies outlive nothing they need: deleting them leaves the catalog whole.
    a.reset();
    c.reset();
    std::unique_ptr<qx::Effect> d (catalog.createEffect ("PW_SMALL"));
    EXPECT_EQ (d->getNumParameters(), 4);
}

TEST (Effect, XmlWritesPersistentParametersOnly)
{
    SmallCatalog catalog;
    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_SMALL"));
    std::unique_ptr<juce::XmlElement> xml (effect->createXml());

    EXPECT_EQ (xml->getTagName(), "effect");
    EXPECT_EQ (xml->getStringAttribute ("id"), "PW_SMALL");
    auto* list = xml->getChildByName ("parameters");
    ASSERT_NE (list, nullptr);
    // Asserted because the children are read by position next. With k left out, link moves from
    // parameter index 3 to child index 2.
    ASSERT_EQ (list->getNumChildElements(), 3); // the constant is not persistent
    EXPECT_EQ (list->getChildElement (0)->getStringAttribute ("name"), "power");
    EXPECT_EQ (list->getChildElement (1)->getStringAttribute ("name"), "gain");
    EXPECT_EQ (list->getChildElement (2)->getStringAttribute ("name"), "link");
    EXPECT_EQ (list->getChildElement (1)->getDoubleAttribute ("user_value"), -3.0);
}

// Each case loads one XML text into a new clone whose values start at power on, gain -3, k 1 and
// link on. An expected value that differs from these must have come from the XML.
TEST (Effect, LoadXmlCases)
{
    SmallCatalog catalog;

    struct Case
    {
        const char* name;
        const char* xml;
        // Bit flags. With 1 the quiet power switch is passed over while gain still loads; with 4,
        // which is bit 2, constants are read as well.
        int options;
        // The exact text returned by loadXml, empty on success. An error does not undo parameters
        // that were loaded before it.
        const char* error;
        bool power;
        float gain;
        float k;
        bool link;
    };

    // The id is compared before any parameter is read, so the PW_OTHER case keeps gain at -3
    // although its XML holds 2.5. In the nameless-child case gain has already become 1 when
    // loading stops, and link, which comes later, stays on. The last case omits user_value on
    // purpose: the error proves that the constant was visited, which its unchanged value could not
    // show.
    const Case cases[] = {
        { "full mode loads the quiet power switch",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"power\" user_value=\"0\"/>"
          "<parameter name=\"gain\" user_value=\"2.5\"/></parameters></effect>",
          0, "", false, 2.5f, 1.0f, true },
        { "setup-only mode leaves the power switch alone",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"power\" user_value=\"0\"/>"
          "<parameter name=\"gain\" user_value=\"2.5\"/></parameters></effect>",
          1, "", true, 2.5f, 1.0f, true },
        { "another effect's id fails with a trailing blank",
          "<effect id=\"PW_OTHER\"><parameters><parameter name=\"gain\" user_value=\"2.5\"/></parameters></effect>", 0,
          "Mismatching class id: \"PW_SMALL\" expected, got \"PW_OTHER\" instead ", true, -3.0f, 1.0f, true },
        { "a missing id fails too",
          "<effect/>", 0, "Mismatching class id: \"PW_SMALL\" expected, got \"\" instead ", true, -3.0f, 1.0f, true },
        { "no parameters element loads and changes nothing",
          "<effect id=\"PW_SMALL\"/>", 0, "", true, -3.0f, 1.0f, true },
        { "an unknown name is skipped, the next one still loads",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"nothing\" user_value=\"9\"/>"
          "<parameter name=\"link\" user_value=\"0\"/></parameters></effect>",
          0, "", true, -3.0f, 1.0f, false },
        { "other tags inside parameters are ignored",
          "<effect id=\"PW_SMALL\"><parameters><other name=\"gain\" user_value=\"9\"/></parameters></effect>", 0, "",
          true, -3.0f, 1.0f, true },
        { "a child without name stops; the ones before keep their values",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"gain\" user_value=\"1\"/><parameter user_value=\"0\"/>"
          "<parameter name=\"link\" user_value=\"0\"/></parameters></effect>",
          0,
          "Parameter is missing its \"name\" attribute, which is required", true, 1.0f, 1.0f, true },
        { "a failing parameter's text is returned",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"gain\"/></parameters></effect>", 0,
          "missing \"user_value\" attribute", true, -3.0f, 1.0f, true },
        { "a non-finite value is a load error",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"gain\" user_value=\"nan\"/></parameters></effect>", 0,
          "invalid \"user_value\" attribute: not a finite number", true, -3.0f, 1.0f, true },
        { "constants are skipped without option bit 2",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"k\" user_value=\"5\"/></parameters></effect>", 0, "",
          true, -3.0f, 1.0f, true },
        { "constants are read with option bit 2 (and stay constant)",
          "<effect id=\"PW_SMALL\"><parameters><parameter name=\"k\"/></parameters></effect>", 4,
          "missing \"user_value\" attribute", true, -3.0f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new clone for each case keeps a partial load from leaking into the next one.
        std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_SMALL"));
        auto element = parse (c.xml);
        // On failure this leaves the whole test, so the remaining cases would not run.
        ASSERT_NE (element, nullptr);

        const auto error = effect->loadXml (*element, c.options);
        EXPECT_EQ (error, juce::String (c.error));
        EXPECT_EQ (effect->findParameter ("power")->getBoolValue(), c.power);
        EXPECT_EQ (effect->findParameter ("gain")->getPlainValue(), c.gain);
        EXPECT_EQ (effect->findParameter ("k")->getPlainValue(), c.k);
        EXPECT_EQ (effect->findParameter ("link")->getBoolValue(), c.link);
    }

    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_SMALL"));
    // The temporary element lives until the end of this statement, which is long enough because
    // the result is kept in a String of its own.
    const juce::String mismatch = effect->loadXml (*parse ("<effect id=\"X\"/>"), 0);
    EXPECT_EQ (mismatch.getLastCharacter(), ' ');
}

TEST (Effect, TwoParametersOfOneNameBothStayAndTheLastIsFound)
{
    qx::PluginCatalog catalog;
    // A type number of -1 means that the effect has none, as hasTypeNumber confirms below.
    auto* effect = new qx::PluginCatalog::CatalogEffect ("PW_DUP", "Dup", -1, {});
    auto* first = qx::createFloatParameter (-1, "x", "First", {}, 1.0f, {});
    auto* second = qx::createFloatParameter (-1, "x", "Second", {}, 2.0f, {});
    effect->addParameter (first);
    effect->addParameter (second);
    catalog.addEffect (effect);

    EXPECT_FALSE (effect->hasTypeNumber());
    // The name lookup is replaced by the later parameter while the positional list keeps both, so
    // the first one is still counted and written to XML.
    EXPECT_EQ (effect->findParameter ("x"), second);
    EXPECT_EQ (effect->getNumParameters(), 2);

    std::unique_ptr<juce::XmlElement> xml (effect->createXml());
    EXPECT_EQ (xml->getChildByName ("parameters")->getNumChildElements(), 2);

    std::unique_ptr<qx::Effect> copy (catalog.createEffect ("PW_DUP"));
    // The rule that the last one wins holds in the clone too.
    EXPECT_EQ (copy->findParameter ("x")->getDisplayName(), "Second");
}

TEST (PluginCatalog, NumbersCategoriesAndRemoval)
{
    qx::PluginCatalog catalog (juce::StringArray { "Delays", "Filters" });
    // Two named categories plus an unnamed one at index 2, whose key is the empty string.
    EXPECT_EQ (catalog.getNumCategories(), 3);
    EXPECT_EQ (catalog.getCategoryKey (2), juce::String());
    // With no numbers registered the maximum is -1.
    EXPECT_EQ (catalog.getMaxNumber(), -1);

    auto* effect = new qx::PluginCatalog::CatalogEffect ("PW_N", "N", 1, "Delays");
    // The offset is added to the parameters' own numbers: a becomes 2 + 100 = 102 and c becomes 5
    // + 100 = 105. The bare number 2 is therefore unknown to the catalog.
    effect->setNumberOffset (100);
    effect->addGroup ("main", "Main");
    effect->addParameter (qx::createFloatParameter (2, "a", "A", {}, 0.5f, "main"));
    effect->addParameter (qx::createFloatParameter (-1, "b", "B", {}, 0.5f, "main"));
    effect->addParameter (qx::createListParameter (5, "c", "C", 0, qx::ChoiceList().add (0, "x").add (1, "y"), {}));
    catalog.addEffect (effect);

    // c was added with an empty group key, so it does not appear in this group.
    EXPECT_EQ (effect->getGroup ("main").parameterNames, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (catalog.getCategory ("Delays").effectIds, juce::StringArray ({ "PW_N" }));
    EXPECT_TRUE (catalog.hasParameterNumber (102));
    EXPECT_TRUE (catalog.hasParameterNumber (105));
    EXPECT_FALSE (catalog.hasParameterNumber (2));
    EXPECT_EQ (catalog.getMaxNumber(), 105);
    EXPECT_EQ (catalog.getNumberDisplayName (102), "A");

    // Both start as null so that the checks below prove the call filled them in. The effect it
    // reports is the catalog's own object, not a clone.
    qx::Effect* foundEffect = nullptr;
    qx::Parameter* foundParameter = nullptr;
    EXPECT_TRUE (catalog.findByNumber (105, foundEffect, foundParameter));
    EXPECT_EQ (foundEffect, effect);
    EXPECT_EQ (foundParameter->getName(), "c");

    // Registers a number that has no parameter behind it. It takes part in the maximum and in the
    // name and default lookups.
    catalog.addExtraEntry (200, "extra", 0.25f);
    EXPECT_EQ (catalog.getMaxNumber(), 200);
    EXPECT_TRUE (catalog.hasNumber (200));
    EXPECT_EQ (catalog.getNumberDisplayName (200), "extra");
    EXPECT_EQ (catalog.getNumberDefault (200), 0.25f);
    EXPECT_EQ (catalog.getNumberDisplayName (999), juce::String());
    // An unknown number answers 0, which a real entry could have as its default too; hasNumber
    // tells the two apart.
    EXPECT_EQ (catalog.getNumberDefault (999), 0.0f);

    std::unique_ptr<qx::Parameter> clone (catalog.createParameter ("PW_N", "a"));
    EXPECT_EQ (clone->getOwner(), nullptr);
    // The lone clone has no owner to supply an offset, yet it reports 102 and not 2.
    EXPECT_EQ (clone->getNumber(), 102);

    // Removing an unknown id changes nothing.
    catalog.removeEffect ("PW_UNKNOWN");
    EXPECT_TRUE (catalog.hasEffectWithId ("PW_N"));
    // Removal also clears the effect's numbers and its category entry. The raw pointers taken
    // above are not used past this point.
    catalog.removeEffect ("PW_N");
    EXPECT_FALSE (catalog.hasEffectWithId ("PW_N"));
    EXPECT_FALSE (catalog.hasParameterNumber (102));
    EXPECT_TRUE (catalog.getCategory ("Delays").effectIds.isEmpty());
    EXPECT_EQ (catalog.getEffectPosition ("PW_N"), -1);
}
