#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace qx
{

    /** A component whose painting is done by an outside object, usually its owner. */
    class PaintableWithDelegate
    {
    public:
        class Delegate
        {
        public:
            virtual ~Delegate() = default;
            virtual void paint (juce::Component&, juce::Graphics&) {}
        };

        virtual ~PaintableWithDelegate() = default;

        /** Not owned; null paints nothing. */
        void setDelegate (Delegate* newDelegate) noexcept { delegate = newDelegate; }
        Delegate* getDelegate() const noexcept { return delegate; }

        /** Forwards to the delegate and returns true, or returns false without one. */
        bool paintThroughDelegate (juce::Component& component, juce::Graphics& g);

    private:
        Delegate* delegate = nullptr;
    };

    /** A plain component painted by its delegate. */
    class PaintableComponent : public juce::Component,
                               public PaintableWithDelegate
    {
    public:
        using juce::Component::Component;
        void paint (juce::Graphics& g) override { paintThroughDelegate (*this, g); }
    };

    /** A component whose children live in a tree of names, found, changed and removed by paths of
    "/"-separated names. Each registered component carries its path in the property
    "qx_componentPath". The container owns its registered components by default and deletes them
    when it is destroyed. Message thread. */
    class ComponentContainer : public PaintableComponent
    {
    public:
        static constexpr const char* pathProperty = "qx_componentPath";

        struct Node
        {
            Node* parent = nullptr;
            std::map<juce::String, std::unique_ptr<Node>> children;
            juce::String name;
            juce::Component* component = nullptr;
        };

        explicit ComponentContainer (const juce::String& name = {});
        ~ComponentContainer() override;

        /** Adds the component as a child of the component at `path` (the container for an empty path)
        and registers it there under its name, unless that parent already has a child of that name
        (then it is a child component but not registered). A path that names no node adds nothing and
        returns false. */
        bool addComponent (juce::Component* component, bool makeVisible, const juce::String& path = {});
        bool addComponent (const juce::String& name, const juce::String& componentID, juce::Component* component, bool makeVisible, const juce::String& path = {});
        bool addComponentWithID (const juce::String& componentID, juce::Component* component, bool makeVisible, const juce::String& path = {});
        bool addComponent (const juce::String& name, juce::Component* component, bool makeVisible, const juce::String& path = {});

        Node* findNode (const juce::String& path) const;
        /** findNode from the root, then from every node in depth-first name order. */
        Node* findAnywhere (const juce::String& path) const;
        bool contains (const juce::String& path) const { return findNode (path) != nullptr; }

        juce::Component* findComponent (const juce::String& path) const;
        juce::Slider* findSlider (const juce::String& path) const { return dynamic_cast<juce::Slider*> (findComponent (path)); }
        juce::Label* findLabel (const juce::String& path) const { return dynamic_cast<juce::Label*> (findComponent (path)); }
        juce::Button* findButton (const juce::String& path) const { return dynamic_cast<juce::Button*> (findComponent (path)); }
        bool findComponent (const juce::String& path, juce::Component*& result) const { return (result = findComponent (path)) != nullptr; }
        bool findSlider (const juce::String& path, juce::Slider*& result) const { return (result = findSlider (path)) != nullptr; }
        bool findLabel (const juce::String& path, juce::Label*& result) const { return (result = findLabel (path)) != nullptr; }
        bool findButton (const juce::String& path, juce::Button*& result) const { return (result = findButton (path)) != nullptr; }

        void setButtonToggleState (const juce::String& path, bool on, juce::NotificationType notification);
        void setLabelText (const juce::String& path, const juce::String& text, juce::NotificationType notification);
        /** Interval (max − min) / (steps − 1) for more than one step, else 0. */
        void setSliderSteps (const juce::String& path, int steps);
        void setSliderValue (const juce::String& path, double value, juce::NotificationType notification);
        void setComponentVisible (const juce::String& path, bool visible);
        void setComponentEnabled (const juce::String& path, bool enabled);

        static juce::String getComponentPath (const juce::Component& component);

        /** Unregisters and deletes the component and everything registered below it. */
        void removeComponent (juce::Component* component);

        /** Clears the tree; with `deleteComponents` the registered components are deleted too. */
        void deleteChildren (bool deleteComponents);

        void setClearOnDestruction (bool clear, bool deleteComponents) noexcept
        {
            clearOnDestruction = clear;
            deleteOnClear = deleteComponents;
        }

    private:
        static void clearNode (Node& node, bool deleteComponents);
        static Node* findFrom (const Node& start, const juce::StringArray& tokens);
        static Node* findAnywhereFrom (const Node& start, const juce::StringArray& tokens);
        static juce::StringArray split (const juce::String& path);

        bool clearOnDestruction = true;
        bool deleteOnClear = true;
        std::unique_ptr<Node> root;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentContainer)
    };

} // namespace qx
