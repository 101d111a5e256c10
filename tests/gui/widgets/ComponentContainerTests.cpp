/*
 * Checks two widget helpers: a container that registers components under slash-separated paths and
 * owns them, and a list box proxy that turns two slow clicks on one row into a "second click". The
 * container tests count destructor calls to see who deletes what and when. The proxy test feeds
 * clicks in by hand and pumps the message loop for the delayed callback. Its steps build on each
 * other, because the proxy remembers the last clicked row.
 */
#include "gui/widgets/ComponentContainer.h"
#include "gui/widgets/ListBoxModelProxy.h"
#include "tests/gui/GuiTestHelpers.h"

namespace
{
    /** Counts its own deletion. */
    struct Counted : juce::Component
    {
        Counted (const juce::String& name, int& deletions) : juce::Component (name), deleted (deletions) {}
        ~Counted() override { ++deleted; }
        // A reference to the test's own counter, which therefore has to outlive every component
        // that counts into it.
        int& deleted;
    };
}

TEST (ComponentContainer, PathsNameTheTreeAndADuplicateNameIsShownButNotRegistered)
{
    // The counter sits outside the inner block, so the container is destroyed before the final
    // check and can still write to it.
    int deletions = 0;
    {
        qx::ComponentContainer container ("panel");
        auto* a = new Counted ("a", deletions);
        auto* b = new Counted ("b", deletions);
        ASSERT_TRUE (container.addComponent (a, true));
        ASSERT_TRUE (container.addComponent (b, true, "a"));

        EXPECT_EQ (qx::ComponentContainer::getComponentPath (*b), "a/b");
        EXPECT_EQ (b->getParentComponent(), a);
        EXPECT_EQ (container.findComponent ("a/b"), b);
        // findComponent needs the full path from the container down, whereas findAnywhere accepts
        // a bare name at any depth.
        EXPECT_EQ (container.findComponent ("b"), nullptr);
        EXPECT_EQ (container.findAnywhere ("b")->component, b);
        EXPECT_FALSE (container.contains ("a/c"));

        auto* twin = new Counted ("b", deletions);
        // The result is true although the path "a/b" is taken: true means the component was added
        // to its parent, not that the container owns it.
        EXPECT_TRUE (container.addComponent (twin, true, "a"));
        EXPECT_EQ (twin->getParentComponent(), a);
        EXPECT_TRUE (twin->isVisible());
        EXPECT_EQ (container.findComponent ("a/b"), b);
        EXPECT_TRUE (qx::ComponentContainer::getComponentPath (*twin).isEmpty());

        // A path that names nothing adds nothing.
        juce::Component stray ("stray");
#if ! JUCE_DEBUG
        // `stray` lives on the stack, so a failed add must not take ownership, or the container
        // would later delete a local variable.
        EXPECT_FALSE (container.addComponent (&stray, true, "missing"));
#endif
        EXPECT_EQ (stray.getParentComponent(), nullptr);

        // The unregistered twin is neither found nor deleted with the container.
        a->removeChildComponent (twin);
        delete twin;
        EXPECT_EQ (deletions, 1);
    }
    // One deletion is the twin's, made by hand above; the container's destructor adds one each for
    // `a` and `b`.
    EXPECT_EQ (deletions, 3);
}

TEST (ComponentContainer, RemovingAComponentDeletesItsSubtreeAndTypedSettersFindTheirWidgets)
{
    int deletions = 0;
    qx::ComponentContainer container ("panel");
    auto* group = new Counted ("group", deletions);
    container.addComponent (group, true);
    container.addComponent (new Counted ("child", deletions), true, "group");
    auto* slider = new juce::Slider();
    // This overload takes the name separately, since the slider was created without one.
    container.addComponent ("level", slider, true, "group");
    slider->setRange (0.0, 10.0);

    // Both ends count as steps, so 11 steps over 0 to 10 give an interval of 10 / (11 - 1) = 1.
    container.setSliderSteps ("group/level", 11);
    EXPECT_DOUBLE_EQ (slider->getInterval(), 1.0);
    container.setSliderValue ("group/level", 4.0, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (slider->getValue(), 4.0);
    EXPECT_EQ (container.findLabel ("group/level"), nullptr);
    container.setLabelText ("group/level", "ignored", juce::dontSendNotification); // wrong type: nothing

    container.removeComponent (group);
    // The two are the group and its child. The slider goes with them but is not a Counted, so it
    // does not add to the number. All three raw pointers dangle from here on, so the checks below
    // go through the container.
    EXPECT_EQ (deletions, 2);
    EXPECT_FALSE (container.contains ("group"));
    EXPECT_EQ (container.getNumChildComponents(), 0);
}

namespace
{
    // Reports five rows, so the rows 2, 3 and 4 clicked below are all in range.
    struct RecordingDelegate : qx::ListBoxModelProxy::Delegate
    {
        int getNumRows (qx::ListBoxModelProxy&) override { return 5; }
        void paintListBoxItem (qx::ListBoxModelProxy&, int, juce::Graphics&, int, int, bool) override {}
        void listBoxItemSecondClicked (qx::ListBoxModelProxy&, int row) override { secondClicks.add (row); }
        void listBoxItemClicked (qx::ListBoxModelProxy&, int, const juce::MouseEvent&) override { ++clicks; }
        juce::Array<int> secondClicks;
        int clicks = 0;
    };
}

TEST (ListBoxModelProxy, ASlowSecondClickFiresOnceAndADoubleClickCancelsIt)
{
    juce::Component list;
    RecordingDelegate delegate;
    qx::ListBoxModelProxy proxy;
    proxy.setDelegate (&delegate);
    const auto click = guitest::mouseEvent (list, { 1.0f, 1.0f }, guitest::left);

    proxy.listBoxItemClicked (2, click);
    EXPECT_EQ (delegate.clicks, 0); // disabled: nothing reaches the delegate
    proxy.setSecondClickEnabled (true);

    proxy.listBoxItemClicked (2, click);
    // The first click only records the row and a second on the same row arms the timer. Row 2 was
    // already clicked while the feature was off, so this also shows that such a click is not
    // remembered.
    EXPECT_FALSE (proxy.isSecondClickPending());
    proxy.listBoxItemClicked (2, click);
    EXPECT_TRUE (proxy.isSecondClickPending());
    EXPECT_TRUE (rxb2test::pumpUntil ("! delegate.secondClicks.isEmpty()", [&]
                                         { return ! delegate.secondClicks.isEmpty(); }));
    // Comparing the whole array catches a timer that fires more than once as well as a wrong row.
    EXPECT_EQ (delegate.secondClicks, juce::Array<int> ({ 2 }));
    EXPECT_FALSE (proxy.isSecondClickPending());

    // A double click stops the pending second click.
    delegate.secondClicks.clear();
    proxy.listBoxItemClicked (3, click);
    proxy.listBoxItemClicked (3, click);
    ASSERT_TRUE (proxy.isSecondClickPending());
    proxy.listBoxItemDoubleClicked (3, click);
    EXPECT_FALSE (proxy.isSecondClickPending());

    // A right click resets the row: the next left click on it does not arm the timer.
    proxy.listBoxItemClicked (4, click);
    proxy.listBoxItemClicked (4, guitest::mouseEvent (list, { 1.0f, 1.0f }, guitest::right));
    EXPECT_EQ (proxy.getLastClickedRow(), -1);
    // Without the reset this would be the second left click on row 4 and would arm the timer.
    proxy.listBoxItemClicked (4, click);
    EXPECT_FALSE (proxy.isSecondClickPending());
    EXPECT_TRUE (delegate.secondClicks.isEmpty());
}
