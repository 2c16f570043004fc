/*
 * Runs the order page: the project tree on the left, the compilations of the product data beside
 * it, and the products of the focused compilation, under a caption that reports whether the data
 * is valid. Handlers change the project and then request refresh steps with Upd; the steps run in
 * the order in which the constructor registers them. They share FCurProdData, FCurDataObject and
 * FCurProdCollect, bare pointers into the project that must be reset before their objects go.
 * FEditMode switches between assigning compilations to nodes and editing the compilations
 * themselves.
 */
#include "Frame/OrderFRM.h"

#include "DLG/AddProdDataTemplateDLG.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/OrderActivatedDLG.h"
#include "DLG/OrderAssistantDLG.h"
#include "DLG/OrderInfoDLG.h"
#include "DLG/OrderPasswordDLG.h"
#include "DLG/PrepareUploadDLG.h"
#include "DLG/Thumbnail400DLG.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/QSTreeList.h"
#include "Frame/ProductDataPaint.h"
#include "Frame/QSTreeView.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ElidedCaption.h"
#include "Platform/HTMLLabel.h"
#include "Platform/LabelMarkup.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include "Settings/FotavexApplication.h"
#include "Settings/SettingExtensions.h"
#include "Settings/SettingLab.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using AppExceptionHandler::Guarded;

namespace {
constexpr int KTreeWidth = 300;
constexpr int KCollectRowHeight = 32;
constexpr int KPreviewLineHeight = 14;
// Column numbers of two different models: KColCount belongs to the compilation list, the KTreeCol
// values to the project tree. They are logical indices and stay valid when a tree column is moved
// on screen.
constexpr int KColCount = 1;
constexpr int KTreeColCount = 1;
constexpr int KTreeColFreistellen = 2;
const QColor clNavy(0, 0, 128);

// Dereferences without a test, so code that can run without the application, such as Project() and
// the destructor, checks FotavexAppl first.
TFotavexApplication& Appl() { return *FotavexAppl; }

using OrderFRM::Tahoma;

// The page's own bracket: the pass runs when the outermost one closes, and
// an error of the pass must not meet an exception already on its way.
class TPageBracket {
public:
    explicit TPageBracket(TfrmOrder& APage) : FPage(APage) { FPage.BeginUpdate(); }
    ~TPageBracket() noexcept
    {
        try {
            FPage.EndUpdate();
        } catch (...) {
            AppExceptionHandler::HandleCurrent();
        }
    }
    TPageBracket(const TPageBracket&) = delete;
    TPageBracket& operator=(const TPageBracket&) = delete;

private:
    TfrmOrder& FPage;
};

// The six looks of a compilation box.
void PaintStateImage(QPainter& APainter, const QRect& ABox, int AIndex, const QWidget* AWidget)
{
    // A row without a box carries -1.
    if (AIndex < 0)
        return;
    QStyleOptionButton O;
    O.rect = ABox;
    O.state = QStyle::State_Enabled;
    switch (AIndex) {
    case 0: O.state |= QStyle::State_Off; break;
    case 1: O.state |= QStyle::State_On; break;
    case 2: O.state = QStyle::State_Off; break;   // no state: a box that takes no part
    case 3: O.state |= QStyle::State_NoChange; break;
    // Images 4 and 5 are the pressed looks of an empty and a ticked box; the mouse handlers reach
    // them as 5 minus the tracked state.
    case 4: O.state |= QStyle::State_Off | QStyle::State_Sunken; break;
    default: O.state |= QStyle::State_On | QStyle::State_Sunken; break;
    }
    QStyle* S = AWidget ? AWidget->style() : QApplication::style();
    S->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, &APainter, AWidget);
}

// The compilation rows: box, bold navy name and up to five preview lines.
class TProdCollectDelegate : public TElidingDelegate {
public:
    using TElidingDelegate::TElidingDelegate;

    // Each text of a row with its box and font, as painted.
    struct TRowText {
        QRect Box;
        QFont Font;
        QString Text;
        int Align;
    };
    // Gives paint and CutTexts the same boxes and fonts, so a text counts as cut exactly when it
    // is painted shortened. The first entry is the name or the count. Preview lines follow
    // directly below the 32 pixel head: for a row starting at 100 they begin at 132, 146 and so
    // on.
    static std::vector<TRowText> RowTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex)
    {
        const QRect Row(AOption.rect.left(), AOption.rect.top(), AOption.rect.width(), KCollectRowHeight);
        std::vector<TRowText> Texts;
        if (AIndex.column() == 0) {
            Texts.push_back({Row.adjusted(26, 0, -2, 0), Tahoma(9, true), AIndex.data(Qt::DisplayRole).toString(),
                             Qt::AlignLeft});
            const QStringList Lines = PreviewLines(AIndex);
            for (int i = 0; i < Lines.size(); ++i)
                Texts.push_back({QRect(Row.left() + 20, Row.bottom() + 1 + i * KPreviewLineHeight,
                                       std::max(0, AOption.rect.width() - 22), KPreviewLineHeight),
                                 Tahoma(8), Lines[i], Qt::AlignLeft});
        } else {
            Texts.push_back({Row.adjusted(2, 0, -4, 0), Tahoma(9, true), AIndex.data(Qt::DisplayRole).toString(),
                             Qt::AlignRight});
        }
        return Texts;
    }
    // Returns the full wording of each text that does not fit its box, not the shortened one.
    QStringList CutTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QStringList Cut;
        for (const TRowText& T : RowTexts(AOption, AIndex))
            if (Platform::ElideText(T.Text, QFontMetrics(T.Font), T.Box.width()) != T.Text)
                Cut << T.Text;
        return Cut;
    }

    // Reads the preview from column 0 whichever column is asked, so both cells of a row get the
    // same height. Trailing line breaks are removed and a blank text counts as no preview. Line
    // six and later are dropped.
    static QStringList PreviewLines(const QModelIndex& AIndex)
    {
        QString Text = AIndex.siblingAtColumn(0).data(TfrmOrder::PreviewRole).toString();
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (Text.endsWith(u'\n'))
            Text.chop(1);
        if (Text.trimmed().isEmpty())
            return {};
        return Text.split(u'\n').mid(0, 5);
    }
    // The height grows with the preview: "Leere Bezeichnung: " followed by a line with a single
    // blank makes two lines, hence 32 + 2 * 14 = 60 pixels. A changed preview therefore needs a
    // new layout of the rows, which the row steps start.
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QSize S = QStyledItemDelegate::sizeHint(AOption, AIndex);
        S.setHeight(KCollectRowHeight + int(PreviewLines(AIndex).size()) * KPreviewLineHeight);
        return S;
    }
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QStyleOptionViewItem O(AOption);
        initStyleOption(&O, AIndex);
        const QWidget* W = O.widget;
        QStyle* S = W ? W->style() : QApplication::style();
        const bool Selected = O.state & QStyle::State_Selected;
        const bool Enabled = AIndex.flags() & Qt::ItemIsEnabled;
        const bool Focused = W && W->hasFocus();
        // The style draws only the row's panel; the texts are painted below with their own fonts,
        // boxes and shortening.
        O.text.clear();
        S->drawPrimitive(QStyle::PE_PanelItemViewItem, &O, APainter, W);
        QColor TextColor = O.palette.color(QPalette::Text);
        if (Selected && !Focused)
            TextColor = O.palette.color(QPalette::HighlightedText);
        // Tested last, so the disabled colour wins over the selection colour.
        if (!Enabled)
            TextColor = O.palette.color(QPalette::Disabled, QPalette::Text);
        APainter->save();
        const QRect Row(O.rect.left(), O.rect.top(), O.rect.width(), KCollectRowHeight);
        if (AIndex.column() == 0) {
            const int Image = AIndex.data(TfrmOrder::StateImageRole).toInt();
            PaintStateImage(*APainter, QRect(Row.left() + 4, Row.top() + 8, 16, 16), Image, W);
        }
        // The name (and the count) in bold navy, the preview lines below
        // in the row's text colour.
        const QColor Bold = Enabled && !(Selected && !Focused) ? clNavy : TextColor;
        bool First = true;
        // The texts are built from the same row area that sizeHint reserved. Only the first one,
        // the name or the count, takes the bold colour.
        for (const TRowText& T : RowTexts(O, AIndex)) {
            APainter->setFont(T.Font);
            APainter->setPen(First ? Bold : TextColor);
            First = false;
            APainter->drawText(T.Box, Qt::AlignVCenter | T.Align | Qt::TextSingleLine,
                               Platform::ElideText(T.Text, QFontMetrics(T.Font), T.Box.width()));
        }
        APainter->restore();
    }
};
}

// ---------------------------------------------------------------- texts

namespace OrderFRM {
// The numbers are the image indices that PaintStateImage draws. A value outside the four states
// gives -1, which paints no box.
int StateImageOf(TOrderState AState)
{
    switch (AState) {
    case TOrderState::os_Unchecked: return 0;
    case TOrderState::os_Checked: return 1;
    case TOrderState::os_None: return 2;
    case TOrderState::os_Grayed: return 3;
    }
    return -1;
}

// Turns a validation result into the preview below a compilation's name. AOrderMessage counts only
// for a valid compilation and may be empty, which leaves the row without preview lines. The advice
// on how to repair an entry appears in edit mode; otherwise a single blank takes its place.
// Results without a case of their own get the general text at the end.
QString ProdCollectPreview(TValidateResult AResult, bool AEditMode, const QString& AOrderMessage)
{
    const auto Either = [AEditMode](const QString& AEdit) { return AEditMode ? AEdit : QStringLiteral(" "); };
    switch (AResult) {
    case TValidateResult::vrOK: return AOrderMessage;
    case TValidateResult::vrChildError:
        return QStringLiteral("fehlerhafte Einträge: \r\n") +
               Either(QStringLiteral(
                   "Löschen Sie bitte die rot markierten Einträge, und legen Sie diese erneut an.\r\n\r\n"));
    case TValidateResult::vrEmptyProdCollect: return QStringLiteral("leere Produktzusammenstellung: ");
    case TValidateResult::vrEmptyProdCollectName:
        return QStringLiteral("Leere Bezeichnung: \r\n") +
               Either(QStringLiteral("Geben Sie der Produktzusammenstellung eine eindeutige Bezeichnung.\r\n\r\n"));
    case TValidateResult::vrSameProdCollectName:
        return QStringLiteral("Doppelte Bezeichnung: \r\n") +
               Either(QStringLiteral("Geben Sie der Produktzusammenstellung eine eindeutige Bezeichnung.\r\n\r\n"));
    case TValidateResult::vrFreistellenWithoutProduct:
        return QStringLiteral("Freistellen Produkte müssen mit mindestens einem weiteren Produkt kombiniert werden.");
    default: break;
    }
    return QStringLiteral("Unbekannter Fehler: \r\nBitte korrigieren Sie alle angegebenen Fehler.");
}

// Picks the title, the body lines and the gradient colours for the page's caption: grey for valid
// data, yellow for a child warning or empty product data, red for everything else. Apart from vrOK
// the lines are indented to leave room for the warning image. Outside edit mode the general
// warning also tells how to get into it.
TCaptionHint CaptionHint(TValidateResult AResult, bool AEditMode)
{
    struct TText {
        QString Title;
        QStringList Body;
    };
    const TText Warning{QStringLiteral("Fehler in der Produktzusammenstellung!"),
                        AEditMode ? QStringList{QStringLiteral("Bitte korrigieren Sie alle angegebenen Fehler.")}
                                  : QStringList{QStringLiteral("aktivieren Sie den Bearbeitungsmodus mit der Taste "
                                                               "\"Bearbeiten\","),
                                                QStringLiteral("und korrigieren alle angegebenen Fehler.")}};
    TText T;
    TCaptionHint R;
    bool Indented = true;
    switch (AResult) {
    case TValidateResult::vrOK:
        Indented = false;
        T = AEditMode ? TText{QStringLiteral("Produktzusammenstellung bearbeiten"),
                              {QStringLiteral("Füllen Sie die aktuelle Produktzusammenstellung mit Produkten,"),
                               QStringLiteral("indem Sie Einträge aus der Produktauswahl in die Produktliste ziehen.")}}
                      : TText{QStringLiteral("Bestellung ausfüllen"),
                              {QStringLiteral("Wählen Sie die gewünschte Gruppe bzw. Pose auf der linken Seite aus,"),
                               QStringLiteral("und aktivieren Sie die Kontrollkästchen der gewünschten "
                                              "Produktzusammenstellungen.")}};
        R.Color = qRgb(0xED, 0xEA, 0xE7);
        R.ColorTo = qRgb(0xB4, 0xAE, 0xA0);
        break;
    case TValidateResult::vrChildWarning:
        T = Warning;
        R.Color = qRgb(0xFF, 0xFB, 0xEC);
        R.ColorTo = qRgb(0xFF, 0xEF, 0xBF);
        break;
    // Yellow in both modes, but only edit mode gets the advice to create a compilation; otherwise
    // the general warning is shown, which first leads to the edit button.
    case TValidateResult::vrEmptyProdData:
        T = AEditMode ? TText{QStringLiteral("keine Produktzusammenstellung"),
                              {QStringLiteral("Erstellen Sie Bitte eine oder mehrere Produktzusammenstellungen."),
                               QStringLiteral("Betätigen Sie dazu die Taste \"Neu\" im Bereich "
                                              "Produktzusammenstellung.")}}
                      : Warning;
        R.Color = qRgb(0xFF, 0xFB, 0xEC);
        R.ColorTo = qRgb(0xFF, 0xEF, 0xBF);
        break;
    default:
        T = Warning;
        R.Color = qRgb(0xFF, 0xEC, 0xEC);
        R.ColorTo = qRgb(0xFF, 0xA6, 0xA6);
        break;
    }
    R.Title = T.Title;
    R.Body = T.Body;
    R.Indented = Indented;
    // A negative width asks for the markup without any shortening; FitCaption later builds it
    // again for the real width.
    R.Markup = CaptionHintMarkup(R, -1);
    return R;
}

// Builds the caption's markup with each line shortened to the room it has. With a width of 400 an
// indented hint leaves 400 - 30 - 2 = 368 pixels per line, a plain one 398. A width too small
// gives 0 rather than a negative room, since a negative value means no limit. AShortened may be
// null.
QString CaptionHintMarkup(const TCaptionHint& AHint, int AWidth, bool* AShortened)
{
    // Room of the indented lines after the warning image; two pixels spare
    // for the rounding of the document's layout against the font metrics.
    const int Room = AWidth < 0 ? -1 : std::max(0, AWidth - (AHint.Indented ? 30 : 0) - 2);
    bool Shortened = false;
    const auto Fit = [&](const QString& ALine, const QFont& AFont) {
        if (Room < 0)
            return ALine;
        // Measured with the same fonts and sizes that the markup names. Shortening comes before
        // escaping: cutting an escaped text could split an entity, and its width would be measured
        // wrongly.
        const QString Elided = QFontMetrics(AFont).elidedText(ALine, Qt::ElideRight, Room);
        Shortened = Shortened || Elided != ALine;
        return Elided;
    };
    const QFont TitleFont = Tahoma(10, true);
    const QFont BodyFont = Tahoma(8);

    const QString Ind = AHint.Indented ? QStringLiteral("<IND x=\"30\">") : QString();
    QString M = AHint.Indented ? QStringLiteral("<IMG src=\"idx:0\">") : QString();
    M += Ind + QStringLiteral("<FONT face=\"Tahoma\" size=\"10\" color=\"#0000EF\"><B><U>") +
         LabelMarkup::Escape(Fit(AHint.Title, TitleFont)) +
         QStringLiteral("</U></B></FONT><BR><FONT face=\"Tahoma\" size=\"8\" color=\"#000000\">");
    for (int i = 0; i < AHint.Body.size(); ++i)
        M += (i ? QStringLiteral("<BR>") : QString()) + Ind + LabelMarkup::Escape(Fit(AHint.Body[i], BodyFont));
    M += QStringLiteral("</FONT>");
    if (AShortened)
        *AShortened = Shortened;
    return M;
}

QString CaptionHintText(const TCaptionHint& AHint)
{
    return (QStringList{AHint.Title} + AHint.Body).join(u'\n');
}

QString QuorraHinweisMarkup()
{
    return QStringLiteral("<FONT face=\"@Arial Unicode MS\" color=\"#FF0000\" size=\"14\">Hinweis:</FONT>"
                          "<FONT face=\"@Arial Unicode MS\" color=\"#FF0000\" size=\"9\">"
                          "<BR>  1. Bitte das gewünschte Quorra der gewünschten <B>Gruppe </B>zuweisen."
                          "<BR>  2. Mehrere Gruppen können durch STRG + linke Maustaste markiert werden."
                          "<BR>  3. Zuweisung auf Einrichtung bzw. Posen Ebene <B>nicht möglich</B>.</FONT>");
}

QFont Tahoma(int APointSize, bool ABold)
{
    QFont F(LabelMarkup::FontFamily(QStringLiteral("Tahoma")));
    F.setPointSize(APointSize);
    F.setBold(ABold);
    return F;
}

// Adds a head 30 pixels high with a bold caption to a column and returns the head's row layout.
// The caption takes all spare width, so whatever the caller adds lands at the right edge. New
// widgets for the head need the layout's parentWidget() as their parent.
QHBoxLayout* ColumnHead(QWidget* AColumn, QBoxLayout* AColumnLayout, const QString& ACaption)
{
    auto* Head = new QWidget(AColumn);
    Head->setFixedHeight(30);
    auto* Row = new QHBoxLayout(Head);
    Row->setContentsMargins(4, 0, 1, 0);
    auto* Caption = new QLabel(ACaption, Head);
    Caption->setFont(Tahoma(9, true));
    Row->addWidget(Caption, 1);
    AColumnLayout->addWidget(Head);
    return Row;
}

// A null or closed project gets the general caption, as does every order kind other than the two
// named here.
QString ProductTemplateCaption(const TProject* AProject)
{
    if (AProject && AProject->IsOpen()) {
        if (AProject->OrderKind() == TOrderKind::okOnlineShopProof)
            return QStringLiteral("OnlineShop Vorlagen");
        if (AProject->OrderKind() == TOrderKind::okOnlineShopKennwortkarte)
            return QStringLiteral("Bildupload Vorlagen");
    }
    return QStringLiteral("Vorlagen");
}

TMainPage* CreateOrderPage(QWidget* ASheet)
{
    auto* Page = new TfrmOrder(ASheet);
    return Page;
}
}

// ---------------------------------------------------------------- creation

TfrmOrder::TfrmOrder(QWidget* AOwner)
    : QFrame(AOwner)
    , FProductDefHelper(std::make_unique<TProductDefHelper>())
{
    setObjectName(QStringLiteral("frmOrder"));
    BuildControls();
    BuildEditControls();

    // The order of registration is the order of the steps in a pass. Product data, tree and lists
    // come first, then the focused node, then the rows that read it, then the focus that reads the
    // rows' boxes, and widths and buttons last. A step moved ahead of one it depends on would work
    // with the values of the previous pass.
    RegisterUpd(&TfrmOrder::updProdData, 0);
    RegisterUpd(&TfrmOrder::updProjectTree, 0);
    RegisterUpd(&TfrmOrder::updFreistellenColumn, 0);
    RegisterUpd(&TfrmOrder::updProductTab, 0);
    RegisterUpd(&TfrmOrder::updProjectValues, 0);
    RegisterUpd(&TfrmOrder::updProdCollectList, 0);
    RegisterUpd(&TfrmOrder::updStandardProdCollects, 0);
    RegisterUpd(&TfrmOrder::updQuorraProdCollects, 0);
    RegisterUpd(&TfrmOrder::updProjectSelection, 0);
    RegisterUpd(&TfrmOrder::updCurDataObject, 0);
    RegisterUpd(&TfrmOrder::updProdCollectRows, 0);
    RegisterUpd(&TfrmOrder::updStandardProdCollectRows, 0);
    RegisterUpd(&TfrmOrder::updQuorraProdCollectRows, 0);
    RegisterUpd(&TfrmOrder::updProdCollectFocus, 0);
    RegisterUpd(&TfrmOrder::updStandardProdCollectFocus, 0);
    RegisterUpd(&TfrmOrder::updQuorraProdCollectFocus, 0);
    RegisterUpd(&TfrmOrder::updEditMode, 0);
    RegisterUpd(&TfrmOrder::updProductList, 0);
    RegisterUpd(&TfrmOrder::updStandardProductList, 0);
    RegisterUpd(&TfrmOrder::updQuorraProductList, 0);
    RegisterUpd(&TfrmOrder::updProductClasses, 0);
    RegisterUpd(&TfrmOrder::updProductGroupDef, 0);
    RegisterUpd(&TfrmOrder::updProductGroupDefWidth, 0);
    RegisterUpd(&TfrmOrder::updProductDef, 0);
    RegisterUpd(&TfrmOrder::updCaption, 0);
    RegisterUpd(&TfrmOrder::updProdCollectWidth, 0);
    RegisterUpd(&TfrmOrder::updButtons, 0);
    // Opens eventFilter, which compares against many of the controls and ignores everything until
    // all of them exist.
    FBuilt = true;
}

TfrmOrder::~TfrmOrder()
{
    // A page destroyed in edit mode still holds the automatic save; without this release the
    // application would stay locked.
    if (FAutoSaveLocked && FotavexAppl)
        Appl().UnlockAutoSave();
    FAutoSaveLocked = false;
    // Views that outlive this object a little (their deletion by QObject
    // comes later) must not call back into the page.
    tlProject->OnSelectionChanged = nullptr;
    tlProject->OnSpinEdited = nullptr;
    tlProject->OnCheckClicked = nullptr;
    tlProject->OnCustomDrawCell = nullptr;
    tlProject->List().OnSelectionChanged = nullptr;
    // Qt deletes the child widgets only in the base class destructor, when this object's members
    // are already gone. Signals they send on their way must no longer reach a handler that uses
    // them.
    for (QObject* O : {static_cast<QObject*>(tlProject), static_cast<QObject*>(tlProductCollection),
                       static_cast<QObject*>(lbProductList), static_cast<QObject*>(lbProductDef),
                       static_cast<QObject*>(lbProductGroupDef), static_cast<QObject*>(tcProductTab),
                       static_cast<QObject*>(lbFreistellenBorder)})
        if (O)
            O->disconnect(this);
    // The selection model is an object of its own, so disconnecting the view above does not cover
    // its connections.
    if (tlProject->selectionModel())
        tlProject->selectionModel()->disconnect(this);
    if (tlProductCollection->selectionModel())
        tlProductCollection->selectionModel()->disconnect(this);
    if (FThumbnail400Dlg)
        FThumbnail400Dlg->OnHide = nullptr;
    // Mirrors the places where the filter was installed; a widget that gets a filter on this page
    // belongs in this list too.
    for (QWidget* W : std::initializer_list<QWidget*>{tlProductCollection->viewport(), lbProductList->viewport(), lbProductDef->viewport(),
                       lbProductGroupDef->viewport(), static_cast<QWidget*>(pProductList), pProduct,
                       static_cast<QWidget*>(pProductCaption), pProductCollection, lbFreistellenBorder})
        W->removeEventFilter(this);
}

void TfrmOrder::BuildControls()
{
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    AdvSplitter2 = new QSplitter(Qt::Horizontal, this);
    AdvSplitter2->setObjectName(QStringLiteral("AdvSplitter2"));
    AdvSplitter2->setHandleWidth(4);
    AdvSplitter2->setChildrenCollapsible(false);
    Layout->addWidget(AdvSplitter2);

    // --- the project tree
    Panel1 = new QWidget(AdvSplitter2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* TreeLayout = new QVBoxLayout(Panel1);
    TreeLayout->setContentsMargins(0, 0, 0, 0);
    tlProject = new TQSTreeView(Panel1);
    tlProject->setObjectName(QStringLiteral("tlProject"));
    tlProject->SetColumns({{QStringLiteral("Datenstruktur"), 196},
                           {QStringLiteral("Anzahl"), 60, Qt::AlignRight | Qt::AlignVCenter},
                           {QStringLiteral("Freistellen"), 40, Qt::AlignCenter}});
    // The cut-out check sits in the second place, the count last.
    tlProject->header()->moveSection(KTreeColFreistellen, 1);
    // The first column takes the spare width instead of the last, so count and check keep their
    // sizes. Moving the check column changed only its place on screen, not its logical index.
    tlProject->header()->setStretchLastSection(false);
    tlProject->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tlProject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A person whose order picture is missing has no count to edit.
    tlProject->SetSpinEditor(KTreeColCount, 1, 999, [](TDataObject* O) {
        return O && O->MetaID() == QSMeta::LevelPerson && O->GetPictByID(QSMeta::ProdValue);
    });
    tlProject->OnSpinEdited = [this](TDataObject* O, int V) { tlcProjectOrderCountPropertiesEditValueChanged(O, V); };
    // The clicked object is ignored on purpose: the new check state goes to all selected nodes.
    tlProject->OnCheckClicked = [this](TDataObject*, int AColumn, Qt::CheckState S) {
        if (AColumn == KTreeColFreistellen)
            tlcProjectFreistellenPropertiesChange(S);
    };
    tlProject->OnSelectionChanged = [this] { Guarded([this] { tlProjectSelectionChanged(); }); };
    // A click changes the selection in several steps, and moves the focus;
    // the tree's own delayed signal then runs the selection rule once on the
    // outcome, so a selection change alone restarts that same delay. Two
    // delays of their own would each run the whole refresh.
    connect(tlProject->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Changes made by the refresh steps are filtered out here, otherwise updProjectSelection
        // would start itself again by correcting the selection.
        if (!IsUpdating() && tlProject->List().OnSelectionChanged)
            tlProject->List().OnSelectionChanged();
    });
    // Returns true for a cell it has drawn itself and false for one that keeps the usual drawing.
    // Two kinds are special: every count cell, and a pose without products once the order check
    // has turned on ShowPoseIsProductAvailable.
    tlProject->OnCustomDrawCell = [this](QPainter& P, const QStyleOptionViewItem& O, const QModelIndex& I) {
        TDataObject* D = QSTreeList::NodeDataObject(tlProject->Model()->itemFromIndex(I.siblingAtColumn(0)));
        if (!D)
            return false;
        const bool Selected = O.state & QStyle::State_Selected;
        if (I.column() == KTreeColCount) {
            // Drawn through a copy with an empty text, so the style paints background and
            // selection and the number follows in its own font.
            QStyleOptionViewItem B(O);
            B.text.clear();
            tlProject->style()->drawControl(QStyle::CE_ItemViewItem, &B, &P, tlProject);
            const bool Person = D->MetaID() == QSMeta::LevelPerson;
            P.save();
            QFont F = O.font;
            F.setBold(Person);
            P.setFont(F);
            P.setPen(Selected ? O.palette.color(QPalette::HighlightedText) : Person ? clNavy : QColor(Qt::black));
            // A person's count reads "x 3", bold and close to the right edge, because it can be
            // edited. On other levels the number stands 20 pixels from the edge without the
            // prefix.
            const QString Text = (Person ? QStringLiteral("x ") : QString()) + I.data(Qt::DisplayRole).toString();
            P.drawText(O.rect.adjusted(2, 0, Person ? -4 : -20, 0), Qt::AlignRight | Qt::AlignVCenter, Text);
            P.restore();
            return true;
        }
        if (I.column() == 0 && D->MetaID() == QSMeta::LevelPose && Project()->ShowPoseIsProductAvailable() &&
            !D->IsProductAvailable()) {
            QStyleOptionViewItem R(O);
            // Both text roles turn red, so the pose stays recognisable while it is selected.
            R.palette.setColor(QPalette::Text, Qt::red);
            R.palette.setColor(QPalette::HighlightedText, Qt::red);
            tlProject->style()->drawControl(QStyle::CE_ItemViewItem, &R, &P, tlProject);
            return true;
        }
        return false;
    };
    TreeLayout->addWidget(tlProject);
    tlProject->setContextMenuPolicy(Qt::CustomContextMenu);
    pmProject = new QMenu(this);
    pmProject->setObjectName(QStringLiteral("pmProject"));
    miSelectAllCurrent = pmProject->addAction(QString());
    miSelectAllCurrent->setObjectName(QStringLiteral("miSelectAllCurrent"));
    miSelectAllCurrentSeparator = pmProject->addSeparator();
    miShowAllGroup = pmProject->addAction(QStringLiteral("nur Gruppen anzeigen"));
    miShowAllGroup->setObjectName(QStringLiteral("miShowAllGroup"));
    miShowAllGroupPose = pmProject->addAction(QStringLiteral("nur Gruppen und Posen anzeigen"));
    miShowAllGroupPose->setObjectName(QStringLiteral("miShowAllGroupPose"));
    connect(miSelectAllCurrent, &QAction::triggered, this, [this] { Guarded([this] { miSelectAllCurrentClick(); }); });
    connect(miShowAllGroup, &QAction::triggered, this, [this] { Guarded([this] { miShowAllGroupClick(); }); });
    connect(miShowAllGroupPose, &QAction::triggered, this, [this] { Guarded([this] { miShowAllGroupPoseClick(); }); });
    connect(tlProject, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        Guarded([this, APos] {
            // Prepared before the menu opens, because captions and visible entries depend on the
            // focused node and decide the menu's size.
            pmProjectPopup();
            pmProject->popup(tlProject->viewport()->mapToGlobal(APos));
        });
    });
    Panel1->resize(KTreeWidth, Panel1->height());

    // --- the product side
    pProduct = new QWidget(AdvSplitter2);
    pProduct->setObjectName(QStringLiteral("pProduct"));
    pProduct->installEventFilter(this);
    auto* ProductLayout = new QVBoxLayout(pProduct);
    ProductLayout->setContentsMargins(0, 0, 0, 0);
    ProductLayout->setSpacing(0);

    pProductCaption = new TQLPanel(pProduct);
    pProductCaption->setObjectName(QStringLiteral("pProductCaption"));
    pProductCaption->setFixedHeight(60);
    pProductCaption->Background().SetStyle(bsGradientVertical);
    pProductCaption->installEventFilter(this);
    lProductCaption = new TQHTMLabel(pProductCaption);
    lProductCaption->setObjectName(QStringLiteral("lProductCaption"));
    {
        QImage Warn = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24).toImage();
        // Becomes image 0, which the markup of an indented caption names as "idx:0".
        lProductCaption->SetImages({Warn});
    }
    lProductCaption->SetHTMLText(
        QStringLiteral("<B>Die Produktliste enthält fehlerhafte Einträge!</B><BR>Weisen Sie bitte allen fehlerhaften "
                       "rot dagestellten Eigenschaften neue Werte zu."));
    // Makes a button wide enough for its text, at least 90 pixels. It is put into no layout:
    // pProductCaptionResize places it by hand.
    const auto CaptionButton = [this](const QString& AName, const QString& AText, QStyle::StandardPixmap AIcon) {
        auto* B = new QToolButton(pProductCaption);
        B->setObjectName(AName);
        B->setText(AText);
        B->setIcon(style()->standardIcon(AIcon));
        B->setIconSize(QSize(24, 24));
        B->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        B->setAutoRaise(true);
        B->setFixedSize(std::max(90, B->fontMetrics().horizontalAdvance(AText) + 20), 56);
        return B;
    };
    bOrderInfo = CaptionButton(QStringLiteral("bOrderInfo"), QStringLiteral("Zusatzinfo ..."),
                               QStyle::SP_FileDialogInfoView);
    bActivateOrder = CaptionButton(QStringLiteral("bActivateOrder"), QStringLiteral("Aktivieren"),
                                   QStyle::SP_DialogApplyButton);
    connect(bOrderInfo, &QToolButton::clicked, this, [this] { Guarded([this] { bOrderInfoClick(); }); });
    connect(bActivateOrder, &QToolButton::clicked, this, [this] { Guarded([this] { bActivateOrderClick(); }); });
    ProductLayout->addWidget(pProductCaption);

    tcProductTab = new QTabBar(pProduct);
    tcProductTab->setObjectName(QStringLiteral("tcProductTab"));
    tcProductTab->addTab(QStringLiteral("Quorra"));
    tcProductTab->addTab(QStringLiteral("Standard"));
    // Tab 0 is Quorra and tab 1 the standard list; QuorraMode relies on these positions. The index
    // is set before the signal is connected, so building the page runs no handler.
    tcProductTab->setCurrentIndex(1);
    tcProductTab->setExpanding(false);
    tcProductTab->setStyleSheet(QStringLiteral("QTabBar::tab { height: 32px; width: 100px; }"));
    connect(tcProductTab, &QTabBar::currentChanged, this, [this](int) { Guarded([this] { tcProductTabChange(); }); });
    ProductLayout->addWidget(tcProductTab);

    pProductArea = new QWidget(pProduct);
    pProductArea->setObjectName(QStringLiteral("pProductArea"));
    auto* Area = new QHBoxLayout(pProductArea);
    Area->setContentsMargins(0, 0, 0, 0);
    Area->setSpacing(2);
    ProductLayout->addWidget(pProductArea, 1);

    // --- the compilations
    pProductCollection = new QWidget(pProductArea);
    pProductCollection->setObjectName(QStringLiteral("pProductCollection"));
    pProductCollection->installEventFilter(this);
    auto* CollectLayout = new QVBoxLayout(pProductCollection);
    CollectLayout->setContentsMargins(0, 0, 0, 0);
    CollectLayout->setSpacing(0);
    QHBoxLayout* HeadLayout =
        OrderFRM::ColumnHead(pProductCollection, CollectLayout, QStringLiteral("Produktzusammenstellungen"));
    // Must stay a direct child of the head, since updProdCollectWidth takes the column's least
    // width from this button's parent.
    bEditMode = new QToolButton(HeadLayout->parentWidget());
    bEditMode->setObjectName(QStringLiteral("bEditMode"));
    bEditMode->setText(QStringLiteral("Bearbeiten"));
    bEditMode->setToolTip(QStringLiteral("schaltet zwischen Zuweisungs und Bearbeitungs Modus um"));
    bEditMode->setCheckable(true);
    bEditMode->setMinimumWidth(80);
    connect(bEditMode, &QToolButton::clicked, this, [this] { Guarded([this] { bEditModeClick(); }); });
    HeadLayout->addWidget(bEditMode);

    tbOrderEdit = new QToolBar(pProductCollection);
    tbOrderEdit->setObjectName(QStringLiteral("tbOrderEdit"));
    tbOrderEdit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CollectLayout->addWidget(tbOrderEdit);

    mProductCollection = new QStandardItemModel(0, 2, this);
    tlProductCollection = new QTreeView(pProductCollection);
    tlProductCollection->setObjectName(QStringLiteral("tlProductCollection"));
    tlProductCollection->setModel(mProductCollection);
    tlProductCollection->setHeaderHidden(true);
    tlProductCollection->setRootIsDecorated(false);
    // Rows with preview lines are taller than the others, so the view has to measure each one.
    tlProductCollection->setUniformRowHeights(false);
    tlProductCollection->setItemDelegate(new TProdCollectDelegate(tlProductCollection));
    tlProductCollection->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlProductCollection->setDragDropMode(QAbstractItemView::DropOnly);
    tlProductCollection->setAcceptDrops(true);
    tlProductCollection->header()->setStretchLastSection(false);
    tlProductCollection->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tlProductCollection->header()->resizeSection(KColCount, 50);
    tlProductCollection->viewport()->installEventFilter(this);
    // Follows the current row, not the selection, because FCurProdCollect is the one compilation
    // whose products are shown.
    connect(tlProductCollection->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { tlProductCollectionSelectionChanged(); }); });
    // Takes a changed item as a renaming only in edit mode, outside a refresh, in the name column
    // and in the current row. Without these tests the roles and texts written by the refresh steps
    // would be handled as input.
    connect(mProductCollection, &QStandardItemModel::itemChanged, this, [this](QStandardItem* AItem) {
        Guarded([this, AItem] {
            if (!IsUpdating() && FEditMode && AItem->column() == 0 &&
                AItem->row() == tlProductCollection->currentIndex().row())
                tlProductCollectionNameEditValueChanged(AItem->text());
        });
    });
    CollectLayout->addWidget(tlProductCollection, 1);
    lQuorraHinweis = new TQHTMLabel(pProductCollection);
    lQuorraHinweis->setObjectName(QStringLiteral("lQuorraHinweis"));
    lQuorraHinweis->SetHTMLText(OrderFRM::QuorraHinweisMarkup());
    lQuorraHinweis->setMinimumHeight(130);
    // In a narrow column its lines wrap: a fixed height would hold it to
    // the height of the unwrapped text and cut the last lines.
    QSizePolicy HintPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    HintPolicy.setHeightForWidth(true);
    lQuorraHinweis->setSizePolicy(HintPolicy);
    lQuorraHinweis->hide();
    CollectLayout->addWidget(lQuorraHinweis);
    Area->addWidget(pProductCollection);

    // --- the product list
    pProductList = new QWidget(pProductArea);
    pProductList->setObjectName(QStringLiteral("pProductList"));
    pProductList->setAcceptDrops(true);
    pProductList->installEventFilter(this);
    auto* ListLayout = new QVBoxLayout(pProductList);
    ListLayout->setContentsMargins(0, 0, 0, 0);
    ListLayout->setSpacing(0);
    auto* ListCaption = new QLabel(QStringLiteral("Produktliste"), pProductList);
    ListCaption->setFont(Tahoma(9, true));
    ListCaption->setFixedHeight(30);
    ListCaption->setContentsMargins(4, 0, 0, 0);
    ListLayout->addWidget(ListCaption);
    lProductListEmpty = new TQHTMLabel(pProductList);
    lProductListEmpty->setObjectName(QStringLiteral("lProductListEmpty"));
    ListLayout->addWidget(lProductListEmpty);
    lbProductList = new QListWidget(pProductList);
    lbProductList->setObjectName(QStringLiteral("lbProductList"));
    lbProductList->setUniformItemSizes(true);
    lbProductList->setAcceptDrops(true);
    lbProductList->setDragDropMode(QAbstractItemView::DropOnly);
    lbProductList->viewport()->installEventFilter(this);
    lbProductList->setContextMenuPolicy(Qt::CustomContextMenu);
    ListLayout->addWidget(lbProductList, 1);
    ListLayout->addStretch(0);
    Area->addWidget(pProductList, 1);
}

// ---------------------------------------------------------------- properties

TProject* TfrmOrder::Project() const { return FotavexAppl ? Appl().Project() : nullptr; }

bool TfrmOrder::QuorraEnable() const { return FCurProdData && FCurProdData->IsQuorraAvailable(); }

// False whenever no Quorra is available, whatever tab was active last, so a hidden tab bar cannot
// keep the page in this mode.
bool TfrmOrder::QuorraMode() const { return QuorraEnable() && tcProductTab->currentIndex() == 0; }

// Switches the mode and requests all steps that depend on it as one pass. The early return lets
// refresh steps call it freely: an unchanged mode costs nothing and does not move the focus.
// Entering focuses the first compilation; leaving returns to the first node of the tree.
void TfrmOrder::SetEditMode(bool AValue)
{
    if (AValue == FEditMode)
        return;
    // A name still in its editor belongs to the compilation before the mode
    // is left: once FEditMode is false the commit would be dropped.
    if (!AValue)
        CommitProdCollectEditor();
    {
        // The inner block ends before SyncAutoSaveLock, so the lock is adjusted after this bracket
        // has closed.
        TPageBracket Bracket(*this);
        FEditMode = AValue;
        if (AValue) {
            FocusProdCollectRow(0);
            Upd(&TfrmOrder::updProductList);
        } else {
            if (QStandardItem* First = tlProject->Model()->item(0, 0))
                tlProject->setCurrentIndex(First->index());
            Upd(&TfrmOrder::updCurDataObject);
        }
        Upd(&TfrmOrder::updProdCollectFocus, &TfrmOrder::updProdCollectRows, &TfrmOrder::updEditMode,
            &TfrmOrder::updButtons);
    }
    SyncAutoSaveLock();
}

void TfrmOrder::CommitProdCollectEditor()
{
    // The open editor of the name column, if any.
    QWidget* Editor = tlProductCollection->indexWidget(tlProductCollection->currentIndex().siblingAtColumn(0));
    if (!Editor)
        return;
    // As the delegate itself ends an edit: the view writes the text into the
    // row (itemChanged) and closes the editor.
    QAbstractItemDelegate* Delegate = tlProductCollection->itemDelegate();
    // The text has to be handed over before the editor is closed, for closing gives the editor up.
    emit Delegate->commitData(Editor);
    emit Delegate->closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

void TfrmOrder::SyncAutoSaveLock()
{
    // Held while the photographer sees the page in edit mode only: a project
    // that opened the page in edit mode must still be saved automatically
    // once the photographer works on another page.
    const bool Want = FEditMode && isVisible() && FotavexAppl;
    // FAutoSaveLocked mirrors what this page holds, so every lock is matched by one unlock however
    // often mode and visibility change.
    if (Want == FAutoSaveLocked)
        return;
    FAutoSaveLocked = Want;
    if (!FotavexAppl)
        return;
    if (Want)
        Appl().LockAutoSave();
    else
        Appl().UnlockAutoSave();
}

// isVisible() already has its new value when the event arrives, so the lock can be worked out from
// it here and in hideEvent.
void TfrmOrder::showEvent(QShowEvent* AEvent)
{
    QFrame::showEvent(AEvent);
    SyncAutoSaveLock();
}

void TfrmOrder::hideEvent(QHideEvent* AEvent)
{
    QFrame::hideEvent(AEvent);
    SyncAutoSaveLock();
}

// ---------------------------------------------------------------- TMainPage

void TfrmOrder::UpdateMain() { Upd(&TfrmOrder::updProdData, &TfrmOrder::updButtons); }

// Leaves out updProdData, the step that takes FCurProdData from the project. After a change of
// project UpdateMain is needed instead, or the lists would be filled from the old product data.
void TfrmOrder::UpdateProjectData()
{
    Upd(&TfrmOrder::updProjectTree, &TfrmOrder::updProductList, &TfrmOrder::updProdCollectList,
        &TfrmOrder::updProductClasses, &TfrmOrder::updProductGroupDef, &TfrmOrder::updProductDef);
}

void TfrmOrder::DoKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

// ---------------------------------------------------------------- dialogs

namespace {
// The page's dialogs are made on first use, owned by the page and parented to
// its window.
template <class TDialog>
TDialog* OnDemand(std::unique_ptr<TDialog>& ADialog, QWidget* AWindow)
{
    if (!ADialog)
        ADialog = std::make_unique<TDialog>(AWindow);
    return ADialog.get();
}
}

TdlgOrderInfo* TfrmOrder::dlgOrderInfo() { return OnDemand(FOrderInfoDlg, window()); }
TdlgOrderPassword* TfrmOrder::dlgOrderPassword() { return OnDemand(FOrderPasswordDlg, window()); }
TdglOrderActivated* TfrmOrder::dglOrderActivated() { return OnDemand(FOrderActivatedDlg, window()); }
TdlgPrepareUpload* TfrmOrder::dlgPrepareUpload() { return OnDemand(FPrepareUploadDlg, window()); }
TdlgThumbnail400* TfrmOrder::dlgThumbnail400() { return OnDemand(FThumbnail400Dlg, window()); }
TdlgAddProdDataTemplate* TfrmOrder::dlgAddProdDataTemplate() { return OnDemand(FAddTemplateDlg, window()); }
TdlgOrderAssistant* TfrmOrder::dlgOrderAssistant() { return OnDemand(FOrderAssistantDlg, window()); }

// ---------------------------------------------------------------- handlers

void TfrmOrder::bOrderInfoClick()
{
    TProject* P = Project();
    if (!P || !P->IsOpen())
        return;
    TdlgOrderInfo* D = dlgOrderInfo();
    D->SetOrderInfo1(P->OrderInfo1());
    D->SetOrderInfo2(P->OrderInfo2());
    // The dialog works on copies of both texts; a cancelled dialog leaves the project unchanged.
    if (D->Execute()) {
        P->SetOrderInfo1(D->OrderInfo1());
        P->SetOrderInfo2(D->OrderInfo2());
    }
}

void TfrmOrder::bActivateOrderClick() { DoActivateOrder(); }

void TfrmOrder::bOrderClick() { CheckAndPrepareUpload(); }

void TfrmOrder::bDoOnlineOrderClick() { CheckAndPrepareUpload(); }

void TfrmOrder::bFullScreenClick() { ToggleFullscreen(); }

void TfrmOrder::bOrderPropertiesClick() { ShowOrderAssistant(); }

void TfrmOrder::ShowOrderAssistant()
{
    // Keeps the automatic save off for as long as the dialog is open and releases it on every way
    // out.
    TAutoSaveLockGuard Lock(FotavexAppl);
    dlgOrderAssistant()->Execute();
}

void TfrmOrder::InvalidateTree() { tlProject->viewport()->update(); }

// Checks the order, runs the upload wizard, activates the order and then offers to go on with
// another project. Each stage can end the method: a refused check, a cancelled wizard, or an error
// that passes on to the caller.
void TfrmOrder::DoActivateOrder()
{
    TProject* P = Project();
    if (!P || !P->IsOpen())
        return;
    // Every way out repaints the tree and lowers the lock again; an error
    // goes on to the handler after that.
    struct TRepaint {
        TfrmOrder* Page;
        ~TRepaint() { Page->InvalidateTree(); }
    } Repaint{this};
    // Declared after Repaint and therefore destroyed before it: the lock is released first, then
    // the tree is repainted.
    TAutoSaveLockGuard Lock(FotavexAppl);
    // Removes the red marks of an earlier check before the new one runs; the repaint makes that
    // visible at once.
    P->SetShowPoseIsProductAvailable(false);
    InvalidateTree();
    try {
        P->CheckOrder();
    } catch (const EAbort&) {
        // Declined: the poses without products now show red.
        return;
    }
    TdlgPrepareUpload* Wizard = dlgPrepareUpload();
    Wizard->SetProject(P);
    if (!Wizard->Execute())
        return;
    // Reached only after the check passed and the wizard was confirmed.
    P->ActivateOrder();
    const int Result = dglOrderActivated()->Execute();
    switch (Result) {
    case TdglOrderActivated::mrOpenProjectAdmin:
    case TdglOrderActivated::mrNewProject: {
        // The host may close the project: no row may point into it meanwhile.
        FCurDataObject = nullptr;
        // The rows keep pointers to the project's objects, so they have to go before the event may
        // close it.
        tlProject->Model()->removeRows(0, tlProject->Model()->rowCount());
        // The host may also keep the project open (closing it was refused or
        // failed, also by an error): then the photographer goes on with a
        // full tree.
        const auto RefillWhenOpen = [this] {
            // Asks for the project again instead of using P, which may no longer exist after the
            // event. With no open project the tree stays empty.
            if (TProject* Open = Project(); Open && Open->IsOpen())
                Upd(&TfrmOrder::updProjectTree, &TfrmOrder::updProjectSelection, &TfrmOrder::updCurDataObject,
                    &TfrmOrder::updButtons);
        };
        // Both results differ only in the event they raise, so they share clearing and refilling.
        // An event that is not set leaves the project open, and the tree is simply filled again.
        const auto& Event = Result == TdglOrderActivated::mrOpenProjectAdmin ? OnOpenProject : OnNewProject;
        try {
            if (Event)
                Event(this);
        } catch (...) {
            RefillWhenOpen();
            // The tree is restored first, then the same error goes on to the handler.
            throw;
        }
        RefillWhenOpen();
        break;
    }
    default: break;
    }
}

// Runs the check and the wizard without activating the order. CheckOrder comes before the window
// is touched, so a refused order leaves the window as it was.
void TfrmOrder::CheckAndPrepareUpload()
{
    TProject* P = Project();
    if (!P || !P->IsOpen())
        return;
    P->CheckOrder();
    QWidget* Main = window();
    const Qt::WindowStates Before = Main->windowState();
    // Puts the window state back in its destructor, also when the wizard ends with an error.
    struct TRestore {
        QWidget* Main;
        Qt::WindowStates State;
        ~TRestore() { Main->setWindowState(State); }
    } Restore{Main, Before};
    // window() returns the page itself when it stands alone; minimizing is meant for a main window
    // around it.
    if (Main->isWindow() && Main != this)
        Main->setWindowState(Before | Qt::WindowMinimized);
    TdlgPrepareUpload* Wizard = dlgPrepareUpload();
    Wizard->SetProject(P);
    Wizard->Execute();
}

void TfrmOrder::ToggleFullscreen()
{
    // The application holds the state, and it is changed before the event so that the main window
    // reads the new value.
    Appl().SetFullscreen(!Appl().Fullscreen());
    if (OnFullscreen)
        OnFullscreen(this);
}

// Leaving edit mode is free. Entering it asks for the access code only when the settings
// extensions demand a password; without such settings the mode opens directly.
void TfrmOrder::bEditModeClick()
{
    if (FEditMode) {
        SetEditMode(false);
    } else if (!Appl().SettingExtensions() || !Appl().SettingExtensions()->PasswordNeed()) {
        SetEditMode(true);
    } else {
        TdlgOrderPassword* D = dlgOrderPassword();
        const QString Code = Appl().SettingLab() ? Appl().SettingLab()->OrderEditAccessCode() : QString();
        // Without a configured code nothing opens the mode, an empty entry
        // included.
        if (D->Execute() && !Code.isEmpty() && D->Password() == Code)
            SetEditMode(true);
    }
    // The button is checkable and has already toggled itself with the click. After a refused code
    // this step sets it back to match FEditMode.
    Upd(&TfrmOrder::updButtons);
}

// Requests two steps: the first corrects the selection, the second takes the focused node from the
// result.
void TfrmOrder::tlProjectSelectionChanged()
{
    if (IsUpdating())
        return;
    Upd(&TfrmOrder::updProjectSelection, &TfrmOrder::updCurDataObject);
}

void TfrmOrder::tlcProjectOrderCountPropertiesEditValueChanged(TDataObject* AObject, int AValue)
{
    if (!AObject || AObject->MetaID() != QSMeta::LevelPerson)
        return;
    TPictValue* V = AObject->GetPictByID(QSMeta::ProdValue);
    // A person without its order picture has no count to keep.
    if (!V)
        return;
    // Uses the same limits as the spin editor, so 0 becomes 1 and 1500 becomes 999.
    V->SetOrderCount(std::clamp(AValue, 1, 999));
}

void TfrmOrder::tlcProjectFreistellenPropertiesChange(Qt::CheckState ANewState)
{
    if (!FCurDataObject)
        return;
    const TOrderState S = ANewState == Qt::Checked ? TOrderState(2) : TOrderState(1);
    // Writes to every selected node, although the click hit a single row.
    for (TDataObject* O : tlProject->SelectedObjects())
        O->SetLabFreistellen(S);
    // Refreshes the values of the present rows. updProjectTree would fill the tree anew and move
    // the focus to its first node.
    Upd(&TfrmOrder::updProjectValues);
}

void TfrmOrder::pmProjectPopup()
{
    const bool Pose = FCurDataObject && FCurDataObject->MetaID() == QSMeta::LevelPose;
    miSelectAllCurrent->setVisible(Pose);
    miSelectAllCurrentSeparator->setVisible(Pose);
    if (Pose) {
        QString Caption = QStringLiteral("alle Posen \"%1\" markieren").arg(FCurDataObject->GetValueTextByID(QSMeta::ValueName));
        // Doubled because a single ampersand in a menu text marks the shortcut letter: a pose
        // named "A & B" would otherwise lose the sign.
        miSelectAllCurrent->setText(Caption.replace(u'&', QStringLiteral("&&")));
    }
}

// Selects every pose in the project that carries the focused node's name. The walk has a fixed
// depth of root, group and pose, and the level test skips other nodes found at that depth.
void TfrmOrder::miSelectAllCurrentClick()
{
    if (!FCurDataObject)
        return;
    const QString Name = FCurDataObject->GetValueTextByID(QSMeta::ValueName);
    QItemSelectionModel* Sel = tlProject->selectionModel();
    QItemSelection Selection;
    QModelIndex First;
    QStandardItemModel* M = tlProject->Model();
    for (int r = 0; r < M->rowCount(); ++r) {
        QStandardItem* Root = M->item(r, 0);
        for (int g = 0; Root && g < Root->rowCount(); ++g) {
            QStandardItem* Group = Root->child(g, 0);
            for (int p = 0; Group && p < Group->rowCount(); ++p) {
                QStandardItem* PoseNode = Group->child(p, 0);
                TDataObject* O = QSTreeList::NodeDataObject(PoseNode);
                if (O && O->MetaID() == QSMeta::LevelPose && O->GetValueTextByID(QSMeta::ValueName) == Name) {
                    Selection.select(PoseNode->index(), PoseNode->index().siblingAtColumn(M->columnCount() - 1));
                    // scrollTo also opens closed parents, so every pose found becomes visible in
                    // the tree.
                    tlProject->scrollTo(PoseNode->index());
                    if (!First.isValid())
                        First = PoseNode->index();
                }
            }
        }
    }
    // While the bracket is open the page counts as updating, so the selection signal starts no
    // refresh of its own. The two steps requested below run once when the bracket closes.
    TPageBracket Bracket(*this);
    Sel->select(Selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Upd(&TfrmOrder::updProjectSelection, &TfrmOrder::updCurDataObject);
}

// Closes the whole tree from the lowest level up and then opens the top nodes again, which leaves
// the groups visible and everything under them closed.
void TfrmOrder::miShowAllGroupClick()
{
    QStandardItemModel* M = tlProject->Model();
    // Every level below, or a pose left open would show its persons again as
    // soon as its group is opened.
    const std::function<void(const QModelIndex&)> CollapseAll = [&](const QModelIndex& AIndex) {
        for (int i = 0; i < M->rowCount(AIndex); ++i)
            CollapseAll(M->index(i, 0, AIndex));
        tlProject->collapse(AIndex);
    };
    for (int r = 0; r < M->rowCount(); ++r) {
        const QModelIndex Top = M->index(r, 0);
        CollapseAll(Top);
        tlProject->expand(Top);
    }
}

void TfrmOrder::miShowAllGroupPoseClick()
{
    // Starts from the groups-only view, in which the poses are already closed, and then opens each
    // group.
    miShowAllGroupClick();
    QStandardItemModel* M = tlProject->Model();
    for (int r = 0; r < M->rowCount(); ++r) {
        const QModelIndex Top = M->index(r, 0);
        for (int g = 0; g < M->rowCount(Top); ++g) {
            const QModelIndex Group = M->index(g, 0, Top);
            for (int p = 0; p < M->rowCount(Group); ++p)
                tlProject->collapse(M->index(p, 0, Group));
            tlProject->expand(Group);
        }
    }
}

void TfrmOrder::tcProductTabChange()
{
    // updProductTab also sets the tab during a refresh; the steps that depend on it are requested
    // there by updProdData.
    if (IsUpdating())
        return;
    Upd(&TfrmOrder::updFreistellenColumn, &TfrmOrder::updProdCollectList);
}

void TfrmOrder::pProductResize()
{
    if (IsUpdating())
        return;
    // Both widths derive from the width of pProduct, the picker's before the column's, because the
    // column is shared out from what the picker leaves.
    Upd(&TfrmOrder::updProductGroupDefWidth, &TfrmOrder::updProdCollectWidth);
}

// Places the caption's controls from right to left. With a width of 600, a button of 90 and one of
// 100, "Aktivieren" starts at 509 and "Zusatzinfo" at 401, and the label gets 391 pixels from 6
// on. A hidden "Zusatzinfo" gives its room to the label. The caption is fitted again at the end
// because its width may have changed.
void TfrmOrder::pProductCaptionResize()
{
    const int W = pProductCaption->width();
    bActivateOrder->move(W - 1 - bActivateOrder->width(), 2);
    bOrderInfo->move(bActivateOrder->x() - 8 - bOrderInfo->width(), 2);
    const int Right = (bOrderInfo->isVisible() ? bOrderInfo->x() : bActivateOrder->x()) - 4;
    lProductCaption->setGeometry(6, 4, std::max(0, Right - 6), pProductCaption->height() - 8);
    FitCaption();
}

void TfrmOrder::pProductCollectionResize() {}

void TfrmOrder::resizeEvent(QResizeEvent* AEvent)
{
    QFrame::resizeEvent(AEvent);
}

// ---------------------------------------------------------------- compilation rows

int TfrmOrder::ProdCollectRow(const TProdCollect* ACollect) const
{
    for (int r = 0; r < mProductCollection->rowCount(); ++r)
        if (ProdCollectOfRow(r) == ACollect)
            return r;
    return -1;
}

// Returns null for a row that does not exist. The pointer belongs to the product data and not to
// the row, so the rows must be cleared when FCurProdData changes; updProdCollectList does that
// first.
TProdCollect* TfrmOrder::ProdCollectOfRow(int ARow) const
{
    QStandardItem* I = mProductCollection->item(ARow, 0);
    return I ? static_cast<TProdCollect*>(I->data(ProdCollectRole).value<void*>()) : nullptr;
}

// Repeats the box position used by the delegate's paint, 4 pixels in and 8 down with a size of 16.
// The two must change together, or clicks would miss the painted box.
QRect TfrmOrder::StateImageRect(int ARow) const
{
    const QRect R = tlProductCollection->visualRect(mProductCollection->index(ARow, 0));
    return QRect(R.left() + 4, R.top() + 8, 16, 16);
}

void TfrmOrder::SetStateImage(int ARow, int AIndex)
{
    if (QStandardItem* I = mProductCollection->item(ARow, 0))
        I->setData(AIndex, StateImageRole);
}

// Gives the row only when the point lies inside its box. A click on the name therefore moves the
// focus without changing a state.
int TfrmOrder::StateImageAt(const QPoint& APos) const
{
    const QModelIndex I = tlProductCollection->indexAt(APos);
    if (!I.isValid() || I.parent().isValid())
        return -1;
    return StateImageRect(I.row()).contains(APos) ? I.row() : -1;
}

void TfrmOrder::FocusProdCollectRow(int ARow)
{
    QItemSelectionModel* Sel = tlProductCollection->selectionModel();
    // Any other row number, such as -1 from a search without a hit, clears selection and current
    // row.
    if (ARow >= 0 && ARow < mProductCollection->rowCount())
        Sel->setCurrentIndex(mProductCollection->index(ARow, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else {
        Sel->clearSelection();
        Sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    // Called directly because the model sends no signal when the row was current already, while
    // FCurProdCollect may have been reset in between.
    tlProductCollectionSelectionChanged();
}

bool TfrmOrder::IsGeneratedCollect(const TProdCollect* ACollect)
{
    return ACollect && (ACollect->IsOnlineShopExist() || ACollect->IsBilduploadExist());
}

// Starts tracking a press on a box. Only the left button counts, outside edit mode and with a
// focused node that can take the state.
void TfrmOrder::tlProductCollectionMouseDown(const QPoint& APos, Qt::MouseButton AButton)
{
    if (FEditMode || AButton != Qt::LeftButton || !FCurDataObject)
        return;
    const int Row = StateImageAt(APos);
    if (Row < 0)
        return;
    QStandardItem* I = mProductCollection->item(Row, 0);
    // A disabled row stands for a compilation the project cannot use; its box does not react.
    if (!I->isEnabled())
        return;
    FTrackRow = Row;
    // Reduces the image to 0 or 1: empty and "no state" count as 0, ticked and mixed as 1. The
    // pressed look then shows what releasing will bring: 0 gives image 5, the pressed tick, and 1
    // gives image 4, the pressed empty box.
    FTrackState = std::max(0, I->data(StateImageRole).toInt()) % 2;
    SetStateImage(Row, 5 - FTrackState);
}

void TfrmOrder::tlProductCollectionMouseMove(const QPoint& APos)
{
    if (FTrackRow < 0)
        return;
    // The pressed look returns when the pointer comes back to the box, since the tracking goes on
    // until the button is released.
    SetStateImage(FTrackRow, StateImageAt(APos) == FTrackRow ? 5 - FTrackState : FTrackState + 2);
}

void TfrmOrder::tlProductCollectionMouseUp(const QPoint& APos)
{
    if (FTrackRow < 0)
        return;
    const int Row = FTrackRow;
    const int State = FTrackState;
    // Ended before anything else happens, so a message box opened below cannot meet a press that
    // still counts as active.
    FTrackRow = -1;
    FTrackState = -1;
    // Runs on every way out, also after a release beside the box: the red marks are withdrawn and
    // the rows read their states again, which replaces the tracking image by the real one.
    struct TEnd {
        TfrmOrder* Page;
        ~TEnd()
        {
            if (TProject* P = Page->Project())
                P->SetShowPoseIsProductAvailable(false);
            Page->InvalidateTree();
            // Guarded because an exception must not leave a destructor.
            AppExceptionHandler::Guarded([this] { Page->Upd(&TfrmOrder::updProdCollectRows); });
        }
    } End{this};
    TProdCollect* C = ProdCollectOfRow(Row);
    // A release outside the box cancels the click. Generated compilations for online shop or
    // picture upload keep their state whatever the user clicks.
    if (StateImageAt(APos) != Row || !C || IsGeneratedCollect(C))
        return;
    // A mixed box was tracked as 1, so the first click on it clears the state for all selected
    // nodes.
    const TOrderState NewState = State == 1 ? TOrderState::os_Unchecked : TOrderState::os_Checked;
    const bool Quorra = QuorraMode();
    // Applies the new state to each selected node. In Quorra mode only nodes whose meta data
    // allows Quorra accept it; others bring up the message instead.
    for (TDataObject* O : tlProject->SelectedObjects()) {
        if (!Quorra)
            O->SetState(C->ID(), NewState);
        else if (O->ObjectMeta() && O->ObjectMeta()->Quorra())
            O->SetQuorraState(C->ID(), NewState);
        else
            ShowMessageDlg(QStringLiteral("Änderung ist nur bei markierten Gruppen möglich."), mtInformation,
                           MsgDlgButtons({mbOK}));
    }
}

void TfrmOrder::tlProductCollectionSelectionChanged()
{
    const QModelIndex I = tlProductCollection->currentIndex();
    // No current row means no current compilation, and the product list is then emptied by its
    // step.
    FCurProdCollect = I.isValid() ? ProdCollectOfRow(I.row()) : nullptr;
    Upd(&TfrmOrder::updProductList, &TfrmOrder::updEditMode, &TfrmOrder::updButtons);
}

// Receives the events of all watched controls: sizes of the product side, mouse and drag events of
// the compilation list, and everything else through EditEventFilter. Mouse events are handled but
// not consumed, so the view still moves the focus and starts its own editing.
bool TfrmOrder::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (!FBuilt)
        return QFrame::eventFilter(AWatched, AEvent);
    bool Consumed = false;
    // An exception must not escape into Qt's event handling. If one occurs before Consumed is set,
    // the event continues on its normal way.
    Guarded([&] {
        const QEvent::Type T = AEvent->type();
        if (AWatched == pProduct && T == QEvent::Resize)
            pProductResize();
        else if (AWatched == pProductCaption && T == QEvent::Resize)
            pProductCaptionResize();
        else if (AWatched == pProductCollection && T == QEvent::Resize)
            pProductCollectionResize();
        else if (AWatched == tlProductCollection->viewport()) {
            // Only a mouse event may be taken for one.
            auto M = [AEvent] { return static_cast<QMouseEvent*>(AEvent); };
            if (T == QEvent::MouseButtonPress)
                tlProductCollectionMouseDown(M()->position().toPoint(), M()->button());
            else if (T == QEvent::MouseMove)
                tlProductCollectionMouseMove(M()->position().toPoint());
            else if (T == QEvent::MouseButtonRelease)
                tlProductCollectionMouseUp(M()->position().toPoint());
            else if (T == QEvent::DragEnter || T == QEvent::DragMove) {
                // A drag of the list onto itself is taken over a row and changes nothing.
                auto* D = static_cast<QDropEvent*>(AEvent);
                // A drag from another source is refused over this list.
                if (D->source() == tlProductCollection && tlProductCollection->indexAt(D->position().toPoint()).isValid())
                    D->acceptProposedAction();
                else
                    D->ignore();
                // Consumed in both cases, otherwise the view's own handling would decide about the
                // drop again.
                Consumed = true;
            } else if (T == QEvent::Drop) {
                // Accepted and swallowed: the view does not get the drop, so it inserts no rows.
                static_cast<QDropEvent*>(AEvent)->acceptProposedAction();
                Consumed = true;
            }
        } else
            Consumed = EditEventFilter(AWatched, AEvent);
    });
    return Consumed || QFrame::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------- refresh steps

void TfrmOrder::updProdData()
{
    // SetEditMode and the code below request many steps; the bracket gathers them into one pass.
    TPageBracket Bracket(*this);
    TProject* P = Project();
    // Null for a closed project, which the later steps take as "show nothing".
    FCurProdData = P && P->IsOpen() ? P->ProdData() : nullptr;
    // Data with faults opens the page in edit mode, valid or missing data in assignment mode.
    SetEditMode(FCurProdData && FCurProdData->Validate() != TValidateResult::vrOK);
    // For online orders the first compilation is ticked at the project's root without the user's
    // doing, provided it is of the kind the order needs. The user could not do it by hand, because
    // such compilations do not react to clicks.
    if (FCurProdData && FCurProdData->Count() > 0 && P->Data()) {
        TProdCollect* First = FCurProdData->GetProdCollect(0);
        const TOrderKind Kind = P->OrderKind();
        const bool Fits = (Kind == TOrderKind::okOnlineShopProof && First->IsOnlineShopExist()) ||
                          ((Kind == TOrderKind::okOnlineShopKennwortkarte || Kind == TOrderKind::okKennwortkarteVesk) &&
                           First->IsBilduploadExist());
        if (Fits)
            P->Data()->SetState(First->ID(), TOrderState::os_Checked);
    }
    // The third part of the file name decides: "a.b.Vesk.xml" splits into four parts with "Vesk"
    // at index 2. Upper and lower case matter.
    const QStringList Parts = QFileInfo(Appl().ProductDefName()).fileName().split(u'.');
    if (FCurProdData && Parts.size() > 2 && Parts[2] == QStringLiteral("Vesk")) {
        TDefProductDefinition* Def = Appl().ProductDefinition();
        TDefSurfaceList* Surfaces = Def ? Def->DefSurfaceList() : nullptr;
        for (int i = 0; Surfaces && i < FCurProdData->Count(); ++i) {
            TProdCollect* C = FCurProdData->GetProdCollect(i);
            const TIDList& Excluded = C->GetExcludeSurface();
            // Only a compilation whose surface is among its own excluded ones is changed; it gets
            // the first surface of the definition that is not excluded. If all are excluded, it
            // keeps the old one.
            if (!IsIDInList(C->SurfaceID(), Excluded))
                continue;
            for (int s = 0; s < Surfaces->Count(); ++s) {
                auto* Surface = static_cast<TDefNode*>(Surfaces->Items(s));
                if (!IsIDInList(Surface->ID(), Excluded)) {
                    C->SetSurfaceID(Surface->ID());
                    break;
                }
            }
        }
    }
    Upd({Proc(&TfrmOrder::updProjectTree), Proc(&TfrmOrder::updProductTab), Proc(&TfrmOrder::updProdCollectList),
         Proc(&TfrmOrder::updProductClasses), Proc(&TfrmOrder::updProductGroupDef), Proc(&TfrmOrder::updEditMode),
         Proc(&TfrmOrder::updCaption), Proc(&TfrmOrder::updButtons)});
}

void TfrmOrder::updProjectTree()
{
    // Reset before the tree is filled, because the old objects may no longer exist.
    // updCurDataObject takes the focused node again.
    FCurDataObject = nullptr;
    TProject* P = Project();
    // A closed project passes null for the data.
    QSTreeList::FillTreeList(tlProject->List(), P && P->IsOpen() ? P->Data() : nullptr);
    if (QStandardItem* First = tlProject->Model()->item(0, 0)) {
        tlProject->setCurrentIndex(First->index());
        tlProject->expand(First->index());
    }
    Upd(&TfrmOrder::updFreistellenColumn);
}

void TfrmOrder::updFreistellenColumn()
{
    TProject* P = Project();
    // Only an open project with LabFreistellen shows the check column.
    tlProject->setColumnHidden(KTreeColFreistellen, !(P && P->IsOpen() && P->LabFreistellen()));
}

void TfrmOrder::updProductTab()
{
    if (QuorraEnable()) {
        tcProductTab->show();
        const auto& Way = Appl().XMLQuorraBestellweg();
        // The settings name the tab to start with; without them the standard list opens.
        tcProductTab->setCurrentIndex(Way.has_value() && Way->Vorgabe() ? 0 : 1);
    } else {
        tcProductTab->hide();
    }
}

void TfrmOrder::updProjectValues() { QSTreeList::RefreshTreeList(tlProject->List()); }

void TfrmOrder::updProdCollectList()
{
    // Rows and current compilation go first, since both may point into product data that has been
    // replaced.
    mProductCollection->removeRows(0, mProductCollection->rowCount());
    FCurProdCollect = nullptr;
    if (!FCurProdData) {
        // The rows of the product list point into the product data just left.
        lbProductList->clear();
        lQuorraHinweis->hide();
        Upd(&TfrmOrder::updCaption, &TfrmOrder::updButtons);
        return;
    }
    lQuorraHinweis->setVisible(QuorraMode());
    // Fills the list for the active tab. The steps requested after it then write boxes and counts,
    // choose the row to focus and show its products.
    if (QuorraMode())
        Upd(&TfrmOrder::updQuorraProdCollects);
    else
        Upd(&TfrmOrder::updStandardProdCollects);
    Upd({Proc(&TfrmOrder::updProdCollectRows), Proc(&TfrmOrder::updProdCollectFocus), Proc(&TfrmOrder::updCaption),
         Proc(&TfrmOrder::updProductList), Proc(&TfrmOrder::updButtons)});
}

namespace {
void AddCollectRow(QStandardItemModel* AModel, TProdCollect* ACollect, bool AEnabled)
{
    auto* Name = new QStandardItem(ACollect->Name());
    Name->setData(QVariant::fromValue<void*>(ACollect), TfrmOrder::ProdCollectRole);
    // No box until the row step knows the state of the focused node.
    Name->setData(-1, TfrmOrder::StateImageRole);
    Name->setEnabled(AEnabled);
    // Whether a name can really be edited is decided by the view's edit triggers, which
    // updEditMode switches.
    Name->setEditable(true);
    auto* Count = new QStandardItem();
    Count->setEnabled(AEnabled);
    Count->setEditable(false);
    Count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AModel->appendRow({Name, Count});
}
}

void TfrmOrder::updStandardProdCollects()
{
    TProject* P = Project();
    for (int i = 0; FCurProdData && i < FCurProdData->Count(); ++i) {
        TProdCollect* C = FCurProdData->GetProdCollect(i);
        // A row is disabled only when its compilation contains a cut-out by the lab and the
        // project does not use that service; all other combinations stay enabled.
        AddCollectRow(mProductCollection, C, !(!P->LabFreistellen() && C->IsLabFreistellenExist()));
    }
    FocusProdCollectRow(0);
}

void TfrmOrder::updQuorraProdCollects()
{
    // The Quorra list is for assigning only, so a page still in edit mode leaves it here.
    if (FEditMode)
        SetEditMode(false);
    TQuorraList* Q = FCurProdData ? FCurProdData->QuorraProdCollectList() : nullptr;
    for (int i = 0; Q && i < Q->Count(); ++i)
        AddCollectRow(mProductCollection, Q->GetProdCollect(i), true);
    FocusProdCollectRow(0);
}

// Brings the tree's selection into a consistent form: no selected node lies below another selected
// one. If a group and one of its poses are both selected, the focused one decides: focus on the
// pose drops the group, focus on the group drops the pose. Without this rule a change applied to
// the selection would reach the same persons twice.
void TfrmOrder::updProjectSelection()
{
    QItemSelectionModel* Sel = tlProject->selectionModel();
    QStandardItemModel* M = tlProject->Model();
    const QModelIndex Focused = Sel->currentIndex().siblingAtColumn(0);
    const auto Deselect = [&](const QModelIndex& I) {
        Sel->select(I, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    };
    if (Focused.isValid() && Sel->isRowSelected(Focused.row(), Focused.parent())) {
        for (QModelIndex A = Focused.parent(); A.isValid(); A = A.parent())
            Deselect(A);
    } else if (!Sel->hasSelection()) {
        if (Focused.isValid())
            Sel->select(Focused, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        const QModelIndexList Rows = Sel->selectedRows(0);
        QModelIndex First;
        // The first selected row in tree order.
        std::function<bool(const QModelIndex&)> Find = [&](const QModelIndex& AParent) {
            for (int r = 0; r < M->rowCount(AParent); ++r) {
                const QModelIndex I = M->index(r, 0, AParent);
                if (Sel->isRowSelected(r, AParent)) {
                    First = I;
                    return true;
                }
                if (Find(I))
                    return true;
            }
            return false;
        };
        Find(QModelIndex());
        if (First.isValid())
            Sel->setCurrentIndex(First, QItemSelectionModel::NoUpdate);
    }
    std::function<void(const QModelIndex&)> DeselectSubtree = [&](const QModelIndex& AParent) {
        for (int r = 0; r < M->rowCount(AParent); ++r) {
            const QModelIndex I = M->index(r, 0, AParent);
            Deselect(I);
            DeselectSubtree(I);
        }
    };
    // Goes down only until it meets a selected row; from there on everything beneath it is
    // deselected.
    std::function<void(const QModelIndex&)> DeselectBelowSelection = [&](const QModelIndex& AParent) {
        for (int r = 0; r < M->rowCount(AParent); ++r) {
            const QModelIndex I = M->index(r, 0, AParent);
            if (Sel->isRowSelected(r, AParent))
                DeselectSubtree(I);
            else
                DeselectBelowSelection(I);
        }
    };
    DeselectBelowSelection(QModelIndex());
    Upd(&TfrmOrder::updCurDataObject);
}

void TfrmOrder::updCurDataObject()
{
    // Read after the selection was corrected, as the focus may have moved there. Boxes and row
    // focus depend on this node and are requested again.
    FCurDataObject = tlProject->FocusedObject();
    Upd(&TfrmOrder::updProdCollectRows, &TfrmOrder::updProdCollectFocus);
}

void TfrmOrder::updProdCollectRows()
{
    if (QuorraMode())
        Upd(&TfrmOrder::updQuorraProdCollectRows);
    else
        Upd(&TfrmOrder::updStandardProdCollectRows);
}

// Writes state, name, count and preview of each standard row. Without a focused node there is
// nothing the boxes could refer to, and the rows keep what they show.
void TfrmOrder::updStandardProdCollectRows()
{
    TProject* P = Project();
    if (!FCurDataObject || !P || !P->Data())
        return;
    TDataObject* Root = P->Data();
    // The figures of all rows come from one walk of the project; only the
    // boxes depend on the focused node.
    const int Rows = mProductCollection->rowCount();
    // The three lists are indexed by row. A row without compilation stays null and is not
    // validated, so the results of TallyOrders can be read with the same index.
    std::vector<const IQSProdCollect*> Collects(size_t(Rows), nullptr);
    std::vector<TValidateResult> Results(size_t(Rows), TValidateResult::vrOK);
    std::vector<bool> Validate(size_t(Rows), false);
    for (int r = 0; r < Rows; ++r)
        if (TProdCollect* C = ProdCollectOfRow(r)) {
            Collects[size_t(r)] = C;
            Results[size_t(r)] = C->Validate();
            // Only compilations that are valid in themselves are checked against the order; for
            // the others their own fault is shown.
            Validate[size_t(r)] = Results[size_t(r)] == TValidateResult::vrOK;
        }
    const std::vector<TDataObject::TOrderTally> Tallies = Root->TallyOrders(Collects, Validate, Appl().LaborMode());
    bool Relayout = false;
    for (int r = 0; r < Rows; ++r) {
        TProdCollect* C = ProdCollectOfRow(r);
        if (!C)
            continue;
        const TDataObject::TOrderTally& T = Tallies[size_t(r)];
        C->SetPictCount(T.Prints);
        C->SetPictCountSingle(T.Pictures);
        QStandardItem* Name = mProductCollection->item(r, 0);
        // Each role is written once with its final value (an item that gets
        // its own value again tells no view), and the rows are laid out
        // again only when a preview, and so a row height, changed.
        Name->setData(FEditMode ? -1 : OrderFRM::StateImageOf(FCurDataObject->GetState(C->ID())), StateImageRole);
        {
            // Keeps the refreshed name from being reported as a changed item, the signal that also
            // announces a renaming by the user.
            const QSignalBlocker Block(mProductCollection);
            Name->setText(C->Name());
        }
        mProductCollection->item(r, KColCount)
            ->setText(C->PictCountSingle() ? QString::number(C->PictCountSingle()) : QStringLiteral("---"));
        const TValidateResult V = Results[size_t(r)];
        // The order's message is used only when the compilation is valid but the order for it is
        // not.
        const QString Msg = V == TValidateResult::vrOK && !T.Valid ? T.Msg : QString();
        const QString Preview = OrderFRM::ProdCollectPreview(V, FEditMode, Msg);
        // A new row has no preview value yet, which reads as an empty string and would equal an
        // empty preview. The test for validity makes sure it is written once.
        if (Name->data(PreviewRole).toString() != Preview || !Name->data(PreviewRole).isValid()) {
            Name->setData(Preview, PreviewRole);
            Relayout = true;
        }
    }
    if (Relayout)
        tlProductCollection->doItemsLayout();
}

// Writes the Quorra rows. The state is read from the focused group or pose, for a person from its
// parent. On other levels there is no such object, so the row shows no box and "---" as its count.
void TfrmOrder::updQuorraProdCollectRows()
{
    if (!FCurDataObject)
        return;
    TDataObject* StateObject = nullptr;
    switch (FCurDataObject->MetaID()) {
    case QSMeta::LevelGruppe:
    case QSMeta::LevelPose: StateObject = FCurDataObject; break;
    case QSMeta::LevelPerson: StateObject = FCurDataObject->ParentObject(); break;
    default: break;
    }
    const bool OnQuorraLevel = FCurDataObject->ObjectMeta() && FCurDataObject->ObjectMeta()->Quorra();
    for (int r = 0; r < mProductCollection->rowCount(); ++r) {
        TProdCollect* C = ProdCollectOfRow(r);
        if (!C)
            continue;
        QStandardItem* Name = mProductCollection->item(r, 0);
        Name->setData(-1, StateImageRole);
        {
            const QSignalBlocker Block(mProductCollection);
            Name->setText(C->Name());
        }
        QString Msg;
        // A message appears only where Quorra can be assigned and the order check fails for this
        // compilation; in every other case the preview is emptied.
        if (!OnQuorraLevel || FCurDataObject->OrderValidation(C, true, &Msg, Appl().LaborMode()))
            Msg.clear();
        Name->setData(Msg, PreviewRole);
        int Count = 0;
        if (StateObject) {
            const TOrderState S = StateObject->GetQuorraState(C->ID());
            Name->setData(OrderFRM::StateImageOf(S), StateImageRole);
            // Counts the pictures of the focused node, which for a person are its own and not
            // those of the parent whose state is shown.
            if (S == TOrderState::os_Checked)
                Count = FCurDataObject->PictSum();
        }
        mProductCollection->item(r, KColCount)->setText(Count ? QString::number(Count) : QStringLiteral("---"));
    }
    tlProductCollection->doItemsLayout();
}

void TfrmOrder::updProdCollectFocus()
{
    if (QuorraMode())
        Upd(&TfrmOrder::updQuorraProdCollectFocus);
    else
        Upd(&TfrmOrder::updStandardProdCollectFocus);
    // The products are requested even when the focus stays on the same row, since its compilation
    // may have changed.
    Upd(&TfrmOrder::updProductList);
}

// Chooses the row to focus. In edit mode this is the first compilation with a fault, or the first
// row if all are valid. Otherwise it is the first ticked row, then the first mixed one: images 0,
// 3, 1 lead to the third row. With neither, Row stays -1 and the focus is cleared, so no products
// are listed.
void TfrmOrder::updStandardProdCollectFocus()
{
    if (!FCurProdData)
        return;
    int Row = -1;
    if (FEditMode) {
        // The test on Row ends the loop at the first hit, so later faults do not move the focus
        // on.
        for (int r = 0; r < mProductCollection->rowCount() && Row < 0; ++r)
            if (TProdCollect* C = ProdCollectOfRow(r); C && C->Validate() != TValidateResult::vrOK)
                Row = r;
        if (Row < 0 && mProductCollection->rowCount() > 0)
            Row = 0;
    } else {
        for (int Wanted : {1, 3}) {
            for (int r = 0; r < mProductCollection->rowCount() && Row < 0; ++r)
                if (mProductCollection->item(r, 0)->data(StateImageRole).toInt() == Wanted)
                    Row = r;
            if (Row >= 0)
                break;
        }
    }
    FocusProdCollectRow(Row);
}

void TfrmOrder::updQuorraProdCollectFocus()
{
    // The boxes come from the focused node; without one the present focus is kept.
    if (FEditMode || !FCurDataObject || !FCurProdData)
        return;
    int Row = -1;
    // The same preference as in the standard list: a ticked row anywhere comes before a mixed one.
    for (int Wanted : {1, 3}) {
        for (int r = 0; r < mProductCollection->rowCount() && Row < 0; ++r)
            if (mProductCollection->item(r, 0)->data(StateImageRole).toInt() == Wanted)
                Row = r;
        if (Row >= 0)
            break;
    }
    FocusProdCollectRow(Row);
}

// Applies FEditMode to the controls: names become editable, the count column and the project tree
// disappear, and the tools for editing appear. Selecting single items instead of rows lets a click
// on a selected name open its editor.
void TfrmOrder::updEditMode()
{
    tlProductCollection->setSelectionBehavior(FEditMode ? QAbstractItemView::SelectItems
                                                        : QAbstractItemView::SelectRows);
    tlProductCollection->setEditTriggers(FEditMode ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                                   : QAbstractItemView::NoEditTriggers);
    tlProductCollection->setColumnHidden(KColCount, FEditMode);
    tbOrderEdit->setVisible(FEditMode);
    // The product picker needs a compilation to fill, so it is hidden while none is focused.
    pProductDef->setVisible(FEditMode && FCurProdCollect);
    Panel1->setVisible(!FEditMode);
    tlProductCollection->setContextMenuPolicy(FEditMode ? Qt::CustomContextMenu : Qt::NoContextMenu);
    bEditMode->setText(FEditMode ? QStringLiteral("Fertig") : QStringLiteral("Bearbeiten"));
    // The tree panel is visible again and gets its standard width back: of 1000 pixels with a
    // handle of 4 the tree takes 300 and the product side 696. Sizes set by dragging are not kept
    // across this step.
    if (!FEditMode)
        AdvSplitter2->setSizes({KTreeWidth, std::max(0, AdvSplitter2->width() - KTreeWidth - AdvSplitter2->handleWidth())});
    Upd(&TfrmOrder::updCaption, &TfrmOrder::updProdCollectWidth);
}

void TfrmOrder::updProductList()
{
    if (QuorraMode())
        Upd(&TfrmOrder::updQuorraProductList);
    else
        Upd(&TfrmOrder::updStandardProductList);
}

void TfrmOrder::updStandardProductList()
{
    // Emptied before any test, because the rows hold pointers to products that may be gone.
    lbProductList->clear();
    TProject* P = Project();
    if (!P || !P->IsOpen())
        return;
    lProductListEmpty->SetHTMLText(QString());
    lProductListEmpty->hide();
    if (!FCurProdCollect)
        return;
    // An empty compilation hides the list; the invitation to drag products into it appears in edit
    // mode only, where that is possible.
    if (FCurProdCollect->Count() == 0) {
        lbProductList->hide();
        if (FEditMode) {
            lProductListEmpty->SetHTMLText(
                QStringLiteral("<FONT face=\"Tahoma\" size=\"10\" color=\"#FF0000\"><IND x=\"30\">Ziehen Sie die "
                               "gewünschten Produkte aus<BR><IND x=\"30\">der Produktauswahl in die Produktliste.</FONT>"));
            lProductListEmpty->show();
        }
    } else {
        lbProductList->show();
        for (int i = 0; i < FCurProdCollect->Count(); ++i) {
            TProduct* Pr = FCurProdCollect->GetProduct(i);
            auto* I = new QListWidgetItem(Pr->ProductText(), lbProductList);
            I->setData(ObjectRole, QVariant::fromValue<void*>(Pr));
            I->setSizeHint(QSize(0, 80));
        }
    }
    Upd(&TfrmOrder::updCaption, &TfrmOrder::updEditMode);
}

// Differs from the standard list in an empty compilation: no hint appears, as Quorra compilations
// are not edited here.
void TfrmOrder::updQuorraProductList()
{
    lbProductList->clear();
    TProject* P = Project();
    if (!P || !P->IsOpen())
        return;
    lProductListEmpty->SetHTMLText(QString());
    lProductListEmpty->hide();
    if (!FCurProdCollect)
        return;
    lbProductList->show();
    for (int i = 0; i < FCurProdCollect->Count(); ++i) {
        TProduct* Pr = FCurProdCollect->GetProduct(i);
        auto* I = new QListWidgetItem(Pr->ProductText(), lbProductList);
        I->setData(ObjectRole, QVariant::fromValue<void*>(Pr));
        I->setSizeHint(QSize(0, 80));
    }
    Upd(&TfrmOrder::updCaption, &TfrmOrder::updEditMode);
}

void TfrmOrder::updCaption()
{
    lProductCaption->SetHTMLText(QString());
    lProductCaption->setToolTip(QString());
    // An empty title also stops FitCaption, so a page without product data keeps an empty caption
    // when it is resized.
    FCaptionHint = OrderFRM::TCaptionHint();
    FCaptionReplaced = true;
    if (!FCurProdData)
        return;
    // Kept in full, because FitCaption shortens it anew for each width and takes the tooltip from
    // it.
    FCaptionHint = OrderFRM::CaptionHint(FCurProdData->Validate(), FEditMode);
    pProductCaption->Background().SetColorFrom(QColor::fromRgb(FCaptionHint.Color));
    pProductCaption->Background().SetColorTo(QColor::fromRgb(FCaptionHint.ColorTo));
    pProductCaption->update();
    FitCaption();
}

// Runs after a new caption and after each change of the caption's width. Starting from the full
// hint, it can bring back words that a narrower window had cut off. The tooltip carries the whole
// text, but only while something is shortened.
void TfrmOrder::FitCaption()
{
    if (FCaptionHint.Title.isEmpty())
        return;
    bool Shortened = false;
    lProductCaption->SetHTMLText(OrderFRM::CaptionHintMarkup(FCaptionHint, lProductCaption->width(), &Shortened));
    lProductCaption->setToolTip(Shortened ? OrderFRM::CaptionHintText(FCaptionHint) : QString());
}

void TfrmOrder::updProdCollectWidth()
{
    const int W = pProduct->width();
    // The width the picker asks for (step 23), which its layout gives it
    // only after this pass.
    const int Picker = pProductDef->isVisibleTo(pProduct) ? pProductDef->maximumWidth() : 0;
    // Never narrower than its head, or "Produktzusammenstellungen" is cut
    // beside its button in a small window.
    const int Head = bEditMode->parentWidget()->sizeHint().width();
    // One third of the product side, less the picker in edit mode: at 900 pixels that is 300, with
    // a picker of 300 it is 200. The result is at least 120 and at least as wide as the head.
    pProductCollection->setFixedWidth(std::max({120, Head, (FEditMode ? W - Picker : W) / 3}));
}

void TfrmOrder::updButtons()
{
    const bool EditButton = !QuorraMode();
    // isHidden() asks for the button's own setting and stays right while the whole page is
    // invisible, which isVisible() would not.
    const bool Shown = !bEditMode->isHidden();
    bEditMode->setVisible(EditButton);
    // The column's least width is its head's, with or without the button:
    // measured again here, the last step, when the tab brought the button
    // or took it away.
    if (EditButton != Shown)
        updProdCollectWidth();
    bEditMode->setChecked(FEditMode);
    bActivateOrder->setVisible(!FEditMode);
    // Only product data without any fault can be activated; a closed project disables the button
    // as well.
    bActivateOrder->setEnabled(FCurProdData && FCurProdData->Validate() == TValidateResult::vrOK);
    bProductTemplate->setText(OrderFRM::ProductTemplateCaption(Project()));
    // The buttons were just shown or hidden and their places depend on each other, so the caption
    // is arranged again without waiting for a resize.
    pProductCaptionResize();
}
