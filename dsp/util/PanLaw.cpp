/*
 * Turns a position into a pair of gains by interpolating in a table that is filled once during
 * static initialisation, so a lookup needs no square root. At the table entries a * a + b * b is 2
 * up to float rounding; between them the gains follow straight lines.
 */
#include "dsp/util/PanLaw.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    //==============================================================================
    namespace
    {
        struct PanLawTable
        {
            float a[129];
            float b[129];

            PanLawTable() noexcept
            {
                // Runs from (1.414, 0) at i = 0 to (1, 1) at i = 64.
                for (int i = 0; i <= 64; ++i)
                {
                    const double t = i / 64.0;
                    a[i] = static_cast<float> (std::sqrt (2.0 - t * t));
                    b[i] = static_cast<float> (t);
                }

                for (int i = 65; i <= 127; ++i)
                {
                    const double u = (127 - i) / 64.0;
                    a[i] = static_cast<float> (u);
                    b[i] = static_cast<float> (std::sqrt (2.0 - u * u));
                }

                // A copy of entry 127, so that interpolation from i = 127 has a right neighbour.
                a[128] = a[127];
                b[128] = b[127];
            }
        };

        const PanLawTable panLawTable;
    }

    void panLawLookup (float x, float* a, float* b) noexcept
    {
        // Held inside 0..1 (NaN counts as 0) so the table index stays in range.
        const float clamped = x > 0.0f ? std::min (x, 1.0f) : 0.0f;
        const float position = clamped * 128.0f;
        // x = 1 gives position 128; capping i at 127 leaves t = 1 and keeps i + 1 inside the
        // table.
        const int i = std::min (static_cast<int> (position), 127);
        const float t = position - static_cast<float> (i);

        *a = panLawTable.a[i] + (panLawTable.a[i + 1] - panLawTable.a[i]) * t;
        *b = panLawTable.b[i] + (panLawTable.b[i + 1] - panLawTable.b[i]) * t;
    }
} // namespace tw::dsp
