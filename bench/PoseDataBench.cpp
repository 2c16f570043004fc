// "Pose bearbeiten" on the view item of a camera-sized picture that went
// through the real import (FX_BENCH_WIDTH x FX_BENCH_HEIGHT, default
// 6000 x 4000, shown in a centre view of FX_BENCH_VIEW_W x FX_BENCH_VIEW_H,
// default 1400 x 900):
//   "Helligkeit" moved 100 times, from the change to the rendered item and
//   the dialog's own repaint, against rendering the item alone with the same
//   values (aim: at most 1.1 times, under 50 ms a step);
//   a knob of "Tonwert" dragged, one mouse move with the frame's repaint
//   (aim: 16 ms).
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "DLG/PoseDataDLG.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/SelPict.h"
#include "Frame/CorrectionFRM.h"
#include "Frame/ToneCurveFRM.h"
#include "Platform/PageControl.h"
#include "QLib/QLib4/Common/QLSlider.h"
#include "QLib/QLib4/Common/QLTrackBar.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace QLib4GraphicBitmapCache;
using FxBench::EnvInt;
using FxBench::Median;
using FxBench::Percentile;

namespace {
void Report(const char* AName, const std::vector<double>& AMs, const char* AAim)
{
    std::printf("%-44s n=%3zu  median %7.2f ms  p95 %7.2f ms  (aim %s)\n", AName, AMs.size(), Median(AMs),
                Percentile(AMs, 0.95), AAim);
}

double Ms(const QElapsedTimer& AT) { return AT.nsecsElapsed() / 1e6; }

void Mouse(QWidget* AWidget, QEvent::Type AType, const QPoint& APos, Qt::MouseButtons AButtons)
{
    QMouseEvent E(AType, QPointF(APos), QPointF(AWidget->mapToGlobal(APos)), Qt::LeftButton, AButtons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &E);
}
}

int main(int argc, char** argv)
{
    FxBench::DefaultToOffscreen();
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int Width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int Height = EnvInt("FX_BENCH_HEIGHT", 4000);
    const int ViewW = EnvInt("FX_BENCH_VIEW_W", 1400);
    const int ViewH = EnvInt("FX_BENCH_VIEW_H", 900);

    FxBench::TBenchApp bench;
    // One camera picture through the background import.
    const QByteArray Jpeg = bench.StartWithPhoto(Width, Height);
    if (Jpeg.isEmpty())
        return 1;
    TFotavexApplication& Appl = bench.Appl();
    const QString Name = bench.WriteCameraFile(QStringLiteral("Kamera/IMG_0001.JPG"), Jpeg);
    if (Name.isEmpty())
        return 1;
    TInputList* List = Appl.InputList();
    TPose* Pose = List->PoseList()->Add(QStringLiteral("Portrait"), false);
    TSelPict* Pict = List->AddSelPict();
    Pict->SetState(SelConst::TSelPictState::sp_Input);
    Pict->SetOriginalFileName(Name);
    Pict->SetPose(Pose);
    bool Ended = false;
    List->OnImportSelPictEnd = [&Ended](TInputList*) { Ended = true; };
    List->StartImportSelPict();
    QElapsedTimer Wait;
    Wait.start();
    while (!Ended && Wait.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    List->OnImportSelPictEnd = nullptr;
    if (Pict->SelImportState() != SelConst::TSelImportState::sisReady) {
        std::fprintf(stderr, "the import did not finish\n");
        return 1;
    }

    // The centre view's cache and its item of the picture.
    TQLBitmapCache Cache(4);
    Cache.SetBoundsRect(QLib4GraphicUtils::Rect(0, 0, ViewW, ViewH));
    Cache.SetOnLoadFromStream([Pict](int32_t, TStream* AStream, TQLLoadResult& AResult) {
        Pict->ReadView(AStream);
        AResult = lrOK;
    });
    Cache.AddRef(Pict->ID());
    TQLBitmapItem* Item = Cache.GetBitmapItem(Pict->ID());
    Pict->SetBitmapItemData(Item);
    Cache.Update();
    if (Item->State() != isOK) {
        std::fprintf(stderr, "the view item did not render: %s\n", qPrintable(Item->ErrorMsg()));
        return 1;
    }
    std::printf("%d x %d picture, view item %d x %d (under load when the machine is shared)\n", Width, Height,
                Item->Bitmap().Width(), Item->Bitmap().Height());

    TdlgPoseData Dlg;
    Dlg.SetPose(Pose);
    Dlg.SetBitmapCache(&Cache);
    Dlg.SetPreviewID(Pict->ID());
    Dlg.InitDialog();
    Dlg.show();
    Dlg.AdvPageControl1->SetActivePageIndex(1);   // "Korrektur"
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    // The bar moved 100 times: 50 steps up, 50 down.
    TQLTrackBar* Bar = Dlg.frmCorrection1->tbIntensity;
    std::vector<double> Change;
    std::vector<int32_t> Values;
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer T;
        T.start();
        if (i < 50)
            Bar->Increment();
        else
            Bar->Decrement();
        QCoreApplication::processEvents();
        Change.push_back(Ms(T));
        Values.push_back(Item->Intensity100(QLib4GraphicUtils::ctMaster));
    }
    Report("bar moved, change to rendered", Change, "< 50 ms");

    // The same values into the item alone.
    std::vector<double> Alone;
    for (int32_t V : Values) {
        QElapsedTimer T;
        T.start();
        Cache.BeginUpdate();
        Item->SetIntensity100(QLib4GraphicUtils::ctMaster, V);
        (void)Item->Bitmap();
        Cache.EndUpdate();
        Alone.push_back(Ms(T));
    }
    Report("the item rendered alone", Alone, "-");
    std::printf("ratio of the medians %.2f (aim <= 1.1)\n", Median(Change) / std::max(1e-6, Median(Alone)));

    // A knob of the tone curve dragged one pixel a move.
    Dlg.AdvPageControl1->SetActivePageIndex(2);   // "Tonwert"
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    TfrmToneCurve* Tone = Dlg.frmToneCurve1;
    TQLSlider* Slider = Tone->RLSlider1;
    const QPoint From = Slider->ButtonRect(0).center();
    std::vector<double> Drag;
    Mouse(Slider, QEvent::MouseButtonPress, From, Qt::LeftButton);
    for (int i = 1; i <= 80; ++i) {
        const QPoint At(From.x() + (i <= 40 ? i : 80 - i), From.y());
        QElapsedTimer T;
        T.start();
        Mouse(Slider, QEvent::MouseMove, At, Qt::LeftButton);
        Tone->repaint();
        Drag.push_back(Ms(T));
    }
    Mouse(Slider, QEvent::MouseButtonRelease, From, Qt::NoButton);
    Report("tone-curve knob drag, one move", Drag, "<= 16 ms");

    Dlg.hide();
    Dlg.FinishDialog();
    Cache.ReleaseRef(Pict->ID());
    return 0;
}
