#pragma once

#include "gui/layout/LayoutOperations.h"
#include "presets/browser/PluginPresetManagerComponent.h"
#include "product/editor/family/FensLookAndFeels.h"
#include "product/editor/family/FensToolbar.h"

/** The framework's preset manager panel in the family's look: "BANKS" and "PRESETS" side by
    side, 24-pixel rows on black, the family's buttons and flat scroll bars. It is a drag
    container, so bank and preset rows can be dragged within their lists. Message thread. */
class FensToolbar::PresetManagerComponent : public qx::PluginPresetManagerComponent,
                                            public juce::DragAndDropContainer
{
public:
    explicit PresetManagerComponent (qx::PluginCore& core);
    ~PresetManagerComponent() override;

    void layout() override;
    void paintBankItem (juce::Graphics&, int bank, int width, int height, bool selected, bool editable, int row) override;
    void paintPresetItem (juce::Graphics&, int bank, int preset, int width, int height, bool selected, bool editable, int row) override;

private:
    juce::Font listFont;
    FensButtonLookAndFeel buttonLookAndFeel;
    qx::vorn::FlatScrollBarLookAndFeel scrollBarLookAndFeel;
    juce::Label banksLabel { "banksLabel", "BANKS" }, presetsLabel { "presetsLabel", "PRESETS" };

    JUCE_DECLARE_NON_COPYABLE (PresetManagerComponent)
};

/** The drop-down box of the banks-and-presets panel: 500 by 400 pixels, a black frame around
    the preset manager, and a hidden component in the family alert look that the manager's
    dialogs take their look from. Message thread. */
class FensToolbar::BanksAndPresetsPanel : public juce::Component
{
public:
    explicit BanksAndPresetsPanel (qx::PluginCore& core);
    ~BanksAndPresetsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    PresetManagerComponent& getPresetManager() noexcept { return presetManager; }

    juce::Component dialogParent;

private:
    PresetManagerComponent presetManager;

    JUCE_DECLARE_NON_COPYABLE (BanksAndPresetsPanel)
};
