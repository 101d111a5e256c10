/*
 * Pins what the model factory hands out: which type numbers give a model, the parameter table
 * behind a type, and the conversion between plain and normalised values. Type 414, the tapped
 * delay, serves as the worked example, while numbers such as 416 and 1 stand for types without a
 * model. Row indices are part of the contract, because the conversions and the delay tests address
 * parameters by position in the table.
 */
#include "models/ModelFactory.h"
#include "models/delay/TwAdaStd1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace tw::dsp;
using namespace tw::models;

namespace
{
    TEST (ModelFactory, CreatesTheTappedDelayAndNoModelOutsideTheBuild)
    {
        // createModel returns a raw pointer that the caller owns, hence the unique_ptr around each
        // model made here.
        std::unique_ptr<TEffect> model (createModel (414));
        ASSERT_NE (model, nullptr);
        EXPECT_NE (dynamic_cast<TwAdaStd1*> (model.get()), nullptr);

        for (int type : { 416, 417, 0, 1, -1, 100000 })
            EXPECT_EQ (createModel (type), nullptr) << type;
    }

    TEST (ModelFactory, EveryOneOfTheFifteenTypesBuildsAModel)
    {
        const int* types = nullptr;
        // The assertion stops the test on another count, so the loop below cannot index past the
        // list.
        ASSERT_EQ (getModelTypes (types), 15);

        for (int i = 0; i < 15; ++i)
        {
            std::unique_ptr<TEffect> model (createModel (types[i]));
            EXPECT_NE (model, nullptr) << types[i];
            EXPECT_TRUE (isModelBuilt (types[i])) << types[i];
        }
    }

    TEST (ModelFactory, ParameterTableMatchesTheModelsOwn)
    {
        // Starting from -1, and from 7 further down, shows that the call writes the row count
        // itself, even when it returns no table.
        int rows = -1;
        const ParameterRow* table = getModelParameterTable (414, rows);
        ASSERT_EQ (rows, 44);
        // The address is compared, not the contents: the factory must return the model's own
        // static table, and describe() below the same one.
        ASSERT_EQ (table, TwAdaStd1::parameterTable);

        std::unique_ptr<TEffect> model (createModel (414));
        EffectDescription description;
        EXPECT_EQ (model->describe (description), table);
        EXPECT_EQ (description.count, 44);
        EXPECT_EQ (description.kind, 1);
        EXPECT_EQ (description.flag, 1);
        EXPECT_EQ (description.latencySamples, 0);
        EXPECT_EQ (description.flags, 0x4000 + 0x20000);

        rows = 7;
        EXPECT_EQ (getModelParameterTable (416, rows), nullptr);
        EXPECT_EQ (rows, 0);
    }

    TEST (ModelFactory, Conversions)
    {
        struct Case
        {
            int type;
            int index;
            float value;
            bool toPlain;
            float expected;
        };
        // Row 0 at 0.5 gives -28 + 0.5 x 46 = -5. A result of -1000 marks an unknown type or a row
        // outside 0 to 43, in both directions.
        const Case cases[] = {
            { 414, 0, 0.5f, true, -5.0f },    // "In Level", linear -28 to 18 dB
            { 414, 35, 900.0f, false, 0.0f }, // "Regen HiCut" at its bottom
            { 414, 35, 10000.0f, false, 1.0f },
            { 414, 35, 50.0f, false, 0.0f }, // clamped
            { 414, 36, 0.5f, true, 2.0f },   // "Regen Tap", stepped 0 to 3 (1.5 rounds away)
            { 414, 42, 1.0f, true, 10.0f },  // "Delay Sweep"
            { 1, 0, 0.5f, true, -1000.0f },
            { 1, 0, 0.5f, false, -1000.0f },
            { 416, 3, 0.2f, true, -1000.0f },
            { 414, 44, 0.5f, true, -1000.0f }, // not a row of the table
            { 414, -1, 0.5f, false, -1000.0f },
        };

        for (const auto& c : cases)
        {
            const float result = c.toPlain ? modelParameterToPlain (c.type, c.index, c.value)
                                           : modelParameterToNormalised (c.type, c.index, c.value);
            EXPECT_NEAR (result, c.expected, 1.0e-5f) << c.type << " " << c.index << " " << c.value;
        }
    }

    TEST (TwAdaStd1Table, NamesUnitsAndCurvesAsStored)
    {
        // The texts are compared character by character, so any change of wording in the table has
        // to be made here too.
        const ParameterRow* t = TwAdaStd1::parameterTable;
        EXPECT_STREQ (t[0].name, "In Level");
        EXPECT_STREQ (t[0].unit, "dB");
        EXPECT_STREQ (t[8].name, "Tap1L Assing");
        EXPECT_STREQ (t[9].name, "Tap1L on/off");
        EXPECT_STREQ (t[19].name, "Tap6L on/off");
        EXPECT_STREQ (t[20].name, "Tap1R Assing");
        EXPECT_STREQ (t[31].name, "Tap6R on/off");
        EXPECT_STREQ (t[32].name, "Regeneration on/off");
        EXPECT_STREQ (t[35].unit, "Hz");
        EXPECT_EQ (t[35].curve, ParameterCurve::Exponential);
        EXPECT_STREQ (t[39].name, "Delay Sync Division");
        EXPECT_EQ (t[39].max, 10.0f);
        EXPECT_STREQ (t[43].name, "Delay Mod");
        EXPECT_EQ (t[43].unit, nullptr);
        EXPECT_EQ (t[42].min, 0.04f);

        // Each tap takes two neighbouring rows, assignment then switch: the left taps fill rows 8
        // to 19 and the right ones 20 to 31. For k = 5 that means rows 18, 19, 30 and 31.
        for (int k = 0; k < 6; ++k)
        {
            const std::string left = "Tap" + std::to_string (k + 1) + "L ";
            const std::string right = "Tap" + std::to_string (k + 1) + "R ";
            EXPECT_EQ (left + "Assing", t[8 + 2 * k].name);
            EXPECT_EQ (left + "on/off", t[9 + 2 * k].name);
            EXPECT_EQ (right + "Assing", t[20 + 2 * k].name);
            EXPECT_EQ (right + "on/off", t[21 + 2 * k].name);
            EXPECT_EQ (t[8 + 2 * k].curve, ParameterCurve::Stepped);
        }
    }
}
