#pragma once

#include "dsp/filters/BiquadSection.h"

#include <cstdint>

namespace tw::dsp
{
    /** The four-lane mask {0, all ones, all ones, all ones} used by the pipelined stacks to shift
    the previous lane outputs down one lane. Written by the BiquadStack and BilinStack
    constructors (always the same value). */
    alignas (16) extern uint32_t laneShiftMask[4];

    //==============================================================================
    /** A cascade of up to four sections behind one interface, so a designer can fill it without
    knowing its layout. Both setters do nothing here. Message thread for the setters. */
    class FilterStack
    {
    public:
        virtual ~FilterStack() = default;

        /** Section `index` (0 to 3) becomes the first-order filter {b0, b1, a1}. */
        virtual void setFirstOrder (int index, const FirstOrderCoefficients& c) noexcept;
        /** Section `index` (0 to 3) becomes the biquad {b0, b1, b2, a1, a2}. */
        virtual void setBiquad (int index, const BiquadCoefficients& c) noexcept;

        static constexpr int numSections = 4;
    };

    //==============================================================================
    /** Four BiquadSections run one after another over each block: no added delay.
    process() on the audio thread; nothing allocates. */
    class BiquadStackNoDelay : public FilterStack
    {
    public:
        BiquadStackNoDelay() noexcept;

        void setFirstOrder (int index, const FirstOrderCoefficients& c) noexcept override;
        void setBiquad (int index, const BiquadCoefficients& c) noexcept override;

        BiquadSection& getSection (int index) noexcept { return sections[index & 3]; }
        const BiquadSection& getSection (int index) const noexcept { return sections[index & 3]; }

        void setSampleRate (float rate) noexcept;
        void setUnity (int index) noexcept { sections[index & 3].setUnity(); }
        void setZero (int index) noexcept { sections[index & 3].setZero(); }
        void setInvert (int index) noexcept { sections[index & 3].setCoefficients (BiquadCoefficients { -1.0f, 0.0f, 0.0f, 0.0f, 0.0f }); }

        /** Copies the rates and coefficients of all four sections (not the states). */
        void copyCoefficients (const BiquadStackNoDelay& other) noexcept;
        /** Zeroes every section's state. */
        void clear() noexcept;

        /** Filters 32 samples in place through sections 0, 1, 2, 3. */
        void process (float* block) noexcept;

    private:
        BiquadSection sections[numSections];
    };

    //==============================================================================
    /** Four FirstOrderSections run one after another; setBiquad does nothing. */
    class BilinStackNoDelay : public FilterStack
    {
    public:
        BilinStackNoDelay() noexcept;

        void setFirstOrder (int index, const FirstOrderCoefficients& c) noexcept override;

        FirstOrderSection& getSection (int index) noexcept { return sections[index & 3]; }
        const FirstOrderSection& getSection (int index) const noexcept { return sections[index & 3]; }

        void setSampleRate (float rate) noexcept;
        void setUnity (int index) noexcept { sections[index & 3].setUnity(); }
        void setZero (int index) noexcept { sections[index & 3].setCoefficients (FirstOrderCoefficients { 0.0f, 0.0f, 0.0f }); }
        void setInvert (int index) noexcept { sections[index & 3].setCoefficients (FirstOrderCoefficients { -1.0f, 0.0f, 0.0f }); }

        void copyCoefficients (const BilinStackNoDelay& other) noexcept;
        void clear() noexcept;

        /** Filters 32 samples in place through sections 0, 1, 2, 3. */
        void process (float* block) noexcept;

    private:
        FirstOrderSection sections[numSections];
    };

    //==============================================================================
    /** Four biquads run side by side in four SIMD lanes as a pipeline: each sample enters lane 3,
    then passes lanes 2, 1 and 0, so the output arrives 3 samples later than through a plain
    cascade. Unused lanes must be unity, or they block the pipeline.

    The constructor clears the state and starts every lane at unity; set the lanes before the
    first process(). process() on the audio thread; nothing allocates.
*/
    class BiquadStack : public FilterStack
    {
    public:
        BiquadStack() noexcept;

        void setFirstOrder (int lane, const FirstOrderCoefficients& c) noexcept override;
        void setBiquad (int lane, const BiquadCoefficients& c) noexcept override;

        /** Copies a designed section's coefficients into a lane. */
        void setLane (int lane, const BiquadSection& section) noexcept { setBiquad (lane, section.getCoefficients()); }
        void setUnity (int lane) noexcept { setBiquad (lane, BiquadCoefficients {}); }
        void setZero (int lane) noexcept { setBiquad (lane, BiquadCoefficients { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }); }
        void setInvert (int lane) noexcept { setBiquad (lane, BiquadCoefficients { -1.0f, 0.0f, 0.0f, 0.0f, 0.0f }); }
        /** Every lane unity. */
        void setAllUnity() noexcept;

        void clear() noexcept;

        /** Filters 32 samples in place (3 samples of pipeline delay). */
        void process (float* block) noexcept;

    private:
        // Lanes start at unity (the owner sets them before use in any case).
        alignas (16) float b0[4] { 1.0f, 1.0f, 1.0f, 1.0f };
        alignas (16) float b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {};
        alignas (16) float x1[4] {}, x2[4] {}, y1[4] {}, y2[4] {};
    };

    //==============================================================================
    /** The pipelined stack of four first-order lanes; setBiquad does nothing. */
    class BilinStack : public FilterStack
    {
    public:
        BilinStack() noexcept;

        void setFirstOrder (int lane, const FirstOrderCoefficients& c) noexcept override;

        void setLane (int lane, const FirstOrderSection& section) noexcept { setFirstOrder (lane, section.getCoefficients()); }
        void setUnity (int lane) noexcept { setFirstOrder (lane, FirstOrderCoefficients {}); }
        void setZero (int lane) noexcept { setFirstOrder (lane, FirstOrderCoefficients { 0.0f, 0.0f, 0.0f }); }
        void setInvert (int lane) noexcept { setFirstOrder (lane, FirstOrderCoefficients { -1.0f, 0.0f, 0.0f }); }
        void setAllUnity() noexcept;

        void clear() noexcept;

        /** Filters 32 samples in place (3 samples of pipeline delay). */
        void process (float* block) noexcept;

    private:
        alignas (16) float b0[4] { 1.0f, 1.0f, 1.0f, 1.0f };
        alignas (16) float b1[4] {}, a1[4] {};
        alignas (16) float x1[4] {}, y1[4] {};
    };
} // namespace tw::dsp
