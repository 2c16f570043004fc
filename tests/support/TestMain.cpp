// One QApplication for every test program (offscreen in CI), then GoogleTest.
//
// Each test program works in a home of its own: HOME and the XDG folders
// point into a temporary folder made here and removed at the end, so that
// nothing the program under test or a library under it writes (Qt's dialog
// history, caches, settings) reaches the user's own folders. Prints reach no
// print service of the machine: a test that prints starts its own scheduler
// (support/CupsServer), which keeps its output in its temporary folder too.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

// Defaults of the sanitizers for every test program (an option given in the
// environment still wins).
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1"; }
// Qt keeps a few objects of its own to the end of the process: the gesture
// recognizer of a scroller and the PDF module's render and load threads; on
// an X display libdbus keeps a buffer of its bus connection.
const char* __lsan_default_suppressions()
{
    return "leak:QScroller::grabGesture\n"
           "leak:libQt6Pdf.so\n"
           "leak:libdbus-1.so\n";
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#ifdef FX_TSAN_SUPPRESSIONS
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1:suppressions=" FX_TSAN_SUPPRESSIONS; }
#endif
}

namespace {
bool UseOwnHome(const QTemporaryDir& AHome)
{
    if (!AHome.isValid())
        return false;
    const QString home = AHome.path();
    // An X display of the user's session keeps its key in the real home.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY") && !qEnvironmentVariableIsEmpty("HOME")) {
        const QString key = qEnvironmentVariable("HOME") + QStringLiteral("/.Xauthority");
        if (QFileInfo::exists(key))
            qputenv("XAUTHORITY", QFile::encodeName(key));
    }
    const struct {
        const char* Name;
        const char* Below;
    } folders[] = {{"HOME", ""},
                   {"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_STATE_HOME", "/.local/state"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_RUNTIME_DIR", "/run"}};
    for (const auto& f : folders) {
        const QString folder = home + QLatin1String(f.Below);
        if (!QDir().mkpath(folder))
            return false;
        qputenv(f.Name, QFile::encodeName(folder));
    }
    // Qt insists on a runtime folder that only its owner may enter.
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner);
    // No scheduler listens here: a print that no test's own scheduler takes
    // goes nowhere instead of to the machine's printers.
    qputenv("CUPS_SERVER", QFile::encodeName(home + QStringLiteral("/run/cups.sock")));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    return true;
}
}   // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fx-home-XXXXXX"));
    if (!UseOwnHome(home)) {
        std::fprintf(stderr, "cannot make the test program's own home below %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
