/*
 * Provides the wizard pages for the text on group pictures and for the text and size of the two
 * kinds of overview sheet. Each page works on its own copy: SetProject loads it from the project,
 * DoUpdateMain shows it, the control handlers change it and call Change, and Done writes it back.
 * Check tells whether the copy is complete; Done does not test this itself. Programmatic updates
 * are kept from looking like input by signal blockers, by signals that fire on user action alone,
 * and by the IsUpdating() tests.
 */
#include "Frame/GruppenbildTextFRM.h"

#include "Data/Project.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/RTL/RtlFormatSettings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using AppExceptionHandler::Guarded;

// Caps the text at MaxTextLength by cutting it after the change, which covers pasted text as well
// as typing. This slot is connected before those of the pages, and Qt calls slots in the order of
// connection, so a page reads the text already cut.
QPlainTextEdit* GruppenbildText::MakeTextMemo(QWidget* AParent)
{
    auto* Memo = new QPlainTextEdit(AParent);
    Memo->setObjectName(QStringLiteral("Memo1"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFixedHeight(60);
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo] {
        const QString Text = Memo->toPlainText();
        if (Text.size() <= MaxTextLength)
            return;
        // Without the blocker, setPlainText would emit textChanged again from within this slot. It
        // also puts the cursor at the start, hence the move to the end, where the user was most
        // likely typing.
        const QSignalBlocker Block(Memo);
        Memo->setPlainText(Text.left(MaxTextLength));
        Memo->moveCursor(QTextCursor::End);
    });
    return Memo;
}

namespace {
QLabel* BoldLabel(const QString& AText, QWidget* AParent)
{
    auto* Label = new QLabel(AText, AParent);
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
    return Label;
}

// The overview as the lab lays it out: a grid of small portraits.
QPixmap OverviewPicture()
{
    QPixmap Pix(120, 90);
    Pix.fill(QColor(0xF0, 0xEE, 0xE8));
    QPainter P(&Pix);
    P.setPen(QColor(0x80, 0x80, 0x80));
    // Five columns 22 pixels apart and three rows 24 apart: the last tile starts at 6 + 4 * 22 =
    // 94 and 8 + 2 * 24 = 56 and reaches 112 and 76, inside the 120 x 90 pixmap.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            P.setBrush(QColor(0xB8, 0xC8, 0xE0));
            P.drawRect(6 + x * 22, 8 + y * 24, 18, 20);
        }
    return Pix;
}
}

// ------------------------------------------------------------------ page 4
TfrmGruppenbildText1::TfrmGruppenbildText1(QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
{
    setObjectName(QStringLiteral("frmGruppenbildText1"));
    auto* Layout = new QVBoxLayout(this);
    lCaption = BoldLabel(QStringLiteral("Text für \"Gruppenbilder\""), this);
    Layout->addWidget(lCaption);
    rbNein = new QRadioButton(QStringLiteral("kein Text"), this);
    rbNein->setObjectName(QStringLiteral("rbNein"));
    rbJa = new QRadioButton(QStringLiteral("Mit Gruppenbildtext"), this);
    rbJa->setObjectName(QStringLiteral("rbJa"));
    auto* Group = new QButtonGroup(this);
    Group->addButton(rbNein);
    Group->addButton(rbJa);
    Layout->addWidget(rbNein);
    Layout->addWidget(rbJa);
    Memo1 = GruppenbildText::MakeTextMemo(this);
    Layout->addWidget(Memo1);
    Layout->addStretch(1);
    // clicked fires on user action and not on setChecked(), so UpdateState can set the buttons
    // without coming back into ModeClick.
    connect(rbJa, &QRadioButton::clicked, this, [this] { Guarded([&] { ModeClick(TGrpBildMode::gmYes); }); });
    connect(rbNein, &QRadioButton::clicked, this, [this] { Guarded([&] { ModeClick(TGrpBildMode::gmNo); }); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        Guarded([&] {
            if (IsUpdating())
                return;
            FText = Memo1->toPlainText();
            Change();
        });
    });
}

// Fills the page's copy and touches no control; DoUpdateMain shows the values. Without a project
// the mode is gmNone, which leaves both radio buttons unchecked, and the text is empty.
void TfrmGruppenbildText1::SetProject(TProject* AValue)
{
    FProject = AValue;
    FGrpBildMode = FProject ? FProject->GrpBildMode() : TGrpBildMode::gmNone;
    FText = FProject ? FProject->GrpBildText() : QString();
}

void TfrmGruppenbildText1::DoUpdateMain()
{
    {
        // The text comes from FText, so the memo must not report it back as an edit through
        // Change.
        const QSignalBlocker Block(Memo1);
        Memo1->setPlainText(FText);
    }
    UpdateState();
}

void TfrmGruppenbildText1::UpdateState()
{
    const QSignalBlocker BlockJa(rbJa), BlockNein(rbNein);
    auto* Group = rbJa->group();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are set. Otherwise going back to gmNone would leave the earlier choice
    // marked.
    Group->setExclusive(false);
    rbJa->setChecked(FGrpBildMode == TGrpBildMode::gmYes || FGrpBildMode == TGrpBildMode::gmBorder);
    rbNein->setChecked(FGrpBildMode == TGrpBildMode::gmNo);
    Group->setExclusive(true);
    Memo1->setEnabled(FGrpBildMode == TGrpBildMode::gmYes || FGrpBildMode == TGrpBildMode::gmBorder);
}

// Choosing "kein Text" disables the memo but keeps FText, so the typed text is still there when
// the user switches back.
void TfrmGruppenbildText1::ModeClick(TGrpBildMode AMode)
{
    if (IsUpdating())
        return;
    FGrpBildMode = AMode;
    UpdateState();
    Change();
}

// gmNone does not pass, so the user has to make a choice. gmNo passes whatever text is still held,
// while gmYes needs a text that is not empty.
bool TfrmGruppenbildText1::Check()
{
    return FGrpBildMode == TGrpBildMode::gmNo || (FGrpBildMode == TGrpBildMode::gmYes && !FText.isEmpty());
}

// Writes mode and text together, so with gmNo a text typed earlier is stored as well.
void TfrmGruppenbildText1::Done()
{
    if (!FProject)
        return;
    FProject->SetGrpBildMode(FGrpBildMode);
    FProject->SetGrpBildText(FText);
}

// -------------------------------------------------------------- pages 5, 6
TfrmGruppenbildText2::TfrmGruppenbildText2(TProductKind AKind, QWidget* AOwner)
    : TQLCustomFrame4(AOwner)
    , FProductKind(AKind)
{
    // One class serves both pages: FProductKind selects the object name and caption here, and the
    // project record in SetProject and Done.
    setObjectName(AKind == TProductKind::pkSchulspiegel ? QStringLiteral("frmGruppenbildText21")
                                                        : QStringLiteral("frmGruppenbildText22"));
    // Gives the record defined contents before SetProject has been called.
    InitSchulspiegelRec(FSchulspiegelRec);
    auto* Layout = new QGridLayout(this);
    lCaption = BoldLabel(AKind == TProductKind::pkSchulspiegel ? QStringLiteral("Text für \"Schul- und Kindergartenspiegel\"")
                                                             : QStringLiteral("Text für \"Lehrer- und Erzieherspiegel\""),
                       this);
    Layout->addWidget(lCaption, 0, 0, 1, 3);
    rbJa = new QRadioButton(QStringLiteral("mit Text"), this);
    rbJa->setObjectName(QStringLiteral("rbJa"));
    rbNein = new QRadioButton(QStringLiteral("kein Text"), this);
    rbNein->setObjectName(QStringLiteral("rbNein"));
    // The four radio buttons share one parent, and Qt would treat them as a single exclusive set.
    // A separate group for text and for size lets one button of each pair be checked at the same
    // time.
    auto* TextGroup = new QButtonGroup(this);
    TextGroup->addButton(rbJa);
    TextGroup->addButton(rbNein);
    Layout->addWidget(rbNein, 1, 0);
    Layout->addWidget(rbJa, 2, 0);
    Memo1 = GruppenbildText::MakeTextMemo(this);
    Layout->addWidget(Memo1, 3, 0, 1, 3);

    Layout->addWidget(BoldLabel(QStringLiteral("Größe des Spiegels"), this), 4, 0, 1, 3);
    rbVarSize = new QRadioButton(QStringLiteral("Variable Größe (ergibt sich aus der Anzahl der Bilder)"), this);
    rbVarSize->setObjectName(QStringLiteral("rbVarSize"));
    rbFixSize = new QRadioButton(QStringLiteral("Fixe Größe"), this);
    rbFixSize->setObjectName(QStringLiteral("rbFixSize"));
    auto* SizeGroup = new QButtonGroup(this);
    SizeGroup->addButton(rbVarSize);
    SizeGroup->addButton(rbFixSize);
    Layout->addWidget(rbVarSize, 5, 0, 1, 3);
    Layout->addWidget(rbFixSize, 6, 0);
    auto* SizeRow = new QHBoxLayout;
    eWidth = new QLineEdit(this);
    eWidth->setObjectName(QStringLiteral("eWidth"));
    eHeight = new QLineEdit(this);
    eHeight->setObjectName(QStringLiteral("eHeight"));
    for (QLineEdit* Edit : {eWidth, eHeight}) {
        Edit->setFixedWidth(60);
        Edit->setAlignment(Qt::AlignRight);
    }
    SizeRow->addWidget(eWidth);
    SizeRow->addWidget(new QLabel(QStringLiteral("cm  x"), this));
    SizeRow->addWidget(eHeight);
    SizeRow->addWidget(new QLabel(QStringLiteral("cm"), this));
    SizeRow->addStretch(1);
    Layout->addLayout(SizeRow, 6, 1, 1, 2);
    lSizeMessage = new QLabel(this);
    lSizeMessage->setObjectName(QStringLiteral("lSizeMessage"));
    lSizeMessage->setStyleSheet(QStringLiteral("color: red;"));
    Layout->addWidget(lSizeMessage, 7, 1, 1, 2);

    auto* Picture = new QLabel(this);
    Picture->setPixmap(OverviewPicture());
    Layout->addWidget(Picture, 8, 0, 2, 1);
    auto* Warning = BoldLabel(QStringLiteral("Achtung:"), this);
    Warning->setStyleSheet(QStringLiteral("color: #A00000;"));
    Layout->addWidget(Warning, 8, 1);
    Layout->addWidget(new QLabel(QStringLiteral("18x25 - 50x75 cm\r\nab 50x75 - 150x200 cm\r\n"), this), 9, 1);
    Layout->addWidget(new QLabel(QStringLiteral("= Fotopapier\r\n= Matt satiniertes Digitaldruckpapier"), this), 9, 2);
    Layout->setRowStretch(10, 1);
    Layout->setColumnStretch(2, 1);

    // Wraps the four radio button handlers: AApply sets one field of the record, UpdateState then
    // enables the inputs that go with the new choice, and Change reports it. The step is skipped
    // during a refresh, and exceptions pass through Guarded.
    auto Click = [this](auto AApply) {
        return [this, AApply] {
            Guarded([&] {
                if (IsUpdating())
                    return;
                AApply();
                UpdateState();
                Change();
            });
        };
    };
    connect(rbJa, &QRadioButton::clicked, this, Click([this] { FSchulspiegelRec.Mode = TGrpBildMode::gmYes; }));
    connect(rbNein, &QRadioButton::clicked, this, Click([this] { FSchulspiegelRec.Mode = TGrpBildMode::gmNo; }));
    connect(rbVarSize, &QRadioButton::clicked, this, Click([this] { FSchulspiegelRec.SizeTyp = TSizeTyp::stVar; }));
    connect(rbFixSize, &QRadioButton::clicked, this, Click([this] { FSchulspiegelRec.SizeTyp = TSizeTyp::stFix; }));
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        Guarded([&] {
            if (IsUpdating())
                return;
            FSchulspiegelRec.Text = Memo1->toPlainText();
            Change();
        });
    });
    // textEdited is not emitted by setText() or clear(), so filling the fields from the record
    // does not run SizeEdited. The record's field is passed by reference and is changed in place.
    connect(eWidth, &QLineEdit::textEdited, this, [this] { Guarded([&] { SizeEdited(eWidth, FSchulspiegelRec.Width); }); });
    connect(eHeight, &QLineEdit::textEdited, this, [this] { Guarded([&] { SizeEdited(eHeight, FSchulspiegelRec.Height); }); });
    // The limits are checked when the field is left or Enter is pressed, not on each key, so that
    // a half-typed number is not corrected under the user's hands. The limits are in centimetres.
    connect(eWidth, &QLineEdit::editingFinished, this, [this] {
        Guarded([&] {
            SizeExit(eWidth, FSchulspiegelRec.Width, 150, QStringLiteral("Wert darf nicht größer als 150cm sein."));
        });
    });
    connect(eHeight, &QLineEdit::editingFinished, this, [this] {
        Guarded([&] {
            SizeExit(eHeight, FSchulspiegelRec.Height, 200, QStringLiteral("Wert darf nicht größer als 200cm sein."));
        });
    });
}

// Takes a copy of the record for this page's product, so edits reach the project in Done and not
// before.
void TfrmGruppenbildText2::SetProject(TProject* AValue)
{
    FProject = AValue;
    if (!FProject)
        InitSchulspiegelRec(FSchulspiegelRec);
    else
        FSchulspiegelRec = FProductKind == TProductKind::pkSchulspiegel ? FProject->SchulspiegelData()
                                                                         : FProject->LehrerspiegelData();
}

void TfrmGruppenbildText2::DoUpdateMain()
{
    {
        const QSignalBlocker B1(rbJa), B2(rbNein), B3(rbVarSize), B4(rbFixSize), B5(Memo1);
        // With exclusivity off, all four buttons can be cleared first, and a record with no choice
        // made shows none checked.
        for (QRadioButton* Button : {rbJa, rbNein, rbVarSize, rbFixSize}) {
            Button->group()->setExclusive(false);
            Button->setChecked(false);
        }
        rbJa->setChecked(FSchulspiegelRec.Mode == TGrpBildMode::gmYes);
        rbNein->setChecked(FSchulspiegelRec.Mode == TGrpBildMode::gmNo);
        rbVarSize->setChecked(FSchulspiegelRec.SizeTyp == TSizeTyp::stVar);
        rbFixSize->setChecked(FSchulspiegelRec.SizeTyp == TSizeTyp::stFix);
        // One button of each pair is enough here, because both buttons of a pair return the same
        // group.
        for (QRadioButton* Button : {rbJa, rbVarSize})
            Button->group()->setExclusive(true);
        Memo1->setPlainText(FSchulspiegelRec.Text);
    }
    // The record holds millimetres and the fields show centimetres: 305 becomes 30.5. With a size
    // type other than stFix the fields are emptied, but Width and Height in the record are left as
    // they are.
    if (FSchulspiegelRec.SizeTyp == TSizeTyp::stFix) {
        eWidth->setText(FloatToStrF(FSchulspiegelRec.Width / 10, 1));
        eHeight->setText(FloatToStrF(FSchulspiegelRec.Height / 10, 1));
    } else {
        eWidth->clear();
        eHeight->clear();
    }
    lSizeMessage->clear();
    UpdateState();
}

// Changes which inputs are enabled and none of their contents, so it can run after each click
// without disturbing what was typed.
void TfrmGruppenbildText2::UpdateState()
{
    Memo1->setEnabled(FSchulspiegelRec.Mode == TGrpBildMode::gmYes);
    eWidth->setEnabled(FSchulspiegelRec.SizeTyp == TSizeTyp::stFix);
    eHeight->setEnabled(FSchulspiegelRec.SizeTyp == TSizeTyp::stFix);
}

// Takes the value over with each keystroke: "30,5" and "30.5" both give 305 mm. An empty or
// unreadable text gives 0, which Check refuses for a fixed size. Limits are not applied here but
// in SizeExit.
void TfrmGruppenbildText2::SizeEdited(QLineEdit* AEdit, double& AValue)
{
    if (IsUpdating())
        return;
    // Either separator is taken for the decimal one, as in the cash prices.
    const QChar Separator = FormatSettings().DecimalSeparator;
    QString Text = AEdit->text().trimmed();
    Text.replace(u'.', Separator).replace(u',', Separator);
    // The record holds millimetres.
    AValue = Text.isEmpty() ? 0 : 10 * StrToFloatDef(Text, 0);
    Change();
}

void TfrmGruppenbildText2::SizeExit(QLineEdit* AEdit, double& AValue, double AMaxCm, const QString& ATooLarge)
{
    // A disabled field belongs to a size that is not fixed, so its value is neither judged nor
    // corrected.
    if (!AEdit->isEnabled() || IsUpdating())
        return;
    // Both fields share this one label, so leaving either of them replaces the message the other
    // may have left.
    lSizeMessage->clear();
    // Written as a negation so that a NaN is refused as well, since each comparison with NaN is
    // false.
    if (!(AValue > 0)) {
        // Refused: the lab cannot print a size of zero or less, so nothing of
        // it stays in the record and the page cannot be finished.
        lSizeMessage->setText(QStringLiteral("Wert muss größer 0cm sein."));
        // If the value is already 0 and the field empty, nothing would change, so the message
        // appears without a call to Change. Typing "-5" gives -50 and unreadable text gives 0; in
        // both cases the field is emptied and the value ends as 0.
        if (AValue != 0 || !AEdit->text().trimmed().isEmpty()) {
            AValue = 0;
            AEdit->clear();
            Change();
        }
    } else if (AValue > AMaxCm * 10) {
        // For a width, 160 cm is stored as 1600, exceeds 150 * 10 and is cut to 1500, with the
        // field showing 150; exactly 150 cm passes. Record and field are both set because
        // setText() does not trigger SizeEdited.
        lSizeMessage->setText(ATooLarge);
        AValue = AMaxCm * 10;
        AEdit->setText(FloatToStrF(AMaxCm, 1));
        Change();
    }
}

// Beyond the record's own validity test, a fixed size needs both sides above 0. This holds the
// page back while a field is empty or unreadable, even before SizeExit has run.
bool TfrmGruppenbildText2::Check()
{
    if (!IsSchulspiegelRecValid(FSchulspiegelRec))
        return false;
    return FSchulspiegelRec.SizeTyp != TSizeTyp::stFix || (FSchulspiegelRec.Width > 0 && FSchulspiegelRec.Height > 0);
}

// The accessors return references, so the assignment replaces the project's whole record. The kind
// has to be tested the same way as in SetProject, or one product's data would land in the other's.
void TfrmGruppenbildText2::Done()
{
    if (!FProject)
        return;
    if (FProductKind == TProductKind::pkSchulspiegel)
        FProject->SchulspiegelData() = FSchulspiegelRec;
    else
        FProject->LehrerspiegelData() = FSchulspiegelRec;
}
