/*
 * Burns one folder to disc as a loop of request, attempt and, after a failure, a new request that
 * carries the error text. Open looks the recorder up and resets the state, ExecuteChildren drives
 * WaitForDisc and Attempt, and Close drops the recorder again. The percentage reported during the
 * burn feeds both the task's name and its counter. A cancel given during the burn is kept in
 * FUserAbort, because it has to pass through the recorder before it can end the run.
 */
#include "Order/RecordingCDTask.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLAttendedMessageTask.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/FotavexApplication.h"
#include <QFileInfo>
#include <cmath>
#include <memory>

using namespace QLib4IMAPIHandler;

TRecordCDTask::TRecordCDTask(TQLTask* AParent, const QString& ASourcePath, const QString& ADevice)
    : TCustomOrderTask(AParent), FSourcePath(ASourcePath), FDevice(ADevice)
{
    // With the delimiter left on, fileName() would be empty: "/orders/4711/" has to become
    // "/orders/4711" to give "4711".
    FSrcFolder = QFileInfo(QLib4UtilsFiles::RemovePathDelimiter(ASourcePath)).fileName();
}

QString TRecordCDTask::GetName() const
{
    return QStringLiteral("Brennen von %1 %2%").arg(FSrcFolder).arg(FRecordPercent, 0, 'f', 0);
}

int TRecordCDTask::GetCounter(TCounterMode AMode) const
{
    switch (AMode) {
    // Rounded, not cut: 99.6 counts as 100 of the 100 in cmTotal.
    case cmPast: return int(std::nearbyint(FRecordPercent));
    case cmTotal: return 100;
    default: return TCustomOrderTask::GetCounter(AMode);
    }
}

QString TRecordCDTask::RequestMessage(const QString& AError)
{
    const QString Request = QStringLiteral("Bitte legen Sie einen leeren CD-Rohling in das Laufwerk ein,<BR>"
                                           "und betätigen die Taste \"Weiter\".<BR>");
    QString Text = Request;
    // The error is escaped because the text is markup: a "<" in it would otherwise be read as a
    // tag.
    if (!AError.isEmpty())
        Text = QStringLiteral("Der Brennvorgang war nicht erfolgreich.<BR>Folgender Fehler trat auf:<BR>") +
               LabelMarkup::Escape(AError) + QStringLiteral("<BR><BR>") + Request;
    return OrderMessage::Header(QStringLiteral("CD-R brennen")) + OrderMessage::Body(Text);
}

void TRecordCDTask::Open(bool& ASkip)
{
    TCustomOrderTask::Open(ASkip);
    TQLIMAPIHandler* Handler = FotavexAppl ? FotavexAppl->IMAPIHandler() : nullptr;
    // A null is not raised here; Attempt reports it inside the loop, so the user sees it in the
    // next request.
    FIMAPIRecorder = Handler ? Handler->GetRecorderByName(FDevice) : nullptr;
    FRecordPercent = 0;
    // Left set from an earlier run, the flag would turn the first ordinary failure into a cancel.
    FUserAbort = false;
}

void TRecordCDTask::Close()
{
    FIMAPIRecorder = nullptr;
    TCustomOrderTask::Close();
}

void TRecordCDTask::WaitForDisc(const QString& AMessage, bool AAfterFailure)
{
    // Unattended (the shut-down choice) a used blank would be tried again
    // for ever: after a failure somebody has to change the disc.
    std::unique_ptr<TQLProgressMessageTask> Owned =
        AAfterFailure ? std::make_unique<TQLAttendedMessageTask>(nullptr, QStringLiteral("CD-R brennen"), AMessage)
                      : std::make_unique<TQLProgressMessageTask>(nullptr, QStringLiteral("CD-R brennen"), AMessage);
    TQLProgressMessageTask& Message = *Owned;
    Message.SetMsgType(mtInformation);
    Message.OKButton()->SetCaption(QStringLiteral("Weiter"));
    // A cancel raises and ends the run. One given as the message closed is
    // kept for this tree, and it still comes before the disc is burned.
    Message.ExecuteFor(*this);
    if (TakeHeldAbort())
        throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
}

void TRecordCDTask::Attempt()
{
    if (!FIMAPIRecorder)
        throw EInOutError(Exception::Fmt(QStringLiteral("Der CD-Brenner \"%s\" ist nicht vorhanden."), FDevice));
    FIMAPIRecorder->ResetRecorderData();
    // Asked before the flags, so that an empty drive gets its own message and not "nicht
    // beschreibbar".
    if (FIMAPIRecorder->MediaType() == mtNone)
        throw EInOutError(QStringLiteral("kein CD Rohling eingelegt."));
    if (!HasFlag(FIMAPIRecorder->MediaFlags(), mfWRITABLE))
        throw EInOutError(QStringLiteral("Rohling ist nicht beschreibbar."));
    if (!HasFlag(FIMAPIRecorder->MediaFlags(), mfBLANK))
        throw EInOutError(QStringLiteral("Rohling ist nicht leer."));
    FIMAPIRecorder->RecordDisk(FSourcePath, true,
                               [this](TQLIMAPIRecorder*, double APercent, const QString& AMsg, bool& AAbort) {
                                   // Stored before Progress, so that a name or counter read during
                                   // that call is current.
                                   FRecordPercent = APercent;
                                   try {
                                       Progress(pmStarted, AMsg);
                                   } catch (const EUserAbort&) {
                                       // The exception stops here; AAbort tells the recorder, and
                                       // the flag remembers the cancel for after RecordDisk.
                                       FUserAbort = true;
                                       AAbort = true;
                                   }
                               });
    // The recorder returns only with the disc written: a Cancel given at
    // its last reports stops what comes next, not this disc.
    if (FUserAbort)
        HoldAbort();
}

void TRecordCDTask::ExecuteChildren()
{
    QString Message = RequestMessage();
    for (bool failed = false;; failed = true) {
        // Outside the try, so an exception from the request ends the run and is not shown as a
        // burn error.
        WaitForDisc(Message, failed);
        try {
            Attempt();
            return;
        } catch (const EUserAbort&) {
            throw;
        } catch (const Exception& E) {
            // A burn stopped through AAbort may come back as an ordinary error; the flag tells it
            // from a real failure.
            if (FUserAbort)
                throw EUserAbort(QStringLiteral("Benutzer Abbruch"));
            Message = RequestMessage(E.Message());
        }
    }
}
