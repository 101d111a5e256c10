// The built modules' editors, driven through the display server's pointer as a user would: the
// host must see the widget's edit as a gesture with the new value.
#include "PluginTestHost.h"

#include "tests/common/TestSupport.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;

namespace
{
    struct InstalledFolders
    {
        InstalledFolders()
        {
            const auto installed = folders.dataHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
            installed.createDirectory();
            rxb2test::buildDir().getChildFile ("data").copyDirectoryTo (installed);
        }

        rxb2test::ScopedXdgFolders folders;
    };

    /** Moves and presses the display's pointer through the XTEST extension, so the events reach
        whichever window is under it: the plug-in's own window inside the host's. */
    class Pointer
    {
    public:
        Pointer()
        {
            x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);

            if (x11 == nullptr || xtst == nullptr)
                return;

            openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
            flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
            motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
            button = reinterpret_cast<ButtonEvent> (dlsym (xtst, "XTestFakeButtonEvent"));
            key = reinterpret_cast<KeyEvent> (dlsym (xtst, "XTestFakeKeyEvent"));
            keycode = reinterpret_cast<KeysymToKeycode> (dlsym (x11, "XKeysymToKeycode"));

            if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr
                && key != nullptr && keycode != nullptr)
                display = openDisplay (nullptr);
        }

        ~Pointer()
        {
            if (display != nullptr)
                closeDisplay (display);
        }

        bool isAvailable() const noexcept { return display != nullptr; }

        void moveTo (juce::Point<int> p)
        {
            motion (display, -1, p.x, p.y, 0);
            flush (display);
        }

        void setButton (bool down)
        {
            button (display, 1, down ? 1 : 0, 0);
            flush (display);
        }

        /** Presses and releases the key of an X keysym. */
        void typeKey (unsigned long keysym)
        {
            const auto code = keycode (display, keysym);
            key (display, code, 1, 0);
            key (display, code, 0, 0);
            flush (display);
        }

    private:
        using KeyEvent = int (*) (void*, unsigned int, int, unsigned long);
        using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using Flush = int (*) (void*);
        using Motion = int (*) (void*, int, int, int, unsigned long);
        using ButtonEvent = int (*) (void*, unsigned int, int, unsigned long);

        void* x11 = nullptr;
        void* xtst = nullptr;
        void* display = nullptr;
        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        Flush flush = nullptr;
        Motion motion = nullptr;
        ButtonEvent button = nullptr;
        KeyEvent key = nullptr;
        KeysymToKeycode keycode = nullptr;
    };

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

    class EditorModuleTest : public ::testing::TestWithParam<Format>
    {
    protected:
        InstalledFolders installed;
        PluginTestHost host;
    };

    std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
    {
        return PluginTestHost::formatName (info.param);
    }
}

TEST_P (EditorModuleTest, AWidgetEditReachesTheHostAsOneGestureWithTheNewValue)
{
    if (! PluginTestHost::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    Pointer pointer;

    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTEST extension to drive the pointer";

    juce::String error;
    auto instance = host.load (GetParam(), 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    HostParameterLog log (*instance);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    PluginTestHost::waitFor ([&]
                             { return editor->isShowing() && editor->getWidth() > 0; });
    rxb2test::drainMessages();

    // The panel's delay-time knob, found by its parameter's name (the panel names every knob
    // and switch after its parameter).
    std::function<juce::Component* (juce::Component&)> find = [&find] (juce::Component& c) -> juce::Component*
    {
        if (c.getName() == "delay_fixed" && dynamic_cast<juce::Slider*> (&c) != nullptr)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = find (*child))
                return found;
        return nullptr;
    };
    auto* knob = find (*editor);
    ASSERT_NE (knob, nullptr) << "the panel shows no \"delay_fixed\" knob";
    const auto start = knob->getScreenBounds().getCentre();

    // The display server delivers the press, the moves and the release to the plug-in's window
    // in order; the host is told the edit by the plug-in itself, which is what the test waits for.
    pointer.moveTo (start);
    pointer.setButton (true);
    for (const int offset : { -10, -20, -30, -40, -50 })
        pointer.moveTo (start.translated (0, offset));
    pointer.setButton (false);

    PluginTestHost::waitFor ([&]
                             { return log.read ([] (HostParameterLog& l)
                                                { return ! l.ends.empty(); }); });

    log.read ([&] (HostParameterLog& l)
              {
                  ASSERT_EQ (l.begins.size(), 1u);
                  ASSERT_EQ (l.ends.size(), 1u);
                  const auto index = l.begins.front();
                  EXPECT_EQ (l.ends.front(), index);
                  EXPECT_EQ (instance->getParameters()[index]->getName (64), "Delay Fixed");

                  const auto last = std::find_if (l.values.rbegin(), l.values.rend(), [index] (const auto& v)
                                                  { return v.first == index; });
                  ASSERT_NE (last, l.values.rend()) << "no new value for the edited parameter";
                  EXPECT_NEAR (instance->getParameters()[index]->getValue(), last->second, 1e-6f); });

    editor.reset();
    rxb2test::drainMessages();
}

INSTANTIATE_TEST_SUITE_P (BothFormats, EditorModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
