#include "DLG/FotavexMessageDLG.h"
#include "DLG/ImageListsDM.h"
#include "Frame/BitmapViewFRM.h"
#include "Platform/LabelMarkup.h"
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {
constexpr int KBottomHeight = 48;
constexpr int KButtonStep = 120;
constexpr int KButtonWidth = 112;
constexpr int KButtonHeight = 32;

struct TButtonDef {
    TMsgDlgBtn Btn;
    const char* Caption;
    int Result;
    bool Default;
    bool Cancel;
};

// The order of this table is the order of the buttons in the box; where a
// set holds several default (cancel) buttons, the first one here wins.
const TButtonDef KButtons[] = {
    {mbYes, "&Ja", mrYes, true, false},
    {mbNo, "&Nein", mrNo, false, true},
    {mbOK, "&OK", mrOk, true, false},
    {mbCancel, "&Abbrechen", mrCancel, false, true},
    {mbAbort, "&Abbrechen", mrAbort, false, true},
    {mbRetry, "&Wiederholen", mrRetry, false, false},
    {mbIgnore, "&Ignorieren", mrIgnore, false, false},
    {mbAll, "&Alle", mrAll, false, false},
    {mbNoToAll, "&Alle Nein", mrNoToAll, false, false},
    {mbYesToAll, "A&lle Ja", mrYesToAll, false, false},
    {mbHelp, "&Hilfe", mrNone, false, false},
    {mbClose, "Schließen", mrClose, false, false},
};

QString ProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// What the window frame and the screen's edge take beside the box.
constexpr int KScreenMargin = 48;

// AText with every line longer than AWidth pixels broken into lines that
// fit: between words where it can, inside a word (a long path) where not.
QString Wrapped(const QString& AText, const QFont& AFont, int AWidth)
{
    const QFontMetrics metrics(AFont);
    QStringList out;
    for (const QString& line : QString(AText).remove(u'\r').split(u'\n')) {
        if (metrics.horizontalAdvance(line) <= AWidth)
            out << line;
        else
            out << BitmapViewFRM::WrapLines(line, AFont, AWidth);
    }
    return out.join(u'\n');
}
}

TdlgMessage::TdlgMessage(QWidget* AOwner)
    : QDialog(AOwner)
{
    setObjectName(QStringLiteral("dlgMessage"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(LabelMarkup::FontFamily(QStringLiteral("Tahoma")), 8));

    pContent = new QWidget(this);
    pContent->setObjectName(QStringLiteral("pContent"));
    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));

    Image1 = new QLabel(pContent);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 48, 48);
    sbText = new QScrollArea(pContent);
    sbText->setObjectName(QStringLiteral("sbText"));
    sbText->setFrameShape(QFrame::NoFrame);
    sbText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbText->setWidgetResizable(false);
    sbText->viewport()->setAutoFillBackground(false);
    sbText->move(80, 16);
    Label1 = new QLabel();
    Label1->setObjectName(QStringLiteral("Label1"));
    // A file name with "<" in it must stay a file name.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(false);
    sbText->setWidget(Label1);

    SetDlgType(mtCustom);
}

TdlgMessage::~TdlgMessage() = default;

void TdlgMessage::SetDlgType(TMsgDlgType AValue)
{
    static const char* const KCaptions[] = {"Warnung", "Fehler", "Information", "Bestätigung"};
    FDlgType = AValue;
    Image1->clear();
    if (AValue >= mtWarning && AValue <= mtConfirmation) {
        Image1->setPixmap(QPixmap::fromImage(ImageListsDM::DialogMessage(int(AValue))));
        setWindowTitle(QString::fromUtf8(KCaptions[AValue]));
    } else {
        setWindowTitle(ProgramName());
    }
}

void TdlgMessage::SetButtons(TMsgDlgButtons AValue)
{
    FButtons = AValue;
    for (QPushButton* b : FButtonList)
        delete b;
    FButtonList.clear();
    FDefaultButton = nullptr;
    FCancelButton = nullptr;
    FButtonCount = 0;
    for (const TButtonDef& def : KButtons) {
        if (!(AValue & MsgDlgButtons({def.Btn})))
            continue;
        auto* b = new QPushButton(QString::fromUtf8(def.Caption), pBottom);
        b->setObjectName(QStringLiteral("Button%1").arg(FButtonCount));
        b->setGeometry(16 + KButtonStep * FButtonCount, 8, KButtonWidth, KButtonHeight);
        // Enter presses the default button only, never whichever has focus.
        b->setAutoDefault(false);
        if (def.Default && !FDefaultButton) {
            FDefaultButton = b;
            b->setDefault(true);
        }
        if (def.Cancel && !FCancelButton)
            FCancelButton = b;
        const int result = def.Result;
        if (result != mrNone)
            connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        b->show();
        FButtonList.push_back(b);
        ++FButtonCount;
    }
}

QString TdlgMessage::Text() const
{
    return FText;
}

void TdlgMessage::SetText(const QString& AValue)
{
    FText = AValue;
    Label1->setText(AValue);
    Label1->adjustSize();
}

QPushButton* TdlgMessage::Button(int AIndex) const
{
    return AIndex >= 0 && AIndex < int(FButtonList.size()) ? FButtonList[size_t(AIndex)] : nullptr;
}

void TdlgMessage::FormShow()
{
    // A message never runs off the screen: lines too long for it break, and
    // a text taller than the screen scrolls above buttons that stay on it.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = shown ? shown->availableGeometry() : QRect();
    const int textLeft = sbText->x();
    const int room = shown ? area.width() - KScreenMargin - textLeft - 16 : 0;
    int scrollBar = sbText->verticalScrollBar()->sizeHint().width();
    Label1->setText(room > scrollBar ? Wrapped(FText, Label1->font(), room - scrollBar) : FText);
    Label1->adjustSize();
    // The box's frame and title bar take about KScreenMargin of the height.
    const int tallest = shown ? area.height() - KScreenMargin - 80 : Label1->height();
    const bool scrolls = Label1->height() > tallest;
    if (!scrolls)
        scrollBar = 0;
    const int textHeight = scrolls ? tallest : Label1->height();
    sbText->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    sbText->resize(Label1->width() + scrollBar, textHeight);
    int W = std::max(textLeft + sbText->width() + 16, 264);
    W = std::max(W, FButtonCount * KButtonStep + 24);
    const int offset = (W - FButtonCount * KButtonStep + 8) / 2;
    for (int i = 0; i < FButtonCount; ++i)
        FButtonList[size_t(i)]->move(offset + i * KButtonStep, 8);
    const int H = (textHeight <= 48 ? 128 : textHeight + 80);
    setFixedSize(W, H);
    pContent->setGeometry(0, 0, W, H - KBottomHeight);
    pBottom->setGeometry(0, H - KBottomHeight, W, KBottomHeight);
    if (FDefaultButton)
        FDefaultButton->setFocus();
    else if (!FButtonList.empty())
        FButtonList.front()->setFocus();
}

void TdlgMessage::setVisible(bool AVisible)
{
    // Sized before the dialog is placed, so it opens centred.
    if (AVisible && !isVisible())
        FormShow();
    QDialog::setVisible(AVisible);
}

void TdlgMessage::reject()
{
    done(mrCancel);
}

void TdlgMessage::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; without one it does nothing.
        if (FCancelButton)
            FCancelButton->click();
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

int ShowMessageDlg(const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // A box of its own for every call: a second question that comes while a
    // box is open (the automatic save, a timer) must not re-enter the first.
    QPointer<TdlgMessage> box = new TdlgMessage(owner);
    box->SetDlgType(AType);
    box->SetButtons(AButtons);
    box->SetText(AText);
    const int result = box->exec();
    delete box.data();
    return result;
}

void ShowMessageOK(const QString& AText)
{
    ShowMessageDlg(AText, mtCustom, MsgDlgButtons({mbOK}));
}
