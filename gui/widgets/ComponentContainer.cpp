/*
 * Keeps a tree of named nodes beside JUCE's own component hierarchy, so that components can be
 * found and changed by slash-separated paths. Adding a component resolves the parent's path, makes
 * the component a JUCE child there, then records a node and writes the full path into the
 * component's properties. Removal reads that property back to find the node again, so the property
 * and the tree have to change together. The setters that take a path do nothing when it leads to
 * no component of the type they need. Removing, clearing and destruction share one routine that
 * empties a node from its deepest descendants upwards.
 */
#include "gui/widgets/ComponentContainer.h"

namespace qx
{

    bool PaintableWithDelegate::paintThroughDelegate (juce::Component& component, juce::Graphics& g)
    {
        // The pointer is not owned, so a delegate must be unset here before it is destroyed.
        if (delegate == nullptr)
            return false;

        delegate->paint (component, g);
        return true;
    }

    //==============================================================================
    ComponentContainer::ComponentContainer (const juce::String& name)
        : root (std::make_unique<Node>())
    {
        setName (name);
        // The root node stands for the container itself, which is why an empty path adds directly
        // to it.
        root->component = this;
    }

    ComponentContainer::~ComponentContainer()
    {
        // This has to happen while the container is still a complete component, because clearing
        // detaches children from their JUCE parents. With clearing switched off, only the nodes
        // are freed along with the root.
        if (clearOnDestruction)
            deleteChildren (deleteOnClear);
    }

    // Empty names between slashes are kept: "a/b" gives "a" and "b", while "a//b" gives "a", ""
    // and "b". An empty path gives no tokens at all, which the lookups take as the starting node.
    juce::StringArray ComponentContainer::split (const juce::String& path)
    {
        juce::StringArray tokens;

        if (path.isEmpty())
            return tokens;

        int start = 0;

        for (;;)
        {
            const auto slash = path.indexOfChar (start, '/');

            if (slash < 0)
            {
                tokens.add (path.substring (start));
                return tokens;
            }

            tokens.add (path.substring (start, slash));
            start = slash + 1;
        }
    }

    ComponentContainer::Node* ComponentContainer::findFrom (const Node& start, const juce::StringArray& tokens)
    {
        // The cast lets const lookups share this walk; the nodes themselves are not changed by it.
        auto* node = const_cast<Node*> (&start);

        for (const auto& token : tokens)
        {
            const auto it = node->children.find (token);

            if (it == node->children.end())
                return nullptr;

            node = it->second.get();
        }

        return node;
    }

    // The whole path is tried at this node before going down, and its names must match consecutive
    // levels. With a tree a/b/c, the path "b/c" fails at the root and is then found from "a".
    ComponentContainer::Node* ComponentContainer::findAnywhereFrom (const Node& start, const juce::StringArray& tokens)
    {
        if (auto* hit = findFrom (start, tokens))
            return hit;

        for (const auto& child : start.children)
            if (auto* hit = findAnywhereFrom (*child.second, tokens))
                return hit;

        return nullptr;
    }

    ComponentContainer::Node* ComponentContainer::findNode (const juce::String& path) const
    {
        return findFrom (*root, split (path));
    }

    ComponentContainer::Node* ComponentContainer::findAnywhere (const juce::String& path) const
    {
        return findAnywhereFrom (*root, split (path));
    }

    bool ComponentContainer::addComponent (juce::Component* component, bool makeVisible, const juce::String& path)
    {
        if (component == nullptr)
            return false;

        auto* parent = findNode (path);

        // A path that names no registered component: nothing is added, so that the caller's
        // component cannot end up in the wrong place.
        jassert (parent != nullptr);

        // The assertion disappears in release builds, so this test does the refusing there. The
        // component then still belongs to the caller.
        if (parent == nullptr || parent->component == nullptr)
            return false;

        if (makeVisible)
            parent->component->addAndMakeVisible (component);
        else
            parent->component->addChildComponent (component);

        const auto name = component->getName();

        // True here means only that the component became a JUCE child. It gets no node and no path
        // property, so lookups keep returning the one registered first and clearing the tree
        // passes this one by.
        if (parent->children.find (name) != parent->children.end())
            return true;

        auto node = std::make_unique<Node>();
        node->parent = parent;
        // The name is copied as the key, so renaming the component later does not change the path
        // it is found under.
        node->name = name;
        node->component = component;

        juce::StringArray names;

        // Walks up to the root but leaves the root out, since its empty name would put a slash in
        // front. Adding "c" below "a/b" inserts "b", then "a" before it, and ends as "a/b/c".
        for (auto* n = parent; n != nullptr && n->parent != nullptr; n = n->parent)
            names.insert (0, n->name);

        names.add (name);
        component->getProperties().set (pathProperty, names.joinIntoString ("/"));
        parent->children.emplace (name, std::move (node));
        return true;
    }

    bool ComponentContainer::addComponent (const juce::String& name, const juce::String& id, juce::Component* component, bool makeVisible, const juce::String& path)
    {
        if (component == nullptr)
            return false;

        // The name must be set before adding because it becomes the key in the tree. It stays
        // changed even if the path is then not found.
        component->setName (name);
        component->setComponentID (id);
        return addComponent (component, makeVisible, path);
    }

    bool ComponentContainer::addComponentWithID (const juce::String& id, juce::Component* component, bool makeVisible, const juce::String& path)
    {
        if (component == nullptr)
            return false;

        component->setComponentID (id);
        return addComponent (component, makeVisible, path);
    }

    bool ComponentContainer::addComponent (const juce::String& name, juce::Component* component, bool makeVisible, const juce::String& path)
    {
        if (component == nullptr)
            return false;

        component->setName (name);
        return addComponent (component, makeVisible, path);
    }

    juce::Component* ComponentContainer::findComponent (const juce::String& path) const
    {
        auto* node = findNode (path);
        // The root is excluded, so an empty path gives null here although findNode returns a node
        // for it.
        return node != nullptr && node != root.get() ? node->component : nullptr;
    }

    void ComponentContainer::setButtonToggleState (const juce::String& path, bool on, juce::NotificationType notification)
    {
        if (auto* button = findButton (path))
            button->setToggleState (on, notification);
    }

    void ComponentContainer::setLabelText (const juce::String& path, const juce::String& text, juce::NotificationType notification)
    {
        if (auto* label = findLabel (path))
            label->setText (text, notification);
    }

    void ComponentContainer::setSliderSteps (const juce::String& path, int steps)
    {
        if (auto* slider = findSlider (path))
        {
            const auto minimum = slider->getMinimum(), maximum = slider->getMaximum();
            // A range of 0 to 10 with 5 steps gets an interval of 2.5, so both ends are reachable.
            // One step or fewer would divide by zero or go negative, and uses 0, a continuous
            // slider.
            slider->setRange (minimum, maximum, steps > 1 ? (maximum - minimum) / (steps - 1) : 0.0);
        }
    }

    void ComponentContainer::setSliderValue (const juce::String& path, double value, juce::NotificationType notification)
    {
        if (auto* slider = findSlider (path))
            slider->setValue (value, notification);
    }

    void ComponentContainer::setComponentVisible (const juce::String& path, bool visible)
    {
        if (auto* component = findComponent (path))
            component->setVisible (visible);
    }

    void ComponentContainer::setComponentEnabled (const juce::String& path, bool enabled)
    {
        if (auto* component = findComponent (path))
            component->setEnabled (enabled);
    }

    juce::String ComponentContainer::getComponentPath (const juce::Component& component)
    {
        return component.getProperties()[pathProperty].toString();
    }

    void ComponentContainer::removeComponent (juce::Component* component)
    {
        if (component == nullptr)
            return;

        const auto path = getComponentPath (*component);

        if (path.isEmpty())
            return;

        auto* node = findNode (path);

        // The property alone is not proof of membership: the node at that path must hold this very
        // component, or nothing is removed.
        if (node == nullptr || node == root.get() || node->component != component)
            return;

        clearNode (*node, true);

        if (auto* owner = component->getParentComponent())
            owner->removeChildComponent (component);

        component->getProperties().remove (pathProperty);
        auto* parent = node->parent;
        // The node is moved out before erasing because the key passed to erase is the node's own
        // name and has to outlive the call.
        auto owned = std::move (parent->children[node->name]);
        parent->children.erase (node->name);
        owned.reset();
        // Deleted last, when neither the tree nor the JUCE parent refers to it any more.
        delete component;
    }

    void ComponentContainer::deleteChildren (bool deleteComponents)
    {
        // The root node survives, so the container can be filled again afterwards.
        clearNode (*root, deleteComponents);
    }

    void ComponentContainer::clearNode (Node& node, bool deleteComponents)
    {
        if (node.children.empty())
            return;

        // Positioners go first for the whole level, so none is still attached while siblings are
        // being taken away one by one.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            if (auto* component = it->second->component)
                component->setPositioner (nullptr);

        while (! node.children.empty())
        {
            auto last = std::prev (node.children.end());
            // The node leaves the map before anything is deleted, so a lookup made meanwhile
            // cannot reach it. With children "a" and "b" and a "c" below "b", the order is c, b,
            // a.
            auto child = std::move (last->second);
            node.children.erase (last);

            clearNode (*child, deleteComponents);
            auto* component = child->component;

            if (component != nullptr)
            {
                if (auto* owner = component->getParentComponent())
                    owner->removeChildComponent (component);

                // Without deletion, the component is left detached and pathless, as if it had
                // never been registered.
                component->getProperties().remove (pathProperty);
            }

            child.reset();

            if (deleteComponents)
                delete component;
        }
    }

} // namespace qx
