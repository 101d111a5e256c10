#pragma once

#include "gui/widgets/ComponentContainer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{
    class ProSlider;

    /** A developer's tool for tuning skinned panels: the panel shows the inspected component's
        name, bounds, transform scale, look-and-feel, font (labels) and sprite anchor point, lets
        them be changed live, copies them as source text, walks to a child or the parent, writes a
        font as a serialised typeface and saves a snapshot. Laid out once with the constraint
        solver, 545 × 205. Nothing in the product opens it. Message thread. */
    class ComponentInspectorPanel : public ComponentContainer,
                                    public juce::ComponentListener,
                                    public juce::Slider::Listener,
                                    public juce::ComboBox::Listener,
                                    public juce::Button::Listener
    {
    public:
        ComponentInspectorPanel();
        ~ComponentInspectorPanel() override;

        /** Inspects the component (weakly held; null inspects nothing). */
        void setComponent (juce::Component* component);
        juce::Component* getComponent() const noexcept { return inspected.getComponent(); }

        /** Shows the inspected component's state in the controls. */
        void refresh();

        /** The texts the copy buttons put on the clipboard. */
        juce::String getBoundsText() const;
        juce::String getAnchorText() const;

        /** The settings file ".ComponentInspector" (the user's home folder unless set for tests). */
        static void setSettingsFile (const juce::File& file);

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentBeingDeleted (juce::Component&) override;
        void sliderValueChanged (juce::Slider*) override;
        void comboBoxChanged (juce::ComboBox*) override;
        void buttonClicked (juce::Button*) override;

        struct FontEntry
        {
            juce::Font font;
            bool embedded = false;
        };

    private:
        void layOut();
        void chooseFont (int index);
        void writeFont();
        void takeSnapshot();
        juce::Point<int> anchorPoint() const;

        juce::Component::SafePointer<juce::Component> inspected;
        juce::Component* listenedTo = nullptr;
        int fontIndex = -1;
        float fontHeight = 20.0f;

        // Registered in (and owned by) the container's tree.
        juce::TextEditor* nameDisplay = nullptr;
        ProSlider *xSlider = nullptr, *ySlider = nullptr, *widthSlider = nullptr, *heightSlider = nullptr;
        ProSlider* scaleFactor = nullptr;
        juce::ComboBox* lafCombo = nullptr;
        juce::TextButton *fontButton = nullptr, *fontPreviousButton = nullptr, *fontNextButton = nullptr, *writeButton = nullptr;
        ProSlider* fontHeightSlider = nullptr;
        juce::ComboBox* anchorCombo = nullptr;
        juce::TextEditor* anchorPointDisplay = nullptr;
        juce::TextButton *copyNameButton = nullptr, *copyBoundsButton = nullptr, *copyLafButton = nullptr, *copyAnchorButton = nullptr;
        juce::TextButton *inspectChildButton = nullptr, *inspectParentButton = nullptr, *snapshotButton = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ComponentInspectorPanel)
    };

    /** The picker: pressed and released over any component on the screen, it opens a
        "Component Inspector" window on that component. Cyan: filled while picking, else outlined. */
    class DraggableComponentInspector : public juce::Component
    {
    public:
        DraggableComponentInspector();
        ~DraggableComponentInspector() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** The deepest component on the desktop under a screen position, or null. */
        static juce::Component* componentUnder (juce::Point<int> screenPosition);

        /** Opens an inspector window on the component beside it; the window deletes itself (and its
            panel) when closed. Returns the panel. */
        static ComponentInspectorPanel* openInspectorFor (juce::Component& component);

        class ComponentInspectorWindow;

    private:
        bool picking = false;
    };
}
