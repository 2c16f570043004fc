/*
 * Builds the six-page settings dialog and carries values between the application object and the
 * widgets. The constructor lays out the pages and registers the upd methods; InitDialog then takes
 * the sepia example path and a working copy of the default order template, and updMain requests a
 * refill of the pages. Edits stay in the widgets until ApplyDialog, except on the order page,
 * where each edit goes into the working copy and updOrderPage redraws the page from it.
 * ApplyDialog needs that copy, so it has to run before FinishDialog drops it. The folder and
 * command histories do not wait for OK: they are saved as soon as a choice is made.
 */
#include "DLG/OptionenDLG.h"
#include "Data/Correction.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/PageControl.h"
#include "Platform/SystemInfo.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "QLib/QLib4/Common/QLTrackBarMouse.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "QLib/RTL/RtlExceptions.h"
#include "Settings/FotavexApplication.h"
#include "Settings/OrderTemplate.h"
#include "Settings/SettingHistories.h"
#include "Settings/SettingSystem.h"
#include "Settings/SettingUpdate.h"
#include "Settings/SettingUserData.h"
#include "Platform/QtFileDialog.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

using SelConst::TServiceMode;
using namespace QLib4GraphicBitmapCache;
using namespace QLib4GraphicUtils;
using QLib4IMAPIHandler::TQLIMAPIHandler;

namespace {
// Used here only for the text of the second size entry. What the dialog stores is the yes/no flag
// ExtendedPictSize, so changing this number changes the label and not the setting.
constexpr int KExtendedPictSize = 3800;
constexpr uint64_t KMegaByte = 1048510;   // the program has always divided by this

using AppExceptionHandler::GuardedSlot;

// The object name is set only when one is passed. The group belongs to AParent, which deletes it.
QGroupBox* Group(QWidget* AParent, const QString& ATitle, const QString& AName = QString())
{
    auto* g = new QGroupBox(ATitle, AParent);
    if (!AName.isEmpty())
        g->setObjectName(AName);
    return g;
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned to
// its member in one expression.
template <class W>
W* Named(W* AWidget, const QString& AName)
{
    AWidget->setObjectName(AName);
    return AWidget;
}

// The order of the three entries carries meaning: ServiceIndex and ServiceMode convert by position
// alone, so a new or moved entry must match the order of TServiceMode.
QComboBox* ServiceCombo(QWidget* AParent, const QString& AName)
{
    auto* c = Named(new QComboBox(AParent), AName);
    c->addItems({QStringLiteral("Auftragsbezogen"), QStringLiteral("Immer"), QStringLiteral("Nie")});
    return c;
}

// The enum value is one more than the combo index: value 1 selects entry 0 and value 3 selects
// entry 2. smNone has no entry and gives -1, which leaves the combo without a selection.
int ServiceIndex(TServiceMode AMode)
{
    return AMode == TServiceMode::smNone ? -1 : int(AMode) - 1;
}

// Reverse of ServiceIndex. Without a selection the index is -1, which becomes the value 0, so
// smNone has to be the enum's 0 for an unset mode to survive a round trip through the dialog.
TServiceMode ServiceMode(const QComboBox* ACombo)
{
    return TServiceMode(ACombo->currentIndex() + 1);
}

// "text|mask|text|mask" into Qt's "text (masks);;..." form.
QString QtFilter(const QString& AFilter)
{
    // Texts stand at even positions and their masks right after them. A last text without a mask
    // is dropped by the loop condition.
    const QStringList Parts = AFilter.split(u'|');
    QStringList Result;
    for (int i = 0; i + 1 < Parts.size(); i += 2) {
        QString Text = Parts[i].trimmed();
        // Qt separates masks by spaces. A mask list already in the text is cut off and written
        // anew, so "JPEG-Grafikdatei  (*.jpg;*.jpeg)|*.jpg;*.jpeg" becomes "JPEG-Grafikdatei
        // (*.jpg *.jpeg)".
        const QString Masks = QString(Parts[i + 1]).replace(u';', u' ');
        if (!Text.contains(u'('))
            Text += QStringLiteral(" (") + Masks + u')';
        else
            Text = Text.left(Text.indexOf(u'(')).trimmed() + QStringLiteral(" (") + Masks + u')';
        Result << Text;
    }
    return Result.join(QStringLiteral(";;"));
}

// Replaces the whole list with the combo's signals blocked. If ACurrent is not among the items,
// indexOf gives -1 and the combo shows no selection, so callers that want the current value shown
// must add it to the list first.
void FillCombo(QComboBox* ACombo, const QStringList& AItems, const QString& ACurrent)
{
    const QSignalBlocker Block(ACombo);
    ACombo->clear();
    ACombo->addItems(AItems);
    ACombo->setCurrentIndex(int(AItems.indexOf(ACurrent)));
}

// A null history gives an empty list, so callers can pass on the result of a missing settings
// object.
QStringList HistoryItems(const TFXHistory* AHistory)
{
    QStringList Items;
    for (int i = 0; AHistory && i < AHistory->Count(); ++i)
        Items << AHistory->Items(i);
    return Items;
}

void SaveHistories()
{
    if (FotavexAppl && FotavexAppl->SettingHistories())
        FotavexAppl->SettingHistories()->Save();
}
}   // namespace

TdlgOptionen::TdlgOptionen(QWidget* AOwner) : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgOptionen"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    resize(560, 520);
    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(6, 6, 6, 6);
    AdvPageControl1 = Named(new TPageControl(Client()), QStringLiteral("AdvPageControl1"));
    Layout->addWidget(AdvPageControl1);
    BuildPageVorgaben(AdvPageControl1->AddPage(QStringLiteral("Vorgaben")));
    BuildPageBraunton(AdvPageControl1->AddPage(QStringLiteral("Braunton")));
    BuildPageBestellvorgang(AdvPageControl1->AddPage(QStringLiteral("Bestellvorgang")));
    BuildPageRueckseitentext(AdvPageControl1->AddPage(QStringLiteral("Rückseitentext")));
    BuildPageServer(AdvPageControl1->AddPage(QStringLiteral("Server")));
    BuildPageInfo(AdvPageControl1->AddPage(QStringLiteral("Info")));

    // Created after the pages, so nothing done while building them may ask for a preview. The
    // loader reads FSepiaExample when it is called, not when it is set here; a new path therefore
    // needs no new loader, only a Clear of the item. An empty path or a file that cannot be opened
    // is reported as lrError.
    FSepiaPreview = std::make_unique<TQLBitmapItem>(0);
    FSepiaPreview->SetTransformMode(tmFinish);
    FSepiaPreview->SetOnLoadFromStream([this](int32_t, TStream* AStream, TQLLoadResult& AResult) {
        QFile File(FSepiaExample);
        if (FSepiaExample.isEmpty() || !File.open(QIODevice::ReadOnly)) {
            AResult = lrError;
            return;
        }
        AStream->WriteBytes(File.readAll());
        AResult = lrOK;
    });

    // Every upd method that is passed to Upd in this class is registered here. A new one needs its
    // own line as well as a place in updMain if it is to be filled at the start of a run.
    RegisterUpd(&TdlgOptionen::updSepiaBars, 0);
    RegisterUpd(&TdlgOptionen::updSepiaPreview, 0);
    RegisterUpd(&TdlgOptionen::updInfoPage, 0);
    RegisterUpd(&TdlgOptionen::updServiceModes, 0);
    RegisterUpd(&TdlgOptionen::updCorrectionSteps, 0);
    RegisterUpd(&TdlgOptionen::updMaxPictSize, 0);
    RegisterUpd(&TdlgOptionen::updBackText, 0);
    RegisterUpd(&TdlgOptionen::updOrderPage, 0);
    RegisterUpd(&TdlgOptionen::updUploadServer, 0);
}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
TdlgOptionen::~TdlgOptionen() = default;

// The three service labels are kept as members because updServiceModes hides each of them together
// with its combo. The captions of the other rows stay visible and are not kept.
void TdlgOptionen::BuildPageVorgaben(QWidget* APage)
{
    auto* Page = new QVBoxLayout(APage);
    auto* Service = Group(APage, QStringLiteral("Service"));
    auto* SG = new QGridLayout(Service);
    lLabCorrectionMode = new QLabel(QStringLiteral("Korrektur im Labor"), Service);
    lLabRetuscheMode = new QLabel(QStringLiteral("Retusche im Labor"), Service);
    lLabFreistellenMode = new QLabel(QStringLiteral("Freistellen im Labor"), Service);
    cbLabCorrectionMode = ServiceCombo(Service, QStringLiteral("cbLabCorrectionMode"));
    cbLabRetuscheMode = ServiceCombo(Service, QStringLiteral("cbLabRetuscheMode"));
    cbLabFreistellenMode = ServiceCombo(Service, QStringLiteral("cbLabFreistellenMode"));
    SG->addWidget(lLabCorrectionMode, 0, 0);
    SG->addWidget(cbLabCorrectionMode, 0, 1);
    SG->addWidget(lLabRetuscheMode, 1, 0);
    SG->addWidget(cbLabRetuscheMode, 1, 1);
    SG->addWidget(lLabFreistellenMode, 2, 0);
    SG->addWidget(cbLabFreistellenMode, 2, 1);
    Page->addWidget(Service);

    auto* Steps = Group(APage, QStringLiteral("Korrektur Schrittweiten"));
    auto* StG = new QGridLayout(Steps);
    // Each entry holds the address of a member pointer, so the loop can create the spin box and
    // store it in the right member. Names is a parallel table read by the same row number: both
    // must keep the same order and length, or a box gets another one's object name.
    const std::pair<QSpinBox**, const char*> Spins[] = {
        {&eIntensityDelta, "Helligkeit"}, {&eContrastDelta, "Kontrast"}, {&eRedDelta, "Rot"},
        {&eGreenDelta, "Grün"},           {&eBlueDelta, "Blau"},         {&eSaturationDelta, "Sättigung"}};
    const char* Names[] = {"eIntensityDelta", "eContrastDelta", "eRedDelta",
                           "eGreenDelta",     "eBlueDelta",     "eSaturationDelta"};
    int Row = 0;
    for (const auto& [Spin, Caption] : Spins) {
        *Spin = Named(new QSpinBox(Steps), QString::fromLatin1(Names[Row]));
        (*Spin)->setRange(1, 20);
        // Captions are read as UTF-8 because of the umlauts, while the object names are plain
        // ASCII.
        StG->addWidget(new QLabel(QString::fromUtf8(Caption), Steps), Row, 0);
        StG->addWidget(*Spin, Row, 1);
        ++Row;
    }
    Page->addWidget(Steps);

    auto* Ext = Group(APage, QStringLiteral("Erweiterte Einstellungen"));
    auto* EG = new QGridLayout(Ext);
    cbMaxPictSize = Named(new QComboBox(Ext), QStringLiteral("cbMaxPictSize"));
    EG->addWidget(new QLabel(QStringLiteral("Max. Bildgröße"), Ext), 0, 0);
    EG->addWidget(cbMaxPictSize, 0, 1);
    Page->addWidget(Ext);
    Page->addStretch(1);
}

void TdlgOptionen::BuildPageBraunton(QWidget* APage)
{
    auto* Page = new QVBoxLayout(APage);
    auto* Sepia = Group(APage, QStringLiteral("Braunton"));
    auto* G = new QGridLayout(Sepia);
    // Same scheme as the spin boxes: the member's address and caption here, the object name at the
    // same position in Names.
    const std::pair<TQLTrackBar**, const char*> Bars[] = {{&tbSepiaMaster, "Helligkeit"},
                                                          {&tbSepiaRed, "Rot"},
                                                          {&tbSepiaGreen, "Grün"},
                                                          {&tbSepiaBlue, "Blau"}};
    const char* Names[] = {"tbSepiaMaster", "tbSepiaRed", "tbSepiaGreen", "tbSepiaBlue"};
    // Focus, wheel and double click as on the correction bars.
    auto* BarMouse = new TQLTrackBarMouse(this);
    // In the loop OnChanged is assigned after the range and step, so setting these up cannot reach
    // tbSepiaChanged while the preview item does not exist yet.
    int Row = 0;
    for (const auto& [Bar, Caption] : Bars) {
        *Bar = Named(new TQLTrackBar(Sepia), QString::fromLatin1(Names[Row]));
        (*Bar)->SetMin(-100);
        (*Bar)->SetMax(100);
        (*Bar)->SetDelta(1);
        (*Bar)->setMinimumHeight(24);
        (*Bar)->OnChanged = [this](QObject*) { AppExceptionHandler::Guarded([this] { tbSepiaChanged(); }); };
        BarMouse->Attach(*Bar);
        G->addWidget(new QLabel(QString::fromUtf8(Caption), Sepia), Row, 0);
        G->addWidget(*Bar, Row, 1);
        ++Row;
    }
    tbSepiaRed->SetTyp(tb_Red);
    tbSepiaGreen->SetTyp(tb_Green);
    tbSepiaBlue->SetTyp(tb_Blue);
    tbSepiaMaster->SetTyp(tb_Intensity);
    auto* Buttons = new QHBoxLayout;
    bSepiaReset = Named(new QPushButton(QStringLiteral("Standardwerte"), Sepia), QStringLiteral("bSepiaReset"));
    bOpenExamplePict =
        Named(new QPushButton(QStringLiteral("Beispiel Bild öffnen ..."), Sepia), QStringLiteral("bOpenExamplePict"));
    Buttons->addWidget(bSepiaReset);
    Buttons->addStretch(1);
    Buttons->addWidget(bOpenExamplePict);
    // Row is 4 after the loop, so the buttons land in the line below the four bars and span both
    // columns.
    G->addLayout(Buttons, Row, 0, 1, 2);
    Page->addWidget(Sepia);
    connect(bSepiaReset, &QPushButton::clicked, this, GuardedSlot([this] { bSepiaResetClick(); }));
    connect(bOpenExamplePict, &QPushButton::clicked, this, GuardedSlot([this] { bOpenExamplePictClick(); }));

    auto* Example = Group(APage, QStringLiteral("Beispiel Bild"));
    auto* EL = new QVBoxLayout(Example);
    pbSepiaPreview = Named(new QWidget(Example), QStringLiteral("pbSepiaPreview"));
    pbSepiaPreview->setMinimumSize(200, 150);
    // The preview is a plain QWidget without a paint method of its own. Its drawing and its
    // reaction to a new size both happen in eventFilter, and without this line the area would stay
    // blank.
    pbSepiaPreview->installEventFilter(this);
    EL->addWidget(pbSepiaPreview);
    Page->addWidget(Example, 1);
    APage->installEventFilter(this);
}

// All groups are created once; which of them are visible is decided later by updOrderPage. The
// handlers hang on clicked, activated and textEdited, which Qt emits for user actions and not for
// setChecked, setCurrentIndex or setText, so refilling the page does not call them. Keep to such
// signals when adding a control.
void TdlgOptionen::BuildPageBestellvorgang(QWidget* APage)
{
    auto* Page = new QVBoxLayout(APage);
    gbOrderMode = Group(APage, QStringLiteral("Modus"), QStringLiteral("gbOrderMode"));
    auto* ML = new QVBoxLayout(gbOrderMode);
    rbOrderModeIntern = Named(new QRadioButton(QStringLiteral("direkt auf CD brennen"), gbOrderMode),
                              QStringLiteral("rbOrderModeIntern"));
    rbOrderModeExtern =
        Named(new QRadioButton(QStringLiteral("für externes Brennprogramm in einem Verzeichnis bereitstellen"),
                               gbOrderMode),
              QStringLiteral("rbOrderModeExtern"));
    ML->addWidget(rbOrderModeIntern);
    ML->addWidget(rbOrderModeExtern);
    Page->addWidget(gbOrderMode);
    // One handler serves both buttons and is told the mode by its argument, so it does not depend
    // on which button's state has already changed.
    connect(rbOrderModeIntern, &QRadioButton::clicked, this, GuardedSlot([this] { rbOrderModeClick(false); }));
    connect(rbOrderModeExtern, &QRadioButton::clicked, this, GuardedSlot([this] { rbOrderModeClick(true); }));

    gbOrderIMAP = Group(APage, QStringLiteral("Rekorder"), QStringLiteral("gbOrderIMAP"));
    auto* IL = new QVBoxLayout(gbOrderIMAP);
    cbOrderRecorder = Named(new QComboBox(gbOrderIMAP), QStringLiteral("cbOrderRecorder"));
    IL->addWidget(cbOrderRecorder);
    Page->addWidget(gbOrderIMAP);
    connect(cbOrderRecorder, &QComboBox::activated, this, GuardedSlot([this] { cbOrderRecorderChanged(); }));

    gbOrderOutputFolder = Group(APage, QStringLiteral("Ausgabeordner"), QStringLiteral("gbOrderOutputFolder"));
    auto* OL = new QHBoxLayout(gbOrderOutputFolder);
    cbExternFolder = Named(new QComboBox(gbOrderOutputFolder), QStringLiteral("cbExternFolder"));
    cbExternFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bExternFolder =
        Named(new QPushButton(QStringLiteral("Durchsuchen..."), gbOrderOutputFolder), QStringLiteral("bExternFolder"));
    OL->addWidget(cbExternFolder, 1);
    OL->addWidget(bExternFolder);
    Page->addWidget(gbOrderOutputFolder);
    connect(cbExternFolder, &QComboBox::activated, this, GuardedSlot([this] { cbExternFolderChanged(); }));
    connect(bExternFolder, &QPushButton::clicked, this, GuardedSlot([this] { bExternFolderClick(); }));

    gbOrderExtern = Group(APage, QString(), QStringLiteral("gbOrderExtern"));
    auto* XL = new QGridLayout(gbOrderExtern);
    cbExternEnabled = Named(new QCheckBox(QStringLiteral("CD Brenn Programm aufrufen"), gbOrderExtern),
                            QStringLiteral("cbExternEnabled"));
    lExternCommand = new QLabel(QStringLiteral("Programm"), gbOrderExtern);
    cbExternCommand = Named(new QComboBox(gbOrderExtern), QStringLiteral("cbExternCommand"));
    cbExternCommand->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bExternCommand =
        Named(new QPushButton(QStringLiteral("Durchsuchen..."), gbOrderExtern), QStringLiteral("bExternCommand"));
    lExternParameter = new QLabel(QStringLiteral("Parameter"), gbOrderExtern);
    eExternParameter = Named(new QLineEdit(gbOrderExtern), QStringLiteral("eExternParameter"));
    auto* Note = new QLabel(
        QStringLiteral("Der Ausdruck \"%Ordner%\" wird durch den Pfad des zu brennenden Ordners ersetzt."),
        gbOrderExtern);
    Note->setWordWrap(true);
    XL->addWidget(cbExternEnabled, 0, 0, 1, 3);
    XL->addWidget(lExternCommand, 1, 0);
    XL->addWidget(cbExternCommand, 1, 1);
    XL->addWidget(bExternCommand, 1, 2);
    XL->addWidget(lExternParameter, 2, 0);
    XL->addWidget(eExternParameter, 2, 1, 1, 2);
    XL->addWidget(Note, 3, 1, 1, 2);
    Page->addWidget(gbOrderExtern);
    Page->addStretch(1);
    connect(cbExternEnabled, &QCheckBox::clicked, this, GuardedSlot([this] { cbExternEnabledClick(); }));
    connect(cbExternCommand, &QComboBox::activated, this, GuardedSlot([this] { cbExternCommandChanged(); }));
    connect(bExternCommand, &QPushButton::clicked, this, GuardedSlot([this] { bExternCommandClick(); }));
    connect(eExternParameter, &QLineEdit::textEdited, this, GuardedSlot([this] { eExternParameterChanged(); }));
}

void TdlgOptionen::BuildPageRueckseitentext(QWidget* APage)
{
    auto* Page = new QVBoxLayout(APage);
    auto* Mode = Group(APage, QStringLiteral("Modus"));
    auto* ML = new QVBoxLayout(Mode);
    rbBackTextNone = Named(new QRadioButton(QStringLiteral("kein Rückseitentext"), Mode), QStringLiteral("rbBackTextNone"));
    rbBackTextOriginalFileName = Named(new QRadioButton(QStringLiteral("Original Dateiname"), Mode),
                                       QStringLiteral("rbBackTextOriginalFileName"));
    rbBackTextCopyRightText =
        Named(new QRadioButton(QStringLiteral("Copyrighttext "), Mode), QStringLiteral("rbBackTextCopyRightText"));
    // The group is kept as a member because updBackText has to suspend its exclusivity to show a
    // state with no button chosen.
    FBackTextGroup = new QButtonGroup(this);
    for (QRadioButton* B : {rbBackTextNone, rbBackTextOriginalFileName, rbBackTextCopyRightText}) {
        ML->addWidget(B);
        FBackTextGroup->addButton(B);
        connect(B, &QRadioButton::clicked, this, GuardedSlot([this] { rbBackTextClick(); }));
    }
    Page->addWidget(Mode);

    auto* Copy = Group(APage, QStringLiteral("Copyrighttext"));
    auto* CL = new QGridLayout(Copy);
    eBackTextCopyRightText = Named(new QLineEdit(Copy), QStringLiteral("eBackTextCopyRightText"));
    // The limit is repeated in the note below the edit, so change both together. It also applies
    // to setText: a longer stored text is shown cut to 32 characters, and OK then stores the cut
    // text.
    eBackTextCopyRightText->setMaxLength(32);
    SpeedButton1 = Named(new QPushButton(QStringLiteral("\"©\" einfügen"), Copy), QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);   // the edit keeps its cursor
    CL->addWidget(eBackTextCopyRightText, 0, 0);
    CL->addWidget(SpeedButton1, 0, 1);
    CL->addWidget(new QLabel(QStringLiteral("Zeichenbegrenzung: max. 32 Zeichen"), Copy), 1, 0, 1, 2);
    Page->addWidget(Copy);
    Page->addStretch(1);
    connect(SpeedButton1, &QPushButton::clicked, this, GuardedSlot([this] { SpeedButton1Click(); }));
}

// The two edits have no change handlers. ApplyDialog reads them on OK and compares them with the
// system defaults there.
void TdlgOptionen::BuildPageServer(QWidget* APage)
{
    auto* Page = new QVBoxLayout(APage);
    auto* G = new QGridLayout;
    eUploadServer = Named(new QLineEdit(APage), QStringLiteral("eUploadServer"));
    eUploadUser = Named(new QLineEdit(APage), QStringLiteral("eUploadUser"));
    G->addWidget(new QLabel(QStringLiteral("Server"), APage), 0, 0);
    G->addWidget(eUploadServer, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("Benutzername"), APage), 1, 0);
    G->addWidget(eUploadUser, 1, 1);
    Page->addLayout(G);
    bSetUploadStandard = Named(new QPushButton(QStringLiteral("Auf Standard Wert setzen"), APage),
                               QStringLiteral("bSetUploadStandard"));
    Page->addWidget(bSetUploadStandard, 0, Qt::AlignLeft);
    Page->addStretch(1);
    connect(bSetUploadStandard, &QPushButton::clicked, this, GuardedSlot([this] { bSetUploadStandardClick(); }));
}

void TdlgOptionen::BuildPageInfo(QWidget* APage)
{
    auto* G = new QGridLayout(APage);
    // Table of label members and captions, with the object names at the same positions in Names.
    // The value labels are filled by updInfoPage; here they only become selectable by mouse, so
    // their text can be copied, and wrap when long.
    const std::pair<QLabel**, const char*> Rows[] = {
        {&lArbeitsfarbraum, "Arbeitsfarbraum"}, {&lMonitorprofil, "Monitorprofil"},
        {&lDataPath, "Auftragsdaten"},          {&lProductDefinition, "Produktdefinition"},
        {&lSystem, "System"},                   {&lMemory, "Hauptspeicher"},
        {&lProgramVersion, "Programmversion"},  {&lProgramMode, "Programm Modus"}};
    const char* Names[] = {"lArbeitsfarbraum", "lMonitorprofil", "lDataPath",       "lProductDefinition",
                           "lSystem",          "lMemory",        "lProgramVersion", "lProgramMode"};
    int Row = 0;
    for (const auto& [Label, Caption] : Rows) {
        auto* Caption_ = new QLabel(QString::fromUtf8(Caption), APage);
        QFont F = Caption_->font();
        F.setBold(true);
        Caption_->setFont(F);
        *Label = Named(new QLabel(APage), QString::fromLatin1(Names[Row]));
        (*Label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        (*Label)->setWordWrap(true);
        G->addWidget(Caption_, Row, 0, Qt::AlignTop);
        G->addWidget(*Label, Row, 1);
        ++Row;
    }
    G->setColumnStretch(1, 1);
    // Row is now one past the last used line. Giving this empty line the stretch keeps the entries
    // together at the top.
    G->setRowStretch(Row, 1);
}

// ------------------------------------------------------------------ runs

void TdlgOptionen::InitDialog()
{
    TdlgFotavex::InitDialog();
    FSepiaExample = FotavexAppl ? FotavexAppl->SepiaExample() : QString();
    // Comes after the new path is set, because both the update and the loader read FSepiaExample.
    ReloadSepiaPreview();
    FOrderTemplate = std::make_unique<TOrderTemplate>();
    if (FotavexAppl && FotavexAppl->OrderTemplateList())
        if (TOrderTemplate* Default = FotavexAppl->OrderTemplateList()->DefaultOrderTemplate())
            FOrderTemplate->Load(Default);
    Upd(&TdlgOptionen::updSepiaPreview);
}

// From here on FOrderTemplate is null. The order handlers, updOrderPage and ApplyDialog test for
// that, so a late call does nothing with the template.
void TdlgOptionen::FinishDialog()
{
    TdlgFotavex::FinishDialog();
    FOrderTemplate.reset();
}

// Returns to the first page and requests an update of every page from the stored settings, so
// edits left in the widgets by an earlier run are overwritten.
void TdlgOptionen::updMain()
{
    TdlgFotavex::updMain();
    AdvPageControl1->SetActivePageIndex(0);
    Upd(&TdlgOptionen::updSepiaBars, &TdlgOptionen::updSepiaPreview, &TdlgOptionen::updInfoPage,
        &TdlgOptionen::updServiceModes, &TdlgOptionen::updCorrectionSteps, &TdlgOptionen::updMaxPictSize,
        &TdlgOptionen::updBackText, &TdlgOptionen::updOrderPage, &TdlgOptionen::updUploadServer);
}

// Changes of the bars are ignored by tbSepiaChanged while an update is running, so the preview has
// to be requested here once all four values are set.
void TdlgOptionen::updSepiaBars()
{
    if (!FotavexAppl)
        return;
    const TSepiaRec S = FotavexAppl->SepiaRec();
    tbSepiaMaster->SetValue(S.Master);
    tbSepiaRed->SetValue(S.Red);
    tbSepiaGreen->SetValue(S.Green);
    tbSepiaBlue->SetValue(S.Blue);
    Upd(&TdlgOptionen::updSepiaPreview);
}

// Hands the widget's size and the bars' current values to the bitmap item and lets it compute the
// picture. Without an example file the item is left alone, but the widget is still repainted,
// which gives a plain white area.
void TdlgOptionen::updSepiaPreview()
{
    if (!FSepiaExample.isEmpty() && QFileInfo(FSepiaExample).isFile()) {
        const QRect R = pbSepiaPreview->rect();
        FSepiaPreview->SetBoundsRect(TRect{0, 0, R.width(), R.height()});
        FSepiaPreview->SetColorSpace(csSepia);
        FSepiaPreview->SetSepiaMaster100(tbSepiaMaster->Value());
        FSepiaPreview->SetSepiaRed100(tbSepiaRed->Value());
        FSepiaPreview->SetSepiaGreen100(tbSepiaGreen->Value());
        FSepiaPreview->SetSepiaBlue100(tbSepiaBlue->Value());
        FSepiaPreview->Execute();
    }
    pbSepiaPreview->update();
}

// Fills the area white and draws the computed picture in the middle. The file is tested again
// because updSepiaPreview skips the item when the file is missing, so the item may still hold an
// earlier picture.
void TdlgOptionen::PaintSepiaPreview(QPainter& APainter)
{
    const QRect R = pbSepiaPreview->rect();
    APainter.fillRect(R, Qt::white);
    if (FSepiaPreview->State() != isOK || FSepiaExample.isEmpty() || !QFileInfo(FSepiaExample).isFile())
        return;
    const QImage& Img = FSepiaPreview->Bitmap().Image();
    if (Img.isNull())
        return;
    // Half of the spare room goes on each side: a picture 300 wide in a widget 400 wide starts at
    // x = 50. A picture larger than the widget would get a negative start and be cut evenly.
    APainter.drawImage(QPoint((R.width() - Img.width()) / 2, (R.height() - Img.height()) / 2), Img);
}

// Drops the loaded picture so that one from an earlier path is not kept. The new path must already
// be in FSepiaExample when this is called.
void TdlgOptionen::ReloadSepiaPreview()
{
    FSepiaPreview->Clear();
    Upd(&TdlgOptionen::updSepiaPreview);
}

// Integer division, so fractions of a megabyte are cut off: 8589934592 bytes appear as 8192 MB.
QString TdlgOptionen::MemoryText(uint64_t ATotal, uint64_t AAvail)
{
    return QStringLiteral("%1 MB / %2 MB frei").arg(ATotal / KMegaByte).arg(AAvail / KMegaByte);
}

void TdlgOptionen::updInfoPage()
{
    if (!FotavexAppl)
        return;
    // Objects that may be missing are replaced by an empty text or a bracketed note, so the page
    // can be filled even when no color profile is set.
    lProgramMode->setText(FotavexAppl->SettingUpdate() ? FotavexAppl->SettingUpdate()->Setuptyp() : QString());
    lDataPath->setText(FotavexAppl->DataPath());
    lArbeitsfarbraum->setText(FotavexAppl->WorkingColorSpace() ? FotavexAppl->WorkingColorSpace()->ProductDesc()
                                                                 : QStringLiteral("[kein Arbeitsfarbraum]"));
    lMonitorprofil->setText(FotavexAppl->MonitorProfile() ? FotavexAppl->MonitorProfile()->ProductDesc()
                                                            : QStringLiteral("[kein Monitor Profil]"));
    lProductDefinition->setText(FotavexAppl->ProductDefName());
    lSystem->setText(QString());
    // The figures are read once per update and do not follow the memory use while the dialog is
    // open.
    lMemory->setText(MemoryText(Platform::TotalPhysicalMemory(), Platform::AvailPhysicalMemory()));
    lProgramVersion->setText(FotavexAppl->ProgramVersionText());
}

// A row the user may not modify is hidden, but its combo is still set to the stored mode. That
// matters because ApplyDialog reads all three combos, hidden or not, and would otherwise write a
// wrong mode back.
void TdlgOptionen::updServiceModes()
{
    if (!FotavexAppl)
        return;
    const struct {
        QComboBox* Combo;
        QLabel* Label;
        TServiceMode Mode;
        bool Modify;
    } Rows[] = {
        {cbLabCorrectionMode, lLabCorrectionMode, FotavexAppl->LabCorrectionMode(),
         FotavexAppl->LabCorrectionUserModify()},
        {cbLabRetuscheMode, lLabRetuscheMode, FotavexAppl->LabRetuscheMode(), FotavexAppl->LabRetuscheUserModify()},
        {cbLabFreistellenMode, lLabFreistellenMode, FotavexAppl->LabFreistellenMode(),
         FotavexAppl->LabFreistellenUserModify()},
    };
    for (const auto& R : Rows) {
        R.Combo->setCurrentIndex(ServiceIndex(R.Mode));
        R.Combo->setVisible(R.Modify);
        R.Label->setVisible(R.Modify);
    }
}

// The spin boxes accept 1 to 20 and clamp what they are given. A stored step of 25 would appear as
// 20, and OK would store 20.
void TdlgOptionen::updCorrectionSteps()
{
    if (!FotavexAppl)
        return;
    using CT = TCorrectionTyp;
    eIntensityDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Intensity));
    eContrastDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Contrast));
    eRedDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Red));
    eGreenDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Green));
    eBlueDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Blue));
    eSaturationDelta->setValue(FotavexAppl->GetCorrectionDelta(CT::ct_Saturation));
}

// Position decides the meaning: entry 0 is the default size, entry 1 the extended one, and
// ApplyDialog tests for index 1. The list is rebuilt on every update because the default in the
// first text comes from the system settings.
void TdlgOptionen::updMaxPictSize()
{
    if (!FotavexAppl)
        return;
    const int Default = FotavexAppl->SettingSystem() ? FotavexAppl->SettingSystem()->maxPictSize() : 2000;
    cbMaxPictSize->clear();
    cbMaxPictSize->addItem(QStringLiteral("%1 px  (Vorgabe)").arg(Default));
    cbMaxPictSize->addItem(QStringLiteral("%1 px").arg(KExtendedPictSize));
    cbMaxPictSize->setCurrentIndex(FotavexAppl->ExtendedPictSize() ? 1 : 0);
}

void TdlgOptionen::updBackText()
{
    if (!FotavexAppl)
        return;
    switch (FotavexAppl->BackTextMode()) {
    case TBackTextMode::btNone: rbBackTextNone->setChecked(true); break;
    case TBackTextMode::btOriginalFileName: rbBackTextOriginalFileName->setChecked(true); break;
    case TBackTextMode::btCopyRightText: rbBackTextCopyRightText->setChecked(true); break;
    default: {
        // No button stands for this mode: none may stay chosen from an
        // earlier run, or OK would overwrite the mode with it.
        FBackTextGroup->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so this loop works only
        // while exclusivity is off.
        for (QAbstractButton* B : FBackTextGroup->buttons())
            B->setChecked(false);
        FBackTextGroup->setExclusive(true);
        break;
    }
    }
    eBackTextCopyRightText->setText(FotavexAppl->CopyRightText());
    eBackTextCopyRightText->setEnabled(rbBackTextCopyRightText->isChecked());
}

// Redraws the whole order page from the working copy. Handlers change the copy and then request
// this method instead of touching other controls themselves, which keeps visibility, enabled
// states and lists in one place.
void TdlgOptionen::updOrderPage()
{
    if (!FOrderTemplate)
        return;
    // Without a handler there is no recorder to burn with, so both the choice of mode and the
    // recorder list are hidden.
    TQLIMAPIHandler* Handler = FotavexAppl ? FotavexAppl->IMAPIHandler() : nullptr;
    const bool Extern = FOrderTemplate->Mode() == OrderTemplate::omExtern;
    gbOrderMode->setVisible(Handler != nullptr);
    if (Handler) {
        rbOrderModeIntern->setChecked(!Extern);
        rbOrderModeExtern->setChecked(Extern);
    }
    gbOrderOutputFolder->setVisible(Extern);
    gbOrderExtern->setVisible(Extern);
    gbOrderIMAP->setVisible(!Extern && Handler);

    TSettingHistories* H = FotavexAppl ? FotavexAppl->SettingHistories() : nullptr;
    if (Extern) {
        // The current folder is appended when the history lacks it, since FillCombo can only
        // select what is in the list. With a history of two folders and a third one in the
        // template, the third becomes entry 2 and is selected.
        QStringList Folders = HistoryItems(H ? H->OrderExternFolder() : nullptr);
        if (!FOrderTemplate->ExternFolder().isEmpty() && !Folders.contains(FOrderTemplate->ExternFolder()))
            Folders << FOrderTemplate->ExternFolder();
        FillCombo(cbExternFolder, Folders, FOrderTemplate->ExternFolder());

        const bool Execute = FOrderTemplate->ExternExecute();
        {
            const QSignalBlocker Block(cbExternEnabled);
            cbExternEnabled->setChecked(Execute);
        }
        // The first entry stands for "no program". An empty command in the template is shown as
        // this text, and SetExternCommand turns the text back into an empty command.
        QStringList Commands{NoProgramText()};
        Commands << HistoryItems(H ? H->OrderExternCommand() : nullptr);
        if (!FOrderTemplate->ExternCommand().isEmpty() && !Commands.contains(FOrderTemplate->ExternCommand()))
            Commands << FOrderTemplate->ExternCommand();
        FillCombo(cbExternCommand, Commands,
                  FOrderTemplate->ExternCommand().isEmpty() ? NoProgramText() : FOrderTemplate->ExternCommand());
        // Parameters can be edited only when calling a program is switched on and the command
        // names an existing file. The command itself stays selectable, so a path that no longer
        // exists can be replaced.
        const bool CommandExists =
            !FOrderTemplate->ExternCommand().isEmpty() && QFileInfo(FOrderTemplate->ExternCommand()).isFile();
        lExternCommand->setEnabled(Execute);
        cbExternCommand->setEnabled(Execute);
        bExternCommand->setEnabled(Execute);
        lExternParameter->setEnabled(Execute && CommandExists);
        eExternParameter->setEnabled(Execute && CommandExists);
        // setText would move the cursor to the end. As each typed character comes back here
        // through eExternParameterChanged, an unconditional call would make editing in the middle
        // of the text impossible.
        if (eExternParameter->text() != FOrderTemplate->ExternParameter())
            eExternParameter->setText(FOrderTemplate->ExternParameter());
    }
    if (!Extern && Handler) {
        // A stored recorder that is not connected is not added to the list, unlike the folder and
        // the command. The combo then shows no selection, and the template keeps the stored name
        // until the user picks another one.
        QStringList Names;
        for (int i = 0; i < Handler->RecorderCount(); ++i)
            Names << Handler->GetRecorder(i)->Name();
        FillCombo(cbOrderRecorder, Names, FOrderTemplate->InternDevice());
    }
}

void TdlgOptionen::updUploadServer()
{
    if (!FotavexAppl)
        return;
    eUploadServer->setText(FotavexAppl->GetUploadServer());
    eUploadUser->setText(FotavexAppl->GetUploadUser());
}

// -------------------------------------------------------------- handlers

bool TdlgOptionen::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Draws for the plain preview widget and returns true, so the widget's own paint handling does
    // not follow. The drawing runs inside Guarded because Qt does not support exceptions passing
    // through its event delivery.
    if (AWatched == pbSepiaPreview && AEvent->type() == QEvent::Paint) {
        QPainter P(pbSepiaPreview);
        AppExceptionHandler::Guarded([&] { PaintSepiaPreview(P); });
        return true;
    }
    // The picture is computed for the widget's size, so a new size needs a new picture and not
    // just a repaint. The event itself still goes on to the base class.
    if (AWatched == pbSepiaPreview && AEvent->type() == QEvent::Resize && !IsUpdating())
        Upd(&TdlgOptionen::updSepiaPreview);
    return TdlgFotavex::eventFilter(AWatched, AEvent);
}

// Ignores changes made by updSepiaBars, which requests the preview itself after the last bar is
// set. Otherwise each bar would ask for a picture with the others still at their old values.
void TdlgOptionen::tbSepiaChanged()
{
    if (!IsUpdating())
        Upd(&TdlgOptionen::updSepiaPreview);
}

// Changes only the bars. The defaults reach the application's settings when ApplyDialog reads the
// bars on OK.
void TdlgOptionen::bSepiaResetClick()
{
    const TSepiaRec D = FotavexAppl ? FotavexAppl->RenderingData().DefaultSepiaRec : TSepiaRec{};
    tbSepiaMaster->SetValue(D.Master);
    tbSepiaRed->SetValue(D.Red);
    tbSepiaGreen->SetValue(D.Green);
    tbSepiaBlue->SetValue(D.Blue);
    Upd(&TdlgOptionen::updSepiaPreview);
}

void TdlgOptionen::bOpenExamplePictClick()
{
    const QString UserData = FotavexAppl ? FotavexAppl->UserDataPath() : QString();
    const QString File = ChooseFile(
        QStringLiteral("JPEG-Grafikdatei  (*.jpg;*.jpeg)|*.jpg;*.jpeg|Alle Dateien (*.*)|*.*"),
        QFileInfo(FSepiaExample).path(), UserData + QStringLiteral("Settings.Fotavex.Dialog.PictOpen.Standard.xml"));
    if (File.isEmpty())
        return;
    // The second filter entry lets the user pick any file, so the ending is tested here, in lower
    // case so that "BILD.JPG" passes. The exception leaves before FSepiaExample is assigned, and
    // the earlier example stays in use.
    const QString Ext = QFileInfo(File).suffix().toLower();
    if (Ext != QStringLiteral("jpg") && Ext != QStringLiteral("jpeg"))
        throw Exception(QStringLiteral("Ungültiges Dateiformat.\r\nJPEG wird erwartet."));
    // Held in the dialog for now; ApplyDialog passes the path to the application.
    FSepiaExample = File;
    ReloadSepiaPreview();
}

void TdlgOptionen::SpeedButton1Click()
{
    // insert puts the sign at the cursor and replaces selected text. The button takes no focus, so
    // the cursor is still where the user left it.
    eBackTextCopyRightText->insert(QStringLiteral("©"));
    eBackTextCopyRightText->setFocus();
}

void TdlgOptionen::rbBackTextClick()
{
    eBackTextCopyRightText->setEnabled(rbBackTextCopyRightText->isChecked());
}

// Fills in the edits only. On OK ApplyDialog finds them equal to the system defaults and stores
// empty strings in the user data.
void TdlgOptionen::bSetUploadStandardClick()
{
    if (!FotavexAppl || !FotavexAppl->SettingSystem())
        return;
    eUploadServer->setText(FotavexAppl->SettingSystem()->UploadServer());
    eUploadUser->setText(FotavexAppl->SettingSystem()->UploadUser());
}

// Changes the mode in the working copy only; updOrderPage then swaps the visible groups.
void TdlgOptionen::rbOrderModeClick(bool AExtern)
{
    if (IsUpdating() || !FOrderTemplate)
        return;
    FOrderTemplate->SetMode(AExtern ? OrderTemplate::omExtern : OrderTemplate::omIntern);
    Upd(&TdlgOptionen::updOrderPage);
}

void TdlgOptionen::cbOrderRecorderChanged()
{
    if (IsUpdating() || !FOrderTemplate)
        return;
    FOrderTemplate->SetInternDevice(cbOrderRecorder->currentText());
    Upd(&TdlgOptionen::updOrderPage);
}

// Common path for the combo and the folder dialog. An empty folder, as after a cancelled choice,
// changes nothing.
void TdlgOptionen::SetExternFolder(const QString& AFolder)
{
    if (AFolder.isEmpty() || !FOrderTemplate)
        return;
    // Stored with a closing slash: "/data/out" becomes "/data/out/". The history gets the same
    // form, so updOrderPage finds the folder there and does not list it a second time.
    FOrderTemplate->SetExternFolder(AFolder.endsWith(u'/') ? AFolder : AFolder + u'/');
    if (FotavexAppl && FotavexAppl->SettingHistories())
        FotavexAppl->SettingHistories()->OrderExternFolder()->Add(FOrderTemplate->ExternFolder());
    // Written at once, so the folder stays in the history even if the dialog is then cancelled.
    SaveHistories();
    Upd(&TdlgOptionen::updOrderPage);
}

void TdlgOptionen::cbExternFolderChanged()
{
    if (!IsUpdating())
        SetExternFolder(cbExternFolder->currentText());
}

void TdlgOptionen::bExternFolderClick()
{
    if (!FOrderTemplate)
        return;
    SetExternFolder(ChooseFolder(QStringLiteral("Ausgabeordner"), FOrderTemplate->ExternFolder()));
}

void TdlgOptionen::cbExternEnabledClick()
{
    if (IsUpdating() || !FOrderTemplate)
        return;
    FOrderTemplate->SetExternExecute(cbExternEnabled->isChecked());
    Upd(&TdlgOptionen::updOrderPage);
}

// Common path for the combo and the file dialog. An empty command is a valid value here and means
// that no program is chosen, so unlike SetExternFolder it is not turned away; callers must sort
// out a cancelled dialog themselves.
void TdlgOptionen::SetExternCommand(const QString& ACommand)
{
    if (!FOrderTemplate)
        return;
    // Without this the caption of the "no program" entry would be stored as if it were a path.
    const QString Command = ACommand == NoProgramText() ? QString() : ACommand;
    FOrderTemplate->SetExternCommand(Command);
    if (FotavexAppl && FotavexAppl->SettingHistories())
        FotavexAppl->SettingHistories()->OrderExternCommand()->Add(Command);
    SaveHistories();
    Upd(&TdlgOptionen::updOrderPage);
}

void TdlgOptionen::cbExternCommandChanged()
{
    if (!IsUpdating())
        SetExternCommand(cbExternCommand->currentText());
}

void TdlgOptionen::bExternCommandClick()
{
    if (!FOrderTemplate)
        return;
    // The dialog opens in the folder of the current program: "/opt/burn/tool" gives "/opt/burn".
    // If no command is set or that folder is gone, it opens in /usr/bin.
    const QString Folder = QFileInfo(FOrderTemplate->ExternCommand()).path();
    const QString Start = !FOrderTemplate->ExternCommand().isEmpty() && QFileInfo(Folder).isDir()
                              ? Folder
                              : QStringLiteral("/usr/bin");
    const QString UserData = FotavexAppl ? FotavexAppl->UserDataPath() : QString();
    // ChooseFile recognises the choice of a program by the "|*.exe|" inside this filter. Changing
    // the text here means changing the test there.
    const QString File = ChooseFile(QStringLiteral("Ausführbare Programme (*.exe)|*.exe|Alle Dateien (*.*)|*.*"),
                                    Start, UserData + QStringLiteral("Settings.Fotavex.Dialog.FileOpen.xml"));
    // Needed because SetExternCommand would take an empty string as a wish for no program and so
    // erase the command after a cancel.
    if (!File.isEmpty())
        SetExternCommand(File);
}

// Runs on every typed character, so the working copy always holds the current text. The update
// that follows finds text and template equal and leaves the edit alone.
void TdlgOptionen::eExternParameterChanged()
{
    if (IsUpdating() || !FOrderTemplate)
        return;
    FOrderTemplate->SetExternParameter(eExternParameter->text());
    Upd(&TdlgOptionen::updOrderPage);
}

QString TdlgOptionen::ChooseFile(const QString& AFilter, const QString& AStartFolder, const QString& ASettingsFile)
{
    // A set OnChooseFile takes the place of the dialog, and its result is returned unchanged, an
    // empty string meaning that nothing was chosen.
    if (OnChooseFile)
        return OnChooseFile(AFilter, AStartFolder, ASettingsFile);
    QFileDialog Dlg(this, QString(), AStartFolder);
    Dlg.setFileMode(QFileDialog::ExistingFile);
    if (AFilter.contains(QStringLiteral("|*.exe|"))) {
        // programs are files one may run, whatever their name
        Dlg.setOption(QFileDialog::DontUseNativeDialog);
        // Among files, only those with execute permission are listed; folders remain visible so
        // the user can move about. The name filter is opened to all names, since programs here
        // need not end in ".exe".
        Dlg.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        Dlg.setNameFilter(QStringLiteral("Ausführbare Programme (*)"));
    } else {
        Dlg.setNameFilter(QtFilter(AFilter));
    }
    QtFileDialog::Prepare(Dlg);
    // Cancelling gives an empty string, which the callers treat as no change.
    if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty())
        return QString();
    return Dlg.selectedFiles().first();
}

QString TdlgOptionen::ChooseFolder(const QString& ATitle, const QString& AStartFolder)
{
    if (OnChooseFolder)
        return OnChooseFolder(ATitle, AStartFolder);
    return QtFileDialog::ExistingDirectory(this, ATitle, AStartFolder);
}

// Moves the state of all pages into the application object and then saves the order templates and
// the user data. The values are set in memory first, so they apply for the running program even if
// saving fails.
void TdlgOptionen::ApplyDialog()
{
    TdlgFotavex::ApplyDialog();
    if (!FotavexAppl)
        return;
    FotavexAppl->SetLabCorrectionMode(ServiceMode(cbLabCorrectionMode));
    FotavexAppl->SetLabRetuscheMode(ServiceMode(cbLabRetuscheMode));
    FotavexAppl->SetLabFreistellenMode(ServiceMode(cbLabFreistellenMode));

    using CT = TCorrectionTyp;
    FotavexAppl->SetCorrectionDelta(CT::ct_Intensity, eIntensityDelta->value());
    FotavexAppl->SetCorrectionDelta(CT::ct_Contrast, eContrastDelta->value());
    FotavexAppl->SetCorrectionDelta(CT::ct_Red, eRedDelta->value());
    FotavexAppl->SetCorrectionDelta(CT::ct_Green, eGreenDelta->value());
    FotavexAppl->SetCorrectionDelta(CT::ct_Blue, eBlueDelta->value());
    FotavexAppl->SetCorrectionDelta(CT::ct_Saturation, eSaturationDelta->value());

    FotavexAppl->SetSepiaExample(FSepiaExample);
    FotavexAppl->SetSepiaRec(
        MakeSepiaRec(tbSepiaMaster->Value(), tbSepiaRed->Value(), tbSepiaGreen->Value(), tbSepiaBlue->Value()));
    FotavexAppl->SetExtendedPictSize(cbMaxPictSize->currentIndex() == 1);

    // If no button is chosen, which updBackText brings about for a mode without a button, none of
    // the branches runs and the stored mode remains.
    if (rbBackTextNone->isChecked())
        FotavexAppl->SetBackTextMode(TBackTextMode::btNone);
    else if (rbBackTextOriginalFileName->isChecked())
        FotavexAppl->SetBackTextMode(TBackTextMode::btOriginalFileName);
    else if (rbBackTextCopyRightText->isChecked())
        FotavexAppl->SetBackTextMode(TBackTextMode::btCopyRightText);
    FotavexAppl->SetCopyRightText(eBackTextCopyRightText->text());

    // Each file on its own: one that cannot be written must not keep the
    // other from being saved, and every failure is named.
    QStringList Failures;
    // Runs one save and collects its message instead of letting the exception through. Exception
    // is caught first so that its own text is used as it is; other standard exceptions are
    // converted from their local 8-bit text.
    auto SaveFile = [&Failures](const std::function<void()>& ASave) {
        try {
            ASave();
        } catch (const Exception& E) {
            Failures << E.Message();
        } catch (const std::exception& E) {
            Failures << QString::fromLocal8Bit(E.what());
        }
    };
    if (FOrderTemplate && FotavexAppl->OrderTemplateList())
        if (TOrderTemplate* Default = FotavexAppl->OrderTemplateList()->DefaultOrderTemplate()) {
            // The reverse of the copy made in InitDialog: only now do the edits of the order page
            // reach the application's default template.
            Default->Load(FOrderTemplate.get());
            SaveFile([] { FotavexAppl->SaveXMLOrderTemplateList(); });
        }

    if (TSettingUserData* U = FotavexAppl->SettingUserData()) {
        const TSettingSystem* S = FotavexAppl->SettingSystem();
        // Without system settings the defaults count as empty, so whatever was entered is stored
        // as a deviation. An emptied edit is stored as an empty string too, just like one that
        // equals the default.
        const QString SysServer = S ? S->UploadServer() : QString();
        const QString SysUser = S ? S->UploadUser() : QString();
        // the user data keep only a deviation from the lab's default
        U->SetUploadServer(eUploadServer->text() != SysServer ? eUploadServer->text() : QString());
        U->SetUploadUser(eUploadUser->text() != SysUser ? eUploadUser->text() : QString());
    }
    // Comes after the server and user have been set, as they are part of what is saved, and runs
    // even if saving the templates failed.
    SaveFile([] { FotavexAppl->SaveXMLUserData(); });
    // Thrown only after both saves have been tried, with one line per failure.
    if (!Failures.isEmpty())
        throw Exception(Failures.join(QStringLiteral("\r\n")));
}

namespace OptionenDLG {
// The dialog lives on the stack for this one call, so its widgets, preview and working copy are
// gone on return. What remains is what ApplyDialog and the histories have stored.
void Execute(QWidget* AOwner)
{
    TdlgOptionen dlg(AOwner);
    dlg.Execute();
}
}
