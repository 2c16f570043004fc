/*
 * Sets up and takes down what a test needs to run the application object. UseDemoFolder registers
 * the stored classes, has a bash script fill the caller's temporary folder and then sets
 * FOTAVEX_ROOT; LeaveDemoFolder ends the application and clears the variable. The class
 * registration is not undone and lasts as long as the process.
 */
#include "support/DemoFolder.h"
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
#include "Settings/Template.h"
#include "support/TestHelpers.h"
#include <gtest/gtest.h>

namespace FxTest {
void RegisterProjectClasses()
{
    // The initializer of the static runs on the first call only, so later tests in the same
    // program register nothing twice.
    static const bool done = [] {
        QLNode::RegisterClasses();
        QLib4Classes::RegisterQLib4Classes();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        ProductDef::RegisterClasses();
        Product::RegisterClasses();
        QSRoot::RegisterClasses();
        SelPict::RegisterClasses();
        InputList::RegisterClasses();
        Project::RegisterClasses();
        HelpLine::RegisterClasses();
        Template::RegisterClasses();
        return true;
    }();
    (void)done;
}

void UseDemoFolder(const QTemporaryDir& ARoot)
{
    RegisterProjectClasses();
    ASSERT_TRUE(ARoot.isValid());
    QByteArray err;
    ASSERT_EQ(RunTool(QStringLiteral("bash"), {QStringLiteral(FX_TEST_SOURCE_DIR "/../scripts/demo-folder.sh"),
                                               QStringLiteral(FX_BINARY_DIR), ARoot.path()},
                      nullptr, &err),
              0)
        << err.constData();
    // Reached only after the script returned 0, because a failed ASSERT leaves the function.
    qputenv("FOTAVEX_ROOT", ARoot.path().toUtf8());
}

void LeaveDemoFolder(std::unique_ptr<TFotavexApplication>& AAppl)
{
    // Finalize needs the live object, so it comes before the reset, and both run while
    // FOTAVEX_ROOT is still set.
    if (AAppl) {
        AAppl->Finalize();
        AAppl.reset();
    }
    qunsetenv("FOTAVEX_ROOT");
}
}
