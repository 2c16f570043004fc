#pragma once
// For tests that start the application object: the classes its files hold
// and a copy of the demo data folder for it to run in.
#include "Settings/FotavexApplication.h"
#include <QTemporaryDir>
#include <memory>

namespace FxTest {
// The classes the project file and the lab files hold, once per program.
void RegisterProjectClasses();
// Registers those classes, fills ARoot with a copy of the demo data folder
// and points the program at it (FOTAVEX_ROOT). A copy that fails is a fatal
// test failure: call it through ASSERT_NO_FATAL_FAILURE.
void UseDemoFolder(const QTemporaryDir& ARoot);
// Finalizes and frees the application (when there is one) and points the
// program away from the demo folder again.
void LeaveDemoFolder(std::unique_ptr<TFotavexApplication>& AAppl);
}
