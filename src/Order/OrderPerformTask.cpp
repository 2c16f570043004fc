#include "Order/OrderPerformTask.h"
#include "Data/OrderCommon.h"
#include "Data/Task/PictTask.h"
#include "Platform/LabelMarkup.h"
#include "Platform/ProcessStart.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlRename.h"
#include "Order/OrderForm.h"
#include "Order/RecordingCDTask.h"
#include "Order/UploadTask.h"
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
template <typename T>
TProjectTaskClass ClassOf()
{
    return [](TQLTask* AParent, TPrjData* APrjData) { return new T(AParent, APrjData); };
}

// The external burner that the template starts; empty when none.
QString BurnerProgram(const TOrderTemplate* ATemplate)
{
    if (!ATemplate || !ATemplate->ExternExecute() || !QFileInfo(ATemplate->ExternCommand()).isFile())
        return QString();
    return ATemplate->ExternCommand();
}
}

TProjectTaskClass TAllPerformTask::GetProjectTaskClass() const
{
    switch (OrderMode()) {
    case TOrderMode::omLabor: return ClassOf<TLaborPerformTask>();
    case TOrderMode::omOnline: return ClassOf<TOnlinePerformTask>();
    case TOrderMode::omCDExtern: return ClassOf<TCDExternPerformTask>();
    case TOrderMode::omCDIntern: return ClassOf<TCDInternPerformTask>();
    default: return {};
    }
}

QStringList TAllPerformTask::BurnerArguments(const QString& AParameter, const QString& AFolder)
{
    const QString Marker = QStringLiteral("%Ordner%");
    QString Parameter = AParameter;
    Parameter.replace(Marker, Marker, Qt::CaseInsensitive);
    return Platform::CommandArguments(Parameter, {{Marker, AFolder}});
}

void TAllPerformTask::Open(bool& ASkip)
{
    if (OrderMode() == TOrderMode::omCDExtern) {
        const TOrderTemplate* T = OrderTask()->OrderTemplate();
        const QString Program = BurnerProgram(T);
        // started once per run, on the base folder of all order folders
        if (!Program.isEmpty())
            Add(new TExecuteTask(this, Program, BurnerArguments(T->ExternParameter(), T->ExternFolder()),
                                 QStringLiteral("CD Brennen")));
    }
    TCustomAllProjectTask::Open(ASkip);
}

void TAllPerformTask::Finish()
{
    TCustomAllProjectTask::Finish();
    // A Cancel kept from the end of the last delivery came when every order
    // was with the lab and booked: the run ends as it would have without it,
    // and its closing message says that the orders went through.
    TakeHeldAbort();
}

// ========================================================== TPerformTask
void TPerformTask::Finish()
{
    TCustomProjectTask::Finish();
    TPrjData* D = PrjData();
    const TProject* P = OrderProject();
    const std::unique_ptr<TOrderForm> Form = NewOrderForm(D, OrderMode());
    Form->SaveToFile(D->ProjectPath() +
                     QStringLiteral("Order.FX.%1.%2.pdf").arg(P->Nr()).arg(D->Revision(), 3, 10, QLatin1Char('0')));
    // the final order data file first: while the entry is there the order
    // is offered again, under a revision that is still free
    const QString Temp = D->OrderFileName() + u'~';
    if (!RtlRename::Rename(Temp, D->OrderFileName()))
        throw EInOutError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht in \"%s\" umbenannt werden."), Temp,
                                         D->OrderFileName()));
    OrderSettings::RemoveOrderProcess(D->ProjectID());
    LocalProject()->AddProtocol(QStringLiteral("Order"));
    LocalProject()->SetLastOrderResult(QStringLiteral("OK"));
    D->SaveLocalProject();
    D->SetOrderResult(orOK);
}

// ==================================================== TOnlinePerformTask
void TOnlinePerformTask::Open(bool& ASkip)
{
    TPerformTask::Open(ASkip);
    if (ASkip)
        return;
    TPrjData* D = PrjData();
    if (!D->OnlineReloadMode()) {
        for (int i = 0; i < D->CDList()->Count(); ++i) {
            QDirIterator It(D->CDList()->Strings(i), QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            QStringList Files;
            while (It.hasNext())
                Files << It.next();
            Files.sort(Qt::CaseInsensitive);
            FZipSrcFileList << Files;
        }
        auto* Zip = new TZipTask(this, &FZipSrcFileList, D->OnlineZipFileName());
        Zip->SetBasePath(D->TempOutputPath());
        Add(Zip);
    }
    const OrderSettings::TUpload U = OrderSettings::Upload();
    FUpload = new TUploadTask(this, U.Host, U.UserName, U.Password, U.TestMode, D->OnlineOutputFolderName(), U.Log,
                              D->OnlineZipFileName(), D->OnlineReloadMode());
    Add(FUpload);
}

void TOnlinePerformTask::Finish()
{
    if (FUpload && FUpload->FoundDelivered())
        PrjData()->SetFoundDelivered(true);
    // The zip is what a resume uploads again: it may go only once the order
    // is booked, since a failed booking leaves the order to be resumed.
    TPerformTask::Finish();
    // Freeing a zip of gigabytes waits for the disk: the window goes on.
    const QString zip = PrjData()->OnlineZipFileName();
    if (QFileInfo::exists(zip))
        RunBesideEvents([&zip] { QFile::remove(zip); });
    // the record of the rename goes after the zip: a zip left alone is
    // still told delivered by the lab's folder
    QFile::remove(TUploadTask::RenameNoteFileName(zip));
}

// ========================================================= the disc modes
TCDPerformTask::TCDPerformTask(TQLTask* AParent, TPrjData* APrjData) : TPerformTask(AParent, APrjData)
{
    SetName(QStringLiteral("Bestellung auf CD-R brennen"));
}

TCDInternPerformTask::TCDInternPerformTask(TQLTask* AParent, TPrjData* APrjData) : TCDPerformTask(AParent, APrjData)
{
    if (const TOrderTemplate* T = OrderTask()->OrderTemplate())
        FDevice = T->InternDevice();
}

void TCDInternPerformTask::Open(bool& ASkip)
{
    TCDPerformTask::Open(ASkip);
    if (ASkip)
        return;
    for (int i = 0; i < PrjData()->CDList()->Count(); ++i)
        Add(new TRecordCDTask(this, PrjData()->CDList()->Strings(i), FDevice));
}

QString TCDExternPerformTask::BurnMessage(const QString& AOrderText, const QStringList& AFolders,
                                          const QString& AStartedProgram)
{
    QString Text = AFolders.size() == 1
                       ? QStringLiteral("Brennen Sie nun das folgende Verzeichniss auf eine CD-R.<BR>")
                       : QStringLiteral("Brennen Sie nun die folgenden Verzeichnisse auf je eine CD-R.<BR>");
    if (!AStartedProgram.isEmpty())
        Text += QStringLiteral("Das Brennprogramm \"%1\" wurde automatisch geöffnet.<BR>")
                    .arg(LabelMarkup::Escape(QFileInfo(AStartedProgram).fileName()));
    else
        Text += QStringLiteral("Benutzen Sie dazu ein Brennprogramm Ihrer Wahl.<BR>");
    Text += QStringLiteral("<BR><FONT color=\"#000080\"><B>");
    for (const QString& F : AFolders)
        Text += QStringLiteral("<IND x=\"20\">%1<BR>").arg(LabelMarkup::Escape(F));
    Text += QStringLiteral("</B><BR>");
    return OrderMessage::Header(QStringLiteral("CD-R brennen von ") + LabelMarkup::Escape(AOrderText)) +
           OrderMessage::Body(Text);
}

void TCDExternPerformTask::Open(bool& ASkip)
{
    TCDPerformTask::Open(ASkip);
    if (ASkip)
        return;
    QStringList Folders;
    for (int i = 0; i < PrjData()->CDList()->Count(); ++i)
        Folders << PrjData()->CDList()->Strings(i);
    TQLTask* Step = Add();
    Step->SetName(QStringLiteral("Bestelldaten auf CD-R brennen"));
    TQLProgressMessageTask* M = Step->AddProgressMessage(
        QStringLiteral("CD-R brennen"),
        BurnMessage(PrjData()->OrderText(), Folders, BurnerProgram(OrderTask()->OrderTemplate())), mtInformation);
    M->OKButton()->SetVisible(true);
    M->OKButton()->SetCaption(QStringLiteral("Weiter"));
    M->CancelButton()->SetVisible(false);
}
