/*
 * Implements a tree of named, observable objects on top of runtime type data. TQLCustomObject
 * holds name, state flags and change signal, and copies itself by streaming through memory.
 * TQLCustomNode adds the parent link and reaches its children through GetCount and GetItem, while
 * TQLCustomListNode edits them: an insert or delete alters the items, then the state flags, then
 * calls Change, which climbs to the root and notifies the signals on the way. One static count
 * silences all objects together. RegisterClasses supplies the type data that property access,
 * cloning and the XML form look up.
 */
#include "QLib/QLib5/Common/QLib5Classes.h"

#include "QLib/QLib5/Common/QLib5IO.h"
#include "QLib/QLib5/Common/QLib5SuperValue.h"
#include "QLib/RTL/RtlSaveFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace QLib5Classes {

using QLib5Rtti::TRttiType;
using QLib5Rtti::TTypeKind;

// ---- exception display -----------------------------------------------------------
namespace {
// The handler lives in a function-local static, so it is constructed on first use and can be set
// from other static initialisers, whatever order they run in.
std::function<void(const QString&)>& Display()
{
    static std::function<void(const QString&)> d;
    return d;
}

[[noreturn]] void AssertionFailure(const QString& AText)
{
    throw Exception(QStringLiteral("Assertion failure: ") + AText);
}
}

void SetExceptionDisplay(std::function<void(const QString& AMessage)> ADisplay)
{
    Display() = std::move(ADisplay);
}

void ShowException(const QString& AMessage)
{
    // An empty handler is a valid state: without one set, messages go to the Qt log instead of
    // being lost.
    if (Display())
        Display()(AMessage);
    else
        qWarning("%s", qPrintable(AMessage));
}

// ---- slots -----------------------------------------------------------------------
TQLCustomSlot::TQLCustomSlot(TQLCustomSignal* ASignal, TQLCustomObject* AReceiver)
    : FSignal(ASignal), FReceiver(AReceiver)
{
    // The signal is required and is used unchecked; the receiver is optional. Both sides keep a
    // pointer to this slot, which the destructor takes back.
    FSignal->AddSlot(this);
    if (FReceiver)
        FReceiver->AddReceivedSlot(this);
}

TQLCustomSlot::~TQLCustomSlot()
{
    *FAlive = false;
    // The slot leaves both lists here. For the receiver this is also what lets the loop in
    // ~TQLCustomObject end.
    if (FSignal)
        FSignal->DelSlot(this);
    if (FReceiver)
        FReceiver->RemoveReceivedSlot(this);
}

// ---- object ----------------------------------------------------------------------
int32_t TQLCustomObject::FDisableCount = 0;

TQLCustomObject::TQLCustomObject() = default;

TQLCustomObject::~TQLCustomObject()
{
    // Slots of other signals that call this object go first, so that no
    // signal can reach it any more.
    while (!FSlotList.empty())
        delete FSlotList.back();
    // The object's own signal goes after the received slots are gone.
    FChangeSignal.reset();
}

void TQLCustomObject::RemoveReceivedSlot(TQLCustomSlot* ASlot)
{
    for (auto it = FSlotList.begin(); it != FSlotList.end(); ++it)
        if (*it == ASlot) {
            // Erasing invalidates the iterator, so the search ends at once.
            FSlotList.erase(it);
            return;
        }
}

// The signal is created on first request. Objects nobody listens to carry none, and Change tests
// the pointer itself instead of calling this, so that a notification does not create one.
TQLChangeSignal& TQLCustomObject::ChangeSignal()
{
    if (!FChangeSignal)
        FChangeSignal = std::make_unique<TQLChangeSignal>();
    return *FChangeSignal;
}

namespace {
// Looks the property up in the object's runtime class and throws on an unknown name, so callers
// may use the result without a null check.
const QLib5Rtti::TRttiProperty* PropertyOf(TQLCustomObject* AObject, const QString& AName)
{
    const auto* p = AObject->ClassType()->FindProperty(AName);
    if (!p)
        throw Exception(Exception::Fmt(QStringLiteral("Property \"%s\" not found in \"%s\""), AName,
                                       AObject->ClassName()));
    return p;
}

bool IsSuperValueType(const TRttiType* AType)
{
    return AType && AType->IsClass() && AType->InheritsFrom(&QLib5SuperValue::TQLSuperValue::StaticClass());
}
}

TValue TQLCustomObject::GetValue(const QString& AName)
{
    // For a super value property the caller gets the value inside the object, not the object
    // itself. If the object is missing, the result is an empty TValue.
    const auto* p = PropertyOf(this, AName);
    if (IsSuperValueType(p->Type)) {
        auto* sv = dynamic_cast<QLib5SuperValue::TQLSuperValue*>(p->Get(this).Obj);
        return sv ? sv->Value() : TValue();
    }
    return p->Get(this);
}

// Errors from the lookup or the setter are shown through ShowException and do not reach the
// caller. A super value object stays in place and receives the new value, while a plain property
// goes through its setter.
void TQLCustomObject::SetValue(const QString& AName, const TValue& AValue)
{
    try {
        const auto* p = PropertyOf(this, AName);
        if (IsSuperValueType(p->Type)) {
            if (auto* sv = dynamic_cast<QLib5SuperValue::TQLSuperValue*>(p->Get(this).Obj))
                sv->SetValue(AValue);
        } else {
            if (!p->Set)
                throw Exception(Exception::Fmt(QStringLiteral("Property \"%s\" is read-only in \"%s\""), AName,
                                               ClassName()));
            p->Set(this, AValue);
        }
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    }
    Change(this, cmValue, -1, AName);
}

// Gives null for a property of another type, but throws through PropertyOf when the name is
// unknown.
QLib5SuperValue::TQLSuperValue* TQLCustomObject::GetSuperValue(const QString& AName)
{
    const auto* p = PropertyOf(this, AName);
    if (!IsSuperValueType(p->Type))
        return nullptr;
    return dynamic_cast<QLib5SuperValue::TQLSuperValue*>(p->Get(this).Obj);
}

QString TQLCustomObject::GetName()
{
    // An empty name is filled from the class caption on first reading and then kept in FName.
    // Setting the name to an empty string therefore brings the caption back on the next call.
    if (FName.isEmpty())
        if (const auto* c = ClassType()->Attribute<QLib5Rtti::CaptionAttribute>(true))
            FName = c->Caption;
    return FName;
}

void TQLCustomObject::SetName(const QString& AValue)
{
    // An unchanged name sends no notification. The comparison uses the stored field, so a caption
    // not yet fetched counts as empty.
    if (AValue == FName)
        return;
    FName = AValue;
    Change(this, cmValue, -1, QStringLiteral("Name"));
}

void TQLCustomObject::SetState(TQLObjectState AState, bool AValue)
{
    // Sets the flag silently: no Change follows from here.
    FStates.Set(AState, AValue);
}

void TQLCustomObject::DoBeginUpdate()
{
    Change(this, cmBeginUpdate, -1, QString());
}

void TQLCustomObject::DoEndUpdate()
{
    Change(this, cmEndUpdate, -1, QString());
}

void TQLCustomObject::ValueImport(const QString&, const QString&) {}

void TQLCustomObject::Check(TStringList&) {}

void TQLCustomObject::BeginUpdate()
{
    // Nested brackets send one cmBeginUpdate, from the outermost call. The count does not hold
    // back changes in between: Change looks at FDisableCount alone, so listeners must use the
    // begin and end marks themselves.
    if (FUpdateCount == 0)
        DoBeginUpdate();
    ++FUpdateCount;
}

void TQLCustomObject::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;   // a stray EndUpdate must not unbalance the next bracket
    // Lowered before DoEndUpdate, so a listener already finds the bracket closed. With two
    // BeginUpdate calls the first EndUpdate goes from 2 to 1 silently, the second from 1 to 0 and
    // notifies.
    --FUpdateCount;
    if (FUpdateCount == 0)
        DoEndUpdate();
}

void TQLCustomObject::Change(TQLCustomObject* ASender, TQLChangeMode AMode, int32_t AIndex, const QString& AValueName)
{
    // Changes made while updates are disabled are dropped, not queued; EnableUpdate sends nothing
    // afterwards.
    if (FDisableCount > 0)
        return;
    // The object's own reaction runs before the listeners hear of the change.
    DoChange();
    if (FChangeSignal)
        FChangeSignal->Notify(ASender, AMode, AIndex, AValueName);
}

void TQLCustomObject::DisableUpdate()
{
    // The count is static, so this silences all objects, not just the one at hand. Calls nest, and
    // each needs its EnableUpdate.
    ++FDisableCount;
}

void TQLCustomObject::EnableUpdate()
{
    // Clamped here: a stray EnableUpdate must not defeat the next DisableUpdate.
    if (FDisableCount > 0)
        --FDisableCount;
}

int32_t TQLCustomObject::UpdateDisabledCount()
{
    return FDisableCount;
}

int32_t TQLCustomObject::GetSubClass(const QLib5Rtti::TRttiType*)
{
    return -1;
}

TQLStyleInfo TQLCustomObject::GetStyleInfo()
{
    TQLStyleInfo r;
    if (const auto* a = ClassType()->Attribute<QLib5Rtti::ImageIndexAttribute>(false)) {
        r.ImageIndex = a->ImageIndex;
        r.StateIndex = a->SelectIndex;
    }
    return r;
}

bool TQLCustomObject::IsSimilar(TQLCustomObject*)
{
    return false;
}

TQLCustomObject* TQLCustomObject::Clone()
{
    // Creates an object of the runtime class, not of the static one, so a derived object keeps its
    // class. Classes without a factory cannot be cloned.
    const TRttiType* t = ClassType();
    if (!t->Factory)
        throw Exception(Exception::Fmt(QStringLiteral("Class \"%s\" cannot be created"), t->QualifiedName));
    // Holds the new object until the copy is complete; if loading throws, it is deleted here.
    // After release the caller owns it.
    std::unique_ptr<TObject> raw(t->Factory(nullptr));
    auto* copy = dynamic_cast<TQLCustomObject*>(raw.get());
    if (!copy)
        throw Exception(Exception::Fmt(QStringLiteral("Class \"%s\" cannot be created"), t->QualifiedName));
    copy->LoadFromObject(this);
    // Must follow the load: FObjID is registered with the IO attribute, like the name and the
    // states, so a reset before loading could be overwritten by the source's ID.
    copy->ResetObjID();
    raw.release();
    return copy;
}

// Copies what the two classes have in common, by writing the source to memory and reading it back
// into this object. A null source leaves the object as it is.
void TQLCustomObject::LoadFromObject(TQLCustomObject* AObject)
{
    if (!AObject)
        return;
    const TRttiType* common = nullptr;
    // Climbs from the source's class to the first one this object also inherits from. With a
    // TQLCustomListNode as source and a plain TQLCustomNode here, the list class fails the test
    // and TQLCustomNode is taken.
    for (const TRttiType* t = AObject->ClassType(); t; t = t->Parent)
        if (ClassType()->InheritsFrom(t)) {
            common = t;
            break;
        }
    if (!common || !common->IsClass())
        return;
    TMemoryStream mem;
    // The common class is passed along so that the data is written as that type, not as the
    // source's own, which this object may not be.
    QLib5IO::TQLIO::Save(&mem, QLib5IO::InstanceOf(AObject), QLib5IO::TQLStreamTyp::Bin, common);
    // Writing leaves the position at the end; without the rewind the load would find nothing to
    // read.
    mem.SetPosition(0);
    TObject* self = this;
    QLib5IO::TQLIO::LoadInProcess(&mem, self, nullptr);
}

void TQLCustomObject::SaveToObject(TQLCustomObject* AObject)
{
    if (!AObject)
        return;
    // The target must be of this class or derived from it, because the data is written with this
    // object's full type. LoadFromObject is the looser way: it settles for a common base.
    if (!AObject->InheritsFrom(ClassType()))
        AssertionFailure(QStringLiteral("SaveToObject: target is not a ") + ClassName());
    TMemoryStream mem;
    QLib5IO::TQLIO::Save(&mem, this, QLib5IO::TQLStreamTyp::Bin);
    mem.SetPosition(0);
    TObject* target = AObject;
    QLib5IO::TQLIO::LoadInProcess(&mem, target, nullptr);
}

// ---- XML form --------------------------------------------------------------------
namespace {
bool IsStringKind(const TRttiType* t)
{
    return t && (t->Kind == TTypeKind::tkUString || t->Kind == TTypeKind::tkLString || t->Kind == TTypeKind::tkWString
                 || t->Kind == TTypeKind::tkString);
}
}

// Writes the fields marked with XMLAttribute as child elements. Objects become nested elements
// through recursion, strings become text, and fields of other kinds are passed over.
void TQLCustomObject::Save(QDomElement& AXMLNode)
{
    QDomDocument doc = AXMLNode.ownerDocument();
    for (const auto* f : ClassType()->AllFields()) {
        const auto* xa = f->Attribute<QLib5Rtti::XMLAttribute>();
        if (!xa)
            continue;
        // Load derives the element name by the same rule; the two must stay alike or saved fields
        // are no longer found.
        const QString name = xa->XMLName.isEmpty() ? f->Name : xa->XMLName;
        const TValue v = f->Get(static_cast<TObject*>(this));
        if (f->Type && f->Type->IsClass()) {
            // A null object leaves no element, and Load then skips the field.
            if (!v.Obj)
                continue;
            QDomElement e = doc.createElement(name);
            e.setAttribute(QStringLiteral("Type"), v.Obj->ClassName());
            AXMLNode.appendChild(e);
            // An object of another base still gets its element, but with the Type attribute alone.
            if (auto* o = dynamic_cast<TQLCustomObject*>(v.Obj))
                o->Save(e);
        } else if (IsStringKind(f->Type)) {
            QDomElement e = doc.createElement(name);
            e.setAttribute(QStringLiteral("Type"), QStringLiteral("string"));
            e.appendChild(doc.createTextNode(v.AsString()));
            AXMLNode.appendChild(e);
        }
    }
}

void TQLCustomObject::Load(const QDomElement& AXMLNode)
{
    for (const auto* f : ClassType()->AllFields()) {
        const auto* xa = f->Attribute<QLib5Rtti::XMLAttribute>();
        if (!xa)
            continue;
        const QString name = xa->XMLName.isEmpty() ? f->Name : xa->XMLName;
        const QDomElement e = AXMLNode.firstChildElement(name);
        // A missing element leaves the field at its present value, so older or partial documents
        // load without error.
        if (e.isNull())
            continue;
        if (f->Type && f->Type->IsClass()) {
            // Load fills objects that already exist and creates none; a field that holds null
            // stays null.
            auto* o = dynamic_cast<TQLCustomObject*>(f->Get(static_cast<TObject*>(this)).Obj);
            if (o && e.attribute(QStringLiteral("Type")) == f->Type->Name)
                o->Load(e);
        } else if (IsStringKind(f->Type) && f->Set && e.attribute(QStringLiteral("Type")) == QLatin1String("string")) {
            f->Set(static_cast<TObject*>(this), TValue::FromString(e.text()));
        }
    }
}

void TQLCustomObject::SaveXML(const QString& AFileName)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Root"));
    doc.appendChild(root);
    Save(root);
    // Creates missing directories of the target path first, since opening the file would fail
    // without them.
    QDir().mkpath(QFileInfo(AFileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile f(AFileName);
    const QByteArray bytes = doc.toByteArray(2);
    QString reason;
    if (!RtlSaveFile::Save(f, bytes, &reason))
        throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geschrieben werden.\r\n%s"), AFileName, reason));
}

void TQLCustomObject::LoadXML(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht geöffnet werden."), AFileName));
    QDomDocument doc;
    if (!doc.setContent(&f))
        throw Exception(Exception::Fmt(QStringLiteral("Fehlerhaftes xml Document \"%s\""), AFileName));
    // The document element is taken whatever its name, so the "Root" written by SaveXML is not
    // required here.
    Load(doc.documentElement());
}

void TQLCustomObject::RegisterRtti()
{
    // The enum is made first, as the set type below holds its address.
    QLib5Rtti::MakeEnumType(QLib5Rtti::TEnumType<TQLObjectState>::Get(), QStringLiteral("QLib5Classes.TQLObjectState"),
                            {QStringLiteral("osVisible"), QStringLiteral("osEnabled"), QStringLiteral("osSelected"),
                             QStringLiteral("osSelfValid"), QStringLiteral("osSelfChanged"),
                             QStringLiteral("osChildsValid"), QStringLiteral("osChildsChanged")});
    QLib5Rtti::RegisterType(QLib5Rtti::TEnumType<TQLObjectState>::Get());
    QLib5Rtti::MakeSetType(QLib5Rtti::TSetType<TQLObjectStates>::Get(), QStringLiteral("QLib5Classes.TQLObjectStates"),
                           &QLib5Rtti::TEnumType<TQLObjectState>::Get(), 1);
    QLib5Rtti::RegisterType(QLib5Rtti::TSetType<TQLObjectStates>::Get());

    QLib5Rtti::TClassBuilder<TQLCustomObject, TObject>(QStringLiteral("QLib5Classes.TQLCustomObject"))
        .Factory(QLib5Rtti::PlainFactory<TQLCustomObject>())
        .Field<&TQLCustomObject::FUpdateCount>(QStringLiteral("FUpdateCount"))
        .Field<&TQLCustomObject::FStates>(QStringLiteral("FStates"), {QLib5Rtti::IO()})
        .Field<&TQLCustomObject::FObjID>(QStringLiteral("FObjID"), {QLib5Rtti::IO()})
        .Field<&TQLCustomObject::FName>(QStringLiteral("FName"), {QLib5Rtti::IO()})
        .Property(QStringLiteral("Name"), &TQLCustomObject::Name, &TQLCustomObject::SetName)
        .Property(QStringLiteral("ObjID"), &TQLCustomObject::ObjID, &TQLCustomObject::SetObjID)
        .Property(QStringLiteral("Visible"), &TQLCustomObject::Visible, &TQLCustomObject::SetVisible)
        .Property(QStringLiteral("Enabled"), &TQLCustomObject::Enabled, &TQLCustomObject::SetEnabled)
        .Property(QStringLiteral("Selected"), &TQLCustomObject::Selected, &TQLCustomObject::SetSelected)
        .Register();
}

// ---- node ------------------------------------------------------------------------
TQLCustomNode::TQLCustomNode(TQLCustomNode* AParent) : FParent(AParent) {}

TQLCustomNode::~TQLCustomNode()
{
    // Releases the super values at the start of destruction, while the other members and the base
    // object still exist.
    FSuperValueList.reset();
}

// Creates the list on first request. The node keeps ownership, so the pointer is good until
// ReleaseSuperValueList or the end of the node.
QLib5SuperValue::TQLSuperValueList* TQLCustomNode::EnsureSuperValueList()
{
    if (!FSuperValueList)
        FSuperValueList = std::make_unique<QLib5SuperValue::TQLSuperValueList>();
    return FSuperValueList.get();
}

void TQLCustomNode::ReleaseSuperValueList()
{
    FSuperValueList.reset();
}

void TQLCustomNode::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLCustomNode, TQLCustomObject>(QStringLiteral("QLib5Classes.TQLCustomNode"))
        .Factory(QLib5Rtti::ParentFactory<TQLCustomNode, TQLCustomNode>())
        .Field<&TQLCustomNode::FParent>(QStringLiteral("FParent"), {QLib5Rtti::Attr<QLib5Rtti::ParentAttribute>()})
        .Field<&TQLCustomNode::FSuperValueList>(QStringLiteral("FSuperValueList"))
        .Property(QStringLiteral("Parent"), &TQLCustomNode::Parent)
        .Property(QStringLiteral("Count"), &TQLCustomNode::Count)
        .Property(QStringLiteral("Path"), &TQLCustomNode::Path)
        .Register();
}

TQLCustomNode* TQLCustomNode::CreateChildNode(TClass AClass)
{
    if (!AClass || !AClass->Factory)
        return nullptr;
    // The factory receives this node as parent, but the new node is not yet among its children; a
    // separate Insert does that. An object that turns out not to be a node is deleted by the
    // unique_ptr, and the result is null.
    std::unique_ptr<TObject> o(AClass->Factory(this));
    auto* node = dynamic_cast<TQLCustomNode*>(o.get());
    if (node)
        o.release();
    return node;
}

TQLCustomNode* TQLCustomNode::AsClass(TClass AClass)
{
    // A cast by runtime type data: derived classes pass as well, others give null.
    return ClassType()->InheritsFrom(AClass) ? this : nullptr;
}

bool TQLCustomNode::CanInsert(TClass AChildClass)
{
    return AChildClass && AChildClass->InheritsFrom(DefaultChildClass());
}

bool TQLCustomNode::CanInsert(TQLCustomNode* AChild)
{
    return AChild && CanInsert(AChild->ClassType());
}

// The parent is checked first because the upper bound comes from it. AIndex must name an existing
// place: with three children 0 to 2 are valid, and 3 throws.
void TQLCustomNode::CheckMoveTarget(int32_t AIndex)
{
    if (!FParent)
        throw Exception(QStringLiteral("No Parent"));
    if (AIndex < 0)
        throw Exception(Exception::Fmt(QStringLiteral("Invalid Index %d<0"), AIndex));
    if (AIndex >= FParent->GetCount())
        throw Exception(Exception::Fmt(QStringLiteral("Invalid Index %d>=%d"), AIndex, FParent->GetCount()));
}

void TQLCustomNode::MoveTo(int32_t AIndex)
{
    CheckMoveTarget(AIndex);
    // A parent that is not a list node cannot reorder its children; the call then does nothing
    // after the checks.
    if (auto* list = dynamic_cast<TQLCustomListNode*>(FParent)) {
        list->MoveItem(Index(), AIndex);
        Change(cmMove, AIndex, QString());
    }
}

// Repairs the parent links of a whole subtree: this node gets the given parent, and below it each
// child is pointed back at the node that holds it.
void TQLCustomNode::ResetParent(TQLCustomNode* AParent)
{
    FParent = AParent;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            c->ResetParent(this);
}

TQLCustomNode* TQLCustomNode::GetOwner()
{
    return FParent ? FParent->GetOwner() : nullptr;
}

TQLCustomNode* TQLCustomNode::GetRoot()
{
    TQLCustomNode* n = this;
    while (n->FParent)
        n = n->FParent;
    return n;
}

// Marks this one node as not validated, without descending. ASetChange decides whether both
// changed flags are set or cleared.
void TQLCustomNode::PrepareValidation(bool ASetChange)
{
    FStates.Exclude(osSelfValid);
    FStates.Exclude(osChildsValid);
    FStates.Set(osSelfChanged, ASetChange);
    FStates.Set(osChildsChanged, ASetChange);
}

void TQLCustomNode::Setup()
{
    // The node itself comes first, then its children, so a child can rely on a parent that is
    // already set up.
    TQLCustomObject::Setup();
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            c->Setup();
}

void TQLCustomNode::Clear()
{
    TQLCustomObject::Clear();
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            c->Clear();
}

void TQLCustomNode::Check(TStringList& AMessage)
{
    TQLCustomObject::Check(AMessage);
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            c->Check(AMessage);
}

// Passes a change upwards. ASender stays the node where it began, so a listener at the root hears
// of changes in the whole tree and can still tell their origin.
void TQLCustomNode::Change(TQLCustomObject* ASender, TQLChangeMode AMode, int32_t AIndex, const QString& AValueName)
{
    // The base class tests this too, but its return would not stop the climb to the parent below.
    if (UpdateDisabledCount() > 0)
        return;
    TQLCustomObject::Change(ASender, AMode, AIndex, AValueName);
    if (FParent)
        FParent->Change(ASender, AMode, AIndex, AValueName);
}

TQLCustomNode* TQLCustomNode::Clone(TQLCustomNode* AParent)
{
    const TRttiType* t = ClassType();
    if (!t->Factory)
        throw Exception(Exception::Fmt(QStringLiteral("Class \"%s\" cannot be created"), t->QualifiedName));
    // The copy knows AParent but is not in its child list. The caller owns it until it is handed
    // to something like Insert.
    std::unique_ptr<TObject> raw(t->Factory(AParent));
    auto* copy = dynamic_cast<TQLCustomNode*>(raw.get());
    if (!copy)
        throw Exception(Exception::Fmt(QStringLiteral("Class \"%s\" cannot be created"), t->QualifiedName));
    copy->LoadFromObject(this);
    copy->ResetObjID();
    raw.release();
    return copy;
}

void TQLCustomNode::ClearSelected(bool ARecurse)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i)) {
            c->SetSelected(false);
            if (ARecurse)
                c->ClearSelected(true);
        }
}

int32_t TQLCustomNode::GetTotalCount()
{
    // Starts at 1 because the node counts itself: a node with two leaves gives 3.
    int32_t n = 1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            n += c->GetTotalCount();
    return n;
}

int32_t TQLCustomNode::Index()
{
    // Searches the parent's children on each call, so it costs more the longer the list is. Gives
    // -1 without a parent, and also for a node created for a parent but not yet inserted.
    return FParent ? FParent->IndexOf(this) : -1;
}

bool TQLCustomNode::IsLast()
{
    return FParent && Index() == FParent->GetCount() - 1;
}

TQLCustomNode* TQLCustomNode::FirstChild()
{
    return GetCount() > 0 ? GetItem(0) : nullptr;
}

TQLCustomNode* TQLCustomNode::LastChild()
{
    return GetCount() > 0 ? GetItem(GetCount() - 1) : nullptr;
}

TQLCustomNode* TQLCustomNode::NextSibling()
{
    if (!FParent)
        return nullptr;
    const int32_t i = Index();
    // The test for i >= 0 matters for a node not yet inserted: its index of -1 would otherwise
    // yield child 0 as the next sibling.
    return i >= 0 && i + 1 < FParent->GetCount() ? FParent->GetItem(i + 1) : nullptr;
}

TQLCustomNode* TQLCustomNode::PrevSibling()
{
    if (!FParent)
        return nullptr;
    const int32_t i = Index();
    // One test covers both the first child and a node that is not in the list.
    return i > 0 ? FParent->GetItem(i - 1) : nullptr;
}

TQLCustomNode* TQLCustomNode::FirstSibling()
{
    return FParent ? FParent->FirstChild() : nullptr;
}

TQLCustomNode* TQLCustomNode::LastSibling()
{
    return FParent ? FParent->LastChild() : nullptr;
}

int32_t TQLCustomNode::Level()
{
    // Counts the ancestors: the root is level 0, its children level 1.
    int32_t n = 0;
    for (TQLCustomNode* p = FParent; p; p = p->FParent)
        ++n;
    return n;
}

int32_t TQLCustomNode::IndexOf(TQLCustomNode* ANode)
{
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (GetItem(i) == ANode)
            return i;
    return -1;
}

// Searches from the end, so among equal names the last child wins, while Find returns the first.
// For children "a", "b", "A" this gives 2 for "a", and Find gives the child at 0.
int32_t TQLCustomNode::IndexOf(const QString& AName)
{
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (TQLCustomNode* c = GetItem(i); c && c->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int32_t TQLCustomNode::IndexOfIntf(IQLCustomNode* ANode)
{
    // The child is converted to the interface before comparing, as the interface part of an object
    // may have a different address from the node itself.
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (static_cast<IQLCustomNode*>(GetItem(i)) == ANode)
            return i;
    return -1;
}

void TQLCustomNode::GetChildNames(TStringList& AList)
{
    // Names are appended without clearing the list first, so names of several nodes can be
    // gathered in one list.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i))
            AList.AddObject(c->Name(), c);
}

// True for an ancestor at any height, not just the direct parent; a node is not its own parent.
bool TQLCustomNode::IsParent(TQLCustomNode* AParent)
{
    for (TQLCustomNode* p = FParent; p; p = p->FParent)
        if (p == AParent)
            return true;
    return false;
}

namespace {
// The shared search of the Find methods: depth first, each child before its own subtree. A match
// deep under the first child is therefore found before the second child itself. The start node is
// not tested.
TQLCustomNode* FindWalk(TQLCustomNode* ANode, bool ASubNodes, const std::function<bool(TQLCustomNode*)>& AMatch)
{
    for (int32_t i = 0; i < ANode->GetCount(); ++i) {
        TQLCustomNode* c = ANode->GetItem(i);
        if (!c)
            continue;
        if (AMatch(c))
            return c;
        if (ASubNodes)
            if (TQLCustomNode* r = FindWalk(c, true, AMatch))
                return r;
    }
    return nullptr;
}
}

TQLCustomNode* TQLCustomNode::Find(const QString& AName, bool ASubNodes)
{
    return FindWalk(this, ASubNodes, [&](TQLCustomNode* n) { return n->Name().compare(AName, Qt::CaseInsensitive) == 0; });
}

// The limit counts levels: 1 means direct children, 2 includes grandchildren, 0 finds nothing.
// Overloading picks this method for an integer and the one above for a bool, so the type of the
// second argument decides.
TQLCustomNode* TQLCustomNode::Find(const QString& AName, int32_t AMaxDeep)
{
    if (AMaxDeep <= 0)
        return nullptr;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TQLCustomNode* c = GetItem(i);
        if (!c)
            continue;
        if (c->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
        if (TQLCustomNode* r = c->Find(AName, int32_t(AMaxDeep - 1)))
            return r;
    }
    return nullptr;
}

TQLCustomNode* TQLCustomNode::Find(uint64_t ALinkID, bool ASubNodes)
{
    return FindWalk(this, ASubNodes, [&](TQLCustomNode* n) { return n->LinkID() == ALinkID; });
}

// Matches the exact class; a derived class does not count here, unlike in FindParent.
TQLCustomNode* TQLCustomNode::Find(TClass AClass, bool ASubNodes)
{
    return FindWalk(this, ASubNodes, [&](TQLCustomNode* n) { return n->ClassType() == AClass; });
}

TQLCustomNode* TQLCustomNode::Find(TClass AClass, const QString& AName, bool ASubNodes)
{
    return FindWalk(this, ASubNodes, [&](TQLCustomNode* n) {
        return n->ClassType() == AClass && n->Name().compare(AName, Qt::CaseInsensitive) == 0;
    });
}

// Case matters here, while the searches by full name ignore it.
TQLCustomNode* TQLCustomNode::FindStartWith(const QString& AText, bool ASubNodes)
{
    return FindWalk(this, ASubNodes, [&](TQLCustomNode* n) { return n->Name().startsWith(AText, Qt::CaseSensitive); });
}

// Follows a path in the form GetPath builds, beginning at this node. Without a backslash there is
// no step to take, and the result is null.
TQLCustomNode* TQLCustomNode::FindByPath(const QString& APath)
{
    if (!APath.contains(u'\\'))
        return nullptr;
    const QStringList parts = APath.split(u'\\');
    TQLCustomNode* n = this;
    // Part 0 stands for this node and is not compared. For "Root\A\B" the search goes to child
    // "A", then to its child "B". Each step takes the first child of that name and does not go
    // back to try another one.
    for (qsizetype i = 1; i < parts.size() && n; ++i)
        n = n->Find(parts.at(i), false);
    return n;
}

TQLCustomNode* TQLCustomNode::FindParent(TClass AParentClass)
{
    // Returns the nearest ancestor of the class or a derived one; this node itself is not
    // considered.
    for (TQLCustomNode* p = FParent; p; p = p->FParent)
        if (p->ClassType()->InheritsFrom(AParentClass))
            return p;
    return nullptr;
}

void TQLCustomNode::IterateNodes(const TQLNodeMethode& AMethode, bool ASubNodes)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TQLCustomNode* c = GetItem(i)) {
            // The child is used again for the descent after the call, so AMethode must not delete
            // it.
            AMethode(c);
            if (ASubNodes)
                c->IterateNodes(AMethode, true);
        }
}

void TQLCustomNode::IterateNodes(const TQLNodeAbortMethode& AMethode, bool ASubNodes)
{
    bool abort = false;
    for (int32_t i = 0; i < GetCount() && !abort; ++i)
        if (TQLCustomNode* c = GetItem(i)) {
            AMethode(c, abort);
            if (ASubNodes && !abort)
                c->IterateNodes(AMethode, true);
        }
}

void TQLCustomNode::IterateNodesIntf(const TQLNodeMethodeIntf& AMethode, bool ASubNodes)
{
    // Naming the function type picks the right IterateNodes overload; the lambda converts each
    // node to its interface.
    IterateNodes(TQLNodeMethode([&](TQLCustomNode* n) { AMethode(n); }), ASubNodes);
}

void TQLCustomNode::IterateNodesIntf(const TQLNodeAbortMethodeIntf& AMethode, bool ASubNodes)
{
    IterateNodes(TQLNodeAbortMethode([&](TQLCustomNode* n, bool& a) { AMethode(n, a); }), ASubNodes);
}

// Collects this node and nodes below it whose path contains all search words, in whatever order
// and case. As the path includes the ancestors, "mot kab" finds "Root\Motor\Kabel" although the
// name alone has just one of the words.
void TQLCustomNode::FillSearchList(const QString& ASearchText, TStringList& AList, int32_t AMaxCount)
{
    AList.Clear();
    const QStringList words = ASearchText.toLower().split(u' ', Qt::SkipEmptyParts);
    // Without this return, a blank search would match all nodes, since no word could fail.
    if (words.isEmpty())
        return;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(TQLCustomNode*)> visit = [&](TQLCustomNode* n) {
        if (AList.Count() > AMaxCount)
            return;
        const QString path = n->GetPath();
        const QString lowered = path.toLower();
        bool all = true;
        for (const QString& w : words)
            if (!lowered.contains(w)) {
                all = false;
                break;
            }
        if (all) {
            // The entry shown leaves out the root's name: "Root\Motor\Kabel" becomes
            // "Motor\Kabel". The root has no backslash in its path and gets an empty text.
            const qsizetype p = path.indexOf(u'\\');
            AList.AddObject(p >= 0 ? path.mid(p + 1) : QString(), n);
        }
        for (int32_t i = 0; i < n->GetCount(); ++i)
            if (TQLCustomNode* c = n->GetItem(i))
                visit(c);
    };
    visit(this);
}

// Tries the base name, then numbers from 1 upwards: with "Motor" and "Motor (1)" taken the result
// is "Motor (2)". Find ignores case, so names differing in case alone count as taken. The name is
// not reserved until a node really bears it.
QString TQLCustomNode::GetUniqueName(const QString& ABaseName, bool ASubNodes)
{
    if (!Find(ABaseName, ASubNodes))
        return ABaseName;
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(ABaseName).arg(n);
        if (!Find(candidate, ASubNodes))
            return candidate;
    }
}

QString TQLCustomNode::GetPath()
{
    // Built from the root down, joined by backslashes; FindByPath splits at the same sign.
    return FParent ? FParent->GetPath() + u'\\' + Name() : Name();
}

// ---- list node ---------------------------------------------------------------------
void TQLCustomListNode::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TQLCustomListNode, TQLCustomNode>(QStringLiteral("QLib5Classes.TQLCustomListNode"))
        .Register();
}

void TQLCustomListNode::CheckIndex(int32_t AIndex)
{
    if (AIndex < 0)
        throw Exception(Exception::Fmt(QStringLiteral("Invalid Index %d<0"), AIndex));
    if (AIndex >= GetCount())
        throw Exception(Exception::Fmt(QStringLiteral("Invalid Index %d>=%d"), AIndex, GetCount()));
}

// Marks the list as changed and no longer valid. With AValidToo the flags for the children follow;
// inserting and deleting pass true, mere reordering passes false.
void TQLCustomListNode::StructureChanged(bool AValidToo)
{
    FStates.Exclude(osSelfValid);
    FStates.Include(osSelfChanged);
    if (AValidToo) {
        FStates.Exclude(osChildsValid);
        FStates.Include(osChildsChanged);
    }
}

TQLCustomNode* TQLCustomListNode::CreateDefaultChild()
{
    // No default class is allowed and leads to null through CreateChild, whereas a class that is
    // not a node is a programming error and throws.
    TClass c = DefaultChildClass();
    if (c && !c->InheritsFrom(&TQLCustomNode::StaticClass()))
        AssertionFailure(QStringLiteral("the default child class is not a node"));
    return CreateChild(c, QString());
}

TQLCustomNode* TQLCustomListNode::CreateChild(TClass AClass, const QString& AName)
{
    if (!AClass)
        return nullptr;
    std::unique_ptr<TQLCustomNode> n(CreateChildNode(AClass));
    if (!n)
        return nullptr;
    // Setup runs before the name is set, so a name given by the caller wins over one that Setup
    // may assign. The unique_ptr deletes the node if either step throws.
    n->Setup();
    if (!AName.isEmpty())
        n->SetName(AName);
    return n.release();
}

namespace {
int CompareNames(TQLCustomNode* A, TQLCustomNode* B)
{
    return A->Name().compare(B->Name(), Qt::CaseInsensitive);
}
}

void TQLCustomListNode::Sort()
{
    Sort(&CompareNames);
}

// A list node moved within its parent changes places with the node at the
// target instead of shifting the ones between.
void TQLCustomListNode::MoveTo(int32_t AIndex)
{
    // Same checks and notification as the base method.
    CheckMoveTarget(AIndex);
    if (auto* list = dynamic_cast<TQLCustomListNode*>(Parent())) {
        list->ExchangeItems(Index(), AIndex);
        Change(cmMove, AIndex, QString());
    }
}

[[noreturn]] void RaiseInvalidType(TQLCustomNode* ANode)
{
    throw Exception(Exception::Fmt(QStringLiteral("Invalid Type %s"), ANode->QLQualifiedClassName()));
}

bool TQLCustomListNode::IsValidChild(TClass AChildClass)
{
    return AChildClass && AChildClass->InheritsFrom(DefaultChildClass());
}

bool TQLCustomListNode::IsValidChild(TQLCustomNode* AChild)
{
    return AChild && IsValidChild(AChild->ClassType());
}

void TQLCustomListNode::Clear()
{
    // The children are deleted first, so the loop in the base Clear finds none left to clear.
    DeleteAll();
    TQLCustomNode::Clear();
}

TQLCustomNode* TQLCustomListNode::Insert(int32_t AIndex)
{
    TQLCustomNode* c = CreateDefaultChild();
    return c ? Insert(AIndex, c) : nullptr;
}

TQLCustomNode* TQLCustomListNode::Insert(int32_t AIndex, TClass AChildClass)
{
    if (!IsValidChild(AChildClass))
        return nullptr;
    TQLCustomNode* c = CreateChild(AChildClass, QString());
    return c ? Insert(AIndex, c) : nullptr;
}

// Takes ownership of the child at once, even when a later step throws. The node must not still
// belong to another list, or it would have two owners; Remove gives it free.
TQLCustomNode* TQLCustomListNode::Insert(int32_t AIndex, TQLCustomNode* AChild)
{
    if (!AChild)
        return nullptr;
    std::unique_ptr<TQLCustomNode> guard(AChild);
    // The list owns the child from here on, so the child's parent is this
    // node, whatever it said before.
    AChild->FParent = this;
    // Called with the parent already set but before the child is in the list. The count is read
    // afterwards, so the index still fits if the hook altered the list.
    AChild->BeforeInsert();
    // An index out of range is pulled to the nearest end instead of throwing: with three children,
    // 99 appends at 3 and -5 inserts at 0.
    const int32_t index = std::clamp(AIndex, 0, GetCount());
    InsertItem(index, guard.release());
    // Flags first, then the hook, then the notification, so that AfterInsert and the listeners see
    // the list in its final state.
    StructureChanged(true);
    AChild->AfterInsert();
    Change(cmInsert, index, QString());
    return AChild;
}

bool TQLCustomListNode::CanDelete(TQLCustomNode* ANode)
{
    if (!ANode)
        return false;
    // The node must be a child of this list and agree itself; a foreign node gives false.
    const int32_t i = IndexOf(ANode);
    return IsValidIndex(i) && ANode->CanDelete();
}

void TQLCustomListNode::Delete(int32_t AIndex)
{
    CheckIndex(AIndex);
    DeleteItem(AIndex);
    StructureChanged(true);
    // The node is gone by now: AIndex tells listeners where it was, and must not be used to fetch
    // it.
    Change(cmDelete, AIndex, QString());
}

std::unique_ptr<TQLCustomNode> TQLCustomListNode::Remove(int32_t AIndex)
{
    CheckIndex(AIndex);
    // Unlike Delete this hands the node to the caller, who owns it from here; ignoring the result
    // destroys it.
    std::unique_ptr<TQLCustomNode> r = RemoveItem(AIndex);
    StructureChanged(true);
    Change(cmRemove, AIndex, QString());
    return r;
}

void TQLCustomListNode::DeleteAll()
{
    if (GetCount() == 0)
        return;
    // Brackets the single deletions, each of which still notifies, so a listener can wait for the
    // end mark. An empty list sends nothing at all.
    BeginUpdate();
    try {
        // From the end, so the indexes still to be visited do not shift.
        for (int32_t i = GetCount() - 1; i >= 0; --i)
            Delete(i);
    } catch (...) {
        // Closes the bracket on an error too; otherwise the update count would stay raised and
        // later brackets would no longer notify.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQLCustomListNode::Exchange(int32_t AIndex1, int32_t AIndex2)
{
    // Both indexes are checked before anything moves, so a bad second one leaves the order
    // untouched.
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    ExchangeItems(AIndex1, AIndex2);
    StructureChanged(false);
    Change(GetItem(AIndex1), cmMove, AIndex2, QString());
}

namespace {
// The partition step both list sorts share: I and J start at the ends of the
// range and come back where its lower and upper part end and begin. Only the
// swap differs, since SortList reports each move and Sort does not.
template <class TCompare, class TSwap>
void PartitionAroundMiddle(TQLCustomNode& AList, int32_t& I, int32_t& J, const TCompare& ACompare, const TSwap& ASwap)
{
    // Kept as a pointer, not an index, because the swaps may move the middle node.
    TQLCustomNode* P = AList.GetItem((I + J) / 2);
    do {
        // Neither scan tests the bounds: the middle node stops them, and later the nodes already
        // swapped do. This needs a comparison that gives 0 for a node against itself and is
        // consistent in its order.
        while (ACompare(AList.GetItem(I), P) < 0)
            ++I;
        while (ACompare(AList.GetItem(J), P) > 0)
            --J;
        if (I <= J) {
            if (I != J)
                ASwap(I, J);
            ++I;
            --J;
        }
    } while (I <= J);
}
}   // namespace

// Quicksort whose swaps go through Exchange, so listeners can follow each move. Nodes that compare
// equal may change their relative order.
void TQLCustomListNode::SortList(const TCompareNodeClosure& ACompare)
{
    if (GetCount() <= 1)
        return;
    std::function<void(int32_t, int32_t)> quick = [&](int32_t L, int32_t R) {
        while (L < R) {
            // Two nodes need one comparison and at most one swap, without partitioning.
            if (R - L == 1) {
                if (ACompare(GetItem(L), GetItem(R)) > 0)
                    Exchange(L, R);
                return;
            }
            int32_t I = L, J = R;
            PartitionAroundMiddle(*this, I, J, ACompare, [this](int32_t A, int32_t B) { Exchange(A, B); });
            // Recursion takes the smaller part and the loop goes on with the larger one. Each
            // nested call thus covers at most about half the range, which keeps the depth near
            // log2 of the count even for unlucky input.
            if (J - L > R - I) {
                if (I < R)
                    quick(I, R);
                R = J;
            } else {
                if (L < J)
                    quick(L, J);
                L = I;
            }
        }
    };
    quick(0, GetCount() - 1);
    StructureChanged(false);
    // The index -1 marks a reordering of the whole list rather than of one node.
    Change(cmMove, -1, QString());
}

// The quiet counterpart of SortList: ExchangeItems swaps without notifying, and a single cmMove
// follows at the end.
void TQLCustomListNode::Sort(TCompareNodeFunc ACompare)
{
    if (GetCount() < 2)
        return;
    std::function<void(int32_t, int32_t)> quick = [&](int32_t L, int32_t R) {
        int32_t I;
        do {
            I = L;
            int32_t J = R;
            PartitionAroundMiddle(*this, I, J, ACompare, [this](int32_t A, int32_t B) { ExchangeItems(A, B); });
            // The lower part is sorted by recursion, the upper part by the next turn with L moved
            // up to I.
            if (L < J)
                quick(L, J);
            L = I;
        } while (I < R);
    };
    quick(0, GetCount() - 1);
    StructureChanged(false);
    Change(cmMove, -1, QString());
}

void TQLCustomListNode::ListPreSave(QLib5IO::TQLWriter& AWriter, bool& ADone)
{
    auto* w = dynamic_cast<QLib5IO::TQLBinWriter*>(&AWriter);
    // The children are written in binary form alone; with another writer the method leaves both
    // stream and ADone untouched.
    if (!w)
        return;
    // Byte, count, objects: ListPreLoad reads in just this order, so both must change together.
    w->WriteByte(5);
    w->WriteCount(uint32_t(GetCount()));
    for (int32_t i = 0; i < GetCount(); ++i)
        w->WriteObject(static_cast<const TObject*>(GetItem(i)));
    ADone = false;
}

void TQLCustomListNode::ListPreLoad(QLib5IO::TQLReader& AReader, bool& ADone)
{
    auto* r = dynamic_cast<QLib5IO::TQLBinReader*>(&AReader);
    if (!r)
        return;
    // Consumes the byte that ListPreSave puts in front; its value is not examined.
    r->ReadByte();
    const uint32_t n = r->ReadCount();
    // Compares the count with the bytes left in the stream, before the present children are
    // deleted and before the loop relies on it.
    r->Check(n <= uint32_t(r->Stream()->Size() - r->Stream()->Position()), QStringLiteral("invalid Count"));
    // Loading replaces the children. Without this, loading into a filled list would append to it.
    DeleteAll();
    for (uint32_t i = 0; i < n; ++i) {
        TObject* o = nullptr;
        r->ReadObject(o, this);
        // Every node is kept, as Insert takes a node of any class, so that
        // clones and copies lose nothing; typed access checks the class.
        // Nothing created, or no node: passed over.
        auto* node = dynamic_cast<TQLCustomNode*>(o);
        if (!node) {
            delete o;
            continue;
        }
        // Sets the link to this list whatever parent the node was loaded with.
        node->FParent = this;
        Add(node);
    }
    ADone = false;
}

// ---- registration ------------------------------------------------------------------
void RegisterClasses()
{
    // System types come first, then the classes from base to derived, as each builder names its
    // base class. This must run before objects are cloned or reached by property name.
    QLib5Rtti::RegisterSystemTypes();
    TQLCustomObject::RegisterRtti();
    TQLCustomNode::RegisterRtti();
    TQLCustomListNode::RegisterRtti();
    TQLListNode<TQLCustomNode>::RegisterRtti();
}

}
