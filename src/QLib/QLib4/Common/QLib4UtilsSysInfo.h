#pragma once
// Special folders and facts about the system. Folders end in '/' and are
// empty when the system has none. FOTAVEX_ROOT moves every one of them
// (see Platform/SpecialFolders.h).
#include <QString>
#include <cstdint>

namespace QLib4UtilsSysInfo {
// The shell folder identifiers the program asks for.
enum : int {
    CSIDL_APPDATA = 26,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_PROGRAM_FILES_COMMON = 43,
    CSIDL_COMMON_DOCUMENTS = 46,
};

QString GetProgramFolder();
// The folder of a shell folder identifier, without a trailing '/'; empty
// for identifiers this system has no folder for.
QString GetSpecialFolder(int ACSIDL);
QString GetApplDataCurrentFolder();
QString GetApplDataCommonFolder();
QString GetApplDataLocalFolder();
QString GetProgramFilesFolder();
QString GetProgramCommonFolder();
QString GetDocumentCommonFolder();
QString GetWindowsUserName();
uint64_t GetTotalPhysicalMemory();
uint64_t GetAvailPhysicalMemory();
// The name and release of the operating system, empty when unknown.
QString GetWindowsVersionName();
}
