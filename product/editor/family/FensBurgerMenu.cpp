#include "product/editor/family/FensBurgerMenu.h"

#include "framework/core/PluginResources.h"
#include "framework/parameters/PluginCatalog.h"
#include "framework/state/UntrustedXml.h"
#include "framework/util/SystemLauncher.h"
#include "presets/database/PresetManager.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensLookAndFeels.h"
#include "product/editor/family/FensScribbleComponent.h"
#include "rxb2/ProductIdentity.h"

// The burger menu: the version, the manual, the preferences window, the data folders, adding a
// scribble, copying and pasting the whole state through the clipboard, and the preset files.

namespace
{
    /** The clipboard's state when it is one this plug-in can take: an XML document with an
        "effect" child naming an effect of the catalog. Read with the loader for outside XML. */
    std::shared_ptr<const juce::XmlElement> usableClipboardState()
    {
        auto* resources = qx::PluginResources::getInstance();
        auto* catalog = resources != nullptr ? resources->getCatalog() : nullptr;
        if (catalog == nullptr)
            return {};

        juce::String error;
        auto xml = qx::parseUntrustedXml (juce::SystemClipboard::getTextFromClipboard(), error);
        if (xml == nullptr)
            return {};

        auto* effect = xml->getChildByName ("effect");
        if (effect == nullptr || ! catalog->hasEffectWithId (effect->getStringAttribute ("id")))
            return {};

        return std::shared_ptr<const juce::XmlElement> (std::move (xml));
    }
}

FensBurgerMenu::FensBurgerMenu (FensEditor& e, FensPresetCommands& c, FensPresetFiles& f)
    : editor (e), commands (c), files (f)
{
}

juce::PopupMenu FensBurgerMenu::createMenu (bool altDown)
{
    auto& core = getCore();
    auto* preferences = qx::PluginResources::findPreferences();
    juce::WeakReference<FensBurgerMenu> self (this);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());

    menu.addItem ("Ver. " + core.getVersionText (altDown), [self]
                  {
        if (self == nullptr)
            return;
        // The clipboard always gets the details, whatever the line showed.
        juce::SystemClipboard::copyTextToClipboard (juce::String (rxb2::identity::productName) + " " + self->getCore().getVersionText (true));
        self->files.getDialogs().showMessageBox ("Copied to the clipboard", "Version information has been copied to the clipboard", "OK"); });

    if (const auto& manualFile = editor.getEditorOptions().manualFile; manualFile.isNotEmpty())
        menu.addItem ("Manual", [file = manualFile]
                      {
            if (juce::File::isAbsolutePath (file))
                qx::openWithDefaultApplication (juce::File (file)); });

    if (auto* window = editor.getPreferencesWindow())
        menu.addItem ("Preferences", true, window->isVisible(), [self]
                      {
            if (self == nullptr)
                return;
            if (auto* w = self->editor.getPreferencesWindow())
            {
                w->setVisible (! w->isVisible());
                if (w->isVisible())
                    w->toFront (false);
            } });

    if (altDown)
    {
        menu.addItem ("Reveal user data files", []
                      {
            if (auto* r = qx::PluginResources::getInstance())
                qx::revealInFileBrowser (r->getUserDataFolder()); });
        menu.addItem ("Reveal plug-in folder", []
                      { qx::revealInFileBrowser (qx::getModuleFolder()); });
    }

    const bool showScribbles = preferences != nullptr && preferences->getBoolValue (qx::PreferenceIds::showScribbles);
    menu.addItem ("Add Scribble", showScribbles, false, [self]
                  {
        if (self == nullptr)
            return;
        const auto area = self->editor.getContentArea();
        self->getCore().addScribble ("New scribble", { area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 }, FensScribbleComponent::scribbleHeightRange.getStart() + FensScribbleComponent::scribbleHeightRange.getLength() / 2.0f); });

    menu.addSeparator();

    menu.addItem ("Copy current state", [self]
                  {
        if (self == nullptr)
            return;
        // Exactly what the host would store. The editor only exists for a core the host holds as
        // its processor, so the core's own state calls are the processor's.
        juce::MemoryBlock chunk;
        self->getCore().getStateInformation (chunk);
        juce::String error;
        if (const auto xml = qx::parseUntrustedBinaryXml (chunk.getData(), chunk.getSize(), error))
            juce::SystemClipboard::copyTextToClipboard (xml->toString()); });

    // The state travels as a copy inside the action: a later clipboard change has no effect.
    if (auto state = usableClipboardState())
        menu.addItem ("Paste current state", [self, state]
                      {
            if (self != nullptr)
                self->commands.askBeforeLosingChanges ("Pasting a new state will discard unsaved changes. Continue?", [self, state]
                                              {
                    if (self != nullptr)
                        self->pasteState (*state); }); });
    else
        menu.addItem ("Paste current state", false, false, nullptr);

    if (editor.getEditorOptions().showPresetFileCommands)
    {
        menu.addSeparator();
        juce::PopupMenu exports;
        exports.addItem ("Current state", [self]
                         {
            if (self != nullptr)
                self->files.exportCurrentPreset(); });
        exports.addItem ("All presets", [self]
                         {
            if (self != nullptr)
                self->files.exportAllPresets(); });
        menu.addSubMenu ("Export...", exports);
        menu.addItem ("Import preset(s)", [self]
                      {
            if (self != nullptr)
                self->files.importPresets(); });
    }

    return menu;
}

void FensBurgerMenu::pasteState (const juce::XmlElement& state)
{
    auto& core = getCore();

    // A pasted state is outside input: the setup checks it as it checks a host chunk, and a state
    // it refuses is reported and changes nothing.
    if (auto* setup = core.currentSetup())
        if (auto reader = setup->createStateReader())
            if (const auto error = reader->read (state, 0); error.isNotEmpty())
            {
                files.getDialogs().showMessageBox ("Paste error", error, "OK");
                return;
            }

    juce::MemoryBlock chunk;
    qx::PresetManager::wrapBinaryXml (state, chunk);
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

void FensBurgerMenu::show (juce::Component& target)
{
    auto menu = createMenu (juce::ModifierKeys::getCurrentModifiers().isAltDown());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
}
