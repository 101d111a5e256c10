#include "product/engine/Setup.h"

#include "dsp/effect/TPublicEffect.h"
#include "framework/parameters/Parameter.h"
#include "framework/parameters/PluginCatalog.h"
#include "framework/core/PluginResources.h"
#include "models/ModelFactory.h"
#include "product/engine/Catalog.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
    const qx::PluginCatalog& processCatalog()
    {
        if (auto* resources = qx::PluginResources::getInstance())
            if (auto* catalog = resources->getCatalog())
                return *catalog;

        // Without initialised resources (tools, tests) the setup still needs the product's
        // effect: one catalog for the process, built on first use.
        static const Catalog fallback;
        return fallback;
    }

    bool isPanelOnlyParameter (const juce::String& name)
    {
        return name == "link_dry" || name == "link_wet" || name == "link_tap";
    }

    constexpr int setupVersion = 1;

    int loadOptionsFor (int mode)
    {
        return mode == 1 ? qx::Effect::skipQuietParameters : 0;
    }

    /** Everything loadXml checks before it changes anything: the tag, the version, the effect and
        its id, the tempo, and that the parameters read completely (into `scratch`, a copy of the
        setup's effect). Empty when the document can be applied, else the error. */
    juce::String checkDocument (const juce::XmlElement& xml, int mode, const qx::Effect* effect, qx::Effect& scratch)
    {
        if (! xml.hasTagName ("setup"))
            return "Wrong tag: \"setup\" expected, got \"" + xml.getTagName() + "\" instead";

        const auto version = xml.getIntAttribute ("version", 0);
        if (version < setupVersion)
            return "The preset has been created with a version too old to be loaded";
        if (version > setupVersion)
            return "The preset has been created with a newer version and cannot be loaded";

        auto* effectXml = xml.getChildByName ("effect");
        if (effectXml == nullptr)
            return "The preset seems to be malformed";

        if (effect == nullptr || effectXml->getStringAttribute ("id") != effect->getId())
            return "This is not a preset for " + juce::String (effect != nullptr ? effect->getName() : juce::String ("RXB-2"));

        // A tempo that is no number, or none a float can hold, cannot be a setup's.
        const auto bpm = xml.getDoubleAttribute ("setup_bpm", 120.0);
        if (! std::isfinite (bpm) || std::abs (bpm) > (double) std::numeric_limits<float>::max())
            return "The preset seems to be malformed";

        return scratch.loadXml (*effectXml, loadOptionsFor (mode));
    }

    const juce::Identifier hostValueAttribute ("host_value");

    juce::XmlElement* findParameterElement (juce::XmlElement& document, const juce::String& name)
    {
        if (auto* effect = document.getChildByName ("effect"))
            if (auto* list = effect->getChildByName ("parameters"))
                for (auto* child : list->getChildWithTagNameIterator ("parameter"))
                    if (child->getStringAttribute ("name") == name)
                        return child;

        return nullptr;
    }

    /** A copy that converts as the original does (a continuous parameter asks its owner's model). */
    std::unique_ptr<qx::Parameter> workingCopy (const qx::Parameter& parameter)
    {
        std::unique_ptr<qx::Parameter> copy (parameter.clone());
        if (auto* owner = parameter.getOwner())
            copy->adoptBy (owner);
        return copy;
    }

    class EffectStateReader final : public qx::PluginSetup::StateReader
    {
    public:
        explicit EffectStateReader (const qx::Effect& effectToCopy) : prototype (effectToCopy.clone()) {}

        juce::String read (const juce::XmlElement& xml, int mode) override
        {
            // A fresh copy each time, so nothing of an earlier document is taken for this one's.
            scratch.reset (prototype->clone());
            present.clear();
            const auto error = checkDocument (xml, mode, prototype.get(), *scratch);

            if (error.isNotEmpty())
                return error;

            hostValues.clear();

            if (auto* list = xml.getChildByName ("effect")->getChildByName ("parameters"))
            {
                for (auto* child : list->getChildWithTagNameIterator ("parameter"))
                {
                    present.add (child->getStringAttribute ("name"));

                    const auto hostValue = child->getDoubleAttribute (hostValueAttribute, -1.0);
                    if (hostValue >= 0.0 && hostValue <= 1.0)
                        hostValues[child->getStringAttribute ("name")] = (float) hostValue;
                }
            }

            return {};
        }

        bool getNormalisedValue (const qx::ParameterKey& key, float& value) const override
        {
            if (scratch == nullptr || ! present.contains (key.getParameterName()))
                return false;

            auto* p = scratch->findParameter (key.getParameterName());
            if (p == nullptr)
                return false;

            value = p->getNormalisedValue();

            // The host's own value, as long as it stands for the value the document gives.
            const auto hostValue = hostValues.find (key.getParameterName());
            if (hostValue != hostValues.end() && Setup::standsFor (*p, hostValue->second))
                value = hostValue->second;

            return true;
        }

    private:
        std::unique_ptr<qx::Effect> prototype, scratch;
        juce::StringArray present;
        std::map<juce::String, float> hostValues;
    };
}

Setup::Setup()
{
    build (processCatalog());
}

Setup::Setup (const qx::PluginCatalog& catalog)
{
    build (catalog);
}

Setup::~Setup() = default;

void Setup::build (const qx::PluginCatalog& catalog)
{
    auto* effectCopy = catalog.createEffect (effectId);
    jassert (effectCopy != nullptr);
    if (effectCopy != nullptr)
        parameterForms.reset (effectCopy->clone());
    adopt (effectCopy, tw::models::createModel (effectCopy != nullptr ? effectCopy->getTypeNumber() : 414));

    FensSetup::prepare (44100.0f, 2, 2);
    FensSetup::setTempo (120.0f);
    if (auto* r = getRunner())
        r->reset();

    pushAllParameters();
}

qx::Parameter* Setup::getParameter (const qx::ParameterKey& key)
{
    auto* e = getEffect();
    return e != nullptr ? e->findParameter (key.getParameterName()) : nullptr;
}

void Setup::pushParameterToEngine (const qx::ParameterKey& key)
{
    if (isPanelOnlyParameter (key.getParameterName()))
        return;

    FensSetup::pushParameterToEngine (key);
}

void Setup::pushAllParameters()
{
    auto* e = getEffect();
    if (e == nullptr)
        return;

    // One set: a block that runs meanwhile (a state load goes on while audio is processed)
    // takes all of these values or none of them, never some of the old state and some of the new.
    const ParameterSet set (getRunner());

    for (int i = 0; i < e->getNumParameters(); ++i)
        if (auto* p = e->getParameter (i))
            pushParameterToEngine (qx::ParameterKey (0, p->getName()));
}

std::unique_ptr<juce::XmlElement> Setup::saveXml()
{
    auto setup = FensSetup::saveXml();
    setup->setAttribute ("version", setupVersion);
    setup->setAttribute ("setup_bpm", (double) getTempo());

    if (auto* e = getEffect())
        setup->addChildElement (e->createXml());

    return setup;
}

void Setup::loadXml (juce::String& error, const juce::XmlElement& xml, int mode)
{
    error.clear();
    auto* e = getEffect();

    // Read the parameters into a scratch copy first, so a document that fails part way changes
    // nothing; only a document that reads completely is applied.
    if (e != nullptr)
    {
        std::unique_ptr<qx::Effect> scratch (e->clone());
        error = checkDocument (xml, mode, e, *scratch);
    }
    else
    {
        qx::Effect none ({}, {}, -1, {}, 0.0f);
        error = checkDocument (xml, mode, nullptr, none);
    }

    if (error.isNotEmpty())
        return;

    FensSetup::loadXml (error, xml, mode);
    qx::PluginSetup::setTempo ((float) xml.getDoubleAttribute ("setup_bpm", 120.0));
    error = e->loadXml (*xml.getChildByName ("effect"), loadOptionsFor (mode));

    // Whatever the effect copy holds now reaches the model, so host, panel and model agree.
    pushAllParameters();
}

std::unique_ptr<qx::PluginSetup::StateReader> Setup::createStateReader()
{
    if (auto* e = getEffect())
        return std::make_unique<EffectStateReader> (*e);

    return {};
}

void Setup::writeHostValue (juce::XmlElement& document, const qx::ParameterKey& key, float normalisedValue, bool asValue)
{
    auto* parameter = parameterForms != nullptr ? parameterForms->findParameter (key.getParameterName()) : nullptr;
    auto* element = findParameterElement (document, key.getParameterName());

    if (parameter == nullptr || element == nullptr || ! parameter->hasNormalisedValue() || std::isnan (normalisedValue))
        return;

    // The element's value, on a copy of the parameter (the setup's own is left alone).
    auto copy = workingCopy (*parameter);
    if (copy->loadXml (*element).isNotEmpty())
        return;

    if (asValue)
    {
        copy->setNormalisedValue (normalisedValue);
        if (std::unique_ptr<juce::XmlElement> written { copy->createXml() })
            for (int i = 0; i < written->getNumAttributes(); ++i)
                element->setAttribute (written->getAttributeName (i), written->getAttributeValue (i));
    }

    if (copy->getNormalisedValue() != normalisedValue && standsFor (*copy, normalisedValue))
        element->setAttribute (hostValueAttribute, (double) normalisedValue);
    else
        element->removeAttribute (hostValueAttribute);
}

bool Setup::standsFor (const qx::Parameter& parameter, float normalisedValue)
{
    return ! workingCopy (parameter)->setNormalisedValue (normalisedValue);
}

float Setup::getInputLevel()
{
    auto* r = getRunner();
    return r != nullptr ? r->getMeter (0) : -10000.0f;
}

float Setup::getTapDelayTime (int n)
{
    auto* r = getRunner();
    return r != nullptr && n >= 0 && n < 6 ? r->getMeter (n + 1) : 0.0f;
}

//==============================================================================
qx::PluginSetup* createPluginSetup()
{
    return new Setup();
}
