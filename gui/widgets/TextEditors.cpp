/*
 * Moves a text editor onto the desktop while it has the focus and back into its parent afterwards,
 * and chooses between that editor and a plain one by plug-in host. Gaining focus records the
 * parent and bounds that returnHome later restores. The factory functions chain from settings to
 * host lookup to construction, so the host decision is made in one place.
 */
#include "gui/widgets/TextEditors.h"

namespace qx
{

    HackedTextEditor1::HackedTextEditor1 (const juce::String& name, juce::juce_wchar passwordChar)
        : juce::TextEditor (name, passwordChar)
    {
    }

    void HackedTextEditor1::focusGained (FocusChangeType cause)
    {
        // Reparenting and grabbing the focus below can trigger focus callbacks again; the guard
        // stops them from starting a second move.
        if (reentrancyGuard)
            return;

        juce::TextEditor::focusGained (cause);

        if (isOnDesktop())
            return;

        auto* parent = getParentComponent();

        if (parent == nullptr)
            return;

        homeParent = parent;
        // Saved before setBounds overwrites them. They are relative to the parent, so the editor
        // returns to its place even if the parent has moved meanwhile; the desktop window needs
        // screen coordinates instead.
        homeBounds = getBounds();
        const auto screenBounds = parent->localAreaToGlobal (homeBounds);

        const juce::ScopedValueSetter<bool> guard (reentrancyGuard, true);
        parent->removeChildComponent (this);
        setBounds (screenBounds);
        addToDesktop (0);
        setVisible (true);
        grabKeyboardFocus();
    }

    void HackedTextEditor1::focusLost (FocusChangeType cause)
    {
        if (reentrancyGuard)
            return;

        // The editor is back in its parent before the base class handles the loss of focus.
        returnHome();
        juce::TextEditor::focusLost (cause);
    }

    void HackedTextEditor1::returnHome()
    {
        if (! isOnDesktop())
            return;

        // Leaving the desktop can itself cause focus changes, which must not re-enter this move.
        const juce::ScopedValueSetter<bool> guard (reentrancyGuard, true);
        auto* parent = homeParent.getComponent();

        if (parent == nullptr)
            return; // the parent is gone: stay floating rather than touch freed memory

        removeFromDesktop();
        parent->addChildComponent (this);
        setBounds (homeBounds);
    }

    //==============================================================================
    bool hostNeedsPlainTextEditor (juce::PluginHostType::HostType type) noexcept
    {
        using H = juce::PluginHostType;

        switch (type)
        {
            case H::CakewalkSonar8:
            case H::CakewalkSonarGeneric:
            case H::CakewalkByBandlab:
            case H::MagixSamplitude:
            case H::Tracktion3:
            case H::TracktionGeneric:
            case H::TracktionWaveform:
                return true;
            default:
                return false;
        }
    }

    std::unique_ptr<juce::TextEditor> createTextEditorForHost (juce::PluginHostType::HostType type, const juce::String& name,
                                                               juce::juce_wchar passwordChar)
    {
        if (hostNeedsPlainTextEditor (type))
            return std::make_unique<juce::TextEditor> (name, passwordChar);

        return std::make_unique<HackedTextEditor1> (name, passwordChar);
    }

    std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& name, juce::juce_wchar passwordChar)
    {
        // Initialised on the first call and reused by later ones.
        static const auto hostType = juce::PluginHostType().type;
        return createTextEditorForHost (hostType, name, passwordChar);
    }

    std::unique_ptr<juce::TextEditor> createTextEditorFromSettings (const juce::String& name, const TextEditorSettings& settings)
    {
        auto editor = createTextEditor (name, settings.passwordChar);
        // JUCE applies setFont to text added later, so it is set while the editor is still empty.
        editor->setFont (settings.font);
        editor->setBorder (settings.border);

        // Colour ids missing from the map keep their look-and-feel values.
        for (const auto& [id, colour] : settings.colours)
            editor->setColour (id, colour);

        return editor;
    }

} // namespace qx
