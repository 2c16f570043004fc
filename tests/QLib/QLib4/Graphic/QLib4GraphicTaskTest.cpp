/*
 * Checks the crop calculation by itself and then the chain of graphic stages built on TQLTask. A
 * typical test adds a source stage and one or more working stages to a root, calls Execute on the
 * root and looks at DstBitmap of the stages; each stage takes the picture of the one before it.
 * Stages remember their result, so after a setter only the changed stage and its successors work
 * again. The last tests cover loading and saving JPEG files and the way a failing stage surfaces,
 * as an ETaskException with the text in the root's ErrorMsg.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include <gtest/gtest.h>
#include <limits>

using QLib4GraphicTask::CalcClipRect;
using QLib4GraphicUtils::TRect;

// The frame is the largest one of the given ratio that fits, times the scale, centred and then
// shifted. For 6000 x 4000 at 1.4 the height limits: w = 4000 * 1.4 = 5600 and left = (6000 -
// 5600) / 2 = 200. At 1.6 the width limits: h = 6000 / 1.6 = 3750 and top = 125.
TEST(QLib4GraphicTask, CalcClipRectGivesTheLabsIntegers)
{
    struct Case {
        int W, H;
        // Ratio is long side to short side, so a portrait picture uses it upright: 4000 x 6000 at
        // 1.4 gives a frame of 4000 x 5600.
        double Ratio, Scale;
        // Shift in pixels from the centred position, cut off at the edge. With DX 500 the left
        // side would be 700, but only 400 is free; where the frame fills the height, DY has no
        // effect.
        int DX, DY;
        TRect Expected;
    };
    // Every comparison with NaN is false, so a plain range check can let it through; the expected
    // result is the empty rectangle.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the square rows the width is 4000 / 1.4 = 2857.14, rounded to 2857. The odd rest of 1143
    // is halved downwards to 571, which puts the right side at 3428.
    const Case cases[] = {
        {6000, 4000, 1.4, 1.0, 0, 0, {200, 0, 5800, 4000}},
        {6000, 4000, 1.4, 1.0, 500, 0, {400, 0, 6000, 4000}},     // shifted back inside
        {6000, 4000, 1.4, 1.0, -900, 0, {0, 0, 5600, 4000}},
        {4000, 6000, 1.4, 1.0, 0, 0, {0, 200, 4000, 5800}},
        {6000, 4000, 1.6, 1.0, 0, 0, {0, 125, 6000, 3875}},       // frame wider than q
        {6000, 4000, 1.4, 0.75, 0, 0, {900, 500, 5100, 3500}},
        {4000, 4000, 1.4, 1.0, 0, 0, {571, 0, 3428, 4000}},       // square: portrait frame
        {4000, 4000, 1.4, 1.0, 0, 100, {571, 0, 3428, 4000}},
        {0, 4000, 1.4, 1.0, 0, 0, {0, 0, 0, 0}},
        {6000, 0, 1.4, 1.0, 0, 0, {0, 0, 0, 0}},
        {6000, 4000, nan, 1.0, 0, 0, {0, 0, 0, 0}},               // corrupt stored frame
        {6000, 4000, 1.4, nan, 0, 0, {0, 0, 0, 0}},
        // 1001 x 700 at 1.4: h = R(700 * 1.0) = 700, w = R(980.0) = 980; (1001-980) div 2 = 10
        {1001, 700, 1.4, 1.0, 0, 0, {10, 0, 990, 700}},
        // halves go to even: 5 x 2 at ratio 1.25 -> w = R(2.5) = 2
        {5, 2, 1.25, 1.0, 0, 0, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        const TRect r = CalcClipRect(c.W, c.H, c.Ratio, c.Scale, c.DX, c.DY);
        EXPECT_EQ(r, c.Expected) << c.W << "x" << c.H << " ratio " << c.Ratio << " scale " << c.Scale
                                 << " dx " << c.DX << " dy " << c.DY << " -> (" << r.Left << ", "
                                 << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
    }
}

// ---- the stage chain -------------------------------------------------------

#include "QLib/QLib4/Graphic/QLib4GraphicICCProfile.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

using namespace QLib4GraphicTask;
using namespace QLib4GraphicUtils;

namespace {
// A first stage that hands out a fixed picture, as a load stage would.
class TSourceTask : public TQLGraphicTask {
public:
    TSourceTask(TQLTask* AParent, const TBitmap32& ABitmap) : TQLGraphicTask(AParent, "Source"), FPicture(ABitmap) {}
    void SetPicture(const TBitmap32& ABitmap)
    {
        // Invalidate makes the next run execute this stage again; otherwise its finished result
        // would stand and the new picture would not reach the stages behind it.
        FPicture = ABitmap;
        Invalidate();
    }

protected:
    // Ignores any input and passes on the stored bitmap without copying its pixels, which the
    // neutral stage test relies on.
    void ExecuteChildren() override { SetDstBitmap(FPicture); }

private:
    TBitmap32 FPicture;
};

// Red grows from left to right and green from top to bottom, both from 0 to 255, so position can
// be read from the colour. The max keeps a picture one pixel wide or high from dividing by zero.
TBitmap32 Gradient(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)), 90));
    return b;
}

// Which stages did their work (reported pmOpend) in the last run.
struct TRunRecorder {
    // Stage names in the order the stages started; a test clears it before each run it wants to
    // look at.
    std::vector<QString> Ran;
    void Attach(TQLTask& ARoot)
    {
        // The callback keeps the address of this recorder, so the recorder must stay in place as
        // long as ARoot is run.
        ARoot.SetOnProgress([this](TQLCustomTask* Sender, TProgressMode AMode, const QString&, bool&) {
            // The root reports its own start as well; it has no parent and is left out.
            if (AMode == pmOpend && Sender->Parent())
                Ran.push_back(Sender->Name());
        });
    }
};

// Compares addresses, not colours: true only if both bitmaps use the same pixel memory. constBits
// matters, since bits would detach a shared QImage and make the answer false.
bool SharesPixels(const TBitmap32& A, const TBitmap32& B)
{
    return A.Image().constBits() == B.Image().constBits();
}
}

TEST(QLib4GraphicTask, NeutralStagesPassTheirInputThroughUnchanged)
{
    TQLTask root;
    const TBitmap32 pic = Gradient(40, 30);
    root.Add(new TSourceTask(&root, pic));
    // Add hands back the stage it was given as a base type, hence the cast to reach the setters.
    auto* hsl = static_cast<TQLGraphicHSLTask*>(root.Add(new TQLGraphicHSLTask(&root)));
    auto* rot = static_cast<TQLGraphicRotateTask*>(root.Add(new TQLGraphicRotateTask(&root)));
    auto* rot90 = static_cast<TQLGraphicRotate90Task*>(root.Add(new TQLGraphicRotate90Task(&root)));
    auto* cs = static_cast<TQLGraphicColorSpaceTask*>(root.Add(new TQLGraphicColorSpaceTask(&root)));
    auto* sel = static_cast<TQLGraphicSelectionTask*>(root.Add(new TQLGraphicSelectionTask(&root)));
    // An angle this small must still count as no rotation; resampling for it would only soften the
    // picture.
    rot->SetAngleDeg(0.05);
    ASSERT_EQ(root.Execute(), trOK);
    // Checked for every stage, so a copy made anywhere in the chain is caught at the stage that
    // made it.
    for (TQLGraphicTask* t : std::initializer_list<TQLGraphicTask*>{hsl, rot, rot90, cs, sel})
        EXPECT_TRUE(SharesPixels(t->DstBitmap(), pic)) << t->Name().toStdString();
}

TEST(QLib4GraphicTask, AChangedStageRerunsOnlyItselfAndTheStagesAfterIt)
{
    TQLTask root;
    TRunRecorder rec;
    rec.Attach(root);
    root.Add(new TSourceTask(&root, Gradient(40, 30)));
    auto* grad = static_cast<TQLGraphicGradationTask*>(root.Add(new TQLGraphicGradationTask(&root)));
    auto* hsl = static_cast<TQLGraphicHSLTask*>(root.Add(new TQLGraphicHSLTask(&root)));
    root.Add(new TQLGraphicColorSpaceTask(&root));
    root.Add(new TQLGraphicSelectionTask(&root));
    ASSERT_EQ(root.Execute(), trOK);
    // On the first run nothing is finished yet, so all five stages work, the source included.
    EXPECT_EQ(rec.Ran.size(), 5u);

    rec.Ran.clear();
    ASSERT_EQ(root.Execute(), trOK);
    EXPECT_TRUE(rec.Ran.empty()) << "a run without a change recomputes nothing";

    rec.Ran.clear();
    hsl->SetSaturation100(40);
    ASSERT_EQ(root.Execute(), trOK);
    // Source and Gradation lie before the change and keep their results.
    EXPECT_EQ(rec.Ran, (std::vector<QString>{"HSL", "ColorSpace", "Selection"}));

    rec.Ran.clear();
    grad->SetIntensity100(ctMaster, 10);
    // The second call sets the value that is already there; each stage must still appear just once
    // below.
    grad->SetIntensity100(ctMaster, 10);
    ASSERT_EQ(root.Execute(), trOK);
    EXPECT_EQ(rec.Ran, (std::vector<QString>{"Gradation", "HSL", "ColorSpace", "Selection"}));
}

TEST(QLib4GraphicTask, PixelStagesComputeTheExpectedColours)
{
    TBitmap32 pic(2, 1);
    pic.SetPixel(0, 0, Color32(255, 0, 0));
    pic.SetPixel(1, 0, Color32(0, 0, 255));

    {   // a90 turns counter-clockwise: the top-left pixel ends bottom-left
        TQLTask root;
        root.Add(new TSourceTask(&root, pic));
        auto* r = static_cast<TQLGraphicRotate90Task*>(root.Add(new TQLGraphicRotate90Task(&root)));
        // The 2 x 1 picture becomes 1 x 2, with the left red pixel at the bottom and the right
        // blue one on top.
        r->SetAngle90(a90);
        ASSERT_EQ(root.Execute(), trOK);
        ASSERT_EQ(r->DstWidth(), 1);
        ASSERT_EQ(r->DstHeight(), 2);
        EXPECT_EQ(r->DstBitmap().Pixel(0, 1), Color32(255, 0, 0));
        EXPECT_EQ(r->DstBitmap().Pixel(0, 0), Color32(0, 0, 255));
    }
    {   // grey level (61 R + 174 G + 21 B) div 256
        TQLTask root;
        root.Add(new TSourceTask(&root, pic));
        auto* cs = static_cast<TQLGraphicColorSpaceTask*>(root.Add(new TQLGraphicColorSpaceTask(&root)));
        cs->SetColorspace(csGrayscale);
        ASSERT_EQ(root.Execute(), trOK);
        // Red gives 61 * 255 = 15555, div 256 = 60. Blue gives 21 * 255 = 5355, div 256 = 20. Both
        // are cut off, not rounded.
        EXPECT_EQ(cs->DstBitmap().Pixel(0, 0), Color32(60, 60, 60));
        EXPECT_EQ(cs->DstBitmap().Pixel(1, 0), Color32(20, 20, 20));
    }
    {   // saturation bends the curve between fixed ends: a half-saturated
        // colour loses its colour, a fully saturated one keeps it
        TBitmap32 soft(2, 1);
        soft.SetPixel(0, 0, Color32(200, 100, 100));
        soft.SetPixel(1, 0, Color32(255, 0, 0));
        TQLTask root;
        root.Add(new TSourceTask(&root, soft));
        auto* hsl = static_cast<TQLGraphicHSLTask*>(root.Add(new TQLGraphicHSLTask(&root)));
        hsl->SetSaturation100(-100);
        ASSERT_EQ(root.Execute(), trOK);
        const TColor32 c = hsl->DstBitmap().Pixel(0, 0);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        EXPECT_NEAR(r, g, 4);
        EXPECT_NEAR(g, b, 4);
        // The lightness stays: (200 + 100) / 2 = 150. The tolerance of 4 allows for hue,
        // saturation and lightness being held as bytes.
        EXPECT_NEAR(r, 150, 4);
        const TColor32 red = hsl->DstBitmap().Pixel(1, 0);   // lightness is a byte: 127.5 -> 127
        EXPECT_GE(int((red >> 16) & 0xFF), 254);
        EXPECT_LE(int((red >> 8) & 0xFF), 1);
        EXPECT_LE(int(red & 0xFF), 1);
    }
}

TEST(QLib4GraphicTask, HslRoundTripIsCloseForEveryHue)
{
    // Steps of 15 hit both 0 and 255, giving 18 values for each channel and 5832 colours, greys
    // and pure colours included.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                uint8_t H, S, L;
                RGBToHSL(Color32(uint8_t(r), uint8_t(g), uint8_t(b)), H, S, L);
                const TColor32 c = HSLToRGB(H, S, L);
                ASSERT_NEAR(int((c >> 16) & 0xFF), r, 4) << r << "," << g << "," << b;
                ASSERT_NEAR(int((c >> 8) & 0xFF), g, 4) << r << "," << g << "," << b;
                ASSERT_NEAR(int(c & 0xFF), b, 4) << r << "," << g << "," << b;
            }
}

TEST(QLib4GraphicTask, CropFrameOffsetsStayInsideThePicture)
{
    // Needs no parent and no run: the limits are worked out in the setters from the source
    // picture, which therefore has to be set first.
    TQLGraphicSelectionTask sel(nullptr);
    sel.SetSrcBitmap(TBitmap32(600, 400));
    sel.SetDXrel(5);
    EXPECT_DOUBLE_EQ(sel.DXrel(), 0.05);   // (600 - 560) / 2 / 400
    sel.SetDXrel(-5);
    EXPECT_DOUBLE_EQ(sel.DXrel(), -0.05);
    sel.SetScale(0.1);
    EXPECT_DOUBLE_EQ(sel.Scale(), 0.5);    // raised to MinScale
    // At scale 0.5 the frame is 280 wide and has (600 - 280) / 2 = 160 pixels of room on either
    // side, so 20 is kept as it is.
    sel.SetDXpx(20);
    EXPECT_EQ(sel.DXpx(), 20);
}

TEST(QLib4GraphicTask, FinalScaleWithoutBoundsGivesTheCropAtFullResolution)
{
    TQLTask root;
    root.Add(new TSourceTask(&root, Gradient(600, 400)));
    auto* scale = static_cast<TQLGraphicScaleTask*>(root.Add(new TQLGraphicScaleTask(&root)));
    ASSERT_EQ(root.Execute(), trOK);
    // 600 x 400 has a ratio of 1.5, wider than the frame's 1.4, so the full height stays and the
    // width is 400 * 1.4 = 560.
    EXPECT_EQ(scale->DstWidth(), 560);
    EXPECT_EQ(scale->DstHeight(), 400);

    // Preview: fitted into the view less its border.
    scale->SetPreviewMode(true);
    scale->SetBoundsRect(Rect(0, 0, 110, 110));
    // The border comes off on both sides: 110 - 2 * 5 leaves 100 x 100 for the picture.
    scale->SetBorderWidth(5);
    ASSERT_EQ(root.Execute(), trOK);
    EXPECT_EQ(scale->DstWidth(), 100);
    // The preview fits the whole 600 x 400 picture and not the crop: 100 * 400 / 600 = 66.7,
    // rounded to 67. The crop of 560 x 400 would give 71.
    EXPECT_EQ(scale->DstHeight(), 67);

    // A view smaller than twice its border leaves no picture: the run fails.
    scale->SetBoundsRect(Rect(0, 0, 8, 8));
    EXPECT_THROW(root.Execute(), ETaskException);
    EXPECT_EQ(root.ErrorMsg(), QStringLiteral("Scale invalid"));
}

TEST(QLib4GraphicTask, LoadStageReportsMissingFilesAndEmptyStreams)
{
    {
        TQLTask root;
        auto* load = static_cast<TQLGraphicLoadJpegTask*>(root.Add(new TQLGraphicLoadJpegTask(&root)));
        load->SetFileName("/nonexistent/a.jpg");
        EXPECT_THROW(root.Execute(), ETaskException);
        // The stage's message arrives at the root with the file name in it, so a caller need not
        // know which stage failed.
        EXPECT_EQ(root.ErrorMsg(), QStringLiteral("Fehler beim Lesen der Datei \"/nonexistent/a.jpg\""));
    }
    {
        TQLTask root;
        auto* load = static_cast<TQLGraphicLoadJpegTask*>(root.Add(new TQLGraphicLoadJpegTask(&root)));
        // The callback supplies the data instead of a file. This one writes nothing, which must
        // end in an error and not in an empty picture.
        load->SetOnLoadFromStream([](TStream*) {});
        EXPECT_THROW(root.Execute(), ETaskException);
        EXPECT_EQ(root.ErrorMsg(), QStringLiteral("LoadJpeg invalid"));
    }
}

TEST(QLib4GraphicTask, ExportChainLoadsAndSavesAJpegReplacingTheFileWhole)
{
    QTemporaryDir dir;
    TMemoryStream jpeg;
    QLib4GraphicLibJPEG::WriteJPEG(Gradient(64, 48), &jpeg, 90);
    const QString src = dir.filePath("in.jpg");
    jpeg.SaveToFile(src);
    // Neither out nor sub exists yet; the save stage has to create both.
    const QString dst = dir.filePath("out/sub/x.jpg");

    TQLTask root;
    auto* load = static_cast<TQLGraphicLoadJpegTask*>(root.Add(new TQLGraphicLoadJpegTask(&root)));
    load->SetFileName(src);
    auto* save = static_cast<TQLGraphicSaveJpegTask*>(root.Add(new TQLGraphicSaveJpegTask(&root)));
    save->SetFileName(dst);
    ASSERT_EQ(root.Execute(), trOK) << root.ErrorMsg().toStdString();
    TBitmap32 back;
    TMemoryStream written;
    written.LoadFromFile(dst);
    QLib4GraphicLibJPEG::ReadJPEG(&written, back, 0);
    // Only the size is compared, as JPEG changes the pixel values.
    EXPECT_EQ(back.Width(), 64);
    EXPECT_EQ(back.Height(), 48);

    // With a working profile the picture carries it.
    TQLICCProfile profile;
    profile.Make_sRGB();
    save->SetProfile(&profile);
    save->SetFileName(dir.filePath("profiled.jpg"));
    ASSERT_EQ(root.Execute(), trOK) << root.ErrorMsg().toStdString();
    TQLJPEGImage reread;
    TFileStream in(dir.filePath("profiled.jpg"), fmOpenRead);
    // LoadParts returns a set of flags for the parts it found; the profile must be among them
    // before Profile is looked at.
    EXPECT_TRUE(reread.LoadParts(&in) & loProfile);
    ASSERT_NE(reread.Profile(), nullptr);
    EXPECT_EQ(reread.Profile()->ProductDesc(), profile.ProductDesc());

    // A folder in the way of the file: the old state stays, the error says why.
    QDir().mkpath(dir.filePath("blocked.jpg"));
    save->SetFileName(dir.filePath("blocked.jpg"));
    EXPECT_THROW(root.Execute(), ETaskException);
    // Only the start is fixed, because the path in the temporary folder and the reason that follow
    // vary.
    EXPECT_TRUE(root.ErrorMsg().startsWith(QStringLiteral("Fehler beim Schreiben der Datei \"")))
        << root.ErrorMsg().toStdString();
}
