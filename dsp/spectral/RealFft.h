#pragma once

namespace tw::dsp
{
    //==============================================================================
    /** In-place real FFT of a power-of-two length in single precision, after Takuya Ooura's
    general-purpose FFT package (fft4g: radix-4 complex passes over a bit-reversed array with
    real-input pre- and post-processing by a cosine table).

    Spectrum layout (n floats, in place):
    - data[0]: bin 0 (the sum of all samples), data[1]: bin n/2 (the alternating sum);
    - data[2k], data[2k + 1] for 1 <= k < n/2: bin k as sum x[j] cos (2 pi j k / n) and
      sum x[j] sin (2 pi j k / n).
    The product of two such spectra (bins 0 and n/2 as reals, the rest as complex numbers) is the
    spectrum of the circular convolution.

    forward() is unscaled; inverse() scales by 2/n, so forward then inverse returns the input.
    The staged forms cut one transform into getNumStages() steps that give bit for bit the
    result of the whole transform when run in order, so that a long transform can be spread
    over several audio blocks.

    Only the constructor allocates. The tables are read-only afterwards: one object may serve
    any number of buffers, one transform at a time per thread.
*/
    class RealFft
    {
    public:
        /** size: a power of two, at least 4 (other values are raised to the next one). Allocates. */
        explicit RealFft (int size);
        ~RealFft();

        RealFft (const RealFft&) = delete;
        RealFft& operator= (const RealFft&) = delete;

        int getSize() const noexcept { return size; }
        /** 2 / size. */
        float getScale() const noexcept { return scale; }

        /** Forward transform of getSize() real samples into the layout above, unscaled. */
        void forward (float* data) const noexcept;
        /** Inverse transform, then every element times getScale(). */
        void inverse (float* data) const noexcept;

        /** Number of steps of a staged transform of this size. */
        int getNumStages() const noexcept { return numStages; }
        static int numStagesFor (int size) noexcept;

        /** Step `stage` (0 first) of the staged forward transform; true after the last one. */
        bool forwardStage (float* data, int stage) const noexcept;
        /** Step `stage` of the staged inverse transform; step 0 first scales all elements by
        getScale(). True after the last step, when data holds the scaled time signal. */
        bool inverseStage (float* data, int stage) const noexcept;

    private:
        int size;
        float scale;
        int numStages;
        int* workArea; // [0] twiddle table size, [1] cosine table size, then the bit-reversal list
        float* tables; // n/4 twiddles, then n/4 cosines
    };

    //==============================================================================
    // Three further routines of the same package, for its cosine and sine transforms and its
    // inverse complex transform. They work on caller-owned buffers and allocate nothing.

    /** The post-processing step of the cosine transform of n floats (n even), with a cosine
    table c of nc entries built as RealFft builds its own (nc a multiple of n): for
    1 <= j < n/2, with kk = j (nc / n), w1 = c[kk] - c[nc - kk] and w2 = c[kk] + c[nc - kk],
    a[j] and a[n - j] become w1 a[j] + w2 a[n - j] and w2 a[j] - w1 a[n - j]; then
    a[n/2] *= c[0]. Does nothing when nc < n. */
    void cosineTransformPostStep (int n, float* a, int nc, const float* c) noexcept;

    /** The sine twin of cosineTransformPostStep: a[n - j] becomes w1 a[n - j] + w2 a[j] and
    a[j] becomes w2 a[n - j] - w1 a[j]; then a[n/2] *= c[0]. */
    void sineTransformPostStep (int n, float* a, int nc, const float* c) noexcept;

    /** Puts the n/2 complex values of `a` (n floats, a power of two) into bit-reversed order and
    negates every imaginary part. ip receives the offset list (at least sqrt (n / 2) ints). */
    void bitReverseConjugate (int n, int* ip, float* a) noexcept;
} // namespace tw::dsp
