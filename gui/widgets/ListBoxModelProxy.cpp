/*
 * Passes list-box callbacks on to a delegate and turns two slow left clicks on the same row into
 * one delayed call. The remembered row and the timer carry that state between callbacks: a
 * repeated click starts the timer, and scrolling, keys, drags, selection changes or a background
 * click reset both. Row count and painting need only a delegate, whereas the other forwarded calls
 * also need second clicks enabled.
 */
#include "gui/widgets/ListBoxModelProxy.h"

namespace qx
{

    int ListBoxModelProxy::getSecondClickDelay()
    {
        // Waiting longer than the double-click timeout leaves time for a double click to arrive
        // and stop the timer first.
        return juce::MouseEvent::getDoubleClickTimeout() + 100;
    }

    void ListBoxModelProxy::cancelSecondClick()
    {
        stopTimer();
        lastClickedRow = -1;
    }

    void ListBoxModelProxy::setSecondClickEnabled (bool shouldBeEnabled)
    {
        if (shouldBeEnabled == enabled)
            return;

        enabled = shouldBeEnabled;
        cancelSecondClick();
    }

    int ListBoxModelProxy::getNumRows()
    {
        return delegate != nullptr ? delegate->getNumRows (*this) : 0;
    }

    void ListBoxModelProxy::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (delegate != nullptr && juce::isPositiveAndBelow (row, getNumRows()))
            delegate->paintListBoxItem (*this, row, g, width, height, selected);
    }

    void ListBoxModelProxy::listBoxItemClicked (int row, const juce::MouseEvent& e)
    {
        if (! enabled || delegate == nullptr)
            return;

        delegate->listBoxItemClicked (*this, row, e);
        const auto left = e.mods.isLeftButtonDown();

        // The first left click on row 3 only stores 3; the next one finds it stored and starts the
        // delay. Any other button stores -1, which also makes a delay already running end without
        // a call.
        if (left && row == lastClickedRow)
            startTimer (getSecondClickDelay());

        lastClickedRow = left ? row : -1;
    }

    void ListBoxModelProxy::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
    {
        stopTimer();
        // The row is kept, unlike in a full cancel, so a later single click on it counts as a
        // repeat.
        lastClickedRow = row;

        if (enabled && delegate != nullptr)
            delegate->listBoxItemDoubleClicked (*this, row, e);
    }

    void ListBoxModelProxy::backgroundClicked (const juce::MouseEvent& e)
    {
        cancelSecondClick();

        if (enabled && delegate != nullptr)
            delegate->backgroundClicked (*this, e);
    }

    void ListBoxModelProxy::selectedRowsChanged (int lastRowSelected)
    {
        cancelSecondClick();

        if (enabled && delegate != nullptr)
            delegate->selectedRowsChanged (*this, lastRowSelected);
    }

    void ListBoxModelProxy::deleteKeyPressed (int lastRowSelected)
    {
        cancelSecondClick();

        if (enabled && delegate != nullptr)
            delegate->deleteKeyPressed (*this, lastRowSelected);
    }

    void ListBoxModelProxy::returnKeyPressed (int lastRowSelected)
    {
        cancelSecondClick();

        if (enabled && delegate != nullptr)
            delegate->returnKeyPressed (*this, lastRowSelected);
    }

    juce::var ListBoxModelProxy::getDragSourceDescription (const juce::SparseSet<int>& rows)
    {
        cancelSecondClick();
        return enabled && delegate != nullptr ? delegate->getDragSourceDescription (*this, rows) : juce::var();
    }

    void ListBoxModelProxy::listWasScrolled()
    {
        cancelSecondClick();
    }

    juce::String ListBoxModelProxy::getTooltipForRow (int row)
    {
        return enabled && delegate != nullptr ? delegate->getTooltipForRow (*this, row) : juce::String();
    }

    void ListBoxModelProxy::timerCallback()
    {
        // JUCE timers repeat, so stopping makes this a single call. The row is checked again
        // because rows may have gone during the delay.
        stopTimer();

        if (enabled && delegate != nullptr && juce::isPositiveAndBelow (lastClickedRow, getNumRows()))
            delegate->listBoxItemSecondClicked (*this, lastClickedRow);
    }

} // namespace qx
