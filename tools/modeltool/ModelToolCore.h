#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tw::modeltool
{
    /** Exit status for every bad argument, model, row, value or file. */
    constexpr int badUsage = 2;

    /** Runs one command of the model tool; returns its exit status (0 on success, badUsage with
    a message on `err` otherwise). Writes files named by the arguments; allocates; not for the
    audio thread.

        describe MODEL
            JSON on `out`: the model's name, type, latency and every parameter row (index, name,
            min, max, default (the row's centre position: the models keep no per-row default),
            curve, number of states (0 for continuous rows), unit).
        render MODEL --out OUT.wav [--rate R] [--block N] [--channels 1|2]
               [--set ROW=VALUE ...] [--normalised ROW=V ...] [--settle SECONDS]
               (--in IN.wav | --sine HZ:SECONDS:DBFS | --impulse SECONDS | --silence SECONDS)
               [--meters FILE]
            Runs the model behind its block runner in host blocks of N samples (32 by default) at
            R Hz (the input file's rate, else 44100), after SECONDS of silence (discarded) once
            the rows are set in the given order; writes the output as 32-bit float WAV and, with
            --meters, every getMeter value (0 to 7) after each host block as JSON.

    MODEL is a type number (404) or a model or member name (Fairchild670, Dolby361); ROW is a row
    index or its name. */
    int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
}
