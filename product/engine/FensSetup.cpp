/*
 * Keeps the panel's scribbles and forwards the engine calls to the block runner. The scribbles are
 * held twice: a map by id owns the records and a vector keeps the order of addition, so adding,
 * removing and loading change both together. saveXml() and loadXml() carry the records to XML and
 * back. The engine half has nothing to drive until adopt() hands over a model; before that its
 * calls do nothing or answer 0.
 */
#include "product/engine/FensSetup.h"

#include "dsp/effect/TPublicEffect.h"

#include <algorithm>

//==============================================================================
std::unique_ptr<juce::XmlElement> FensSetup::Scribble::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("scribble");
    element->setAttribute ("id", id);
    element->setAttribute ("text", text);
    element->setAttribute ("x", x);
    element->setAttribute ("y", y);
    element->setAttribute ("height", (double) height);
    return element;
}

std::unique_ptr<FensSetup::Scribble> FensSetup::Scribble::fromXml (const juce::XmlElement& element)
{
    if (! element.hasTagName ("scribble") || ! element.hasAttribute ("id"))
        return {};

    // Read as a wide number, so that an id beyond the int range is refused rather than wrapped.
    const auto id = element.getStringAttribute ("id").getLargeIntValue();
    // Text without leading digits reads as 0 and is refused here as below firstId. 4294967297 is
    // refused too, where narrowing it first would have made it 1. 2147483647 also fails, as lastId
    // is one less: that keeps id + 1 within an int.
    if (id < firstId || id > lastId)
        return {};

    auto record = std::make_unique<Scribble> ((int) id);
    record->text = element.getStringAttribute ("text");
    record->x = element.getIntAttribute ("x");
    record->y = element.getIntAttribute ("y");

    // A height that is not a finite number would poison the panel's layout: read it as 0.
    const auto h = element.getDoubleAttribute ("height");
    record->height = std::isfinite (h) ? (float) h : 0.0f;
    return record;
}

//==============================================================================
FensSetup::FensSetup() = default;

FensSetup::~FensSetup()
{
    // The runner, and the model with it, goes while the effect copy still exists. This is also the
    // reverse of the members' declaration order, so keep the two in step.
    scribbles.clear();
    runner.reset(); // deletes the model
    effect.reset();
}

FensSetup::ParameterSet::ParameterSet (tw::dsp::TPublicEffect* runnerToHold)
    : held (runnerToHold)
{
    // Null is accepted, so a set can be opened before adopt() has run. The destructor makes the
    // matching end call, also when the scope is left early.
    if (held != nullptr)
        held->beginParameterSet();
}

FensSetup::ParameterSet::~ParameterSet()
{
    if (held != nullptr)
        held->endParameterSet();
}

void FensSetup::adopt (qx::Effect* effectCopy, tw::dsp::TEffect* model)
{
    // Both raw pointers are owned from here on, so the caller must not delete them. The model
    // belongs to the runner, not to this class directly.
    effect.reset (effectCopy);
    runner = std::make_unique<tw::dsp::TPublicEffect> (model);
}

//==============================================================================
int FensSetup::addScribble (const juce::String& text, juce::Point<int> position, float height)
{
    // The next id after the largest ever used; once that has reached the last id, the lowest one
    // free. A loaded scribble is never replaced.
    auto id = nextScribbleId;
    // With ids 1 to 3 added and 3 removed, the next id is still 4. If a loaded scribble has
    // 2147483646, the next id is past lastId, so the search starts again at 1 and stops at the
    // first gap.
    if (id > Scribble::lastId || scribbles.count (id) != 0)
        for (id = Scribble::firstId; scribbles.count (id) != 0;)
            ++id;

    // At lastId the counter stops at lastId + 1, which sends the next call to the search. After a
    // search that gave 3 the next try is 4, and the test above catches it if it is taken.
    nextScribbleId = id < Scribble::lastId ? id + 1 : Scribble::lastId + 1;
    auto record = std::make_unique<Scribble> (id);
    record->text = text;
    record->x = position.x;
    record->y = position.y;
    record->height = height;
    scribbles[id] = std::move (record);
    scribbleIds.push_back (id);
    return id;
}

bool FensSetup::removeScribble (int id)
{
    auto found = scribbles.find (id);
    if (found == scribbles.end())
        return false;

    // The list entry goes with the record, or getScribbleIds() would name an id for which
    // getScribble() answers null. The id counter stays put, so a removed id is not handed straight
    // out again.
    scribbles.erase (found);
    auto listed = std::find (scribbleIds.begin(), scribbleIds.end(), id);
    if (listed != scribbleIds.end())
        scribbleIds.erase (listed);
    return true;
}

const FensSetup::Scribble* FensSetup::getScribble (int id) const
{
    auto found = scribbles.find (id);
    return found != scribbles.end() ? found->second.get() : nullptr;
}

bool FensSetup::setScribbleText (int id, const juce::String& text)
{
    auto found = scribbles.find (id);
    // An equal text counts as no change, so the caller can tell a real edit from a repeat by the
    // answer.
    if (found == scribbles.end() || found->second->text == text)
        return false;
    found->second->text = text;
    return true;
}

bool FensSetup::setScribbleHeight (int id, float height)
{
    auto found = scribbles.find (id);
    if (found == scribbles.end() || found->second->height == height)
        return false;
    found->second->height = height;
    return true;
}

bool FensSetup::setScribblePosition (int id, juce::Point<int> position)
{
    auto found = scribbles.find (id);
    // Moving along one axis is enough to count as a change; both coordinates must match for false.
    if (found == scribbles.end() || (found->second->x == position.x && found->second->y == position.y))
        return false;
    found->second->x = position.x;
    found->second->y = position.y;
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> FensSetup::saveXml()
{
    auto setup = std::make_unique<juce::XmlElement> ("setup");
    auto* list = setup->createNewChildElement ("scribbles");

    // The order of addition is not saved: scribbles listed as 5, 2 are written as 2, 5 and come
    // back in that order.
    for (const auto& entry : scribbles) // the map is ordered: ascending ids
        list->addChildElement (entry.second->toXml().release());

    return setup;
}

void FensSetup::loadXml (juce::String&, const juce::XmlElement& xml, int)
{
    // Cleared before the list is looked for, so an element without "scribbles" leaves the setup
    // with none.
    scribbles.clear();
    scribbleIds.clear();

    if (auto* list = xml.getChildByName ("scribbles"))
    {
        for (auto* child : list->getChildWithTagNameIterator ("scribble"))
        {
            if (auto record = Scribble::fromXml (*child))
            {
                // A repeated id replaces the earlier record and is listed again, at the end; the
                // list never names one id twice (a removal would leave it naming a lost record).
                const auto id = record->id;
                // The map and the list hold the same ids, so the find always hits and erase never
                // gets end(). Ids 4, 7, 4 end up listed as 7, 4.
                if (scribbles.count (id) != 0)
                    scribbleIds.erase (std::find (scribbleIds.begin(), scribbleIds.end(), id));
                scribbles[id] = std::move (record);
                scribbleIds.push_back (id);

                // The counter never drops on a load: at 8 it stays 8 after ids 1 to 3 are read,
                // while an id of 12 raises it to 13.
                nextScribbleId = std::max (nextScribbleId, id + 1); // ids stop below the int maximum
            }
        }
    }
}

//==============================================================================
void FensSetup::process (float* const* outputs, const float* const* inputs, int numSamples)
{
    // Without a runner the output buffers are left as they were, not cleared.
    if (runner != nullptr)
        runner->process (outputs, inputs, numSamples);
}

void FensSetup::prepare (float rate, int numInputChannels, int numOutputChannels)
{
    if (runner != nullptr)
        runner->prepare (rate, numInputChannels, numOutputChannels);
}

void FensSetup::setSideChainChannels (int numChannels)
{
    // More than two side-chain channels are passed on as two: 6 becomes 2, while 1 stays 1.
    if (runner != nullptr)
        runner->setSideChainChannels (numChannels < 3 ? numChannels : 2);
}

void FensSetup::setTempo (float bpm)
{
    if (runner != nullptr)
        runner->setTempo (bpm);
}

int FensSetup::getLatency (int blockSize)
{
    return runner != nullptr ? runner->getLatencySamples (blockSize) : 0;
}

float FensSetup::setParameter (const qx::ParameterKey&, int engineIndex, float value)
{
    if (runner == nullptr)
        return 0.0f;

    // The power index is handled here and does not reach the runner's own parameters. The value
    // snaps at one half and the snapped value is returned: 0.74 switches on and answers 1, 0.3
    // switches off and answers 0.
    if (engineIndex == powerEngineIndex)
    {
        const auto on = value >= 0.5f;
        runner->setActive (on ? 1 : 0);
        return on ? 1.0f : 0.0f;
    }

    return runner->setParameter (engineIndex, value);
}

void FensSetup::advanceTime (int milliseconds)
{
    if (runner != nullptr)
        runner->advanceTime (milliseconds);
}
