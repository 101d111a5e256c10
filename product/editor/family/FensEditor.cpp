/*
 * Keeps an editor's zoom and its overlay of scribble components in step with the core and the
 * user's preferences. Opening the content, loading a state and adding or removing a scribble all
 * end in rebuildScribbles(), which discards the components and makes them anew from the current
 * setup. The preferences act on what is already there: one changes visibility, the other the
 * transform. The constructor registers with the core and the preferences, and the destructor
 * undoes both before it lets go of the components.
 */
#include "product/editor/family/FensEditor.h"

#include "framework/core/PluginResources.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/family/FensLookAndFeels.h"
#include "product/editor/family/FensScribbleComponent.h"

// Builds no scribbles itself: rebuildScribbles() needs the pure virtual getScribbleArchive(),
// which cannot be called before the derived class is constructed.
FensEditor::FensEditor (FensCore& c, const Options& o)
    : juce::Component ("content"),
      qx::PluginSimpleEditorContent (c, qx::PluginSimpleEditorContent::Options (false, false)),
      fensCore (c),
      options (o)
{
    setAccessible (false);

    if (auto* preferences = qx::PluginResources::findPreferences())
    {
        zoomCarer = std::make_unique<qx::PreferencesSet::LambdaPreferenceCarer> (*preferences, qx::PreferenceIds::userScalePercent);
        zoomCarer->function = [this]
        { applyZoom(); };
        zoomCarer->update();
        preferences->addListener (this);
    }

    fensCore.addListener (static_cast<FensCoreListener*> (this));
    applyScribbleVisibility();
}

FensEditor::~FensEditor()
{
    fensCore.removeListener (static_cast<FensCoreListener*> (this));
    if (auto* preferences = qx::PluginResources::findPreferences())
        preferences->removeListener (this);

    // The carer's function captures this, so the carer goes while the editor is still whole.
    zoomCarer.reset();
    scribbles.clear();
    scribbleOrder.clear();
}

juce::Rectangle<int> FensEditor::getContentArea()
{
    return getLocalBounds();
}

juce::DocumentWindow* FensEditor::getPreferencesWindow()
{
    return nullptr;
}

FensScribbleComponent* FensEditor::getScribbleComponent (int id) const
{
    const auto found = scribbles.find (id);
    return found != scribbles.end() ? found->second.get() : nullptr;
}

void FensEditor::applyZoom()
{
    // A hand-edited preferences file may hold anything: clamp before use.
    const auto percent = juce::jlimit (50, 200, zoomCarer != nullptr ? (int) zoomCarer->getValue() : 100);
    // The cast keeps the fraction: 150 gives 1.5, where integer division would give 1. A stored
    // 500 is cut to 200, a scale of 2.
    setTransform (juce::AffineTransform::scale ((float) percent / 100.0f));
}

void FensEditor::applyScribbleVisibility()
{
    // Without preferences the scribbles stay hidden.
    auto* preferences = qx::PluginResources::findPreferences();
    const bool show = preferences != nullptr && preferences->getBoolValue (qx::PreferenceIds::showScribbles);

    for (auto& entry : scribbles)
        entry.second->setVisible (show);
}

void FensEditor::rebuildScribbles()
{
    scribbles.clear();
    scribbleOrder.clear();

    if (auto* setup = fensCore.getCurrentSetup())
    {
        for (const auto id : setup->getScribbleIds())
        {
            auto component = std::make_unique<FensScribbleComponent> (id, fensCore, getScribbleArchive(), [this]
                                                                      { return getContentArea(); });
            // Added hidden; applyScribbleVisibility() decides at the end. toFront() stacks later
            // ids above earlier ones without taking the keyboard focus.
            addChildComponent (*component);
            component->toFront (false);
            component->updateFromScribble();
            scribbleOrder.push_back (id);
            // The move empties the local pointer, so it comes after its last use.
            scribbles[id] = std::move (component);
        }
    }

    applyScribbleVisibility();
}

void FensEditor::contentOpened()
{
    rebuildScribbles();
}

void FensEditor::stateLoaded (qx::PluginCore& c, int mode)
{
    qx::PluginSimpleEditorContent::stateLoaded (c, mode);
    rebuildScribbles();
}

void FensEditor::scribbleAdded (FensCore&, int)
{
    rebuildScribbles();
}

void FensEditor::scribbleRemoved (FensCore&, int)
{
    rebuildScribbles();
}

void FensEditor::preferenceChanged (qx::PreferencesSet&, int preferenceId)
{
    if (preferenceId == qx::PreferenceIds::showScribbles)
        applyScribbleVisibility();
}

//==============================================================================
FensEditor::PreferencesWindow::PreferencesWindow()
    : juce::DocumentWindow ("Preferences", juce::Colour (0xFF000000), juce::DocumentWindow::closeButton, false)
{
    setLookAndFeel (&FensDocumentWindowLookAndFeel::getInstance());
}

FensEditor::PreferencesWindow::~PreferencesWindow()
{
    // The look-and-feel is a shared object that does not belong to the window, so the window
    // detaches before it is destroyed.
    setLookAndFeel (nullptr);
}
