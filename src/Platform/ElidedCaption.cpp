/*
 * Shortens captions to the room they have and offers the whole text as a tooltip while it is cut.
 * Buttons and labels work out the drawn text from their current width, so text() keeps the whole
 * caption; their tips are renewed when the text is set, on resizing and on painting. In item views
 * a delegate shortens a cell's text before the style draws it, and an event filter answers the
 * tooltip requests of the headers. Line edits get an event filter that paints the start of a long
 * text itself as long as the field is not being edited.
 */
#include "Platform/ElidedCaption.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

namespace {
const QChar KEllipsis(0x2026);

// A button's caption as it reads: "&&" is one "&", a single "&" marks the
// shortcut and is not shown.
QString WithoutMnemonics(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        // Stepping over the mark and taking the next character as it is covers both cases: "&Open"
        // gives "Open" and "A && B" gives "A & B". A lone "&" at the very end has no next
        // character and is dropped below.
        if (AText[i] == u'&' && i + 1 < AText.size())
            ++i;
        else if (AText[i] == u'&')
            continue;
        result += AText[i];
    }
    return result;
}

// With AMnemonics the "&" marks take no width, as in a drawn button caption; without it line
// breaks count as blanks.
int TextWidth(const QFontMetrics& AMetrics, const QString& AText, bool AMnemonics)
{
    return AMetrics.size(AMnemonics ? Qt::TextShowMnemonic : Qt::TextSingleLine, AText).width();
}

// The last word of a caption's lead with what follows it ("aktuelle
// Gruppe: " gives "Gruppe: ").
QString LastWord(const QString& ALead)
{
    const QString trimmed = ALead.trimmed();
    const qsizetype blank = trimmed.lastIndexOf(u' ');
    // A lead of one word has no shorter form, so the caller's second candidate is then the bare
    // name.
    if (blank < 0)
        return QString();
    // Cuts from ALead and not from the trimmed copy, so the blank before the name survives. For
    // "aktuelle Gruppe: " the last inner blank is at 8, and the text from 9 on is "Gruppe: ".
    return ALead.mid(ALead.indexOf(trimmed) + blank + 1);
}
}

// A text that fits comes back unchanged; the tooltip code relies on this and compares the result
// with its text to learn whether something was cut.
QString Platform::ElideText(const QString& AText, const QFontMetrics& AMetrics, int ARoom, int AFlags)
{
    if (AMetrics.size(Qt::TextSingleLine | AFlags, AText).width() <= ARoom)
        return AText;
    // The room is negative when frame and icon need more than the widget's width; it then counts
    // as 0.
    const QString shown = AMetrics.elidedText(AText, Qt::ElideRight, std::max(0, ARoom), AFlags);
    // Where not even the first letter fits, the mark alone still says that
    // something is there.
    return shown.isEmpty() ? QString(KEllipsis) : shown;
}

// The shortest form a widget may shrink to, used for minimum widths: "Gruppe" with 3 gives "Gru…".
// The mark comes on top of the kept characters, so the result can be wider than the text when just
// one narrow character is dropped; callers limit their width for that.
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
    // The constructor's text went straight to QPushButton and not through setText, so the tip is
    // set here.
    UpdateToolTip();
}

// The base class's setText is not virtual, so a call through a QPushButton or QAbstractButton
// pointer doesn't arrive here. ShownText therefore compares the parts with the text, and
// paintEvent renews the tip.
void TElidedButton::setText(const QString& AText)
{
    FParts = false;
    QPushButton::setText(AText);
    UpdateToolTip();
}

// The whole caption becomes text(), while the parts are remembered so that ShownText can give up
// the less important ones before it cuts the name.
void TElidedButton::SetCaption(const QString& ALead, const QString& AName, const QString& ATrail)
{
    QPushButton::setText(ALead + AName + ATrail);
    FLead = ALead;
    FName = AName;
    FTrail = ATrail;
    FParts = true;
    // The minimum width depends on the parts, which were still the old ones when the base class
    // took the text. They can also change while the joined text stays the same.
    updateGeometry();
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
    // The frame was measured for contents of no width, so the icon and 4 pixels beside it come off
    // separately. A button 120 wide with a frame of 16 and an icon of 16 leaves 120 - 16 - 20 = 84
    // for the text.
    if (!icon().isNull())
        room -= iconSize().width() + 4;
    return room;
}

QString TElidedButton::ShownText() const
{
    const QString all = text();
    const int room = TextRoom();
    if (TextWidth(fontMetrics(), all, true) <= room)
        return all;
    // A text set through the base class has no parts.
    if (FParts && all == FLead + FName + FTrail) {
        // Tried from long to short. For the lead "aktuelle Gruppe: ", the name "Hort" and a trail,
        // these are "aktuelle Gruppe: Hort", "Gruppe: Hort" and "Hort"; only when the bare name
        // doesn't fit either is it cut with the mark.
        for (const QString& shorter : {FLead + FName, LastWord(FLead) + FName, FName})
            if (TextWidth(fontMetrics(), shorter, true) <= room)
                return shorter;
        return Platform::ElideText(FName, fontMetrics(), room, Qt::TextShowMnemonic);
    }
    return Platform::ElideText(all, fontMetrics(), room, Qt::TextShowMnemonic);
}

// Takes from the full size hint what the text may lose, so frame and icon stay accounted for. With
// a hint of 200, a text of 150 and a least text of 40, the cut is 110 and the minimum width 90.
// For a caption with parts the least text comes from the name alone.
QSize TElidedButton::minimumSizeHint() const
{
    const QString all = text();
    const QSize whole = sizeHint();
    const bool parts = FParts && all == FLead + FName + FTrail;
    const QString least = Platform::LeastText(parts ? FName : all, FLeastChars);
    const int cut = TextWidth(fontMetrics(), all, true) - TextWidth(fontMetrics(), least, true);
    // The cut is negative when the least text with its mark is wider than the caption; the smaller
    // value keeps the minimum from exceeding the size hint.
    return QSize(std::min(whole.width(), whole.width() - cut), whole.height());
}

void TElidedButton::paintEvent(QPaintEvent*)
{
    // A text set through the base class is seen here first.
    UpdateToolTip();
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Only the style option gets the shortened text. Setting it on the button would lose the whole
    // caption, which sizeHint and the next resizing need.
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
    // setToolTip sends a change event even for the same text, and this runs at each painting, so
    // an unchanged tip is left alone. A different tip set from outside lasts only until the next
    // call.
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
    // The same rectangle is used for drawing in paintEvent, so the measured room and the drawn
    // room agree.
    return Platform::ElideText(text(), fontMetrics(), contentsRect().width());
}

// Lets a layout shrink the label to its first FLeastChars characters and the mark, but asks for no
// more than the size hint when that form is wider than the text.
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
    // A text that fits is left to QLabel, with all that it supports.
    if (!IsCut()) {
        QLabel::paintEvent(AEvent);
        return;
    }
    // Drawn by hand, because QLabel's own painting would take the whole text().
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

// ------------------------------------------------------------- item views
namespace {
// An option may come without a widget; the application's style stands in then.
const QStyle* StyleOf(const QStyleOptionViewItem& AOption)
{
    return AOption.widget ? AOption.widget->style() : QApplication::style();
}

// The room the standard painting gives a cell's text: the text rectangle
// less the margins it keeps on either side.
int CellTextRoom(const QStyleOptionViewItem& AOption)
{
    const QStyle* style = StyleOf(AOption);
    // The same inset as Qt's common style uses when it draws the text: a metric of 2 gives a
    // margin of 3, and a text rectangle of 100 leaves 94. If the room came out too large here, the
    // style would shorten the text again in its own way.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, AOption.widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &AOption, AOption.widget).width() - 2 * margin;
}

// One line that the standard painting would shorten (a wrapped or a
// multi-line cell breaks instead).
bool OneLine(const QStyleOptionViewItem& AOption)
{
    return (AOption.features & QStyleOptionViewItem::HasDisplay) && !(AOption.features & QStyleOptionViewItem::WrapText)
           && !AOption.text.contains(u'\n') && AOption.textElideMode != Qt::ElideNone;
}

// Texts that Qt might take for rich text are escaped first and get their line breaks as tags after
// that; in the other order the tags would be escaped too. ARect is in the coordinates of AWidget,
// and the tip disappears when the mouse leaves it.
void ShowTip(const QPoint& AGlobalPos, const QStringList& ATexts, QWidget* AWidget, const QRect& ARect)
{
    QString tip = ATexts.join(u'\n');
    // A name is shown as typed, even where it looks like markup.
    if (Qt::mightBeRichText(tip))
        tip = QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))
              + QStringLiteral("</p>");
    QToolTip::showText(AGlobalPos, tip, AWidget, ARect);
}
}

QStyleOptionViewItem TElidingDelegate::ShownOption(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option(AOption);
    // Fills in the cell's text, font and decoration from the model, so the measuring below uses
    // the cell's own font and the room its icon leaves.
    initStyleOption(&option, AIndex);
    if (OneLine(option))
        option.text = Platform::ElideText(option.text, QFontMetrics(option.font), CellTextRoom(option));
    return option;
}

// Starts from the unshortened text and measures with the same font and room as ShownOption, so a
// text is reported just when the painting cuts it. An empty list means that nothing is cut.
QStringList TElidingDelegate::CutTexts(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option(AOption);
    initStyleOption(&option, AIndex);
    if (!OneLine(option))
        return {};
    if (Platform::ElideText(option.text, QFontMetrics(option.font), CellTextRoom(option)) == option.text)
        return {};
    return {option.text};
}

// Goes to the style directly, because QStyledItemDelegate::paint would fill the option from the
// model again and bring back the whole text.
void TElidingDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    const QStyleOptionViewItem option = ShownOption(AOption, AIndex);
    StyleOf(option)->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);
}

bool TElidingDelegate::helpEvent(QHelpEvent* AEvent, QAbstractItemView* AView, const QStyleOptionViewItem& AOption,
                                 const QModelIndex& AIndex)
{
    // A tip the cell brings itself says more than its own text.
    if (AEvent && AView && AEvent->type() == QEvent::ToolTip && AIndex.isValid()
        && !AIndex.data(Qt::ToolTipRole).isValid()) {
        const QStringList cut = CutTexts(AOption, AIndex);
        if (!cut.isEmpty()) {
            ShowTip(AEvent->globalPos(), cut, AView->viewport(), AView->visualRect(AIndex));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(AEvent, AView, AOption, AIndex);
}

namespace {
// The tips of a header whose section captions are shortened.
class THeaderTips : public QObject {
public:
    explicit THeaderTips(QHeaderView* AHeader)
        : QObject(AHeader)
        , FHeader(AHeader)
    {
        // A header is a scroll area: help events arrive at its viewport, and logicalIndexAt
        // expects viewport coordinates.
        AHeader->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() != QEvent::ToolTip || !FHeader->model())
            return false;
        auto* help = static_cast<QHelpEvent*>(AEvent);
        const int section = FHeader->logicalIndexAt(help->pos());
        const Qt::Orientation orientation = FHeader->orientation();
        QAbstractItemModel* model = FHeader->model();
        // Beyond the last section there is nothing to show, and a tip the model supplies itself
        // takes precedence.
        if (section < 0 || model->headerData(section, orientation, Qt::ToolTipRole).isValid())
            return false;
        // Rebuilds the option for this section so that the style can tell the width of its label.
        // What is missing here, such as the font or the sort arrow, would make the tip disagree
        // with what is seen.
        QStyleOptionHeader option;
        option.initFrom(FHeader);
        option.orientation = orientation;
        option.section = section;
        option.text = model->headerData(section, orientation, Qt::DisplayRole).toString();
        const QVariant font = model->headerData(section, orientation, Qt::FontRole);
        if (font.canConvert<QFont>())
            option.fontMetrics = QFontMetrics(font.value<QFont>());
        const QVariant align = model->headerData(section, orientation, Qt::TextAlignmentRole);
        option.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : FHeader->defaultAlignment();
        const int position = FHeader->sectionViewportPosition(section);
        // The position follows scrolling and moved sections. The rectangle serves twice, for
        // measuring the label and as the area in which the tip stays open.
        option.rect = orientation == Qt::Horizontal
                          ? QRect(position, 0, FHeader->sectionSize(section), FHeader->viewport()->height())
                          : QRect(0, position, FHeader->viewport()->width(), FHeader->sectionSize(section));
        // The arrow takes room from the label, so a caption that fits in an unsorted section may
        // be cut in the sorted one.
        if (FHeader->isSortIndicatorShown() && FHeader->sortIndicatorSection() == section)
            option.sortIndicator = FHeader->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                      : QStyleOptionHeader::SortUp;
        const int room = FHeader->style()->subElementRect(QStyle::SE_HeaderLabel, &option, FHeader).width();
        if (option.text.contains(u'\n') || Platform::ElideText(option.text, option.fontMetrics, room) == option.text)
            return false;
        ShowTip(help->globalPos(), {option.text}, FHeader->viewport(), option.rect);
        return true;
    }

private:
    QHeaderView* FHeader;
};

void HeaderTips(QHeaderView* AHeader)
{
    static const char* const KMark = "fxHeaderTips";
    // The mark sits on the header itself: a second call for the same header adds no second filter,
    // while a new header given to the view is fitted again.
    if (!AHeader || AHeader->property(KMark).toBool())
        return;
    AHeader->setProperty(KMark, true);
    // A vertical header would cut its captions without the mark.
    AHeader->setTextElideMode(Qt::ElideRight);
    // The header owns the object as its parent and deletes it.
    new THeaderTips(AHeader);
}
}

TElidingHeader::TElidingHeader(Qt::Orientation AOrientation, QWidget* AParent)
    : QHeaderView(AOrientation, AParent)
{
}

// Draws a section from the model's alignment, font, colour and caption, with the header's own
// values where the model has none, and cuts the caption to the label's room before the style sees
// it.
void TElidingHeader::paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const
{
    if (!ARect.isValid() || !model())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = ARect;
    option.section = ALogicalIndex;
    option.position = QStyleOptionHeader::Middle;
    const QVariant align = model()->headerData(ALogicalIndex, orientation(), Qt::TextAlignmentRole);
    option.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : defaultAlignment();
    const QVariant font = model()->headerData(ALogicalIndex, orientation(), Qt::FontRole);
    if (font.canConvert<QFont>()) {
        // Painter and metrics change together; otherwise the caption would be measured in one font
        // and drawn in another.
        APainter->setFont(font.value<QFont>());
        option.fontMetrics = QFontMetrics(font.value<QFont>());
    }
    // Styles take the colour of a header's caption from the ButtonText role, so the model's text
    // colour is put there.
    const QVariant color = model()->headerData(ALogicalIndex, orientation(), Qt::ForegroundRole);
    if (color.canConvert<QBrush>())
        option.palette.setBrush(QPalette::ButtonText, color.value<QBrush>());
    const QString text = model()->headerData(ALogicalIndex, orientation(), Qt::DisplayRole).toString();
    option.text = text;
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    option.text = Platform::ElideText(text, option.fontMetrics, room);
    style()->drawControl(QStyle::CE_Header, &option, APainter, this);
}

// May be called repeatedly for a view. A delegate derived from TElidingDelegate is kept, and
// another one set for the whole view is replaced. The view doesn't take ownership of a delegate,
// so the new one gets the view as its parent.
void Platform::ShowWholeTexts(QAbstractItemView* AView)
{
    if (!AView)
        return;
    // The view's own delegate is the standard one, made by the view.
    if (!qobject_cast<TElidingDelegate*>(AView->itemDelegate()))
        AView->setItemDelegate(new TElidingDelegate(AView));
    if (auto* tree = qobject_cast<QTreeView*>(AView))
        HeaderTips(tree->header());
    if (auto* table = qobject_cast<QTableView*>(AView)) {
        HeaderTips(table->horizontalHeader());
        HeaderTips(table->verticalHeader());
    }
}

// -------------------------------------------------------------- line edit
namespace {
// Keeps the beginning of a line edit's text in view while nobody edits the field. Cursor moves,
// focus changes and paint requests come together here, and BeingEdited guards those that would
// disturb someone typing.
class TTextStart : public QObject {
public:
    explicit TTextStart(QLineEdit* AEdit)
        : QObject(AEdit)
        , FEdit(AEdit)
    {
        // A text set again moves the cursor to its end, even when it is the
        // same text and no change is reported.
        connect(AEdit, &QLineEdit::cursorPositionChanged, this, [this](int, int ANew) {
            // Setting the cursor to 0 raises this signal again, and the test for 0 ends the round.
            if (ANew != 0 && !BeingEdited())
                FEdit->setCursorPosition(0);
        });
        connect(AEdit, &QLineEdit::textChanged, this, [this] { UpdateToolTip(); });
        // The focus may go elsewhere in the window while the window is not
        // the active one (a timer's doing); the field hears nothing of it
        // then, only its window's next focus tells.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
            // ANow is null when the application loses the focus, and a widget in another window
            // says nothing about this field; only a focus move within the field's own window
            // counts.
            if (ANow && ANow != FEdit && ANow->window() == FEdit->window() && !BeingEdited())
                ShowStart();
        });
        AEdit->installEventFilter(this);
        AEdit->setCursorPosition(0);
        UpdateToolTip();
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched != FEdit)
            return false;
        switch (AEvent->type()) {
        case QEvent::FocusOut: {
            // Another window chosen, or the field's own menu open: she comes
            // back to type on where she was.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                ShowStart();
            break;
        }
        case QEvent::Resize:
            UpdateToolTip();
            break;
        case QEvent::Paint:
            // Returning true keeps the edit's own painting from running, so PaintStart draws the
            // whole field. A text that fits, or one being edited, is painted by the edit with
            // cursor and selection.
            if (!BeingEdited() && Longer()) {
                PaintStart();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The field is being edited while its window would give it the keys,
    // whether that window is the active one or not.
    bool BeingEdited() const { return FEdit->window()->focusWidget() == FEdit; }

    void ShowStart()
    {
        if (FEdit->cursorPosition() != 0)
            FEdit->setCursorPosition(0);
        // Needed even when the cursor was at 0 already, since the end of editing changes who
        // paints the field.
        FEdit->update();
    }

    // Follows the layout of the edit itself: the style's contents rectangle, less the text
    // margins, less 2 pixels on either side. Contents 100 wide without text margins leave 96.
    QRect TextRect() const
    {
        QStyleOptionFrame opt;
        opt.initFrom(FEdit);
        opt.lineWidth = FEdit->hasFrame() ? FEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, FEdit) : 0;
        QRect r = FEdit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, FEdit);
        r = r.marginsRemoved(FEdit->textMargins());
        // the edit's own margin beside its text
        return r.adjusted(2, 0, -2, 0);
    }

    bool Longer() const { return FEdit->fontMetrics().horizontalAdvance(FEdit->text()) > TextRect().width(); }

    // The field as it looks, with the start of its text ending in "…".
    void PaintStart()
    {
        QPainter p(FEdit);
        QStyleOptionFrame panel;
        // The edit's own initStyleOption is protected, so the fields that describe its frame are
        // filled in here.
        panel.initFrom(FEdit);
        panel.lineWidth =
            FEdit->hasFrame() ? FEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, FEdit) : 0;
        panel.midLineWidth = 0;
        panel.state |= QStyle::State_Sunken;
        if (FEdit->isReadOnly())
            panel.state |= QStyle::State_ReadOnly;
        FEdit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, FEdit);
        const QRect r = TextRect();
        // In a field too narrow for even the mark, ElideText still returns it; the clipping keeps
        // it off the frame.
        p.setClipRect(r);
        p.setPen(FEdit->palette().color(FEdit->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                   Platform::ElideText(FEdit->text(), FEdit->fontMetrics(), r.width()));
    }

    void UpdateToolTip()
    {
        FEdit->setToolTip(Longer() ? FEdit->text() : QString());
        // A new text or width can change whether PaintStart or the edit paints, so the whole field
        // is drawn again.
        FEdit->update();
    }
    QPointer<QLineEdit> FEdit;
};
}

// A second call for the same field does nothing, so its signals and events are handled once. The
// helper belongs to the edit and goes with it.
void Platform::ShowTextStart(QLineEdit* AEdit)
{
    static const char* const KMark = "fxShowTextStart";
    if (!AEdit || AEdit->property(KMark).toBool())
        return;
    AEdit->setProperty(KMark, true);
    new TTextStart(AEdit);
}
