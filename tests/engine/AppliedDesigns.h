#pragma once

#include "models/delay/TwAdaStd1.h"
#include "product/engine/FensSetup.h"
#include "dsp/effect/TPublicEffect.h"

namespace rxb2test
{
    /** Two designs the tapped delay's block runs with, set by two parameters that a state load
        pushes apart: "age" (the pre low-pass) before "regen_hicut" (the regeneration filter).
        Together they tell which parameter set a block took. */
    struct AppliedDesigns
    {
        tw::dsp::BiquadCoefficients preLowPass, regenFilter;

        static bool same (const tw::dsp::BiquadCoefficients& a, const tw::dsp::BiquadCoefficients& b)
        {
            return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
        }

        bool operator== (const AppliedDesigns& other) const
        {
            return same (preLowPass, other.preLowPass) && same (regenFilter, other.regenFilter);
        }

        /** What the setup's model applied at the start of its last block. Read between blocks,
            on the thread that processes. */
        static AppliedDesigns of (FensSetup& setup)
        {
            auto* model = dynamic_cast<tw::models::TwAdaStd1*> (setup.getRunner()->getModel());
            return model != nullptr ? AppliedDesigns { model->getAppliedPreLowPass(), model->getAppliedRegenFilter() }
                                    : AppliedDesigns {};
        }
    };
}
