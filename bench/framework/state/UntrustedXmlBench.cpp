// The loader for outside XML on the costliest documents of its largest accepted size (16 MB):
// what a damaged or hostile file can make it spend.
#include "framework/state/UntrustedXml.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace
{
    // Read from the default limits, so the documents grow or shrink with them.
    const size_t documentBytes = qx::UntrustedXmlLimits().maxBytes; // the loader's largest document

    /** <r> + `part` repeated to fill the size + </r>. */
    std::string filled (const std::string& part)
    {
        std::string text ("<r>");
        text.reserve (documentBytes);
        // The 4 is the length of "</r>". Only whole parts are added and the result stays below the
        // limit: with a limit of 20 and a 4-byte part, the text grows 3, 7, 11, 15 and ends at 19
        // bytes. A part too big to fit once leaves just <r></r>.
        while (text.size() + part.size() + 4 < documentBytes)
            text += part;
        return text + "</r>";
    }

    std::string manyAttributes()
    {
        // The names a0 to a63 differ because XML forbids repeating an attribute within an element.
        std::string element ("<e");
        for (int i = 0; i < 64; ++i)
            element += " a" + std::to_string (i) + "=\"\"";
        return filled (element + "/>");
    }

    std::string manyNames()
    {
        // 4000 distinct names take 30,890 bytes, so the set recurs over 500 times in 16 MB.
        std::string part;
        for (int i = 0; i < 4000; ++i)
            part += "<n" + std::to_string (i) + "/>";
        return filled (part);
    }

    std::string deepNesting()
    {
        // The <r> added by filled() uses one level: a limit of 100 would give 99 nested <a>.
        const auto depth = qx::UntrustedXmlLimits().maxDepth - 1; // below the root
        std::string part;
        for (int i = 0; i < depth; ++i)
            part += "<a>";
        for (int i = 0; i < depth; ++i)
            part += "</a>";
        return filled (part);
    }

    std::string smallElements() { return filled ("<e/>"); }
    std::string controlCharacterReferences() { return filled ("<t>&#1;&#2;&#xe000;\x01</t>"); }
    std::string lineBreaksInAttributes() { return filled ("<e v=\"\n\r\n\t\"/>"); }
    std::string cDataSections() { return filled ("<![CDATA[<&>\r]]>"); }
    std::string whiteSpaceAndComments() { return filled (" \n<!-- -->\t"); }

    void load (benchmark::State& state, const std::function<std::string()>& make)
    {
        // Built once, outside the timed loop.
        const auto text = make();

        for (auto _ : state)
        {
            juce::String error;
            auto xml = qx::parseUntrustedXml (text.data(), text.size(), error);
            benchmark::DoNotOptimize (xml);
            // A rejected document marks the run as failed, so a quick refusal can't pass for a
            // fast parse.
            if (xml == nullptr)
                state.SkipWithError (error.toRawUTF8());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    }
}

// The function itself is passed as `make`; the middle argument only names the run.
BENCHMARK_CAPTURE (load, ManyAttributes, manyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, ManyNames, manyNames)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, DeepNesting, deepNesting)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, SmallElements, smallElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, ControlCharacterReferences, controlCharacterReferences)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, LineBreaksInAttributes, lineBreaksInAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, CDataSections, cDataSections)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (load, WhiteSpaceAndComments, whiteSpaceAndComments)->Unit (benchmark::kMillisecond);
