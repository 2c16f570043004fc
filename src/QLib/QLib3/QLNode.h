/*
 * Callers read a node through plain accessors that forward to virtual getters, so a subclass can
 * supply its own name, count and items. Editing by index, searching and streaming work on FList
 * instead, the children the node itself owns. A subclass that keeps children elsewhere must
 * therefore override GetCount and GetItems together.
 */
#pragma once
// The generation-3 tree node: a persistent object with a name, a parent and
// owned children. A node class declares the class of its children, so a
// tree is typed level by level; changes bubble up to the root.
#include "QLib/QLib3/QLClasses.h"
#include <functional>
#include <memory>
#include <vector>

namespace QLNode {
FX_DECLARE_EXCEPTION(EAssertionFailed, Exception)
// Registers TQLNode under its class id 101; part of the start-up registration.
void RegisterClasses();
}

enum TQLNodeTyp { ntNone = 0, ntItem = 1, ntList = 2, ntGroup = 3 };

class TQLNode : public QLClasses::TQLObject {
public:
    static constexpr int16_t ClassID = 101;
    using TCompare = std::function<int(const TQLNode* A, const TQLNode* B)>;

    TQLNode() = default;
    ~TQLNode() override;

    TQLNode* Parent() const { return FParent; }
    // Sets the link only. AValue's list is untouched, so it does not own this node, and Index
    // gives -1 unless that list already holds it.
    void SetParent(TQLNode* AValue) { FParent = AValue; }
    QString Name() const { return GetName(); }
    int Count() const { return GetCount(); }
    QString Path() const { return GetPath(); }
    TQLNodeTyp NodeTyp() const;
    QLClasses::TQLObjectClass ChildClass() const { return GetChildClass(); }
    int16_t ChildClassID() const { return QLClasses::GetQLClassID(GetChildClass()); }
    TQLNode* Items(int AIndex) const { return GetItems(AIndex); }
    TQLNode* FirstChild() const;
    TQLNode* LastChild() const;
    TQLNode* PrevSibling() const;
    TQLNode* NextSibling() const;
    int Index() const;

    TQLNode* Add();
    TQLNode* Add(QLClasses::TQLObjectClass AChildClass);
    TQLNode* Insert(int AIndex);
    TQLNode* Insert(int AIndex, QLClasses::TQLObjectClass AChildClass);
    void Delete(int AIndex);
    void Remove(TQLNode* ANode);
    void Exchange(int AIndex1, int AIndex2);
    void MoveTo(int AIndex);
    void Sort(const TCompare& ACompare);
    int IndexOf(const TQLNode* ANode) const;
    int IndexOf(const QString& AName) const;
    TQLNode* FindChild(const QString& AName) const;
    // Starts at the parent, so it never returns the node itself; the nearest ancestor that is a T
    // wins, and null means there is none.
    template <typename T>
    T* FindParent() const
    {
        for (TQLNode* P = FParent; P; P = P->FParent)
            if (auto* Result = dynamic_cast<T*>(P))
                return Result;
        return nullptr;
    }

    virtual QString GetName() const { return FName; }
    virtual void SetName(const QString& AValue);
    // Null means untyped: Add() and Insert(AIndex) then fail, and children need the forms that
    // take a class.
    virtual QLClasses::TQLObjectClass GetChildClass() const { return nullptr; }
    virtual TQLNode* GetItems(int AIndex) const;
    virtual int GetCount() const { return FList ? int(FList->size()) : 0; }
    virtual void Change();
    virtual void Clear();

protected:
    virtual std::unique_ptr<TQLNode> CreateChild();
    virtual std::unique_ptr<TQLNode> CreateChild(QLClasses::TQLObjectClass AChildClass);
    QString GetPath() const;

    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

    // Null while the node has no children; code that walks it must test it first.
    std::unique_ptr<std::vector<std::unique_ptr<TQLNode>>> FList;
    QString FName;
    // Does not own the parent; it is cleared before a child is destroyed.
    TQLNode* FParent = nullptr;

private:
    // Not virtual, unlike GetCount, so loops that index FList stay in its range whatever a
    // subclass reports.
    int ListCount() const { return FList ? int(FList->size()) : 0; }
    TQLNode* InsertChild(int AIndex, std::unique_ptr<TQLNode> AChild);
    void CheckList(const std::vector<std::unique_ptr<TQLNode>>* AList, int ALine) const;
    void CheckIndex(int AIndex) const;
};
