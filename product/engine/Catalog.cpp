/*
 * Describes the product's one effect by filling it with parameters through small helpers, then
 * hands it to the base catalog. Engine parameters carry an explicit index that ties them to a row
 * of the model, so the order of adding and the order of the indices are independent. The rows
 * cover 0 to 43 without a gap: 0 to 7 for levels and age, 8 to 31 for the taps, 32 to 43 for
 * quantize, regen and delay. Core looks parameters up by the same names, so a rename has to be
 * made in both places.
 */
#include "product/engine/Catalog.h"
#include "framework/parameters/ParameterFactories.h"
#include "framework/parameters/ModelParameterConverter.h"
#include "models/ModelFactory.h"

namespace
{
    const juce::String defaultGroup;

    // The dot is the two UTF-8 bytes C2 B7, which is why the texts go through fromUTF8: a
    // juce::String made straight from a char pointer expects plain ASCII.
    juce::StringArray delayDivisionNames()
    {
        // "·" marks a dotted division, "T" a triplet.
        return { juce::String::fromUTF8 ("1/16"), juce::String::fromUTF8 ("1/16 \xc2\xb7"),
                 juce::String::fromUTF8 ("1/8 T"), juce::String::fromUTF8 ("1/8"),
                 juce::String::fromUTF8 ("1/8 \xc2\xb7"), juce::String::fromUTF8 ("1/4 T"),
                 juce::String::fromUTF8 ("1/4"), juce::String::fromUTF8 ("1/4 \xc2\xb7"),
                 juce::String::fromUTF8 ("1/2 T"), juce::String::fromUTF8 ("1/2"),
                 juce::String::fromUTF8 ("1/2 \xc2\xb7") };
    }
}

Catalog::Catalog()
    : qx::PluginCatalog (juce::StringArray())
{
    // The engine parameters' normalised side is the model's: install its conversions before the
    // first parameter is adopted (every clone of the effect converts through them too).
    qx::ModelParameterConverter::install (tw::models::modelParameterToPlain, tw::models::modelParameterToNormalised);

    auto* effect = new CatalogEffect (effectId, effectName, effectTypeNumber, {});

    // The value is given in the unit beside it, not normalised: 5000.0f with "Hz", 25.0f with "%".
    auto continuous = [effect] (const char* name, const char* display, int engineIndex, float value, const char* unit)
    {
        effect->addParameter (qx::createEngineContinuousParameter (name, display, engineIndex, value, unit, defaultGroup));
    };

    // Takes juce::String names, unlike the other helpers, because the tap names are put together
    // at run time.
    auto engineBool = [effect] (const juce::String& name, const juce::String& display, int engineIndex, bool value,
                                const char* offText, const char* onText)
    {
        effect->addParameter (qx::createEngineBoolParameter (name, display, engineIndex, value, offText, onText, defaultGroup));
    };

    auto list = [effect] (const char* name, const char* display, int engineIndex, int defaultIndex,
                          std::initializer_list<const char*> texts)
    {
        qx::ChoiceList choices;
        float value = 0.0f;

        // Choices are numbered from 0 by position, whatever their text says: "1", "3", "4", "6"
        // get the values 0, 1, 2, 3.
        for (auto* text : texts)
            choices.add (value++, text);

        effect->addParameter (qx::createEngineListParameter (name, display, engineIndex, defaultIndex, choices, defaultGroup));
    };

    // Made without engineBool because setQuiet needs the parameter itself, and that helper doesn't
    // return it.
    auto* power = qx::createEngineBoolParameter ("power", "Power", qx::Parameter::powerEngineIndex, true,
                                                 "Off", "On", defaultGroup);
    power->setQuiet();
    effect->addParameter (power);

    continuous ("in_level", "In Level", 0, 0.0f, "dB");
    engineBool ("input_mode", "Input Mode", 1, true, "Mono", "Stereo");
    continuous ("dry_left", "Dry Left", 2, 100.0f, "%");
    continuous ("dry_right", "Dry Right", 3, 100.0f, "%");
    continuous ("wet_left", "Wet Left", 4, 25.0f, "%");
    continuous ("wet_right", "Wet Right", 5, 25.0f, "%");
    continuous ("out_level", "Output Level", 6, 0.0f, "dB");
    continuous ("age", "Age", 7, 50.0f, "%");
    // Index 33 comes before 32 here; the index decides the model row, not the place in this list.
    continuous ("quantize", "Quantize", 33, 0.0f, "%");
    engineBool ("regen_power", "Regen Power", 32, false, "Off", "On");
    continuous ("regen_level", "Regen Level", 34, 20.0f, "%");
    continuous ("regen_hicut", "Regen Hi Cut", 35, 5000.0f, "Hz");
    // The default 3 is a position, so it selects "6", not the tap called "3".
    list ("regen_tap", "Regen Tap", 36, 3, { "1", "3", "4", "6" });
    list ("regen_stereo_mode", "Regen Stereo Mode", 37, 0, { "Mono", "Cross", "Verb" });
    list ("delay_mode", "Delay Mode", 38, 0, { "Standard", "Wide", "Sync" });
    // Built directly since its choices come as a string array; the default 0 is the first entry,
    // "1/16".
    effect->addParameter (qx::createEngineDiscreteParameter ("delay_synced", "Delay Division", 39, 0,
                                                             delayDivisionNames(), defaultGroup));
    continuous ("delay_fixed", "Delay Fixed", 40, 1.0f, "");
    continuous ("delay_mix", "Delay Mix", 41, 0.0f, "");
    continuous ("delay_sweep", "Delay Sweep", 42, 1.0f, "");
    continuous ("delay_sweep_mode", "Delay Sweep Mode", 43, 0.0f, "");

    // The taps: left line on engine indices 8..19, right line on 20..31, each tap an assign
    // switch then a power switch; taps 1, 3 and 5 feed the left bus, 2, 4 and 6 the right.
    for (const auto side : { 'L', 'R' })
    {
        const int firstIndex = side == 'L' ? 8 : 20;

        for (int tap = 1; tap <= 6; ++tap)
        {
            const auto tapName = juce::String (tap) + juce::String::charToString (side);
            // Two indices per tap: 4R gives 20 + 3 * 2 = 26 for assign and 27 for power. 6L ends
            // at 19, just below the right line's 20, and 6R at 31, just below regen_power's 32.
            const auto index = firstIndex + (tap - 1) * 2;

            // True reads "Right", so the even taps start on the right bus and the odd ones on the
            // left.
            engineBool ("tap_assign_" + tapName, "Tap " + tapName + " Assign", index, tap % 2 == 0, "Left", "Right");
            engineBool ("tap_power_" + tapName, "Tap " + tapName + " ON", index + 1, true, "OFF", "ON");
        }
    }

    // The link switches take no engine index: they belong to the panel and have no row in the
    // model.
    effect->addParameter (qx::createBoolParameter ("link_dry", "Link Dry", true, "OFF", "ON", defaultGroup));
    effect->addParameter (qx::createBoolParameter ("link_wet", "Link Wet", true, "OFF", "ON", defaultGroup));
    effect->addParameter (qx::createBoolParameter ("link_tap", "Link Tap", true, "OFF", "ON", defaultGroup));

    addEffect (effect);
}
