/*
 * Describes named objects that can be shown, enabled and selected, and tree nodes built on them. A
 * node is reached through its parent, its siblings or an index, and whole branches are walked by
 * passing a callback to IterateNodesIntf.
 */
#pragma once
// The interfaces every generation-5 object and node answers. They are not
// reference counted: the object's owner alone frees it.
#include <QString>
#include <cstdint>
#include <functional>

namespace QLib5Classes {

class IQLCustomObject {
public:
    virtual ~IQLCustomObject() = default;
    virtual intptr_t Instance() const = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& AValue) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool AValue) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool AValue) = 0;
    virtual bool Selected() const = 0;
    virtual void SetSelected(bool AValue) = 0;
};

class IQLCustomNode;
using TQLNodeMethodeIntf = std::function<void(IQLCustomNode* ANode)>;
using TQLNodeAbortMethodeIntf = std::function<void(IQLCustomNode* ANode, bool& AAbort)>;

// The virtual base lets a class inherit the object interface along a second path and still hold
// one IQLCustomObject. It also means that going from IQLCustomObject* down to a node needs
// dynamic_cast, because static_cast cannot cross a virtual base.
class IQLCustomNode : public virtual IQLCustomObject {
public:
    virtual QString GetPath() = 0;
    virtual int32_t GetCount() = 0;
    virtual IQLCustomNode* ItemIntf(int32_t AIndex) = 0;
    virtual IQLCustomNode* ParentIntf() = 0;
    virtual int32_t Index() = 0;
    virtual bool IsFirst() = 0;
    virtual bool IsLast() = 0;
    virtual IQLCustomNode* FirstChildIntf() = 0;
    virtual IQLCustomNode* LastChildIntf() = 0;
    virtual IQLCustomNode* NextSiblingIntf() = 0;
    virtual IQLCustomNode* PrevSiblingIntf() = 0;
    virtual int32_t Level() = 0;
    virtual int32_t IndexOfIntf(IQLCustomNode* ANode) = 0;   // searched from the end
    virtual int32_t IndexOf(const QString& AName) = 0;
    virtual void IterateNodesIntf(const TQLNodeMethodeIntf& AMethode, bool ASubNodes) = 0;
    virtual void IterateNodesIntf(const TQLNodeAbortMethodeIntf& AMethode, bool ASubNodes) = 0;
};

}
