/*
 * Lays out an order sheet as an A4 PDF in memory, which SaveToFile writes and PrintToDevice
 * prints. The project is first copied into a TOrderFormData, and the layout reads that copy. Make
 * then runs Build twice: once without a painter to count the pages, once with it to draw them. The
 * two passes must break lines and pages alike, so the drawing methods move FY, the height reached
 * in the body, whether or not there is a painter. Positions are millimetres and become device
 * units at the painter call.
 */
#include "Order/OrderForm.h"
#include "Platform/PdfPrint.h"
#include "Platform/SystemInfo.h"
#include "QLib/RTL/RtlSysError.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderTask.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/XMLColorMap.h"
#include "QLib/RTL/RtlSaveFile.h"
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

// The resources of a static library are registered by hand, outside any
// namespace.
static void InitOrderFormResources()
{
    // LoadLogo comes through here for each logo. call_once registers the resources a single time
    // and makes a second thread wait until they are there.
    static std::once_flag Once;
    std::call_once(Once, [] { Q_INIT_RESOURCE(OrderForm); });
}

namespace {
// All positions are in mm; the engine draws at this resolution.
constexpr int Dpi = 1200;
constexpr double PageW = 210, PageH = 297;
constexpr double MarginLeft = 20, MarginTop = 15, MarginBottom = 10;
constexpr double HeaderH = 35, FooterH = 5;
// The bands join without a gap: the body begins at 50 mm and is 232 mm high, so it ends at 282 mm,
// which is also FooterTop.
constexpr double BodyTop = MarginTop + HeaderH;
constexpr double BodyH = PageH - MarginTop - HeaderH - FooterH - MarginBottom;   // 232
constexpr double FooterTop = PageH - MarginBottom - FooterH;
// Counted from the left margin, where the footer's painter has its origin: 160 here is 180 mm from
// the sheet's edge and leaves 30 mm for the page number.
constexpr double FooterPageX = PageW - MarginLeft - 30;   // 160

// One millimetre is about 47.24 units at 1200 dpi. The result stays fractional, so neighbouring
// edges computed from the same millimetres meet exactly.
double Dev(double AMM) { return AMM * Dpi / 25.4; }

QFont NewFont(double AMM, bool ABold, bool AItalic, bool ASerif)
{
    // Metric twins of the fonts the lab's sheet always used (Arial, Times)
    QFont F(ASerif ? QStringLiteral("Liberation Serif") : QStringLiteral("Liberation Sans"));
    F.setStyleHint(ASerif ? QFont::Serif : QFont::SansSerif);
    // Sizes end up in whole points, so near sizes can fall together: 4 mm gives 11 pt, 3.5 mm
    // gives 10 pt and 3 mm gives 9 pt.
    F.setPointSize(TOrderForm::MMToPoints(AMM));
    F.setBold(ABold);
    F.setItalic(AItalic);
    return F;
}

// Fonts are made once: a sheet of a large project draws tens of thousands of texts.
const QFont& MakeFont(double AMM, bool ABold = false, bool AItalic = false, bool ASerif = false)
{
    // The size is keyed in hundredths of a millimetre, 2.75 mm as 275, to avoid comparing doubles.
    // A std::map does not move its entries when it grows, so the returned reference stays valid
    // for the life of the thread; a container that relocates would break callers that hold two
    // fonts at once.
    static thread_local std::map<std::tuple<int, bool, bool, bool>, QFont> Cache;
    const auto Key = std::make_tuple(int(std::lround(AMM * 100)), ABold, AItalic, ASerif);
    auto It = Cache.find(Key);
    if (It == Cache.end())
        It = Cache.emplace(Key, NewFont(AMM, ABold, AItalic, ASerif)).first;
    return It->second;
}

const QFontMetricsF& Metrics(const QFont& AFont, QPaintDevice* ADevice)
{
    // The device belongs to the key because the same font has other measures at another
    // resolution.
    static thread_local std::map<std::pair<QString, QPaintDevice*>, QFontMetricsF> Cache;
    const auto Key = std::make_pair(AFont.key(), ADevice);
    auto It = Cache.find(Key);
    if (It == Cache.end())
        It = Cache.emplace(Key, QFontMetricsF(AFont, ADevice)).first;
    return It->second;
}

QString DateText(TDateTime AValue) { return RtlDateTime::ToQDate(AValue).toString(QStringLiteral("dd.MM.yyyy")); }

// A logo of the resources AHeightMM high at the 300 dpi the sheet's pictures
// have, opaque on white as it goes into the PDF.
QImage LoadLogo(const char* AName, double AHeightMM)
{
    InitOrderFormResources();
    QImageReader Reader(QStringLiteral(":/OrderForm/%1.svg").arg(QLatin1String(AName)));
    // The picture's own size is needed for its proportions before it is scaled. At 300 dpi a
    // height of 20 mm becomes 236 pixels and 10 mm becomes 118. An unreadable resource ends here
    // as a null image, which the page header skips.
    const QSize Own = Reader.size();
    if (Own.isEmpty())
        return QImage();
    const int H = int(std::lrint(AHeightMM * 300 / 25.4));
    Reader.setScaledSize(QSize(int(std::lrint(double(H) * Own.width() / Own.height())), H));
    const QImage Read = Reader.read();
    if (Read.isNull())
        return QImage();
    // RGB32 has no transparency and a new QImage holds undefined pixels. The white fill must
    // therefore come before the logo is drawn over it, or its transparent parts would show
    // whatever was in memory.
    QImage Image(Read.size(), QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    P.drawImage(0, 0, Read);
    P.end();
    Image.setDotsPerMeterX(int(std::lrint(300 / 0.0254)));
    Image.setDotsPerMeterY(int(std::lrint(300 / 0.0254)));
    return Image;
}

// The two columns of the first body lines, in mm: the project block on the
// left, the lab services and the order's kind from here on.
constexpr double RightColumnX = 124;
// A value next to the right column has to end at 122 mm.
constexpr double ColumnGap = 2;
}

QImage TOrderForm::LabLogo()
{
    // Rendered on the first call and kept for the whole process, a null image included. The
    // returned copy shares its pixels.
    static const QImage Logo = LoadLogo("KOLVARLOGO", 20);
    return Logo;
}

QImage TOrderForm::ProductLogo()
{
    static const QImage Logo = LoadLogo("FOTAVEXII", 10);
    return Logo;
}

// The table's geometry in millimetres from the body's left edge. Make fills it before the first
// pass; the lists then have Count entries each, and the idx values point into them. An
// idxKategorie of -1 means that the table has no category column, so it must be tested before use
// as an index.
struct TOrderForm::TColumns {
    int Count = 0;
    QStringList Captions;
    std::vector<double> Widths, Lefts, Centers, Rights;
    int idxGruppe = 0, idxPose = 1, idxKategorie = -1, idxProduktnr = 0, idxBeschr = 0, idxAusarb = 0,
        idxOberfl = 0, idxStkueck = 0;
};

// Takes a point as 0.351 mm and rounds to a whole number. A pen of 1 mm becomes 3 points, one of
// 0.3 mm becomes 1, and one of 0.1 mm becomes 0.
int TOrderForm::MMToPoints(double AMM) { return int(std::nearbyint(AMM / 0.351)); }

QString TOrderForm::ColorText(uint32_t AColor, const TXMLColorMap* AMap)
{
    // Red sits in the lowest byte: 0x0080FF reads as 255.128.0. The lookup masks the top byte
    // away, so a value with bits set there still finds its name; without a map or a match the
    // numbers stand alone.
    const int R = int(AColor & 0xFF), G = int((AColor >> 8) & 0xFF), B = int((AColor >> 16) & 0xFF);
    const int Index = AMap ? AMap->IndexOfColor(AColor & 0xFFFFFF) : -1;
    if (Index >= 0)
        return QStringLiteral("%1 (%2.%3.%4)").arg(AMap->Color(Index).Name + u' ').arg(R).arg(G).arg(B);
    return QStringLiteral("%1.%2.%3").arg(R).arg(G).arg(B);
}

QStringList TOrderForm::CutPieces(const QString& ALine, int AWidth)
{
    QStringList Result;
    int Pos = 0;
    // The loop runs at least once, so an empty line gives one empty piece and keeps its height in
    // a text block. With a width of 70, a line of 150 characters gives pieces of 70, 70 and 10.
    // AWidth must be at least 1, or Pos would not advance.
    do {
        int Len = std::min<int>(AWidth, ALine.size() - Pos);
        // a piece never ends inside a surrogate pair
        if (Len > 1 && Pos + Len < ALine.size() && ALine[Pos + Len - 1].isHighSurrogate())
            --Len;
        Result << ALine.mid(Pos, Len);
        Pos += Len;
    } while (Pos < ALine.size());
    return Result;
}

// Gathers what the sheet shows, so that the layout can also run on data without a project. Parts
// that are absent, such as the top data object or the product data, leave their fields as
// TOrderFormData initialises them.
TOrderFormData OrderFormDataFromProject(const TPrjData& APrjData, TOrderMode AOrderMode)
{
    TOrderFormData D;
    TProject* P = APrjData.OrderProject();
    const TQSRoot* Root = APrjData.Root();
    D.ProjectNr = P->FormatedNr();
    D.Revision = APrjData.Revision();
    D.LabID = P->LabID();
    D.DeviceID = P->DeviceID();
    if (const TDataObject* Top = P->Data()) {
        D.Name = Top->GetValueTextByID(QSMeta::ValueName);
        D.Street = Top->GetValueTextByID(QSMeta::ValueStrasse);
        D.PostalCode = Top->GetValueTextByID(QSMeta::ValuePLZ);
        D.City = Top->GetValueTextByID(QSMeta::ValueOrt);
        D.Phone = Top->GetValueTextByID(QSMeta::ValueTel);
        D.Fax = Top->GetValueTextByID(QSMeta::ValueFax);
        D.Mobile = Top->GetValueTextByID(QSMeta::ValueHandy);
    }
    D.ANr = P->ANr();
    D.KNr = P->KNr();
    D.PreferKdID = P->PreferKdID();
    D.PhotographerID = P->PhotographerID();
    D.PhotographerName = P->PhotographerName();
    D.BarcodeProject = P->IsBarcodePrj();
    const TProdData* Prod = P->ProdData();
    D.QuorraAvailable = Prod && Prod->IsQuorraAvailable();

    D.LabCorrectionEnabled = APrjData.LabCorrectionEnabled();
    D.LabRetuscheEnabled = APrjData.LabRetuscheEnabled();
    D.LabFreistellenEnabled = APrjData.LabFreistellenEnabled();
    D.LabCorrection = P->LabCorrection();
    D.LabRetusche = P->LabRetusche();
    D.LabFreistellen = P->LabFreistellen();
    D.Teilauftrag = P->Teilauftrag();
    D.TeilauftragIndex = P->TeilauftragIndex();
    D.AnzahlTeilauftraege = P->AnzahlTeilauftraege();
    D.OrderKind = P->OrderKind();

    D.CDExtern = AOrderMode == TOrderMode::omCDExtern;
    for (int i = 0; i < APrjData.CDList()->Count(); ++i)
        D.CDList << APrjData.CDList()->Strings(i);
    D.TempOutputPath = APrjData.TempOutputPath();

    // groups and poses of the order root, compilations in the product data's order
    const TDataObject* Tree = Root ? Root->Data() : nullptr;
    // Without an order root or product data the loop does not start, and the sheet gets a table
    // head with no rows.
    for (int g = 0; Tree && Prod && g < Tree->Count(); ++g) {
        const TDataObject* G = Tree->GetItems(g);
        TOrderFormGroup Group;
        Group.Name = G->GetValueTextByID(QSMeta::ValueName);
        // Price and card date are looked up by the group's ID; a negative index means the group
        // has none and the field keeps its initial value.
        if (const int i = Root->GetCashPrizeIndex(G->ID()); i >= 0)
            Group.CashPrize = Root->GetCashPrize(i);
        if (const int i = Root->GetAusweisDateIndex(G->ID()); i >= 0)
            Group.IDCardDate = Root->GetAusweisDate(i);
        for (int p = 0; p < G->Count(); ++p) {
            const TDataObject* Pz = G->GetItems(p);
            TOrderFormPose Pose;
            Pose.Name = Pz->GetValueTextByID(QSMeta::ValueName);
            for (int c = 0; c < Prod->Count(); ++c) {
                const TProdCollect* Collect = Prod->GetProdCollect(c);
                // A compilation counts as ordered when its state at this pose is checked or
                // grayed; other states leave no trace on the sheet.
                const TOrderState State = Pz->GetState(Collect->ID());
                if (State != TOrderState::os_Checked && State != TOrderState::os_Grayed)
                    continue;
                TOrderFormCompilation Comp;
                Comp.Kategorie = Collect->Kategorie();
                // Both counts are kept, because DrawProducts decides product by product which of
                // them is printed.
                Comp.Prints = Pz->GetProductCount(Collect->ID(), false);
                Comp.Pictures = Pz->GetProductCount(Collect->ID(), true);
                for (int i = 0; i < Collect->Count(); ++i) {
                    const TProduct* Product = Collect->GetProduct(i);
                    const TDefProductGroup* DefGroup = Product->DefProductGroup();
                    const TDefProduct* Def = Product->DefProduct();
                    // Descriptions, counting mode and kind come from the definitions, so a product
                    // lacking either one gets no row.
                    if (!DefGroup || !Def)
                        continue;
                    TOrderFormProduct Row;
                    Row.ProductText = Product->ProductText();
                    Row.BorderText = Product->BorderText();
                    Row.ColorTypeText = Product->ColorTypText();
                    Row.SurfaceText = Product->SurfaceText();
                    // Descriptions are numbered from 1. Empty ones are stored as well and dropped
                    // when the row is laid out.
                    for (int l = 1; l <= 4; ++l)
                        Row.Descriptions << Def->GetBeschreibung(l);
                    Row.BagPrintMode = Def->GetBerechnungsMode(TBerechnungsBereich::bbTaschendruck);
                    Row.GroupTyp = DefGroup->Typ();
                    Row.Kind = Def->Kind();
                    Comp.Products.push_back(std::move(Row));
                }
                Pose.Compilations.push_back(std::move(Comp));
            }
            Group.Poses.push_back(std::move(Pose));
        }
        D.Groups.push_back(std::move(Group));
    }

    // the school-data cards among the persons' pictures, in tree order
    const std::function<void(const TDataObject*)> Walk = [&](const TDataObject* AObject) {
        if (AObject->MetaID() == QSMeta::LevelPerson)
            if (const TPictValue* V = AObject->GetPictByID(QSMeta::ProdValue))
                if (const TPict* Pict = V->Pict(); Pict && Pict->BarcodeSpecialTyp() == TBarcodeSpecialTyp::bcstSchuldaten)
                    D.SchuldatenIDs.push_back(Pict->ID());
        for (int i = 0; i < AObject->Count(); ++i)
            Walk(AObject->GetItems(i));
    };
    // Starts at the project's own data, not at the order root the groups were read from. An object
    // is looked at before its children, which gives the IDs their tree order.
    if (const TDataObject* Top = P->Data())
        Walk(Top);

    D.OrderInfo1 = P->OrderInfo1();
    D.OrderInfo2 = P->OrderInfo2();
    D.SchulspiegelAvailable = P->IsSchulspiegelAvailable();
    D.LehrerspiegelAvailable = P->IsLehrerspiegelAvailable();
    D.Schulspiegel = P->SchulspiegelData();
    D.Lehrerspiegel = P->LehrerspiegelData();
    D.GrpBildAvailable = P->IsGrpBildAvailable();
    D.GrpBildMode = P->GrpBildMode();
    D.GrpBildText = P->GrpBildText();
    D.GrpBildBorder = P->GrpBildBorder();
    D.KlassenspiegelAvailable = P->IsKlassenspiegelAvailable();
    D.KlassenspiegelText = P->KlassenspiegelText();
    D.SAWLayoutColorAvailable = P->IsSAWLayoutColorAvailable();
    D.ZMLayoutColorAvailable = P->IsZMLayoutColorAvailable();
    D.SAWLayoutColor = P->SAWLayoutColor();
    D.ZMLayoutColor = P->ZMLayoutColor();

    // Without the application object these fields keep their initial values; ColorText accepts a
    // null map and then prints plain numbers.
    if (FotavexAppl) {
        D.ColorMap = FotavexAppl->XMLColorMap();
        D.ProgramName = FotavexAppl->ProgramName();
        D.VersionText = FotavexAppl->ProgramVersionText();
    }
    D.SystemName = Platform::SystemVersionName();
    D.LabLogo = TOrderForm::LabLogo();
    D.ProductLogo = TOrderForm::ProductLogo();
    return D;
}

TOrderForm::TOrderForm(TPrjData* APrjData, TOrderMode AOrderMode)
    : FData(OrderFormDataFromProject(*APrjData, AOrderMode)), FCols(std::make_unique<TColumns>())
{
    // The PDF is complete when the constructor returns. A failure throws out of it, so there is no
    // object with a half-made sheet.
    Make();
}

// Takes prepared data instead of a project and from there on follows the same path.
TOrderForm::TOrderForm(const TOrderFormData& AData) : FData(AData), FCols(std::make_unique<TColumns>()) { Make(); }

void TOrderForm::Make()
{
    // A date of 0 means that none was given. Fixing it here, before both passes, keeps one date on
    // all pages even across midnight.
    if (FData.Today == 0)
        FData.Today = RtlDateTime::Date();
    TColumns& C = *FCols;
    if (FData.QuorraAvailable) {
        // Both layouts add up to 180 mm. The category's 20 mm are taken from the pose column, 30
        // down to 25, and from the product number, 42 down to 27.
        C.Widths = {15, 25, 20, 27, 43, 25, 15, 10};
        C.idxKategorie = 2;
        C.idxProduktnr = 3;
    } else {
        C.Widths = {15, 30, 42, 43, 25, 15, 10};
        C.idxProduktnr = 2;
    }
    C.Count = int(C.Widths.size());
    // The last four columns follow the product number in a fixed order, so a change to the widths
    // above must keep that order.
    C.idxBeschr = C.idxProduktnr + 1;
    C.idxAusarb = C.idxProduktnr + 2;
    C.idxOberfl = C.idxProduktnr + 3;
    C.idxStkueck = C.idxProduktnr + 4;
    C.Captions = QStringList(C.Count, QString());
    // The pose column keeps an empty caption, since this one is drawn across the first two
    // columns.
    C.Captions[C.idxGruppe] = QStringLiteral("Gruppe / Pose");
    if (C.idxKategorie >= 0)
        C.Captions[C.idxKategorie] = QStringLiteral("Kategorie");
    C.Captions[C.idxProduktnr] = QStringLiteral("Produktnr.");
    C.Captions[C.idxBeschr] = QStringLiteral("Produktbeschreibung");
    C.Captions[C.idxAusarb] = QStringLiteral("Ausarbeitung");
    C.Captions[C.idxOberfl] = QStringLiteral("Oberfl.");
    C.Captions[C.idxStkueck] = QStringLiteral("Stk.");
    double Left = 0;
    // Left is the running sum of the widths. With the category column the left edges are 0, 15,
    // 40, 60, 87, 130, 155 and 170.
    for (double W : C.Widths) {
        C.Lefts.push_back(Left);
        C.Centers.push_back(Left + W / 2);
        C.Rights.push_back(Left + W);
        Left += W;
    }

    QBuffer Buffer(&FStream);
    Buffer.open(QIODevice::WriteOnly);
    QPdfWriter Writer(&Buffer);
    Writer.setResolution(Dpi);
    // The page has no margins of its own because the painter is moved by MarginLeft and the band
    // tops; margins here would be added to those.
    Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    Writer.setTitle(QStringLiteral("Fotavex Laborbestellung - %1 /%2").arg(FData.ProjectNr).arg(FData.Revision));
    Writer.setCreator(FData.ProgramName);
    // Both passes measure on the writer: the lines a value is broken into
    // must be the same when the pages are counted and when they are drawn.
    FMeasure = &Writer;
    // Clears FMeasure on leaving Make, also by an exception, because the writer it points to is a
    // local. Being declared after the writer, this guard is destroyed before it.
    struct TForget {
        QPdfWriter*& Device;
        ~TForget() { Device = nullptr; }
    } forget{FMeasure};

    // the first pass only counts the pages for "Seite n von m"
    Build(0);
    // Kept in a local because the second Build starts FPageCount at 0 again.
    const int Total = FPageCount;

    QPainter Painter;
    if (!Painter.begin(&Writer))
        throw EWriteError(QStringLiteral("Der Bestellschein kann nicht erstellt werden."));
    // Set after the counting pass on purpose: NewPage asks FWriter for a page, and during counting
    // that pointer is null, so no blank pages get into the PDF.
    FWriter = &Writer;
    FPainter = &Painter;
    try {
        Build(Total);
    } catch (...) {
        // The painter must stop before the writer is destroyed, and the two members must not
        // outlive the locals they point to.
        Painter.end();
        FWriter = nullptr;
        FPainter = nullptr;
        throw;
    }
    // Ending the painter finishes the PDF, so the buffer is closed after it and the result checked
    // last.
    const bool Ended = Painter.end();
    FWriter = nullptr;
    FPainter = nullptr;
    Buffer.close();
    // Page numbers were printed with the first pass's total. If drawing needed another number of
    // pages, "Seite n von m" would be wrong, so the sheet is rejected.
    if (!Ended || FStream.isEmpty() || FPageCount != Total)
        throw EWriteError(QStringLiteral("Der Bestellschein kann nicht erstellt werden."));
}

TOrderForm::~TOrderForm() = default;

void TOrderForm::SaveToFile(const QString& AFileName) const
{
    // QSaveFile writes to a temporary file first, so a failed save leaves an earlier file of this
    // name as it was.
    QSaveFile File(AFileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(Exception::Fmt(QStringLiteral("Datei \"%s\" kann nicht erstellt werden.\r\n%s"),
                                           AFileName, SysErrorText(File.errorString())));
    QString Reason;
    if (!RtlSaveFile::Save(File, FStream, &Reason))
        throw EWriteError(Exception::Fmt(QStringLiteral("Fehler beim Schreiben der Datei \"%s\".\r\n%s"), AFileName, Reason));
}

bool TOrderForm::PrintToDevice(const QString& ADevice) const
{
    QPrinter Printer(QPrinter::HighResolution);
    // An empty or unknown device name leaves the printer QPrinter chose by itself.
    if (!ADevice.isEmpty() && !QPrinterInfo::printerInfo(ADevice).isNull())
        Printer.setPrinterName(ADevice);
    Printer.setDocName(QStringLiteral("Fotavex Laborbestellung - %1 /%2").arg(FData.ProjectNr).arg(FData.Revision));
    // A set FOnPrinterSetup takes the place of the dialog. Its false, like a cancelled dialog,
    // makes this method return false, while a failed print throws.
    const bool Accepted = FOnPrinterSetup ? FOnPrinterSetup(Printer) : [&Printer] {
        QPrintDialog Dialog(&Printer);
        // the whole sheet goes to the lab's production: no page range
        Dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        return Dialog.exec() == QDialog::Accepted;
    }();
    if (!Accepted)
        return false;
    QString Error;
    // Prints the finished bytes, the same ones SaveToFile writes, instead of laying the sheet out
    // again.
    if (!Platform::PrintPdf(FStream, Printer, &Error))
        throw EOSError(QStringLiteral("Der Bestellschein kann nicht gedruckt werden.\r\n%1").arg(Error));
    return true;
}

void TOrderForm::Build(int ATotalPages)
{
    // Resets the page state, so that the second pass starts exactly as the first did. FY is set in
    // DrawBody.
    FTotalPages = ATotalPages;
    FPageCount = 0;
    FFirstPage = true;
    NewPage();
    DrawBody();
}

// ------------------------------------------------------------ primitives
void TOrderForm::Text(double AX, double AY, const QString& AText, const QFont& AFont)
{
    if (!FPainter || AText.isEmpty())
        return;
    FPainter->setFont(AFont);
    FPainter->setPen(Qt::black);
    // AY is the top of the line, but drawText wants the baseline, hence the ascent. The measure
    // comes from FMeasure, as in the line breaking.
    FPainter->drawText(QPointF(Dev(AX), Dev(AY)) + QPointF(0, Metrics(AFont, FMeasure).ascent()), AText);
}

int TOrderForm::WholeText(double AX, double AY, double AStep, const QString& AText, double ASizeMM, bool ABold,
                          const std::function<double(int)>& AWidth)
{
    // Zero lines for an empty text; callers that still need a line's height take the maximum with
    // 1.
    if (AText.isEmpty())
        return 0;
    // Pieces end after a blank, a hyphen or a slash: there a line may break.
    QStringList Pieces;
    QString Piece;
    // The separator stays with the piece before it: "Karl-Heinz Meyer" becomes "Karl-", "Heinz "
    // and "Meyer".
    for (const QChar C : AText) {
        Piece += C;
        if (C == u' ' || C == u'-' || C == u'/') {
            Pieces << Piece;
            Piece.clear();
        }
    }
    if (!Piece.isEmpty())
        Pieces << Piece;
    const auto Fits = [this](const QString& AText, const QFont& AFont, double AWidthMM) {
        return Metrics(AFont, FMeasure).horizontalAdvance(AText) <= Dev(AWidthMM);
    };
    // the largest size down to 3 mm in which every piece fits a line
    double Size = ASizeMM;
    for (; Size > 3; Size -= 0.5) {
        const QFont& F = MakeFont(Size, ABold);
        if (std::all_of(Pieces.begin(), Pieces.end(), [&](const QString& P) { return Fits(P.trimmed(), F, AWidth(0)); }))
            break;
    }
    const QFont& F = MakeFont(std::max(Size, 3.0), ABold);
    QStringList Lines;
    QString Line;
    // The width is asked for the line being filled, numbered by the lines already finished,
    // because lines further down may be longer.
    const auto Width = [&] { return AWidth(int(Lines.size())); };
    for (const QString& P : Pieces) {
        if (Fits((Line + P).trimmed(), F, Width())) {
            Line += P;
            continue;
        }
        if (!Line.trimmed().isEmpty()) {
            Lines << Line.trimmed();
            Line.clear();
        }
        // a piece wider than a whole line even so: broken by characters
        for (const QChar C : P) {
            // A piece that merely did not fit behind the previous ones also passes through here,
            // and stays whole if the fresh line holds it. A line takes at least one character
            // however narrow it is, so the loop cannot produce empty lines, and a surrogate pair
            // is not split.
            if (!Line.isEmpty() && !Fits((Line + C).trimmed(), F, Width()) &&
                !(C.isLowSurrogate() && Line.back().isHighSurrogate())) {
                Lines << Line.trimmed();
                Line.clear();
            }
            Line += C;
        }
    }
    if (!Line.trimmed().isEmpty())
        Lines << Line.trimmed();
    for (int i = 0; i < Lines.size(); ++i)
        Text(AX, AY + i * AStep, Lines[i], F);
    // The count is the same with and without a painter; callers move FY by it, so both passes stay
    // in step.
    return int(Lines.size());
}

void TOrderForm::BoxText(double AX1, double AY1, double AX2, double AY2, const QString& AText, const QFont& AFont)
{
    if (!FPainter || AText.isEmpty())
        return;
    const QFontMetricsF& M = Metrics(AFont, FMeasure);
    const double Width = Dev(AX2) - Dev(AX1);
    QString T = AText;
    if (M.horizontalAdvance(T) > Width) {
        // the longest beginning that fits, cut by characters
        int Lo = 0, Hi = int(T.size());
        while (Lo < Hi) {
            // Halving between Lo, a length that fits, and Hi, the largest still possible. With 10
            // characters of which 6 fit, it tries 5, 8, 6 and 7 and ends at 6. Rounding up
            // matters: at Lo 6 and Hi 7, rounding down would try 6 for ever.
            const int Mid = (Lo + Hi + 1) / 2;
            if (M.horizontalAdvance(T.left(Mid)) <= Width)
                Lo = Mid;
            else
                Hi = Mid - 1;
        }
        // A cut between the halves of a surrogate pair gives up the first half too.
        if (Lo > 0 && T[Lo - 1].isHighSurrogate())
            --Lo;
        T.truncate(Lo);
    }
    FPainter->setFont(AFont);
    FPainter->setPen(Qt::black);
    (void)AY2;   // the cut text is one line from the box's top left
    FPainter->drawText(QPointF(Dev(AX1), Dev(AY1) + M.ascent()), T);
}

void TOrderForm::Line(double AX1, double AY1, double AX2, double AY2, double APenMM, bool ADotted)
{
    if (!FPainter)
        return;
    // widths in whole points as the sheet always had them; 0 is the thinnest line
    QPen Pen(Qt::black);
    // Points are turned into device units: 0.3 mm is 1 point, and that is 1200 / 72, about 16.7
    // units.
    Pen.setWidthF(MMToPoints(APenMM) * Dpi / 72.0);
    if (ADotted)
        Pen.setStyle(Qt::DotLine);
    FPainter->setPen(Pen);
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawLine(QPointF(Dev(AX1), Dev(AY1)), QPointF(Dev(AX2), Dev(AY2)));
}

// Reaching the band's end exactly still counts as room: at FY 227 a height of 5 fits, at 227.5 it
// does not.
bool TOrderForm::BodyHasRoom(double AHeight) const { return FY + AHeight <= BodyH; }

// ----------------------------------------------------------------- pages
void TOrderForm::NewPage()
{
    // The writer starts out with its first page, so asking for one there would put a blank sheet
    // in front.
    if (!FFirstPage && FWriter)
        FWriter->newPage();
    FFirstPage = false;
    // Counted before the footer is drawn, which prints this number. It also runs without a
    // painter, and that makes the counting pass work.
    ++FPageCount;
    DrawHeaderFooter();
}

void TOrderForm::DrawHeaderFooter()
{
    if (!FPainter)
        return;
    // Header and footer each move the origin to their own band; save and restore give the caller
    // its transform back.
    FPainter->save();
    FPainter->resetTransform();
    FPainter->translate(Dev(MarginLeft), Dev(MarginTop));
    // Makes the PDF store the logos without JPEG compression, which would blur their edges.
    FPainter->setRenderHint(QPainter::LosslessImageRendering);
    auto Logo = [this](const QImage& AImage, double AX, double AY, double AHeight) {
        if (AImage.isNull() || AImage.height() == 0)
            return;
        // The width follows from the picture's proportions, rounded to whole millimetres.
        const double W = std::nearbyint(AHeight * AImage.width() / AImage.height());
        FPainter->drawImage(QRectF(Dev(AX), Dev(AY), Dev(W), Dev(AHeight)), AImage);
    };
    Logo(FData.LabLogo, 0, 0, 20);
    Logo(FData.ProductLogo, 90, 5, 10);
    if (FData.BarcodeProject)
        Text(90, 16, QStringLiteral("Barcode - Auftrag"), MakeFont(6, true));
    Text(0, 25, QStringLiteral("Digitale Bildbestellung"), MakeFont(9, true));
    Text(124, 25, DateText(FData.Today), MakeFont(9, true));
    FPainter->restore();

    FPainter->save();
    FPainter->resetTransform();
    FPainter->translate(Dev(MarginLeft), Dev(FooterTop));
    QString Footer = QStringLiteral("Digitale Bildbestellung für das Fotolabor • V") + FData.VersionText;
    if (!FData.SystemName.isEmpty())
        Footer += QStringLiteral(" • ") + FData.SystemName;
    Text(0, 0, Footer, MakeFont(3));
    Text(FooterPageX, 0, QStringLiteral("Seite %1 von %2").arg(FPageCount).arg(FTotalPages), MakeFont(3));
    FPainter->restore();
}

// ------------------------------------------------------------------ body
// The body is drawn in its band's coordinates; the painter is moved there
// around each drawing call by DrawBody's transform.
void TOrderForm::ToBody()
{
    if (FPainter) {
        // Reset first, because translate adds to the transform in force; a repeated call would
        // otherwise push the body further down. Afterwards y 0 is 50 mm below the sheet's top.
        FPainter->resetTransform();
        FPainter->translate(Dev(MarginLeft), Dev(BodyTop));
    }
}

void TOrderForm::NewBodyPage(double AY)
{
    // The order counts: NewPage draws header and footer in their own coordinates, then the painter
    // is moved to the body, and FY starts at AY there.
    NewPage();
    ToBody();
    FY = AY;
}

void TOrderForm::DrawBody()
{
    // Draws the right column first, because its lower end decides how wide the values on the left
    // may be. The parts below then follow one another through FY.
    ToBody();
    const QFont Label = MakeFont(4), Service = MakeFont(5, true);

    // the lab services this run offers, crossed when ordered
    double Y = 4;
    // A service that is not offered takes no space, as Y moves on for offered ones alone. Three
    // boxes start at 4, 12 and 20 mm, and the last ends at 26, just above the order's kind at 28.
    auto ServiceBox = [&](bool AEnabled, bool AOrdered, const QString& AText) {
        if (!AEnabled)
            return;
        if (FPainter) {
            QPen Pen(Qt::black);
            Pen.setWidthF(MMToPoints(1) * Dpi / 72.0);
            FPainter->setPen(Pen);
            FPainter->setBrush(Qt::NoBrush);
            FPainter->drawRect(QRectF(Dev(RightColumnX), Dev(Y), Dev(6), Dev(6)));
            if (AOrdered) {
                FPainter->drawLine(QPointF(Dev(RightColumnX + 1), Dev(Y + 1)), QPointF(Dev(RightColumnX + 5), Dev(Y + 5)));
                FPainter->drawLine(QPointF(Dev(RightColumnX + 1), Dev(Y + 5)), QPointF(Dev(RightColumnX + 5), Dev(Y + 1)));
            }
        }
        Text(RightColumnX + 8, Y, AText, Service);
        Y += 8;
    };
    ServiceBox(FData.LabCorrectionEnabled, FData.LabCorrection, QStringLiteral("Korrekturservice"));
    ServiceBox(FData.LabRetuscheEnabled, FData.LabRetusche, QStringLiteral("Retuscheservice"));
    ServiceBox(FData.LabFreistellenEnabled, FData.LabFreistellen, QStringLiteral("Freistellen Service"));

    QString Kind = QStringLiteral("Komplettauftrag");
    // The index counts from 0, so index 0 of 3 reads "1. von 3 Teilaufträgen"; -1 stands for the
    // partial orders together and reads "3 Teilaufträge".
    if (FData.Teilauftrag)
        Kind = FData.TeilauftragIndex == -1
                   ? QStringLiteral("%1 Teilaufträge").arg(FData.AnzahlTeilauftraege)
                   : QStringLiteral("%1. von %2 Teilaufträgen").arg(FData.TeilauftragIndex + 1).arg(FData.AnzahlTeilauftraege);
    Text(RightColumnX, 28, Kind, Service);
    // Lower end of the right column: 33 mm, or 41 mm when the shop line is there.
    double RightEnd = 28 + 5;
    QString Shop;
    if (FData.OrderKind == TOrderKind::okOnlineShopProof)
        Shop = QStringLiteral("Online-Shop");
    else if (FData.OrderKind == TOrderKind::okOnlineShopKennwortkarte)
        Shop = QStringLiteral("Bildupload");
    if (!Shop.isEmpty()) {
        Text(RightColumnX, 36, Shop, Service);
        RightEnd = 36 + 5;
    }

    // A value beside the right column ends before it, so that a long name
    // never runs over the services or the kind the lab must read; the lab
    // reads a name or an address whole, so a long one goes on in the next
    // line.
    FY = 4;
    const double TableRight = FCols->Rights[size_t(FCols->idxStkueck)];
    auto Info = [&](const QString& ALabel, const QString& AValue, bool AAlways) {
        if (!AAlways && AValue.isEmpty())
            return;
        Text(0, FY, ALabel, Label);
        const double Top = FY;
        const int Lines = WholeText(34, Top, 5, AValue, 4, true, [&](int ALine) {
            // Width left after the label's 34 mm. With RightEnd 33, a value starting at 29 has 88
            // mm in its first line; its second starts at 34, below the column, and has 146 mm.
            return (Top + 5 * ALine < RightEnd ? RightColumnX - ColumnGap : TableRight) - 34;
        });
        // An empty value that is shown anyway still uses up one line.
        FY += 5 * std::max(1, Lines);
    };
    Info(QStringLiteral("Projekt:"), FData.ProjectNr, true);
    Info(QStringLiteral("Revision:"), QString::number(FData.Revision), true);
    Info(QStringLiteral("Fotografen-ID:"), QStringLiteral("%1:%2").arg(FData.LabID).arg(FData.DeviceID), true);
    Info(QStringLiteral("Name:"), FData.Name, false);
    Info(QStringLiteral("Straße Nr.:"), FData.Street, false);
    // Trimmed, so that the two joining blanks alone do not count as a value when both parts are
    // empty.
    Info(QStringLiteral("PLZ Ort:"), (FData.PostalCode + QStringLiteral("  ") + FData.City).trimmed(), false);
    Info(QStringLiteral("Tel:"), FData.Phone, false);
    Info(QStringLiteral("Fax:"), FData.Fax, false);
    Info(QStringLiteral("Handy:"), FData.Mobile, false);
    FY += 3;
    Info(QStringLiteral("Auftrags Nr."), FData.ANr, false);
    Info(QStringLiteral("Kunden Nr."), FData.KNr, false);
    // A number below 1 counts as not given, and the line is left out.
    Info(QStringLiteral("Kolvar Kunden Nr."), FData.PreferKdID >= 1 ? QString::number(FData.PreferKdID) : QString(),
         false);
    Info(QStringLiteral("Fotografen Nr."), FData.PhotographerID, false);
    Info(QStringLiteral("Fotografen Name"), FData.PhotographerName, false);
    FY += 10;
    // What spans the sheet's width starts below both columns, as far below
    // the lower one as below the project block: a short block (a project
    // with its name only) must not pull the table head over the kind.
    FY = std::max(FY, RightEnd + 10);

    if (FData.CDExtern) {
        Text(0, FY, QStringLiteral("Ausgabeordner:"), Label);
        FY += 5;
        // a folder's whole path, however deep it lies
        const auto Whole = [&](const QString& APath) {
            FY += 5 * std::max(1, WholeText(10, FY, 5, APath, 4, true, [&](int) { return TableRight - 10; }));
        };
        // Recorded folders are listed one by one. Without any, the output path stands in, with the
        // note that large orders are spread over further discs.
        if (!FData.CDList.isEmpty()) {
            for (const QString& Folder : FData.CDList)
                Whole(Folder);
        } else {
            Whole(FData.TempOutputPath);
            Text(10, FY, QStringLiteral("Hinweis: Bei sehr großen Aufträgen sind die Dateien auf weitere CDs verteilt."),
                 MakeFont(3, false, true));
            FY += 5;
        }
        FY += 10;
    }

    DrawProducts();
    DrawSchuldaten();
    DrawTextBlocks();
}

void TOrderForm::DrawTableHeader()
{
    const TColumns& C = *FCols;
    const QFont F = MakeFont(4);
    const double Right = C.Rights[size_t(C.idxStkueck)];
    if (FPainter) {
        FPainter->setFont(F);
        FPainter->setPen(Qt::black);
        auto Centred = [&](double ALeft, double ARight, double ATop, const QString& AText) {
            FPainter->drawText(QRectF(QPointF(Dev(ALeft), Dev(ATop)), QPointF(Dev(ARight), Dev(FY + 6))),
                               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, AText);
        };
        // This caption spans the first two columns, so the loops for the other captions and for
        // the separators begin at column 2, and no line cuts through it.
        Centred(C.Lefts[0], C.Rights[1], FY + 0.5, C.Captions[0]);
        for (int i = 2; i < C.Count; ++i)
            Centred(C.Lefts[size_t(i)], C.Rights[size_t(i)], FY + 0.5, C.Captions[i]);
        QPen Pen(Qt::black);
        Pen.setWidthF(MMToPoints(0.3) * Dpi / 72.0);
        FPainter->setPen(Pen);
        FPainter->setBrush(Qt::NoBrush);
        FPainter->drawRect(QRectF(QPointF(Dev(C.Lefts[0]), Dev(FY)), QPointF(Dev(Right), Dev(FY + 6))));
    }
    for (int i = 2; i < C.Count; ++i)
        Line(C.Lefts[size_t(i)], FY, C.Lefts[size_t(i)], FY + 6, 0.1);
    // The frame is 6 mm high and half a millimetre of air follows. This runs without a painter
    // too, or the counting pass would fit more rows on a page.
    FY += 6.5;
}

void TOrderForm::DrawRow(const QStringList& ACells, bool AGroupRow)
{
    const TColumns& C = *FCols;
    const QFont F = MakeFont(3.5);
    // Draws at FY without moving it; the caller adds the height. A group row has two cells, the
    // second reaching from the pose column to the table's right edge, so a long group name has
    // more room than a pose name.
    if (AGroupRow) {
        BoxText(C.Lefts[0] + 1, FY, C.Rights[0] - 1, FY + 5, ACells.value(0), F);
        BoxText(C.Lefts[1] + 1, FY, C.Rights[size_t(C.idxStkueck)] - 1, FY + 5, ACells.value(1), F);
    } else {
        for (int i = 0; i < C.Count; ++i)
            BoxText(C.Lefts[size_t(i)] + 1, FY, C.Rights[size_t(i)] - 1, FY + 5, ACells.value(i), F);
    }
}

void TOrderForm::DrawDescription(const QString& AText)
{
    const TColumns& C = *FCols;
    BoxText(C.Lefts[size_t(C.idxBeschr)] + 1, FY, C.Rights[size_t(C.idxBeschr)] - 1, FY + 3.25, AText,
            MakeFont(2.75));
}

void TOrderForm::DrawProducts()
{
    const TColumns& C = *FCols;
    const double Right = C.Rights[size_t(C.idxStkueck)];
    auto PageWithHeader = [this] {
        // Continues the table on a fresh page: the body starts at 4 mm, and after the repeated
        // head FY is 10.5.
        NewBodyPage(4);
        DrawTableHeader();
    };
    DrawTableHeader();
    for (const TOrderFormGroup& Group : FData.Groups) {
        bool GroupPrinted = false;
        for (const TOrderFormPose& Pose : Group.Poses) {
            bool PosePrinted = false;
            for (const TOrderFormCompilation& Comp : Pose.Compilations) {
                FY += 1;
                const QString Category = Comp.Kategorie.isEmpty() ? QStringLiteral("Standard") : Comp.Kategorie;
                bool First = true;
                for (const TOrderFormProduct& P : Comp.Products) {
                    FY += 1;
                    // A first check for a single 5 mm row, made before the group row is drawn;
                    // beyond 227 mm a new page begins.
                    if (FY > BodyH - 5)
                        PageWithHeader();
                    // Drawn with the group's first product, so a group without products gets no
                    // such row.
                    if (!GroupPrinted) {
                        DrawRow({QStringLiteral("Gruppe"), QStringLiteral(": ") + Group.Name}, true);
                        FY += 5;
                        GroupPrinted = true;
                    }
                    // bag printing counts per picture, or per print except for
                    // picture products (archive, picture base), which count pictures
                    const bool PerPicture = P.BagPrintMode == TBerechnungsMode::bmProBild ||
                                            P.GroupTyp == TProductTyp::ptArchiv ||
                                            P.GroupTyp == TProductTyp::ptPictbase;
                    const int32_t Pieces = PerPicture ? Comp.Pictures : Comp.Prints;

                    QStringList Lines;
                    for (const QString& D : P.Descriptions.mid(0, 4))
                        if (!D.isEmpty())
                            Lines << D;
                    // The price goes out with a decimal comma: 12.5 becomes "12,50 €". A price of
                    // 0 gives no line.
                    if (P.Kind == TProductKind::pkCash && Group.CashPrize > 0)
                        Lines << QStringLiteral("Preis = %1 €").arg(QString::number(Group.CashPrize, 'f', 2).replace(u'.', u','));
                    if (P.Kind == TProductKind::pkAusweis && Group.IDCardDate != 0)
                        Lines << QStringLiteral("gültig bis ") + DateText(Group.IDCardDate);
                    // Keeps a product and its description lines on one page. One line needs 4.25
                    // mm and is raised to the row's 5; five lines need 17.25, so the row must
                    // start no lower than 214.75.
                    const double Room = std::max(5.0, 1 + 3.25 * Lines.size());
                    if (FY > BodyH - Room)
                        PageWithHeader();

                    QStringList Cells(C.Count, QString());
                    // The pose's name appears at its first product; further down the category
                    // likewise appears at the first product of each compilation.
                    if (!PosePrinted) {
                        Cells[C.idxGruppe] = QStringLiteral("Pose");
                        Cells[C.idxPose] = QStringLiteral(": ") + Pose.Name;
                    }
                    if (First && C.idxKategorie >= 0)
                        Cells[C.idxKategorie] = Category;
                    Cells[C.idxProduktnr] = P.ProductText + QStringLiteral("  ") + P.BorderText;
                    Cells[C.idxAusarb] = P.ColorTypeText;
                    Cells[C.idxOberfl] = P.SurfaceText;
                    Cells[C.idxStkueck] = QString::number(Pieces);
                    DrawRow(Cells, false);
                    const double RowEnd = FY + 5;
                    double LineY = FY;
                    // DrawDescription draws at FY, so FY is lent to it for each line and put back.
                    // The first description stands level with the row, whose own cell in that
                    // column was left empty.
                    for (const QString& L : Lines) {
                        const double Keep = FY;
                        FY = LineY;
                        DrawDescription(L);
                        FY = Keep;
                        LineY += 3.25;
                    }
                    // The next row starts below whichever reaches lower: with one description that
                    // is the row's 5 mm, with two it is 2 * 3.25 + 1 = 7.5 mm.
                    FY = Lines.isEmpty() ? RowEnd : std::max(RowEnd, LineY + 1);
                    PosePrinted = true;
                    First = false;
                }
                Line(C.Rights[size_t(C.idxPose)], FY, Right, FY, 0.1, true);
            }
            Line(C.Lefts[0], FY, Right, FY, 0.1);
        }
        Line(C.Lefts[0], FY, Right, FY, 0.1);
        Line(C.Lefts[0], FY + 0.4, Right, FY + 0.4, 0.1);
    }
}

void TOrderForm::DrawSchuldaten()
{
    if (FData.SchuldatenIDs.empty())
        return;
    // 15 mm are the gap, the title and the first number, so the title does not stand alone at a
    // page's end.
    if (!BodyHasRoom(15))
        NewBodyPage(5);
    else
        FY += 5;
    Text(0, FY, QStringLiteral("Schuldaten"), MakeFont(4));
    FY += 5;
    for (int32_t ID : FData.SchuldatenIDs) {
        // a long list goes on over the next page instead of off the sheet
        if (!BodyHasRoom(5))
            NewBodyPage(5);
        // Padded with zeros to four digits, 7 as "0007"; longer numbers are printed in full.
        Text(10, FY, QStringLiteral("%1").arg(ID, 4, 10, QLatin1Char('0')), MakeFont(4));
        FY += 5;
    }
}

void TOrderForm::DrawTextBlock(const QString& ATitle, const QString& AText)
{
    // An empty text drops the title as well.
    if (AText.isEmpty())
        return;
    const QFont TitleFont = MakeFont(4), TextFont = MakeFont(4, false, false, true);
    FY += 5;
    // Asks for title and first line together, 5 mm each.
    if (!BodyHasRoom(10))
        NewBodyPage(5);
    Text(0, FY, ATitle, TitleFont);
    FY += 5;
    QString Normalized = AText;
    // The pair must be replaced first; taken singly, its two characters would give two line breaks
    // and so a blank line.
    Normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString& L : Normalized.split(u'\n')) {
        // Lines are cut after 70 characters, without regard to words or measured width.
        for (const QString& Piece : CutPieces(L, 70)) {
            if (!BodyHasRoom(5)) {
                NewBodyPage(5);
                // The title is repeated, so that the continued text can be recognised on the new
                // page.
                Text(0, FY, ATitle, TitleFont);
                FY += 5;
            }
            Text(8, FY, Piece, TextFont);
            FY += 5;
        }
    }
}

void TOrderForm::DrawTextBlocks()
{
    DrawTextBlock(QStringLiteral("Zusatzinformationen Kolvar Produktion:"), FData.OrderInfo1);
    DrawTextBlock(QStringLiteral("Zusatzinformationen Verwaltung:"), FData.OrderInfo2);
    const QString NoText = QStringLiteral("--- kein Text ---");
    auto Spiegel = [&](const QString& ATitle, const TSchulspiegelRec& ARec) {
        // Without a text and without a size there is nothing to tell the lab. A size alone still
        // gets a block, with the size in its title and the "kein Text" mark below.
        if (ARec.Mode != TGrpBildMode::gmYes && ARec.SizeTyp == TSizeTyp::stNone)
            return;
        QString Title = ATitle;
        if (ARec.SizeTyp == TSizeTyp::stVar)
            Title += QStringLiteral(" variable Größe");
        else if (ARec.SizeTyp == TSizeTyp::stFix)
            Title += QStringLiteral(" Größe %1 mm x %2 mm ").arg(ARec.Width, 0, 'f', 0).arg(ARec.Height, 0, 'f', 0);
        DrawTextBlock(Title, ARec.Mode == TGrpBildMode::gmYes ? ARec.Text : NoText);
    };
    if (FData.SchulspiegelAvailable)
        Spiegel(QStringLiteral("Schul- und Kindergartenspiegel:"), FData.Schulspiegel);
    if (FData.LehrerspiegelAvailable)
        Spiegel(QStringLiteral("Lehrer- und Erzieherspiegel:"), FData.Lehrerspiegel);
    if (FData.GrpBildAvailable) {
        // A declined text is stated in words so that it differs from a missing one; gmNone prints
        // nothing. With gmBorder the border's name goes into the title.
        switch (FData.GrpBildMode) {
        case TGrpBildMode::gmYes: DrawTextBlock(QStringLiteral("Gruppenbildtext:"), FData.GrpBildText); break;
        case TGrpBildMode::gmNo: DrawTextBlock(QStringLiteral("Gruppenbildtext:"), NoText); break;
        case TGrpBildMode::gmBorder:
            DrawTextBlock(QStringLiteral("Gruppenbildtext mit ") + FData.GrpBildBorder, FData.GrpBildText);
            break;
        case TGrpBildMode::gmNone: break;
        }
    }
    if (FData.KlassenspiegelAvailable)
        DrawTextBlock(QStringLiteral("Klassenspiegeltext:"), FData.KlassenspiegelText);
    // ColorText gives at least the three numbers, so this block appears whenever the colour is
    // available, black included.
    if (FData.SAWLayoutColorAvailable)
        DrawTextBlock(QStringLiteral("Schülerausweis Layout-Farbe:"), ColorText(FData.SAWLayoutColor, FData.ColorMap));
    if (FData.ZMLayoutColorAvailable)
        DrawTextBlock(QStringLiteral("Zeugnismappe Layout-Farbe:"), ColorText(FData.ZMLayoutColor, FData.ColorMap));
}
