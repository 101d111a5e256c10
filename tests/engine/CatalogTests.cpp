/*
 * Compares the product's effect with a hand-written table of its parameters, then checks list
 * values, texts, conversions and loading from XML. Each test makes its own catalog and takes
 * ownership of the effects it creates, so values changed in one test do not reach another. The
 * table serves the first test; the others pick parameters by name or engine index and carry their
 * own expected numbers.
 */
#include "product/engine/Catalog.h"
#include "framework/parameters/ParameterKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // What one parameter must report. A row's position in the table is the parameter's index in
    // the effect, so moving a row changes what is tested.
    struct Row
    {
        const char* name;
        const char* display;
        int kind; // 2 engine continuous, 4 bool, 5 engine bool, 7 engine discrete, 9 engine list
        // Not the same as the row's position: "quantize" has 33 and comes before "regen_power"
        // with 32. The three link switches have -1, as they are not engine parameters.
        int engineIndex;
        // In the parameter's own units. For a list it is the position of the choice, not its text:
        // "regen_tap" has 3, which is the fourth choice, "6".
        float defaultPlain;
        const char* unit;
        // Empty for the continuous parameters. The text is UTF-8 and must be decoded as such
        // before comparing, because the delay divisions hold characters outside ASCII.
        const char* states; // state texts joined with "|"
    };

    // The product's parameters in catalog order.
    const Row rows[] = {
        { "power", "Power", 5, 10000, 1, "", "Off|On" },
        { "in_level", "In Level", 2, 0, 0, "dB", "" },
        { "input_mode", "Input Mode", 5, 1, 1, "", "Mono|Stereo" },
        { "dry_left", "Dry Left", 2, 2, 100, "%", "" },
        { "dry_right", "Dry Right", 2, 3, 100, "%", "" },
        { "wet_left", "Wet Left", 2, 4, 25, "%", "" },
        { "wet_right", "Wet Right", 2, 5, 25, "%", "" },
        { "out_level", "Output Level", 2, 6, 0, "dB", "" },
        { "age", "Age", 2, 7, 50, "%", "" },
        { "quantize", "Quantize", 2, 33, 0, "%", "" },
        { "regen_power", "Regen Power", 5, 32, 0, "", "Off|On" },
        { "regen_level", "Regen Level", 2, 34, 20, "%", "" },
        { "regen_hicut", "Regen Hi Cut", 2, 35, 5000, "Hz", "" },
        { "regen_tap", "Regen Tap", 9, 36, 3, "", "1|3|4|6" },
        { "regen_stereo_mode", "Regen Stereo Mode", 9, 37, 0, "", "Mono|Cross|Verb" },
        { "delay_mode", "Delay Mode", 9, 38, 0, "", "Standard|Wide|Sync" },
        { "delay_synced", "Delay Division", 7, 39, 0, "",
          "1/16|1/16 \xc2\xb7|1/8 T|1/8|1/8 \xc2\xb7|1/4 T|1/4|1/4 \xc2\xb7|1/2 T|1/2|1/2 \xc2\xb7" },
        { "delay_fixed", "Delay Fixed", 2, 40, 1, "", "" },
        { "delay_mix", "Delay Mix", 2, 41, 0, "", "" },
        { "delay_sweep", "Delay Sweep", 2, 42, 1, "", "" },
        { "delay_sweep_mode", "Delay Sweep Mode", 2, 43, 0, "", "" },
        { "tap_assign_1L", "Tap 1L Assign", 5, 8, 0, "", "Left|Right" },
        { "tap_power_1L", "Tap 1L ON", 5, 9, 1, "", "OFF|ON" },
        { "tap_assign_2L", "Tap 2L Assign", 5, 10, 1, "", "Left|Right" },
        { "tap_power_2L", "Tap 2L ON", 5, 11, 1, "", "OFF|ON" },
        { "tap_assign_3L", "Tap 3L Assign", 5, 12, 0, "", "Left|Right" },
        { "tap_power_3L", "Tap 3L ON", 5, 13, 1, "", "OFF|ON" },
        { "tap_assign_4L", "Tap 4L Assign", 5, 14, 1, "", "Left|Right" },
        { "tap_power_4L", "Tap 4L ON", 5, 15, 1, "", "OFF|ON" },
        { "tap_assign_5L", "Tap 5L Assign", 5, 16, 0, "", "Left|Right" },
        { "tap_power_5L", "Tap 5L ON", 5, 17, 1, "", "OFF|ON" },
        { "tap_assign_6L", "Tap 6L Assign", 5, 18, 1, "", "Left|Right" },
        { "tap_power_6L", "Tap 6L ON", 5, 19, 1, "", "OFF|ON" },
        { "tap_assign_1R", "Tap 1R Assign", 5, 20, 0, "", "Left|Right" },
        { "tap_power_1R", "Tap 1R ON", 5, 21, 1, "", "OFF|ON" },
        { "tap_assign_2R", "Tap 2R Assign", 5, 22, 1, "", "Left|Right" },
        { "tap_power_2R", "Tap 2R ON", 5, 23, 1, "", "OFF|ON" },
        { "tap_assign_3R", "Tap 3R Assign", 5, 24, 0, "", "Left|Right" },
        { "tap_power_3R", "Tap 3R ON", 5, 25, 1, "", "OFF|ON" },
        { "tap_assign_4R", "Tap 4R Assign", 5, 26, 1, "", "Left|Right" },
        { "tap_power_4R", "Tap 4R ON", 5, 27, 1, "", "OFF|ON" },
        { "tap_assign_5R", "Tap 5R Assign", 5, 28, 0, "", "Left|Right" },
        { "tap_power_5R", "Tap 5R ON", 5, 29, 1, "", "OFF|ON" },
        { "tap_assign_6R", "Tap 6R Assign", 5, 30, 1, "", "Left|Right" },
        { "tap_power_6R", "Tap 6R ON", 5, 31, 1, "", "OFF|ON" },
        { "link_dry", "Link Dry", 4, -1, 1, "", "OFF|ON" },
        { "link_wet", "Link Wet", 4, -1, 1, "", "OFF|ON" },
        { "link_tap", "Link Tap", 4, -1, 1, "", "OFF|ON" },
    };
}

TEST (Catalog, CreatesTheOneEffectWithItsParametersInOrder)
{
    Catalog catalog;
    EXPECT_EQ (catalog.getEffectIds(), juce::StringArray ({ "PW_RXB2" }));

    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->getId(), "PW_RXB2");
    EXPECT_EQ (effect->getName(), "RXB-2");
    EXPECT_EQ (effect->getTypeNumber(), 414);
    EXPECT_EQ (effect->getCategory(), juce::String());
    EXPECT_EQ (effect->getAuxValue(), 0.0f);
    EXPECT_EQ (effect->getNumGroups(), 1);
    // The group with the empty name holds all 48 parameters, which agrees with the empty group
    // name each one reports below.
    EXPECT_EQ (effect->getGroup ({}).parameterNames.size(), 48);

    // Both sizes are asserted before the loop, which would otherwise index past the table or the
    // effect if either were short.
    ASSERT_EQ (effect->getNumParameters(), (int) std::size (rows));
    ASSERT_EQ (effect->getNumParameters(), 48);

    for (int i = 0; i < 48; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        auto* p = effect->getParameter (i);
        EXPECT_EQ (p->getName(), row.name);
        EXPECT_EQ (p->getDisplayName(), juce::String::fromUTF8 (row.display));
        EXPECT_EQ (p->getKind(), row.kind);
        EXPECT_EQ (p->getEngineIndex(), row.engineIndex);
        EXPECT_EQ (p->getDefaultPlainValue(), row.defaultPlain);
        // A new effect starts at its defaults, so the current value equals the default until
        // something sets it.
        EXPECT_EQ (p->getPlainValue(), row.defaultPlain);
        EXPECT_EQ (p->getUnit(), row.unit);
        EXPECT_EQ (p->getNumber(), -1);
        EXPECT_EQ (p->getGroupName(), juce::String());
        // The power switch at index 0 is the one quiet parameter. A load that skips quiet
        // parameters therefore leaves it alone.
        EXPECT_EQ (p->isQuiet(), i == 0);
        EXPECT_TRUE (p->isPersistent());
        // Each parameter points back to the effect that holds it.
        EXPECT_EQ (p->getOwner(), effect.get());
        EXPECT_EQ (p->getStateTexts().joinIntoString ("|"), juce::String::fromUTF8 (row.states));
    }
}

TEST (Catalog, ListParametersSendTheirChoiceValues)
{
    Catalog catalog;
    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));

    struct Case
    {
        const char* name;
        std::vector<float> values;
    };
    // A list sends the position of its choice and not the number it shows: "regen_tap" shows 1, 3,
    // 4 and 6 but sends 0, 1, 2 and 3.
    const Case cases[] = {
        { "regen_tap", { 0, 1, 2, 3 } },
        { "regen_stereo_mode", { 0, 1, 2 } },
        { "delay_mode", { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cast also checks that the effect made a list parameter for this name; any other type
        // gives null and stops the test.
        auto* list = dynamic_cast<qx::ListParameter*> (effect->findParameter (c.name));
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->getStateValues(), c.values);
    }
}

TEST (Catalog, DefaultTextsAndUnknownIds)
{
    Catalog catalog;
    EXPECT_EQ (catalog.createEffect ("PW_RXB1"), nullptr);
    EXPECT_EQ (catalog.createEffect (""), nullptr);
    // This is the effect's name, not its id, and ids are what the catalog looks up.
    EXPECT_FALSE (catalog.hasEffectWithId ("RXB-2"));

    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));
    EXPECT_EQ (effect->findParameter ("regen_power")->getValueText (true), "Off");
    // The default is position 3 in "1|3|4|6", so the text is "6".
    EXPECT_EQ (effect->findParameter ("regen_tap")->getValueText (true), "6");

    // Found by engine index rather than by name. The pointer stays null when no parameter has the
    // index, which the assertion below catches before it is used.
    qx::Parameter* division = nullptr;
    for (int i = 0; i < effect->getNumParameters(); ++i)
        if (effect->getParameter (i)->getEngineIndex() == 39)
            division = effect->getParameter (i);

    ASSERT_NE (division, nullptr);
    EXPECT_EQ (division->getNumStates(), 11);
    // The default is position 0, the first of the eleven divisions.
    EXPECT_EQ (division->getValueText (true), "1/16");
}

TEST (Catalog, EngineParametersConvertThroughTheModel)
{
    Catalog catalog;
    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));

    // Normalised defaults from the rows' curves: Linear (v - lo) / (hi - lo), Exponential
    // ln (v / lo) / ln (hi / lo).
    struct Case
    {
        const char* name;
        float normalisedDefault;
    };
    // In Level runs from -28 to 18 dB, so its default of 0 dB lies at 28 / 46, about 0.609. Delay
    // Sweep runs from 0.04 to 10 on the exponential curve, so 1 lies at ln 25 / ln 250, about
    // 0.583. Delay Fixed has its default at the low end of its range and gives 0.
    const Case cases[] = {
        { "in_level", 28.0f / 46.0f },
        { "out_level", 28.0f / 46.0f },
        { "dry_left", 1.0f },
        { "wet_right", 0.25f },
        { "age", 0.5f },
        { "regen_hicut", (float) (std::log (5000.0 / 900.0) / std::log (10000.0 / 900.0)) },
        { "delay_fixed", 0.0f },
        { "delay_sweep", (float) (std::log (1.0 / 0.04) / std::log (10.0 / 0.04)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* p = effect->findParameter (c.name);
        EXPECT_NEAR (p->getDefaultNormalisedValue(), c.normalisedDefault, 1e-5);
        // The current value is converted by the same curve as the default, so on a new effect both
        // give the same number.
        EXPECT_NEAR (p->getNormalisedValue(), c.normalisedDefault, 1e-5);
    }

    auto* inLevel = effect->findParameter ("in_level");
    EXPECT_TRUE (inLevel->setNormalisedValue (0.5f));
    // Halfway along 46 dB from the low end: -28 + 0.5 * 46 = -5.
    EXPECT_NEAR (inLevel->getPlainValue(), -5.0f, 1e-4);
    EXPECT_EQ (inLevel->getValueText (true), "-5.0 dB");

    // Out of the row's range: the plain value is kept, the normalised one is clamped.
    EXPECT_TRUE (inLevel->setPlainValue (30.0f));
    // 30 is 12 dB above the top of the range. Reading the plain value back gives what was set, so
    // the two forms no longer convert into each other here.
    EXPECT_EQ (inLevel->getPlainValue(), 30.0f);
    EXPECT_EQ (inLevel->getNormalisedValue(), 1.0f);

    auto* hicut = effect->findParameter ("regen_hicut");
    // The low end of the curve, where ln (900 / 900) is 0. The text is in Hz here and changes to
    // kHz with one decimal at the top end.
    hicut->setPlainValue (900.0f);
    EXPECT_NEAR (hicut->getNormalisedValue(), 0.0f, 1e-6);
    EXPECT_EQ (hicut->getValueText (true), "900 Hz");
    hicut->setNormalisedValue (1.0f);
    EXPECT_EQ (hicut->getValueText (true), "10.0 kHz");
}

TEST (Catalog, PresetLoadsLeaveThePowerSwitchAlone)
{
    Catalog catalog;
    std::unique_ptr<qx::Effect> effect (catalog.createEffect ("PW_RXB2"));
    // Stays at the defaults, power on and delay mode 0, so a value that came from the document can
    // be told from one that was left alone.
    std::unique_ptr<qx::Effect> other (catalog.createEffect ("PW_RXB2"));

    effect->findParameter ("power")->setBoolValue (false);
    effect->findParameter ("delay_mode")->setIndexValue (2);
    std::unique_ptr<juce::XmlElement> xml (effect->createXml());
    // The document contains the quiet power switch too. Skipping it is decided when loading, not
    // when saving.
    EXPECT_EQ (xml->getChildByName ("parameters")->getNumChildElements(), 48);

    // An empty string means that the load succeeded.
    EXPECT_EQ (other->loadXml (*xml, qx::Effect::skipQuietParameters), juce::String());
    EXPECT_TRUE (other->findParameter ("power")->getBoolValue());
    EXPECT_EQ (other->findParameter ("delay_mode")->getIndexValue(), 2);

    // The same document with no flags set also takes the power switch, which shows that the first
    // load left it out because of the flag.
    EXPECT_EQ (other->loadXml (*xml, 0), juce::String());
    EXPECT_FALSE (other->findParameter ("power")->getBoolValue());
}
