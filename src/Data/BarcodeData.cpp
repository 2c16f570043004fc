/*
 * Copies a barcode project from its XML binding into a tree of project, groups and persons and
 * finds persons in it by their codes. Loading runs from the top down: each parent creates and adds
 * its child nodes and has them fill themselves, and the project indexes the persons once the tree
 * is complete. TBCDataHolder publishes such trees as shared const snapshots, with its lock
 * guarding only the exchange and copying of the pointer, so that searches run without it.
 */
#include "Data/BarcodeData.h"

namespace BarcodeData {

using namespace XMLFXBarcodeProjectV2;

// ------------------------------------------------------------------ person

void TBCPerson::RegisterRtti()
{
    QLib5Rtti::TClassBuilder<TBCPerson, TQLCustomNode>(QStringLiteral("BarcodeData.TBCPerson"))
        .Factory(QLib5Rtti::ParentFactory<TBCPerson, TQLCustomNode>())
        .Register();
}

void TBCPerson::Load(const IXMLPerson& APerson)
{
    if (APerson.IsNull())
        return;
    FPerID = APerson.PerID();
    FQRCode = APerson.QRCode();
    FTyp = FXBarcodeTypes::PersonTyp(APerson);
    FAnrede = APerson.Anrede();
    FTitel = APerson.Titel();
    // The surname is kept as the node's own name in the base class, which is why it has no field
    // here.
    SetName(APerson.Name());
    FVorName = APerson.Vorname();
    FStrasse = APerson.Strasse();
    FPLZ = APerson.PLZ();
    FOrt = APerson.Ort();
    FGebDatum = APerson.GebDatum();
    FSchuelerNr = APerson.SchuelerNr();
    FSonstiges = APerson.Sonstiges();
    FNichtZahler = FXBarcodeTypes::IsPersonNichtzahler(APerson);
}

// ------------------------------------------------------------------- group

void TBCGroup::RegisterRtti()
{
    // The builder below names this list class as the parent, so its description is registered
    // first.
    TQLListNode<TBCPerson>::RegisterRtti();
    QLib5Rtti::TClassBuilder<TBCGroup, TQLListNode<TBCPerson>>(QStringLiteral("BarcodeData.TBCGroup"))
        .Factory(QLib5Rtti::ParentFactory<TBCGroup, TQLCustomNode>())
        .Register();
}

void TBCGroup::Load(const IXMLGroup& AGroup)
{
    if (AGroup.IsNull())
        return;
    FBezeichnung = AGroup.Bezeichnung();
    // One walk over the list's children instead of a search per index.
    for (const TQLXMLNode& item : AGroup.PersonList().Items()) {
        auto* person = new TBCPerson(this);
        Add(person);
        person->Load(IXMLPerson(item.Element()));
    }
}

const TBCPerson* TBCGroup::Person(int32_t AIndex) const
{
    // An index out of range gives nullptr. The cast relies on Load, which puts only TBCPerson
    // nodes into the list.
    return AIndex >= 0 && AIndex < PersonCount() ? static_cast<const TBCPerson*>(FList[size_t(AIndex)].get()) : nullptr;
}

const TBCPerson* TBCGroup::FindBCPerson(const QString& ACode) const
{
    if (ACode.isEmpty())
        return nullptr;
    // The order of the persons decides, not the kind of code: an earlier person with a matching
    // QRCode wins over a later one with a matching PerID.
    for (const auto& node : FList) {
        const auto* p = static_cast<const TBCPerson*>(node.get());
        if (p->PerID() == ACode || p->QRCode() == ACode)
            return p;
    }
    return nullptr;
}

// ----------------------------------------------------------------- project

void TBCProject::RegisterRtti()
{
    TQLListNode<TBCGroup>::RegisterRtti();
    QLib5Rtti::TClassBuilder<TBCProject, TQLListNode<TBCGroup>>(QStringLiteral("BarcodeData.TBCProject"))
        .Factory(QLib5Rtti::ParentFactory<TBCProject, TQLCustomNode>())
        .Register();
}

void TBCProject::Remember(QHash<QString, TIndexEntry>& AIndex, const QString& ACode, TIndexEntry AEntry)
{
    // Persons come in order, so the first one seen for a code is the match.
    if (!ACode.isEmpty() && !AIndex.contains(ACode))
        AIndex.insert(ACode, AEntry);
}

void TBCProject::Load(const IXMLFXBarcodeProject& AProject)
{
    if (AProject.IsNull())
        return;
    FPrjID = AProject.PrjID();
    FName1 = AProject.Name1();
    FName2 = AProject.Name2();
    FStrasse = AProject.Strasse();
    FPLZ = AProject.PLZ();
    FOrt = AProject.Ort();
    FTel = AProject.Tel();
    FFax = AProject.Fax();
    FMail = AProject.Mail();
    FKolvarKundenNr = AProject.KolvarKundenNummer();
    FKolvarKundenName = AProject.KolvarKundenName();
    FANummer = AProject.ANummer();
    FKNummer = AProject.KNummer();
    for (const TQLXMLNode& item : AProject.GroupList().Items()) {
        auto* group = new TBCGroup(this);
        Add(group);
        group->Load(IXMLGroup(item.Element()));
    }

    // The index holds plain pointers to the persons of this tree, so it is built only after all
    // groups are loaded and is valid only as long as the tree itself.
    FByPerID.clear();
    FByQRCode.clear();
    int32_t order = 0;
    for (int32_t g = 0; g < GroupCount(); ++g) {
        const TBCGroup* group = Group(g);
        // The order runs on over the groups: after a first group of 3 persons, the first person of
        // the second group gets 3. This makes the positions in both indexes comparable.
        for (int32_t i = 0; i < group->PersonCount(); ++i, ++order) {
            const TBCPerson* p = group->Person(i);
            Remember(FByPerID, p->PerID(), {order, p});
            Remember(FByQRCode, p->QRCode(), {order, p});
        }
    }
}

const TBCGroup* TBCProject::Group(int32_t AIndex) const
{
    // An index out of range gives nullptr, which the loop in Load need not test as it stays below
    // GroupCount.
    return AIndex >= 0 && AIndex < GroupCount() ? static_cast<const TBCGroup*>(FList[size_t(AIndex)].get()) : nullptr;
}

const TBCPerson* TBCProject::FindBCPerson(const QString& ACode) const
{
    if (ACode.isEmpty())
        return nullptr;
    // A person matches by PerID or by QRCode; the earlier of the two first
    // matches is the one the walk over groups and persons would meet first.
    const auto byID = FByPerID.constFind(ACode);
    const auto byQR = FByQRCode.constFind(ACode);
    const bool haveID = byID != FByPerID.constEnd();
    const bool haveQR = byQR != FByQRCode.constEnd();
    // If the code is the PerID of person 5 and the QRCode of person 2, person 2 is returned. Equal
    // orders mean that both entries name the same person.
    if (haveID && haveQR)
        return byID->Order <= byQR->Order ? byID->Person : byQR->Person;
    if (haveID)
        return byID->Person;
    if (haveQR)
        return byQR->Person;
    return nullptr;
}

std::shared_ptr<const TBCProject> BuildBCProject(const IXMLFXBarcodeProject& AProject)
{
    if (AProject.IsNull())
        return nullptr;
    auto project = std::make_shared<TBCProject>();
    project->Load(AProject);
    return project;
}

// ------------------------------------------------------------------ holder

void TBCDataHolder::SetBarcodeProject(const IXMLFXBarcodeProject& AProject)
{
    // The slow building is done before the lock is taken, so readers are not held up. A null
    // binding gives nullptr and thus empties the holder.
    std::shared_ptr<const TBCProject> fresh = BuildBCProject(AProject);
    std::shared_ptr<const TBCProject> old;
    {
        std::lock_guard<std::mutex> lock(FLock);
        old = std::move(FData);
        FData = std::move(fresh);
    }
    // The old tree goes here, outside the lock, unless a reader still has it.
}

void TBCDataHolder::Clear()
{
    // Declared before the lock and therefore destroyed after it, so that a large tree is not freed
    // while readers wait.
    std::shared_ptr<const TBCProject> old;
    std::lock_guard<std::mutex> lock(FLock);
    old.swap(FData);
}

std::shared_ptr<const TBCProject> TBCDataHolder::BCData() const
{
    std::lock_guard<std::mutex> lock(FLock);
    // The copy is made under the lock, so its reference is counted before another thread can swap
    // the tree out.
    return FData;
}

std::shared_ptr<const TBCPerson> TBCDataHolder::FindBCPerson(const QString& ACode) const
{
    // One snapshot serves the whole search, even if the project is replaced meanwhile.
    std::shared_ptr<const TBCProject> data = BCData();
    if (!data)
        return nullptr;
    const TBCPerson* p = data->FindBCPerson(ACode);
    // This shared pointer points to the person but shares the ownership of the tree, so the person
    // stays valid after the local snapshot is gone.
    return p ? std::shared_ptr<const TBCPerson>(data, p) : nullptr;
}

void RegisterClasses()
{
    TBCPerson::RegisterRtti();
    TBCGroup::RegisterRtti();
    TBCProject::RegisterRtti();
}

}
