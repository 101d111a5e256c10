#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace qx
{

    /** What the text-editor factory reads. */
    struct TextEditorSettings
    {
        juce::juce_wchar passwordChar = 0; // 0 for none
        juce::Font font;
        juce::BorderSize<int> border;
        std::map<int, juce::Colour> colours;
    };

    /** A text editor that floats in a window of its own while it has the keyboard focus (some hosts
    do not pass key strokes to a plug-in's child windows), and goes back into its parent when the
    focus leaves. The parent is watched: when it is deleted while the editor floats, the editor
    stays where it is instead of returning into freed memory. Message thread. */
    class HackedTextEditor1 : public juce::TextEditor
    {
    public:
        explicit HackedTextEditor1 (const juce::String& name = {}, juce::juce_wchar passwordChar = 0);

        bool isFloating() const noexcept { return isOnDesktop(); }
        juce::Component* getHomeParent() const noexcept { return homeParent.getComponent(); }

        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        /** Leaves the desktop and returns into the remembered parent, if it still exists. */
        void returnHome();

    private:
        bool reentrancyGuard = false;
        juce::Component::SafePointer<juce::Component> homeParent;
        juce::Rectangle<int> homeBounds;
    };

    /** Whether the host needs the plain editor (the floating one misbehaves there). */
    bool hostNeedsPlainTextEditor (juce::PluginHostType::HostType type) noexcept;

    /** A plain juce::TextEditor for hosts that need one, else a HackedTextEditor1. The host type is
    asked once per process. The caller owns the result. */
    std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& name, juce::juce_wchar passwordChar);
    /** The same for a given host type. */
    std::unique_ptr<juce::TextEditor> createTextEditorForHost (juce::PluginHostType::HostType type, const juce::String& name,
                                                               juce::juce_wchar passwordChar);

    /** createTextEditor with the settings' password character, font, border and colours. */
    std::unique_ptr<juce::TextEditor> createTextEditorFromSettings (const juce::String& name, const TextEditorSettings& settings);

} // namespace qx
