#pragma once
// The order sheet: the A4 PDF that travels with every order and names the
// project, the photographer, the lab services and, by group, pose and
// compilation, every product with its pieces, followed by the texts the
// lab's production needs. The sheet is built whole when the object is made;
// Stream() then holds the PDF.
//
// The layout reads a plain record of what it prints, so that it depends on
// nothing else; OrderFormDataFromProject fills the record from the order
// data of one project.
#include "Data/ProductDef.h"
#include "Data/ProductEnums.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TXMLColorMap;
class TPrjData;
enum class TOrderMode : uint8_t;
class QPainter;
class QPdfWriter;
class QPrinter;
class QFont;

struct TOrderFormProduct {
    QString ProductText;
    QString BorderText;
    QString ColorTypeText;
    QString SurfaceText;
    QStringList Descriptions;   // the definition's description lines 1 to 4
    TBerechnungsMode BagPrintMode = TBerechnungsMode::bmNone;
    TProductTyp GroupTyp = TProductTyp::ptNone;
    TProductKind Kind = TProductKind::pkStandard;
};

struct TOrderFormCompilation {
    QString Kategorie;
    int32_t Prints = 0;     // the pose's ordered prints of the compilation
    int32_t Pictures = 0;   // the number of its ordered pictures
    std::vector<TOrderFormProduct> Products;
};

struct TOrderFormPose {
    QString Name;
    std::vector<TOrderFormCompilation> Compilations;   // only those ordered on the pose
};

struct TOrderFormGroup {
    QString Name;
    double CashPrize = 0;      // 0: none recorded
    TDateTime IDCardDate = 0;  // 0: none recorded
    std::vector<TOrderFormPose> Poses;
};

struct TOrderFormData {
    QString ProjectNr;   // formatted
    int32_t Revision = 0;
    uint16_t LabID = 0;
    uint16_t DeviceID = 0;
    QString Name, Street, PostalCode, City, Phone, Fax, Mobile;
    QString ANr, KNr, PhotographerID, PhotographerName;
    int32_t PreferKdID = 0;
    bool BarcodeProject = false;
    bool QuorraAvailable = false;

    bool LabCorrectionEnabled = true, LabRetuscheEnabled = true, LabFreistellenEnabled = true;
    bool LabCorrection = false, LabRetusche = false, LabFreistellen = false;

    bool Teilauftrag = false;
    int32_t TeilauftragIndex = -1;
    int32_t AnzahlTeilauftraege = 0;
    TOrderKind OrderKind = TOrderKind::okStandard;

    bool CDExtern = false;     // the order goes to an external burner
    QStringList CDList;        // the order folders, once the discs are split
    QString TempOutputPath;

    std::vector<TOrderFormGroup> Groups;
    std::vector<int32_t> SchuldatenIDs;

    QString OrderInfo1, OrderInfo2;
    bool SchulspiegelAvailable = false, LehrerspiegelAvailable = false;
    TSchulspiegelRec Schulspiegel, Lehrerspiegel;
    bool GrpBildAvailable = false;
    TGrpBildMode GrpBildMode = TGrpBildMode::gmNone;
    QString GrpBildText, GrpBildBorder;
    bool KlassenspiegelAvailable = false;
    QString KlassenspiegelText;
    bool SAWLayoutColorAvailable = false, ZMLayoutColorAvailable = false;
    uint32_t SAWLayoutColor = 0, ZMLayoutColor = 0;   // red in the low byte
    const TXMLColorMap* ColorMap = nullptr;

    QImage LabLogo, ProductLogo;   // null: not drawn; a project's sheet has the program's own
    QString ProgramName = QStringLiteral("Fotavex");
    QString VersionText;
    QString SystemName;
    TDateTime Today = 0;   // 0: the current date
};

// What the sheet of one project prints in the given mode.
TOrderFormData OrderFormDataFromProject(const TPrjData& APrjData, TOrderMode AOrderMode);

class TOrderForm {
public:
    // Both raise when the PDF cannot be produced: an empty sheet is never given.
    TOrderForm(TPrjData* APrjData, TOrderMode AOrderMode);
    explicit TOrderForm(const TOrderFormData& AData);
    ~TOrderForm();

    const QByteArray& Stream() const { return FStream; }
    int PageCount() const { return FPageCount; }
    void SaveToFile(const QString& AFileName) const;

    // The printer set-up shown before printing; false when the user cancels.
    using TPrinterSetup = std::function<bool(QPrinter& APrinter)>;
    void SetOnPrinterSetup(const TPrinterSetup& AValue) { FOnPrinterSetup = AValue; }
    // Prints the sheet, scaled to fit the page, on the printer of that name
    // (the system's default printer when there is none of that name) after
    // the set-up; false when it was cancelled there. Raises when printing fails.
    bool PrintToDevice(const QString& ADevice) const;

    // "Name (r.g.b)" for a colour of the map, else "r.g.b".
    static QString ColorText(uint32_t AColor, const TXMLColorMap* AMap);
    // The line cut into pieces of AWidth characters (an empty line is one piece).
    static QStringList CutPieces(const QString& ALine, int AWidth);
    static int MMToPoints(double AMM);
    // The lab's logo and the product logo of the header band, at the sheet's
    // picture resolution on white; null when they cannot be read.
    static QImage LabLogo();
    static QImage ProductLogo();

private:
    struct TColumns;
    void Make();
    void Build(int ATotalPages);
    void NewPage();
    // Moves the painter into the body band (after a new page: at AY).
    void ToBody();
    void NewBodyPage(double AY);
    void DrawHeaderFooter();
    void DrawBody();
    void DrawTableHeader();
    void DrawProducts();
    void DrawRow(const QStringList& ACells, bool AGroupRow);
    void DrawDescription(const QString& AText);
    void DrawSchuldaten();
    void DrawTextBlock(const QString& ATitle, const QString& AText);
    void DrawTextBlocks();
    void Text(double AX, double AY, const QString& AText, const QFont& AFont);
    // A value the lab must read whole, from AX on: broken onto further lines
    // AStep mm apart where it is wider than AWidth(line) mm, in a smaller
    // size (down to 3 mm) where a single word is wider than a line. Nothing
    // is left out. Returns the number of lines.
    int WholeText(double AX, double AY, double AStep, const QString& AText, double ASizeMM, bool ABold,
                  const std::function<double(int)>& AWidth);
    void BoxText(double AX1, double AY1, double AX2, double AY2, const QString& AText, const QFont& AFont);
    void Line(double AX1, double AY1, double AX2, double AY2, double APenMM, bool ADotted = false);
    bool BodyHasRoom(double AHeight) const;

    TOrderFormData FData;
    TPrinterSetup FOnPrinterSetup;
    std::unique_ptr<TColumns> FCols;
    QByteArray FStream;
    int FPageCount = 0;
    int FTotalPages = 0;
    // the pass that draws: none while the pages are only counted
    QPdfWriter* FWriter = nullptr;
    // The device whose metrics lay out both passes alike.
    QPdfWriter* FMeasure = nullptr;
    QPainter* FPainter = nullptr;
    double FY = 0;   // in the body, mm
    bool FFirstPage = true;
};
