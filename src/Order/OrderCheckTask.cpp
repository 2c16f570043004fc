/*
 * Prepares an order before it is carried out: a check task is chosen by order mode, finds the
 * revision number and has the user confirm a preview. Open queues the steps in the order they
 * depend on each other, and they share their results through PrjData. Its Skip flag is how one
 * step calls off the order, so later steps test it first. Online orders add two steps that deal
 * with an interrupted or repeated upload.
 */
#include "Order/OrderCheckTask.h"
#include "QLib/RTL/RtlDateTime.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderForm.h"
#include "Order/UploadTask.h"
#include <QFileInfo>

namespace {
// Turns a task type into a factory, so the mode can be chosen now and the task built later with
// its parent and project data.
template <typename T>
TProjectTaskClass ClassOf()
{
    return [](TQLTask* AParent, TPrjData* APrjData) { return new T(AParent, APrjData); };
}

QString ExternFolder(const TCustomOrderTask* ATask)
{
    const TOrderTemplate* T = ATask->OrderTask()->OrderTemplate();
    return T ? T->ExternFolder() : QString();
}
}

TProjectTaskClass TAllCheckTask::GetProjectTaskClass() const
{
    switch (OrderMode()) {
    case TOrderMode::omLabor: return ClassOf<TLaborCheckTask>();
    case TOrderMode::omOnline: return ClassOf<TOnlineCheckTask>();
    case TOrderMode::omCDExtern: return ClassOf<TCDExternCheckTask>();
    case TOrderMode::omCDIntern: return ClassOf<TCDInternCheckTask>();
    // Other modes have no check task and get a default-constructed class.
    default: return {};
    }
}

// ============================================================ TCheckTask
TCheckTask::TCheckTask(TQLTask* AParent, TPrjData* APrjData) : TCustomProjectTask(AParent, APrjData) {}

// Returns the first free number, not the highest plus one: with _001 and _003 present the result
// is 2. The path is joined directly to the number, so it must end with a separator. Three digits
// are a minimum width; 1000 is written in full. Nothing is reserved, so the same number comes back
// until its file exists.
int32_t TCheckTask::FindRevision(const QString& AProjectPath, const QString& ANr)
{
    // only final order data files take a number: one still carrying "~"
    // belongs to an order that was never booked
    int32_t n = 1;
    while (QFileInfo::exists(QStringLiteral("%1%2_%3.BST").arg(AProjectPath, ANr).arg(n, 3, 10, QLatin1Char('0'))))
        ++n;
    return n;
}

void TCheckTask::Open(bool& ASkip)
{
    TCustomProjectTask::Open(ASkip);
    if (ASkip)
        return;
    TProject* Local = LocalProject();
    // Saved before any step runs, with the result cleared, so an order that stops midway does not
    // keep the result of the previous one.
    Local->SetLastOrderMode(OrderMode());
    Local->SetLastOrderDate(RtlDateTime::Now());
    Local->SetLastOrderResult(QString());
    PrjData()->SaveLocalProject();
    Add([this] { GetRevision(); }, QStringLiteral("Revisionsnummer ermitteln"));
    Add([this] { ShowPreview(); }, QStringLiteral("Vorschau anzeigen"));
}

void TCheckTask::GetRevision()
{
    PrjData()->SetRevision(FindRevision(PrjData()->ProjectPath(), LocalProject()->Nr()));
}

void TCheckTask::ShowPreview()
{
    if (PrjData()->Skip())
        return;
    const std::unique_ptr<TOrderForm> Form = NewOrderForm(PrjData(), OrderMode());
    // without a window to confirm in, nothing is ordered
    const bool Confirmed = FotavexAppl && FotavexAppl->OnOrderPreview && FotavexAppl->OnOrderPreview(Form->Stream());
    if (Confirmed)
        return;
    // Refusing sets Skip for the steps that follow and records the abort in the project, replacing
    // the result cleared in Open.
    PrjData()->SetSkip(true);
    LocalProject()->SetLastOrderResult(QStringLiteral("Abbruch"));
    PrjData()->SaveLocalProject();
}

// ======================================================= the mode classes
TLaborCheckTask::TLaborCheckTask(TQLTask* AParent, TPrjData* APrjData) : TCheckTask(AParent, APrjData)
{
    // ExternFolder calls OrderTask() on this object, which must therefore work as soon as the base
    // constructor is done. The base path is set before the output path is formed.
    APrjData->SetTempBasisPath(ExternFolder(this));
    APrjData->FormTempOutputPath();
}

TCDExternCheckTask::TCDExternCheckTask(TQLTask* AParent, TPrjData* APrjData) : TCDCheckTask(AParent, APrjData)
{
    APrjData->SetTempBasisPath(ExternFolder(this));
    APrjData->FormTempOutputPath();
}

TCDInternCheckTask::TCDInternCheckTask(TQLTask* AParent, TPrjData* APrjData) : TCDCheckTask(AParent, APrjData)
{
    APrjData->SetTempBasisPath(FotavexAppl ? FotavexAppl->DefaultCDOrderPath() : QString());
    APrjData->FormTempOutputPath();
}

TOnlineCheckTask::TOnlineCheckTask(TQLTask* AParent, TPrjData* APrjData) : TCheckTask(AParent, APrjData)
{
    // Only the folder name is formed here; the temporary paths follow in CheckUploadAbort.
    APrjData->FormOnlineOutputFolderName();
}

// The three choices offered must match the answers CheckUploadAbort tells apart: mrYes, mrRetry
// and anything else.
QString TOnlineCheckTask::ResumeQuestion(const QString& AOrderText)
{
    return QStringLiteral("Ein vorhergehender Upload Vorgang des\r\nAuftrags \"%1\" wurde abgebrochen.\r\n"
                          "  - Möchten Sie den Upload fortsetzen? (Ja)\r\n"
                          "  - Möchten Sie alle Daten noch einmal senden? (Wiederholen) \r\n"
                          "  - den Vorgang komplett abbrechen? (Abbrechen)")
        .arg(AOrderText);
}

void TOnlineCheckTask::Open(bool& ASkip)
{
    TCheckTask::Open(ASkip);
    if (ASkip)
        return;
    // the zip's name comes with the revision
    Add([] {}, QStringLiteral("SetZipFielName"));
    // Must come before the repeat check, which reads the reload mode set here.
    Add([this] { CheckUploadAbort(); }, QStringLiteral("Uploadabbruch prüfen"));
    Add([this] { CheckUploadRepeat(); }, QStringLiteral("Uploadwiederholung prüfen"));
}

// A zip left behind means an unfinished upload. Yes resumes it, Retry leaves both flags off so
// everything is sent again, and any other answer, or no one to ask, skips the order. Without a zip
// the order simply goes on.
void TOnlineCheckTask::CheckUploadAbort()
{
    TPrjData* D = PrjData();
    if (D->Skip())
        return;
    D->SetTempBasisPath(ExternFolder(this));
    D->FormTempOutputPath();
    // Cleared before the early return, so an earlier run's choice to resume cannot carry over.
    D->SetOnlineReloadMode(false);
    // the zip goes only after a successful upload
    if (!QFileInfo::exists(D->OnlineZipFileName()))
        return;
    const TModalResult Answer = FotavexAppl && FotavexAppl->OnAskYesCancelRetry
                                    ? FotavexAppl->OnAskYesCancelRetry(ResumeQuestion(D->OrderText()))
                                    : mrCancel;
    if (Answer == mrYes)
        D->SetOnlineReloadMode(true);
    else if (Answer != mrRetry)
        D->SetSkip(true);
}

void TOnlineCheckTask::CheckUploadRepeat()
{
    // A resumed upload is meant to continue existing data, so it is not checked for repetition.
    if (PrjData()->Skip() || PrjData()->OnlineReloadMode())
        return;
    const OrderSettings::TUpload U = OrderSettings::Upload();
    auto* Check = new TCheckUploadTask(this, U.Host, U.UserName, U.Password, U.TestMode,
                                       PrjData()->OnlineOutputFolderName());
    Add(Check);
    FCheckUploadTask = Check;
}

void TOnlineCheckTask::Finish()
{
    // The task is missing when CheckUploadRepeat returned early. Skip is set before the base
    // Finish so that it already sees the decision.
    if (FCheckUploadTask && FCheckUploadTask->AbortUpload())
        PrjData()->SetSkip(true);
    TCheckTask::Finish();
}
