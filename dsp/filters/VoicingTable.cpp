/*
 * Turns four selector values into filter coefficients and two gains, then applies them as two
 * in-place stages meant to surround another process. select() reads the table rows chosen by A and
 * E as they stand and those chosen by B and F inverted, so a row met by its own inverse multiplies
 * out to unity. The design is made once on channel 0 and copied to channel 1, while the filter
 * states stay separate for each channel.
 */
#include "dsp/filters/VoicingTable.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tw::dsp
{
    namespace
    {
        enum Shelf
        {
            none = 0,
            high = 1,
            low = 2
        };

        // A colour and its inverse: the inverse negates the peak's gain, inverts the shelf's ratio
        // and divides where the colour multiplies.
        struct ColourRow
        {
            float peakDb, peakHz, peakQ; // peakHz 0: unity
            int shelf;
            float shelfHz, shelfExponent; // ratio 10^exponent
            float pFactor, qFactor;
        };

        // Indexed by selectors A and B. Row 6 has no peak, no shelf and factors of 1, which makes
        // it neutral, and both selectors start there. A shelf exponent of 0.125 gives a ratio of
        // about 1.33, and its inverse about 0.75.
        constexpr ColourRow colourRows[8] = {
            { -2.5f, 900.0f, 0.7f, high, 2000.0f, 0.125f, 1.0f, 1.0f },
            { -2.5f, 800.0f, 0.6f, high, 2500.0f, 0.1f, 1.0f, 0.85f },
            { 0.0f, 0.0f, 0.0f, high, 2200.0f, -0.15f, 0.9f, 1.0f / 0.9f },
            { 2.5f, 900.0f, 0.7f, low, 140.0f, -0.125f, 1.4f, 1.0f / 1.4f },
            { 1.5f, 900.0f, 0.7f, high, 2200.0f, -0.25f, 0.8f, 1.0f / 0.8f },
            { -1.5f, 900.0f, 0.7f, high, 2000.0f, 0.125f, 1.4f, 1.0f / 1.4f },
            { 0.0f, 0.0f, 0.0f, none, 0.0f, 0.0f, 1.0f, 1.0f },
            { -2.5f, 3000.0f, 0.4f, low, 140.0f, 0.125f, 1.4f, 1.0f / 1.8f },
        };

        struct ShelfRow
        {
            float hz1, exponent1; // hz 0: unity
            float hz2, exponent2;
            float pFactor, qFactor;
        };

        // Indexed by selectors E and F; row 0 is neutral. The first shelf of a row runs in
        // applyFirst and the second in applySecond. No kind is stored because select() makes a
        // high shelf of every nonzero frequency here.
        constexpr ShelfRow shelfRows[4] = {
            { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f },
            { 1200.0f, -0.2f, 0.0f, 0.0f, 0.7f, 1.1f },
            { 1200.0f, 0.2f, 1200.0f, 0.05f, 1.0f, 1.0f },
            { 1100.0f, -0.3f, 1100.0f, 0.15f, 2.0f, 0.75f },
        };

        void designPeak (BiquadSection& s, const ColourRow& row, bool inverse) noexcept
        {
            if (row.peakHz <= 0.0f)
                s.setUnity();
            else
                s.designPeak (inverse ? -row.peakDb : row.peakDb, row.peakHz, row.peakQ);
        }

        void designShelf (FirstOrderSection& s, int kind, float hz, float exponent, bool inverse) noexcept
        {
            const float ratio = std::pow (10.0f, inverse ? -exponent : exponent);

            if (kind == high)
                s.designHighShelf (hz, ratio);
            else if (kind == low)
                s.designLowShelf (hz, ratio);
            else
                s.setUnity();
        }
    }

    VoicingTable::VoicingTable() noexcept
    {
        select();
        clear();
    }

    // Clamping keeps the selectors valid as table indices. The apply functions compare the new
    // values at once, while the coefficients, p and q keep the former choice until select() runs,
    // so no block should be processed between the two calls.
    void VoicingTable::setSelectors (int a, int b, int e, int f) noexcept
    {
        selA = std::clamp (a, 0, 7);
        selB = std::clamp (b, 0, 7);
        selE = std::clamp (e, 0, 3);
        selF = std::clamp (f, 0, 3);
    }

    void VoicingTable::select() noexcept
    {
        // The gains restart from 1 because the rows are multiplied in below. With A = 3, B = 6 and
        // E = F = 0, p is 1.4 and q is 1 / 1.4, a product of 1; with E = 3 instead of 0, they gain
        // factors of 2 and 0.75, so the product is 1.5.
        p = 1.0f;
        q = 1.0f;
        auto& c0 = channels[0];

        const auto& a = colourRows[selA];
        designPeak (c0.peakA, a, false);
        designShelf (c0.shelfA, a.shelf, a.shelfHz, a.shelfExponent, false);
        p *= a.pFactor;
        q *= a.qFactor;

        const auto& b = colourRows[selB];
        designPeak (c0.peakB, b, true);
        designShelf (c0.shelfB, b.shelf, b.shelfHz, b.shelfExponent, true);
        p /= b.pFactor;
        q /= b.qFactor;

        const auto& e = shelfRows[selE];
        designShelf (c0.shelfE, e.hz1 > 0.0f ? high : none, e.hz1, e.exponent1, false);
        designShelf (c0.shelfE2, e.hz2 > 0.0f ? high : none, e.hz2, e.exponent2, false);
        p *= e.pFactor;
        q *= e.qFactor;

        const auto& f = shelfRows[selF];
        designShelf (c0.shelfF, f.hz1 > 0.0f ? high : none, f.hz1, f.exponent1, true);
        designShelf (c0.shelfF2, f.hz2 > 0.0f ? high : none, f.hz2, f.exponent2, true);
        p /= f.pFactor;
        q /= f.qFactor;

        // Channel 1 gets its design nowhere else, so a section added to Channel needs a copy here
        // as well.
        auto& c1 = channels[1];
        c1.peakA.copyCoefficients (c0.peakA);
        c1.peakB.copyCoefficients (c0.peakB);
        c1.shelfA.copyCoefficients (c0.shelfA);
        c1.shelfB.copyCoefficients (c0.shelfB);
        c1.shelfE.copyCoefficients (c0.shelfE);
        c1.shelfE2.copyCoefficients (c0.shelfE2);
        c1.shelfF.copyCoefficients (c0.shelfF);
        c1.shelfF2.copyCoefficients (c0.shelfF2);
    }

    void VoicingTable::applyFirst (int channel, SampleBlock& block) noexcept
    {
        // The mask keeps the index at 0 or 1. The division below needs a nonzero k.
        auto& c = channels[channel & 1];
        block.scale (p / k);

        if (selE != selF)
        {
            c.shelfF.processInPlace (block.data());
            c.shelfE.processInPlace (block.data());
        }
    }

    void VoicingTable::applySecond (int channel, SampleBlock& block) noexcept
    {
        auto& c = channels[channel & 1];

        if (selE != selF)
        {
            c.shelfF2.processInPlace (block.data());
            c.shelfE2.processInPlace (block.data());
        }

        if (selA != selB)
        {
            c.shelfB.processInPlace (block.data());
            c.shelfA.processInPlace (block.data());
            c.peakB.processInPlace (block.data());
            c.peakA.processInPlace (block.data());
        }

        // Multiplying by k undoes the division in applyFirst, so k must stay the same between the
        // two calls for a block.
        block.scale (q * k);
    }

    void VoicingTable::setSampleRate (float rate) noexcept
    {
        auto& c = channels[0];
        c.peakA.setSampleRate (rate);
        c.peakB.setSampleRate (rate);

        for (auto* s : { &c.shelfA, &c.shelfB, &c.shelfE, &c.shelfE2, &c.shelfF, &c.shelfF2 })
            s->setSampleRate (rate);
    }

    void VoicingTable::clear() noexcept
    {
        for (auto& c : channels)
        {
            c.peakA.clear();
            c.peakB.clear();

            for (auto* s : { &c.shelfA, &c.shelfB, &c.shelfE, &c.shelfE2, &c.shelfF, &c.shelfF2 })
                s->clear();
        }
    }
} // namespace tw::dsp
