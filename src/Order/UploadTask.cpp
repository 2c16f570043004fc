#include "Order/UploadTask.h"

#include "Data/ProgramState.h"
#include "QLib/QLib4/Common/QLib4TaskBeside.h"
#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlWin1252.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingLab.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

using QLib4SFTPClient::TQLSFTPClient;

namespace {

const QString& LoginFailedText()
{
    static const QString s = QStringLiteral("Internet Verbindung konnte nicht aufgebaut werden.");
    return s;
}

// "%.0n": no decimals, the thousands separator of the format settings.
QString Thousands(double AValue)
{
    const double r = std::nearbyint(AValue);
    const bool negative = r < 0;
    QString digits = QString::number(std::fabs(r), 'f', 0);
    const QChar sep = FormatSettings().ThousandSeparator;
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, sep);
    return negative ? QLatin1Char('-') + digits : digits;
}

// A remote folder name without its trailing "/", for the requests that
// name the folder itself.
QString Bare(const QString& APath)
{
    QString s = APath;
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// The log's bytes as the lab reads them: Windows-1252, CR LF.
QByteArray LogBytes(const QStringList& ALines)
{
    return RtlWin1252::FromUnicode(TStringList(ALines).Text());
}

int GPauseUnitMs = 1000;
int GAttempts = 6;

// How often a wait without any report asks the window for a Cancel.
constexpr uint32_t kAskForCancelMs = 100;
// After a Cancel, answers already on their way are still taken, so that the
// connection stays usable for the log; a server that stays silent does not
// hold the Cancel up longer than this.
constexpr uint32_t kCancelGraceMs = 2000;
// After a Cancel and at the program's end the log gets this long.
constexpr qint64 kLogInHurryMs = 3000;

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// What names the package whose final rename was asked: the final folder and
// the zip as it was then, so that a zip built anew never passes for it.
QByteArray RenameNoteText(const QString& AZipFileName, const QString& ADstFolderName)
{
    const QFileInfo zip(AZipFileName);
    return (ADstFolderName + QLatin1Char('\n') + QString::number(zip.size()) + QLatin1Char('\n')
            + QString::number(zip.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n'))
        .toUtf8();
}

}   // namespace

// ========================================================== TSFTPClientTask
TSFTPClientTask::TSFTPClientTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                 const QString& APassword)
    : TCustomOrderTask(AParent), FHost(AHost), FUserName(AUserName), FPassword(APassword)
{
    if (FotavexAppl)
        if (const TSettingLab* Lab = FotavexAppl->SettingLab())
            SetServerKey(Lab->HostKeyFingerprint(), Lab->HostKeyType());
}

TSFTPClientTask::~TSFTPClientTask() = default;

void TSFTPClientTask::SetServerKey(const QString& AFingerprint, const QString& AKeyType)
{
    FServerKey = AFingerprint;
    FServerKeyType = AKeyType;
}

void TSFTPClientTask::Log(const QString& AMsg)
{
    FLogList.append(FormatDateTime(QStringLiteral("yyyy-mm-dd hh-nn-ss"), RtlDateTime::Now())
                    + QLatin1Char(' ') + AMsg);
    if (FLogFileName.isEmpty())
        return;
    // The log records the upload; a folder that refuses it must not cost
    // the order, and the log still reaches the server from memory.
    try {
        TStringList(FLogList).SaveToFile(FLogFileName);
    } catch (const Exception&) {
    }
}

void TSFTPClientTask::Connect()
{
    Disconnect();
    // "name:port" for a server on another port; a bare IPv6 address has
    // more than one colon and keeps the standard port.
    QString host = FHost;
    int port = 22;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = p;
            host.truncate(colon);
        }
    }
    auto client = std::make_unique<TQLSFTPClient>(host, FUserName, FPassword, FServerKey);
    client->SetPort(port);
    client->SetServerKeyType(FServerKeyType);
    client->SetTimeoutMs(FTimeoutMs);
    client->SetOnProgress(FClientProgress);
    // The handshake waits on its worker; a Cancel found on the window's side
    // stops it there.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    client->SetOnWait([cancelled] {
        CheckTaskEnding();
        if (*cancelled)
            throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
    });
    try {
        // the handshake and the password check take the server's time: the
        // window goes on meanwhile
        RunBesideEvents([&client] { client->Open(); },
                        [this, cancelled] {
                            try {
                                AskForCancel();
                            } catch (...) {
                                *cancelled = true;
                                throw;
                            }
                        });
        // Answers of a slow server are waited for with the window turning,
        // as between the steps; one that does not answer must hold up
        // neither a Cancel nor the program's end until the time-out.
        client->SetOnWait([this] {
            if (OnGuiThread()) {
                ProcessTaskEvents();
                AskForCancel();
            }
            CheckTaskEnding();
        });
    } catch (const ETerminate&) {
        throw;
    } catch (const Exception&) {
        // Network, refused key and refused password look alike to the user:
        // the reason stays out of the message, the password never gets in.
        Log(QStringLiteral("Connection failure"));
        throw Exception(LoginFailedText());
    }
    FSFTPClient = std::move(client);
    Log(QStringLiteral("Connection OK"));
}

void TSFTPClientTask::AskForCancel()
{
    if (FCancelDeferred)
        return;
    const uint32_t now = TaskTickCount();
    if (FCancelAsked && uint32_t(now - FLastCancelAsk) < kAskForCancelMs)
        return;
    FCancelAsked = true;
    FLastCancelAsk = now;
    // From the step that runs, so that the window goes on showing it.
    TQLCustomTask* step = this;
    for (int i = 0; i < GetCount(); ++i)
        if (TQLCustomTask* child = GetItems(i); child && child->InProcess()) {
            step = child;
            break;
        }
    step->Progress(pmProgress, QString());
}

void TSFTPClientTask::Disconnect()
{
    if (!FSFTPClient)
        return;
    FSFTPClient->Close();
    FSFTPClient.reset();
}

void TSFTPClientTask::ReConnect()
{
    Disconnect();
    Connect();
}

void TSFTPClientTask::Open(bool& ASkip)
{
    TCustomOrderTask::Open(ASkip);
    Add([this] { Connect(); }, QStringLiteral("Verbindung aufbauen"));
}

void TSFTPClientTask::AfterExecute()
{
    TCustomOrderTask::AfterExecute();
    Disconnect();
}

// ======================================================== TCustomUploadTask
TCustomUploadTask::TCustomUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                     const QString& APassword, bool ATestMode,
                                     const QString& ADstFolderName, bool AEnableLog)
    : TSFTPClientTask(AParent, AHost, AUserName, APassword), FTestMode(ATestMode),
      FDstFolderName(ADstFolderName + QLatin1Char('/')), FEnableLog(AEnableLog)
{
}

QString TCustomUploadTask::MakeBasisPath(const QString& ACurrentDir, bool ATestMode)
{
    QString base = ACurrentDir;
    if (ATestMode)
        // A server whose login folder is the root gets "/Test", not "//Test".
        base += base.endsWith(QLatin1Char('/')) ? QStringLiteral("Test") : QStringLiteral("/Test");
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QStringLiteral("/Fotavex/");
    return base;
}

void TCustomUploadTask::DetermineBasisPath()
{
    FBasisPath = MakeBasisPath(FSFTPClient->GetCurrentDir(), FTestMode);
}

void TCustomUploadTask::Open(bool& ASkip)
{
    TSFTPClientTask::Open(ASkip);
    Add([this] { DetermineBasisPath(); }, QStringLiteral("Basispfad ermitteln"));
}

// ========================================================= TCheckUploadTask
TCheckUploadTask::TCheckUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                                   const QString& APassword, bool ATestMode,
                                   const QString& ADstFolderName)
    : TCustomUploadTask(AParent, AHost, AUserName, APassword, ATestMode, ADstFolderName, false),
      FUploadFolderName(ADstFolderName + QStringLiteral(".Upload/"))
{
    SetName(QStringLiteral("Bestellung auf Kolvar Server prüfen"));
}

void TCheckUploadTask::Open(bool& ASkip)
{
    TCustomUploadTask::Open(ASkip);
    Add([this] { CheckFolderExists(); }, QStringLiteral("Check Folderexists"));
}

void TCheckUploadTask::CheckFolderExists()
{
    if (!FSFTPClient->DirectoryExists(FBasisPath + FDstFolderName))
        return;
    const QString question =
        QStringLiteral("Das Projekt \"%1\" wurde bereits hoch geladen.\r\n"
                       "Möchten Sie die Daten wirklich noch einmal senden?")
            .arg(FDstFolderName);
    if (!ProgramState().ConfirmYesNo(question))
        FAbortUpload = true;
}

// ============================================================== TUploadTask
TUploadTask::TUploadTask(TQLTask* AParent, const QString& AHost, const QString& AUserName,
                         const QString& APassword, bool ATestMode, const QString& ADstFolderName,
                         bool AEnableLog, const QString& ASrcZipFileName, bool AReload)
    : TCustomUploadTask(AParent, AHost, AUserName, APassword, ATestMode, ADstFolderName, AEnableLog),
      FSrcZipFileName(ASrcZipFileName), FUploadFolderName(ADstFolderName + QStringLiteral(".Upload/")),
      FReload(AReload)
{
    SetName(QStringLiteral("Bestellung auf Kolvar Server laden"));
}

void TUploadTask::Open(bool& ASkip)
{
    TCustomUploadTask::Open(ASkip);
    Add([this] { InitConnection(); }, QStringLiteral("Verbindung initialisieren"));
    Add(new TFileUploadTask(this, FSrcZipFileName, FReload));
    Add([this] { FinishUpload(); }, QStringLiteral("Upload abschließen"));

    const QFileInfo zip(FSrcZipFileName);
    FLogFileName = zip.path() + QLatin1Char('/') + zip.completeBaseName() + QStringLiteral(".log");
    if (QFile::exists(FLogFileName)) {
        // The log of an earlier attempt goes on.
        try {
            TStringList earlier;
            earlier.LoadFromFile(FLogFileName);
            FLogList = earlier.ToQStringList();
        } catch (const Exception&) {
        }
        FLogList.append(QString());
    }
}

QString TUploadTask::RenameNoteFileName(const QString& AZipFileName)
{
    return AZipFileName + QStringLiteral(".rename");
}

bool TUploadTask::RenameWasAsked() const
{
    QFile note(RenameNoteFileName(FSrcZipFileName));
    return note.open(QIODevice::ReadOnly) && note.readAll() == RenameNoteText(FSrcZipFileName, FDstFolderName);
}

void TUploadTask::NoteRenameAsked()
{
    const QString name = RenameNoteFileName(FSrcZipFileName);
    QSaveFile note(name);
    QString reason;
    if (!RtlSaveFile::Save(note, RenameNoteText(FSrcZipFileName, FDstFolderName), &reason))
        throw EWriteError(
            Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), name, reason));
    // the note's name must be on the disk as well before the server acts
    if (!RtlSaveFile::SyncFolderOf(name, &reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), name, reason));
}

void TUploadTask::InitConnection()
{
    const QString staging = FBasisPath + FUploadFolderName;
    const QString final = FBasisPath + FDstFolderName;
    if (FSFTPClient->DirectoryExists(staging)) {
        Log(QStringLiteral("Upload Start Continue"));
        return;
    }
    if (FReload) {
        // An earlier run may have delivered the package without hearing so:
        // the server renamed the folder, and that run ended (the program's
        // end, a lost answer) before the order was booked. The lab's folder
        // decides: the zip whole in the final folder, or the rename asked
        // for this zip while the staging folder is gone (the lab may have
        // taken the package away), is the delivered order.
        const bool finalExists = FSFTPClient->DirectoryExists(final);
        const QString remoteZip = final + QFileInfo(FSrcZipFileName).fileName();
        const bool wholeThere = finalExists && FSFTPClient->FileExists(remoteZip)
                                && FSFTPClient->FileSize(remoteZip) == QFileInfo(FSrcZipFileName).size();
        if (wholeThere || RenameWasAsked()) {
            FFoundDelivered = true;
            FFinalFolderGone = !finalExists;
            FUploadFolderName = FDstFolderName;
            Log(QStringLiteral("Upload Already Finished"));
            return;
        }
    } else if (QFile::exists(RenameNoteFileName(FSrcZipFileName))
               && !QFile::remove(RenameNoteFileName(FSrcZipFileName))) {
        // A package sent anew (built again, or sent again on purpose) has
        // not been renamed yet, whatever an earlier run asked.
        throw EWriteError(Exception::Fmt(QStringLiteral("Die Datei \"%s\" kann nicht gelöscht werden."),
                                         RenameNoteFileName(FSrcZipFileName)));
    }
    if (FSFTPClient->DirectoryExists(final)) {
        if (!FSFTPClient->Rename(Bare(final), Bare(staging)))
            throw Exception(Exception::Fmt(QStringLiteral("Upload Fehler (%d)"), 3));
        Log(QStringLiteral("Upload Start Repeat"));
    } else {
        FSFTPClient->CreateDir(Bare(staging));
        Log(QStringLiteral("Upload Start New"));
    }
}

void TUploadTask::FinishUpload()
{
    if (FFoundDelivered)
        return;
    const QString staging = FBasisPath + FUploadFolderName;
    const QString final = FBasisPath + FDstFolderName;
    // Only the final name tells the lab that the package is complete, so a
    // refused rename fails the upload: the zip stays for another attempt.
    // A lost connection or a time-out may also have swallowed the answer to
    // a rename that was done, so after the reconnect the server's folders
    // decide: the staging folder gone means the rename was done. What the
    // program asked is on the disk first, for a run that ends meanwhile.
    NoteRenameAsked();
    // Until the folders have told the outcome no Cancel is taken (it waits
    // in the window for the next report): the package might stand whole in
    // the lab's folder with the order unbooked. The program's end still
    // cuts the waits.
    FCancelDeferred = true;
    struct TDeferred {
        bool& Flag;
        ~TDeferred() { Flag = false; }
    } deferred{FCancelDeferred};
    const auto waitCalmly = [this] {
        if (FSFTPClient)
            FSFTPClient->SetOnWait([] {
                if (OnGuiThread())
                    ProcessTaskEvents();
                CheckTaskEnding();
            });
    };
    waitCalmly();
    bool done = FSFTPClient && FSFTPClient->Rename(Bare(staging), Bare(final));
    if (!done) {
        try {
            ReConnect();
            waitCalmly();
            if (!FSFTPClient->DirectoryExists(staging)) {
                done = true;
                // the lab may have taken the package already
                FFinalFolderGone = !FSFTPClient->DirectoryExists(final);
            } else {
                done = FSFTPClient->Rename(Bare(staging), Bare(final));
            }
        } catch (const ETerminate&) {
            throw;
        } catch (const Exception&) {
            done = false;
        }
    }
    if (!done)
        throw Exception(
            QStringLiteral("Der Ordner \"%1\" konnte auf dem Kolvar Server nicht in \"%2\" umbenannt werden.")
                .arg(FUploadFolderName, FDstFolderName));
    FUploadFolderName = FDstFolderName;
    Log(QStringLiteral("Upload Finished"));
}

void TUploadTask::HandleError(QString& AMsg, TErrorMode& AErrorMode)
{
    Log(QStringLiteral("Error ") + AMsg);
    TCustomUploadTask::HandleError(AMsg, AErrorMode);
}

void TUploadTask::AfterExecute()
{
    // The log goes beside the zip, into the final folder after success and
    // into the staging folder otherwise. A log that cannot be sent stays on
    // disc and changes nothing of the upload's result.
    if (FEnableLog && !FLogFileName.isEmpty() && !FBasisPath.isEmpty() && !FFinalFolderGone) {
        // The lab reads every ".log" it finds, so a cut transfer must not
        // leave a short one: it goes up under another name first, and one
        // reconnect gets a second try.
        const QString folder = FBasisPath + FUploadFolderName;
        const QString name = folder + QFileInfo(FLogFileName).fileName();
        const QString part = name + QStringLiteral(".part");
        // After a Cancel and at the program's end nobody waits for a new
        // connection: the log goes up over the one still open, within a few
        // seconds, or stays beside the zip. Its waits do not raise for the
        // end, which has come already.
        const bool hurry = TaskEnding() || TaskResult() == trUserAbort;
        bool late = hurry;
        QElapsedTimer since;
        since.start();
        const std::function<void()> wait = [&late, &since] {
            if (OnGuiThread())
                ProcessTaskEvents();
            if (!late && TaskEnding()) {
                late = true;
                since.restart();
            }
            if (late && since.elapsed() > kLogInHurryMs)
                throw Exception(QStringLiteral("Zeitüberschreitung"));
        };
        bool sent = false;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            try {
                if (attempt > 0 || !FSFTPClient || !FSFTPClient->Active()) {
                    if (hurry || TaskEnding())
                        break;
                    ReConnect();
                }
                FSFTPClient->SetOnWait(wait);
                const QByteArray bytes = LogBytes(FLogList);
                TBytesReadStream stream(bytes.constData(), bytes.size());
                int64_t position = 0;
                FSFTPClient->SetOnProgress(nullptr);
                FSFTPClient->FileUpload(part, &stream, position);
                // The log of an earlier attempt is replaced by its own
                // continuation; a plain rename cannot overwrite it.
                if (FSFTPClient->FileExists(name))
                    FSFTPClient->FileDelete(name);
                sent = FSFTPClient->Rename(part, name);
            } catch (const ETerminate&) {
                break;
            } catch (const Exception&) {
            }
        }
        try {
            if (!sent && FSFTPClient && FSFTPClient->Active())
                FSFTPClient->FileDelete(part);
        } catch (const Exception&) {
        }
        if (FSFTPClient)
            FSFTPClient->SetOnWait(nullptr);
        if (!sent)
            Log(QStringLiteral("Log Upload Failed"));
    }
    TCustomUploadTask::AfterExecute();
}

// ========================================================== TFileUploadTask
TFileUploadTask::TFileUploadTask(TQLTask* AParent, const QString& ASrcFileName, bool AReload)
    : TQLTask(AParent), FSrcFileName(ASrcFileName), FReload(AReload),
      FFileName(QFileInfo(ASrcFileName).fileName())
{
    FCaption = QStringLiteral("  \"") + FFileName + QLatin1Char('"');
    SetName(FCaption);
}

TUploadTask* TFileUploadTask::UploadTask() const
{
    for (TQLTask* p = Parent(); p; p = p->Parent())
        if (auto* u = dynamic_cast<TUploadTask*>(p))
            return u;
    return nullptr;
}

TQLSFTPClient* TFileUploadTask::SFTPClient() const
{
    TUploadTask* u = UploadTask();
    return u ? u->SFTPClient() : nullptr;
}

void TFileUploadTask::SetRetryTiming(int APauseUnitMs, int AAttempts)
{
    GPauseUnitMs = std::max(0, APauseUnitMs);
    GAttempts = std::max(1, AAttempts);
}

void TFileUploadTask::ResetRetryTiming()
{
    GPauseUnitMs = 1000;
    GAttempts = 6;
}

int TFileUploadTask::PauseUnitMs() { return GPauseUnitMs; }
int TFileUploadTask::Attempts() { return GAttempts; }

void TFileUploadTask::Open(bool& ASkip)
{
    TQLTask::Open(ASkip);
    TUploadTask* u = UploadTask();
    if (!u)
        throw Exception(QStringLiteral("Datei-Upload ohne Upload-Aufgabe."));
    // the lab has the package already
    if (u->FoundDelivered()) {
        ASkip = true;
        return;
    }
    u->FClientProgress = [this](TQLSFTPClient*, int64_t ACurrent, int64_t ATotal) {
        DoProgress(ACurrent, ATotal);
    };
    if (TQLSFTPClient* c = u->SFTPClient())
        c->SetOnProgress(u->FClientProgress);
    FDstFileName = u->BasisPath() + u->UploadFolderName() + FFileName;
    FCaption = FFileName;
    FHaveNameTick = false;
}

void TFileUploadTask::Close()
{
    if (TUploadTask* u = UploadTask()) {
        u->FClientProgress = nullptr;
        if (TQLSFTPClient* c = u->SFTPClient())
            c->SetOnProgress(nullptr);
    }
    TQLTask::Close();
}

void TFileUploadTask::ExecuteChildren()
{
    TUploadTask* u = UploadTask();
    // Nobody may change the zip while it travels.
    TFileStream stream(FSrcFileName, fmOpenRead | fmShareDenyWrite);
    const int64_t total = stream.Size();
    int64_t position = 0;

    TQLSFTPClient* c = SFTPClient();
    try {
        if (c && c->FileExists(FDstFileName))
            position = c->FileSize(FDstFileName);
    } catch (const ETerminate&) {
        throw;
    } catch (const Exception&) {
        // A connection lost here is the first failed attempt: the loop
        // reconnects and asks the server again.
        if (c->Active())
            throw;
        position = 0;
    }
    // Even a remote file of the full size is no proof that the zip is whole:
    // an upload over several channels that was cut may have left a hole in
    // its last writes. The resume compares the tail and rewrites from the
    // first step that differs, so a complete file costs only that check.
    if (FReload)
        u->Log(QStringLiteral("Reopen Position ") + QString::number(position));
    else
        position = 0;

    u->Log(QStringLiteral("Start File ") + FSrcFileName);
    int wait = 2;
    int attempt = 0;
    const int lastAttempt = GAttempts - 1;
    // A fresh start whose truncating open was never confirmed leaves the
    // old file's bytes, which are no base to resume from.
    bool freshUnconfirmed = false;
    bool complete = false;
    do {
        c = SFTPClient();
        if (!c || !c->Active()) {
            try {
                u->ReConnect();
                c = SFTPClient();
                position = c->FileExists(FDstFileName) ? c->FileSize(FDstFileName) : 0;
                if (freshUnconfirmed)
                    position = 0;
                u->Log(QStringLiteral("Upload Reopen Position ") + QString::number(position));
                Progress(pmProgress, QStringLiteral("Reopen Connected"));
            } catch (const ETerminate&) {
                throw;
            } catch (const Exception&) {
                u->Log(QStringLiteral("Upload Reopen Failure"));
                c = nullptr;
            }
        }
        if (c && c->Active()) {
            QElapsedTimer timer;
            timer.start();
            auto timeLine = [&] {
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                const int64_t moved = std::max<int64_t>(0, c->FilePos() - c->UploadStart());
                const double speed = seconds > 0 ? double(moved) / seconds : 0.0;
                u->Log(QStringLiteral("Time %1 sek   Size %2 KByte   Speed %3 Byte/sek")
                           .arg(FloatToStrF(seconds, 2), Thousands(double(moved) / 1024.0),
                                Thousands(speed)));
            };
            QString error;
            try {
                Transfer(c, &stream, position);
            } catch (const ETerminate&) {
                // The user's cancel ends the upload at once.
                timeLine();
                throw;
            } catch (const Exception& e) {
                error = e.Message().isEmpty() ? QStringLiteral("Unbekannter Fehler") : e.Message();
            }
            timeLine();
            if (error.isEmpty()) {
                // The server's own size is the proof that the zip is whole.
                int64_t remote = -1;
                try {
                    remote = c->FileSize(FDstFileName);
                } catch (const ETerminate&) {
                    throw;
                } catch (const Exception& e) {
                    error = e.Message();
                }
                if (error.isEmpty() && remote != total)
                    error = QStringLiteral("Die Datei hat auf dem Server %1 statt %2 Bytes.")
                                .arg(remote)
                                .arg(total);
                complete = error.isEmpty();
            } else {
                freshUnconfirmed = c->FreshPending() == FDstFileName;
            }
            if (!error.isEmpty())
                u->Log(QStringLiteral("Upload Error ") + error);
        }
        if (!complete && attempt < lastAttempt) {
            if (TQLSFTPClient* open = SFTPClient())
                open->Close();
            for (int i = 1; i <= wait; ++i) {
                Progress(pmProgress, QStringLiteral("Reopen #%1  wait %2/%3").arg(attempt + 1).arg(i).arg(wait));
                Pause(GPauseUnitMs);
            }
            wait *= 4;
        }
        ++attempt;
    } while (!complete && attempt <= lastAttempt);

    if (!complete) {
        u->Log(QStringLiteral("Upload Failed"));
        throw Exception(QStringLiteral("Die Datenübertragung auf den Kolvar Server ist wegen eines "
                                       "Verbindungsabbruches fehlgeschlagen! "));
    }
    u->Log(QStringLiteral("Upload OK"));
}

void TFileUploadTask::Transfer(TQLSFTPClient* AClient, TStream* AStream, int64_t& APosition)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        AClient->FileUpload(FDstFileName, AStream, APosition);
        return;
    }
    // The client's writes wait for the server's window, on a far link a
    // round trip and more each time, and would stop the window as long: the
    // transfer runs on a worker, and what it reached comes back here at
    // every turn of the event loop. A cancel given here stops the worker at
    // its next step. Nothing else uses the client meanwhile.
    struct TReached {
        std::atomic<int64_t> Current{-1};
        std::atomic<int64_t> Total{0};
        std::atomic<uint32_t> StopTick{0};
        std::atomic<bool> Stop{false};
    };
    auto reached = std::make_shared<TReached>();
    const QLib4SFTPClient::TProgressEvent progress = AClient->OnProgress();
    const std::function<void()> wait = AClient->OnWait();
    AClient->SetOnProgress([reached](TQLSFTPClient*, int64_t ACurrent, int64_t ATotal) {
        reached->Total = ATotal;
        reached->Current = ACurrent;
        if (reached->Stop)
            throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
    });
    // A server that stays silent moves no step that would end the worker.
    AClient->SetOnWait([reached, wait] {
        if (reached->Stop && uint32_t(TaskTickCount() - reached->StopTick) > kCancelGraceMs)
            throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
        if (wait)
            wait();
    });
    struct TRestore {
        TQLSFTPClient* Client;
        const QLib4SFTPClient::TProgressEvent& Progress;
        const std::function<void()>& Wait;
        ~TRestore()
        {
            Client->SetOnProgress(Progress);
            Client->SetOnWait(Wait);
        }
    } restore{AClient, progress, wait};
    int64_t delivered = -1;
    uint32_t reported = TaskTickCount();
    // The Cancel is thrown here only once the worker has ended; meanwhile
    // the turns go on, to cut a connection that holds the worker in a write.
    std::exception_ptr cancel;
    bool interrupted = false;
    auto turn = [&] {
        const uint32_t now = TaskTickCount();
        if (cancel) {
            if (!interrupted && uint32_t(now - reached->StopTick) > kCancelGraceMs) {
                interrupted = true;
                AClient->Interrupt();
            }
            return;
        }
        const int64_t current = reached->Current;
        try {
            if (current != delivered && progress) {
                delivered = current;
                reported = now;
                progress(AClient, current, reached->Total);
            } else if (uint32_t(now - reported) >= kAskForCancelMs) {
                // No bytes move: the Cancel is asked for all the same.
                reported = now;
                Progress(pmProgress, QString());
            }
        } catch (...) {
            cancel = std::current_exception();
            reached->StopTick = TaskTickCount();
            reached->Stop = true;
        }
    };
    try {
        RunBesideEvents([&] { AClient->FileUpload(FDstFileName, AStream, APosition); }, turn);
    } catch (...) {
        if (!cancel)
            throw;
    }
    if (cancel)
        std::rethrow_exception(cancel);
}

void TFileUploadTask::Pause(int AMs)
{
    // In short slices with the window turning: a second asleep would stop
    // it, and the program's end must not wait for the pause.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < AMs) {
        CheckTaskEnding();
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            ProcessTaskEvents();
        const qint64 rest = AMs - t.elapsed();
        if (rest > 0)
            QThread::msleep(unsigned(std::min<qint64>(rest, 10)));
    }
    CheckTaskEnding();
}

void TFileUploadTask::DoProgress(int64_t ACurrent, int64_t ATotal)
{
    // A name about ten times a second is enough for the eye; every step
    // would flood the dialog on a fast link.
    const uint32_t now = TaskTickCount();
    if (FHaveNameTick && ACurrent < ATotal && uint32_t(now - FLastNameTick) < 100) {
        // the window still turns between the names
        ProcessTaskEvents();
        return;
    }
    FHaveNameTick = true;
    FLastNameTick = now;
    const int percent = ATotal > 0 ? int(std::nearbyint(double(ACurrent) * 100.0 / double(ATotal))) : 100;
    SetName(QStringLiteral("%1   %2 KB von %3 KB   %4%")
                .arg(FCaption, Thousands(double(ACurrent) / 1024.0), Thousands(double(ATotal) / 1024.0))
                .arg(percent));
    Progress(pmProgress, QString());
}
