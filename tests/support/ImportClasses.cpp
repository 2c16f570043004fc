/*
 * Registers the classes that the picture import reads, behind a function that may be called from
 * any number of tests.
 */
#include "support/ImportClasses.h"
#include "Data/BarcodeData.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/QSCommon.h"
#include "Data/SelPict.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib5/Common/QLib5Register.h"

namespace FxTest {
void RegisterImportClasses()
{
    // The static's initializer does the work on the first call; each later call finds it done.
    static const bool done = [] {
        QLNode::RegisterClasses();
        QSCommon::RegisterClasses();
        Pose::RegisterClasses();
        SelPict::RegisterClasses();
        InputList::RegisterClasses();
        // the barcode project's generation-5 classes before its own
        QLib5Register::RegisterQLib5();
        BarcodeData::RegisterClasses();
        return true;
    }();
    (void)done;
}
}
