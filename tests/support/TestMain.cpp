// One QApplication for every test program (offscreen in CI), then GoogleTest.
#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
