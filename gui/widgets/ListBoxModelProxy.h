#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{

    /** A list-box model that forwards every question to a delegate, and adds a delayed second click
    on an already clicked row (a slow second click, used to start renaming). While second clicks
    are disabled no click, key or drag event reaches the delegate. Message thread. */
    class ListBoxModelProxy : public juce::ListBoxModel,
                              private juce::Timer
    {
    public:
        class Delegate
        {
        public:
            virtual ~Delegate() = default;
            virtual int getNumRows (ListBoxModelProxy&) = 0;
            virtual void paintListBoxItem (ListBoxModelProxy&, int row, juce::Graphics&, int width, int height, bool selected) = 0;
            virtual void selectedRowsChanged (ListBoxModelProxy&, int /*lastRowSelected*/) {}
            virtual void backgroundClicked (ListBoxModelProxy&, const juce::MouseEvent&) {}
            virtual void listBoxItemClicked (ListBoxModelProxy&, int /*row*/, const juce::MouseEvent&) {}
            virtual void listBoxItemSecondClicked (ListBoxModelProxy&, int /*row*/) {}
            virtual void listBoxItemDoubleClicked (ListBoxModelProxy&, int /*row*/, const juce::MouseEvent&) {}
            virtual void deleteKeyPressed (ListBoxModelProxy&, int /*lastRowSelected*/) {}
            virtual void returnKeyPressed (ListBoxModelProxy&, int /*lastRowSelected*/) {}
            virtual juce::var getDragSourceDescription (ListBoxModelProxy&, const juce::SparseSet<int>&) { return {}; }
            virtual juce::String getTooltipForRow (ListBoxModelProxy&, int /*row*/) { return {}; }
        };

        ListBoxModelProxy() = default;
        ~ListBoxModelProxy() override { stopTimer(); }

        /** Not owned; set it before the list box asks for rows. */
        void setDelegate (Delegate* newDelegate) noexcept { delegate = newDelegate; }
        void setSecondClickEnabled (bool enabled);
        bool isSecondClickEnabled() const noexcept { return enabled; }
        int getLastClickedRow() const noexcept { return lastClickedRow; }
        bool isSecondClickPending() const noexcept { return isTimerRunning(); }

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void backgroundClicked (const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void deleteKeyPressed (int lastRowSelected) override;
        void returnKeyPressed (int lastRowSelected) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
        void listWasScrolled() override;
        juce::String getTooltipForRow (int row) override;

        /** The delay between a repeated single click and the second-click call (ms). */
        static int getSecondClickDelay();

    private:
        void timerCallback() override;
        void cancelSecondClick();

        Delegate* delegate = nullptr;
        bool enabled = false;
        int lastClickedRow = -1;
    };

} // namespace qx
