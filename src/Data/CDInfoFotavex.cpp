/*
 * Builds the disc information of an order in memory and writes one copy into each order folder.
 * WriteCDInfoFiles fills a single TXMLCDInfo with the order's values and the whole disc list, then
 * changes only the current index between two saves. Each SaveToFile renders the object anew
 * through ToXML and hands the bytes to a QSaveFile. A failure raises an exception and ends the
 * run, so copies saved before it stay in their folders.
 */
#include "Data/CDInfoFotavex.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QSaveFile>
#include <QXmlStreamWriter>

TXMLCD* TXMLCDList::Add()
{
    FItems.push_back(std::make_unique<TXMLCD>());
    return FItems.back().get();
}

TXMLCD* TXMLCDList::Insert(int AIndex)
{
    // AIndex may equal Count(), which appends. The items are held by unique_ptr, so an insertion
    // moves only the owners, and pointers handed out by Add, Insert or Items stay valid.
    if (AIndex < 0 || AIndex > Count())
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    auto It = FItems.insert(FItems.begin() + AIndex, std::make_unique<TXMLCD>());
    return It->get();
}

namespace {
QString BoolText(bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); }

void WriteService(QXmlStreamWriter& W, const QString& AName, const TXMLServiceType& AService)
{
    // An empty element takes attributes until the next element is begun, so a caller can still add
    // its own after this returns.
    W.writeEmptyElement(AName);
    W.writeAttribute(QStringLiteral("Active"), BoolText(AService.Active()));
}
}

QByteArray TXMLCDInfo::ToXML() const
{
    QByteArray Result;
    QXmlStreamWriter W(&Result);
    W.setAutoFormatting(true);
    W.setAutoFormattingIndent(2);
    W.writeStartDocument(QStringLiteral("1.0"));
    W.writeStartElement(QStringLiteral("CDInfo"));
    W.writeAttribute(QStringLiteral("Version"), FVersion);
    W.writeTextElement(QStringLiteral("ProjectID"), FProjectID);
    W.writeTextElement(QStringLiteral("Revision"), FRevision);
    W.writeTextElement(QStringLiteral("Date"), FDate);
    W.writeStartElement(QStringLiteral("Services"));
    // The accessors of TXMLServices are not const; the cast only reaches them, and the services
    // are just read here.
    auto& S = const_cast<TXMLServices&>(FServices);
    WriteService(W, QStringLiteral("Correction"), *S.Correction());
    WriteService(W, QStringLiteral("Express"), *S.Express());
    WriteService(W, QStringLiteral("Retouch"), *S.Retouch());
    // Lands on the Retouch element because that was written last; another WriteService in between
    // would move the attribute to the wrong service.
    W.writeAttribute(QStringLiteral("Count"), QString::number(S.Retouch()->Count()));
    WriteService(W, QStringLiteral("Freistellen"), *S.Freistellen());
    W.writeEndElement();
    W.writeStartElement(QStringLiteral("CDList"));
    W.writeAttribute(QStringLiteral("CurrentCDIndex"), QString::number(FCDList.CurrentCDIndex()));
    for (int i = 0; i < FCDList.Count(); ++i) {
        W.writeEmptyElement(QStringLiteral("CD"));
        W.writeAttribute(QStringLiteral("Index"), QString::number(FCDList.Items(i)->Index()));
        W.writeAttribute(QStringLiteral("FileCount"), QString::number(FCDList.Items(i)->FileCount()));
    }
    W.writeEndElement();
    W.writeEndElement();
    W.writeEndDocument();
    return Result;
}

void TXMLCDInfo::SaveToFile(const QString& AFileName) const
{
    const QByteArray Bytes = ToXML();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an earlier
    // copy survives a failed write.
    QSaveFile File(AFileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           AFileName, SysErrorText(File.errorString())));
    QString Reason;
    if (!RtlSaveFile::Save(File, Bytes, &Reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), AFileName, Reason));
}

std::unique_ptr<TXMLCDInfo> NewCDInfo() { return std::make_unique<TXMLCDInfo>(); }

QString CDInfoFileName(const QString& AProjectID, int ACDIndex)
{
    // The index is padded to at least two digits: 3 gives "CD03", 12 gives "CD12".
    return QStringLiteral("CDInfo.FX.%1.CD%2.xml").arg(AProjectID).arg(ACDIndex, 2, 10, QLatin1Char('0'));
}

void WriteCDInfoFiles(const TCDInfoOrder& AOrder, const QStringList& AFolders, const QList<int>& AFileCounts)
{
    // Checked before any file is written, since the loop below indexes AFileCounts by the folder's
    // position.
    if (AFolders.size() != AFileCounts.size())
        throw EArgumentError(QStringLiteral("Ordnerliste und Dateianzahlen passen nicht zusammen"));
    auto Info = NewCDInfo();
    Info->SetVersion(QStringLiteral("1.10"));
    Info->SetProjectID(AOrder.ProjectID);
    // At least three digits: revision 7 becomes "007".
    Info->SetRevision(QStringLiteral("%1").arg(AOrder.Revision, 3, 10, QLatin1Char('0')));
    // one date for all copies: they must differ only in CurrentCDIndex
    Info->SetDate(RtlDateTime::ToQDateTime(AOrder.Date).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    Info->Services()->Correction()->SetActive(AOrder.LabCorrection);
    Info->Services()->Express()->SetActive(false);
    Info->Services()->Retouch()->SetActive(AOrder.LabRetusche);
    Info->Services()->Retouch()->SetCount(AOrder.LabRetuscheCount);
    Info->Services()->Freistellen()->SetActive(AOrder.LabFreistellen);
    // The list must be complete before the first save, because every copy names all discs and not
    // only its own.
    for (int i = 0; i < AFolders.size(); ++i) {
        TXMLCD* CD = Info->CDList()->Add();
        CD->SetIndex(i + 1);
        CD->SetFileCount(AFileCounts[i]);
    }
    for (int i = 0; i < AFolders.size(); ++i) {
        Info->CDList()->SetCurrentCDIndex(i + 1);
        Info->SaveToFile(AFolders[i] + CDInfoFileName(AOrder.ProjectID, i + 1));
    }
}
