/*
 * Builds the byte image of a project root for a chosen format version. A test fills a TRootFields
 * and RootBytes appends its values in stored order, block by block as the version allows. Parts
 * that belong to other classes come from those classes' own writers, through EmptyMeta, EmptyData
 * and VeskBody. Body turns an object into bytes and ReadInto loads bytes into one, so an image can
 * be compared with what an object writes or be read back.
 */
#pragma once
// The project root's stored body laid out by hand from its stored form, for
// the tests of the root and of the lists built on it.
#include "Data/QSRoot.h"
#include "QLib/RTL/RtlStreams.h"
#include "support/ByteBuilder.h"
#include <QDomDocument>
#include <QList>
#include <QPair>

namespace FxTest {
using namespace QLClasses;

inline QByteArray Body(const TQLObject& AObject)
{
    TMemoryStream Stream;
    AObject.WriteToStream(&Stream);
    return Stream.Bytes();
}

// Nothing here checks that the object used up all of ABytes; bytes left over go unnoticed unless
// the test looks for them, for instance by comparing Body afterwards.
inline void ReadInto(TQLObject& AObject, const QByteArray& ABytes)
{
    TMemoryStream Stream(ABytes);
    AObject.ReadFromStream(&Stream);
}

// The empty meta chain and data tree belong to the data tree's unit and
// are taken from there.
inline QByteArray EmptyMeta()
{
    TObjectMeta M;
    M.Init();
    return Body(M);
}

inline QByteArray EmptyData()
{
    TDataObject D;
    D.Init();
    return Body(D);
}

inline QByteArray VeskBody()
{
    VeskImportData::TVeskImportData V;
    TMemoryStream Stream;
    {
        TQLWriter W(&Stream);
        V.Write(W);
        // The writer is flushed and gone before the bytes are taken, so nothing it still holds can
        // be missing from them.
        W.FlushBuffer();
    }
    return Stream.Bytes();
}

inline QString BarcodeXML()
{
    // The form the project file keeps: the document's own text output.
    QDomDocument Doc;
    // Parsing and writing out again gives the text line breaks and an indent of 2 that the literal
    // lacks. Of the two persons, B0077 stands before A0123, so the order is not the sorted one,
    // and only the first has a QRCode.
    Doc.setContent(QStringLiteral("<FXBarcodeProject><PrjID>AB12CD34</PrjID><KolvarKundenNummer>17</KolvarKundenNummer>"
                                  "<KolvarKundenName>Muster</KolvarKundenName><GroupList><Group>"
                                  "<Bezeichnung>Klasse 3a</Bezeichnung><PersonList>"
                                  "<Person><PerID>B0077</PerID><QRCode>QA-1</QRCode></Person>"
                                  "<Person><PerID>A0123</PerID></Person>"
                                  "</PersonList></Group></GroupList></FXBarcodeProject>"));
    return Doc.toString(2);
}

// Every stored field of the root with the values a test gives it.
struct TRootFields {
    int32_t NewObjID = 0;
    int32_t NewPictID = 0;
    uint16_t LabID = 0;
    uint16_t Reserved = 0;
    int16_t ProdValue = 0;
    int16_t ProdClass = 0;
    int32_t PreferKdID = 0;
    // Texts written through Ansi are held as bytes, so the test decides their encoding. BarcodeXML
    // is the exception: a QString, written through Unicode.
    QByteArray TaschenNr;
    bool OldCorrection = false;   // version 4
    uint8_t ModuleType = 0;
    uint8_t Service = 0;          // version 6
    QByteArray ColorSpaceName;
    QByteArray Profile;
    bool LabRetusche = false;
    int32_t LabRetuscheCount = 0;
    uint8_t BackTextMode = 0;
    QByteArray CopyRight;
    QList<QByteArray> TaschenNrList;
    QByteArray PhotographerID12;  // version 12 (written again at 14)
    QByteArray OrderInfo1;
    QByteArray PhotographerID;
    QByteArray EMail, ANr, KNr;
    bool Teilauftrag = false;
    int32_t AnzahlTeil = 0;
    bool GrpBildAvailable = false;
    QByteArray GrpBildText;
    uint8_t GrpBildMode = 0;
    // Stored as a count and then a Long and a Dbl for each pair, the same layout as Ausweis.
    QList<QPair<int32_t, double>> Cash;
    QByteArray PhotographerName;
    QByteArray GrpBildBorder;
    uint8_t LastOrderMode = 0;
    double LastOrderDate = 0;
    QByteArray LastOrderResult;
    bool OnlineOrderMode = false;
    QString BarcodeXML;
    QList<QPair<int32_t, double>> Ausweis;
    bool LabFreistellen = false;
    QByteArray OrderInfo2;
    int32_t TeilIndex = -1;
    int32_t AllCorr = 0, SingleCorr = 0;
    bool Schulspiegel = false;   // a filled school overview record
    bool SchulAvailable = false, LehrerAvailable = false;
    bool ForceLab = false;
    int32_t ForceLabCount = 0;
    bool OldOnlineShop = false;   // version 27
    uint8_t OrderKind = 0;
    QByteArray Bemerkung;
    bool SAW = false, ZM = false;
    uint32_t SAWColor = 0xFFFFFF, ZMColor = 0xFFFFFF;
    // When true, the body of a default TVeskImportData follows the flag.
    bool Vesk = false;
    bool KS = false, KSFrei = false;
    QByteArray KSText;
    int32_t KSPID = -1;
    bool LaborMode = false;
    bool InvCorr = false, InvClip = false;
};

// The root body of version AV, straight from the stored layout.
inline QByteArray RootBytes(uint8_t AV, const TRootFields& F)
{
    TBytes B;
    // The version byte comes first and is all there is for version 0. Each block below is added
    // once AV reaches its number and none is dropped later: an image of version 34 still holds
    // OldCorrection from version 4. The blocks have to stay in rising order, since nothing in the
    // image marks where a field begins. A value above 34 changes only this first byte.
    B.Byte(AV);
    if (AV >= 1) {
        B.Long(F.NewObjID).Long(F.NewPictID).Word(F.LabID).Word(F.Reserved).Small(F.ProdValue).Small(F.ProdClass);
        B.Raw(EmptyMeta()).Raw(EmptyData()).Count(0).Small(0);   // no pictures, no product data
    }
    if (AV >= 2) B.Long(F.PreferKdID);
    if (AV >= 3) B.Ansi(F.TaschenNr);
    if (AV >= 4) B.Bool(F.OldCorrection);
    if (AV >= 5) B.Byte(F.ModuleType);
    if (AV >= 6) B.Byte(F.Service);
    // The profile is raw bytes with its length in front; an empty one is a length of 0 with
    // nothing after it.
    if (AV >= 7) B.Ansi(F.ColorSpaceName).Long(int32_t(F.Profile.size())).Raw(F.Profile);
    if (AV >= 8) B.Bool(F.LabRetusche);
    if (AV >= 9) B.Long(F.LabRetuscheCount);
    if (AV >= 10) B.Byte(F.BackTextMode).Ansi(F.CopyRight);
    if (AV >= 11) B.StringList(F.TaschenNrList);
    if (AV >= 12) B.Ansi(F.PhotographerID12);
    if (AV >= 13) B.Ansi(F.OrderInfo1);
    if (AV >= 14) {
        // PhotographerID is a value of its own beside PhotographerID12, so an image from version
        // 14 on can carry two different ones.
        B.Ansi(F.PhotographerID).Ansi(F.EMail).Ansi(F.ANr).Ansi(F.KNr).Bool(F.Teilauftrag).Long(F.AnzahlTeil);
        B.Bool(F.GrpBildAvailable).Ansi(F.GrpBildText).Byte(F.GrpBildMode).Count(uint32_t(F.Cash.size()));
        for (const auto& C : F.Cash)
            B.Long(C.first).Dbl(C.second);
    }
    if (AV >= 15) B.Ansi(F.PhotographerName);
    if (AV >= 16) B.Ansi(F.GrpBildBorder).Byte(F.LastOrderMode).Dbl(F.LastOrderDate).Ansi(F.LastOrderResult);
    if (AV >= 17) B.Bool(F.OnlineOrderMode);
    if (AV >= 18) B.Unicode(F.BarcodeXML);
    if (AV >= 19) {
        B.Count(uint32_t(F.Ausweis.size()));
        for (const auto& A : F.Ausweis)
            B.Long(A.first).Dbl(A.second);
    }
    if (AV >= 20) B.Bool(F.LabFreistellen);
    if (AV >= 21) B.Ansi(F.OrderInfo2);
    if (AV >= 22) B.Long(F.TeilIndex);
    if (AV >= 23) B.Long(F.AllCorr).Long(F.SingleCorr);
    if (AV >= 24) {
        // Two records of the same shape stand here: a 1, a byte telling whether the record is
        // filled, a text, a byte and two doubles. Schulspiegel fills the first one; the second is
        // empty in every image. An empty record is still written in full, so the two flags after
        // them are always preceded by both.
        if (F.Schulspiegel)
            B.Byte(1).Byte(1).Ansi("Schule am See").Byte(2).Dbl(20.5).Dbl(30);
        else
            B.Byte(1).Byte(0).Ansi("").Byte(0).Dbl(0).Dbl(0);
        B.Byte(1).Byte(0).Ansi("").Byte(0).Dbl(0).Dbl(0);
        B.Bool(F.SchulAvailable).Bool(F.LehrerAvailable);
    }
    if (AV >= 25) B.Bool(F.ForceLab);
    if (AV >= 26) B.Long(F.ForceLabCount);
    if (AV >= 27) B.Bool(F.OldOnlineShop);
    if (AV >= 28) B.Byte(F.OrderKind);
    if (AV >= 29) B.Ansi(F.Bemerkung);
    if (AV >= 30) B.Bool(F.SAW).Bool(F.ZM).LongWord(F.SAWColor).LongWord(F.ZMColor);
    if (AV >= 31) {
        B.Bool(F.Vesk);
        // Without the flag no placeholder is written, and the fields of version 32 follow at once.
        if (F.Vesk)
            B.Raw(VeskBody());
    }
    if (AV >= 32) B.Bool(F.KS).Bool(F.KSFrei).Ansi(F.KSText).Long(F.KSPID);
    if (AV >= 33) B.Bool(F.LaborMode);
    if (AV >= 34) B.Bool(F.InvCorr).Bool(F.InvClip);
    return B.B;
}

}   // namespace FxTest
