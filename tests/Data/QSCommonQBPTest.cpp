// The picture container: header bytes, the three JPEG entries as outside
// tools see them, and refusing broken containers.
#include "Data/QSCommon.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using QLib4GraphicUtils::TBitmap32;

namespace {
// A picture whose file is fixed by the test. It calls Init itself, so a test can use it right
// after construction.
class TFilePict : public TPict {
public:
    explicit TFilePict(const QString& AFileName) : FFileName(AFileName) { Init(); }
    QString GetFileName() const override { return FFileName; }

private:
    QString FFileName;
};

// Opaque pixels, red growing to the right, green downwards, and blue fixed at 0x40. In a row of
// 4000, column 2000 has red 2000 * 255 / 4000 = 127.
TBitmap32 Picture(int AWidth, int AHeight)
{
    TBitmap32 B(AWidth, AHeight);
    for (int Y = 0; Y < AHeight; ++Y) {
        auto* Row = B.ScanLine(Y);
        for (int X = 0; X < AWidth; ++X)
            Row[X] = 0xFF000000u | uint32_t((X * 255 / AWidth) << 16) | uint32_t((Y * 255 / AHeight) << 8) | 0x40u;
    }
    return B;
}

QByteArray FileBytes(const QString& AFileName)
{
    QFile F(AFileName);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return F.readAll();
}

void PutFile(const QString& AFileName, const QByteArray& ABytes)
{
    QFile F(AFileName);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(ABytes);
}

// Reads four bytes with the lowest first by starting at the highest: 92 00 00 00 gives 146. The
// cast to uint8_t keeps a byte above 0x7F from being sign-extended into the result.
uint32_t U32(const QByteArray& B, int AOffset)
{
    uint32_t V = 0;
    for (int I = 3; I >= 0; --I)
        V = (V << 8) | uint8_t(B[AOffset + I]);
    return V;
}

struct TEntry {
    uint32_t Kind, Offset, Size;
    bool operator==(const TEntry&) const = default;
};
// The three entries start at byte 9 and take 12 bytes each. Entry 2 has its fields at 33, 37 and
// 41 and ends at 45, where the length byte of the name stands.
TEntry Entry(const QByteArray& B, int AIndex)
{
    return {U32(B, 9 + 12 * AIndex), U32(B, 13 + 12 * AIndex), U32(B, 17 + 12 * AIndex)};
}

// The entry cut out with dd and measured by ImageMagick.
QString OutsideSize(const QString& AContainer, const TEntry& AEntry, const QString& AFolder)
{
    const QString Cut = AFolder + QStringLiteral("/entry.jpg");
    // Removes the last cut, so that a failing dd cannot leave an earlier entry behind to be
    // measured again.
    QFile::remove(Cut);
    // The flags make dd count skip and count in bytes, although it copies in blocks of 1 MB.
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("dd"),
                              {QStringLiteral("if=") + AContainer, QStringLiteral("of=") + Cut,
                               QStringLiteral("iflag=skip_bytes,count_bytes"), QStringLiteral("bs=1M"),
                               QStringLiteral("skip=%1").arg(AEntry.Offset), QStringLiteral("count=%1").arg(AEntry.Size),
                               QStringLiteral("status=none")}),
              0);
    QByteArray Out;
    EXPECT_EQ(FxTest::RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), Cut}, &Out), 0);
    return QString::fromLatin1(Out).trimmed();
}

TRenderingRec Rendering(int32_t AView, int32_t APreview)
{
    TRenderingRec R;
    R.ViewSize = AView;
    R.PreviewSize = APreview;
    return R;
}

class QSCommonQBP : public ::testing::Test {
protected:
    QString Path(const char* AName) const { return Dir.path() + u'/' + QLatin1String(AName); }
    QTemporaryDir Dir;
};
}   // namespace

TEST_F(QSCommonQBP, LargePictureGivesViewAndPreview)
{
    FX_REQUIRE_TOOL("dd");
    FX_REQUIRE_TOOL("identify");
    TFilePict P(Path("large.qbp"));
    // Only the part after the last backslash goes into the container, as the name field below
    // shows.
    P.SetOriginalFileName(QStringLiteral("C:\\Kamera\\DCIM\\IMG_4711.JPG"));
    TBitmap32 B = Picture(4000, 3000);
    P.WriteToQBPFile(B, Rendering(1200, 300));
    EXPECT_EQ(P.Width(), 4000);
    EXPECT_EQ(P.Height(), 3000);
    // The bitmap is scaled in place, from 4000 to 1600 and then to 400, so a caller who still
    // needs the full size has to keep a copy.
    EXPECT_EQ(B.Width(), 400);   // left at the last size

    const QByteArray F = FileBytes(P.GetFileName());
    // 146 is the length of the header: 9 bytes in front, 3 entries of 12, the length byte and 100
    // bytes of name.
    ASSERT_GT(F.size(), 146);
    EXPECT_EQ(F.left(9), QByteArray("QBP\x01\x00\x00\x00\x00\x00", 9));
    const TEntry E1 = Entry(F, 0), E2 = Entry(F, 1), E3 = Entry(F, 2);
    EXPECT_EQ(E1.Kind, 10u);
    EXPECT_EQ(E1.Offset, 146u);
    // The pictures follow the header without gaps, and the last one ends with the file.
    EXPECT_EQ(E2.Offset, E1.Offset + E1.Size);
    EXPECT_EQ(E3.Offset, E2.Offset + E2.Size);
    EXPECT_EQ(qsizetype(E3.Offset + E3.Size), F.size());
    EXPECT_EQ(uint8_t(F[45]), 12);
    EXPECT_EQ(F.mid(46, 100), QByteArray("IMG_4711.JPG").append(QByteArray(88, '\0')));

    EXPECT_EQ(OutsideSize(P.GetFileName(), E1, Dir.path()), QStringLiteral("JPEG 4000x3000"));
    // The sizes in the settings apply to the shorter side: 3000 to 1200 is a factor of 2.5, which
    // turns 4000 into 1600. For the preview, 3000 to 300 gives 400x300.
    EXPECT_EQ(OutsideSize(P.GetFileName(), E2, Dir.path()), QStringLiteral("JPEG 1600x1200"));
    EXPECT_EQ(OutsideSize(P.GetFileName(), E3, Dir.path()), QStringLiteral("JPEG 400x300"));
    // The two files are the container and the entry.jpg that OutsideSize leaves.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file stays";
}

TEST_F(QSCommonQBP, SmallPictureRepeatsTheFullEntry)
{
    FX_REQUIRE_TOOL("dd");
    FX_REQUIRE_TOOL("identify");
    TFilePict P(Path("small.qbp"));
    TBitmap32 B = Picture(800, 600);
    P.WriteToQBPFile(B, Rendering(1200, 300));
    const QByteArray F = FileBytes(P.GetFileName());
    // The shorter side of 600 is already below the view size of 1200, so no view is encoded and
    // the second entry repeats offset and size of the first. The preview of 300 is still made.
    EXPECT_EQ(Entry(F, 1), Entry(F, 0));
    EXPECT_NE(Entry(F, 2), Entry(F, 1));
    EXPECT_EQ(OutsideSize(P.GetFileName(), Entry(F, 2), Dir.path()), QStringLiteral("JPEG 400x300"));

    TBitmap32 Back;
    QSCommon::ReadQBPPicture(P.GetFileName(), Back);
    EXPECT_EQ(Back.Width(), 800);
    EXPECT_EQ(Back.Height(), 600);
    EXPECT_EQ(QSCommon::ReadQBPEntry(P.GetFileName(), 2).size(), qsizetype(Entry(F, 2).Size));
}

TEST_F(QSCommonQBP, NameFieldIsCutAndPadded)
{
    // In turn: 120 characters are cut to 100; a folder in front is dropped; each character becomes
    // one byte, ß as DF, € as 80 and Ω, which has no code there, as a question mark; an empty name
    // leaves length and field at zero.
    struct Case {
        QString Name;
        QByteArray Field;   // length byte and 100 name bytes
    } Cases[] = {
        {QString(120, u'a'), QByteArray(1, char(100)).append(QByteArray(100, 'a'))},
        {QStringLiteral("/fotos/0123456789"), QByteArray(1, char(10)).append("0123456789").append(QByteArray(90, '\0'))},
        {QStringLiteral("Bild_ß€Ω.jpg"), QByteArray(1, char(12)).append("Bild_\xDF\x80?.jpg").append(QByteArray(88, '\0'))},
        {QString(), QByteArray(101, '\0')},
    };
    for (const Case& C : Cases) {
        TMemoryStream Full, View, Preview;
        // WriteQBPFile takes the streams as they are, so short texts will do. With lengths 4, 2
        // and 1 the entries start at 146, 150 and 152.
        Full.WriteBytes("full");
        View.WriteBytes("vw");
        Preview.WriteBytes("p");
        QSCommon::WriteQBPFile(Path("streams.qbp"), C.Name, &Full, &View, &Preview);
        const QByteArray F = FileBytes(Path("streams.qbp"));
        EXPECT_EQ(F.mid(45, 101), C.Field) << C.Name.toStdString();
        EXPECT_EQ(F.mid(146), QByteArray("fullvwp"));
        EXPECT_EQ(Entry(F, 1), (TEntry{10, 150, 2}));
        EXPECT_EQ(Entry(F, 2), (TEntry{10, 152, 1}));
    }
}

TEST_F(QSCommonQBP, BrokenContainersRaiseAndLeaveTheBitmap)
{
    TFilePict P(Path("good.qbp"));
    TBitmap32 B = Picture(64, 48);
    P.WriteToQBPFile(B, Rendering(1200, 300));
    const QByteArray Good = FileBytes(P.GetFileName());
    const TEntry E1 = Entry(Good, 0);
    // Copies the good container and overwrites one entry with the lowest byte first, the reverse
    // of Entry().
    auto WithEntry = [&](int AIndex, TEntry AEntry) {
        QByteArray F = Good;
        for (int I = 0; I < 4; ++I) {
            F[9 + 12 * AIndex + I] = char((AEntry.Kind >> (8 * I)) & 0xFF);
            F[13 + 12 * AIndex + I] = char((AEntry.Offset >> (8 * I)) & 0xFF);
            F[17 + 12 * AIndex + I] = char((AEntry.Size >> (8 * I)) & 0xFF);
        }
        return F;
    };
    // The wrapping case adds up to 0xFFFFFFF0 + 0x20 = 0x10 in 32 bits, which looks like an end
    // inside the file. The later entry starts at 146 with the length of the whole file and so ends
    // 146 bytes behind it; it is refused although the picture comes from the first entry.
    struct Case {
        const char* What;
        QByteArray Bytes;
    } Cases[] = {
        {"empty file", QByteArray()},
        {"cut inside the header", Good.left(100)},
        {"header only", Good.left(146)},
        {"cut inside the picture", Good.left(int(E1.Offset + E1.Size - 1))},
        {"offset and size wrap around", WithEntry(0, {10, 0xFFFFFFF0u, 0x20})},
        {"a later entry beyond the end", WithEntry(2, {10, E1.Offset, uint32_t(Good.size())})},
        {"an entry inside the header", WithEntry(0, {10, 0, 10})},
        {"a name longer than its field", Good.left(45).append(char(101)).append(Good.mid(46))},
    };
    for (const Case& C : Cases) {
        PutFile(Path("bad.qbp"), C.Bytes);
        // A size that no case contains, so an unchanged width shows that the bitmap was left alone
        // when reading failed.
        TBitmap32 Target(5, 5);
        EXPECT_THROW(QSCommon::ReadQBPPicture(Path("bad.qbp"), Target), QSCommon::EQBPFileError) << C.What;
        EXPECT_EQ(Target.Width(), 5) << C.What;
    }
    // Older writers put other marks into the header; the pictures still read.
    const Case Older[] = {
        {"other magic", QByteArray("QBX").append(Good.mid(3))},
        {"other version", Good.left(3).append('\x02').append(Good.mid(4))},
        {"another kind", WithEntry(0, {7, E1.Offset, E1.Size})},
    };
    for (const Case& C : Older) {
        PutFile(Path("older.qbp"), C.Bytes);
        TBitmap32 Target(5, 5);
        EXPECT_NO_THROW(QSCommon::ReadQBPPicture(Path("older.qbp"), Target)) << C.What;
        EXPECT_EQ(Target.Width(), 64) << C.What;
    }
    // A first entry of kind 0 gives no picture and no error.
    PutFile(Path("empty.qbp"), WithEntry(0, {0, 0, 0}));
    TBitmap32 Target(5, 5);
    EXPECT_NO_THROW(QSCommon::ReadQBPPicture(Path("empty.qbp"), Target));
    EXPECT_EQ(Target.Width(), 5);
}

TEST_F(QSCommonQBP, FailedEncodeLeavesTheOldFile)
{
    TFilePict P(Path("keep.qbp"));
    PutFile(P.GetFileName(), "old");
    // A bitmap without pixels cannot be encoded. The test accepts any exception type, as what
    // matters is that the file already there keeps its content.
    TBitmap32 Empty;
    EXPECT_ANY_THROW(P.WriteToQBPFile(Empty, Rendering(1200, 300)));
    EXPECT_EQ(FileBytes(P.GetFileName()), QByteArray("old"));
    TBitmap32 Small = Picture(8, 8);
    // An empty file name is refused with the container's own exception, even though the picture
    // itself could be encoded.
    EXPECT_THROW(TFilePict(QString()).WriteToQBPFile(Small, Rendering(4, 2)), QSCommon::EQBPFileError);
}

TEST(QSCommonPict, OrientationAndAssign)
{
    // Equal sides count as upright, so 700x700 gives aHoch.
    struct Case {
        int W, H;
        TAusrichtung A;
    } Cases[] = {{600, 800, TAusrichtung::aHoch}, {800, 600, TAusrichtung::aQuer}, {700, 700, TAusrichtung::aHoch}};
    for (const Case& C : Cases) {
        TPict P;
        P.Init();
        P.SetWidth(C.W);
        P.SetHeight(C.H);
        EXPECT_EQ(P.GetAusrichtung(), C.A) << C.W << "x" << C.H;
    }
    TPict S;
    S.Init();
    S.SetID(3);
    S.SetLabSelectCopy(true);
    S.SetAusarbeitung(TAusarbeitung::aSepia);
    S.SetBarcodeID(QStringLiteral("X1"));
    S.SetWidth(10);
    TPict D;
    D.Init();
    D.Assign(&S);
    EXPECT_EQ(D.ID(), 3);
    EXPECT_EQ(D.BarcodeID(), QStringLiteral("X1"));
    // The height was never set on the source, so the copied size reads "10x0".
    EXPECT_EQ(D.SizeStr(), QStringLiteral("10x0"));
    EXPECT_FALSE(D.LabSelectCopy());                        // not copied
    EXPECT_EQ(D.Ausarbeitung(), TAusarbeitung::aColor);    // not copied
}
