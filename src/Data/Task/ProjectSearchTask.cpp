/*
 * Loads one project per task and tests it against an exchangeable criterion. Open reads the
 * project, ExecuteChildren stores the verdict and reports it, and Close frees the project while
 * the verdict stays. The criterion arrives through the task's Data pointer and is not freed here.
 */
#include "Data/Task/ProjectSearchTask.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"

namespace {
QString ValueText(TProject* AProject, int16_t AID)
{
    // A missing value counts as empty text: it passes an empty criterion and fails any other.
    TDataValue* V = AProject->Data() ? AProject->Data()->GetValueByID(AID) : nullptr;
    return V ? V->AsAnsiString() : QString();
}

bool Contains(const QString& AField, const QString& AText)
{
    return AField.contains(AText, Qt::CaseInsensitive);
}

// An empty criterion accepts anything.
bool Matches(const QString& AField, const QString& ACriterion)
{
    return ACriterion.isEmpty() || Contains(AField, ACriterion);
}
}   // namespace

bool TProjectCompare::Compare(TProject*) { return true; }

bool TProjectTextCompare::Compare(TProject* AProject)
{
    if (FText.isEmpty())
        return true;
    // The text must lie within a single field: "Meier Berlin" does not find name "Meier" with town
    // "Berlin".
    for (int16_t ID : {QSMeta::ValueName, QSMeta::ValueName2, QSMeta::ValueStrasse, QSMeta::ValuePLZ,
                       QSMeta::ValueOrt, QSMeta::ValueTel, QSMeta::ValueFax, QSMeta::ValueEMail})
        if (Contains(ValueText(AProject, ID), FText))
            return true;
    return false;
}

// The customer number is compared as decimal text too, so "12" also finds 3125.
bool TProjectParameterCompare::Compare(TProject* AProject)
{
    return Matches(ValueText(AProject, QSMeta::ValueName), Name1) &&
           Matches(ValueText(AProject, QSMeta::ValueName2), Name2) &&
           Matches(ValueText(AProject, QSMeta::ValueStrasse), Strasse) &&
           Matches(ValueText(AProject, QSMeta::ValuePLZ), PLZ) &&
           Matches(ValueText(AProject, QSMeta::ValueOrt), Ort) &&
           Matches(ValueText(AProject, QSMeta::ValueTel), Tel) &&
           Matches(ValueText(AProject, QSMeta::ValueFax), Fax) &&
           Matches(ValueText(AProject, QSMeta::ValueEMail), EMail) &&
           Matches(QString::number(AProject->PreferKdID()), PreferKdID) &&
           Matches(AProject->GetTaschenNr(), TaschenNr);
}

bool TProjectDateCompare::ProjectDate(const QString& ANr, TDateTime& ADate)
{
    if (ANr.size() < 6)
        return false;
    for (int i = 0; i < 6; ++i)
        if (ANr[i] < u'0' || ANr[i] > u'9')
            return false;
    TDateTime First = 0;
    if (!RtlDateTime::TryEncodeDate(ANr.left(4).toInt(), 1, 1, First))
        return false;
    // "202405..." gives 1 January 2024 plus 35 days, 5 February. Week 00 stays on 1 January; the
    // week has no upper check.
    ADate = First + 7.0 * ANr.mid(4, 2).toInt();
    return true;
}

bool TProjectDateCompare::Compare(TProject* AProject)
{
    TDateTime D = 0;
    // A number that does not parse is not listed, nor is a project dated exactly on the limit.
    return ProjectDate(AProject->Nr(), D) && FDate > D;
}

TProjectCompareTask::TProjectCompareTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName)
    : TQLFileTask(AParent, ASrcFileName, ADstFileName)
{
    SetDefaultErrorMode(emContinue);
}

// Defined here because unique_ptr needs the complete TProject to delete it, and the header only
// declares it.
TProjectCompareTask::~TProjectCompareTask() = default;

void TProjectCompareTask::Open(bool& ASkip)
{
    TQLFileTask::Open(ASkip);
    FCompareResult = false;
    FProject = std::make_unique<TProject>();
    try {
        FProject->ReadFromFile(FSrcFileName, 4096);
    } catch (...) {
        FProject.reset();   // a failing Open is not closed
        throw;
    }
}

void TProjectCompareTask::ExecuteChildren()
{
    auto* Criterion = static_cast<TProjectCompare*>(Data());
    FCompareResult = Criterion ? Criterion->Compare(FProject.get()) : true;
    // Comes after the result is stored and before Close, so a listener finds both CompareResult
    // and Project valid.
    Progress(pmCustom, QString());
}

void TProjectCompareTask::Close()
{
    FProject.reset();
    TQLFileTask::Close();
}
