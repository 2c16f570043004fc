/*
 * Connects the tabs of a page control with the page frames lying on them. AddPage rebuilds
 * FPageFrameList, which pairs sheet indexes with frames, and the check, init and apply hooks each
 * run the base class's step before walking that list in page order. Only frames listed when
 * InitDialog runs get their callback and Init, so pages belong in the dialog before then. The page
 * control's two callbacks look up the frame of a sheet to allow a switch and to activate the page.
 */
#include "DLG/PageDialog.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/LabelMarkup.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QTabBar>
#include <QVBoxLayout>

TdlgPageDialog::TdlgPageDialog(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    Shader1 = new TQLPanel(Client());
    Shader1->setObjectName(QStringLiteral("Shader1"));
    SetFotavexGradient(Shader1);
    Shader1->SetBorderWidth(6);
    layout->addWidget(Shader1);
    auto* inner = new QVBoxLayout(Shader1);
    inner->setContentsMargins(6, 6, 6, 6);
    AdvPageControl1 = new TPageControl(Shader1);
    AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
    AdvPageControl1->setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), 8));
    AdvPageControl1->TabBar()->setMinimumHeight(26);
    AdvPageControl1->OnChanging = [this](int ANewIndex) { return AdvPageControl1CanChange(ANewIndex); };
    AdvPageControl1->OnChange = [this] { AdvPageControl1Change(); };
    inner->addWidget(AdvPageControl1);
}

TdlgPageDialog::~TdlgPageDialog() = default;

QWidget* TdlgPageDialog::AddPage(const QString& ACaption, TfrmPageFrame* AFrame)
{
    QWidget* sheet = AdvPageControl1->AddPage(ACaption);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    if (AFrame) {
        AFrame->setParent(sheet);
        layout->addWidget(AFrame);
    }
    // Rebuilt before the sheet is made active, so that the callbacks of a page change can already
    // find the new frame.
    BuildPageFrameList();
    if (AdvPageControl1->ActivePageIndex() < 0 && AFrame)
        AdvPageControl1->SetActivePageIndex(AdvPageControl1->PageCount() - 1);
    return sheet;
}

void TdlgPageDialog::BuildPageFrameList()
{
    FPageFrameList.clear();
    for (int i = 0; i < AdvPageControl1->PageCount(); ++i) {
        for (QObject* child : AdvPageControl1->Page(i)->children()) {
            if (auto* frame = qobject_cast<TfrmPageFrame*>(child)) {
                FPageFrameList.push_back(TPageRec{i, frame});
                break;
            }
        }
    }
}

// AIndex counts frames, not sheets. With three sheets and no frame on the middle one,
// GetPageFrame(1) returns the frame on sheet 2, while FindPageFrame(1) returns null.
TfrmPageFrame* TdlgPageDialog::GetPageFrame(int AIndex) const
{
    return AIndex >= 0 && AIndex < GetPageFrameCount() ? FPageFrameList[size_t(AIndex)].Frame : nullptr;
}

TfrmPageFrame* TdlgPageDialog::FindPageFrame(int ASheetIndex) const
{
    for (const TPageRec& rec : FPageFrameList)
        if (rec.Index == ASheetIndex)
            return rec.Frame;
    return nullptr;
}

bool TdlgPageDialog::CheckDialog()
{
    bool result = TdlgFotavex::CheckDialog();
    // Every frame is asked, also after one said no.
    for (const TPageRec& rec : FPageFrameList)
        if (!rec.Frame->Check())
            result = false;
    return result;
}

void TdlgPageDialog::InitDialog()
{
    TdlgFotavex::InitDialog();
    for (const TPageRec& rec : FPageFrameList) {
        // Set before Init, so that a change the frame reports while loading its data already
        // reaches the dialog.
        rec.Frame->SetOnDataChanged([this](QObject* Sender) { PageFrameDataChanged(Sender); });
        rec.Frame->Init();
        // Asked after Init, because a frame may decide there whether it is visible. The tab is
        // left alone if the frame no longer sits directly on its sheet.
        if (rec.Frame->parentWidget() == AdvPageControl1->Page(rec.Index))
            AdvPageControl1->TabBar()->setTabVisible(rec.Index, rec.Frame->CanVisible());
    }
}

void TdlgPageDialog::ApplyDialog()
{
    TdlgFotavex::ApplyDialog();
    for (const TPageRec& rec : FPageFrameList)
        rec.Frame->Done();
}

void TdlgPageDialog::UpdateMain()
{
    AdvPageControl1Change();
    TdlgFotavex::UpdateMain();
}

bool TdlgPageDialog::AdvPageControl1CanChange(int AToPage)
{
    TfrmPageFrame* frame = FindPageFrame(AToPage);
    // A sheet without a frame has nobody to agree, so switching to it is refused.
    return frame && frame->CanActivate();
}

void TdlgPageDialog::AdvPageControl1Change()
{
    if (TfrmPageFrame* frame = FindPageFrame(AdvPageControl1->ActivePageIndex()))
        frame->Activate();
}
