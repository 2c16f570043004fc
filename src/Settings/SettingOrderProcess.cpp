/*
 * Keeps an ordered list of projects with a revision and an active flag, and stores it as one XML
 * element per entry. The public changes look a project up by its id, alter the list in memory and
 * then call Save, so list and file are meant to move together. Reading replaces the whole list,
 * and writing replaces all the stored entries.
 */
#include "Settings/SettingOrderProcess.h"
#include "QLib/RTL/RtlExceptions.h"

using QLib4XMLBinding::Guarded;

namespace {
const QString kItem = QStringLiteral("OrderProcess");
}

TSettingOrderProcess::TSettingOrderProcess(const QString& AApplName, TQLLog* ALog) : TQLSetting(AApplName, ALog)
{
    SetName(QStringLiteral("OrderProcessList"));
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
    SetPathPostFix(QStringLiteral("UserData"));
}

// The list keeps ownership of the entry. The pointer dies when New or Delete removes that entry or
// ReadXML reloads the list, so it should not be held across those calls. Changing the entry
// through it does not itself call Save.
TOrderProcess* TSettingOrderProcess::GetOrderProcess(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(AIndex));
    return FOrderProcessList[size_t(AIndex)].get();
}

int TSettingOrderProcess::IndexOf(const QString& AProjectID) const
{
    // Ids are compared with regard to case, and the first match wins; -1 means there is none.
    for (int i = 0; i < Count(); ++i)
        if (FOrderProcessList[size_t(i)]->ProjectID() == AProjectID)
            return i;
    return -1;
}

void TSettingOrderProcess::New(const QString& AProjectID)
{
    const int i = IndexOf(AProjectID);
    if (i >= 0)
        FOrderProcessList.erase(FOrderProcessList.begin() + i);
    // The new entry goes to the end with revision 0, so indices shift: New("A") on A, B, C gives
    // B, C, A.
    FOrderProcessList.push_back(std::make_unique<TOrderProcess>(AProjectID));
    Save();
}

void TSettingOrderProcess::Activate(const QString& AProjectID)
{
    int i = IndexOf(AProjectID);
    if (i < 0) {
        // Only a missing project is appended, with revision 0; an existing one keeps its place and
        // its revision.
        FOrderProcessList.push_back(std::make_unique<TOrderProcess>(AProjectID));
        i = Count() - 1;
    }
    FOrderProcessList[size_t(i)]->Activate();
    Save();
}

void TSettingOrderProcess::Delete(const QString& AProjectID)
{
    const int i = IndexOf(AProjectID);
    if (i >= 0)
        FOrderProcessList.erase(FOrderProcessList.begin() + i);
    Save();
}

void TSettingOrderProcess::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    CheckRoot(ARoot);
    FOrderProcessList.clear();
    for (const TQLXMLNode& item : ARoot.Children(kItem)) {
        // A broken entry is dropped; the others are read on.
        Guarded([&] {
            // All three values are read before the entry is created, so a failure in one of them
            // cannot leave a half-filled entry in the list.
            const QString id = item.ChildText(QStringLiteral("ProjectID"));
            const int32_t revision = item.ChildInt(QStringLiteral("Revision"));
            const bool active = item.ChildBool(QStringLiteral("Active"));
            FOrderProcessList.push_back(std::make_unique<TOrderProcess>(id, revision, active));
        });
    }
}

void TSettingOrderProcess::WriteXML(TQLXMLNode ARoot)
{
    TQLSetting::WriteXML(ARoot);
    // Clearing the stored entries first keeps removed projects from coming back at the next read.
    ARoot.RemoveChildren(kItem);
    for (const auto& p : FOrderProcessList) {
        TQLXMLNode item = ARoot.AddChild(kItem);
        item.SetChildText(QStringLiteral("ProjectID"), p->ProjectID());
        item.SetChildInt(QStringLiteral("Revision"), p->Revision());
        item.SetChildBool(QStringLiteral("Active"), p->Active());
    }
}
