/*
 * Edits two order messages side by side, one memo each. InitDialog puts the stored texts into the
 * memos and ApplyDialog writes them back, cut into lines of at most 70 characters ending in
 * "\r\n". Nothing is stored between those two calls, so the stored texts change only when
 * ApplyDialog runs.
 */
#include "DLG/OrderInfoDLG.h"

#include "Platform/LabelMarkup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// A small drawn ornament for the panels' corners: a stack of photo prints.
QPixmap PrintsPicture(const QColor& AColor)
{
    QPixmap Pix(40, 32);
    Pix.fill(Qt::white);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    // Each sheet lies 5 to the right of and 4 below the last, drawn back to front; only the front
    // one is coloured. The third starts at 14,11 and ends at 38,29, just inside the 40 by 32
    // picture.
    for (int i = 0; i < 3; ++i) {
        P.setPen(QColor(0x60, 0x60, 0x60));
        P.setBrush(i == 2 ? AColor : QColor(0xF4, 0xF4, 0xF4));
        P.drawRect(QRectF(4 + i * 5, 3 + i * 4, 24, 18));
    }
    return Pix;
}

// Returns the panel and hands its memo out through AMemo; both belong to the widget tree, so the
// caller must not delete them.
QWidget* MakePanel(QWidget* AParent, const QString& ATitle, const QString& ANote, QPlainTextEdit*& AMemo,
                   const QString& AMemoName, const QColor& AColor)
{
    auto* Panel = new QWidget(AParent);
    Panel->setAutoFillBackground(true);
    QPalette Pal = Panel->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    Panel->setPalette(Pal);
    auto* V = new QVBoxLayout(Panel);
    auto* Head = new QHBoxLayout;
    auto* Title = new QLabel(ATitle, Panel);
    QFont TitleFont(LabelMarkup::FontFamily(QStringLiteral("Tahoma")));
    TitleFont.setPointSize(11);
    TitleFont.setBold(true);
    Title->setFont(TitleFont);
    Head->addWidget(Title, 1);
    for (int i = 0; i < 3; ++i) {
        auto* Pic = new QLabel(Panel);
        // A factor of 100 leaves the colour unchanged; 120 and 140 make the next two pictures
        // darker.
        Pic->setPixmap(PrintsPicture(AColor.darker(100 + i * 20)));
        Head->addWidget(Pic);
    }
    V->addLayout(Head);
    auto* Note = new QLabel(ANote, Panel);
    Note->setStyleSheet(QStringLiteral("color: #A00000;"));
    V->addWidget(Note);
    AMemo = new QPlainTextEdit(Panel);
    AMemo->setObjectName(AMemoName);
    V->addWidget(AMemo, 1);
    return Panel;
}
}

TdlgOrderInfo::TdlgOrderInfo(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgOrderInfo"));
    setWindowTitle(QStringLiteral("Bestell Zusatz Information"));
    auto* Layout = new QHBoxLayout(Client());
    Layout->setContentsMargins(8, 8, 8, 8);
    Layout->addWidget(MakePanel(Client(), QStringLiteral("Nachricht an die \r\nKolvar Produktion"),
                                QStringLiteral("Bitte nur Produktrelevante Informationen eintragen!"), Memo1,
                                QStringLiteral("Memo1"), QColor(0x9A, 0xB8, 0xE0)));
    Layout->addWidget(MakePanel(Client(), QStringLiteral("Nachricht an die \r\nVerwaltung"),
                                QStringLiteral("Diese Informationen werden von Kolvar nicht berücksichtigt!"), Memo2,
                                QStringLiteral("Memo2"), QColor(0xE0, 0xC8, 0x9A)));
    resize(720, 360);
}

void TdlgOrderInfo::showEvent(QShowEvent* AEvent)
{
    TdlgFotavex::showEvent(AEvent);
    Memo1->setFocus();
}

void TdlgOrderInfo::InitDialog()
{
    // Stored texts end their lines with "\r\n", while the memo gets plain "\n".
    auto ToMemo = [](const QString& AText) {
        QString Text = AText;
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return Text;
    };
    Memo1->setPlainText(ToMemo(FOrderInfo1));
    Memo2->setPlainText(ToMemo(FOrderInfo2));
}

// Cuts at fixed positions, not at word ends: a line of 150 characters gives pieces of 70, 70 and
// 10. An empty line gives no piece and disappears. Wrapping a result again changes nothing, so
// opening and confirming repeatedly keeps the text stable.
QString TdlgOrderInfo::WrapOrderText(const QString& AText)
{
    QString Result;
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& Line : AText.split(LineBreak)) {
        for (qsizetype Pos = 0; Pos < Line.size(); Pos += 70)
            Result += Line.mid(Pos, 70) + QStringLiteral("\r\n");
    }
    return Result;
}

void TdlgOrderInfo::ApplyDialog()
{
    FOrderInfo1 = WrapOrderText(Memo1->toPlainText());
    FOrderInfo2 = WrapOrderText(Memo2->toPlainText());
}
