/*
 * Guides the user through the details an order still needs before upload, one page per subject.
 * SkipDialog prepares the order and tells whether any page has something to ask; InitDialog then
 * hands the project to the frames, and ApplyDialog collects the entries. The page index is the
 * common key: visibility, side tabs, completion icons and explanations all use the same numbers
 * from 0 to 8. The side tabs only mirror the page control and do not navigate.
 */
#include "DLG/PrepareUploadDLG.h"

#include "Data/Project.h"
#include "Frame/AusweisListFRM.h"
#include "Frame/CashListFRM.h"
#include "Frame/GruppenbildTextFRM.h"
#include "Frame/KlassenspiegelFRM.h"
#include "Frame/LayoutColorFRM.h"
#include "Frame/SpecialCheckFRM.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "Platform/SideTabBar.h"
#include "QLib/QLib4/Common/QLGlyphs.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingSystem.h"
#include "Settings/XMLColorMap.h"

#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
const QString NextLine = QStringLiteral("Drücken Sie anschließend die \"Weiter\" Taste.");

struct TExplication {
    const char* Caption;
    QStringList Lines;
};

const TExplication& Explication(int AIndex)
{
    // The rows stand in page order, matching the Pages table in the constructor. The index is not
    // checked here; ShowPageExplication does that before calling. The table is built on the first
    // call.
    static const TExplication Table[TdlgPrepareUpload::PageCount] = {
        {"Preise der Cash Gruppen",
         {QStringLiteral("Für folgende Gruppen wurde das Produkt \"Cash\" zugewiesen"),
          QStringLiteral("Geben Sie bitte für jede Gruppe einen Preis ein."), NextLine}},
        {"Gültigkeitsdauer für Ausweise",
         {QStringLiteral("Für folgende Gruppen wurde das Produkt \"Ausweis\" zugewiesen"),
          QStringLiteral("Geben Sie Bitte für jede Gruppe eine Gültigkeitsdauer ein."), NextLine}},
        {"Schülerausweis",
         {QStringLiteral("Wählen Sie bitte eine Farbe für das gewünschte Layout aus."), QStringLiteral(" "), NextLine}},
        {"Zeugnismappe",
         {QStringLiteral("Wählen Sie bitte eine Farbe für das gewünschte Layout aus."), QStringLiteral(" "), NextLine}},
        {"Gruppenbild Text", {QStringLiteral("Geben Sie bitte den Gruppenbildtext ein."), QStringLiteral(" "), NextLine}},
        {"Schul- und Kindergartenspiegel", {QStringLiteral(" "), QStringLiteral(" "), NextLine}},
        {"Lehrer- und Erzieherspiegel", {QStringLiteral(" "), QStringLiteral(" "), NextLine}},
        {"Klassenspiegel",
         {QStringLiteral("Geben Sie bitten einen Klassenbildtext ein,"),
          QStringLiteral("und wählen Sie ggf. das Hintergrunbild für freies Design aus."), NextLine}},
        {"Prüfung der Bestellangaben",
         {QStringLiteral("Bitte prüfen Sie die Bestelldaten, und bestätigen "),
          QStringLiteral("deren Korrektheit für jede Gruppe einzeln."),
          QStringLiteral("Drücken Sie anschließend die \"OK\" Taste.")}},
    };
    return Table[AIndex];
}

// Both helpers return null while there is no application object, and callers have to allow for
// that.
const TSettingSystem* System() { return FotavexAppl ? FotavexAppl->SettingSystem() : nullptr; }
const TXMLColorMap* ColorMap() { return FotavexAppl ? FotavexAppl->XMLColorMap() : nullptr; }
}

TdlgPrepareUpload::TdlgPrepareUpload(QWidget* AOwner)
    : TQLAssistantDLG(AOwner)
{
    setObjectName(QStringLiteral("dlgPrepareUpload"));
    setWindowTitle(QStringLiteral("Upload Vorbereitung"));

    frmCashList1 = new TfrmCashList;
    frmAusweisList1 = new TfrmAusweisList;
    frmSAWLayoutColor = new TfrmLayoutColor;
    frmSAWLayoutColor->setObjectName(QStringLiteral("frmSAWLayoutColor"));
    frmZMLayoutColor = new TfrmLayoutColor;
    frmZMLayoutColor->setObjectName(QStringLiteral("frmZMLayoutColor"));
    frmGruppenbildText11 = new TfrmGruppenbildText1;
    // Two frames of one class serve two pages and differ only in the product kind they are given.
    frmGruppenbildText21 = new TfrmGruppenbildText2(TProductKind::pkSchulspiegel);
    frmGruppenbildText22 = new TfrmGruppenbildText2(TProductKind::pkLehrerspiegel);
    frmKlassenspiegel = new TfrmKlassenspiegel;
    frmSpecialCheck1 = new TfrmSpecialCheck;
    // The position in this table becomes the page index. Moving an entry means changing
    // IsPageVisible and the Explication table as well, and the loops that stop before page 8.
    const std::pair<const char*, TQLCustomFrame4*> Pages[PageCount] = {
        {"Cash Gruppen", frmCashList1},           {"Gültigkeitsdauer'", frmAusweisList1},
        {"Schülerausweis", frmSAWLayoutColor},   {"Zeugnissmappen", frmZMLayoutColor},
        {"Gruppenbild Text", frmGruppenbildText11}, {"Schulspiegel Text", frmGruppenbildText21},
        {"Lehrerspiegel Text", frmGruppenbildText22}, {"Klassenspiegel", frmKlassenspiegel},
        {"Bestätigung", frmSpecialCheck1}};

    // The tab set stands left of the pages, outside the page control.
    auto* Main = static_cast<QVBoxLayout*>(layout());
    // The position is noted before the page control is taken out, so the new row with tabs and
    // pages goes back to exactly the same place.
    const int At = Main->indexOf(dxPageControl1);
    Main->removeWidget(dxPageControl1);
    auto* Row = new QHBoxLayout;
    Row->setSpacing(0);
    AdvOfficeTabSet1 = new TSideTabBar(this);
    AdvOfficeTabSet1->setObjectName(QStringLiteral("AdvOfficeTabSet1"));
    AdvOfficeTabSet1->setExpanding(false);
    AdvOfficeTabSet1->setFocusPolicy(Qt::NoFocus);
    Row->addWidget(AdvOfficeTabSet1, 0, Qt::AlignTop);
    Row->addWidget(dxPageControl1, 1);
    Main->insertLayout(At, Row, 1);
    for (const auto& [Caption, PageFrame] : Pages) {
        const QString Text = QString::fromUtf8(Caption);
        // Page and tab are added in the same step, which keeps their indices equal.
        AddPage(Text, PageFrame);
        AdvOfficeTabSet1->addTab(Text);
    }
    // A click on a tab only puts the tab back on the current page.
    connect(AdvOfficeTabSet1, &QTabBar::currentChanged, this, [this](int) {
        AppExceptionHandler::Guarded([this] {
            // By the time the signal arrives the tab bar has already switched, so the index is set
            // back to the current page. The blocker keeps that correction from sending the signal
            // again. A page index below 0 means there is nothing to return to.
            const int Page = GetPageIndex();
            if (Page >= 0 && AdvOfficeTabSet1->currentIndex() != Page) {
                const QSignalBlocker Block(AdvOfficeTabSet1);
                AdvOfficeTabSet1->setCurrentIndex(Page);
            }
        });
    });
    resize(680, 475);
}

TdlgPrepareUpload::~TdlgPrepareUpload() = default;

TProject* TdlgPrepareUpload::Project() const
{
    // A project set on the dialog takes precedence over the one open in the application.
    if (FProject)
        return FProject;
    return FotavexAppl ? FotavexAppl->Project() : nullptr;
}

TQLCustomFrame4* TdlgPrepareUpload::Frame(int AIndex) const { return GetPageFrame(AIndex); }

bool TdlgPrepareUpload::IsPageVisible(int AIndex)
{
    // Without a project, none of the pages 0 to 7 is visible.
    const TProject* P = Project();
    const bool Labor = PrepareUpload::LaborApplMode();
    switch (AIndex) {
    // Prices and validity dates are not asked for in lab mode, even if the project has such
    // groups.
    case 0: return P && P->CashPrizeCount() > 0 && !Labor;
    case 1: return P && P->AusweisDateCount() > 0 && !Labor;
    // The colour pages also need the colour map, which InitDialog passes to their frames.
    case 2: return P && ColorMap() && P->IsSAWLayoutColorAvailable();
    case 3: return P && ColorMap() && P->IsZMLayoutColorAvailable();
    case 4: return P && System() && System()->GroupPictureEnabled() && P->IsGrpBildAvailable();
    case 5: return P && P->IsSchulspiegelAvailable();
    case 6: return P && P->IsLehrerspiegelAvailable();
    case 7: return P && P->IsKlassenspiegelAvailable();
    case 8: return false;
    default: return TQLAssistantDLG::IsPageVisible(AIndex);
    }
}

bool TdlgPrepareUpload::SkipDialog()
{
    TProject* P = Project();
    if (P) {
        const TStringList SAW(System() ? System()->SAWLayoutColorList() : QStringList());
        const TStringList ZM(System() ? System()->ZMLayoutColorList() : QStringList());
        // Asking whether the dialog can be skipped therefore changes the project too. The order is
        // prepared before the visibility checks, so they judge its prepared state. Without a
        // settings system the colour lists are empty.
        P->PrepareOrder(SAW, ZM);
    }
    // One visible page among the first eight is enough to require the dialog.
    for (int i = 0; i < 8; ++i)
        if (IsPageVisible(i))
            return false;
    return true;
}

void TdlgPrepareUpload::InitDialog()
{
    TQLAssistantDLG::InitDialog();
    // Fetched anew at each start, since the project may have changed since the last run. The
    // frames are given the result even when it is null.
    TProject* P = Project();
    frmCashList1->SetProject(P);
    frmAusweisList1->SetProject(P);
    frmGruppenbildText11->SetProject(P);
    frmGruppenbildText21->SetProject(P);
    frmGruppenbildText22->SetProject(P);
    frmKlassenspiegel->SetProject(P);
    frmSAWLayoutColor->SetColorMap(ColorMap());
    frmZMLayoutColor->SetColorMap(ColorMap());
    // Without a project the colour frames keep the choice they had.
    if (P) {
        frmSAWLayoutColor->SetLayoutColor(P->SAWLayoutColor());
        frmZMLayoutColor->SetLayoutColor(P->ZMLayoutColor());
    }
    resize(width(), 475);
}

void TdlgPrepareUpload::ApplyDialog()
{
    TQLAssistantDLG::ApplyDialog();
    // Done() closes the entries in the frames that were given the project. The two colour frames
    // know only a colour and the map, so their choice is copied to the project here.
    frmCashList1->Done();
    frmAusweisList1->Done();
    if (TProject* P = Project()) {
        P->SetSAWLayoutColor(frmSAWLayoutColor->LayoutColor());
        P->SetZMLayoutColor(frmZMLayoutColor->LayoutColor());
    }
    frmGruppenbildText11->Done();
    frmGruppenbildText21->Done();
    frmGruppenbildText22->Done();
    frmKlassenspiegel->Done();
}

void TdlgPrepareUpload::DoUpdateMain()
{
    TQLAssistantDLG::DoUpdateMain();
    // Loaded on the first update and then reused for all tabs and later updates.
    static const QIcon Complete = QLGlyphs::Icon(QStringLiteral("OK"));
    for (int i = 0; i < PageCount; ++i) {
        AdvOfficeTabSet1->setTabVisible(i, IsPageVisible(i));
        if (i < 8)
            AdvOfficeTabSet1->setTabIcon(i, Frame(i)->Check() ? Complete : QIcon());
    }
}

void TdlgPrepareUpload::UpdateButtons()
{
    TQLAssistantDLG::UpdateButtons();
    const int Page = GetPageIndex();
    ShowPageExplication(Page);
    if (Page >= 0 && Page < PageCount) {
        // The page leads and the tab follows. With signals blocked, this move does not run the
        // handler that answers clicks.
        const QSignalBlocker Block(AdvOfficeTabSet1);
        AdvOfficeTabSet1->setCurrentIndex(Page);
    }
}

void TdlgPrepareUpload::ShowPageExplication(int AIndex)
{
    if (AIndex < 0 || AIndex >= PageCount)
        return;
    // Pages 0 to 6 return to the standard height, which undoes any enlargement. The later pages
    // keep the height the dialog has at that moment.
    if (AIndex <= 6)
        resize(width(), 475);
    const TExplication& E = Explication(AIndex);
    ShowExplication(QString::fromUtf8(E.Caption), E.Lines);
}
