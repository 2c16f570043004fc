#pragma once
// A partner job: the order file (JSON) and the password-card list (the first
// sheet of an XLSX workbook), with their blocks in the project stream. The
// QR texts of the list are access passwords: they never go into a log or a
// message.
#include "QLib/QLib3/QLClasses.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace VeskImportData {

class TVeskImportData;

struct TKennwortkarteVeskRec {
    QString Name;
    QString Vorname;
    QString Klasse;
    QString Geburtsdatum;
    QString Adresse;
    QString PLZ;
    QString Ort;
    QString Schuelerkennung;
    QString QRCode;
};

class TKennwortkarteVesk {
public:
    static constexpr uint8_t Version = 2;

    TKennwortkarteVesk();
    ~TKennwortkarteVesk();
    TKennwortkarteVesk(const TKennwortkarteVesk&) = delete;
    TKennwortkarteVesk& operator=(const TKennwortkarteVesk&) = delete;

    // Row 0 is the header row and stays empty; 0 when no person was read.
    int32_t Count() const { return int32_t(FArray.size()); }
    // Getters take a row 0..Count-1 (EListError outside); setters any row
    // from 0, growing the list with empty rows up to it.
    QString GetName(int32_t ARow) const { return Row(ARow).Name; }
    QString GetVorname(int32_t ARow) const { return Row(ARow).Vorname; }
    QString GetKlasse(int32_t ARow) const { return Row(ARow).Klasse; }
    QString GetGeburtsdatum(int32_t ARow) const { return Row(ARow).Geburtsdatum; }
    QString GetAdresse(int32_t ARow) const { return Row(ARow).Adresse; }
    QString GetPLZ(int32_t ARow) const { return Row(ARow).PLZ; }
    QString GetOrt(int32_t ARow) const { return Row(ARow).Ort; }
    QString GetSchuelerkennung(int32_t ARow) const { return Row(ARow).Schuelerkennung; }
    QString GetQRCode(int32_t ARow) const { return Row(ARow).QRCode; }
    void SetName(int32_t ARow, const QString& AValue) { Grow(ARow).Name = AValue; }
    void SetVorname(int32_t ARow, const QString& AValue) { Grow(ARow).Vorname = AValue; }
    void SetKlasse(int32_t ARow, const QString& AValue) { Grow(ARow).Klasse = AValue; }
    void SetGeburtsdatum(int32_t ARow, const QString& AValue) { Grow(ARow).Geburtsdatum = AValue; }
    void SetAdresse(int32_t ARow, const QString& AValue) { Grow(ARow).Adresse = AValue; }
    void SetPLZ(int32_t ARow, const QString& AValue) { Grow(ARow).PLZ = AValue; }
    void SetOrt(int32_t ARow, const QString& AValue) { Grow(ARow).Ort = AValue; }
    void SetSchuelerkennung(int32_t ARow, const QString& AValue) { Grow(ARow).Schuelerkennung = AValue; }
    void SetQRCode(int32_t ARow, const QString& AValue) { Grow(ARow).QRCode = AValue; }

    // Empties the list; the workbook's name and bytes stay.
    void Clear();
    // Reads the first sheet of the workbook. Every load starts by dropping
    // the previous workbook's name and bytes, so a failed or stopped load
    // never leaves another job's passwords behind. A missing file, a
    // workbook without sheets or with another kind of sheet first leave the
    // list empty; a wrong header raises
    // "Fehler in KennwortkarteVesk XLSX Import. Falscher Spaltenkopf ..."
    // (rows stored before stay); an unreadable workbook raises too.
    void LoadFomXLSX(const QString& AFileName);
    // The highest row whose QR code equals AQRCode ignoring case; -1.
    int32_t IndexOf(const QString& AQRCode) const;

    void Read(QLClasses::TQLReader& AReader);
    void Write(QLClasses::TQLWriter& AWriter) const;

    const QString& ExcelFileName() const { return FExcelFileName; }
    TMemoryStream& ExcelFile() { return *FExcelFile; }
    const TMemoryStream& ExcelFile() const { return *FExcelFile; }

private:
    friend class TVeskImportData;
    const TKennwortkarteVeskRec& Row(int32_t ARow) const;
    TKennwortkarteVeskRec& Grow(int32_t ARow);
    void ResetExcelFile();

    std::vector<TKennwortkarteVeskRec> FArray;
    QString FExcelFileName;
    std::unique_ptr<TMemoryStream> FExcelFile;
};

class TVeskImportData {
public:
    static constexpr uint8_t Version = 4;

    TVeskImportData();
    ~TVeskImportData();
    TVeskImportData(const TVeskImportData&) = delete;
    TVeskImportData& operator=(const TVeskImportData&) = delete;

    void Clear();
    // Reads the order file; a missing file or an empty name leave the
    // object cleared. Invalid JSON reads as an object without members.
    void LoadJSONDoc(const QString& AFileName);
    // Writes SourceText unchanged (replacing the file atomically).
    void SaveJSONDoc(const QString& AFileName) const;
    void LoadKennwortkarteVeskXLSX(const QString& AFileName) { FKennwortkarteVesk->LoadFomXLSX(AFileName); }
    // A deep copy through the stream block.
    void Load(const TVeskImportData& ASource);

    void Read(QLClasses::TQLReader& AReader);
    void Write(QLClasses::TQLWriter& AWriter) const;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& AValue) { FFileName = AValue; }
    const QByteArray& SourceText() const { return FSourceText; }
    TStringList& SourceList() { return *FSourceList; }
    const TStringList& SourceList() const { return *FSourceList; }
    const QString& UploadID() const { return FUploadID; }
    const QString& OrderKind() const { return FOrderKind; }
    const QString& OrderDate() const { return FOrderDate; }
    const QString& CustomerOrderID() const { return FCustomerOrderID; }
    const QString& CustomerID() const { return FCustomerID; }
    bool IsRetouching() const { return FIsRetouching; }
    bool IsClipping() const { return FIsClipping; }
    bool IsSelection() const { return FIsSelection; }
    bool IsBarcode() const { return FIsBarcode; }
    const QString& ProjectName1() const { return FProjectName1; }
    const QString& ProjectName2() const { return FProjectName2; }
    const QString& ProjectStrasse() const { return FProjectStrasse; }
    const QString& ProjectPLZ() const { return FProjectPLZ; }
    const QString& ProjectOrt() const { return FProjectOrt; }
    const QString& KolvarCustomerKey() const { return FKolvarCustomerKey; }
    int32_t KolvarCustomerID() const { return FKolvarCustomerID; }
    void SetKolvarCustomerID(int32_t AValue) { FKolvarCustomerID = AValue; }
    const QString& KolvarCustomerName() const { return FKolvarCustomerName; }
    void SetKolvarCustomerName(const QString& AValue) { FKolvarCustomerName = AValue; }
    const QString& PhotographerID() const { return FPhotographerID; }
    const QString& PhotographerName() const { return FPhotographerName; }
    const QString& PhotographerEMail() const { return FPhotographerEMail; }
    const QString& GruppenbildText() const { return FGruppenbildText; }
    int32_t Anzahl_Bilder() const { return FAnzahl_Bilder; }
    TKennwortkarteVesk& KennwortkarteVesk() { return *FKennwortkarteVesk; }
    const TKennwortkarteVesk& KennwortkarteVesk() const { return *FKennwortkarteVesk; }

private:
    QString FFileName;
    QByteArray FSourceText;
    std::unique_ptr<TStringList> FSourceList;
    QString FUploadID;
    QString FOrderKind;
    QString FOrderDate;
    QString FCustomerOrderID;
    QString FCustomerID;
    bool FIsRetouching = false;
    bool FIsClipping = false;
    bool FIsSelection = false;
    bool FIsBarcode = false;
    QString FProjectName1;
    QString FProjectName2;
    QString FProjectStrasse;
    QString FProjectPLZ;
    QString FProjectOrt;
    QString FKolvarCustomerKey;
    int32_t FKolvarCustomerID = -1;
    QString FKolvarCustomerName;
    QString FPhotographerID;
    QString FPhotographerName;
    QString FPhotographerEMail;
    QString FGruppenbildText;
    int32_t FAnzahl_Bilder = 0;
    std::unique_ptr<TKennwortkarteVesk> FKennwortkarteVesk;
};

// The order file's path with the name of its folder cut before the first
// ".": ".../4711.partner/4711_1.json" gives ".../4711/4711_1.json".
QString ShortenJobFileName(const QString& AFileName);

}
