#pragma once

#include "framework/parameters/Parameter.h"

#include <memory>
#include <vector>

namespace qx
{

    //==============================================================================
    /** A fixed value (kind 1). Never persistent: the effect never writes it; every setter is a no-op. */
    class ConstantParameter : public Parameter
    {
    public:
        ConstantParameter (int number, const juce::String& name, const juce::String& displayName,
                           const juce::String& groupName, float value);

        Parameter* clone() const override;
        int getKind() const override { return constantKind; }
        bool hasNormalisedValue() const override { return false; }
        bool hasStates() const override { return false; }
        float getPlainValue() const override { return value; }
        float getDefaultPlainValue() const override { return value; }

    protected:
        ConstantParameter (const ConstantParameter&) = default;

    private:
        float value;
    };

    //==============================================================================
    /** A free float with a unit and no range (kind 3). Non-finite plain values are ignored. */
    class FloatParameter : public Parameter
    {
    public:
        FloatParameter (int number, const juce::String& name, const juce::String& displayName,
                        const juce::String& unit, float defaultValue, const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return floatKind; }
        bool hasNormalisedValue() const override { return false; }
        bool hasStates() const override { return false; }

        bool setPlainValue (float newValue) override;
        float getPlainValue() const override { return value; }
        float getDefaultPlainValue() const override { return defaultValue; }
        void getUnit (juce::String& out) const override { out = unit; }
        void getValueText (bool withUnit, juce::String& out) const override;

        using Parameter::getValueText;
        using Parameter::getUnit;

        /** The display text of a plain value v in the given unit ("Hz", "s", "dB", "dB-off", "%LR" ...),
        with n the normalised position (-1 when there is none). Locale-free ("." decimal point).
        Any thread; allocates. */
        static juce::String formatValueText (const juce::String& unit, float v, float n, bool withUnit);

    protected:
        FloatParameter (const FloatParameter&) = default;

        /** The normalised position used by the Q units; -1 for a plain float parameter. */
        virtual float getNormalisedForText() const { return -1.0f; }

        juce::String unit;
        float defaultValue, value;
    };

    //==============================================================================
    /** A float whose normalised side comes from the engine's model (kind 2): the conversions go
    through the process-wide model converter (ModelParameterConverter.h) with the owner effect's
    type number and the parameter's engine index. Needs an owner before the normalised side is
    used; before adoption both normalised values are -1. */
    class EngineContinuousParameter : public FloatParameter
    {
    public:
        EngineContinuousParameter (int number, const juce::String& name, const juce::String& displayName,
                                   int engineIndex, float defaultValue, const juce::String& unit,
                                   const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return engineContinuousKind; }
        bool hasNormalisedValue() const override { return true; }

        bool setNormalisedValue (float newValue) override;
        bool setPlainValue (float newValue) override;
        float getNormalisedValue() const override { return normalised; }
        float getDefaultNormalisedValue() const override { return defaultNormalised; }
        void adopted() override;

    protected:
        EngineContinuousParameter (const EngineContinuousParameter&) = default;
        float getNormalisedForText() const override { return normalised; }

    private:
        int getOwnerTypeNumber() const;

        float defaultNormalised = -1.0f, normalised = -1.0f;
    };

    //==============================================================================
    /** An on/off switch with two texts (kind 4). */
    class BoolParameter : public Parameter
    {
    public:
        BoolParameter (int number, const juce::String& name, const juce::String& displayName,
                       bool defaultValue, const juce::String& offText, const juce::String& onText,
                       const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return boolKind; }
        bool hasNormalisedValue() const override { return true; }
        bool hasStates() const override { return true; }

        bool setBoolValue (bool newValue) override;
        bool setIndexValue (int newIndex) override;
        bool setNormalisedValue (float newValue) override;
        bool setPlainValue (float newValue) override;

        bool getBoolValue() const override { return value; }
        int getIndexValue() const override { return value ? 1 : 0; }
        float getNormalisedValue() const override { return value ? 1.0f : 0.0f; }
        float getPlainValue() const override { return value ? 1.0f : 0.0f; }
        bool getDefaultBoolValue() const override { return defaultValue; }
        int getDefaultIndexValue() const override { return defaultValue ? 1 : 0; }
        float getDefaultNormalisedValue() const override { return defaultValue ? 1.0f : 0.0f; }
        float getDefaultPlainValue() const override { return defaultValue ? 1.0f : 0.0f; }
        int getNumStates() const override { return 2; }

        void getValueText (bool withUnit, juce::String& out) const override;
        void getStateText (int index, juce::String& out) const override;

        using Parameter::getValueText;
        using Parameter::getStateText;

    protected:
        BoolParameter (const BoolParameter&) = default;

    private:
        juce::String offText, onText;
        bool defaultValue, value;
    };

    /** A bool pushed to the engine (kind 5). */
    class EngineBoolParameter : public BoolParameter
    {
    public:
        EngineBoolParameter (int number, const juce::String& name, const juce::String& displayName,
                             int engineIndex, bool defaultValue, const juce::String& offText,
                             const juce::String& onText, const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return engineBoolKind; }

    protected:
        EngineBoolParameter (const EngineBoolParameter&) = default;
    };

    //==============================================================================
    /** One of N named states (kind 6). Indices are kept inside 0..N-1 (every setter clamps), so the
    state tables are never read out of range; non-finite normalised or plain values are ignored. */
    class DiscreteParameter : public Parameter
    {
    public:
        DiscreteParameter (int number, const juce::String& name, const juce::String& displayName,
                           int defaultIndex, const juce::StringArray& stateNames,
                           const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return discreteKind; }
        bool hasNormalisedValue() const override { return true; }
        bool hasStates() const override { return true; }

        bool setIndexValue (int newIndex) override;
        bool setNormalisedValue (float newValue) override;
        bool setPlainValue (float newValue) override;

        int getIndexValue() const override { return index; }
        float getPlainValue() const override { return (float) index; }
        float getNormalisedValue() const override;
        int getDefaultIndexValue() const override { return defaultIndex; }
        float getDefaultPlainValue() const override { return (float) defaultIndex; }
        float getDefaultNormalisedValue() const override;
        int getNumStates() const override { return stateNames.size(); }

        void getValueText (bool withUnit, juce::String& out) const override;
        void getStateText (int stateIndex, juce::String& out) const override;

        using Parameter::getValueText;
        using Parameter::getStateText;

    protected:
        DiscreteParameter (const DiscreteParameter&) = default;

        /** Clamps an index into 0..N-1 (0 when there are no states). */
        int clampIndex (int i) const noexcept;
        /** Stores the index (clamped); true when it changed. */
        bool storeIndex (int i);

        juce::StringArray stateNames;
        int defaultIndex, index;
    };

    /** A discrete parameter pushed to the engine (kind 7). */
    class EngineDiscreteParameter : public DiscreteParameter
    {
    public:
        EngineDiscreteParameter (int number, const juce::String& name, const juce::String& displayName,
                                 int engineIndex, int defaultIndex, const juce::StringArray& stateNames,
                                 const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return engineDiscreteKind; }

    protected:
        EngineDiscreteParameter (const EngineDiscreteParameter&) = default;
    };

    //==============================================================================
    /** An ordered list of (text, value) choices for the list factories. */
    class ChoiceList
    {
    public:
        ChoiceList() = default;

        /** Appends a choice; returns the list itself. */
        ChoiceList& add (float value, const juce::String& text);

        int size() const noexcept { return names.size(); }
        const juce::StringArray& getNames() const noexcept { return names; }
        const std::vector<float>& getValues() const noexcept { return values; }

    private:
        juce::StringArray names;
        std::vector<float> values;
    };

    /** A discrete parameter whose states carry float values (kind 8); the plain value is the value of
    the current state and a plain value selects the nearest state (state 0 wins every tie it is
    part of, otherwise the higher index wins). */
    class ListParameter : public DiscreteParameter
    {
    public:
        ListParameter (int number, const juce::String& name, const juce::String& displayName,
                       int defaultIndex, const ChoiceList& choices, const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return listKind; }

        bool setPlainValue (float newValue) override;
        float getPlainValue() const override;
        float getDefaultPlainValue() const override;

        const std::vector<float>& getStateValues() const noexcept { return stateValues; }

    protected:
        ListParameter (const ListParameter&) = default;

    private:
        float valueAt (int i) const noexcept;

        std::vector<float> stateValues;
    };

    /** A list parameter pushed to the engine (kind 9). */
    class EngineListParameter : public ListParameter
    {
    public:
        EngineListParameter (int number, const juce::String& name, const juce::String& displayName,
                             int engineIndex, int defaultIndex, const ChoiceList& choices,
                             const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return engineListKind; }

    protected:
        EngineListParameter (const EngineListParameter&) = default;
    };

    //==============================================================================
    /** A value that is either free or locked to a tempo division (kind 10). It owns three members:
    the sync switch (engine bool "Not synced" / "Synced"), the free value (engine continuous) and
    the synced value (engine discrete); the value operations go to the synced member while the
    switch is on, else to the free one. */
    class EngineSyncableParameter : public Parameter
    {
    public:
        EngineSyncableParameter (int number, const juce::String& name, const juce::String& displayName,
                                 int unsyncedEngineIndex, float unsyncedDefault, const juce::String& unit,
                                 int syncedEngineIndex, int syncedDefaultIndex,
                                 const juce::StringArray& syncedStateNames,
                                 int syncEngineIndex, bool syncDefault, const juce::String& groupName);
        ~EngineSyncableParameter() override;

        Parameter* clone() const override;
        int getKind() const override { return engineSyncableKind; }
        bool hasNormalisedValue() const override { return current().hasNormalisedValue(); }
        bool hasStates() const override { return current().hasStates(); }

        juce::XmlElement* createXml() const override;
        juce::String loadXml (const juce::XmlElement& element) override;

        bool setNormalisedValue (float newValue) override;
        bool setPlainValue (float newValue) override;
        bool setIndexValue (int newIndex) override;
        bool setSynced (bool shouldBeSynced) override;

        float getNormalisedValue() const override;
        float getPlainValue() const override;
        int getIndexValue() const override;
        int getNumStates() const override;
        bool isSynced() const override;
        float getDefaultNormalisedValue() const override;
        float getDefaultPlainValue() const override;
        void getValueText (bool withUnit, juce::String& out) const override;
        void getUnit (juce::String& out) const override;
        void adopted() override;

        using Parameter::getValueText;
        using Parameter::getUnit;

        Parameter& getSyncSwitch() const noexcept { return *syncSwitch; }
        Parameter& getUnsyncedValue() const noexcept { return *unsyncedValue; }
        Parameter& getSyncedValue() const noexcept { return *syncedValue; }

    private:
        EngineSyncableParameter (const EngineSyncableParameter& other);
        Parameter& current() const noexcept;

        std::unique_ptr<Parameter> syncSwitch, unsyncedValue, syncedValue;
    };

    //==============================================================================
    /** A text value (kind 12); XML attribute "value". */
    class StringParameter : public Parameter
    {
    public:
        StringParameter (const juce::String& name, const juce::String& displayName,
                         const juce::String& initialText, const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return stringKind; }
        bool hasNormalisedValue() const override { return false; }
        bool hasStates() const override { return false; }

        juce::XmlElement* createXml() const override;
        juce::String loadXml (const juce::XmlElement& element) override;

        bool setTextValue (const juce::String& newText) override;
        void getTextValue (juce::String& out) const override { out = text; }

        using Parameter::getTextValue;

    protected:
        StringParameter (const StringParameter&) = default;

    private:
        juce::String defaultText, text;
    };

    //==============================================================================
    /** A momentary value such as a tap (kind 13); writes no XML and accepts any element. */
    class EventParameter : public Parameter
    {
    public:
        EventParameter (int number, const juce::String& name, const juce::String& displayName,
                        float initialValue, const juce::String& groupName);

        Parameter* clone() const override;
        int getKind() const override { return eventKind; }
        bool hasNormalisedValue() const override { return false; }
        bool hasStates() const override { return false; }

        juce::XmlElement* createXml() const override { return nullptr; }
        juce::String loadXml (const juce::XmlElement&) override { return {}; }

        bool setPlainValue (float newValue) override;
        float getPlainValue() const override { return value; }

    protected:
        EventParameter (const EventParameter&) = default;

    private:
        float value;
    };

} // namespace qx
