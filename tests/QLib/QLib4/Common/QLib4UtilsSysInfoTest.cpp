// Special folders by shell identifier, below FOTAVEX_ROOT.
#include "QLib/QLib4/Common/QLib4UtilsSysInfo.h"
#include "support/TestHelpers.h"
#include <gtest/gtest.h>

// GetSpecialFolder returns the path without a closing slash, while the getter for the same folder
// adds one. Each row checks both forms.
TEST(UtilsSysInfo, SpecialFoldersByIdentifier)
{
    QTemporaryDir root;
    // The variable is valid for the whole process. It is removed at the end because the temporary
    // folder goes away with this test.
    qputenv("FOTAVEX_ROOT", root.path().toUtf8());
    using namespace QLib4UtilsSysInfo;
    const QString r = root.path();
    const struct { int Id; QString Folder; QString (*Getter)(); } cases[] = {
        {CSIDL_APPDATA, r + "/config", GetApplDataCurrentFolder},
        {CSIDL_COMMON_APPDATA, r + "/common", GetApplDataCommonFolder},
        {CSIDL_LOCAL_APPDATA, r + "/local", GetApplDataLocalFolder},
        {CSIDL_PROGRAM_FILES, r + "/programs", GetProgramFilesFolder},
        {CSIDL_PROGRAM_FILES_COMMON, r + "/programs-common", GetProgramCommonFolder},
        {CSIDL_COMMON_DOCUMENTS, r + "/documents", GetDocumentCommonFolder},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetSpecialFolder(c.Id), c.Folder) << c.Id;
        EXPECT_EQ(c.Getter(), c.Folder + u'/') << c.Id;
    }
    // An identifier outside the table gives an empty text, not an error.
    EXPECT_EQ(GetSpecialFolder(5), QString());
    // This holds when the test program lies in a folder named "tests".
    EXPECT_TRUE(GetProgramFolder().endsWith(QLatin1String("/tests/")));
    qunsetenv("FOTAVEX_ROOT");
}
