// The built modules' editors, driven through the display server's pointer as a user would: the
// host must see the widget's edit as a gesture with the new value.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include "tests/common/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <mutex>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;
using rxb2test::InstalledFolders;
using rxb2test::Pointer;
using rxb2test::waitWithin;

namespace
{
    /** What the host hears from the plug-in's parameters (from any thread). */
    struct HostParameterLog : public juce::AudioProcessorParameter::Listener
    {
        explicit HostParameterLog (juce::AudioPluginInstance& i) : instance (i)
        {
            for (auto* p : instance.getParameters())
                p->addListener (this);
        }

        ~HostParameterLog() override
        {
            for (auto* p : instance.getParameters())
                p->removeListener (this);
        }

        void parameterValueChanged (int index, float value) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            values.push_back ({ index, value });
        }

        void parameterGestureChanged (int index, bool starting) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            (starting ? begins : ends).push_back (index);
        }

        template <typename Fn>
        auto read (Fn&& fn)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return fn (*this);
        }

        juce::AudioPluginInstance& instance;
        std::mutex mutex;
        std::vector<std::pair<int, float>> values;
        std::vector<int> begins, ends;
    };

    class EditorModuleTest : public rxb2test::HostedModuleTest
    {
    };

}

TEST_P (EditorModuleTest, AWidgetEditReachesTheHostAsOneGestureWithTheNewValue)
{
    if (! PluginTestHost::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    Pointer pointer;

    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTEST extension to drive the pointer";

    // The pointer must reach windows at all: a slider of the host's own first, whose every step
    // the host's own JUCE reports.
    {
        juce::Slider probe (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        probe.setRange (0.0, 1.0);
        probe.setBounds (20, 20, 40, 200);
        probe.addToDesktop (0);
        probe.setVisible (true);
        ASSERT_TRUE (PluginTestHost::waitFor ("the probe slider on screen", [&]
                                              { return probe.isShowing(); }));
        const auto centre = probe.getScreenBounds().getCentre();
        pointer.moveTo (centre);
        ASSERT_TRUE (PluginTestHost::waitFor ("the pointer over the probe slider", [&]
                                              { return probe.isMouseOver(); }));
        pointer.setButton (true);
        ASSERT_TRUE (PluginTestHost::waitFor ("the button down on the probe slider", [&]
                                              { return probe.isMouseButtonDown(); }));
        pointer.moveTo (centre.translated (0, -60));
        ASSERT_TRUE (PluginTestHost::waitFor ("the probe slider dragged up by the pointer", [&]
                                              { return probe.getValue() > 0.6; }));
        pointer.setButton (false);
        ASSERT_TRUE (PluginTestHost::waitFor ("the button up on the probe slider", [&]
                                              { return ! probe.isMouseButtonDown(); }));
    }

    juce::String error;
    auto instance = host.load (GetParam(), 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    HostParameterLog log (*instance);

    auto editor = rxb2test::openEditorForPointer (*instance, "the editor on screen", 0);
    ASSERT_NE (editor, nullptr);

    // The framework's 300 x 150 stand-in label would mean the product's panel did not open.
    ASSERT_FALSE (editor->getWidth() == 300 && editor->getHeight() == 150) << "the editor shows the stand-in, not the panel";

    const auto area = editor->getScreenBounds();
    ASSERT_FALSE (area.isEmpty());

    rxb2test::answerPresetCheckMessage (pointer);

    // Press and drag upwards at points across the editor, from the bottom row up, until one
    // lands on a widget that moves a parameter.
    bool edited = false;
    constexpr int columns = 8, rows = 6;

    for (int row = rows; row >= 1 && ! edited; --row)
    {
        for (int column = 1; column <= columns && ! edited; ++column)
        {
            const juce::Point<int> start { area.getX() + area.getWidth() * column / (columns + 1),
                                           area.getY() + area.getHeight() * row / (rows + 1) };
            pointer.moveTo (start);
            waitWithin ([]
                        { return false; },
                        40);
            pointer.setButton (true);

            // Up, then down past the start: a widget at either end of its range still moves.
            for (const int offset : { -12, -24, -36, -48, -24, 0, 24, 48 })
            {
                waitWithin ([]
                            { return false; },
                            30);
                pointer.moveTo (start.translated (0, offset));
            }

            pointer.setButton (false);
            edited = waitWithin ([&]
                                 { return log.read ([] (HostParameterLog& l)
                                                    { return ! l.ends.empty(); }); },
                                 300);
        }
    }

    ASSERT_TRUE (edited) << "no press on the editor moved a parameter";

    log.read ([&] (HostParameterLog& l)
              {
                  // One gesture per edited parameter (a knob linked to its partner edits both),
                  // each begun once and ended once.
                  ASSERT_FALSE (l.begins.empty());
                  auto begun = l.begins, ended = l.ends;
                  std::sort (begun.begin(), begun.end());
                  std::sort (ended.begin(), ended.end());
                  EXPECT_EQ (begun, ended);
                  EXPECT_EQ (std::adjacent_find (begun.begin(), begun.end()), begun.end()) << "a parameter had two gestures";
                  const auto index = l.begins.front();

                  const auto last = std::find_if (l.values.rbegin(), l.values.rend(), [index] (const auto& v)
                                                  { return v.first == index; });
                  ASSERT_NE (last, l.values.rend()) << "no new value for the edited parameter";
                  EXPECT_NEAR (instance->getParameters()[index]->getValue(), last->second, 1e-6f); });

    editor.reset();
    waitWithin ([]
                { return false; },
                100);
}

INSTANTIATE_TEST_SUITE_P (BothFormats, EditorModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
