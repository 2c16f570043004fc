// The selection's picture view on the application's own input list: camera
// pictures imported in the background and shown through a cache of the
// test as the selection page holds one. The counters of the two ends, the
// finishing buttons while the import runs, the information strip, the card
// menu and what its items change, the crop-state button, the keyboard's
// crop changes and the reference picture.
#include "DLG/DialogTestUtil.h"
#include "DLG/QRCodeEditDLG.h"
#include "DLG/ReferenceDLG.h"
#include "Data/CardCode.h"
#include "Data/Clipping.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/ProductEnums.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/XMLFXBarcodeProjectV2.h"
#include "Frame/SelBitmapViewFRM.h"
#include "Frame/SelectFixture.h"
#include "Platform/ElidedCaption.h"
#include "QLib/RTL/RtlStringList.h"
#include "Settings/FotavexApplication.h"
#include "support/CameraSamples.h"
#include "support/DemoFolder.h"
#include "support/TextRecorder.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace QLib4GraphicBitmapCache;
using namespace SelBitmapViewFRM;
using SelConst::TSelImportState;
using SelConst::TSelPictState;

namespace {
using SelectTest::WaitFor;

// Tests the picture view frame on a real input list, project and bitmap cache in a temporary demo
// folder. The fixture starts the application, connects the cache's loader to the list and hands
// all three to the frame. A test adds pictures, waits for their import or works while it is
// pending, picks mode and picture through Show, then clicks buttons or calls the frame's handlers.
// Results are read from labels, menu actions, pictures and cache items, and painted text is found
// by counting pixels of its colour. Where a modal dialog opens, a zero timer is queued beforehand
// to operate it from inside the dialog's own event loop.
int CountColor(const QImage& AImage, const QRect& AArea, const std::function<bool(QRgb)>& AMatch)
{
    int n = 0;
    // Clipping to the image keeps pixel() within its valid range. An area wholly outside gives an
    // empty rectangle, whose bottom lies above its top, and the count stays 0.
    const QRect r = AArea.intersected(AImage.rect());
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // comparison with <=.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += AMatch(AImage.pixel(x, y));
    return n;
}

// The limits take full red and leave out faint edge pixels: (255, 0, 0) counts, while red blended
// half with white, (255, 128, 128), does not.
bool IsRed(QRgb APixel)
{
    return qRed(APixel) > 200 && qGreen(APixel) < 90 && qBlue(APixel) < 90;
}

class SelBitmapView : public ::testing::Test {
protected:
    void SetUp() override
    {
        FX_REQUIRE_CAMERA_SAMPLES();
        // A fatal failure inside a helper returns from that helper only. The wrapper makes it end
        // SetUp as well, before the application is created.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
        List = Appl->InputList();
        Prj = Appl->Project();
        Portrait = List->PoseList()->Add(QStringLiteral("Portrait"), false);
        List->PoseList()->ResetPoseIndex();
        QDir().mkpath(Root.filePath(QStringLiteral("Kamera")));

        Cache.SetSelectAlpha(128);
        // Answers the cache from the list's import state: a ready picture delivers its view data,
        // a failed one an error, and any other state asks the cache to wait. For an ID the list
        // does not know, AResult stays as the cache passed it in.
        Cache.SetOnLoadFromStream([this](int32_t AID, TStream* AStream, TQLLoadResult& AResult) {
            TSelPict* p = List->GetSelPictByID(AID);
            // The reference picture comes from a file and not from the list's pictures, so it is
            // handled before the null check on p. If the file cannot be opened, AResult is left
            // untouched.
            if (AID == ReferencePictID) {
                QFile f(List->RefFileName());
                if (f.open(QIODevice::ReadOnly)) {
                    AStream->WriteBytes(f.readAll());
                    AResult = lrOK;
                }
                return;
            }
            if (!p)
                return;
            switch (p->SelImportState()) {
            case TSelImportState::sisReady:
                p->ReadView(AStream);
                AResult = lrOK;
                break;
            case TSelImportState::sisError: AResult = lrError; break;
            default: AResult = lrWait; break;
            }
        });
        View.SetBitmapCache(&Cache);
        View.SetInputList(List);
        View.SetProject(Prj);
        View.SetBorder(4);
        View.resize(420, 640);
        View.show();
        // The picture fits the view, as the page gives its cache the centre
        // view's bounds.
        const QLib4GraphicUtils::TRect b = View.BoundsRect();
        Cache.SetBoundsRect(QLib4GraphicUtils::TRect{0, 0, b.Width(), b.Height()});
    }
    void TearDown() override { FxTest::LeaveDemoFolder(Appl); }

    // Adds ACount copies of the camera sample and imports them; with
    // AWait false the import is still running on return.
    void AddPictures(int ACount, bool AWait = true, TPose* APose = nullptr)
    {
        RegisterPictures(ACount, APose);
        // Cleared for each run, since the flag left over from an earlier import would let the wait
        // below succeed at once.
        Ended = false;
        // Set before the start, so that even a very short import cannot end unnoticed.
        List->OnImportSelPictEnd = [this](TInputList*) { Ended = true; };
        List->StartImportSelPict();
        if (AWait) {
            ASSERT_TRUE(WaitFor([this] { return Ended; }));
        }
    }
    // Adds the pictures to the list without starting their import.
    void RegisterPictures(int ACount, TPose* APose = nullptr)
    {
        for (int i = 0; i < ACount; ++i) {
            // Numbers the files on from the pictures already in the list: an empty list starts
            // with IMG_0001.JPG, and with three pictures the next is IMG_0004.JPG. QFile::copy
            // does not overwrite, so a repeated name would fail the assertion.
            const QString name =
                Root.filePath(QStringLiteral("Kamera/IMG_%1.JPG").arg(List->PictCount() + 1, 4, 10, QChar(u'0')));
            ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), name));
            TSelPict* p = List->AddSelPict();
            p->SetState(TSelPictState::sp_Input);
            p->SetOriginalFileName(name);
            p->SetPose(APose);
        }
    }
    // Prepares what the selection page would: a referenced cache item, tied to its picture, before
    // the view gets mode and ID. A negative index means no picture; the ID is then -1 and the
    // cache is not touched, which suits the begin and end pages.
    void Show(SelBitmapViewFRM::TViewMode AMode, int AIndex)
    {
        const int32_t id = AIndex >= 0 ? List->GetSelPict(AIndex)->ID() : -1;
        if (id != -1) {
            Cache.BeginUpdate();
            // The reference is taken only if the cache holds no item yet, so showing the same
            // picture repeatedly does not raise its count.
            if (!Cache.GetBitmapItem(id))
                Cache.AddRef(id, 1);
            List->GetSelPict(AIndex)->SetBitmapItemData(Cache.GetBitmapItem(id));
            Cache.EndUpdate();
        }
        View.SetViewMode(AMode);
        View.SetID(id);
        View.UpdateMain();
    }
    // Project and list each keep an order kind of their own. Both are set, so that the code under
    // test finds the same kind wherever it looks.
    void Kind(TOrderKind AKind)
    {
        Prj->SetOrderKind(AKind);
        List->SetOrderKind(AKind);
    }
    // Grabs the paint box alone, so coordinates in the tests are relative to it and not to the
    // whole frame. RGB32 gives CountColor plain colour values to compare.
    QImage Grab() { return View.pbPict->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
    // List, Prj and Portrait are borrowed from the application object and are usable only while it
    // lives.
    TInputList* List = nullptr;
    TProject* Prj = nullptr;
    TPose* Portrait = nullptr;
    TQLBitmapCache Cache{10};
    // Declared after Cache and therefore destroyed before it, so the frame does not outlive the
    // cache it was given.
    TSelBitmapViewFrame View;
    bool Ended = false;
};
}

TEST_F(SelBitmapView, CountersSortEachPictureIntoItsFirstClass)
{
    struct TCase {
        const char* Name;
        bool Error, QR, Cancel, Pose, Retusche;
        TCounters Expected;   // NotAssigned, Assigned, QRCodes, Discarded, Defective, Retouch, Total
    };
    // A picture falls into one of the first five classes: a defect outranks the QR code, and the
    // QR code outranks the pose. Retouch is counted on top of that, so "discarded and marked"
    // gives Discarded 1 and Retouch 1 with a Total of 1.
    const TCase cases[] = {
        {"plain", false, false, false, false, false, {1, 0, 0, 0, 0, 0, 1}},
        {"assigned", false, false, false, true, false, {0, 1, 0, 0, 0, 0, 1}},
        {"defective QR code", true, true, false, false, false, {0, 0, 0, 0, 1, 0, 1}},
        {"QR code with a pose", false, true, false, true, false, {0, 0, 1, 0, 0, 0, 1}},
        {"discarded and marked", false, false, true, false, true, {0, 0, 0, 1, 0, 1, 1}},
    };
    AddPictures(1);
    TSelPict* p = List->GetSelPict(0);
    for (const TCase& c : cases) {
        // One picture serves all the cases, so each round writes all five properties again.
        // Otherwise a flag from the round before would shift the count.
        p->SetCancel(false);
        p->SetPose(c.Pose ? Portrait : nullptr);
        p->SetError(c.Error, c.Error ? QStringLiteral("kaputt") : QString());
        p->SetIsQRCode(c.QR);
        p->SetCancel(c.Cancel);
        p->SetRetusche(c.Retusche);
        const TCounters n = CountPictures(*List);
        EXPECT_EQ(n.NotAssigned, c.Expected.NotAssigned) << c.Name;
        EXPECT_EQ(n.Assigned, c.Expected.Assigned) << c.Name;
        EXPECT_EQ(n.QRCodes, c.Expected.QRCodes) << c.Name;
        EXPECT_EQ(n.Discarded, c.Expected.Discarded) << c.Name;
        EXPECT_EQ(n.Defective, c.Expected.Defective) << c.Name;
        EXPECT_EQ(n.Retouch, c.Expected.Retouch) << c.Name;
        EXPECT_EQ(n.Total, c.Expected.Total) << c.Name;
    }

    // Only discarded pictures: no red line on the begin page.
    p->SetError(false, QString());
    p->SetIsQRCode(false);
    p->SetRetusche(false);
    p->SetCancel(true);
    Show(vmFirst, -1);
    EXPECT_EQ(CountColor(Grab(), Grab().rect(), IsRed), 0);
    EXPECT_EQ(View.lGroup->text(), QStringLiteral("Beginn"));
    EXPECT_FALSE(View.bInsert->isVisible());
}

TEST_F(SelBitmapView, TheEndWaitsForTheImportBeforeItOffersToBind)
{
    std::vector<TInsertMode> asked;
    // The sender has to be the frame itself and not the button that was clicked.
    View.OnInsert = [&](QObject* ASender, TInsertMode AMode) {
        EXPECT_EQ(ASender, &View);
        asked.push_back(AMode);
    };
    AddPictures(40, false, Portrait);   // assigned: no red "not assigned" line
    // Makes sure that the test really meets a running import. With 40 pictures some should still
    // be pending here; if not, the checks below would prove nothing.
    ASSERT_GT(List->ImportSelPictCount(), 0);
    Show(vmLast, -1);
    QApplication::processEvents();
    // The red waiting line lies below the totals: 180 + 140 + 5 * 20 + 10 + 90.
    const QRect waitingLine(0, 515, View.pbPict->width(), 30);
    // The sum above gives 520. The band starts five pixels higher and covers rows 515 to 544,
    // enough for the line of text.
    EXPECT_GT(CountColor(Grab(), waitingLine, IsRed), 20);
    EXPECT_TRUE(View.bInsert->isVisible());
    EXPECT_FALSE(View.bInsert->isEnabled());
    EXPECT_FALSE(View.bUseOnceMore->isEnabled());
    EXPECT_EQ(View.lGroup->text(), QStringLiteral("Ende"));

    ASSERT_TRUE(WaitFor([this] { return Ended; }));
    // The end callback was taken over by the fixture and merely sets Ended, so the test refreshes
    // the view itself.
    View.UpdateMain();
    EXPECT_EQ(CountColor(Grab(), waitingLine, IsRed), 0);
    // The buttons are clicked in the same order as the modes expected below: edit, open, use once
    // more.
    for (QToolButton* b : {View.bInsert, View.bInsertAndLoad, View.bUseOnceMore}) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->width(), View.pPict->width() - 32);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(asked, (std::vector<TInsertMode>{imCompleteAndEdit, imCompleteAndOpen, imCompleteAndUseOnceMore}));
    EXPECT_TRUE(View.bInsert->text().startsWith(QStringLiteral("Bilder einbinden, und      \n")));
    DlgTest::Screenshot(&View, QStringLiteral("SelBitmapViewEnd"));
}

TEST_F(SelBitmapView, TheStripDescribesThePicture)
{
    AddPictures(3);
    Prj->SetLabRetusche(true);
    TSelPict* p = List->GetSelPict(1);
    p->SetPose(Portrait);
    // The ampersand and the tag would be lost or change the look if the label read them as markup.
    // They have to appear literally.
    p->SetGroup(QStringLiteral("Klasse 4&B <i>"));
    List->SetMarkierung(2, p->ID());
    // The picture shown is also the list's current one. This gives the dark blue panel and the
    // unlocked box; further down the current index moves away and both are checked again.
    List->SetCurrentIndex(1);
    Show(vmPict, 1);
    EXPECT_EQ(Cache.GetBitmapItem(p->ID())->State(), isOK);
    // At least four digits, so an ID of 7 reads 0007.
    EXPECT_EQ(View.lIndex->text(), QString::asprintf("%.4d", p->ID()));
    EXPECT_EQ(View.lMark->text(), QStringLiteral("M2"));
    EXPECT_EQ(View.lSize->text(), QStringLiteral("%1x%2").arg(p->Width()).arg(p->Height()));
    EXPECT_EQ(View.lFileName->text(), QStringLiteral("IMG_0002.JPG"));
    EXPECT_EQ(View.lGroup->text(), QStringLiteral("Klasse 4&B <i>"));
    EXPECT_EQ(View.lGroup->textFormat(), Qt::PlainText);
    EXPECT_EQ(View.lPose->text(), QStringLiteral("Portrait"));
    EXPECT_EQ(View.lPose->palette().color(QPalette::WindowText), PoseColor(Portrait->PoseIndex()));
    EXPECT_EQ(View.Panel2->palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_TRUE(View.cbRetusche->isVisible() && View.cbRetusche->isEnabled());
    EXPECT_TRUE(View.cbLabRetusche->isVisible());
    EXPECT_FALSE(View.pBarcode->isVisible());
    // The height without the card line. With that line shown, the card test expects 78.
    EXPECT_EQ(View.Panel1->height(), 46);
    DlgTest::Screenshot(&View, QStringLiteral("SelBitmapViewFrame"));
    EXPECT_GE(View.lGroup->height(), 20) << "the group line has room for its 21-pixel text";

    // The box stores the mark in the picture and tells the page.
    int told = 0;
    View.OnChangeRetusche = [&](QObject*) { ++told; };
    // Clicks six pixels from the left, on the box itself. The default position is the widget's
    // centre, which can miss when the widget is wider than its box and text.
    QTest::mouseClick(View.cbRetusche, Qt::LeftButton, {}, QPoint(6, View.cbRetusche->height() / 2));
    EXPECT_TRUE(p->Retusche());
    EXPECT_EQ(told, 1);

    // Not the current picture: plain colours, boxes locked.
    List->SetCurrentIndex(0);
    View.UpdateInfo();
    EXPECT_EQ(View.Panel2->palette().color(QPalette::Window), View.ColorInfo());
    EXPECT_FALSE(View.cbRetusche->isEnabled());

    // Discarded, then defective.
    p->SetCancel(true);
    View.UpdateInfo();
    EXPECT_EQ(View.lGroup->text(), QStringLiteral("Verwerfen"));
    EXPECT_EQ(View.lPose->text(), QString());
    EXPECT_FALSE(View.bClippingState->isVisible());
    // The discard flag is still set, so this also shows that an error takes precedence over it in
    // the strip.
    p->SetError(true, QStringLiteral("Datei beschädigt"));
    View.UpdateInfo();
    EXPECT_TRUE(View.lError->isVisible());
    EXPECT_EQ(View.lError->text(), QStringLiteral("Datei beschädigt"));
    EXPECT_FALSE(View.lGroup->isVisible());

    // A picture the list does not hold: the empty strip.
    View.SetID(99999);
    View.UpdateInfo();
    EXPECT_EQ(View.lIndex->text(), QString());
    EXPECT_FALSE(View.cbRetusche->isVisible());
}

// A real group's, pose's and file's name in a view a third of a 1024 window
// wide: each reads from its start with an ellipsis and whole in its tip.
TEST_F(SelBitmapView, LongNamesReadFromTheirStart)
{
    AddPictures(1);
    TSelPict* p = List->GetSelPict(0);
    const QString group = QStringLiteral("Kita Regenbogenland – Gruppe der kleinen Marienkäfer");
    const QString pose = QStringLiteral("Geschwisterbild mit Kuscheltier im Garten");
    const QString file = QStringLiteral("Kita_Regenbogenland_Marienkaefer_Geschwister_0001.JPG");
    // The file is renamed on disk before the picture learns the new path, because the old path is
    // read from the picture.
    QFile::rename(p->OriginalFileName(), Root.filePath(QStringLiteral("Kamera/") + file));
    p->SetOriginalFileName(Root.filePath(QStringLiteral("Kamera/") + file));
    Portrait->SetName(pose);
    p->SetPose(Portrait);
    p->SetGroup(group);
    View.resize(330, 640);
    Show(vmPict, 0);
    QCoreApplication::processEvents();
    DlgTest::Screenshot(&View, QStringLiteral("SelBitmapViewLongNames"));
    for (QLabel* l : {View.lGroup, View.lPose, View.lFileName}) {
        auto* name = dynamic_cast<TElidedLabel*>(l);
        ASSERT_NE(name, nullptr) << l->objectName().toStdString();
        EXPECT_TRUE(name->IsCut()) << l->text().toStdString();
        EXPECT_TRUE(name->ShownText().endsWith(QChar(0x2026)));
        // Without its last character, the ellipsis, the shown text has to be a prefix of the full
        // one. A cut in the middle or at the front would fail here.
        EXPECT_TRUE(l->text().startsWith(name->ShownText().chopped(1)));
        // Paints at once, so the tip is read after the label has been drawn at its present width.
        l->repaint();
        EXPECT_EQ(l->toolTip(), l->text());
    }
    // text() still returns the whole name. The cut affects what is drawn and not what the label
    // holds.
    EXPECT_EQ(View.lGroup->text(), group);
    EXPECT_EQ(View.lPose->text(), pose);
    EXPECT_EQ(View.lFileName->text(), file);
}

// A picture whose data are damaged: the placeholder names its file and
// writes the German reason and the library's words on lines of their own,
// each inside the view.
TEST_F(SelBitmapView, ADamagedPictureIsNamedAndItsTextFitsTheView)
{
    AddPictures(1);
    TSelPict* p = List->GetSelPict(0);
    QFile Sample(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"));
    ASSERT_TRUE(Sample.open(QIODevice::ReadOnly));
    const QByteArray Damaged = FxTest::CutJpeg(Sample.readAll());
    // Replaces the fixture's loader before Show asks for the picture. It delivers cut data yet
    // reports success, so the error state must come from decoding and not from loading.
    Cache.SetOnLoadFromStream([&](int32_t, TStream* AStream, TQLLoadResult& AResult) {
        AStream->WriteBytes(Damaged);
        AResult = lrOK;
    });
    View.resize(340, 640);
    Show(vmPict, 0);
    ASSERT_EQ(Cache.GetBitmapItem(p->ID())->State(), isError);

    // Collects the lines as drawn, with their text and horizontal extent, so both wording and fit
    // can be checked without reading pixels.
    const std::vector<FxTest::TDrawnLine> Lines = FxTest::DrawnLines(View.pbPict);
    QString All;
    for (const FxTest::TDrawnLine& L : Lines) {
        SCOPED_TRACE(L.Text.toStdString());
        EXPECT_GE(L.Left, 0);
        EXPECT_LE(L.Right, View.pbPict->width());
        EXPECT_FALSE(L.Text.contains(u'\r') || L.Text.contains(u'\n'));
        All += L.Text;
    }
    // The number, the file, the reason and the library's words need at least a line each. The
    // assertion also guards the access to the first line.
    ASSERT_GE(Lines.size(), 4u);
    EXPECT_EQ(Lines[0].Text, QString::asprintf("Bild %.4d", p->ID()));
    // Wrapping can split the path or drop a blank at a line's end. Both sides are therefore
    // compared without blanks.
    const QString Compact = QString(All).remove(u' ');
    EXPECT_TRUE(Compact.contains(QDir::toNativeSeparators(p->GetFileName()).remove(u' '))) << All.toStdString();
    const qsizetype Reason = All.indexOf(QStringLiteral("Die JPEG-Daten sind beschädigt."));
    EXPECT_GE(Reason, 0) << All.toStdString();
    // indexOf returns -1 for a missing text. As Reason must be at least 0, this comparison fails
    // both when the library's words are absent and when they come first.
    EXPECT_GT(All.indexOf(QStringLiteral("(Corrupt JPEG data")), Reason) << All.toStdString();
    DlgTest::Screenshot(&View, QStringLiteral("SelBitmapView_DamagedPicture"));
}

namespace {
// Builds card data with two persons in one group. The first has a name; the second has type 1 and
// no name, and the tests expect it to read "[Teamfoto]".
XMLFXBarcodeProjectV2::IXMLFXBarcodeProject CardProject()
{
    return XMLFXBarcodeProjectV2::IXMLFXBarcodeProject(XMLFXBarcodeProjectV2::FXBarcodeDocumentFromText(QStringLiteral(
        "<?xml version=\"1.0\"?><FXBarcodeProject><PrjID>ABC12345</PrjID><NewPerID>7</NewPerID><GroupList>"
        "<Group><Bezeichnung>Klasse 4A</Bezeichnung><PersonList>"
        "<Person><PerID>ABC123450001</PerID><Typ>0</Typ><Name>Meier</Name><Vorname>Anna</Vorname></Person>"
        "<Person><PerID>ABC123450002</PerID><Typ>1</Typ></Person>"
        "</PersonList></Group></GroupList></FXBarcodeProject>")));
}
}

TEST_F(SelBitmapView, TheCardLineNamesThePersonAndItsMenuFitsTheOrderKind)
{
    AddPictures(5);
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject bp = CardProject();
    Prj->SetBarcodeProject(&bp);
    struct TText {
        TOrderKind Kind;
        QString ID;
        QString Text;
    };
    // Covers a named person, a team picture, the order kind that puts the code in front, and a
    // code that the card data do not contain, which is shown as it is.
    for (const TText& t : {TText{TOrderKind::okStandard, "ABC123450001", "Meier, Anna"},
                           TText{TOrderKind::okStandard, "ABC123450002", "[Teamfoto]"},
                           TText{TOrderKind::okOnlineShopKennwortkarte, "ABC123450002", "ABC123450002: [Teamfoto]"},
                           TText{TOrderKind::okKennwortkarteVesk, "XY99", "XY99"}}) {
        Kind(t.Kind);
        List->GetSelPict(0)->SetBarcodeID(t.ID);
        Show(vmPict, 0);
        EXPECT_EQ(View.lBarcode->text(), t.Text);
        EXPECT_TRUE(View.pBarcode->isVisible());
        EXPECT_EQ(View.Panel1->height(), 78);
    }

    struct TMenu {
        TOrderKind Kind;
        TBarcodeState State;
        bool New, Edit, Assign, QR, Remove, RemoveAll;
    };
    // The order of the rows matters. The last one expects what the row before it left behind, so
    // Remove is true there although its state is bcsNone.
    const TMenu menus[] = {
        {TOrderKind::okStandard, TBarcodeState::bcsNone, true, false, true, false, false, true},
        {TOrderKind::okOnlineShopProof, TBarcodeState::bcsLink, true, true, true, false, true, true},
        {TOrderKind::okOnlineShopKennwortkarte, TBarcodeState::bcsNone, false, false, false, true, false, true},
        {TOrderKind::okKennwortkarteVesk, TBarcodeState::bcsBarcode, false, false, false, true, true, true},
        // Order forms keep the previous popup's items.
        {TOrderKind::okBestellformular, TBarcodeState::bcsNone, false, false, false, true, true, true},
    };
    for (const TMenu& m : menus) {
        Kind(m.Kind);
        List->GetSelPict(0)->SetBarcodeState(m.State);
        // The items are shown or hidden when the menu is about to open. Emitting the signal runs
        // that step without opening a popup for each row.
        emit View.PopupMenu1->aboutToShow();
        EXPECT_EQ(View.NeuerDatensatz->isVisible(), m.New) << int(m.Kind);
        EXPECT_EQ(View.DatensatzBearbeiten->isVisible(), m.Edit) << int(m.Kind);
        EXPECT_EQ(View.DatensatzZuweisen->isVisible(), m.Assign) << int(m.Kind);
        EXPECT_EQ(View.QRCodeBearbeiten->isVisible(), m.QR) << int(m.Kind);
        EXPECT_EQ(View.ZuweisungAufheben->isVisible(), m.Remove) << int(m.Kind);
        EXPECT_EQ(View.ZuweisungenBisBarcodeAufheben->isVisible(), m.RemoveAll) << int(m.Kind);
    }
    EXPECT_EQ(View.QRCodeBearbeiten->text(), QStringLiteral("QR-Code bearbeiten"));
    // popup() returns at once, unlike exec(), so the test has to wait until the menu is on screen.
    View.PopupMenu1->popup(View.bBarcode->mapToGlobal(QPoint(0, View.bBarcode->height())));
    ASSERT_TRUE(WaitFor([this] { return View.PopupMenu1->isVisible(); }, 2000));
    DlgTest::Screenshot(View.PopupMenu1, QStringLiteral("CardMenu"));
    View.PopupMenu1->hide();
    // Takes the card data out of the project before the local bp goes out of scope.
    Prj->SetBarcodeProject(nullptr);
}

TEST_F(SelBitmapView, CardCommandsReachUpToTheNextCard)
{
    AddPictures(6);
    // card, link, link, card, link, link
    const auto setUp = [this] {
        // Pictures 0 and 3 become the cards C0 and C3. For the links the integer division finds
        // the card before them: 1 / 3 * 3 is 0 and 5 / 3 * 3 is 3.
        for (int i = 0; i < 6; ++i) {
            TSelPict* p = List->GetSelPict(i);
            const bool card = i % 3 == 0;
            p->SetBarcodeState(card ? TBarcodeState::bcsBarcode : TBarcodeState::bcsLink);
            p->SetBarcodeID(card ? QStringLiteral("C%1").arg(i) : QStringLiteral("C%1").arg(i / 3 * 3));
            p->SetGroup(QStringLiteral("G"));
            p->SetIsQRCode(card);
        }
    };
    // Writes one letter per picture: C for a card, L for a link in force and a dash otherwise. A
    // removed link keeps the state bcsLink, so LinkRemoved has to be asked as well.
    const auto states = [this] {
        QString s;
        for (int i = 0; i < 6; ++i) {
            const TSelPict* p = List->GetSelPict(i);
            s += p->BarcodeState() == TBarcodeState::bcsBarcode     ? u'C'
                 : p->BarcodeState() == TBarcodeState::bcsLink && !CardCode::LinkRemoved(*p) ? u'L'
                                                                 : u'-';
        }
        return s;
    };
    int told = 0;
    View.OnChangeInfo = [&](QObject*) { ++told; };
    struct TCase {
        int Index;
        const char* After;
    };
    // The removal starts at the shown picture and stops before the next card or at the end. From
    // card 0 it clears links 1 and 2 but leaves the card itself; from picture 5 it clears that one
    // alone.
    for (const TCase c : {TCase{0, "C--CLL"}, TCase{1, "C--CLL"}, TCase{4, "CLLC--"}, TCase{5, "CLLCL-"}}) {
        setUp();
        Show(vmPict, c.Index);
        View.ZuweisungenBisBarcodeAufhebenClick();
        EXPECT_EQ(states(), QString::fromLatin1(c.After)) << c.Index;
        // Started on card 0, the card keeps its code, so the first link after it is checked
        // instead.
        EXPECT_EQ(List->GetSelPict(c.Index == 0 ? 1 : c.Index)->BarcodeID(), QString()) << c.Index;
    }
    // One message for each of the four removals, however many pictures each of them changed.
    EXPECT_EQ(told, 4);

    // One picture's assignment; no word to the page.
    setUp();
    Show(vmPict, 3);
    View.ZuweisungAufhebenClick();
    // Only card 3 loses its assignment. Links 4 and 5 stay in force, unlike with the command that
    // reaches up to the next card.
    EXPECT_EQ(states(), QStringLiteral("CLL-LL"));
    EXPECT_FALSE(List->GetSelPict(3)->IsQRCode());
    EXPECT_EQ(told, 4);

    // A QR code typed on a linked picture makes it a card up to the next one;
    // in a partner job it also takes the pose "QRCode".
    const auto typeCode = [](const QString& ACode) {
        // The timer fires once the dialog runs its event loop and then fills in and confirms it.
        // ACode is captured by value, because typeCode has returned by that time.
        QTimer::singleShot(0, [ACode] {
            TdlgQRCodeEdit* d = dlgQRCodeEdit();
            d->cxTextEdit1->setText(ACode);
            QTest::mouseClick(d->bOK, Qt::LeftButton);
        });
    };
    Kind(TOrderKind::okKennwortkarteVesk);
    setUp();
    // Picture 2 lies behind the new card and is discarded beforehand, to show that linking it to
    // the new code lifts the discard.
    List->GetSelPict(2)->SetCancel(true);
    Show(vmPict, 1);
    typeCode(QStringLiteral("QR-NEU-1"));
    View.QRCodeBearbeitenClick();
    // Picture 1 turns into a card, picture 2 links to it, and card 3 ends the reach, so the second
    // half is unchanged.
    EXPECT_EQ(states(), QStringLiteral("CCLCLL"));
    EXPECT_EQ(List->GetSelPict(1)->BarcodeID(), QStringLiteral("QR-NEU-1"));
    EXPECT_EQ(List->GetSelPict(2)->BarcodeID(), QStringLiteral("QR-NEU-1"));
    EXPECT_FALSE(List->GetSelPict(2)->Cancel());
    EXPECT_EQ(List->GetSelPict(3)->BarcodeID(), QStringLiteral("C3"));
    ASSERT_NE(List->GetSelPict(1)->Pose(), nullptr);
    EXPECT_EQ(List->GetSelPict(1)->Pose()->Name(), QStringLiteral("QRCode"));
    EXPECT_EQ(told, 5);
    // On the last picture only that one changes.
    setUp();
    Show(vmPict, 5);
    typeCode(QStringLiteral("LETZT"));
    View.QRCodeBearbeitenClick();
    // No picture follows number 5, so it becomes a card while 4 stays linked to C3.
    EXPECT_EQ(states(), QStringLiteral("CLLCLC"));
    EXPECT_EQ(List->GetSelPict(4)->BarcodeID(), QStringLiteral("C3"));
}

TEST_F(SelBitmapView, TheCropStateButtonTogglesBetweenPoseAndHand)
{
    AddPictures(1);
    TSelPict* p = List->GetSelPict(0);
    // Three different sizes tell where a crop came from: 0.9 is the pose's, 0.8 the picture's own
    // and 1.0 the whole picture.
    Portrait->Clipping()->SetSize(0.9);
    using CS = TClippingState;
    struct TCase {
        bool Pose;
        CS Before, After;
    };
    // The button switches between hand and pose, or between hand and none if there is no pose. The
    // two pairs that do not fit, a pose with cs_None and no pose with cs_Assigned, have to stay as
    // they are.
    for (const TCase c : {TCase{true, CS::cs_Assigned, CS::cs_Manual}, TCase{true, CS::cs_Manual, CS::cs_Assigned},
                          TCase{true, CS::cs_None, CS::cs_None}, TCase{false, CS::cs_None, CS::cs_Manual},
                          TCase{false, CS::cs_Manual, CS::cs_None}, TCase{false, CS::cs_Assigned, CS::cs_Assigned}}) {
        p->SetPose(c.Pose ? Portrait : nullptr);
        // Size and state are written after the pose, so the case starts from these values whatever
        // SetPose does to the crop.
        p->Clipping()->SetSize(0.8);
        p->Clipping()->SetState(c.Before);
        Show(vmPict, 0);
        QTest::mouseClick(View.bClippingState, Qt::LeftButton);
        EXPECT_EQ(p->Clipping()->State(), c.After) << c.Pose << int(c.Before);
        if (c.Before == CS::cs_Manual) {
            // Back to the pose's frame, or to the whole picture.
            EXPECT_DOUBLE_EQ(p->Clipping()->Size(), c.Pose ? 0.9 : 1.0);
            // The cache item has to take over the new size as its scale, or the view would go on
            // drawing the old frame.
            EXPECT_DOUBLE_EQ(Cache.GetBitmapItem(p->ID())->Scale(), c.Pose ? 0.9 : 1.0);
        }
        EXPECT_EQ(View.bClippingState->property("ImageIndex").toInt(), int(c.After));
    }
}

TEST_F(SelBitmapView, KeyboardCropChangesReachTheItemAndTheOwner)
{
    AddPictures(1);
    TSelPict* p = List->GetSelPict(0);
    p->Clipping()->SetSize(0.8);
    Show(vmPict, 0);
    TQLBitmapItem* item = Cache.GetBitmapItem(p->ID());
    ASSERT_EQ(item->State(), isOK);
    std::vector<TQLBitmapItem*> told;
    View.OnChangeSelect = [&](TQLBitmapItem* AItem) { told.push_back(AItem); };
    // Extent and offsets are read before the first move, as the expected values are worked out
    // from them.
    const int w = View.GetPictRect().Width();
    const int h = View.GetPictRect().Height();
    const int dx = item->DXpx(), dy = item->DYpx();
    View.MoveRect(0.1, -0.01);
    // The shift is a fraction of the picture's size on screen, rounded to whole pixels. At a width
    // of 300, a step of 0.1 moves the frame by 30.
    EXPECT_EQ(item->DXpx(), dx + int(std::nearbyint(w * 0.1)));
    EXPECT_EQ(item->DYpx(), dy + int(std::nearbyint(-h * 0.01)));
    View.SizeRect(1.1);
    // 0.8 times 1.1 is 0.88. The product is not exact in floating point, hence the tolerance.
    EXPECT_NEAR(item->Scale(), 0.88, 1e-9);
    // The owner is told once for the move and once for the resize, each time with the same item.
    EXPECT_EQ(told, (std::vector<TQLBitmapItem*>{item, item}));
    // Nothing for a picture the list does not hold.
    View.SetID(99999);
    View.MoveRect(0.1, 0.1);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(SelBitmapView, TheReferencePictureIsLoadedAnewForEachFile)
{
    const QString a = Root.filePath(QStringLiteral("Referenz1.jpg"));
    const QString b = Root.filePath(QStringLiteral("Referenz2.jpg"));
    ASSERT_TRUE(QFile::copy(FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), a));
    {
        // The second picture is given a size of its own, so that comparing sizes shows whether the
        // new file was really decoded.
        QImage other(320, 120, QImage::Format_RGB32);
        other.fill(QColor(30, 120, 200));
        ASSERT_TRUE(other.save(b, "JPG"));
    }

    View.SetViewMode(vmReference);
    View.SetID(ReferencePictID);
    View.SetRefFileName(a);
    TQLBitmapItem* item = Cache.GetBitmapItem(ReferencePictID);
    ASSERT_NE(item, nullptr);
    // The view holds one reference. After the change of file it must be 1 again, which shows that
    // the references do not add up.
    EXPECT_EQ(item->RefCount(), 1);
    EXPECT_EQ(item->State(), isOK);
    EXPECT_EQ(List->RefFileName(), a);
    QApplication::processEvents();
    EXPECT_EQ(View.dxPageControl1->currentWidget(), View.tsReference);
    EXPECT_EQ(View.bOpenReferenceDLG->text(), QStringLiteral("Referenz1"));
    // Copied by value, because the item may be replaced when the next file is set.
    const QSize first(item->Bitmap().Width(), item->Bitmap().Height());

    View.SetRefFileName(b);
    // Asked for again rather than reusing the old pointer, since the new file may have brought a
    // new item.
    item = Cache.GetBitmapItem(ReferencePictID);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->RefCount(), 1);
    EXPECT_EQ(item->State(), isOK);
    EXPECT_NE(QSize(item->Bitmap().Width(), item->Bitmap().Height()), first) << "the second file's picture";

    // The button opens the reference list; cancelled, the reference stays.
    bool shown = false;
    // Runs while the dialog is open: it notes that the dialog is visible and cancels it. Without
    // this the click below would not return.
    QTimer::singleShot(0, [&shown] {
        shown = dlgReference()->isVisible();
        dlgReference()->done(mrCancel);
    });
    QTest::mouseClick(View.bOpenReferenceDLG, Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(List->RefFileName(), b);

    // A file that is not there: no reference, the placeholder and the hint.
    View.SetRefFileName(Root.filePath(QStringLiteral("fehlt.jpg")));
    EXPECT_EQ(Cache.GetBitmapItem(ReferencePictID), nullptr);
    EXPECT_EQ(List->RefFileName(), QString());
    QApplication::processEvents();
    EXPECT_EQ(View.bOpenReferenceDLG->text(), QStringLiteral("Bitte wählen Sie ein Referenzbild aus ..."));
    const QImage img = Grab();
    // The placeholder is drawn in mid grey. Counting that exact colour in the area of its text
    // shows that something was written there.
    EXPECT_GT(CountColor(img, QRect(10, 20, 200, 30), [](QRgb p) { return p == qRgb(128, 128, 128); }), 30);
}

TEST_F(SelBitmapView, RemovedAssignmentsStayRemovedThroughLinkingAndARestart)
{
    AddPictures(6);
    const XMLFXBarcodeProjectV2::IXMLFXBarcodeProject bp = CardProject();
    Prj->SetBarcodeProject(&bp);
    Kind(TOrderKind::okStandard);
    const QString anna = QStringLiteral("ABC123450001");
    List->GetSelPict(0)->SetBarcodeState(TBarcodeState::bcsBarcode);
    List->GetSelPict(0)->SetBarcodeID(anna);
    // Repeats the linking step on demand, so the test can check that it does not bring back what
    // was removed by hand.
    const auto link = [this] { CardCode::LinkPictures(*List, TOrderKind::okStandard, Prj->BCData()); };
    link();
    // Picture 0 is the only card, so its code has to reach the last of the six pictures.
    ASSERT_EQ(List->GetSelPict(5)->BarcodeID(), anna);

    // One picture, and from a later one up to the next card.
    Show(vmPict, 2);
    View.ZuweisungAufhebenClick();
    Show(vmPict, 4);
    View.ZuweisungenBisBarcodeAufhebenClick();
    link();
    // Marks whether a picture has a code, not which one: A stands for any code and a dash for
    // none.
    const auto coded = [](const TInputList& AList) {
        QString s;
        for (int i = 0; i < AList.PictCount(); ++i)
            s += AList.GetSelPict(i)->BarcodeID().isEmpty() ? u'-' : u'A';
        return s;
    };
    // Picture 2 was removed singly, pictures 4 and 5 by the command that runs to the next card.
    // Picture 3 lies between them and keeps its link through the second linking.
    EXPECT_EQ(coded(*List), QStringLiteral("AA-A--"));
    EXPECT_TRUE(List->GetSelPict(2)->Group().isEmpty());
    // The menu no longer offers what is gone.
    Show(vmPict, 2);
    emit View.PopupMenu1->aboutToShow();
    EXPECT_FALSE(View.ZuweisungAufheben->isVisible());
    EXPECT_FALSE(View.DatensatzBearbeiten->isVisible());

    List->SetState(SelConst::TInputState::is_Select);
    List->ResetSelectFile();
    // A second list reads the first one's file, as after a restart. The removals must therefore be
    // in the file, or linking would fill the gaps again.
    TInputList back;
    back.Init();
    back.ReadFromFile(List->FileName());
    CardCode::LinkPictures(back, TOrderKind::okStandard, Prj->BCData());
    EXPECT_EQ(coded(back), QStringLiteral("AA-A--"));

    // A new assignment by hand still takes.
    Show(vmPict, 2);
    QTimer::singleShot(0, [] {
        TdlgQRCodeEdit* d = dlgQRCodeEdit();
        d->cxTextEdit1->setText(QStringLiteral("ABC123450002"));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    });
    // The timer is already queued but fires only once the dialog's event loop runs, so the order
    // kind is in place by then.
    Kind(TOrderKind::okKennwortkarteVesk);
    View.QRCodeBearbeitenClick();
    link();
    // The new card on picture 2 reaches to the end, as no other card follows. It also covers 4 and
    // 5, whose links had been removed.
    EXPECT_EQ(coded(*List), QStringLiteral("AAAAAA"));
    Prj->SetBarcodeProject(nullptr);
}

TEST_F(SelBitmapView, CardsGivenWhileThePictureIsReadSurviveTheReading)
{
    // Registered without an import, so the commands below work on pictures whose files have not
    // been read yet.
    RegisterPictures(3);
    Kind(TOrderKind::okKennwortkarteVesk);
    Show(vmPict, 0);
    QTimer::singleShot(0, [] {
        TdlgQRCodeEdit* d = dlgQRCodeEdit();
        d->cxTextEdit1->setText(QStringLiteral("QR-HAND-1"));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    });
    // Makes picture 0 a card and links the two after it. The link of picture 2 is then taken away
    // again, so the import meets a card, a link and a removed link.
    View.QRCodeBearbeitenClick();
    Show(vmPict, 2);
    View.ZuweisungAufhebenClick();
    // Confirms that nothing has been read up to here. Otherwise the import would no longer follow
    // the assignments.
    ASSERT_EQ(List->GetSelPict(0)->SelImportState(), TSelImportState::sisNone);

    Ended = false;
    List->OnImportSelPictEnd = [this](TInputList*) { Ended = true; };
    List->StartImportSelPict();
    ASSERT_TRUE(WaitFor([this] { return Ended; }));
    ASSERT_EQ(List->GetSelPict(0)->SelImportState(), TSelImportState::sisReady);
    struct TWant {
        int Index;
        TBarcodeState State;
        const char* Code;
    };
    // The removed link of picture 2 is expected as bcsLink with an empty code and not as bcsNone.
    // That is how the removal stays recognisable after the reading.
    for (const TWant w : {TWant{0, TBarcodeState::bcsBarcode, "QR-HAND-1"}, TWant{1, TBarcodeState::bcsLink, "QR-HAND-1"},
                          TWant{2, TBarcodeState::bcsLink, ""}}) {
        EXPECT_EQ(List->GetSelPict(w.Index)->BarcodeState(), w.State) << w.Index;
        EXPECT_EQ(List->GetSelPict(w.Index)->BarcodeID(), QString::fromLatin1(w.Code)) << w.Index;
    }
    EXPECT_TRUE(List->GetSelPict(0)->IsQRCode());
}
