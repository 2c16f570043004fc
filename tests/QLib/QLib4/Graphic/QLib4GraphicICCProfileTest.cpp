/*
 * Checks the loading of ICC colour profiles and the conversion of pixels between two of them. A
 * TQLICCProfile gets its bytes from a built-in resource, a file, a byte array, another profile or
 * the X11 display. A TQLICCTransform is pointed at an input and an output profile, and has a
 * library handle once Execute has had to convert something. Profiles handed to a transform stay
 * the caller's and have to live as long as it uses them. Results are held against published
 * profiles, the transicc tool and the transform's own output on other threads; several tests skip
 * themselves where a profile or tool isn't installed.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "Platform/DisplayColorProfile.h"
#include "support/TestHelpers.h"
#include "support/IccProfileBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Ends with a slash because file names are appended to it directly.
const QString IccDir = QStringLiteral("/usr/share/color/icc/");

using FxTest::ReadFile;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. It
// therefore belongs in the test body itself; in a helper it would only leave the helper. Inside a
// loop it ends the whole test, including the cases still to come.
#define REQUIRE_FILE(path)                                                              \
    do {                                                                                \
        if (!QFile::exists(path)) GTEST_SKIP() << "needs " << qPrintable(path)          \
                                                << " (icc-profiles-free, colord-data)"; \
    } while (0)

// Only the sRGB resource is looked up, and its presence stands for the whole set of built-in
// profiles.
#define REQUIRE_BUILTINS()                                                                      \
    do {                                                                                        \
        if (!QFile::exists(QStringLiteral(":/ICC/sRGB")))                                       \
            GTEST_SKIP() << "built-in profiles not compiled in (include cmake/IccProfiles.cmake)"; \
    } while (0)

QImage TestPicture32()
{
    QImage img(37, 11, QImage::Format_RGB32);
    // Each colour channel follows its own formula, so swapped channels, rows or columns would
    // show. The & 255 wraps the products, e.g. x = 36, y = 10 gives 1080 & 255 = 56 for blue.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba((x * 7) & 255, (y * 23) & 255, (x * y * 3) & 255, (x + y) & 255));
    return img;
}

// transicc's colours (0..255 floats) for the given 8-bit RGB triples.
std::vector<std::array<double, 3>> TransIcc(const QString& AIn, const QString& AOut, int AIntent,
                                            const std::vector<std::array<int, 3>>& AColors)
{
    // Runs transicc once for all colours, one line of input per colour, and returns the results in
    // the same order. Nothing is reported from here if the tool fails: the list is then too short,
    // so the caller has to compare its size with the number of colours before indexing it.
    QProcess p;
    p.start(QStringLiteral("transicc"), {QStringLiteral("-i"), AIn, QStringLiteral("-o"), AOut,
                                         QStringLiteral("-t"), QString::number(AIntent), QStringLiteral("-n")});
    p.waitForStarted();
    QByteArray input;
    for (const auto& c : AColors) input += QByteArray::number(c[0]) + ' ' + QByteArray::number(c[1]) + ' ' + QByteArray::number(c[2]) + '\n';
    p.write(input);
    // Closing the input tells the tool that no more colours follow. Without it the tool would go
    // on waiting for input, and so would the next line until its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    std::vector<std::array<double, 3>> result;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // simplified() reduces runs of blanks to one, so a result line splits into exactly three
        // parts. Other lines, such as empty ones, are dropped here or by the number check below.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 3) continue;
        bool ok0, ok1, ok2;
        std::array<double, 3> v{parts[0].toDouble(&ok0), parts[1].toDouble(&ok1), parts[2].toDouble(&ok2)};
        if (ok0 && ok1 && ok2) result.push_back(v);
    }
    return result;
}

}   // namespace

TEST(QLib4GraphicICCProfile, BuiltInProfilesCarryTheirDescriptions)
{
    REQUIRE_BUILTINS();
    // Each case names the Make call, the resource its bytes must equal and the description stored
    // in the profile. The last need not resemble the call, as the ECI entry shows.
    struct Case {
        std::function<void(TQLICCProfile&)> Make;
        const char* Resource;
        const char* Desc;
    } cases[] = {
        {[](TQLICCProfile& p) { p.Make_sRGB(); }, "sRGB", "sRGB IEC61966-2.1"},
        {[](TQLICCProfile& p) { p.Make_AdobeRGB1998(); }, "AdobeRGB1998", "Adobe RGB (1998)"},
        {[](TQLICCProfile& p) { p.Make_AppleRGB(); }, "AppleRGB", "Apple RGB"},
        {[](TQLICCProfile& p) { p.Make_ECI(); }, "ECI", "ECI-RGB.icc"},
    };
    for (const auto& c : cases) {
        TQLICCProfile p;
        c.Make(p);
        ASSERT_TRUE(p.IsValid()) << c.Desc;
        EXPECT_EQ(p.ProductDesc(), QString::fromLatin1(c.Desc));
        EXPECT_EQ(p.ColorSpace(), TColorSpace::csRgbData) << c.Desc;
        EXPECT_EQ(p.ColorSpaceStr(), QStringLiteral("RgbData"));
        EXPECT_EQ(p.DeviceClass(), TDeviceClass::dcDisplayClass) << c.Desc;
        EXPECT_EQ(p.DeviceClassStr(), QStringLiteral("DisplayClass"));
        // What is stored is exactly what was loaded.
        TMemoryStream saved;
        p.Save(&saved);
        EXPECT_EQ(saved.Bytes(), p.Bytes());
        EXPECT_EQ(saved.Bytes(), ReadFile(QStringLiteral(":/ICC/") + QString::fromLatin1(c.Resource)));
    }
    TQLICCProfile srgb;
    srgb.Make_sRGB();
    EXPECT_EQ(srgb.ICCVersionStr(), QStringLiteral("2.1.0"));
    // The first byte is the major version and the next two hex digits are the minor and bug-fix
    // numbers, so 0x02100000 reads as 2.1.0.
    EXPECT_EQ(srgb.ICCVersion(), 0x02100000u);
}

// The generated profiles must describe the same colours as independent
// published ones: converting between them is (nearly) the identity.
TEST(QLib4GraphicICCProfile, GeneratedProfilesMatchPublishedOnes)
{
    REQUIRE_BUILTINS();
    struct Case {
        std::function<void(TQLICCProfile&)> Make;
        QString Reference;
    } cases[] = {
        {[](TQLICCProfile& p) { p.Make_sRGB(); }, IccDir + "sRGB.icc"},
        {[](TQLICCProfile& p) { p.Make_AdobeRGB1998(); }, IccDir + "compatibleWithAdobeRGB1998.icc"},
        {[](TQLICCProfile& p) { p.Make_ECI(); }, IccDir + "colord/ECI-RGBv1.icc"},
    };
    for (const auto& c : cases) {
        REQUIRE_FILE(c.Reference);
        TQLICCProfile ours, reference;
        c.Make(ours);
        reference.Load(c.Reference);
        QImage img = TestPicture32();
        const QImage before = img;
        TQLICCTransform t;
        t.SetInProfile(&ours);
        t.SetOutProfile(&reference);
        t.SetIntent(TIntent::iRELATIVE);
        // Without this check the test could pass for nothing: profiles with equal descriptions are
        // not converted at all, and the worst difference would then be 0.
        ASSERT_FALSE(t.InOutEqual());
        t.Execute(img);
        // The largest difference of one channel over the whole picture. Up to 2 levels are allowed
        // for rounding and for small differences in the published primaries and curves.
        int worst = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb a = before.pixel(x, y), b = img.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2) << qPrintable(c.Reference);
    }
}

TEST(QLib4GraphicICCProfile, TransformsAgreeWithTransicc)
{
    FX_REQUIRE_TOOL("transicc");
    const QString srgb = IccDir + "sRGB.icc";
    const QString adobe = IccDir + "colord/AdobeRGB1998.icc";
    const QString prophoto = IccDir + "colord/ProPhotoRGB.icc";
    REQUIRE_FILE(srgb);
    REQUIRE_FILE(adobe);
    REQUIRE_FILE(prophoto);
    const std::vector<std::array<int, 3>> colors = {
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 200, 30},
        {128, 128, 128}, {250, 128, 3}, {17, 34, 51}, {200, 180, 160}};
    struct Case {
        QString In, Out;
        TIntent Intent;
    } cases[] = {
        {srgb, adobe, TIntent::iPerceptual},
        {adobe, srgb, TIntent::iRELATIVE},
        {srgb, prophoto, TIntent::iRELATIVE},
        {prophoto, srgb, TIntent::iABSOLUTE},
    };
    for (const auto& c : cases) {
        // The intent goes to the tool as the enum's own number, so the values of TIntent have to
        // be those that transicc expects after -t. Reordering the enum would make the two sides
        // compute different intents.
        const auto expected = TransIcc(c.In, c.Out, int(c.Intent), colors);
        ASSERT_EQ(expected.size(), colors.size());
        TQLICCProfile in, out;
        in.Load(c.In);
        out.Load(c.Out);
        TQLICCTransform t;
        t.SetInProfile(&in);
        t.SetOutProfile(&out);
        t.SetIntent(c.Intent);
        // 24-bit (both byte orders) and 32-bit pixels must give transicc's colours.
        QImage bgr(int(colors.size()), 1, QImage::Format_BGR888);
        // In each of the three pictures column i holds colour i, so one index serves the input,
        // the results and the expected list.
        QImage rgb(int(colors.size()), 1, QImage::Format_RGB888);
        QImage bgra(int(colors.size()), 1, QImage::Format_RGB32);
        for (size_t i = 0; i < colors.size(); ++i) {
            bgr.setPixel(int(i), 0, qRgb(colors[i][0], colors[i][1], colors[i][2]));
            rgb.setPixel(int(i), 0, qRgb(colors[i][0], colors[i][1], colors[i][2]));
            // The bytes are written directly so that the fourth one gets a known value, which is
            // looked for again in the result.
            uchar* px = bgra.scanLine(0) + 4 * i;   // memory order B, G, R, fourth byte
            px[0] = uchar(colors[i][2]), px[1] = uchar(colors[i][1]), px[2] = uchar(colors[i][0]), px[3] = 0x5A;
        }
        QImage bgrOut, rgbOut, bgraOut;
        t.Execute(bgr, bgrOut);
        t.Execute(rgb, rgbOut);
        t.Execute(bgra, bgraOut);
        for (size_t i = 0; i < colors.size(); ++i) {
            for (const QImage* img : {&bgrOut, &rgbOut, &bgraOut}) {
                // pixel() hides the byte order, so the same comparison serves all three layouts.
                // The expected values are fractions, and the tolerance covers rounding to 8 bits.
                const QRgb px = img->pixel(int(i), 0);
                EXPECT_NEAR(qRed(px), expected[i][0], 2.0) << i << " " << qPrintable(c.In);
                EXPECT_NEAR(qGreen(px), expected[i][1], 2.0) << i;
                EXPECT_NEAR(qBlue(px), expected[i][2], 2.0) << i;
            }
            // The fourth byte of 32-bit pixels passes unchanged.
            EXPECT_EQ(bgraOut.constScanLine(0)[4 * i + 3], 0x5A);
        }
    }
}

TEST(QLib4GraphicICCProfile, DamagedBytesGiveNoProfile)
{
    const QString path = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(path);
    const QByteArray good = ReadFile(path);
    // The damage ranges from a lost tail to a cut at 20 bytes, which is less than the 128-byte ICC
    // header. The 4000 equal bytes are long enough for a header but don't contain one, and the
    // last case has no bytes at all.
    const QByteArray cases[] = {good.left(good.size() - 100), good.left(200), good.left(20),
                                QByteArray(4000, 'x'), QByteArray()};
    for (const QByteArray& bytes : cases) {
        TQLICCProfile p;
        EXPECT_THROW(p.LoadFromBytes(bytes), EQLICCError) << bytes.size();
        EXPECT_FALSE(p.IsValid());
    }
    // A valid profile loaded before is gone after a failed load.
    TQLICCProfile p;
    p.LoadFromBytes(good);
    EXPECT_TRUE(p.IsValid());
    // The object held a good profile just before, so a failed load must drop the old state and not
    // keep it.
    EXPECT_THROW(p.LoadFromBytes(good.left(300)), EQLICCError);
    EXPECT_FALSE(p.IsValid());
    EXPECT_THROW(p.Load(QStringLiteral("/nonexistent/profile.icc")), Exception);
}

// Two ways of asking an empty profile behave differently: the single properties raise EQLICCError,
// while GetValues raises nothing and reports IsValid=false as its only entry. Code that only wants
// to display a profile can therefore use the list without checking first.
TEST(QLib4GraphicICCProfile, EmptyProfileRaisesOnPropertiesAndListsOneValue)
{
    TQLICCProfile p;
    EXPECT_FALSE(p.IsValid());
    try {
        (void)p.ProductDesc();
        FAIL() << "no exception";
    } catch (const EQLICCError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Profile not Assigned"));
    }
    EXPECT_THROW((void)p.ColorSpace(), EQLICCError);
    EXPECT_THROW((void)p.ICCVersion(), EQLICCError);
    TStringList list;
    list.Add(QStringLiteral("old=1"));
    // GetValues replaces the contents of the list, so the entry put in before has to be gone.
    p.GetValues(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], QStringLiteral("IsValid=false"));

    const QString path = IccDir + "sRGB.icc";
    REQUIRE_FILE(path);
    p.Load(path);
    p.GetValues(list);
    ASSERT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Values(QStringLiteral("IsValid")), QStringLiteral("true"));
    EXPECT_EQ(list.Values(QStringLiteral("ProductDesc")), QStringLiteral("sRGB"));
    EXPECT_EQ(list.Values(QStringLiteral("ColorSpace")), QStringLiteral("RgbData"));
    EXPECT_EQ(list.Values(QStringLiteral("DeviceClass")), QStringLiteral("DisplayClass"));
    // The list holds the version as a decimal number and not in dotted form: 0x02300000 is written
    // as 36700160.
    EXPECT_EQ(list.Values(QStringLiteral("ICCVersion")), QString::number(0x02300000u));
    EXPECT_EQ(list.Values(QStringLiteral("Copyright")), QStringLiteral("no copyright, use freely"));
}

TEST(QLib4GraphicICCProfile, CopyHasOwnHandleAndSameBytes)
{
    const QString path = IccDir + "colord/ProPhotoRGB.icc";
    REQUIRE_FILE(path);
    auto original = std::make_unique<TQLICCProfile>();
    original->Load(path);
    TQLICCProfile copy(original.get());   // through the base Load(AObject)
    // The original is destroyed before the copy is read, so a copy that merely borrowed its handle
    // or bytes would fail in the checks that follow.
    original.reset();
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.Bytes(), ReadFile(path));
    EXPECT_EQ(copy.ProductDesc(), QStringLiteral("ProPhoto RGB"));
    copy.Clear();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(copy.Bytes().isEmpty());
}

// Whether two profiles count as equal is decided by their descriptions, ignoring upper and lower
// case. When they are equal, Execute does nothing at all, which includes leaving a separate
// destination as it was. A caller that passes one must therefore ask InOutEqual first, or it may
// go on with a picture that was never filled.
TEST(QLib4GraphicICCProfile, EqualDescriptionsSkipTheTransform)
{
    TQLICCProfile a, b, c;
    a.LoadFromBytes(FxTest::SrgbProfile("sRGB IEC61966-2.1"));
    b.LoadFromBytes(FxTest::SrgbProfile("SRGB iec61966-2.1"));
    c.LoadFromBytes(FxTest::SrgbProfile("Some other RGB"));
    TQLICCTransform t;
    t.SetInProfile(&a);
    t.SetOutProfile(&b);
    EXPECT_TRUE(t.InOutEqual());
    QImage img = TestPicture32();
    const QImage before = img.copy();
    // A size and format that no conversion of the source would give, so any write to the
    // destination would be noticed.
    QImage dest(3, 3, QImage::Format_Mono);
    t.Execute(img, dest);
    EXPECT_EQ(img, before);
    EXPECT_EQ(dest.format(), QImage::Format_Mono);   // untouched
    EXPECT_FALSE(t.HasHandle());
    // A different description is enough to make a conversion necessary again.
    t.SetOutProfile(&c);
    EXPECT_FALSE(t.InOutEqual());
}

// Follows the life of the library handle. Execute makes it for the pixel format at hand, a change
// of intent or a call of SetOutProfile drops it, and the next Execute makes it anew. A setter that
// left the old handle in place would let later pictures be converted with the former settings.
TEST(QLib4GraphicICCProfile, LibraryTransformIsRemadeOnlyWhenNeeded)
{
    TQLICCProfile a, b;
    a.LoadFromBytes(FxTest::SrgbProfile("A"));
    const QString path = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(path);
    b.Load(path);
    TQLICCTransform t;
    t.SetInProfile(&a);
    t.SetOutProfile(&b);
    QImage bgr(4, 4, QImage::Format_BGR888);
    bgr.fill(Qt::red);
    QImage bgra = TestPicture32();

    t.Execute(bgr);
    ASSERT_TRUE(t.HasHandle());
    EXPECT_EQ(t.CurrentFormat(), QL_TYPE_BGR_8);
    // Going from 24-bit to 32-bit pixels needs no call from outside: Execute sees that the format
    // differs and switches the handle itself.
    t.Execute(bgra);
    EXPECT_EQ(t.CurrentFormat(), QL_TYPE_BGRA_8);
    EXPECT_TRUE(t.HasHandle());
    t.SetIntent(TIntent::iPerceptual);   // unchanged value keeps the handle
    EXPECT_TRUE(t.HasHandle());
    t.SetIntent(TIntent::iSATURATION);
    EXPECT_FALSE(t.HasHandle());
    t.Execute(bgra);
    EXPECT_TRUE(t.HasHandle());
    // Even the same pointer drops the handle, unlike an equal intent. The contents of the profile
    // may have changed behind an unchanged address.
    t.SetOutProfile(&b);
    EXPECT_FALSE(t.HasHandle());
}

TEST(QLib4GraphicICCProfile, ProfilesOfANewTransform)
{
    TQLICCTransform t;
    EXPECT_FALSE(t.IsValid());
    // Asking a new transform for its input profile gives an empty one that the transform owns, and
    // asking again gives the same one. The output side is still without a profile, so the
    // transform as a whole stays invalid.
    TQLICCProfile* owned = t.InProfile();
    ASSERT_NE(owned, nullptr);
    EXPECT_FALSE(owned->IsValid());
    EXPECT_EQ(t.InProfile(), owned);
    EXPECT_FALSE(t.IsValid());
    EXPECT_FALSE(t.InOutEqual());
    QImage img = TestPicture32();
    try {
        t.Execute(img);
        FAIL();
    } catch (const EQLICCError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Profiles not define"));
    }
    TQLICCProfile out;
    out.LoadFromBytes(FxTest::SrgbProfile("B"));
    t.SetOutProfile(&out);
    // IsValid only says that both sides have a profile, not that the profiles hold anything. Here
    // the input is still the empty one, so a valid transform can nevertheless raise an error in
    // Execute.
    EXPECT_TRUE(t.IsValid());
    // The owned profile is empty: its description cannot be read.
    EXPECT_THROW(t.Execute(img), EQLICCError);
    // From here on the pointer in owned is dangling and must not be used.
    t.SetInProfile(nullptr);   // frees the owned one
    EXPECT_FALSE(t.IsValid());
}

TEST(QLib4GraphicICCProfile, RectangleIsClippedAndFormatCheckedFirst)
{
    TQLICCProfile a, b;
    const QString path = IccDir + "colord/ProPhotoRGB.icc";
    REQUIRE_FILE(path);
    a.LoadFromBytes(FxTest::SrgbProfile("A"));
    b.Load(path);
    TQLICCTransform t;
    t.SetInProfile(&a);
    t.SetOutProfile(&b);

    // An 8-bit grey picture has no supported pixel layout. The error has to come before the
    // destination is resized or written, so that a failed call leaves the caller's picture as it
    // was.
    QImage unsupported(8, 8, QImage::Format_Grayscale8);
    unsupported.fill(7);
    QImage dest(2, 2, QImage::Format_RGB32);
    dest.fill(Qt::green);
    const QImage destBefore = dest.copy();
    try {
        t.Execute(unsupported, dest);
        FAIL();
    } catch (const EQLICCError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PixelFormat not supported"));
    }
    EXPECT_EQ(dest, destBefore);

    // A rectangle reaching past the picture is cut to it; outside it nothing changes.
    QImage img = TestPicture32();
    const QImage before = img.copy();
    // The rectangle covers x 30..129 and y -5..4. Cut to the 37 x 11 picture, x 30..36 and y 0..4
    // remain, which is what the condition below tests.
    t.Execute(img, QRect(30, -5, 100, 10));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool inside = x >= 30 && y < 5;
            if (!inside) {
                EXPECT_EQ(img.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    // The last corner of the cut rectangle, which shows that it was converted up to its edge.
    EXPECT_NE(img.pixel(36, 4), before.pixel(36, 4));
    // A separate destination takes the source's size and format.
    QImage out;
    t.Execute(before, out);
    EXPECT_EQ(out.size(), before.size());
    EXPECT_EQ(out.format(), before.format());
    EXPECT_EQ(before, TestPicture32());   // source untouched
}

TEST(QLib4GraphicICCProfile, RawBuffersAndSeparateThreads)
{
    const QString path = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(path);
    TQLICCProfile in, out;
    in.LoadFromBytes(FxTest::SrgbProfile("A"));
    out.Load(path);
    // Reference result on this thread.
    std::vector<uint8_t> pixels(4 * 1000);
    // The multiplication wraps at 256, which spreads the values over the byte range, the fourth
    // bytes included.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13);
    std::vector<uint8_t> expected(pixels.size());
    TQLICCTransform t;
    t.SetInProfile(&in);
    t.SetOutProfile(&out);
    t.Execute(pixels.data(), expected.data(), 1000, QL_TYPE_BGRA_8);
    // Every fourth byte, starting at index 3, must pass through as it was.
    for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(expected[i], pixels[i]);
    // Each worker makes its own transform over the same (shared) profiles.
    std::vector<std::vector<uint8_t>> results(4, pixels);
    // The vector of results has its final size before the threads start, so the reference each
    // worker holds stays valid. Each worker writes only to its own element, while the two profiles
    // are read by all of them.
    std::vector<std::thread> workers;
    for (auto& r : results)
        workers.emplace_back([&in, &out, &r] {
            TQLICCTransform local;
            local.SetInProfile(&in);
            local.SetOutProfile(&out);
            // Clearing and executing in turn makes the workers set up and drop transforms at the
            // same time. A count of 0 converts no pixels, so the buffer still holds the input for
            // the real run below.
            for (int k = 0; k < 20; ++k) local.Clear(), local.Execute(r.data(), r.data(), 0, QL_TYPE_BGRA_8);
            local.Execute(r.data(), r.data(), 1000, QL_TYPE_BGRA_8);
        });
    for (auto& w : workers) w.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
    // The transform used on another thread than the one that made it still works.
    std::vector<uint8_t> again = pixels;
    // join follows at once, so the transform changes threads but is never used by two of them at
    // the same time.
    std::thread([&] { t.Execute(again.data(), again.data(), 1000, QL_TYPE_BGRA_8); }).join();
    EXPECT_EQ(again, expected);
}

TEST(QLib4GraphicICCProfile, ConvenienceTransformOfOneBitmap)
{
    REQUIRE_BUILTINS();
    TQLICCProfile srgb, adobe;
    srgb.Make_sRGB();
    adobe.Make_AdobeRGB1998();
    QImage img(1, 1, QImage::Format_BGR888);
    img.setPixel(0, 0, qRgb(0, 255, 0));
    ICCTransformBitmap(img, &srgb, &adobe, TIntent::iRELATIVE);
    // sRGB's green lies well inside Adobe RGB's gamut.
    const QRgb px = img.pixel(0, 0);
    // The same green needs some red and blue in the wider space, so 0, 255, 0 turns into about
    // 144, 255, 60. A result still at 0, 255, 0 would mean that no conversion took place.
    EXPECT_NEAR(qRed(px), 144, 3);
    EXPECT_NEAR(qGreen(px), 255, 1);
    EXPECT_NEAR(qBlue(px), 60, 3);
    QImage same(1, 1, QImage::Format_BGR888);
    same.setPixel(0, 0, qRgb(1, 2, 3));
    TQLICCProfile srgb2;
    srgb2.Make_sRGB();
    // Two separate profile objects with the same description: the conversion is skipped, so the
    // pixel is compared exactly and without a tolerance.
    ICCTransformBitmap(same, &srgb, &srgb2, TIntent::iPerceptual);
    EXPECT_EQ(same.pixel(0, 0), qRgb(1, 2, 3));
}

// The display's profile comes from the root window's _ICC_PROFILE property;
// a private X server stands in for the desktop.
TEST(QLib4GraphicICCProfile, DisplayProfileFromX11Property)
{
    FX_REQUIRE_TOOL("Xvfb");
    const QString path = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(path);
    // Gives a display number from 100 to 899, so test processes running side by side rarely meet:
    // process 12345 takes 100 + 345 = 445.
    const int displayNo = 100 + int(QCoreApplication::applicationPid() % 800);
    const QByteArray name = ":" + QByteArray::number(displayNo);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QString::fromLatin1(name), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted());
    Display* dpy = nullptr;
    // A started process doesn't accept connections yet, so opening is tried up to 100 times with
    // 50 ms between the attempts, about 5 seconds in all.
    for (int i = 0; i < 100 && !dpy; ++i) {
        dpy = XOpenDisplay(name.constData());
        if (!dpy) QThread::msleep(50);
    }
    ASSERT_NE(dpy, nullptr);
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    // The profile loader takes no display name, so it is led to the private server through the
    // environment. The former value is put back at the end for the tests that follow.
    qputenv("DISPLAY", name);

    TQLICCProfile p;
    p.LoadPrimaryMonitorProfile();
    EXPECT_FALSE(p.IsValid());   // nothing published yet

    const QByteArray bytes = ReadFile(path);
    const Atom atom = XInternAtom(dpy, "_ICC_PROFILE", False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), atom, XA_CARDINAL, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    // Waits until the server has handled the request. The property is read by other code next, and
    // without this it could still be sitting in this connection's output buffer.
    XSync(dpy, False);
    EXPECT_EQ(DisplayColorProfile::PrimaryDisplayProfile(), bytes);
    p.LoadPrimaryMonitorProfile();
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.ProductDesc(), QStringLiteral("Compatible with Adobe RGB (1998)"));

    // The connection has to be closed before the server ends, because Xlib by default exits the
    // process when it loses its server.
    XCloseDisplay(dpy);
    xvfb.terminate();
    xvfb.waitForFinished();
    if (oldDisplay.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", oldDisplay);
    // Without a display there is no profile, and no error.
    qputenv("DISPLAY", ":" + QByteArray::number(displayNo));
    // p still holds the profile loaded above, so this also checks that a load without a display
    // clears the old one.
    p.LoadPrimaryMonitorProfile();
    EXPECT_FALSE(p.IsValid());
    if (oldDisplay.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", oldDisplay);
}

// A profile named by a setting is taken from its folder or a folder below it,
// never from outside.
TEST(QLib4GraphicICCProfile, ProfileNamedBySettingStaysInItsFolder)
{
    const QString source = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(source);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("profiles"));
    QDir().mkpath(folder + QStringLiteral("/ICC/Arbeitsfarbraum"));
    QFile::copy(source, folder + QStringLiteral("/WorkSpace.icc"));
    QFile::copy(source, folder + QStringLiteral("/ICC/Arbeitsfarbraum/Adobe.icc"));
    QFile junk(folder + QStringLiteral("/junk.icc"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(500, 'j'));
    junk.close();
    // This file really exists beside the folder, so the names below that lead to it must be
    // refused for their path and not because nothing is there.
    QFile::copy(source, tmp.filePath(QStringLiteral("outside.icc")));

    TQLICCProfile p;
    // Names are matched without regard to case, with either kind of slash, and with "./" and
    // doubled slashes ignored. The folder is given with a trailing slash here and without one
    // below, and both forms must work.
    for (const QString& name : {QStringLiteral("workspace.ICC"), QStringLiteral("ICC\\Arbeitsfarbraum\\Adobe.icc"),
                                QStringLiteral("icc/arbeitsfarbraum/adobe.icc"), QStringLiteral("./ICC//Arbeitsfarbraum/Adobe.icc")}) {
        EXPECT_TRUE(LoadProfileFromFolder(p, folder + QStringLiteral("/"), name)) << qPrintable(name);
        EXPECT_EQ(p.ProductDesc(), QStringLiteral("Compatible with Adobe RGB (1998)")) << qPrintable(name);
    }
    // Covers ways up and out of the folder, absolute, drive and network paths, a folder in place
    // of a file, and a file that holds no profile. "sub/WorkSpace.icc" fails because the folder
    // part counts too: the file isn't searched for by its name alone. The first refusal also finds
    // p still loaded from the loop above and must clear it.
    for (const QString& name : {QStringLiteral("../outside.icc"), source, QStringLiteral("sub/WorkSpace.icc"),
                                QStringLiteral(".."), QString(), QStringLiteral("..\\outside.icc"),
                                QStringLiteral("ICC/../../outside.icc"), QStringLiteral("C:\\outside.icc"),
                                QStringLiteral("\\\\server\\outside.icc"), QStringLiteral("ICC/Arbeitsfarbraum/"),
                                QStringLiteral("missing.icc"), QStringLiteral("junk.icc")}) {
        EXPECT_FALSE(LoadProfileFromFolder(p, folder, name)) << qPrintable(name);
        EXPECT_FALSE(p.IsValid()) << qPrintable(name);
    }
}

// Many camera pictures through one pair of profiles: separate transform
// objects on several threads share one library transform, which after a
// while is answered from a table of all colours; every result must stay the
// library's own, the fourth byte untouched.
TEST(QLib4GraphicICCProfile, SharedTransformGivesTheLibrarysColoursOnEveryThread)
{
    const QString path = IccDir + "colord/AdobeRGB1998.icc";
    REQUIRE_FILE(path);
    TQLICCProfile srgb, adobe;
    srgb.Make_sRGB();
    adobe.Load(path);
    // Every colour once, with a varying fourth byte.
    QImage all(4096, 4096, QImage::Format_ARGB32);
    // 4096 * 4096 is 2^24, so the pixel number itself serves as the colour. At x = 1, y = 2 it is
    // 8193 = 0x2001, and the fourth byte is 7 + 2 = 9, giving 0x09002001. Larger fourth bytes
    // simply lose their upper bits in the shift.
    for (int y = 0; y < all.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(all.scanLine(y));
        for (int x = 0; x < all.width(); ++x)
            row[x] = (uint32_t(y * 4096 + x) & 0xFFFFFFu) | (uint32_t(x * 7 + y) << 24);
    }
    // Made before the threads start and by a single transform, so it doesn't depend on their
    // timing.
    QImage reference;
    {
        TQLICCTransform t;
        t.SetInProfile(&adobe);
        t.SetOutProfile(&srgb);
        t.Execute(all, reference);
    }
    // One slot per thread, sized beforehand, so the threads can store their pictures without a
    // lock. A picture takes 64 MiB, and in the second round each thread holds two for a moment.
    std::vector<QImage> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // A second round with a fresh transform object meets whatever the first round left to
            // be shared. Only the picture of the last round is kept for the comparison.
            for (int round = 0; round < 2; ++round) {
                TQLICCTransform t;
                t.SetInProfile(&adobe);
                t.SetOutProfile(&srgb);
                // A deep copy, since the conversion works in place and the source is read by all
                // the threads.
                QImage copy = all.copy();
                t.Execute(copy);
                results[i] = copy;
            }
        });
    for (auto& t : threads)
        t.join();
    for (const QImage& r : results)
        EXPECT_TRUE(r == reference);
    // Samples nine pixels on the diagonal, from 0 to 4088. The comparison above only shows that
    // the results agree with the reference, so its fourth bytes are held against the source here.
    for (int y = 0; y < all.height(); y += 511)
        EXPECT_EQ(qAlpha(reference.pixel(y, y)), qAlpha(all.pixel(y, y)));
}
