#pragma once
// The application object of a benchmark, started on a copy of the demo data
// folder. FOTAVEX_ROOT points at that copy from before the start until the
// application has ended: its closing save writes there, never under the
// user's own home folder.
#include "BenchPictures.h"
#include "BenchSetup.h"
#include "Data/InputList.h"
#include "Data/SelPict.h"
#include "Settings/FotavexApplication.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace FxBench {

// The offscreen platform unless the caller chose one; before QApplication.
inline void DefaultToOffscreen()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
}

class TBenchApp {
public:
    TBenchApp() = default;
    TBenchApp(const TBenchApp&) = delete;
    TBenchApp& operator=(const TBenchApp&) = delete;
    ~TBenchApp()
    {
        // Ends as the program does: settings saved, then the selection and
        // the project written by the application's own end.
        if (FAppl) {
            FAppl->Finalize();
            FAppl.reset();
        }
        qunsetenv("FOTAVEX_ROOT");
    }

    // False, with the reason on stderr, when the demo folder could not be
    // copied or the application did not start.
    bool Start()
    {
        if (!PrepareDemo(FRoot.path())) {
            std::fprintf(stderr, "no demo data folder (build the target demo-data first)\n");
            return false;
        }
        qputenv("FOTAVEX_ROOT", FRoot.path().toUtf8());
        // The application starts only beside an Update file, as the program.
        const QString update = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.Fotavex.Update.xml");
        if (!QFileInfo::exists(update))
            QFile::copy(QStringLiteral(FX_SOURCE_DIR "/demo/sources/Update.xml"), update);
        RegisterProjectClasses();
        FAppl = std::make_unique<TFotavexApplication>();
        if (!FAppl->Initialize()) {
            std::fprintf(stderr, "the application did not start\n");
            return false;
        }
        return true;
    }

    // Start, then the camera sample as a photo of AWidth x AHeight; empty,
    // with the reason on stderr, when either fails.
    QByteArray StartWithPhoto(int AWidth, int AHeight)
    {
        return Start() ? PhotoJpeg("sample1.jpg", AWidth, AHeight) : QByteArray();
    }

    TFotavexApplication& Appl() { return *FAppl; }
    const QTemporaryDir& Root() const { return FRoot; }

    // ACount copies of AJpeg as the camera's files "Kamera/IMG_0000.JPG" ...
    // in the input list, for the import to take; false when one could not
    // be written.
    bool AddCameraPictures(int ACount, const QByteArray& AJpeg)
    {
        TInputList* list = FAppl->InputList();
        for (int i = 0; i < ACount; ++i) {
            const QString name = WriteCameraFile(QStringLiteral("Kamera/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), AJpeg);
            if (name.isEmpty())
                return false;
            TSelPict* p = list->AddSelPict();
            p->SetState(SelConst::TSelPictState::sp_Input);
            p->SetOriginalFileName(name);
        }
        return true;
    }

    // AJpeg as the camera's file ARelative below the root, its folder made;
    // the file's whole name, empty when it could not be written.
    QString WriteCameraFile(const QString& ARelative, const QByteArray& AJpeg)
    {
        const QString name = FRoot.filePath(ARelative);
        QDir().mkpath(QFileInfo(name).path());
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(AJpeg) == AJpeg.size() ? name : QString();
    }

private:
    QTemporaryDir FRoot;
    std::unique_ptr<TFotavexApplication> FAppl;
};

}   // namespace FxBench
