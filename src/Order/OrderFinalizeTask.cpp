/*
 * Winds up an order run after the projects have got their results. GetProjectTaskClass turns the
 * order mode into a factory for the per-project task. ExecuteChildren reads the results of the
 * project tasks, puts the messages around them and then hands over to the inherited run. Within
 * that run TFinalizeTask::Open queues one directory task per folder in the project's CDList,
 * either a deletion or a renaming. Text from outside is escaped before it enters the message
 * markup.
 */
#include "Order/OrderFinalizeTask.h"
#include "Data/OrderCommon.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include <QDate>

namespace {
template <typename T>
TProjectTaskClass ClassOf()
{
    return [](TQLTask* AParent, TPrjData* APrjData) { return new T(AParent, APrjData); };
}
}

TProjectTaskClass TAllFinalizeTask::GetProjectTaskClass() const
{
    switch (OrderMode()) {
    case TOrderMode::omLabor: return ClassOf<TLaborFinalizeTask>();
    case TOrderMode::omOnline: return ClassOf<TOnlineFinalizeTask>();
    case TOrderMode::omCDExtern: return ClassOf<TCDExternFinalizeTask>();
    case TOrderMode::omCDIntern: return ClassOf<TCDInternFinalizeTask>();
    // A mode without a class of its own gets an empty TProjectTaskClass, not a stand-by task.
    default: return {};
    }
}

QString TAllFinalizeTask::ClosingText(bool AAnyOK, TOrderMode AMode, const QStringList& ALabPostalAddress,
                                      const QStringList& AFoundDelivered)
{
    const QString Header = OrderMessage::Header(QStringLiteral("Laborbestellung"));
    if (!AAnyOK)
        return Header + OrderMessage::Body(QStringLiteral("Die Laborbestellung wurde abgebrochen.<BR><BR>"));
    QString Text = QStringLiteral("Die Laborbestellung wurde erfolgreich abgeschlossen.<BR><BR>");
    // An order text may contain characters the label would read as markup, hence the escaping.
    for (const QString& Order : AFoundDelivered)
        Text += QStringLiteral("Der Auftrag \"%1\" lag bereits vollständig auf dem Kolvar Server "
                               "und wurde nicht noch einmal gesendet.<BR><BR>")
                    .arg(LabelMarkup::Escape(Order));
    if (AMode == TOrderMode::omCDExtern || AMode == TOrderMode::omCDIntern) {
        Text += QStringLiteral("Schicken Sie nun die erstellte(n) CD-R(s) an<BR>");
        // value(i) yields an empty string past the end, so a short address still fills three
        // indented lines.
        for (int i = 0; i < 3; ++i) {
            Text += QStringLiteral("<IND x=\"20\">") + LabelMarkup::Escape(ALabPostalAddress.value(i));
            if (i < 2)
                Text += QStringLiteral("<BR>");
        }
    }
    return Header + OrderMessage::Body(Text);
}

QString TAllFinalizeTask::BurnerHint()
{
    return OrderMessage::Header(QStringLiteral("CD-R brennen")) +
           OrderMessage::Body(QStringLiteral(
               "<IMG src=\"idx:3\"><IND x=\"30\"><FONT color=\"#FF0000\"><B>ACHTUNG: </B>"
               "<IND x=\"100\"><FONT color=\"#000000\">Betätigen Sie <FONT color=\"#FF0000\"><B>erst nach Abschluß </B><FONT color=\"#000000\">des Brennvorgangs<BR>"
               "<IND x=\"100\">die Taste \"Weiter\". Damit werden alle <BR>"
               "<IND x=\"100\">zwischengespeicherten Bestelldaten wieder entfernt."));
}

void TAllFinalizeTask::ExecuteChildren()
{
    bool AnyOK = false;
    QStringList FoundDelivered;
    for (int i = 0; i < Count(); ++i)
        if (auto* P = dynamic_cast<TCustomProjectTask*>(Items(i))) {
            // One successful project is enough for the success text; failed ones beside it are not
            // named there.
            AnyOK = AnyOK || P->PrjData()->OrderResult() == orOK;
            if (P->PrjData()->OrderResult() == orOK && P->PrjData()->FoundDelivered())
                FoundDelivered << P->PrjData()->OrderText();
        }
    const TOrderMode Mode = OrderMode();
    if (AnyOK && Mode == TOrderMode::omCDExtern) {
        // Index 0 puts the hint ahead of the project tasks, because their folders must stay until
        // the burning is done. It is inserted after the loop, which walks the children by index.
        TQLProgressMessageTask* Hint =
            InsertProgressMessage(0, QStringLiteral("CD-R brennen"), BurnerHint(), mtInformation);
        Hint->OKButton()->SetVisible(true);
        Hint->OKButton()->SetCaption(QStringLiteral("Weiter"));
        Hint->CancelButton()->SetVisible(false);
    }
    const QStringList Address = OrderSettings::LabPostalAddress();
    TQLProgressMessageTask* Closing = AddProgressMessage(QStringLiteral("Bestellvorgang abgeschlossen"),
                                                         ClosingText(AnyOK, Mode, Address, FoundDelivered), mtInformation);
    Closing->CancelButton()->SetVisible(false);
    // Comes last so that the messages are already among the children when the run starts.
    TCustomAllProjectTask::ExecuteChildren();
}

QString TFinalizeTask::DoneSuffix()
{
    return QStringLiteral("_erledigt am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

void TFinalizeTask::Open(bool& ASkip)
{
    TCustomProjectTask::Open(ASkip);
    if (ASkip)
        return;
    const TOrderMode Mode = OrderMode();
    if (Mode != TOrderMode::omOnline && Mode != TOrderMode::omCDExtern && Mode != TOrderMode::omCDIntern)
        return;
    const bool Delete = OrderSettings::DeleteTempOrderData();
    // Taken once, so all folders of a project carry the same date even if midnight passes
    // meanwhile.
    const QString Suffix = DoneSuffix();
    for (int i = 0; i < PrjData()->CDList()->Count(); ++i) {
        const QString Folder = PrjData()->CDList()->Strings(i);
        if (Delete)
            Add(new TDeleteDirectoryTask(this, Folder, true));
        else
            Add(new TRenameDirectoryTask(this, Folder, QLib4UtilsFiles::RemovePathDelimiter(Folder) + Suffix));
    }
}
