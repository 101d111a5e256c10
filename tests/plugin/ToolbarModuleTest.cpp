// The built modules' toolbar driven through the display's pointer as a user would: stepping
// through the installed user presets, adding a scribble from the burger menu, saving it into the
// preset; the host sees each step in the state it stores.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

using rxb2test::InstalledFolders;
using rxb2test::Pointer;
using rxb2test::PluginTestHost;
using rxb2test::waitWithin;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;

namespace
{
    Format format = Format::vst3;

    /** The plug-in's state document inside what the host stores. */
    std::unique_ptr<juce::XmlElement> hostState (juce::AudioPluginInstance& instance)
    {
        const auto chunk = PluginTestHost::pluginChunk (format, PluginTestHost::getState (instance));
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    juce::String stateAttribute (juce::AudioPluginInstance& instance, const char* name)
    {
        const auto xml = hostState (instance);
        return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
    }

    int scribbleCount (juce::AudioPluginInstance& instance, const juce::String& text)
    {
        int count = 0;
        if (const auto xml = hostState (instance))
            if (auto* scribbles = xml->getChildByName ("scribbles"))
                for (auto* s : scribbles->getChildWithTagNameIterator ("scribble"))
                    count += s->getStringAttribute ("text") == text ? 1 : 0;
        return count;
    }

    class ToolbarModuleTest : public rxb2test::HostedModuleTest
    {
    };

}

TEST_P (ToolbarModuleTest, StepsAddsAScribbleSavesItIntoThePresetAndLoadsItBack)
{
    if (! PluginTestHost::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    Pointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTEST extension to drive the pointer";

    format = GetParam();
    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    auto editor = rxb2test::openEditorForPointer (*instance, "the product's panel open on screen", 300);
    ASSERT_NE (editor, nullptr);

    rxb2test::answerPresetCheckMessage (pointer);

    const auto origin = editor->getScreenPosition();
    auto click = [&] (juce::Point<int> local)
    { rxb2test::clickAt (pointer, origin + local); };

    // The toolbar's buttons (40 pixels high across the top): next at x 71-101, previous 40-70,
    // SAVE at x 423-498 in the upper half, the burger menu 5 pixels from the right edge.
    const juce::Point<int> next { 86, 20 }, previous { 55, 20 }, save { 460, 12 }, burger { editor->getWidth() - 20, 20 };

    click (next);
    ASSERT_TRUE (PluginTestHost::waitFor ("the next-preset button loading a preset of the installed user database", [&]
                                          { return stateAttribute (*instance, "source_preset_id").isNotEmpty(); }));
    const auto first = stateAttribute (*instance, "source_preset_name");
    EXPECT_TRUE (first.isNotEmpty());

    click (previous);
    ASSERT_TRUE (PluginTestHost::waitFor ("previous wrapping to the last preset", [&]
                                          { return stateAttribute (*instance, "source_preset_name") != first; }));
    click (next);
    ASSERT_TRUE (PluginTestHost::waitFor ("the first preset again", [&]
                                          { return stateAttribute (*instance, "source_preset_name") == first; }));

    // The burger menu opens under its button, a window of its own over the panel; its fourth
    // entry adds a scribble (items 23 pixels high inside a 2-pixel border).
    const juce::Point<int> addScribble { burger.x + 40, 40 + 2 + 3 * 23 + 11 };
    const auto panelWindow = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    const auto menuShows = [&]
    {
        const auto top = rxb2test::topLevelWindowAt (origin.x + addScribble.x, origin.y + addScribble.y);
        return top != 0 && top != panelWindow;
    };
    const auto scribbleAdded = [&]
    { return scribbleCount (*instance, "New scribble") == 1; };
    click (burger);
    ASSERT_TRUE (PluginTestHost::waitFor ("the burger menu's window over the panel", menuShows));
    // JUCE's menus take no click in the first 250 ms after they open.
    waitWithin ([]
                { return false; },
                300);
    // The menu closes when it takes the click. One that missed it (seen once in a loaded
    // sanitizer run) is still up after two seconds: the click is given again then, at most
    // twice more. Where the entry was there is no other window once the menu has gone.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        click (addScribble);
        if (waitWithin ([&]
                        { return scribbleAdded() || ! menuShows(); },
                        2000))
            break;
    }
    if (! scribbleAdded() && menuShows())
        ADD_FAILURE() << "the burger menu is still up after three clicks on its Add Scribble entry";
    ASSERT_TRUE (PluginTestHost::waitFor ("the scribble the burger menu adds in the state", scribbleAdded));
    EXPECT_EQ (stateAttribute (*instance, "setup_dirty"), "1");

    // SAVE writes it into the current preset: the state is clean again.
    click (save);
    ASSERT_TRUE (PluginTestHost::waitFor ("the state clean again after SAVE stored it", [&]
                                          { return stateAttribute (*instance, "setup_dirty") == "0"; }));

    // Away and back: the preset brings its scribble with it.
    click (next);
    ASSERT_TRUE (PluginTestHost::waitFor ("next stepping away from the first preset", [&]
                                          { return stateAttribute (*instance, "source_preset_name") != first; }));
    EXPECT_EQ (scribbleCount (*instance, "New scribble"), 0);
    click (previous);
    ASSERT_TRUE (PluginTestHost::waitFor ("the first preset again", [&]
                                          { return stateAttribute (*instance, "source_preset_name") == first; }));
    EXPECT_EQ (scribbleCount (*instance, "New scribble"), 1);

    // The host stores the state and restores it: the scribble survives, the editor stays open.
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (scribbleCount (*instance, "New scribble"), 1);

    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, ToolbarModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
