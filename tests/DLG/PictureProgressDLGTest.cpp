// The two small progress windows: the picture run's dialog with time,
// counter and file, and the print's abort window.
#include "DLG/DialogTestUtil.h"
#include "DLG/PictureProgressDLG.h"
#include "DLG/PrtAbortDLG.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

TEST(PictureProgressDLGTest, RemainingTimeAsMinutesAndSeconds)
{
    // Minutes and seconds are padded to two digits: 754 s is 12 · 60 + 34. There is no hour field,
    // so 3605 s runs on to 60:05, and a negative estimate is shown as zero.
    const struct {
        double Seconds;
        const char* Text;
    } cases[] = {{0, "00:00"}, {754, "12:34"}, {59.4, "00:59"}, {3600 + 5, "60:05"}, {-3, "00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(TdlgPictureProgress::TimeText(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
}

TEST(PictureProgressDLGTest, CounterFileAndMessageFollowTheLevels)
{
    TdlgPictureProgress Dlg;
    // Until Execute runs, the labels hold the form's own sample texts, so the values recorded
    // below must come from the run.
    EXPECT_EQ(Dlg.lTime->text(), QStringLiteral("12:34"));
    EXPECT_EQ(Dlg.lCount->text(), QStringLiteral("1234 von 1234"));
    TQLTask Root(nullptr, QStringLiteral("Bilder hinzufügen"));
    QStringList Seen;
    for (const char* Name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) {
        // Two levels feed the window: the tasks right below Root give counter and file name, the
        // task below each picture gives the message. Three pictures make the counter end at 3.
        TQLTask* Picture = Root.Add();
        Picture->SetName(QString::fromLatin1(Name));
        Picture->Add(
            [&] {
                Seen << Dlg.lCount->text() + u'|' + Dlg.FileName() + u'|' + Dlg.lMessage1->text();
                // The remaining time differs from run to run, so only its form is checked.
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(Dlg.lTime->text()).hasMatch())
                    << Dlg.lTime->text().toStdString();
                if (Seen.size() == 2)
                    DlgTest::Screenshot(&Dlg, QStringLiteral("PictureProgress"));
            },
            QStringLiteral("Laden"));
    }
    EXPECT_TRUE(Dlg.Execute(&Root));
    EXPECT_EQ(Root.TaskResult(), trOK);
    EXPECT_EQ(Seen, (QStringList{"1 von 3|IMG_0001.JPG|Laden", "2 von 3|IMG_0002.JPG|Laden",
                                 "3 von 3|IMG_0003.JPG|Laden"}));
}

TEST(PrtAbortDLGTest, AbortHidesTheWindowWithItsAnswer)
{
    TPrtAbort_DLG Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Drucken von"));
    EXPECT_TRUE(Dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Dlg.BitBtn1->text(), QStringLiteral("Abbruch"));
    Dlg.lTitle->setText(QStringLiteral("Bestellschein 2026-51-0007"));
    Dlg.ProgressBar1->setValue(40);
    Dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dlg));
    // Shown without a modal loop, the window hands its answer over through ModalResult: mrNone
    // while nothing was pressed, mrAbort after the button.
    EXPECT_EQ(Dlg.ModalResult(), mrNone);
    DlgTest::Screenshot(&Dlg, QStringLiteral("PrtAbort_DLG"));
    QTest::mouseClick(Dlg.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Dlg.ModalResult(), mrAbort);
}
