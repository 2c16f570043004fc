#pragma once
// The barcode project in memory: groups and persons as generation-5 nodes,
// so that a card's code finds its person without the XML document. A tree is
// filled once by Load and then only read; the holder at the bottom hands
// readers on any thread an immutable snapshot, so replacing the project on
// the main thread never frees a tree a reader still walks.
#include "Data/FXBarcodeTypes.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "QLib/QLib5/Common/QLib5Classes.h"
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>

namespace BarcodeData {

using QLib5Classes::TQLCustomNode;
using QLib5Classes::TQLListNode;

class TBCPerson : public TQLCustomNode {
    QL5_CLASS(TBCPerson)
public:
    explicit TBCPerson(TQLCustomNode* AParent = nullptr) : TQLCustomNode(AParent) {}
    static void RegisterRtti();

    // Nothing for a null binding.
    void Load(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);

    // The surname.
    QString Name() const { return FName; }
    const QString& PerID() const { return FPerID; }
    const QString& QRCode() const { return FQRCode; }
    TBarcodeSpecialTyp Typ() const { return FTyp; }
    const QString& Anrede() const { return FAnrede; }
    const QString& Titel() const { return FTitel; }
    const QString& VorName() const { return FVorName; }
    const QString& Strasse() const { return FStrasse; }
    const QString& PLZ() const { return FPLZ; }
    const QString& Ort() const { return FOrt; }
    const QString& GebDatum() const { return FGebDatum; }
    const QString& SchuelerNr() const { return FSchuelerNr; }
    const QString& Sonstiges() const { return FSonstiges; }
    bool NichtZahler() const { return FNichtZahler; }

private:
    QString FPerID;
    QString FQRCode;
    TBarcodeSpecialTyp FTyp = TBarcodeSpecialTyp::bcstNone;
    QString FAnrede;
    QString FTitel;
    QString FVorName;
    QString FStrasse;
    QString FPLZ;
    QString FOrt;
    QString FGebDatum;
    QString FSchuelerNr;
    QString FSonstiges;
    bool FNichtZahler = false;
};

class TBCGroup : public TQLListNode<TBCPerson> {
    QL5_CLASS(TBCGroup)
public:
    explicit TBCGroup(TQLCustomNode* AParent = nullptr) : TQLListNode<TBCPerson>(AParent) {}
    static void RegisterRtti();

    void Load(const XMLFXBarcodeProjectV2::IXMLGroup& AGroup);
    // The first person, in order, whose PerID or else QRCode equals ACode
    // exactly; nullptr for an empty code or no match.
    const TBCPerson* FindBCPerson(const QString& ACode) const;

    const QString& Bezeichnung() const { return FBezeichnung; }
    int32_t PersonCount() const { return int32_t(FList.size()); }
    const TBCPerson* Person(int32_t AIndex) const;

private:
    QString FBezeichnung;
};

class TBCProject : public TQLListNode<TBCGroup> {
    QL5_CLASS(TBCProject)
public:
    explicit TBCProject(TQLCustomNode* AParent = nullptr) : TQLListNode<TBCGroup>(AParent) {}
    static void RegisterRtti();

    // Fills a new project; nothing for a null binding. Builds the look-up
    // index too, so the tree must not change afterwards.
    void Load(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject& AProject);
    // The first match over the groups in order, as TBCGroup::FindBCPerson
    // would give it, in constant time.
    const TBCPerson* FindBCPerson(const QString& ACode) const;

    int32_t GroupCount() const { return int32_t(FList.size()); }
    const TBCGroup* Group(int32_t AIndex) const;

    const QString& PrjID() const { return FPrjID; }
    const QString& Name1() const { return FName1; }
    const QString& Name2() const { return FName2; }
    const QString& Strasse() const { return FStrasse; }
    const QString& PLZ() const { return FPLZ; }
    const QString& Ort() const { return FOrt; }
    const QString& Tel() const { return FTel; }
    const QString& Fax() const { return FFax; }
    const QString& Mail() const { return FMail; }
    const QString& KolvarKundenNr() const { return FKolvarKundenNr; }
    const QString& KolvarKundenName() const { return FKolvarKundenName; }
    const QString& ANummer() const { return FANummer; }
    const QString& KNummer() const { return FKNummer; }

private:
    struct TIndexEntry {
        int32_t Order;   // position of the person over all groups
        const TBCPerson* Person;
    };
    static void Remember(QHash<QString, TIndexEntry>& AIndex, const QString& ACode, TIndexEntry AEntry);

    QString FPrjID;
    QString FName1;
    QString FName2;
    QString FStrasse;
    QString FPLZ;
    QString FOrt;
    QString FTel;
    QString FFax;
    QString FMail;
    QString FKolvarKundenNr;
    QString FKolvarKundenName;
    QString FANummer;
    QString FKNummer;
    QHash<QString, TIndexEntry> FByPerID;
    QHash<QString, TIndexEntry> FByQRCode;
};

// Builds a loaded tree; nullptr for a null binding.
std::shared_ptr<const TBCProject> BuildBCProject(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject& AProject);

// The current barcode data of a project. The tree is built when the barcode
// project is set (on the caller's thread, outside the lock) and swapped in
// under the lock; readers keep what they got alive for as long as they hold
// it.
class TBCDataHolder {
public:
    void SetBarcodeProject(const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject& AProject);
    void Clear();
    std::shared_ptr<const TBCProject> BCData() const;
    // The person keeps its whole tree alive; nullptr when none matches.
    std::shared_ptr<const TBCPerson> FindBCPerson(const QString& ACode) const;

private:
    mutable std::mutex FLock;
    std::shared_ptr<const TBCProject> FData;
};

// Registers the type descriptions of this unit (after QLib5Register).
void RegisterClasses();

}
