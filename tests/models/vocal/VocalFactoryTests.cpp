// The vocal processor as the factory and the model tool reach it.

#include "models/ModelFactory.h"
#include "models/vocal/FenWarbler.h"
#include "tests/common/TestSupport.h"
#include "tools/modeltool/ModelToolCore.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
    using namespace tw::models;

    TEST (ModelFactory, CreatesTheVocalProcessorWithItsOwnTable)
    {
        // The raw pointer from createModel is owned here, so the model is deleted when the test
        // ends.
        std::unique_ptr<TEffect> model (createModel (415));
        // A null model also fails this check, because dynamic_cast of null gives null.
        ASSERT_NE (dynamic_cast<FenWarbler*> (model.get()), nullptr);
        EXPECT_TRUE (isModelBuilt (415));

        // Starting at -1 means a lookup that leaves the count unwritten cannot pass the check for
        // 73.
        int rows = -1;
        EXPECT_EQ (getModelParameterTable (415, rows), FenWarbler::parameterTable);
        EXPECT_EQ (rows, 73);
        EXPECT_STREQ (FenWarbler::parameterTable[72].name, "Reverb Time mult");
        // Row 45 is the space model: full travel, 1.0, lands on 24, the highest index when 25
        // responses count from 0.
        EXPECT_FLOAT_EQ (modelParameterToPlain (415, 45, 1.0f), 24.0f);
    }

    TEST (ModelTool, DescribesAndRendersTheVocalProcessor)
    {
        std::ostringstream out, err;
        // A failed run ends the test here, since the JSON below is parsed from its output.
        ASSERT_EQ (tw::modeltool::run ({ "describe", "FenWarbler" }, out, err), 0) << err.str();
        const juce::var json = juce::JSON::parse (juce::String (out.str()));
        EXPECT_EQ (static_cast<int> (json["type"]), 415);

        rxb2test::TempFolder temp;
        const auto wav = (temp / "vocal.wav").getFullPathName().toStdString();
        std::ostringstream out2, err2;
        EXPECT_EQ (tw::modeltool::run ({ "render", "415", "--out", wav, "--rate", "44100", "--channels", "2", "--set",
                                         "Space Model=19", "--sine", "440:0.3:-6" },
                                       out2, err2),
                   0)
            << err2.str();
        EXPECT_TRUE (juce::File (wav).existsAsFile());
    }
}
