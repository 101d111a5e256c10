// What a host sets is what it gets back, in any order: host values carried by the state read after
// them and given back at once by its restore, whichever thread sets or restores, and a freshly
// opened instance that allocates nothing in its first blocks. The sequences are drawn from fixed
// seeds, so a failure names the seed and the step that shows it.
#include "PluginTestHost.h"
#include "ModuleTestSupport.h"

#include "tests/common/TestSupport.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using rxb2test::PluginTestHost;
using Format = PluginTestHost::Format;
using rxb2test::formatLabel;

namespace
{
    constexpr int numOwnParameters = PluginTestHost::numOwnParameters;

    /** Each of the product's own values as expected, within 1e-4; a failure names the parameter. */
    void expectValues (juce::AudioPluginInstance& instance, const std::vector<float>& now,
                       const std::vector<float>& expected, const juce::String& where)
    {
        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_NEAR (now[(size_t) i], expected[(size_t) i], 1.0e-4f)
                << where << ": " << instance.getParameters()[i]->getName (64);
    }

    class RandomisedHostModuleTest : public rxb2test::HostedModuleTest
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> open()
        {
            auto instance = load();
            if (instance != nullptr)
            {
                EXPECT_GE (instance->getParameters().size(), numOwnParameters);
            }
            return instance;
        }

        void checkEachValueComesBack (bool fromOtherThread);
    };
}

// Each parameter in turn, at a value inside the lower and one inside the upper half of its range:
// the state read right after the host set it carries it, and restoring that state after other
// values gives it back at once.
void RandomisedHostModuleTest::checkEachValueComesBack (bool fromOtherThread)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    {
        for (int i = 0; i < numOwnParameters; ++i)
        {
            auto* p = instance->getParameters()[i];

            for (const float value : { 0.26f, 0.74f })
            {
                SCOPED_TRACE (p->getName (64) + " at " + juce::String (value) + (fromOtherThread ? ", host thread" : ", message thread"));
                juce::MemoryBlock state;
                std::vector<float> atRead;
                auto setAndRead = [&]
                {
                    p->setValue (value);
                    state = PluginTestHost::getState (*instance);
                    atRead = PluginTestHost::ownValues (*instance);
                };

                if (fromOtherThread)
                    PluginTestHost::callOnHostThread (setAndRead);
                else
                    setAndRead();

                ASSERT_NEAR (atRead[(size_t) i], value, 1.0e-6f);

                p->setValue (1.0f - value);
                instance->getParameters()[(i + 1) % numOwnParameters]->setValue (value > 0.5f ? 0.1f : 0.9f);

                std::vector<float> atOnce;
                auto restore = [&]
                {
                    instance->setStateInformation (state.getData(), (int) state.getSize());
                    atOnce = PluginTestHost::ownValues (*instance);
                };

                if (fromOtherThread)
                    PluginTestHost::callOnHostThread (restore);
                else
                    restore();

                ASSERT_EQ (atOnce.size(), atRead.size());
                expectValues (*instance, atOnce, atRead, "at once");
            }
        }
    }
}

TEST_P (RandomisedHostModuleTest, EachValueTheHostSetComesBackFromTheStateReadAfterIt)
{
    checkEachValueComesBack (false);
}

// Set and read from a host thread while the plug-in's message thread applies the host's values
// and lands the chunk before (refreshing the host's values inside a gesture of its own).
TEST_P (RandomisedHostModuleTest, EachValueTheHostSetComesBackFromTheStateReadAfterItOnAHostThread)
{
    checkEachValueComesBack (true);
}

namespace
{
    /** One random host session: the steps a validator takes, in an order and with values drawn
        from the seed. After every restore the host reads at once the values it read when it took
        that state. */
    class HostSession
    {
    public:
        HostSession (rxb2test::PluginTestHost& hostToUse, Format formatToUse, std::uint32_t seed)
            : host (hostToUse), format (formatToUse), random (seed)
        {
        }

        void run (int numSteps)
        {
            reopen();

            for (int step = 0; step < numSteps && ! ::testing::Test::HasFatalFailure(); ++step)
            {
                const auto what = pick (9);
                SCOPED_TRACE ("step " + juce::String (step) + ": " + stepNames[what]);

                switch (what)
                {
                    case 0: reopen(); break;
                    case 1: prepare(); break;
                    case 2: process(); break;
                    case 3: setFromSeveralThreads(); break;
                    case 4: setOnMessageThread(); break;
                    case 5: readState(); break;
                    case 6: restoreState(); break;
                    case 7: toggleEditor(); break;
                    case 8: rxb2test::runMessageLoopFor (pick (30)); break;
                    default: break;
                }
            }

            editor.reset();
            instance.reset();
        }

    private:
        static constexpr const char* stepNames[] = { "open",          "prepare",   "process",  "set from threads", "set",
                                                     "read state",    "restore",   "editor",   "message loop" };

        int pick (int n) { return (int) (random() % (std::uint32_t) n); }
        float nextValue() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

        void reopen()
        {
            editor.reset();
            instance.reset();
            juce::String error;
            instance = host.load (format, 44100.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
            ASSERT_GE (instance->getParameters().size(), numOwnParameters);
            maxBlock = 0;
            state.reset();
        }

        void prepare()
        {
            static const int layouts[][2] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };
            static const double rates[] = { 44100.0, 48000.0, 96000.0 };
            static const int blocks[] = { 64, 128, 256, 512, 1024 };
            const auto* layout = layouts[pick (3)];
            maxBlock = blocks[pick (5)];
            EXPECT_TRUE (PluginTestHost::prepare (*instance, layout[0], layout[1], rates[pick (3)], maxBlock));
        }

        void process()
        {
            if (maxBlock == 0)
                prepare();

            const auto channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, maxBlock);
            juce::MidiBuffer midi;

            for (int block = 1 + pick (8); --block >= 0;)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < maxBlock; ++i)
                        buffer.setSample (ch, i, nextValue() - 0.5f);

                instance->processBlock (buffer, midi);
            }
        }

        void setFromSeveralThreads()
        {
            // JUCE's VST 3 hosting stores a value in its own cache and queues it for the plug-in
            // in two steps, so two threads setting one parameter at once can leave its cache with
            // one value and the plug-in with the other (four threads setting the same ten
            // parameters left 95 such values in 300 rounds; none with one writer per parameter,
            // nor through the VST 2 hosting, which asks the plug-in). A host's automation has one
            // writer per parameter: for the VST 3 bundle each parameter belongs to one of the
            // threads; the VST 2 module also gets one parameter from several threads at once.
            const int numThreads = 2 + pick (3);
            std::vector<std::vector<std::pair<int, float>>> perThread ((size_t) numThreads);
            for (int t = 0; t < numThreads; ++t)
                for (int n = 1 + pick (numOwnParameters); --n >= 0;)
                {
                    auto index = pick (numOwnParameters);
                    if (format == Format::vst3)
                        index = index / numThreads * numThreads + t; // the thread's own parameters

                    const auto value = nextValue();
                    if (index < numOwnParameters)
                        perThread[(size_t) t].emplace_back (index, value);
                }

            std::atomic<int> running { (int) perThread.size() };
            std::vector<std::thread> threads;
            for (const auto& values : perThread)
                threads.emplace_back ([&, values]
                                      {
                    for (const auto& v : values)
                        instance->getParameters()[v.first]->setValue (v.second);
                    --running; });

            PluginTestHost::waitFor ("every host thread to finish its values", [&]
                                     { return running.load() == 0; });
            for (auto& t : threads)
                t.join();

            // JUCE's VST 3 hosting keeps values set on other threads for its message thread and
            // hands them on later, after any value set there meanwhile: the older value would
            // then overtake the newer one in the plug-in while the host's own cache shows the
            // newer. Reading the state hands them on now, as a host's next save would.
            if (format == Format::vst3)
                (void) PluginTestHost::getState (*instance);
        }

        void setOnMessageThread()
        {
            for (int n = 1 + pick (numOwnParameters); --n >= 0;)
                instance->getParameters()[pick (numOwnParameters)]->setValue (nextValue());
        }

        void readState()
        {
            auto read = [this]
            {
                state = PluginTestHost::getState (*instance);
                valuesAtRead = PluginTestHost::ownValues (*instance);
            };

            if (pick (2) == 0)
                read();
            else
                PluginTestHost::callOnHostThread (read);
        }

        void restoreState()
        {
            if (state.isEmpty())
                return;

            std::vector<float> atOnce;
            auto restore = [this, &atOnce]
            {
                instance->setStateInformation (state.getData(), (int) state.getSize());
                atOnce = PluginTestHost::ownValues (*instance);
            };

            // A JUCE host restores a VST 3 plug-in on its message thread, a VST 2 one on any.
            if (format == Format::vst3 || pick (2) == 0)
                restore();
            else
                PluginTestHost::callOnHostThread (restore);

            ASSERT_EQ (atOnce.size(), valuesAtRead.size());
            expectValues (*instance, atOnce, valuesAtRead, "at once");

            // Nothing of what the host set before the restore shows up later either.
            rxb2test::runMessageLoopFor (pick (40));
            expectValues (*instance, PluginTestHost::ownValues (*instance), valuesAtRead, "after the message loop ran");
        }

        void toggleEditor()
        {
            if (! PluginTestHost::installNonFatalXErrorHandler())
                return;

            if (editor != nullptr)
            {
                editor.reset();
                return;
            }

            editor.reset (instance->createEditorIfNeeded());
            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }

        rxb2test::PluginTestHost& host;
        Format format;
        std::mt19937 random;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::MemoryBlock state;
        std::vector<float> valuesAtRead;
        int maxBlock = 0;
    };
}

TEST_P (RandomisedHostModuleTest, RandomHostSessionsGetBackWhatTheySet)
{
    for (const std::uint32_t seed : { 0x2dcd6afu, 0x581fa47u, 1u, 7u, 42u, 1234u, 99991u, 0xbeefu })
    {
        SCOPED_TRACE ("seed " + juce::String::toHexString ((juce::int64) seed));
        HostSession (host, GetParam(), seed).run (60);
        if (HasFatalFailure())
            return;
    }
}

// A freshly opened instance, with or without a state set before, processes its first blocks at
// every rate and block size a validator uses without one allocation of its own on the processing
// thread. Only allocations with the module's code on the stack count: JUCE's VST 3 hosting
// allocates on this thread itself (its bus buffer map grows in the first block after a prepare).
TEST_P (RandomisedHostModuleTest, AFreshInstanceAllocatesNothingInItsFirstBlocks)
{
    for (const bool withState : { false, true })
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            for (const int block : { 64, 128, 256, 512, 1024 })
            {
                SCOPED_TRACE (juce::String (withState ? "state set, " : "") + juce::String (rate) + " Hz, " + juce::String (block));
                auto instance = open();
                ASSERT_NE (instance, nullptr);

                if (withState)
                {
                    const auto state = PluginTestHost::getState (*instance);
                    instance->getParameters()[5]->setValue (0.7f);
                    instance->setStateInformation (state.getData(), (int) state.getSize());
                }

                ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, rate, block));
                juce::AudioBuffer<float> buffer (2, block);
                juce::MidiBuffer midi;
                std::mt19937 random (5);
                std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

                for (int n = 0; n < 10; ++n)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (ch, i, noise (random));

                    long allocations = 0;
                    {
                        const rxb2test::ScopedModuleAllocationCounter counter (PluginTestHost::moduleFile (GetParam()));
                        ASSERT_TRUE (counter.foundModule());
                        instance->processBlock (buffer, midi);
                        allocations = counter.count();
                    }
                    EXPECT_EQ (allocations, 0) << "block " << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats, RandomisedHostModuleTest, ::testing::Values (Format::vst3, Format::vst2), formatLabel);
