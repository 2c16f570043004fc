#pragma once
// What the fuzz targets of the program's own readers share: the program's
// classes registered as the start registers them, a Qt application, a
// program state standing in for the application object, the files that
// seeds are taken from (the demo data folder, the tests' fixtures) and a
// scratch file for the readers that want a file name. Everything is made
// once per process: a target's run per input must stay small.
#include "Data/BarcodeData.h"
#include "Data/HelpLine.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/Project.h"
#include "Data/QSCommon.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "Settings/Template.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlStreams.h"
#include "fuzz/FuzzSupport.h"
#include "support/TestProgramState.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace FxFuzz {

// The application object of the settings files: the special folders lie
// below the scratch root (FOTAVEX_ROOT), so nothing of the user's is read.
class TFuzzAppl : public TQLApplication {
public:
    TFuzzAppl() { SetProgramName(QStringLiteral("Fotavex")); }

protected:
    QString GetApplicationID() const override { return QStringLiteral("{FOTAVEX-FUZZ}"); }
};

struct TProgramFuzz {
    QTemporaryDir Root;
    std::unique_ptr<FxTest::TTestProgramState> State;
    std::unique_ptr<TFuzzAppl> Appl;
};

// The registration of the program's start, class by class.
inline void RegisterClasses()
{
    QLNode::RegisterClasses();
    QLib4Classes::RegisterQLib4Classes();
    RegisterQLib4GraphicJPEGImage();
    QLib5Register::RegisterQLib5();
    QSCommon::RegisterClasses();
    BarcodeData::RegisterClasses();
    ProductDef::RegisterClasses();
    Product::RegisterClasses();
    HelpLine::RegisterClasses();
    Template::RegisterClasses();
    Pose::RegisterClasses();
    QSRoot::RegisterClasses();
    SelPict::RegisterClasses();
    InputList::RegisterClasses();
    Project::RegisterClasses();
}

inline TProgramFuzz& Program()
{
    static TProgramFuzz* const P = [] {
        static int Argc = 1;
        static char Name[] = "ProgramFuzz";
        static char* Argv[] = {Name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(Argc, Argv);   // lives as long as the process
        Quiet();
        RegisterClasses();
        // Never freed: the program's objects outlive every input, and their
        // order of destruction at exit is nothing a reader depends on. Only
        // the scratch root goes.
        auto* R = new TProgramFuzz;
        if (!R->Root.isValid())
            std::abort();
        static const QString RootPath = R->Root.path();
        std::atexit([] { QDir(RootPath).removeRecursively(); });
        qputenv("FOTAVEX_ROOT", R->Root.path().toUtf8());
        R->State = std::make_unique<FxTest::TTestProgramState>();
        const QString Base = R->Root.path() + u'/';
        R->State->Data = Base + QStringLiteral("data/");
        R->State->Select = Base + QStringLiteral("select/");
        R->State->UserData = Base + QStringLiteral("user/");
        for (const QString& F : {R->State->Data, R->State->Select, R->State->UserData})
            QDir().mkpath(F);
        R->Appl = std::make_unique<TFuzzAppl>();
        return R;
    }();
    return *P;
}

// A folder of the scratch root, ending in "/", made when missing.
inline QString ScratchFolder(const QString& AName)
{
    const QString F = Program().Root.path() + u'/' + AName + u'/';
    QDir().mkpath(F);
    return F;
}

inline void WriteFile(const QString& AFileName, const QByteArray& AData)
{
    QFile F(AFileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(AData) != AData.size())
        std::abort();   // the scratch root is ours: failing here is no finding
}

// Writes the input to a file of that name in the scratch folder and
// returns its full name.
inline QString ScratchFile(const QByteArray& AData, const QString& AName = QStringLiteral("input.dat"))
{
    const QString F = ScratchFolder(QStringLiteral("scratch")) + AName;
    WriteFile(F, AData);
    return F;
}

inline QByteArray ReadFile(const QString& AFileName)
{
    QFile F(AFileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

inline QString DemoFile(const QString& ARelative) { return QStringLiteral(FX_FUZZ_DEMO_DATA "/") + ARelative; }
inline QString SourceFile(const QString& ARelative) { return QStringLiteral(FX_FUZZ_SOURCE_DIR "/") + ARelative; }

// The bytes an object writes of itself.
template <class T>
QByteArray StreamBytes(const T& AObject)
{
    TMemoryStream Stream;
    AObject.WriteToStream(&Stream);
    return Stream.Bytes();
}

// A seed with its reader's selector byte in front.
inline QByteArray Tagged(uint8_t ATag, const QByteArray& ABody) { return QByteArray(1, char(ATag)) + ABody; }

}   // namespace FxFuzz
