#pragma once

#include "gui/editor/PluginSimpleEditorContent.h"
#include "presets/preferences/PreferenceCarers.h"
#include "product/engine/FensCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class FensScribbleComponent;

namespace qx::box
{
    class BoxArchive;
}

/** The content every editor of the family shows inside the framework's editor component: it
    follows the core, scales itself by the zoom preference ("userScalePercent", clamped to 50..200
    percent, which makes the host window follow), owns the scribbles that float over the panel
    (rebuilt whenever the scribble list or the state changes, shown by the "showScribbles"
    preference) and carries the options the family toolbar reads. A product derives its panel
    from it; the MultiTimer part is the product's to use. Message thread. */
class FensEditor : public juce::Component,
                   public qx::PluginSimpleEditorContent,
                   public FensCoreListener,
                   public qx::PreferencesSet::Listener,
                   public juce::MultiTimer
{
public:
    struct Options
    {
        int presetNameWidth = 320;
        juce::String manualFile;
        bool multiBank = false;
        bool showPresetFileCommands = false;
        bool undoRedoAtRight = false;
    };

    FensEditor (FensCore& core, const Options& options);
    ~FensEditor() override;

    /** The area in which scribbles may be placed and moved (here the local bounds). */
    virtual juce::Rectangle<int> getContentArea();
    /** The preferences window, or null (here null). */
    virtual juce::DocumentWindow* getPreferencesWindow();
    /** The sprite container that holds the scribble images. */
    virtual qx::box::BoxArchive& getScribbleArchive() = 0;

    FensCore& getFensCore() const noexcept { return fensCore; }
    const Options& getEditorOptions() const noexcept { return options; }

    /** The scribble components in the order of the core's scribble list. */
    int getNumScribbleComponents() const noexcept { return (int) scribbleOrder.size(); }
    FensScribbleComponent* getScribbleComponent (int id) const;

    /** The family's preferences window: black, close button only, not on the desktop when made;
        its close button hides it. */
    class PreferencesWindow : public juce::DocumentWindow
    {
    public:
        PreferencesWindow();
        ~PreferencesWindow() override;
        void closeButtonPressed() override { setVisible (false); }
        juce::BorderSize<int> getBorderThickness() override { return juce::BorderSize<int> (2); }
    };

    // The bases' slots.
    void contentOpened() override;
    void stateLoaded (qx::PluginCore&, int mode) override;
    void scribbleAdded (FensCore&, int id) override;
    void scribbleRemoved (FensCore&, int id) override;
    void preferenceChanged (qx::PreferencesSet&, int preferenceId) override;
    void timerCallback (int) override {}

    /** Deletes every scribble component and builds one per scribble of the current setup. */
    void rebuildScribbles();

private:
    void applyZoom();
    void applyScribbleVisibility();

    FensCore& fensCore;
    Options options;
    std::map<int, std::unique_ptr<FensScribbleComponent>> scribbles;
    std::vector<int> scribbleOrder;
    std::unique_ptr<qx::PreferencesSet::LambdaPreferenceCarer> zoomCarer;

    JUCE_DECLARE_NON_COPYABLE (FensEditor)
};
