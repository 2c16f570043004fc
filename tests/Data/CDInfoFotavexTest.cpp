/*
 * Checks the CDInfo XML files that WriteCDInfoFiles puts into the disc folders of an order, one
 * file for each folder. The fixture creates three folders and an order with fixed values. The
 * tests compare the files byte by byte with a hand-written one, query them with xmllint, and make
 * sure that folder and count lists of different length are refused.
 */
#include "Data/CDInfoFotavex.h"
#include "QLib/RTL/RtlDateTime.h"
#include "QLib/RTL/RtlExceptions.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>

namespace {
// Opened without the text flag, so line endings are compared exactly as written.
QByteArray ReadAll(const QString& AFileName)
{
    QFile F(AFileName);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return F.readAll();
}

// Written by hand: what the lab expects for disc 2 of a three-disc order.
const char* const GoldenCD2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<CDInfo Version="1.10">
  <ProjectID>2026510007</ProjectID>
  <Revision>004</Revision>
  <Date>2026-12-16T09:05:03</Date>
  <Services>
    <Correction Active="true"/>
    <Express Active="false"/>
    <Retouch Active="false" Count="0"/>
    <Freistellen Active="true"/>
  </Services>
  <CDList CurrentCDIndex="2">
    <CD Index="1" FileCount="700"/>
    <CD Index="2" FileCount="650"/>
    <CD Index="3" FileCount="12"/>
  </CDList>
</CDInfo>
)";

class CDInfoFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        for (int i = 1; i <= 3; ++i) {
            // The trailing slash is needed because FileOf appends the file name directly.
            FFolders << FTmp.path() + QStringLiteral("/2026510007 CD%1/").arg(i, 2, 10, QLatin1Char('0'));
            QDir().mkpath(FFolders.last());
        }
        FOrder.ProjectID = QStringLiteral("2026510007");
        // Written with three digits, as "004" in the expected file.
        FOrder.Revision = 4;
        // The date and the time of day are added into one value, giving 2026-12-16T09:05:03 in the
        // file.
        FOrder.Date = RtlDateTime::EncodeDate(2026, 12, 16) + RtlDateTime::EncodeTime(9, 5, 3, 0);
        FOrder.LabCorrection = true;
        FOrder.LabFreistellen = true;
    }
    QString FileOf(int AIndex) const
    {
        // Discs count from 1, the folder list from 0.
        return FFolders[AIndex - 1] + CDInfoFileName(FOrder.ProjectID, AIndex);
    }
    QTemporaryDir FTmp;
    QStringList FFolders;
    TCDInfoOrder FOrder;
};
}

TEST(CDInfoFileNameTest, TwoDigitsAtLeast)
{
    EXPECT_EQ(CDInfoFileName(QStringLiteral("2026510007"), 1), QStringLiteral("CDInfo.FX.2026510007.CD01.xml"));
    // Two digits are a minimum, so disc 123 is not cut off.
    EXPECT_EQ(CDInfoFileName(QStringLiteral("2026510007"), 123), QStringLiteral("CDInfo.FX.2026510007.CD123.xml"));
}

TEST_F(CDInfoFiles, ThreeDiscsDifferOnlyInCurrentIndex)
{
    WriteCDInfoFiles(FOrder, FFolders, {700, 650, 12});
    EXPECT_EQ(ReadAll(FileOf(2)).toStdString(), std::string(GoldenCD2));
    const QByteArray Two = ReadAll(FileOf(2));
    for (int i : {1, 3}) {
        QByteArray Expected = Two;
        // Disc 2 was just compared with the hand-written text, so changing only its current index
        // gives the full expected text for discs 1 and 3. Each file therefore lists all three
        // discs with their counts.
        Expected.replace("CurrentCDIndex=\"2\"", QByteArray("CurrentCDIndex=\"") + QByteArray::number(i) + "\"");
        EXPECT_EQ(ReadAll(FileOf(i)), Expected) << i;
    }
}

TEST_F(CDInfoFiles, ReadByXmllint)
{
    FX_REQUIRE_TOOL("xmllint");
    FOrder.LabRetusche = true;
    FOrder.LabRetuscheCount = 17;
    // One folder and one count make an order of a single disc, so "CDList" must hold exactly one
    // entry.
    WriteCDInfoFiles(FOrder, FFolders.mid(0, 1), {42});
    const QString File = FileOf(1);
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), File}), 0);
    // XPath's string() gives an empty text for a missing node, so a missing attribute fails the
    // comparison too.
    const std::pair<const char*, const char*> Queries[] = {
        {"string(/CDInfo/@Version)", "1.10"},
        {"string(/CDInfo/Revision)", "004"},
        {"string(/CDInfo/Services/Retouch/@Active)", "true"},
        {"string(/CDInfo/Services/Retouch/@Count)", "17"},
        {"string(/CDInfo/Services/Express/@Active)", "false"},
        {"string(/CDInfo/CDList/@CurrentCDIndex)", "1"},
        {"count(/CDInfo/CDList/CD)", "1"},
        {"string(/CDInfo/CDList/CD/@FileCount)", "42"},
    };
    for (const auto& [Query, Expected] : Queries) {
        QByteArray Out;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("xmllint"),
                                  {QStringLiteral("--xpath"), QString::fromLatin1(Query), File}, &Out),
                  0);
        // xmllint ends its output with a line break, which is trimmed before comparing.
        EXPECT_EQ(Out.trimmed(), QByteArray(Expected)) << Query;
    }
}

TEST_F(CDInfoFiles, MismatchedCountsAreRefused)
{
    // Three folders but only two counts: the lists belong together entry by entry.
    EXPECT_THROW(WriteCDInfoFiles(FOrder, FFolders, {1, 2}), EArgumentError);
}
