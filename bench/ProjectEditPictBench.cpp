// The page " Kontrolle" on a large project: UpdateMain until the tree holds
// every row, and a focused person picture until the large view shows it,
// against libjpeg-turbo decoding that picture's view JPEG alone.
//
//   FX_BENCH_COUNT   person pictures in the project (5000)
//   FX_BENCH_REAL    of them with a container of their own (40)
//   FX_BENCH_WIDTH, FX_BENCH_HEIGHT   their size (6000 x 4000)
//   FX_BENCH_STEPS   pictures focused (30)
#include "BenchApp.h"
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Data/Project.h"
#include "Data/SelPict.h"
#include "Data/Task/CreateSelectListTask.h"
#include "Frame/BitmapViewFRM.h"
#include "Frame/ProjectEditFRM.h"
#include "Frame/QSTreeView.h"
#include "Settings/FotavexApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace QLib4GraphicBitmapCache;
using FxBench::EnvInt;
using FxBench::Percentile;

namespace {
// The same value id stores the picture in a person while the project is built and finds it again
// when that person is focused, so both places have to use this constant.
constexpr int16_t ValuePict = 505;

// The median is the figure to hold against an aim. The 95th percentile beside it shows the slow
// runs, which the median hides.
void Report(const char* AName, const std::vector<double>& AMs)
{
    std::printf("%-36s n=%3zu  median %7.2f ms  p95 %7.2f ms\n", AName, AMs.size(), Percentile(AMs, 0.5),
                Percentile(AMs, 0.95));
}

// Counts the rows below AItem on all levels by recursion, but not AItem itself. An item with two
// children, one of which has three of its own, gives 2 + 3 = 5. That is why the invisible root can
// be passed in without adding a row.
int Rows(const QStandardItem* AItem)
{
    int n = AItem->rowCount();
    for (int i = 0; i < AItem->rowCount(); ++i)
        n += Rows(AItem->child(i));
    return n;
}

// One libjpeg-turbo decode of the JPEG into 32-bit pixels.
double TurboDecodeMs(const QByteArray& AJpeg)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(AJpeg.constData());
    // Only the header is parsed here, because the pixel buffer can't be sized before width and
    // height are known.
    tjDecompressHeader3(tj, bytes, uint32_t(AJpeg.size()), &w, &h, &sub, &space);
    // Four bytes per pixel: a view of 1200 x 800 takes 3,840,000 bytes. The vector also fills them
    // with zeros, so the memory is allocated and touched before the timer starts and only the
    // decode is measured.
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    QElapsedTimer t;
    t.start();
    // The pitch of w * 4 means rows without padding, which matches the size of the buffer exactly.
    tjDecompress2(tj, bytes, uint32_t(AJpeg.size()), pixels.data(), w, w * 4, h, TJPF_BGRX, 0);
    const double ms = t.nsecsElapsed() / 1e6;
    tjDestroy(tj);
    return ms;
}
}   // namespace

// The times and aims are only printed. The exit code is 1 when the set-up fails and otherwise 0,
// even if an aim is missed.
int main(int argc, char** argv)
{
    // Has to run before the QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    FxBench::DefaultToOffscreen();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = EnvInt("FX_BENCH_COUNT", 5000);
    // Capped at count, because the focus loop below uses real as the range of its index into
    // persons.
    const int real = std::min(count, EnvInt("FX_BENCH_REAL", 40));
    const int width = EnvInt("FX_BENCH_WIDTH", 6000);
    const int height = EnvInt("FX_BENCH_HEIGHT", 4000);
    const int steps = EnvInt("FX_BENCH_STEPS", 30);

    FxBench::TBenchApp bench;
    const QByteArray jpeg = bench.StartWithPhoto(width, height);
    if (jpeg.isEmpty())
        return 1;
    TFotavexApplication& appl = bench.Appl();
    const QString camera = bench.Root().filePath(QStringLiteral("Kamera"));
    const QString photo = bench.WriteCameraFile(QStringLiteral("Kamera/IMG_0001.JPG"), jpeg);
    if (photo.isEmpty())
        return 1;

    TProject* p = appl.Project();
    p->New();
    p->Data()->GetValueByID(101)->SetData(QStringLiteral("Grundschule am Park"));
    // Groups of 25 persons in one pose each; the first pictures are read
    // for real, the others only named (the tree shows no pixels).
    std::vector<TDataObject*> persons;
    TDataObject* pose = nullptr;
    for (int i = 0; i < count; ++i) {
        // A new group with its single pose starts at each multiple of 25: i = 0 opens "Klasse 1",
        // i = 25 "Klasse 2", and 5000 pictures give 200 groups.
        if (i % 25 == 0) {
            TDataObject* group = p->Data()->Add();
            group->GetValueByID(101)->SetData(QStringLiteral("Klasse %1").arg(i / 25 + 1));
            pose = group->Add();
            pose->GetValueByID(101)->SetData(QStringLiteral("Portrait"));
        }
        TSelPict* pict = nullptr;
        // Each of the first pictures is imported from the same camera file by a task of its own,
        // so the content is equal but the import work is done every time.
        if (i < real) {
            TCreateSelPictTask task(nullptr, photo, p);
            task.Execute();
            pict = task.SelPict();
        } else {
            pict = p->AddSelPict();
            pict->SetState(SelConst::TSelPictState::sp_Project);
            // The number is padded to at least four digits: i = 40 gives IMG_0041.JPG.
            pict->SetOriginalFileName(camera + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0')));
        }
        if (!pict)
            return 1;
        TDataObject* person = pose->Add();
        person->GetPictByID(ValuePict)->SetPID(pict->ID());
        person->GetPictByID(ValuePict)->SetOrderCount(1);
        persons.push_back(person);
    }
    std::printf("%d person pictures (%d of %d x %d read)\n", count, real, width, height);

    auto page = std::make_unique<TfrmProjectEdit>();
    page->resize(1400, 900);
    page->tlProject->SetChangeDelay(0);
    page->show();
    QCoreApplication::processEvents();

    std::vector<double> fill;
    // The first round fills the tree for a new page, the later ones update a page that has already
    // been through it. The events are processed inside the timing, so work that UpdateMain leaves
    // in the queue is counted too.
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        page->UpdateMain();
        QCoreApplication::processEvents();
        fill.push_back(t.nsecsElapsed() / 1e6);
    }
    const int rows = Rows(page->tlProject->Model()->invisibleRootItem());
    std::printf("tree rows: %d\n", rows);
    Report("UpdateMain to the filled tree", fill);
    std::printf("aim: median < 100 ms\n");

    std::vector<double> shown, decode;
    for (int i = 0; i < steps; ++i) {
        // Stays among the pictures that were really read, as the others have no pixels to show.
        // With 30 steps and 40 such pictures none comes twice; with more steps than pictures the
        // index wraps round and persons are focused again.
        TDataObject* person = persons[size_t(i % real)];
        const int32_t id = person->GetPictByID(ValuePict)->PID();
        QElapsedTimer t;
        t.start();
        page->tlProject->FocusObject(person);
        // The limit keeps a picture that never arrives from hanging the run. Such a step still
        // enters the figures, with about 60000 ms.
        while (t.elapsed() < 60000) {
            // The id is compared first because the large view may still hold the picture of the
            // step before. The cache is asked only once the view has moved on to the new one.
            TQLBitmapItem* item = page->bvPictFrame->ID() == id ? page->bvPictFrame->BitmapCache()->GetBitmapItem(id)
                                                                 : nullptr;
            if (item && item->State() == isOK)
                break;
            // Keeps the event loop turning while waiting; without it, queued events and timers
            // would not be handled and the view could not follow the focus.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // repaint() draws at once, whereas update() would only queue the drawing and leave it out
        // of the time.
        page->bvPictFrame->pbPict->repaint();
        shown.push_back(t.nsecsElapsed() / 1e6);
        TMemoryStream view;
        p->GetSelPictByID(id)->ReadView(&view);
        // Runs after the step's time has been stored, so reading and decoding the view for
        // comparison does not count as showing it.
        decode.push_back(TurboDecodeMs(view.Bytes()));
    }
    Report("focused person picture shown", shown);
    Report("libjpeg-turbo decode of its view", decode);
    // The lower bound on the divisor avoids a division by zero.
    std::printf("ratio of the medians: %.2f; aim: shown < 50 ms\n",
                Percentile(shown, 0.5) / std::max(1e-6, Percentile(decode, 0.5)));
    // The page goes before the project is closed, so that it is not left showing objects of a
    // closed project.
    page.reset();
    // Closed while the demo folder is still the program's root.
    try {
        p->Close(true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "closing the project: %s\n", e.what());
    }
    return 0;
}
