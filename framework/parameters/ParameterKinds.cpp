/*
 * Implements the concrete parameter kinds: how each stores its value, converts between plain,
 * normalised and index forms, and turns it into text. Engine variants mostly add an engine index
 * to a simple kind; the continuous one also keeps a normalised position beside the plain value and
 * converts through ModelParameterConverter with the owner's type number. That makes adoption part
 * of its set-up, since the type is unknown earlier. Discrete and list kinds store a clamped index,
 * and the syncable kind delegates to three inner parameters. Setters report whether something
 * changed, which loading ignores.
 */
#include "framework/parameters/ParameterKinds.h"
#include "framework/parameters/Effect.h"
#include "framework/parameters/ModelParameterConverter.h"
#include "framework/util/TextUtilities.h"

#include <cmath>
#include <cstdio>

namespace qx
{

    //==============================================================================
    ConstantParameter::ConstantParameter (int numberToUse, const juce::String& nameToUse,
                                          const juce::String& displayNameToUse,
                                          const juce::String& groupNameToUse, float valueToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse), value (valueToUse)
    {
        // The base starts out persistent, so this has to be cleared here; clones inherit it
        // through the copy constructor.
        persistent = false;
    }

    Parameter* ConstantParameter::clone() const { return new ConstantParameter (*this); }

    //==============================================================================
    FloatParameter::FloatParameter (int numberToUse, const juce::String& nameToUse,
                                    const juce::String& displayNameToUse, const juce::String& unitToUse,
                                    float defaultValueToUse, const juce::String& groupNameToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse),
          unit (unitToUse), defaultValue (defaultValueToUse), value (defaultValueToUse)
    {
    }

    // Each concrete class needs its own clone: inheriting this one would copy just the
    // FloatParameter part and lose the derived kind.
    Parameter* FloatParameter::clone() const { return new FloatParameter (*this); }

    bool FloatParameter::setPlainValue (float newValue)
    {
        // The finite test is needed because NaN differs from everything, itself included, and
        // would otherwise be stored and reported as a change each time.
        if (! std::isfinite (newValue) || newValue == value)
            return false;

        value = newValue;
        return true;
    }

    void FloatParameter::getValueText (bool withUnit, juce::String& out) const
    {
        // The normalised position is passed along because some units show a word at the ends of
        // the range, which the plain value alone does not reveal.
        out = formatValueText (unit, value, getNormalisedForText(), withUnit);
    }

    namespace
    {
        juce::String fixed (float v, int decimals)
        {
            return juce::String ((double) v, decimals);
        }

        // For an empty text the last character is 0, so the answer is false.
        bool endsInDigit (const juce::String& text)
        {
            const auto last = text.getLastCharacter();
            return last >= '0' && last <= '9';
        }

        // A space separates a digit from the unit, but a scale letter joins it directly: "440" and
        // "Hz" give "440 Hz", while a text ending in "k" gives "kHz".
        juce::String withUnitAppended (const juce::String& text, const juce::String& unit)
        {
            return endsInDigit (text) ? text + " " + unit : text + unit;
        }

        juce::String generalNumber (float v, bool milli, bool kilo)
        {
            return formatScaledValue ({ {}, "-", milli }, kilo, v);
        }

        juce::String twoDigitNumber (float v)
        {
            return formatSignedValue ({ {}, "-", false }, v);
        }
    }

    // The unit text selects the format, and the first matching branch returns. v is the plain
    // value and n the normalised one, which just the three Q formats look at.
    juce::String FloatParameter::formatValueText (const juce::String& unit, float v, float n, bool withUnit)
    {
        if (unit == "Hz" || unit == "s")
        {
            // The milli form is requested for seconds and the kilo form for hertz, and only when
            // the unit is shown, because a scale letter belongs to the unit that follows it.
            const auto text = generalNumber (v, unit == "s" && withUnit, unit == "Hz" && withUnit);
            return withUnit ? withUnitAppended (text, unit) : text;
        }

        // The exact comparison with 0 means that the word appears at the very end of the range;
        // the smallest step above it shows the number with two decimals.
        if (unit == "Qs")
            return n == 0.0f ? juce::String ("Shelf") : fixed (v, 2);

        // Both ends have a name here: position 0 is the shelf and position 1 the filter. Anything
        // between shows the plain value.
        if (unit == "Qxl")
            return n == 0.0f ? juce::String ("L-Shelf") : (n == 1.0f ? juce::String ("HPF") : fixed (v, 2));

        if (unit == "Qxh")
            return n == 0.0f ? juce::String ("H-Shelf") : (n == 1.0f ? juce::String ("LPF") : fixed (v, 2));

        if (unit == "dB" || unit == "dB-off" || unit == "dB-2digit" || unit == "dB-3digit")
        {
            // Levels at or below -1000 stand for silence and are shown as a word or symbol,
            // without "dB" even when the unit is asked for. "dB-off" says "Off", the other three
            // "-oo".
            if (v <= -1000.0f)
                return unit == "dB-off" ? "Off" : "-oo";

            juce::String text;

            if (unit == "dB-3digit")
                text = generalNumber (v, false, false);
            else if (unit == "dB-2digit")
                text = twoDigitNumber (v);
            else
                text = fixed (v, 1);

            // The space is fixed here, unlike in withUnitAppended, since the three decibel formats
            // share one suffix.
            return withUnit ? text + " dB" : text;
        }

        if (unit == "dB-clip")
        {
            // Zero still counts as a level: 0 gives "0.0 dB" with the unit, while 0.1 gives "Off".
            if (v > 0.0f)
                return "Off";

            return withUnit ? fixed (v, 1) + " dB" : fixed (v, 1);
        }

        // The sign is forced and decimals are rounded away: 12.4 gives "+12 %" and -5 gives "-5
        // %". The percent sign appears whatever withUnit says. The largest float has 39 digits, so
        // the text fits in the 64 characters.
        if (unit == "+%")
        {
            if (v == 0.0f)
                return "Original";

            char buffer[64] = {};
            std::snprintf (buffer, sizeof (buffer), "%+.0f %%", (double) v);
            return juce::String (buffer);
        }

        if (unit == "%LR")
        {
            // The magnitude is formatted first because the side is expressed by a letter instead
            // of a sign: -30 becomes "L " and 30 becomes "R " followed by the same number.
            const auto text = generalNumber (std::abs (v), false, false);

            if (! withUnit)
                return text;

            if (v < 0.0f)
                return "L " + text;
            if (v > 0.0f)
                return "R " + text;

            // Exactly in the middle there is no side to name, so neither letter is used.
            return "0";
        }

        // The limit is exclusive: 10 still gives "10.0:1", and anything above it gives "Limit".
        if (unit == "slks-ratio")
            return v > 10.0f ? juce::String ("Limit") : fixed (v, 1) + ":1";

        // The scale has three sections. Below 20 the value is the ratio itself, so 4 gives
        // "4.0:1"; from 20 up to but not including 21 it reads "Limit"; from 21 on the ratio is
        // computed and negative.
        if (unit == "dbx160-ratio")
        {
            if (v < 20.0f)
                return fixed (v, 1) + ":1";

            if (v < 21.0f)
                return "Limit";

            // For 25 this is 1 / (5 * -0.03), about -6.67, shown as "-6.7:1". The branches above
            // guarantee a value of at least 21, so the divisor cannot be zero.
            const auto ratio = 1.0 / (((double) v - 20.0) * -0.03);
            return juce::String (ratio, 1) + ":1";
        }

        if (unit == "volts")
            return withUnit ? fixed (v, 1) + " V" : fixed (v, 1);

        // Units without a format of their own end up here and are appended as they are. An empty
        // unit leaves the bare number, with no trailing space.
        const auto text = generalNumber (v, false, false);
        return withUnit && unit.isNotEmpty() ? withUnitAppended (text, unit) : text;
    }

    //==============================================================================
    EngineContinuousParameter::EngineContinuousParameter (int numberToUse, const juce::String& nameToUse,
                                                          const juce::String& displayNameToUse,
                                                          int engineIndexToUse, float defaultValueToUse,
                                                          const juce::String& unitToUse,
                                                          const juce::String& groupNameToUse)
        : FloatParameter (numberToUse, nameToUse, displayNameToUse, unitToUse, defaultValueToUse, groupNameToUse)
    {
        // The setter works inside the constructor because the owner is still null at this point.
        setEngineIndex (engineIndexToUse);
    }

    Parameter* EngineContinuousParameter::clone() const
    {
        // The copy has no owner, so the effect that adopts it supplies the type number for its
        // conversions.
        auto* copy = new EngineContinuousParameter (*this);
        return copy;
    }

    // Before adoption the type is reported as -1, and the installed converter receives that
    // number. Conversions that depend on the model therefore need an owner.
    int EngineContinuousParameter::getOwnerTypeNumber() const
    {
        return owner != nullptr ? owner->getTypeNumber() : -1;
    }

    bool EngineContinuousParameter::setNormalisedValue (float newValue)
    {
        if (! std::isfinite (newValue))
            return false;

        // The answer concerns the position, with a tolerance that absorbs float noise: moving from
        // 0.5 to 0.5000005 reports false. The new position is stored all the same.
        const auto changed = std::abs ((double) (normalised - newValue)) > 0.000001;
        normalised = newValue;

        // The plain value follows the position, so the two fields describe the same setting. If
        // the converter gives something that is not finite, the previous plain value stays.
        const auto plain = ModelParameterConverter::toPlain (getOwnerTypeNumber(), engineIndex, newValue);

        if (std::isfinite (plain) && plain != value)
            value = plain;

        return changed;
    }

    bool EngineContinuousParameter::setPlainValue (float newValue)
    {
        if (! std::isfinite (newValue))
            return false;

        if (newValue != value)
            value = newValue;

        // The reverse direction: the caller's plain value is kept exactly as given and the
        // position is derived from it, which avoids the rounding of a trip there and back.
        const auto n = ModelParameterConverter::toNormalised (getOwnerTypeNumber(), engineIndex, newValue);

        if (! std::isfinite (n))
            return false;

        // The same tolerance as in setNormalisedValue, so both setters judge a change by how far
        // the position moved.
        const auto changed = std::abs ((double) (normalised - n)) > 0.000001;
        normalised = n;
        return changed;
    }

    void EngineContinuousParameter::adopted()
    {
        // This cannot happen in the constructor, as the conversion needs the owner's type number.
        // adoptBy stores the owner before calling here.
        defaultNormalised = ModelParameterConverter::toNormalised (getOwnerTypeNumber(), engineIndex, defaultValue);

        // A negative position counts as not yet set and takes the default. A position of 0 or
        // more, for instance one copied by clone, survives the adoption.
        if (normalised < 0.0f)
            normalised = defaultNormalised;
    }

    //==============================================================================
    BoolParameter::BoolParameter (int numberToUse, const juce::String& nameToUse,
                                  const juce::String& displayNameToUse, bool defaultValueToUse,
                                  const juce::String& offTextToUse, const juce::String& onTextToUse,
                                  const juce::String& groupNameToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse),
          offText (offTextToUse), onText (onTextToUse),
          defaultValue (defaultValueToUse), value (defaultValueToUse)
    {
    }

    Parameter* BoolParameter::clone() const { return new BoolParameter (*this); }

    bool BoolParameter::setBoolValue (bool newValue)
    {
        if (newValue == value)
            return false;

        value = newValue;
        return true;
    }

    // Anything but 0 means on, negative indices included.
    bool BoolParameter::setIndexValue (int newIndex) { return setBoolValue (newIndex != 0); }
    // Exactly 0.5 counts as on. NaN fails the comparison and so reads as off.
    bool BoolParameter::setNormalisedValue (float newValue) { return setBoolValue (newValue >= 0.5f); }
    bool BoolParameter::setPlainValue (float newValue) { return setBoolValue (newValue >= 0.5f); }

    void BoolParameter::getValueText (bool, juce::String& out) const
    {
        out = value ? onText : offText;
    }

    void BoolParameter::getStateText (int index, juce::String& out) const
    {
        // Index 1 alone selects the on text; other indices, even ones out of range, give the off
        // text.
        out = index == 1 ? onText : offText;
    }

    EngineBoolParameter::EngineBoolParameter (int numberToUse, const juce::String& nameToUse,
                                              const juce::String& displayNameToUse, int engineIndexToUse,
                                              bool defaultValueToUse, const juce::String& offTextToUse,
                                              const juce::String& onTextToUse, const juce::String& groupNameToUse)
        : BoolParameter (numberToUse, nameToUse, displayNameToUse, defaultValueToUse, offTextToUse,
                         onTextToUse, groupNameToUse)
    {
        setEngineIndex (engineIndexToUse);
    }

    Parameter* EngineBoolParameter::clone() const { return new EngineBoolParameter (*this); }

    //==============================================================================
    DiscreteParameter::DiscreteParameter (int numberToUse, const juce::String& nameToUse,
                                          const juce::String& displayNameToUse, int defaultIndexToUse,
                                          const juce::StringArray& stateNamesToUse,
                                          const juce::String& groupNameToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse),
          stateNames (stateNamesToUse), defaultIndex (0), index (0)
    {
        // Done in the body, not in the initialiser list, because clampIndex reads stateNames and
        // by now every member is initialised.
        defaultIndex = clampIndex (defaultIndexToUse);
        index = defaultIndex;
    }

    Parameter* DiscreteParameter::clone() const { return new DiscreteParameter (*this); }

    int DiscreteParameter::clampIndex (int i) const noexcept
    {
        // The inner maximum keeps the upper bound at 0 when there are no names, where size() - 1
        // would be -1 and jlimit would get reversed bounds.
        return juce::jlimit (0, juce::jmax (0, stateNames.size() - 1), i);
    }

    // The setters of this kind and of the list kind end here, which keeps the index within the
    // names. The comparison uses the clamped index: with three states, setting 9 while at 2 is no
    // change.
    bool DiscreteParameter::storeIndex (int i)
    {
        i = clampIndex (i);

        if (i == index)
            return false;

        index = i;
        return true;
    }

    bool DiscreteParameter::setIndexValue (int newIndex)
    {
        return storeIndex (newIndex);
    }

    bool DiscreteParameter::setNormalisedValue (float newValue)
    {
        if (! std::isfinite (newValue))
            return false;

        const auto n = stateNames.size();

        // With one state or none there is nothing to choose, so any finite position leads to index
        // 0.
        if (n <= 1)
            return storeIndex (0);

        // Clamped first so that the conversion to int stays in range.
        const auto x = juce::jlimit (0.0f, 1.0f, newValue);
        // Adding 0.5 before the cut rounds to the nearest state. With five states, 0.6 gives 2.9
        // and so index 2, while 0.65 gives 3.1 and so index 3.
        return storeIndex ((int) ((float) (n - 1) * x + 0.5f));
    }

    bool DiscreteParameter::setPlainValue (float newValue)
    {
        if (! std::isfinite (newValue))
            return false;

        // The bounds lie one step outside the valid indices, which is enough to make the int
        // conversion well defined; storeIndex does the final clamping. With four states, 100
        // becomes 4, then index 3.
        const auto x = juce::jlimit (-1.0f, (float) stateNames.size(), newValue);
        return storeIndex ((int) (x + 0.5f));
    }

    float DiscreteParameter::getNormalisedValue() const
    {
        const auto n = stateNames.size();

        // A single state sits in the middle of the range. The case is separate because n - 1 would
        // be a division by zero.
        if (n == 1)
            return 0.5f;

        // States are spread evenly from 0 to 1: index 2 of five gives 0.5, which
        // setNormalisedValue turns back into index 2.
        return n > 1 ? (float) index / (float) (n - 1) : 0.0f;
    }

    float DiscreteParameter::getDefaultNormalisedValue() const
    {
        const auto n = stateNames.size();

        // Mirrors getNormalisedValue, so a parameter at its default returns exactly this number.
        if (n == 1)
            return 0.5f;

        return n > 1 ? (float) defaultIndex / (float) (n - 1) : 0.0f;
    }

    void DiscreteParameter::getValueText (bool, juce::String& out) const
    {
        // With no names the index is 0 and lies outside the array; StringArray then returns an
        // empty string.
        out = stateNames[index];
    }

    void DiscreteParameter::getStateText (int stateIndex, juce::String& out) const
    {
        // The index comes from the caller and is not clamped: one outside the names yields an
        // empty text, not the nearest state.
        out = stateNames[stateIndex];
    }

    EngineDiscreteParameter::EngineDiscreteParameter (int numberToUse, const juce::String& nameToUse,
                                                      const juce::String& displayNameToUse,
                                                      int engineIndexToUse, int defaultIndexToUse,
                                                      const juce::StringArray& stateNamesToUse,
                                                      const juce::String& groupNameToUse)
        : DiscreteParameter (numberToUse, nameToUse, displayNameToUse, defaultIndexToUse, stateNamesToUse,
                             groupNameToUse)
    {
        setEngineIndex (engineIndexToUse);
    }

    Parameter* EngineDiscreteParameter::clone() const { return new EngineDiscreteParameter (*this); }

    //==============================================================================
    ChoiceList& ChoiceList::add (float value, const juce::String& text)
    {
        // The two containers grow together, so a name and its value share one index. ListParameter
        // relies on that pairing.
        names.add (text);
        values.push_back (value);
        return *this;
    }

    ListParameter::ListParameter (int numberToUse, const juce::String& nameToUse,
                                  const juce::String& displayNameToUse, int defaultIndexToUse,
                                  const ChoiceList& choices, const juce::String& groupNameToUse)
        : DiscreteParameter (numberToUse, nameToUse, displayNameToUse, defaultIndexToUse, choices.getNames(),
                             groupNameToUse),
          stateValues (choices.getValues())
    {
    }

    Parameter* ListParameter::clone() const { return new ListParameter (*this); }

    float ListParameter::valueAt (int i) const noexcept
    {
        // The range check matters for an empty list, where the index is 0 but no value exists; the
        // result is then 0.
        return juce::isPositiveAndBelow (i, (int) stateValues.size()) ? stateValues[(size_t) i] : 0.0f;
    }

    bool ListParameter::setPlainValue (float newValue)
    {
        // The search below starts from entry 0, so the list must hold at least one value.
        if (! std::isfinite (newValue) || stateValues.empty())
            return false;

        int best = 0;
        auto bestDistance = std::abs (newValue - stateValues[0]);

        // Entry 0 is the starting candidate and the rest are tried from last to first, replacing
        // it only when strictly nearer. With 1, 2 and 4, an input of 3 is equally far from 2 and 4
        // and takes 4, which is met first; 1.5 is equally far from 1 and 2 and keeps 1.
        for (auto i = (int) stateValues.size() - 1; i >= 1; --i)
        {
            const auto distance = std::abs (newValue - stateValues[(size_t) i]);

            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }

        // What is stored is the index, so getPlainValue afterwards returns the entry's own number,
        // not the one passed in.
        return storeIndex (best);
    }

    // Overrides the index as plain value, so the number of the entry is what callers read and what
    // setPlainValue can match again.
    float ListParameter::getPlainValue() const { return valueAt (index); }
    float ListParameter::getDefaultPlainValue() const { return valueAt (defaultIndex); }

    EngineListParameter::EngineListParameter (int numberToUse, const juce::String& nameToUse,
                                              const juce::String& displayNameToUse, int engineIndexToUse,
                                              int defaultIndexToUse, const ChoiceList& choices,
                                              const juce::String& groupNameToUse)
        : ListParameter (numberToUse, nameToUse, displayNameToUse, defaultIndexToUse, choices, groupNameToUse)
    {
        // The index set here and the list position are unrelated: this one names the parameter
        // inside the engine.
        setEngineIndex (engineIndexToUse);
    }

    Parameter* EngineListParameter::clone() const { return new EngineListParameter (*this); }

    //==============================================================================
    EngineSyncableParameter::EngineSyncableParameter (int numberToUse, const juce::String& nameToUse,
                                                      const juce::String& displayNameToUse,
                                                      int unsyncedEngineIndex, float unsyncedDefault,
                                                      const juce::String& unit,
                                                      int syncedEngineIndex, int syncedDefaultIndex,
                                                      const juce::StringArray& syncedStateNames,
                                                      int syncEngineIndex, bool syncDefault,
                                                      const juce::String& groupNameToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse),
          syncSwitch (new EngineBoolParameter (numberToUse, nameToUse, displayNameToUse, syncEngineIndex,
                                               syncDefault, "Not synced", "Synced", groupNameToUse)),
          unsyncedValue (new EngineContinuousParameter (numberToUse, nameToUse, displayNameToUse,
                                                        unsyncedEngineIndex, unsyncedDefault, unit,
                                                        groupNameToUse)),
          syncedValue (new EngineDiscreteParameter (numberToUse, nameToUse, displayNameToUse,
                                                    syncedEngineIndex, syncedDefaultIndex, syncedStateNames,
                                                    groupNameToUse))
    {
    }

    // Clones the three inner parameters so that each copy has its own and a change in one does not
    // reach the other. The clones have no owner, matching the outer copy, and are adopted together
    // with it.
    EngineSyncableParameter::EngineSyncableParameter (const EngineSyncableParameter& other)
        : Parameter (other),
          syncSwitch (other.syncSwitch->clone()),
          unsyncedValue (other.unsyncedValue->clone()),
          syncedValue (other.syncedValue->clone())
    {
    }

    EngineSyncableParameter::~EngineSyncableParameter() = default;

    Parameter* EngineSyncableParameter::clone() const { return new EngineSyncableParameter (*this); }

    // The switch alone decides which inner parameter answers. The method is const but returns a
    // modifiable reference, because getters and setters both forward through it.
    Parameter& EngineSyncableParameter::current() const noexcept
    {
        return syncSwitch->getBoolValue() ? *syncedValue : *unsyncedValue;
    }

    juce::XmlElement* EngineSyncableParameter::createXml() const
    {
        auto* element = new juce::XmlElement ("parameter");
        element->setAttribute ("name", name);
        // Both values are written whichever is active, so switching the sync after a reload still
        // finds the other setting.
        element->setAttribute ("unsynced_user_value", (double) unsyncedValue->getPlainValue());
        element->setAttribute ("synced_user_value", (double) syncedValue->getPlainValue());
        element->setAttribute ("sync_user_value", (double) syncSwitch->getPlainValue());
        return element;
    }

    juce::String EngineSyncableParameter::loadXml (const juce::XmlElement& element)
    {
        auto error = checkNameAttribute (element);

        if (error.isNotEmpty())
            return error;

        // The order ties each name to its slot in values: 0 unsynced, 1 synced, 2 the switch.
        static const char* const attributes[] = { "unsynced_user_value", "synced_user_value", "sync_user_value" };
        double values[3] = {};

        for (int i = 0; i < 3; ++i)
            if (! element.hasAttribute (attributes[i]))
                return "missing \"" + juce::String (attributes[i]) + "\" attribute for parameter " + name;

        // Every attribute is checked before any member changes, so a damaged element changes nothing.
        for (int i = 0; i < 3; ++i)
            if (! readFiniteAttribute (element, attributes[i], values[i]))
                return "invalid \"" + juce::String (attributes[i]) + "\" attribute for parameter " + name
                       + ": not a finite number";

        // The inner parameters are set directly. This object's own setPlainValue would reach just
        // the active one, and which one that is depends on the switch being loaded.
        unsyncedValue->setPlainValue ((float) values[0]);
        syncedValue->setPlainValue ((float) values[1]);
        // The switch is read as a bool parameter, so a stored number of 0.5 or more means synced.
        syncSwitch->setPlainValue ((float) values[2]);
        return {};
    }

    // The same position can mean different things over time: it moves the continuous value while
    // unsynced and picks a state while synced.
    bool EngineSyncableParameter::setNormalisedValue (float newValue) { return current().setNormalisedValue (newValue); }
    bool EngineSyncableParameter::setPlainValue (float newValue) { return current().setPlainValue (newValue); }
    bool EngineSyncableParameter::setIndexValue (int newIndex) { return current().setIndexValue (newIndex); }
    // Only the switch changes. The two values keep their settings, so switching back restores the
    // earlier one.
    bool EngineSyncableParameter::setSynced (bool shouldBeSynced) { return syncSwitch->setBoolValue (shouldBeSynced); }

    float EngineSyncableParameter::getNormalisedValue() const { return current().getNormalisedValue(); }
    float EngineSyncableParameter::getPlainValue() const { return current().getPlainValue(); }
    int EngineSyncableParameter::getIndexValue() const { return current().getIndexValue(); }
    // Depends on the switch as well, so a caller should not keep the count across a call to
    // setSynced.
    int EngineSyncableParameter::getNumStates() const { return current().getNumStates(); }
    bool EngineSyncableParameter::isSynced() const { return syncSwitch->getBoolValue(); }
    float EngineSyncableParameter::getDefaultNormalisedValue() const { return current().getDefaultNormalisedValue(); }
    float EngineSyncableParameter::getDefaultPlainValue() const { return current().getDefaultPlainValue(); }

    void EngineSyncableParameter::getValueText (bool withUnit, juce::String& out) const
    {
        current().getValueText (withUnit, out);
    }

    void EngineSyncableParameter::getUnit (juce::String& out) const
    {
        current().getUnit (out);
    }

    void EngineSyncableParameter::adopted()
    {
        // By now adoptBy has stored the outer owner, and the children receive the same one. The
        // continuous child needs it to convert its default; adoption also freezes the children's
        // configuration along with the outer one.
        syncSwitch->adoptBy (owner);
        unsyncedValue->adoptBy (owner);
        syncedValue->adoptBy (owner);
    }

    //==============================================================================
    StringParameter::StringParameter (const juce::String& nameToUse, const juce::String& displayNameToUse,
                                      const juce::String& initialText, const juce::String& groupNameToUse)
        : Parameter (-1, nameToUse, displayNameToUse, groupNameToUse),
          defaultText (initialText), text (initialText)
    {
    }

    Parameter* StringParameter::clone() const { return new StringParameter (*this); }

    juce::XmlElement* StringParameter::createXml() const
    {
        auto* element = new juce::XmlElement ("parameter");
        element->setAttribute ("name", name);
        // The text goes under "value", not the numeric "user_value" of the base, which is why this
        // kind has its own loadXml.
        element->setAttribute ("value", text);
        return element;
    }

    juce::String StringParameter::loadXml (const juce::XmlElement& element)
    {
        auto error = checkNameAttribute (element);

        if (error.isNotEmpty())
            return error;

        // A missing attribute is an error, but an empty one is a valid empty text.
        if (! element.hasAttribute ("value"))
            return "missing \"value\" attribute";

        // Loading a text equal to the current one changes nothing and still counts as success.
        setTextValue (element.getStringAttribute ("value"));
        return {};
    }

    bool StringParameter::setTextValue (const juce::String& newText)
    {
        // The comparison is case-sensitive, so a change of case alone is stored and reported.
        if (newText == text)
            return false;

        text = newText;
        return true;
    }

    //==============================================================================
    EventParameter::EventParameter (int numberToUse, const juce::String& nameToUse,
                                    const juce::String& displayNameToUse, float initialValue,
                                    const juce::String& groupNameToUse)
        : Parameter (numberToUse, nameToUse, displayNameToUse, groupNameToUse), value (initialValue)
    {
    }

    Parameter* EventParameter::clone() const { return new EventParameter (*this); }

    bool EventParameter::setPlainValue (float newValue)
    {
        // Sending the same number twice reports a change just the first time, so a caller that
        // reacts to changes needs a different value for each event.
        if (! std::isfinite (newValue) || newValue == value)
            return false;

        value = newValue;
        return true;
    }

} // namespace qx
