/*
 * Asks for one line of text with either a combo box or an edit field, depending on whether FList
 * holds choices. InputMessage fills caption, prompt, preset and choices, runs the dialog and reads
 * the result back. InitDialog carries the fields into the controls and ApplyDialog carries the
 * entry back into FText. The instance can be reused from call to call, so each call sets its
 * inputs anew.
 */
#include "DLG/FXInputMessage.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

TdlgFXInputMessage* dlgFXInputMessage = nullptr;

namespace {
constexpr int KMargin = 16;
constexpr int KInputWidth = 362;
constexpr int KInputGap = 8;
}

TdlgFXInputMessage::TdlgFXInputMessage(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(0, 0, 0, 0);
    Shader1 = new TQLPanel(Client());
    Shader1->setObjectName(QStringLiteral("Shader1"));
    SetFotavexGradient(Shader1, true);
    layout->addWidget(Shader1);

    cxLabel1 = new QLabel(Shader1);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setTextFormat(Qt::PlainText);
    cxLabel1->setWordWrap(true);
    cxLabel1->move(KMargin, KMargin);

    cxComboBox1 = new QComboBox(Shader1);
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    cxComboBox1->setEditable(true);
    // Text typed by the user is not added to the choices.
    cxComboBox1->setInsertPolicy(QComboBox::NoInsert);
    cxComboBox1->setFixedWidth(KInputWidth);
    cxComboBox1->move(KMargin, KMargin);

    cxTextEdit1 = new QLineEdit(Shader1);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setFixedWidth(KInputWidth);
    cxTextEdit1->move(KMargin, KMargin);
    cxComboBox1->hide();

    setFixedSize(394, 155);
}

TdlgFXInputMessage::~TdlgFXInputMessage() = default;

void TdlgFXInputMessage::InitDialog()
{
    TdlgFotavex::InitDialog();
    cxLabel1->setText(FTitle);
    // 394 - 2 * 16 = 362, the same as KInputWidth, so the prompt wraps at the right edge of the
    // input. A prompt 26 pixels high puts the input at 16 + 26 + 8 = 50.
    const int labelWidth = width() - 2 * KMargin;
    cxLabel1->resize(labelWidth, cxLabel1->heightForWidth(labelWidth));
    const int top = cxLabel1->y() + cxLabel1->height() + KInputGap;
    cxComboBox1->move(KMargin, top);
    cxTextEdit1->move(KMargin, top);
    const bool withList = !FList.isEmpty();
    if (withList) {
        // A reused dialog still holds the choices of the last call. The preset is set after the
        // items and need not be among them, as the box is editable.
        cxComboBox1->clear();
        cxComboBox1->addItems(FList);
        cxComboBox1->setCurrentText(FText);
    } else {
        cxTextEdit1->setText(FText);
    }
    cxComboBox1->setVisible(withList);
    cxTextEdit1->setVisible(!withList);
}

void TdlgFXInputMessage::updMain()
{
    TdlgFotavex::updMain();
    // isHidden reads the control's own flag; isVisible would also be false as long as the dialog
    // itself is not on the screen.
    if (!cxComboBox1->isHidden())
        cxComboBox1->setFocus();
    else if (!cxTextEdit1->isHidden())
        cxTextEdit1->setFocus();
}

void TdlgFXInputMessage::ApplyDialog()
{
    TdlgFotavex::ApplyDialog();
    // The same test as in InitDialog picks the control, so FList must not change while the dialog
    // runs.
    FText = FList.isEmpty() ? cxTextEdit1->text() : cxComboBox1->currentText();
}

void TdlgFXInputMessage::FinishDialog()
{
    TdlgFotavex::FinishDialog();
    // FText stays, because InputMessage reads it after Execute has returned.
    FTitle.clear();
    FList.clear();
}

bool InputMessage(const QString& ACaption, const QString& ATitle, QString& AText, const QStringList* AList)
{
    // Before the forms exist (and in tests that make none) a dialog of the
    // call's own does the work.
    std::unique_ptr<TdlgFXInputMessage> own;
    TdlgFXInputMessage* dlg = dlgFXInputMessage;
    if (!dlg) {
        own = std::make_unique<TdlgFXInputMessage>();
        dlg = own.get();
    }
    dlg->setWindowTitle(ACaption);
    dlg->SetTitle(ATitle);
    dlg->SetText(AText);
    dlg->List().clear();
    if (AList)
        dlg->List() = *AList;
    if (!dlg->Execute())
        return false;
    AText = dlg->Text();
    return true;
}
