/*
 * Builds and runs the order of several projects as one task tree. TOrderTask holds one TPrjData
 * per project and appends the stages when it opens; each stage in turn asks for the task class of
 * the run's mode and adds a task per project. Tasks find the run by climbing their parents and
 * pass results on through the shared TPrjData, whose names must be formed after the values they
 * derive from. A failing project task saves the error in its project, and the run shows it. The
 * functions at the end give the stages their message markup, order sheet and settings.
 */
#include "Order/OrderTask.h"
#include "Data/OrderClip.h"
#include "Platform/KeepAwake.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "Settings/FotavexApplication.h"
#include "Settings/OrderTemplate.h"
#include "Settings/SettingLab.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/SettingSystem.h"
#include "Order/OrderCheckTask.h"
#include "Order/OrderFinalizeTask.h"
#include "Order/OrderForm.h"
#include "Order/OrderPerformTask.h"
#include "Order/OrderPrepareTask.h"
#include <QFileInfo>
#include <cassert>

// ================================================================ TPrjData
TPrjData::TPrjData(TOrderProcess* AOrderProcess, const QString& AFileName)
    : FOrderProcess(AOrderProcess), FCDList(std::make_unique<TStringList>())
{
    // A null entry is allowed and leaves the project number empty; the caller should then pass a
    // file name, as there is no number to find one by.
    FProjectID = AOrderProcess ? AOrderProcess->ProjectID() : QString();
    FFileName = AFileName;
    if (FFileName.isEmpty() && FotavexAppl)
        FFileName = FotavexAppl->GetPrjFileNameByNr(FProjectID);
    // The closing slash matters: SetRevision appends the file names directly.
    FProjectPath = QFileInfo(FFileName).absolutePath() + u'/';

    // The run writes the local project back: a damaged file's list would
    // replace the whole one.
    FLocalProject = std::make_unique<TProject>();
    // The file is read twice to get two independent objects: MakeQuorra below changes the order
    // copy only, so its result does not reach the file that SaveLocalProject writes.
    FOrderProject = std::make_unique<TProject>();
    for (TProject* P : {FLocalProject.get(), FOrderProject.get()})
        if (const QString Damage = P->FileDamageText(FFileName, P->ReadProjectFile(FFileName)); !Damage.isEmpty())
            throw QLClasses::EQLReadError(Damage + QStringLiteral("\r\nDie Bestellung wird nicht ausgeführt."));
    // the lab cuts the pictures itself when it does the correction
    for (TProject* P : {FLocalProject.get(), FOrderProject.get()})
        if (P->LabCorrection())
            CalcClipRects(P);
    // the lab prints ordinary compilations only
    FOrderProject->MakeQuorra();

    // Built last, from the order project as the steps above left it; a change made to that project
    // before this point is part of what is assigned.
    FRoot = std::make_unique<TQSRoot>();
    FRoot->Init();
    FRoot->Assign(FOrderProject.get());
    FRoot->CheckFreistellenToOrder();
    if (FotavexAppl) {
        FRoot->SetBackTextMode(FotavexAppl->BackTextMode());
        FRoot->SetCopyRightText(FotavexAppl->CopyRightText());
        FRoot->SetLaborMode(FotavexAppl->LaborMode());
        // Has to come after the root exists, as it writes through all three objects. Without lab
        // settings both numbers stay 0.
        if (const TSettingLab* Lab = FotavexAppl->SettingLab())
            SetLabIdentification(Lab->LabNumber(), Lab->DeviceNumber());
    }
}

TPrjData::~TPrjData() = default;

void TPrjData::SetRevision(int32_t AValue)
{
    FRevision = AValue;
    // Project 4711 with revision 2 gives the text "4711_002" and, in the project folder,
    // "4711_002.BST" and "4711_002.zip". Until the first call these names are empty.
    FOrderText = QStringLiteral("%1_%2").arg(FProjectID).arg(AValue, 3, 10, QLatin1Char('0'));
    FOrderFileName = FProjectPath + FOrderText + QStringLiteral(".BST");
    FOnlineZipFileName = FProjectPath + FOrderText + QStringLiteral(".zip");
}

void TPrjData::SetLabIdentification(uint16_t ALabNumber, uint16_t ADeviceNumber)
{
    FLabNumber = ALabNumber;
    FDeviceNumber = ADeviceNumber;
    // The cast gives the list one element type, as both projects are roots too. All three must
    // carry the same identification.
    for (TQSRoot* R : {static_cast<TQSRoot*>(FLocalProject.get()), static_cast<TQSRoot*>(FOrderProject.get()), FRoot.get()}) {
        R->SetLabID(ALabNumber);
        R->SetDeviceID(ADeviceNumber);
    }
}

void TPrjData::FormTempOutputPath()
{
    // Takes the base path as it is now, so SetTempBasisPath must come first, with a path that ends
    // in a delimiter; a later change of the base does not update this one.
    FTempOutputPath = FTempBasisPath + TProject::GetFormatedNr(FProjectID) + QStringLiteral(" CD01/");
}

void TPrjData::FormOnlineOutputFolderName()
{
    // Device number 57 gives a name that begins with "0057_". It depends on SetLabIdentification
    // having run and, unlike the local folder, ends without a slash.
    FOnlineOutputFolderName = QStringLiteral("%1_%2 CD01")
                                  .arg(uint32_t(FDeviceNumber), 4, 10, QLatin1Char('0'))
                                  .arg(TProject::GetFormatedNr(FProjectID));
}

void TPrjData::SaveLocalProject() const { FLocalProject->WriteToFileSafety(FFileName, 4096); }

// ============================================================== the run
TOrderMode ResolveOrderMode(bool ALaborMode, bool AOnlineMode, bool AHasTemplate, OrderTemplate::TOrderMode ATemplateMode)
{
    // The order of the tests is the priority: lab mode wins even when online was chosen, and the
    // template's mode counts only when neither applies. Any template mode other than omIntern
    // leads to the external burner.
    if (ALaborMode)
        return TOrderMode::omLabor;
    if (AOnlineMode)
        return TOrderMode::omOnline;
    if (!AHasTemplate)
        return TOrderMode::omNone;
    return ATemplateMode == OrderTemplate::omIntern ? TOrderMode::omCDIntern : TOrderMode::omCDExtern;
}

TOrderTask::TOrderTask(bool AOnlineMode) : TQLTask(nullptr, QStringLiteral("Laborbestellung"))
{
    assert(FotavexAppl && "the order run needs the application object");
    // Held as a member, so it lasts until the run object is destroyed.
    FKeepAwake = std::make_unique<Platform::TKeepAwake>(QStringLiteral("Laborbestellung"));
    FOrderTemplate = FotavexAppl->OrderTemplateList() ? FotavexAppl->OrderTemplateList()->DefaultOrderTemplate() : nullptr;
    // Without a template omIntern is a mere filler: ResolveOrderMode then returns before it looks
    // at the template's mode.
    FOrderMode = ResolveOrderMode(FotavexAppl->LaborMode(), AOnlineMode, FOrderTemplate != nullptr,
                                  FOrderTemplate ? FOrderTemplate->Mode() : OrderTemplate::omIntern);
    // A lab service counts as enabled when the user may choose it or when it is always done; every
    // other mode turns it off.
    auto Offered = [](SelConst::TServiceMode AMode) {
        return AMode == SelConst::TServiceMode::smUser || AMode == SelConst::TServiceMode::smAlways;
    };
    TSettingOrderProcess* List = FotavexAppl->SettingOrderProcess();
    for (int i = 0; List && i < List->Count(); ++i) {
        TOrderProcess* Entry = List->GetOrderProcess(i);
        const QString FileName = FotavexAppl->GetPrjFileNameByNr(Entry->ProjectID());
        // Such an entry is passed over silently and is not part of the run, so no result is booked
        // for it.
        if (FileName.isEmpty() || !QFileInfo(FileName).isFile() || !Entry->Active())
            continue;
        // A damaged file is treated differently from a missing one: the constructor raises, and
        // with it the construction of the whole run fails.
        auto Data = std::make_unique<TPrjData>(Entry, FileName);
        Data->SetLabCorrectionEnabled(Offered(FotavexAppl->LabCorrectionMode()));
        Data->SetLabRetuscheEnabled(Offered(FotavexAppl->LabRetuscheMode()));
        Data->SetLabFreistellenEnabled(Offered(FotavexAppl->LabFreistellenMode()));
        FPrjDataList.push_back(std::move(Data));
    }
}

// Takes the projects as they are: nothing is filtered, and their service flags are left alone.
// This way needs no application object.
TOrderTask::TOrderTask(TOrderMode AOrderMode, TOrderTemplate* AOrderTemplate,
                       std::vector<std::unique_ptr<TPrjData>> AProjects)
    : TQLTask(nullptr, QStringLiteral("Laborbestellung")), FOrderMode(AOrderMode), FOrderTemplate(AOrderTemplate),
      FPrjDataList(std::move(AProjects))
{
    FKeepAwake = std::make_unique<Platform::TKeepAwake>(QStringLiteral("Laborbestellung"));
}

// Defined here because the header only declares TKeepAwake, and destroying the member needs the
// complete type.
TOrderTask::~TOrderTask() = default;

void TOrderTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    // Called on opening and not from the constructors, where a virtual call would not reach an
    // override in a derived class.
    AddStages();
}

void TOrderTask::AddStages()
{
    // The order is binding: each stage builds on what the earlier ones left in TPrjData.
    Add(new TAllCheckTask(this));
    Add(new TAllPrepareTask(this));
    Add(new TAllPerformTask(this));
    Add(new TAllFinalizeTask(this));
}

QString TOrderTask::FailureMessage(const QString& AError)
{
    // The placeholder belongs to the last literal only, so the parts before it are not searched
    // for one. The error text is escaped because it would otherwise be read as markup.
    return OrderMessage::Header(QStringLiteral("Laborbestellung")) +
           OrderMessage::Body(QStringLiteral("Die Laborbestellung wurde abgebrochen.<BR><BR>")) +
           QStringLiteral("<FONT color=\"#FF0000\"  size= \"9\" face=\"Tahoma\">Fehler:<BR>   %1</FONT>")
               .arg(LabelMarkup::Escape(AError));
}

void TOrderTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    TQLTask::HandleError(AMsg, AErrorMode);
    // Set after the base class had its turn, so it overrides whatever mode that chose.
    AErrorMode = emContinue;
    TQLProgressMessageTask Message(nullptr, QStringLiteral("Bestellvorgang abgeschlossen"), FailureMessage(AMsg));
    Message.SetMsgType(mtInformation);
    // The message only informs, so there is nothing to cancel.
    Message.CancelButton()->SetVisible(false);
    try {
        Message.ExecuteFor(*this);
    } catch (const Exception&) {
        // closing the message ends nothing more: the run has already failed
    }
}

void TOrderTask::AfterExecute()
{
    TQLTask::AfterExecute();
    for (const auto& Data : FPrjDataList) {
        // A project task that failed has already stored and saved its error text, which must not
        // be overwritten. Only a project still without any result is marked as aborted and saved.
        if (!Data->LocalProject()->LastOrderResult().isEmpty())
            continue;
        Data->LocalProject()->SetLastOrderResult(QStringLiteral("Abbruch"));
        Data->SaveLocalProject();
    }
}

// ===================================================== TCustomOrderTask
TCustomOrderTask::TCustomOrderTask(TQLTask* AParent, const QString& AName) : TQLTask(AParent, AName) {}

TOrderTask* TCustomOrderTask::OrderTask() const
{
    // Climbs to the nearest enclosing run. Where assertions are compiled out, a task outside a run
    // gets null, which TCustomAllProjectTask::Open checks for.
    for (TQLTask* P = Parent(); P; P = P->Parent())
        if (auto* Root = dynamic_cast<TOrderTask*>(P))
            return Root;
    assert(false && "an order task outside an order run");
    return nullptr;
}

TOrderMode TCustomOrderTask::OrderMode() const
{
    // Repeats the climb instead of calling OrderTask, so that asking for the mode outside a run
    // gives omNone and trips no assertion.
    for (TQLTask* P = Parent(); P; P = P->Parent())
        if (auto* Root = dynamic_cast<TOrderTask*>(P))
            return Root->OrderMode();
    return TOrderMode::omNone;
}

// =================================================== TCustomProjectTask
TCustomProjectTask::TCustomProjectTask(TQLTask* AParent, TPrjData* APrjData)
    : TCustomOrderTask(AParent), FPrjData(APrjData)
{
}

QString TCustomProjectTask::GetName() const
{
    // Put together on each call, so the counters are current; the project part is empty until
    // SetRevision has run.
    return QStringLiteral("Project %1   %2 von %3")
        .arg(FPrjData->OrderText())
        .arg(GetCounter(cmPast))
        .arg(GetCounter(cmTotal));
}

void TCustomProjectTask::Open(bool& ASkip)
{
    // An override should call this first and return when ASkip is set, as TPrepareTask::Open does;
    // otherwise it would add steps to a skipped project.
    TCustomOrderTask::Open(ASkip);
    if (FPrjData->Skip()) {
        ASkip = true;
        // Only a result not yet set becomes orSkip; one that an earlier stage recorded is kept.
        if (FPrjData->OrderResult() == orNone)
            FPrjData->SetOrderResult(orSkip);
    }
}

void TCustomProjectTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    TCustomOrderTask::HandleError(AMsg, AErrorMode);
    // Stored and written at once, so the failure is in the project file before the run goes on to
    // its closing message. The non-empty text also keeps TOrderTask::AfterExecute from marking the
    // project as aborted.
    FPrjData->LocalProject()->SetLastOrderResult(AMsg);
    FPrjData->SetOrderResult(orError);
    FPrjData->SaveLocalProject();
}

// ================================================ TCustomAllProjectTask
TCustomAllProjectTask::TCustomAllProjectTask(TQLTask* AParent, const QString& AName) : TCustomOrderTask(AParent, AName)
{
}

void TCustomAllProjectTask::Open(bool& ASkip)
{
    TCustomOrderTask::Open(ASkip);
    // An empty factory, as for omNone, leaves the stage without children, and it passes without
    // doing anything.
    const TProjectTaskClass Class = GetProjectTaskClass();
    TOrderTask* Root = OrderTask();
    if (!Class || !Root)
        return;
    // The project tasks are created when the stage opens, so their constructors already see what
    // earlier stages wrote into TPrjData. Skipped projects get a task too, which then skips
    // itself.
    for (int i = 0; i < Root->PrjDataCount(); ++i)
        Add(Class(this, Root->PrjData(i)));
}

// ======================================================= the messages
QString OrderMessage::Header(const QString& ATitle)
{
    return QStringLiteral("<FONT color=\"#004080\"  size=\"11\" face=\"Tahoma\"><B><U>%1</U></B></FONT><BR><BR>").arg(ATitle);
}

QString OrderMessage::Body(const QString& AText)
{
    return QStringLiteral("<FONT color=\"#000000\"  size= \"9\" face=\"Tahoma\">%1</FONT>").arg(AText);
}

// ======================================================= the order sheet
std::unique_ptr<TOrderForm> NewOrderForm(TPrjData* APrjData, TOrderMode AOrderMode)
{
    // The project is read here, on the caller's thread; only drawing the
    // pages, which takes long on a big order, goes beside the event loop.
    const TOrderFormData Data = OrderFormDataFromProject(*APrjData, AOrderMode);
    std::unique_ptr<TOrderForm> Form;
    // The lambda works on local variables by reference, so this relies on the call returning only
    // when the drawing is done.
    RunBesideEvents([&] { Form = std::make_unique<TOrderForm>(Data); });
    return Form;
}

// ======================================================= the settings
bool OrderSettings::DeleteTempOrderData() { return FotavexAppl && FotavexAppl->DeleteTempOrderData(); }

int32_t OrderSettings::MaxOrderCDSize()
{
    // A missing application object, zero or a negative setting all give 600, so callers can count
    // on a positive limit.
    return FotavexAppl && FotavexAppl->MaxOrderCDSize() > 0 ? FotavexAppl->MaxOrderCDSize() : 600;
}

bool OrderSettings::UploadQRCode()
{
    return FotavexAppl && FotavexAppl->SettingSystem() && FotavexAppl->SettingSystem()->UploadQRCode();
}

QStringList OrderSettings::LabPostalAddress()
{
    return FotavexAppl && FotavexAppl->SettingLab() ? FotavexAppl->SettingLab()->LabPostalAddress() : QStringList();
}

void OrderSettings::RemoveOrderProcess(const QString& AProjectID)
{
    // Without an application object or list there is nothing to remove, and the call does nothing.
    if (FotavexAppl && FotavexAppl->SettingOrderProcess())
        FotavexAppl->SettingOrderProcess()->Delete(AProjectID);
}

OrderSettings::TUpload OrderSettings::Upload()
{
    // Filled from three sources: the application object, the lab settings and the system settings.
    // Where one is absent, its fields keep their defaults, that is empty texts and both switches
    // off.
    TUpload Result;
    if (!FotavexAppl)
        return Result;
    Result.Host = FotavexAppl->GetUploadServer();
    Result.UserName = FotavexAppl->GetUploadUser();
    if (const TSettingLab* Lab = FotavexAppl->SettingLab())
        Result.Password = Lab->UploadPassword();
    if (const TSettingSystem* System = FotavexAppl->SettingSystem()) {
        Result.TestMode = System->UploadTestMode();
        Result.Log = System->UploadLog();
    }
    return Result;
}
