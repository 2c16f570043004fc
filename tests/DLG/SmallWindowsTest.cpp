// The small windows of the main window: the colour-space pop-up (its layout
// with and without a project colour space, and how it goes), the jump to a
// picture and the customer choice.
#include "DLG/ChoiceCustomerDLG.h"
#include "DLG/ColorSpaceDataDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/GetSelIndexDLG.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using DlgTest::RunDialog;
}   // namespace

TEST(ColorSpacePopup, LayoutByTheProjectColorSpace)
{
    struct TCase {
        QString Working, Project;
        bool ProjectShown;
        int Height, MonitorTop;
    };
    // The second pair differs only in upper and lower case and must count as the same colour
    // space. The project label is then hidden and the window closes the gap: 40 pixels less height
    // (128 to 88), and the monitor line moves up by the same 40 (104 to 64).
    const TCase cases[] = {
        {QStringLiteral("sRGB IEC61966-2.1"), QStringLiteral("Adobe RGB (1998)"), true, 128, 104},
        {QStringLiteral("sRGB IEC61966-2.1"), QStringLiteral("SRGB iec61966-2.1"), false, 88, 64},
    };
    for (const TCase& c : cases) {
        ShowColorSpaceData(c.Working, c.Project, QStringLiteral("Monitor"), QPoint(300, 500));
        TdlgShowColorSpaceData* d = dlgShowColorSpaceData();
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(d->height(), c.Height);
        // The y of the point passed in is the window's bottom edge, so the top depends on the
        // layout: 500 - 128 = 372 with the project line, 500 - 88 = 412 without it.
        EXPECT_EQ(d->y(), 500 - c.Height) << "above the status bar";
        EXPECT_GE(d->width(), 216);
        EXPECT_EQ(d->lProjectColorSpace->isVisible(), c.ProjectShown);
        EXPECT_EQ(d->lMonitorProfile->y(), c.MonitorTop);
        EXPECT_EQ(d->lWorkingColorSpace->text(), c.Working);
        EXPECT_TRUE(d->Timer1->isActive());
        if (c.ProjectShown) {
            EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgShowColorSpaceData")));
        }
        // A click goes; so does leaving it.
        QTest::mouseClick(d->pCaptionLeft, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        // Hiding must stop the timer as well, whichever way the window goes.
        EXPECT_FALSE(d->Timer1->isActive());
    }
    const QString longName(60, u'x');
    ShowColorSpaceData(longName, QString(), QString(), QPoint(0, 400));
    TdlgShowColorSpaceData* d = dlgShowColorSpaceData();
    EXPECT_EQ(d->width(), d->lWorkingColorSpace->sizeHint().width() + 24) << "as wide as the longest text";
    // The event goes to the caption, not to the window itself, so the window has to notice the
    // mouse leaving through its child. sendEvent delivers at once, which is why the next line can
    // check without waiting.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(d->pCaptionLeft, &leave);
    EXPECT_FALSE(d->isVisible());
}

TEST(JumpToPicture, RangeAndChoice)
{
    TdlgGetSelIndex* d = dlgGetSelIndex();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Springe zu Bild"));
    d->SetPictCount(12);
    // The index counts from 0 and the shown number from 1: index 4 appears as 5, and the typed 12
    // comes back as index 11.
    d->SetSelIndex(4);
    EXPECT_TRUE(RunDialog(*d, [&] {
        EXPECT_EQ(d->Label1->text(), QStringLiteral("Geben Sie eine Bildnummer zwischen 1 und 12 ein."));
        EXPECT_EQ(d->SpinEdit1->value(), 5);
        EXPECT_EQ(d->SpinEdit1->maximum(), 12);
        EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgGetSelIndex")));
        d->SpinEdit1->selectAll();
        // The first 9 lies within 1 to 12 and stays. The second would make 99 and is rejected
        // while typing, so the text is "9" and not a value clipped to 12.
        QTest::keyClicks(d->SpinEdit1, QStringLiteral("99"));
        EXPECT_EQ(d->SpinEdit1->text(), QStringLiteral("9")) << "no number beyond the pictures";
        d->SpinEdit1->selectAll();
        QTest::keyClicks(d->SpinEdit1, QStringLiteral("12"));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(d->SelIndex(), 11);
    // One picture: only the number 1.
    d->SetPictCount(1);
    d->SetSelIndex(0);
    // No button is clicked here, so RunDialog has to report false, and the index set before must
    // still be 0.
    EXPECT_FALSE(RunDialog(*d, [&] {
        EXPECT_EQ(d->SpinEdit1->minimum(), 1);
        EXPECT_EQ(d->SpinEdit1->maximum(), 1);
    }));
    EXPECT_EQ(d->SelIndex(), 0);
}

TEST(CustomerChoice, OKNeedsANumberAndALine)
{
    TdlgChoiceCustomer* d = dlgChoiceCustomer();
    d->SetStrings({QStringLiteral("000042  Kita Sonnenschein"), QStringLiteral("000043  Grundschule Nord")});
    // Start with neither condition met: no line selected and no number. Each is then met alone
    // before both are together.
    d->SetItemIndex(-1);
    d->SetPhotographerID(QString());
    EXPECT_TRUE(RunDialog(*d, [&] {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Kundenvorgabe"));
        EXPECT_FALSE(d->bOK->isEnabled());
        QTest::keyClicks(d->ePhotographerID, QStringLiteral("17"));
        EXPECT_FALSE(d->bOK->isEnabled()) << "no line yet";
        // visualItemRect gives viewport coordinates, so the click has to go to the viewport and
        // not to the list box.
        const QRect second = d->ListBox1->visualItemRect(d->ListBox1->item(1));
        QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        EXPECT_TRUE(d->bOK->isEnabled());
        // The line stays selected, so this shows that OK is also taken back when a condition is
        // lost, not only granted once.
        d->ePhotographerID->clear();
        EXPECT_FALSE(d->bOK->isEnabled()) << "no number";
        QTest::keyClicks(d->ePhotographerID, QStringLiteral("18"));
        EXPECT_TRUE(DlgTest::Screenshot(d, QStringLiteral("dlgChoiceCustomer")));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    }));
    EXPECT_EQ(d->PhotographerID(), QStringLiteral("18"));
    EXPECT_EQ(d->ItemIndex(), 1);
    EXPECT_EQ(d->Strings().size(), 2);
}
