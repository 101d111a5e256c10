#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    class Effect;

    /** One value a user, a host or a preset can change, in its own representation (a float, a bool, a
    state index, a text), with conversions to the common ones (normalised 0..1, plain, index, text),
    its XML element and its description (states, unit, display texts).

    A parameter is made by a factory (ParameterFactories.h), configured with the builder-style
    setters, and then adopted by an Effect; from then on its configuration is frozen (the builder
    setters silently do nothing) and only its value changes.

    Threads: not thread-safe; the owner of the effect serialises access (message thread in practice).
    Text and XML operations allocate; the numeric setters and getters do not.

    Kind codes (getKind): 1 constant, 2 engine continuous, 3 float, 4 bool, 5 engine bool,
    6 discrete, 7 engine discrete, 8 list, 9 engine list, 10 engine syncable, 12 string, 13 event.
*/
    class Parameter
    {
    public:
        enum Kind
        {
            constantKind = 1,
            engineContinuousKind = 2,
            floatKind = 3,
            boolKind = 4,
            engineBoolKind = 5,
            discreteKind = 6,
            engineDiscreteKind = 7,
            listKind = 8,
            engineListKind = 9,
            engineSyncableKind = 10,
            stringKind = 12,
            eventKind = 13
        };

        /** The engine index of the power switch. */
        static constexpr int powerEngineIndex = 10000;

        Parameter (int number, const juce::String& name, const juce::String& displayName,
                   const juce::String& groupName);
        virtual ~Parameter();

        //==============================================================================
        // Virtual operations. Every setter returns whether the stored value changed.

        /** A new, unowned copy of every field except the owner. */
        virtual Parameter* clone() const = 0;
        virtual int getKind() const = 0;
        /** True when the kind implements the normalised setters and getters. */
        virtual bool hasNormalisedValue() const = 0;
        /** True when the kind has a finite list of named states. */
        virtual bool hasStates() const = 0;

        /** A new "parameter" element owned by the caller (null when the kind stores nothing). */
        virtual juce::XmlElement* createXml() const;
        /** Reads the element; returns an empty text on success, else the error (the value is left
        untouched on error). */
        virtual juce::String loadXml (const juce::XmlElement& element);

        virtual bool setBoolValue (bool newValue);
        virtual bool setNormalisedValue (float newValue);
        virtual bool setPlainValue (float newValue);
        virtual bool setIndexValue (int newIndex);
        virtual bool setSynced (bool shouldBeSynced);
        virtual bool setTextValue (const juce::String& newText);
        /** Not used by any kind. */
        virtual bool setOtherValue (const juce::var& newValue);

        virtual bool getBoolValue() const;
        virtual float getNormalisedValue() const;
        virtual float getPlainValue() const;
        virtual int getIndexValue() const;
        virtual int getNumStates() const;
        virtual bool isSynced() const;
        virtual void getTextValue (juce::String& out) const;
        /** Not used by any kind: always empty. */
        virtual void getDataValue (juce::MemoryBlock& out) const;

        virtual bool getDefaultBoolValue() const;
        virtual float getDefaultNormalisedValue() const;
        virtual float getDefaultPlainValue() const;
        virtual int getDefaultIndexValue() const;

        virtual void getValueText (bool withUnit, juce::String& out) const;
        virtual void getUnit (juce::String& out) const;
        virtual void getStateText (int index, juce::String& out) const;

        /** Called once, when an effect adopts the parameter, after the owner is set. */
        virtual void adopted();

        //==============================================================================
        const juce::String& getName() const noexcept { return name; }
        const juce::String& getDisplayName() const noexcept { return displayName; }
        int getNumber() const noexcept { return number; }
        bool isPersistent() const noexcept { return persistent; }
        bool isQuiet() const noexcept { return quiet; }
        const juce::String& getGroupName() const noexcept { return groupName; }
        int getEngineIndex() const noexcept { return engineIndex; }
        bool hasEngineIndex() const noexcept { return engineIndex >= 0; }
        Effect* getOwner() const noexcept { return owner; }
        bool hasOwner() const noexcept { return owner != nullptr; }
        const juce::PropertySet& getProperties() const noexcept { return properties; }

        /** True for the kinds whose values are pushed to the engine (2, 5, 7, 9 and 10). */
        bool isEngineParameter() const;

        //==============================================================================
        // Builder-style setters: ignored once the parameter has an owner.
        Parameter& setEngineIndex (int newEngineIndex);
        Parameter& setNotPersistent();
        Parameter& setQuiet();
        Parameter& setProperty (const juce::Identifier& propertyName, const juce::var& value);
        void setNumber (int newNumber);

        /** Stores the owner and calls adopted() when there is no owner yet; otherwise does nothing. */
        void adoptBy (Effect* newOwner);

        //==============================================================================
        // Convenience forms.
        juce::String getValueText (bool withUnit) const;
        juce::String getUnit() const;
        juce::String getTextValue() const;
        juce::String getStateText (int index) const;
        juce::StringArray getStateTexts() const;

    protected:
        /** Copies every field but the owner (for clone()). */
        Parameter (const Parameter& other);
        Parameter& operator= (const Parameter&) = delete;

        /** Reads a finite number attribute; returns false when it is missing or not a finite number. */
        static bool readFiniteAttribute (const juce::XmlElement& element, const juce::String& attribute,
                                         double& result);

        /** The common "wrong name" check of every kind's loadXml; an empty text when the name fits. */
        juce::String checkNameAttribute (const juce::XmlElement& element) const;

        juce::String name, displayName;
        int number = -1;
        bool persistent = true;
        bool quiet = false;
        juce::String groupName;
        juce::PropertySet properties { false };
        int engineIndex = -1;
        Effect* owner = nullptr;
    };

} // namespace qx
