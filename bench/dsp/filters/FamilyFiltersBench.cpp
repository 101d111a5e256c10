// Steady-state cost of one 32-sample block for the windowed FIR, the crossfading filter set,
// the voicing table and the biquad morph, at 44.1 kHz and 192 kHz (argument: the sample rate).

#include "dsp/filters/BiquadMorph.h"
#include "dsp/filters/CrossfadeFilterSet.h"
#include "dsp/filters/VoicingTable.h"
#include "dsp/filters/WindowedFir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tw::dsp;

namespace
{
    void rates (benchmark::internal::Benchmark* b) { b->Arg (44100)->Arg (192000); }

    void noise (SampleBlock& b)
    {
        // The signal is scaled to half once, before the timed loops start.
        b.fill (2);
        b.scale (0.5f);
    }

    void BM_WindowedFir (benchmark::State& state)
    {
        // The rate does not change the work; the second argument is the tap count.
        const int taps = (int) state.range (1);
        WindowedFir fir;
        // Two flat kernels: the coefficients of the first add up to 1 and those of the other to
        // 0.5. With 16 taps they are 0.0625 and 0.03125 each.
        std::vector<float> kernel ((size_t) taps, 1.0f / (float) taps), other ((size_t) taps, 0.5f / (float) taps);
        // Used by the plain path; the crossfading path is handed both kernels in each call.
        fir.setKernel (taps, kernel.data());
        SampleBlock in, out;
        noise (in);
        const bool crossfade = state.range (2) != 0;

        for (auto _ : state)
        {
            // The choice is fixed for a whole run, so the branch goes the same way in every pass
            // and adds next to nothing to the figure.
            if (crossfade)
                fir.processCrossfade (out, in, kernel.data(), other.data());
            else
                fir.process (out, in);
            benchmark::DoNotOptimize (out.data());
        }
    }
    // Rate, tap count and crossfade on or off, in all combinations: eight runs.
    BENCHMARK (BM_WindowedFir)->ArgsProduct ({ { 44100, 192000 }, { 16, 64 }, { 0, 1 } });

    void BM_CrossfadeFilterSetStereo (benchmark::State& state)
    {
        // Argument 1: 0 = one generation playing, 1 = crossfading all the time.
        CrossfadeFilterSet set;
        set.prepare ((float) state.range (0), 2);
        BiquadStackNoDelay cascade;
        // The rate has to be known before the two sections are designed, since the designs are
        // given only frequencies, gains and widths.
        cascade.setSampleRate ((float) state.range (0));
        cascade.getSection (0).designLowPass (5000.0f, 0.8f);
        cascade.getSection (1).designPeak (4.0f, 1000.0f, 1.0f);
        set.setFilters (cascade, false);
        SampleBlock in[2], out[2];
        noise (in[0]);
        noise (in[1]);
        // One block is run before the second setFilters, so the first generation is already
        // playing when the next one arrives.
        set.process (out, in);
        if (state.range (1) != 0)
        {
            // Set before setFilters, so the fade that call starts uses the long time and lasts
            // through the timed loop. Both generations hold the same cascade, so only the work of
            // the fade is added.
            set.setCrossfadeTime (1.0e6f);
            set.setFilters (cascade, false);
            set.process (out, in);
        }

        for (auto _ : state)
        {
            set.process (out, in);
            benchmark::DoNotOptimize (out[0].data());
        }
    }
    BENCHMARK (BM_CrossfadeFilterSetStereo)->ArgsProduct ({ { 44100, 192000 }, { 0, 1 } });

    void BM_VoicingTableStereo (benchmark::State& state)
    {
        VoicingTable table;
        table.setSampleRate ((float) state.range (0));
        table.setSelectors (3, 5, 1, 2);
        // Selecting is done once, ahead of the loop, so the figure covers only applying the chosen
        // filters.
        table.select();
        SampleBlock in, l, r;
        noise (in);

        for (auto _ : state)
        {
            l.copyFrom (in);
            r.copyFrom (in);
            // The filters work in place, so the second stage receives the output of the first, and
            // for each channel the order must stay first, then second. The index 0 or 1 names the
            // channel and has to go with the same block in both stages.
            table.applyFirst (0, l);
            table.applyFirst (1, r);
            table.applySecond (0, l);
            table.applySecond (1, r);
            benchmark::DoNotOptimize (l.data());
        }
    }
    BENCHMARK (BM_VoicingTableStereo)->Apply (rates);

    void BM_BiquadMorphPerBlock (benchmark::State& state)
    {
        // A morph moved once per block (the cost of setMorph, not of filtering).
        BiquadSection a, b;
        a.setSampleRate ((float) state.range (0));
        b.setSampleRate ((float) state.range (0));
        a.designLowPass (300.0f, 0.5f);
        b.designLowPass (6000.0f, 0.7f);
        BiquadMorph morph;
        // The coefficients are taken after both designs. Redesigning a or b later would need
        // another setSettings call before the morph is sure to follow.
        morph.setSettings (a.getCoefficients(), b.getCoefficients());
        float x = 0.0f;

        for (auto _ : state)
        {
            // Climbs in steps of 0.01 and falls back to 0.01 once past 0.99, so two passes in a
            // row never ask for the same position.
            x = x > 0.99f ? 0.01f : x + 0.01f;
            morph.setMorph (x);
            benchmark::DoNotOptimize (morph.getCurrent());
        }
    }
    BENCHMARK (BM_BiquadMorphPerBlock)->Apply (rates);
}
