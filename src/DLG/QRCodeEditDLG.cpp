/*
 * Lets the user type a QR code of at least five characters and hands it back to the caller.
 * EditQRCode puts the code into the dialog, InitDialog copies it to the edit field, and
 * ApplyDialog copies the text back into FQRCode, from where EditQRCode fetches it after an OK. The
 * field is thus a working copy, and FQRCode keeps the old code until ApplyDialog runs.
 */
#include "DLG/QRCodeEditDLG.h"
#include "DLG/FormInstance.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib5Panel.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// A QR-code-like emblem: three finder squares and a few modules.
QPixmap QREmblem()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Three nested squares of 21, 15 and 9 pixels give rings 3 pixels wide. The one at x = 41 ends
    // before 62, which leaves the same margin of 2 pixels as on the left.
    const auto finder = [&p](int X, int Y) {
        p.fillRect(X, Y, 21, 21, Qt::black);
        p.fillRect(X + 3, Y + 3, 15, 15, Qt::white);
        p.fillRect(X + 6, Y + 6, 9, 9, Qt::black);
    };
    finder(2, 2);
    finder(41, 2);
    finder(2, 41);
    static const int KModules[][2] = {{27, 6}, {30, 12}, {27, 18}, {33, 27}, {42, 30}, {48, 36},
                                      {27, 33}, {36, 42}, {45, 48}, {54, 45}, {30, 54}, {51, 54}};
    for (const auto& m : KModules)
        p.fillRect(m[0], m[1], 4, 4, Qt::black);
    return pm;
}
}

TdlgQRCodeEdit::TdlgQRCodeEdit(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgQRCodeEdit"));
    setWindowTitle(QStringLiteral("QR Code"));
    resize(489, 164);
    auto* outer = new QVBoxLayout(Client());
    outer->setContentsMargins(0, 0, 0, 0);
    pGradient = new TQLPanel(Client());
    pGradient->setObjectName(QStringLiteral("pGradient"));
    SetFotavexGradient(pGradient, true);
    outer->addWidget(pGradient);
    auto* row = new QHBoxLayout(pGradient);
    row->setContentsMargins(10, 10, 10, 10);
    cxImage1 = new QLabel(pGradient);
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setPixmap(QREmblem());
    cxImage1->setFixedSize(64, 64);
    row->addWidget(cxImage1, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    cxLabel1 = new QLabel(pGradient);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setTextFormat(Qt::PlainText);
    cxLabel1->setWordWrap(true);
    cxLabel1->setText(QStringLiteral(
        "Geben Sie einen neuen QR-Code ein. Dieser Code wird auf alle Bilder bis zum nächsten QR-Code zugewiesen. "
        "Sie sollten diese Zuweisung nur auf Bilder mit dargestellten QR-Code durchführen."));
    column->addWidget(cxLabel1);
    cxTextEdit1 = new QLineEdit(pGradient);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    column->addWidget(cxTextEdit1);
    row->addLayout(column, 1);
    // textChanged also fires when the program sets a different text, so InitDialog triggers the
    // button update too.
    connect(cxTextEdit1, &QLineEdit::textChanged, this,
            [this] { AppExceptionHandler::Guarded([this] { Upd(&TdlgFotavex::updButtons); }); });
}

TdlgQRCodeEdit::~TdlgQRCodeEdit() = default;

bool TdlgQRCodeEdit::CheckDialog()
{
    // The length counts blanks as well, since nothing is trimmed: "1234" is refused, "12345" is
    // accepted.
    return cxTextEdit1->text().size() > 4;
}

void TdlgQRCodeEdit::InitDialog()
{
    cxTextEdit1->setText(FQRCode);
}

void TdlgQRCodeEdit::updMain()
{
    TdlgFotavex::updMain();
    cxTextEdit1->setFocus();
    // Requested here as well, because setText emits no textChanged when the text stays the same.
    Upd(&TdlgFotavex::updButtons);
}

void TdlgQRCodeEdit::ApplyDialog()
{
    FQRCode = cxTextEdit1->text();
}

TdlgQRCodeEdit* dlgQRCodeEdit()
{
    return FormInstance::Get<TdlgQRCodeEdit>();
}

bool EditQRCode(QString& ACode)
{
    TdlgQRCodeEdit* d = dlgQRCodeEdit();
    // Must come before Execute: the dialog object is shared and still holds the code of its last
    // use.
    d->SetQRCode(ACode);
    // On cancel ACode keeps the caller's value.
    if (!d->Execute())
        return false;
    ACode = d->QRCode();
    return true;
}
