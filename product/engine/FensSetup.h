#pragma once

#include "framework/parameters/Effect.h"
#include "framework/core/PluginSetup.h"

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace tw::dsp
{
    class TPublicEffect;
    class TEffect;
}

/** The family's setup: a qx::PluginSetup that is also its own Engine, driving a TPublicEffect
    (which owns the model), and that carries the scribbles the user sticks on the panel.

    Threads: the scribble operations, loadXml/saveXml and the parameter pushes run on the message
    thread; the Engine's process() runs on the audio thread and allocates nothing. */
class FensSetup : public qx::PluginSetup,
                  public qx::PluginSetup::Engine
{
public:
    /** One sticky note: an id, its text, its position on the panel and its height in pixels. */
    struct Scribble
    {
        explicit Scribble (int scribbleId) : id (scribbleId) {}

        /** A new "scribble" element with the attributes id, text, x, y and height. */
        std::unique_ptr<juce::XmlElement> toXml() const;

        /** A new record, or null when the tag is not "scribble" or the "id" attribute is
            missing or not a whole number from firstId to lastId. Missing text is empty; missing
            x, y and height are 0. */
        static std::unique_ptr<Scribble> fromXml (const juce::XmlElement& element);

        /** The ids a scribble can have. */
        static constexpr int firstId = 1;
        static constexpr int lastId = std::numeric_limits<int>::max() - 1;

        int id = 0;
        juce::String text;
        int x = 0, y = 0;
        float height = 0.0f;
    };

    FensSetup();
    ~FensSetup() override;

    //==============================================================================
    /** Adds a scribble and answers its id: the one after the largest id the setup has had, or,
        once that would pass Scribble::lastId, the lowest id not in use. */
    int addScribble (const juce::String& text, juce::Point<int> position, float height);

    /** False when no scribble has the id; otherwise deletes it. */
    bool removeScribble (int id);

    /** Each answers whether the stored value changed; false for an unknown id. */
    bool setScribbleText (int id, const juce::String& text);
    bool setScribbleHeight (int id, float height);
    bool setScribblePosition (int id, juce::Point<int> position);

    /** The record for an id, or null. */
    const Scribble* getScribble (int id) const;
    /** The scribble ids in order of addition. */
    const std::vector<int>& getScribbleIds() const noexcept { return scribbleIds; }
    int getNextScribbleId() const noexcept { return nextScribbleId; }

    //==============================================================================
    std::unique_ptr<juce::XmlElement> saveXml() override;

    /** Reads the scribbles of a "setup" element (replacing the current ones). Never fails. */
    void loadXml (juce::String& error, const juce::XmlElement& xml, int mode) override;

    qx::PluginSetup::Engine* getEngine() override { return this; }

    //==============================================================================
    // Engine, on the runner.
    void process (float* const* outputs, const float* const* inputs, int numSamples) override;
    void prepare (float rate, int numInputChannels, int numOutputChannels) override;
    void setSideChainChannels (int numChannels) override;
    void setTempo (float bpm) override;
    int getLatency (int blockSize) override;
    float setParameter (const qx::ParameterKey& key, int engineIndex, float value) override;
    void advanceTime (int milliseconds) override;

    // PluginSetup has its own non-virtual setTempo (the setup's stored tempo) and getLatency;
    // call them qualified (qx::PluginSetup::setTempo) where the setup's tempo is meant.

    /** The engine index of the power switch: it becomes the model's setActive. */
    static constexpr int powerEngineIndex = 10000;

    /** The block runner of the model; null before adopt(). The audio thread runs it: read its
        model's audio-side state only between blocks. */
    tw::dsp::TPublicEffect* getRunner() const noexcept { return runner.get(); }

protected:
    /** Holds the model's hand-over to the audio thread for its lifetime: the setter calls made
        meanwhile reach process() together (see tw::dsp::TEffect::beginParameterSet). */
    class ParameterSet
    {
    public:
        explicit ParameterSet (tw::dsp::TPublicEffect* runnerToHold);
        ~ParameterSet();

    private:
        tw::dsp::TPublicEffect* const held;
        JUCE_DECLARE_NON_COPYABLE (ParameterSet)
    };

    /** Takes ownership of the effect copy and the model (wrapped in its block runner). */
    void adopt (qx::Effect* effectCopy, tw::dsp::TEffect* model);

    qx::Effect* getEffect() const noexcept { return effect.get(); }

private:
    std::unique_ptr<qx::Effect> effect;
    std::unique_ptr<tw::dsp::TPublicEffect> runner;
    std::map<int, std::unique_ptr<Scribble>> scribbles;
    std::vector<int> scribbleIds;
    int nextScribbleId = 1;

    JUCE_DECLARE_NON_COPYABLE (FensSetup)
};
