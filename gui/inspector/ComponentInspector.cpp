/*
 * Shows a live component's properties in a floating window, where its bounds, scale, look and feel
 * and font can be changed, and copies or exports some of them. Releasing a drag from
 * DraggableComponentInspector over a component opens a window that owns a ComponentInspectorPanel.
 * Edits arrive through the slider, combo box and button callbacks and go straight to the
 * component; refresh() then carries its state back to the widgets without sending notifications.
 * The font list and the settings file are shared by the panels of the process.
 */
#include "gui/inspector/ComponentInspector.h"
#include "framework/util/SystemLauncher.h"

#include "framework/core/PluginResources.h"
#include "framework/state/UntrustedXml.h"
#include "framework/ui/ComponentUtilities.h"
#include "gui/layout/LinearConstraintSystem.h"
#include "gui/lookandfeel/SnowWhiteTheme.h"
#include "gui/lookandfeel/SpriteLookAndFeels.h"
#include "gui/skin/StuffRepository.h"
#include "gui/widgets/ProSlider.h"

#include <cmath>

namespace qx
{
    namespace
    {
        // Names and flags are parallel arrays: the combo box shows a name, anchorPoint() reads the
        // flag at the same index. That index is also what the settings file stores, so a new order
        // would change the meaning of saved choices.
        const char* const anchorNames[] = { "topLeft", "centredTop", "topRight", "centredLeft", "centred",
                                            "centredRight", "bottomLeft", "centredBottom", "bottomRight" };
        const int anchorFlags[] = { juce::Justification::topLeft, juce::Justification::centredTop, juce::Justification::topRight,
                                    juce::Justification::centredLeft, juce::Justification::centred, juce::Justification::centredRight,
                                    juce::Justification::bottomLeft, juce::Justification::centredBottom, juce::Justification::bottomRight };

        //==========================================================================
        // Process-wide: the live panels, the font list (built by the first panel) and the settings.
        int livePanels = 0;

        // The list outlives the panels and is filled once, so an index such as fontIndex or a menu
        // id minus 1 keeps pointing at the same font.
        std::vector<ComponentInspectorPanel::FontEntry>& fontList()
        {
            static std::vector<ComponentInspectorPanel::FontEntry> fonts;
            return fonts;
        }

        juce::File& settingsFileLocation()
        {
            static juce::File file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".ComponentInspector");
            return file;
        }

        std::unique_ptr<juce::PropertiesFile>& settings()
        {
            static std::unique_ptr<juce::PropertiesFile> file;
            return file;
        }

        // Embedded fonts go in first, then every style of each installed family. Without a
        // repository the list holds the installed fonts alone. The height of 20 is a placeholder,
        // since chooseFont() replaces it with the chosen height.
        void buildFontList()
        {
            auto& fonts = fontList();

            if (! fonts.empty())
                return;

            if (const auto* repo = PluginResources::findStuffRepository())
                for (const auto& name : repo->listTypefaceNames())
                    fonts.push_back ({ repo->getFont (name, 20.0f), true });

            for (const auto& family : juce::Font::findAllTypefaceNames())
                for (const auto& style : juce::Font::findAllTypefaceStyles (family))
                    fonts.push_back ({ juce::Font (family, style, 20.0f), false });
        }

        juce::String describe (const juce::Font& font)
        {
            return font.getTypefaceName() + " (" + font.getTypefaceStyle() + ")";
        }

        /** A file on the desktop that does not exist yet: name, name (2), name (3) ... */
        juce::File freshDesktopFile (const juce::String& name, const juce::String& extension)
        {
            return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getNonexistentChildFile (name, extension, true);
        }
    }

    //==============================================================================
    void ComponentInspectorPanel::setSettingsFile (const juce::File& file)
    {
        // Closing the old file first lets it save to its own place. The new location is read when
        // a panel is created while no other is alive; until then settings() stays null, which is
        // why its users test for that.
        settings().reset();
        settingsFileLocation() = file;
    }

    ComponentInspectorPanel::ComponentInspectorPanel() : ComponentContainer ("inspectorPanel")
    {
        // Only a panel created while none is alive loads the shared state. This has to come before
        // layOut(), which reads the stored anchor index from the settings.
        if (livePanels++ == 0)
        {
            buildFontList();

            // The properties file's own loader is JUCE's parser: a file the safe loader refuses is
            // removed, so the panel starts from its defaults.
            const auto& file = settingsFileLocation();
            juce::String error;

            if (file.existsAsFile() && parseUntrustedXmlFile (file, error) == nullptr)
                file.deleteFile();

            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.millisecondsBeforeSaving = 0; // saved on every change
            settings() = std::make_unique<juce::PropertiesFile> (settingsFileLocation(), options);
        }

        // refresh() writes into the widgets that layOut() creates, so the order matters. With no
        // component set yet, it shows the "deleted" text until setComponent() is called.
        layOut();
        refresh();
    }

    ComponentInspectorPanel::~ComponentInspectorPanel()
    {
        // Unregisters from the inspected component, which may live longer than the panel. This
        // also runs refresh(), so the widgets must still exist at this point.
        setComponent (nullptr);

        if (--livePanels == 0)
            settings().reset();
    }

    // Works in three steps: name a rectangle for each widget and fix its edges, solve the system,
    // then create the widgets and give them the evaluated rectangles. The widgets are created here
    // once; refresh() only updates them.
    void ComponentInspectorPanel::layOut()
    {
        LinearConstraintSystem system (".ComponentInspector");

        // Columns: captions, the four value columns X Y W H, the copy column; rows 20 high, 5 apart.
        struct Column
        {
            float left, right;
        };
        const Column captions { 5, 145 }, X { 150, 230 }, Y { 235, 315 }, W { 320, 400 }, H { 405, 485 }, copy { 490, 540 };
        // Rows count from 1: row 1 starts at 5, row 2 at 30 and row 8 at 180.
        auto rowTop = [] (int row)
        { return 5.0f + 25.0f * (float) (row - 1); };

        std::map<juce::String, LayoutRectangle> rects;
        // Pins all four edges of a rectangle and files it under its name. The names are looked up
        // again below with operator[], which would quietly create an empty entry for a misspelt
        // one.
        auto place = [&] (const juce::String& name, float left, float right, int row)
        {
            auto r = LayoutRectangle::createNamed (system, name);
            system.addEquality (r.getLeft(), left);
            system.addEquality (r.getRight(), right);
            system.addEquality (r.getTop(), rowTop (row));
            system.addEquality (r.getBottom(), rowTop (row) + 20.0f);
            rects[name] = r;
        };

        place ("nameCaption", captions.left, captions.right, 1);
        place ("nameDisplay", X.left, H.right, 1);
        place ("nameCopy", copy.left, copy.right, 1);
        place ("boundsCaption", captions.left, captions.right, 2);
        place ("boundsX", X.left, X.right, 2);
        place ("boundsY", Y.left, Y.right, 2);
        place ("boundsW", W.left, W.right, 2);
        place ("boundsH", H.left, H.right, 2);
        place ("boundsCopy", copy.left, copy.right, 2);
        place ("scaleCaption", captions.left, captions.right, 3);
        place ("scaleFactor", X.left, X.right, 3);
        place ("lafCaption", captions.left, captions.right, 4);
        place ("lafCombo", X.left, H.right, 4);
        place ("lafCopy", copy.left, copy.right, 4);
        place ("fontCaption", captions.left, captions.right, 5);
        // The font row splits the space of X to W: the button takes 150 to 360, "<" 360 to 380 and
        // ">" 380 to 400.
        place ("fontButton", X.left, W.right - 40.0f, 5);
        place ("fontPrevious", W.right - 40.0f, W.right - 20.0f, 5);
        place ("fontNext", W.right - 20.0f, W.right, 5);
        place ("fontSize", H.left, H.right, 5);
        place ("fontSerialize", copy.left, copy.right, 5);
        place ("anchorCaption", captions.left, captions.right, 6);
        place ("anchorCombo", X.left, Y.right, 6);
        place ("anchorPoint", W.left, H.right, 6);
        place ("anchorCopy", copy.left, copy.right, 6);
        place ("inspectOtherCaption", captions.left, captions.right, 7);
        place ("inspectChildButton", X.left, Y.right, 7);
        place ("inspectParentButton", W.left, H.right, 7);
        place ("utilitiesCaption", captions.left, captions.right, 8);
        place ("snapshot", X.left, H.right, 8);

        // The panel's size follows from its last column and last row plus a margin of 5: 540 + 5 =
        // 545 wide and 200 + 5 = 205 high. A widget placed further right or lower needs these two
        // lines changed as well.
        const auto size = LayoutPoint::createNamed (system, "size");
        system.addEquality (size.getX(), rects["nameCopy"].getRight() + 5.0f);
        system.addEquality (size.getY(), rects["snapshot"].getBottom() + 5.0f);

        auto inspector = LayoutRectangle::createNamed (system, "inspector");
        system.addEquality (inspector.getLeft(), 0.0f);
        system.addEquality (inspector.getTop(), 0.0f);
        system.addEquality (inspector.getRight(), size.getX());
        system.addEquality (inspector.getBottom(), size.getY());

        system.solve(); // its answer is not needed: every variable is fixed above

        LabelStyle captionStyle;
        captionStyle.justification = juce::Justification::centredRight;
        captionStyle.font = getSnowWhiteTheme().getFont1();

        auto caption = [&] (const juce::String& rect, const juce::String& text)
        {
            auto* label = createLabel (rect, text, captionStyle);
            label->setBounds (rects[rect].evaluate());
            addComponent (label, true);
        };

        auto button = [&] (const juce::String& rect, const juce::String& name, const juce::String& text)
        {
            auto* b = new juce::TextButton (name, {});
            b->setButtonText (text);
            b->setBounds (rects[rect].evaluate());
            b->addListener (this);
            addComponent (b, true);
            return b;
        };

        // Builds a number box with increment and decrement buttons that reports to
        // sliderValueChanged(). The pointer that is returned is what the callback compares with to
        // tell which value was edited.
        auto slider = [&] (const juce::String& rect, const juce::String& name, double minimum, double maximum, double step)
        {
            ProSlider::Settings s;
            s.sliderStyle = juce::Slider::IncDecButtons;
            s.incDecButtonsMode = 3;
            s.valueBoxPosition = juce::Slider::TextBoxLeft;
            s.valueBoxWidth = 40;
            s.valueBoxHeight = 20;
            s.valueBoxReadOnly = false;
            s.dragSensitivity = 5000;
            s.minimum = minimum;
            s.maximum = maximum;
            s.interval = step;
            auto* p = createProSlider (name, s);
            p->setBounds (rects[rect].evaluate());
            p->addListener (this);
            addComponent (p, true);
            return p;
        };

        // No listener is attached, so typing here changes the displayed text and not the
        // component. The text is set without a change message.
        auto textEditor = [&] (const juce::String& rect, const juce::String& name, const juce::String& text)
        {
            auto* e = new juce::TextEditor (name);
            e->setText (text, false);
            e->setBounds (rects[rect].evaluate());
            addComponent (e, true);
            return e;
        };

        caption ("nameCaption", "Name:");
        nameDisplay = textEditor ("nameDisplay", "nameDisplay", {});
        copyNameButton = button ("nameCopy", "copyNameButton", "Copy");

        caption ("boundsCaption", "Bounds:");
        xSlider = slider ("boundsX", "xSlider", -10000, 10000, 1);
        ySlider = slider ("boundsY", "ySlider", -10000, 10000, 1);
        widthSlider = slider ("boundsW", "widthSlider", -10000, 10000, 1);
        heightSlider = slider ("boundsH", "heightSlider", -10000, 10000, 1);
        copyBoundsButton = button ("boundsCopy", "copyBoundsButton", "Copy");

        caption ("scaleCaption", "Scale:");
        scaleFactor = slider ("scaleFactor", "scaleFactor", -10000, 10000, 1);

        caption ("lafCaption", "Look & Feel:");
        lafCombo = new juce::ComboBox ("lafCombo");
        if (const auto* repo = PluginResources::findStuffRepository())
            lafCombo->addItemList (repo->listLookAndFeelNames(), 1);
        lafCombo->setBounds (rects["lafCombo"].evaluate());
        lafCombo->addListener (this);
        addComponent (lafCombo, true);
        copyLafButton = button ("lafCopy", "copyLafButton", "Copy");

        caption ("fontCaption", "Font:");
        fontButton = button ("fontButton", "fontButton", "(click to choose a font)");
        fontPreviousButton = button ("fontPrevious", "fontPreviousButton", "<");
        fontNextButton = button ("fontNext", "fontNextButton", ">");
        fontHeightSlider = slider ("fontSize", "fontHeightSlider", 2, 100, 0.5);
        writeButton = button ("fontSerialize", "writeButton", "Write");

        caption ("anchorCaption", "SpriteFrames anchor:");
        anchorCombo = new juce::ComboBox ("anchorCombo");
        // Item ids start at 1 because a juce::ComboBox keeps 0 for "nothing selected"; the code
        // elsewhere works with the index from 0 to 8.
        for (int i = 0; i < 9; ++i)
            anchorCombo->addItem (anchorNames[i], i + 1);
        // The stored number comes from a file and may be out of range, so it is limited to the
        // nine entries. Selecting it silently, before the listener is added, keeps
        // comboBoxChanged() from running while the panel is still being built.
        const int stored = settings() != nullptr ? settings()->getIntValue ("anchor_index", 0) : 0;
        anchorCombo->setSelectedItemIndex (juce::jlimit (0, 8, stored), juce::dontSendNotification);
        anchorCombo->setBounds (rects["anchorCombo"].evaluate());
        anchorCombo->addListener (this);
        addComponent (anchorCombo, true);
        anchorPointDisplay = textEditor ("anchorPoint", "anchorPointDisplay", "(N/A)");
        copyAnchorButton = button ("anchorCopy", "copyAnchorButton", "Copy");

        caption ("inspectOtherCaption", "Inspect other:");
        inspectChildButton = button ("inspectChildButton", "inspectChildButton", "Child Component");
        inspectParentButton = button ("inspectParentButton", "inspectParentButton", "Parent Component");

        caption ("utilitiesCaption", "Utilities:");
        snapshotButton = button ("snapshot", "snapshotButton", "Take snapshot");

        setSize (inspector.evaluate().getWidth(), inspector.evaluate().getHeight());
    }

    //==============================================================================
    void ComponentInspectorPanel::setComponent (juce::Component* component)
    {
        // The listener has to leave the old component before the pointer is overwritten.
        // listenedTo is a raw pointer, valid because componentBeingDeleted() clears it when its
        // component goes.
        if (listenedTo != nullptr)
            listenedTo->removeComponentListener (this);

        inspected = component;
        listenedTo = component;

        if (component != nullptr)
            component->addComponentListener (this);

        // -1 makes refresh() look up the font of the new component if it is a label. For other
        // components it stays -1 and the font controls stay disabled.
        fontIndex = -1;
        refresh();
    }

    // Also runs for changes made from this panel. That does not loop, since refresh() sets the
    // sliders without notification.
    void ComponentInspectorPanel::componentMovedOrResized (juce::Component&, bool, bool) { refresh(); }

    void ComponentInspectorPanel::componentBeingDeleted (juce::Component& component)
    {
        if (&component == listenedTo)
        {
            // Both pointers are cleared at once, so a later setComponent() does not touch the
            // dying component. The widgets are updated from the message loop, after the deletion
            // has gone through, and the safe pointer covers a panel that is closed before then.
            listenedTo = nullptr;
            inspected = nullptr;
            juce::Component::SafePointer<ComponentInspectorPanel> self (this);
            juce::MessageManager::callAsync ([self]
                                             { if (self != nullptr) self->refresh(); });
        }
    }

    // Gives the chosen anchor of the sprite in the coordinates of the component's parent, or (0,
    // 0) when there is no component or its look and feel is not a sprite one. For a component at x
    // 100 whose sprite spans 10 to 30, a left anchor gives 110, a centred one 120 and a right one
    // 130.
    juce::Point<int> ComponentInspectorPanel::anchorPoint() const
    {
        auto* c = inspected.getComponent();
        auto* sprite = c != nullptr ? dynamic_cast<SpriteLookAndFeel*> (&c->getLookAndFeel()) : nullptr;

        if (sprite == nullptr)
            return {};

        const auto bounds = sprite->getSprite().getBounds();
        // The index is -1 while nothing is selected; limiting it keeps the array access in range
        // and falls back to topLeft.
        const int anchor = anchorFlags[juce::jlimit (0, 8, anchorCombo->getSelectedItemIndex())];
        // An anchor with neither the left nor the right flag is centred horizontally; the same
        // holds for top and bottom below.
        const int x = (anchor & juce::Justification::left) != 0 ? bounds.getX() : (anchor & juce::Justification::right) != 0 ? bounds.getRight()
                                                                                                                             : bounds.getCentreX();
        const int y = (anchor & juce::Justification::top) != 0 ? bounds.getY() : (anchor & juce::Justification::bottom) != 0 ? bounds.getBottom()
                                                                                                                             : bounds.getCentreY();
        return { c->getX() + x, c->getY() + y };
    }

    // Copies the component's current state into the widgets and enables those that apply. With the
    // component gone, the name field says so and the sliders keep their last values.
    void ComponentInspectorPanel::refresh()
    {
        auto* c = inspected.getComponent();

        if (c == nullptr)
        {
            nameDisplay->setText ("(component deleted!!!)", false);
        }
        else
        {
            nameDisplay->setText (c->getName(), false);
            xSlider->setValue (c->getX(), juce::dontSendNotification);
            ySlider->setValue (c->getY(), juce::dontSendNotification);
            widthSlider->setValue (c->getWidth(), juce::dontSendNotification);
            heightSlider->setValue (c->getHeight(), juce::dontSendNotification);
            // The determinant is the factor by which the area grows, so its root is the uniform
            // scale: a scale of 2 has determinant 4 and shows as 2. The absolute value keeps the
            // root defined for mirrored transforms, whose determinant is negative.
            scaleFactor->setValue (std::sqrt (std::abs (c->getTransform().getDeterminant())), juce::dontSendNotification);

            if (dynamic_cast<SpriteLookAndFeel*> (&c->getLookAndFeel()) != nullptr)
            {
                const auto p = anchorPoint();
                anchorPointDisplay->setText (juce::String::formatted ("(%d, %d)", p.x, p.y), false);
            }
            else
            {
                anchorPointDisplay->setText ({}, false);
            }

            // The lookup runs only while no font is chosen, so a choice made in the panel is kept.
            // A label whose font is not in the list is looked up again on each refresh.
            if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && fontIndex < 0)
            {
                const auto& fonts = fontList();
                const auto font = label->getFont();

                // Searching from the end makes the last match win. Embedded fonts come first in
                // the list, so an installed font with the same name and style is preferred to the
                // embedded one.
                for (int i = (int) fonts.size(); --i >= 0;)
                    if (fonts[(size_t) i].font.getTypefaceName() == font.getTypefaceName() && fonts[(size_t) i].font.getTypefaceStyle() == font.getTypefaceStyle())
                    {
                        fontIndex = i;
                        break;
                    }

                fontHeight = font.getHeight();
            }
        }

        inspectChildButton->setEnabled (c != nullptr && c->getNumChildComponents() > 0);
        inspectParentButton->setEnabled (c != nullptr && c->getParentComponent() != nullptr);

        // False for -1 and for an empty list, so the list is not indexed below in either case.
        const bool fontChosen = juce::isPositiveAndBelow (fontIndex, (int) fontList().size());
        for (auto* control : std::initializer_list<juce::Component*> { fontButton, fontPreviousButton, fontNextButton, fontHeightSlider, writeButton })
            control->setEnabled (fontChosen);

        fontButton->setButtonText (fontChosen ? describe (fontList()[(size_t) fontIndex].font) : juce::String ("(click to choose a font)"));
        fontHeightSlider->setValue (fontHeight, juce::dontSendNotification);
    }

    // The position is relative to the component's parent. The text is empty once the component is
    // gone.
    juce::String ComponentInspectorPanel::getBoundsText() const
    {
        const auto* c = inspected.getComponent();
        return c == nullptr ? juce::String() : juce::String::formatted ("(%d, %d, %d, %d)", c->getX(), c->getY(), c->getWidth(), c->getHeight());
    }

    // Builds a line of source code to paste. The point is taken from the text field as it stands,
    // including anything typed into it.
    juce::String ComponentInspectorPanel::getAnchorText() const
    {
        return "getComponentBoundsWithAnchor (Justification::" + anchorCombo->getText() + ", Point <int> " + anchorPointDisplay->getText() + ");";
    }

    //==============================================================================
    void ComponentInspectorPanel::sliderValueChanged (juce::Slider* slider)
    {
        auto* c = inspected.getComponent();

        if (c == nullptr)
            return;

        // Bounds are whole pixels. The scale and the font height read the slider value again,
        // because rounding would lose the half in a height such as 12.5.
        const int v = juce::roundToInt (slider->getValue());

        if (slider == xSlider)
            c->setTopLeftPosition (v, c->getY());
        else if (slider == ySlider)
            c->setTopLeftPosition (c->getX(), v);
        else if (slider == widthSlider)
            c->setSize (v, c->getHeight());
        else if (slider == heightSlider)
            c->setSize (c->getWidth(), v);
        else if (slider == scaleFactor)
            c->setTransform (juce::AffineTransform::scale ((float) slider->getValue()));
        else if (slider == fontHeightSlider)
        {
            // The height is stored first because chooseFont() reads it. Passing the current index
            // applies the same font again at the new size.
            fontHeight = (float) slider->getValue();
            chooseFont (fontIndex);
        }
    }

    void ComponentInspectorPanel::comboBoxChanged (juce::ComboBox* box)
    {
        // Handled before the component is looked at, so the choice is saved and shown even when
        // nothing is being inspected. refresh() recomputes the anchor point for the new index.
        if (box == anchorCombo)
        {
            if (settings() != nullptr)
                settings()->setValue ("anchor_index", anchorCombo->getSelectedItemIndex());
            refresh();
            return;
        }

        auto* c = inspected.getComponent();

        // The look and feel is found by its displayed name; an unknown name leaves the component
        // as it is. A component does not own its look and feel, so the repository's object has to
        // outlive this use.
        if (box == lafCombo && c != nullptr)
            if (const auto* repo = PluginResources::findStuffRepository())
                if (auto* chosen = repo->getLookAndFeel (lafCombo->getText()))
                    c->setLookAndFeel (chosen);
    }

    // An index outside the list is ignored, so "<" on the first font and ">" on the last do
    // nothing and do not wrap round. For a component that is not a label, only the panel's own
    // choice changes.
    void ComponentInspectorPanel::chooseFont (int index)
    {
        if (! juce::isPositiveAndBelow (index, (int) fontList().size()))
            return;

        fontIndex = index;

        if (auto* label = dynamic_cast<juce::Label*> (inspected.getComponent()))
            label->setFont (fontList()[(size_t) index].font.withHeight (fontHeight));

        refresh();
    }

    void ComponentInspectorPanel::buttonClicked (juce::Button* b)
    {
        // Every button needs a live component, including those for fonts and snapshots.
        auto* c = inspected.getComponent();

        if (c == nullptr)
            return;

        if (b == copyNameButton)
            juce::SystemClipboard::copyTextToClipboard (c->getName());
        else if (b == copyBoundsButton)
            juce::SystemClipboard::copyTextToClipboard (getBoundsText());
        else if (b == copyLafButton && lafCombo->getText().isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (lafCombo->getText());
        else if (b == copyAnchorButton)
            juce::SystemClipboard::copyTextToClipboard (getAnchorText());
        else if (b == inspectParentButton && c->getParentComponent() != nullptr)
            setComponent (c->getParentComponent());
        else if (b == inspectChildButton)
        {
            // Ids are the child index plus 1, because the menu reports 0 when it is dismissed.
            juce::PopupMenu menu;
            for (int i = 0; i < c->getNumChildComponents(); ++i)
                menu.addItem (i + 1, c->getChildComponent (i)->getName());

            // The menu returns at once and answers later, when the panel may be closed or the
            // component gone or left with fewer children. That is why the callback checks each of
            // these again before it takes the child.
            juce::Component::SafePointer<ComponentInspectorPanel> self (this);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (b), [self] (int chosen)
                                {
                                    if (self == nullptr || chosen <= 0)
                                        return;
                                    if (auto* parent = self->inspected.getComponent(); parent != nullptr && chosen <= parent->getNumChildComponents())
                                        self->setComponent (parent->getChildComponent (chosen - 1)); });
        }
        else if (b == fontPreviousButton)
            chooseFont (fontIndex - 1);
        else if (b == fontNextButton)
            chooseFont (fontIndex + 1);
        else if (b == fontButton)
        {
            juce::PopupMenu embedded, digits;
            juce::PopupMenu letters[26];
            const auto& fonts = fontList();

            for (int i = 0; i < (int) fonts.size(); ++i)
            {
                const auto& entry = fonts[(size_t) i];
                // The lambda's explicit reference type matters: without it, the item would be
                // added to a copy of the submenu and lost.
                auto& menu = entry.embedded ? embedded : [&]() -> juce::PopupMenu&
                {
                    // Sorts by the first letter of the typeface name: "Arial" goes to letters[0].
                    // Digits, accented letters and an empty name, whose first character reads as
                    // 0, go to the "0-#" menu.
                    const auto first = juce::CharacterFunctions::toUpperCase (entry.font.getTypefaceName()[0]);
                    return first >= 'A' && first <= 'Z' ? letters[first - 'A'] : digits;
                }();
                // The id is the position in the whole font list plus 1, not in the submenu, so ids
                // are unique across the submenus and the callback gets the index back by
                // subtracting 1. The current font is ticked.
                menu.addItem (i + 1, describe (entry.font), true, i == fontIndex);
            }

            juce::PopupMenu menu;
            // addSubMenu() takes its own copy of the submenu, so the items must all have been
            // added by now.
            menu.addSubMenu ("Embedded", embedded);
            menu.addSubMenu ("0-#", digits);
            for (int k = 0; k < 26; ++k)
                menu.addSubMenu (juce::String::charToString ((juce::juce_wchar) ('A' + k)), letters[k]);

            juce::Component::SafePointer<ComponentInspectorPanel> self (this);
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (b), [self] (int chosen)
                                { if (self != nullptr && chosen > 0) self->chooseFont (chosen - 1); });
        }
        else if (b == writeButton)
            writeFont();
        else if (b == snapshotButton)
            takeSnapshot();
    }

    // Writes the chosen font to the desktop in JUCE's binary typeface format, named after typeface
    // and style. Writing the same font again replaces the earlier file.
    void ComponentInspectorPanel::writeFont()
    {
        if (! juce::isPositiveAndBelow (fontIndex, (int) fontList().size()))
            return;

        const auto& font = fontList()[(size_t) fontIndex].font;
        juce::CustomTypeface typeface;
        // Copies the glyphs of character codes 0 to 255; characters above that are not in the
        // written file.
        typeface.addGlyphsFromOtherTypeface (*font.getTypefacePtr(), 0, 256);

        const auto file = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                              .getChildFile (juce::File::createLegalFileName (font.getTypefaceName() + " " + font.getTypefaceStyle() + ".bin"));
        juce::FileOutputStream out (file);

        // A juce::FileOutputStream opens an existing file at its end, so it is moved to the start
        // and truncated before writing. Otherwise the new data would follow the old. The checks
        // run in order and stop at the first failure, which removes the file.
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! typeface.writeToStream (out))
        {
            out.flush();
            file.deleteFile();
            return;
        }

        out.flush();
        // Holding Alt while clicking also shows the written file in the system's file browser.
        if (juce::ModifierKeys::getCurrentModifiers().isAltDown())
            qx::revealToUser (file);
    }

    void ComponentInspectorPanel::takeSnapshot()
    {
        auto* c = inspected.getComponent();

        if (c == nullptr)
            return;

        // Uses the pixel density of the primary display, or 1 if there is no display. A component
        // of 100 x 50 at scale 2 gives an image of 200 x 100 pixels.
        const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                               ? (float) juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale
                               : 1.0f;
        const auto image = c->createComponentSnapshot (c->getLocalBounds(), true, scale);
        const auto file = freshDesktopFile ("juce_snapshot", ".png");

        // The inner block ends the stream's life, which flushes and closes the file before it is
        // deleted or revealed below.
        bool written = false;
        {
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            written = out.openedOk() && png.writeImageToStream (image, out);
        }

        if (! written)
        {
            file.deleteFile();
            return;
        }

        if (juce::ModifierKeys::getCurrentModifiers().isAltDown())
            qx::revealToUser (file);
    }

    //==============================================================================
    class DraggableComponentInspector::ComponentInspectorWindow : public juce::DocumentWindow
    {
    public:
        explicit ComponentInspectorWindow (ComponentInspectorPanel* panel)
            : juce::DocumentWindow ("Component Inspector", juce::Colour (0xFFF1F0ED), juce::DocumentWindow::closeButton, true)
        {
            setLookAndFeel (&getSnowWhiteTheme());
            setUsingNativeTitleBar (true);
            setAlwaysOnTop (true);
            // The window takes ownership of the panel and sizes itself to fit it.
            setContentOwned (panel, true);
        }

        ~ComponentInspectorWindow() override
        {
            // Deletes the owned panel first, while the window still has its theme. The theme
            // belongs to someone else, so the window lets go of it before its base classes are
            // destroyed.
            clearContentComponent();
            setLookAndFeel (nullptr);
        }

        // The window was created with new and nobody else keeps it, so closing it is what frees it
        // and the panel inside.
        void closeButtonPressed() override { delete this; }
    };

    DraggableComponentInspector::DraggableComponentInspector() = default;
    DraggableComponentInspector::~DraggableComponentInspector() = default;

    // Filled while a pick is in progress, otherwise just an outline one pixel wide.
    void DraggableComponentInspector::paint (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xFF00FFFF));
        if (picking)
            g.fillAll();
        else
            g.drawRect (getLocalBounds(), 1);
    }

    void DraggableComponentInspector::mouseDown (const juce::MouseEvent&)
    {
        picking = true;
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        repaint();
    }

    // JUCE sends the release to the component that received the press, even when the pointer is
    // elsewhere by then, so the screen position of the event tells what was picked. Over no
    // component, nothing opens and only the picking state is reset.
    void DraggableComponentInspector::mouseUp (const juce::MouseEvent& e)
    {
        if (picking)
            if (auto* picked = componentUnder (e.getScreenPosition()))
                openInspectorFor (*picked);

        setMouseCursor (juce::MouseCursor::NormalCursor);
        picking = false;
        repaint();
    }

    juce::Component* DraggableComponentInspector::componentUnder (juce::Point<int> screenPosition)
    {
        auto* top = juce::Desktop::getInstance().findComponentAt (screenPosition);

        if (top == nullptr)
            return nullptr;

        // getLocalPoint() with a null source reads the point as screen coordinates and converts it
        // to those of top, which getComponentAt() expects.
        return top->getComponentAt (top->getLocalPoint (nullptr, screenPosition));
    }

    // The returned panel belongs to its window, so the pointer is valid only until that window is
    // closed. Each call opens a new window, also for a component that is already being inspected.
    ComponentInspectorPanel* DraggableComponentInspector::openInspectorFor (juce::Component& component)
    {
        auto* panel = new ComponentInspectorPanel();
        panel->setComponent (&component);

        auto* window = new ComponentInspectorWindow (panel);
        const auto at = component.getScreenBounds();
        // The window starts at the component's top right corner: a component at x 100 and 200 wide
        // puts it at x 300. It is moved before it becomes visible, so it does not appear elsewhere
        // first.
        window->setTopLeftPosition (at.getRight(), at.getY());
        window->setVisible (true);
        return panel;
    }
}
