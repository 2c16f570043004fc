#include "Platform/ElidedCaption.h"
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
const QChar KEllipsis(0x2026);

// A button's caption as it reads: "&&" is one "&", a single "&" marks the
// shortcut and is not shown.
QString WithoutMnemonics(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] == u'&' && i + 1 < AText.size())
            ++i;
        else if (AText[i] == u'&')
            continue;
        result += AText[i];
    }
    return result;
}

int TextWidth(const QFontMetrics& AMetrics, const QString& AText, bool AMnemonics)
{
    return AMetrics.size(AMnemonics ? Qt::TextShowMnemonic : Qt::TextSingleLine, AText).width();
}
}

QString Platform::LeastText(const QString& AText, int ALeastChars)
{
    if (AText.size() <= ALeastChars)
        return AText;
    qsizetype n = ALeastChars;
    // never half of a character outside the BMP
    if (n > 0 && AText[n - 1].isHighSurrogate())
        --n;
    return AText.left(n) + KEllipsis;
}

// ----------------------------------------------------------------- button
TElidedButton::TElidedButton(const QString& AText, QWidget* AParent, int ALeastChars)
    : QPushButton(AText, AParent)
    , FLeastChars(ALeastChars)
{
    // Shrinks below its whole text, down to its least.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    UpdateToolTip();
}

void TElidedButton::setText(const QString& AText)
{
    QPushButton::setText(AText);
    UpdateToolTip();
}

int TElidedButton::TextRoom() const
{
    // What the style puts round the text: the whole hint less the text.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    const QSize frame =
        style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(0, fontMetrics().height()), this);
    int room = width() - frame.width();
    if (!icon().isNull())
        room -= iconSize().width() + 4;
    return room;
}

QString TElidedButton::ShownText() const
{
    const QString all = text();
    if (TextWidth(fontMetrics(), all, true) <= TextRoom())
        return all;
    return fontMetrics().elidedText(all, Qt::ElideRight, std::max(0, TextRoom()), Qt::TextShowMnemonic);
}

QSize TElidedButton::minimumSizeHint() const
{
    const QString all = text();
    const QSize whole = sizeHint();
    const QString least = Platform::LeastText(all, FLeastChars);
    const int cut = TextWidth(fontMetrics(), all, true) - TextWidth(fontMetrics(), least, true);
    return QSize(std::min(whole.width(), whole.width() - cut), whole.height());
}

void TElidedButton::paintEvent(QPaintEvent*)
{
    // A text set through the base class is seen here first.
    UpdateToolTip();
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = ShownText();
    p.drawControl(QStyle::CE_PushButton, opt);
}

void TElidedButton::resizeEvent(QResizeEvent* AEvent)
{
    QPushButton::resizeEvent(AEvent);
    UpdateToolTip();
}

void TElidedButton::UpdateToolTip()
{
    const QString tip = IsCut() ? WithoutMnemonics(text()) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

// ------------------------------------------------------------------ label
TElidedLabel::TElidedLabel(QWidget* AParent, int ALeastChars)
    : QLabel(AParent)
    , FLeastChars(ALeastChars)
{
}

void TElidedLabel::setText(const QString& AText)
{
    QLabel::setText(AText);
    UpdateToolTip();
}

QString TElidedLabel::ShownText() const
{
    const QString all = text();
    const int room = contentsRect().width();
    if (fontMetrics().horizontalAdvance(all) <= room)
        return all;
    return fontMetrics().elidedText(all, Qt::ElideRight, std::max(0, room));
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int least = fontMetrics().horizontalAdvance(Platform::LeastText(text(), FLeastChars)) + m.left() + m.right();
    return QSize(std::min(sizeHint().width(), least), QLabel::minimumSizeHint().height());
}

void TElidedLabel::paintEvent(QPaintEvent* AEvent)
{
    // A text set or cleared through the base class is seen here first.
    UpdateToolTip();
    if (!IsCut()) {
        QLabel::paintEvent(AEvent);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), int(alignment()), ShownText());
}

void TElidedLabel::resizeEvent(QResizeEvent* AEvent)
{
    QLabel::resizeEvent(AEvent);
    UpdateToolTip();
}

void TElidedLabel::UpdateToolTip()
{
    const QString tip = IsCut() ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

// -------------------------------------------------------------- line edit
namespace {
class TTextStart : public QObject {
public:
    explicit TTextStart(QLineEdit* AEdit)
        : QObject(AEdit)
        , FEdit(AEdit)
    {
        // A text set again moves the cursor to its end, even when it is the
        // same text and no change is reported.
        connect(AEdit, &QLineEdit::cursorPositionChanged, this, [this](int, int ANew) {
            if (ANew != 0 && !FEdit->hasFocus())
                FEdit->setCursorPosition(0);
        });
        connect(AEdit, &QLineEdit::textChanged, this, [this] { UpdateToolTip(); });
        AEdit->installEventFilter(this);
        AEdit->setCursorPosition(0);
        UpdateToolTip();
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched == FEdit) {
            if (AEvent->type() == QEvent::FocusOut)
                FEdit->setCursorPosition(0);
            if (AEvent->type() == QEvent::Resize)
                UpdateToolTip();
        }
        return false;
    }

private:
    void UpdateToolTip()
    {
        QStyleOptionFrame opt;
        opt.initFrom(FEdit);
        const int room = FEdit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, FEdit).width()
                         - FEdit->textMargins().left() - FEdit->textMargins().right() - 4;
        const bool longer = FEdit->fontMetrics().horizontalAdvance(FEdit->text()) > room;
        FEdit->setToolTip(longer ? FEdit->text() : QString());
    }
    QLineEdit* FEdit;
};
}

void Platform::ShowTextStart(QLineEdit* AEdit)
{
    static const char* const KMark = "fxShowTextStart";
    if (!AEdit || AEdit->property(KMark).toBool())
        return;
    AEdit->setProperty(KMark, true);
    new TTextStart(AEdit);
}
