/*
 * Answers questions about folders and the machine by forwarding them to the Platform layer. One
 * switch maps the numeric shell folder identifiers and yields a folder without its final slash.
 * The named application data, program files and documents getters put that slash back, so a file
 * name can be appended directly.
 */
#include "QLib/QLib4/Common/QLib4UtilsSysInfo.h"
#include "Platform/SpecialFolders.h"
#include "Platform/SystemInfo.h"

namespace QLib4UtilsSysInfo {
namespace {
// An empty folder stays empty, so that a folder the system lacks does not turn into the root "/".
QString WithSlash(const QString& AFolder)
{
    return AFolder.isEmpty() || AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}
}

QString GetProgramFolder()
{
    return Platform::ProgramFolder();
}

QString GetSpecialFolder(int ACSIDL)
{
    using Platform::TBaseFolder;
    QString f;
    switch (ACSIDL) {
    case CSIDL_APPDATA: f = Platform::BaseFolder(TBaseFolder::UserSettings); break;
    case CSIDL_LOCAL_APPDATA: f = Platform::BaseFolder(TBaseFolder::LocalData); break;
    case CSIDL_COMMON_APPDATA: f = Platform::BaseFolder(TBaseFolder::CommonData); break;
    case CSIDL_PROGRAM_FILES: f = Platform::BaseFolder(TBaseFolder::ProgramFiles); break;
    case CSIDL_PROGRAM_FILES_COMMON: f = Platform::BaseFolder(TBaseFolder::ProgramCommon); break;
    case CSIDL_COMMON_DOCUMENTS: f = Platform::BaseFolder(TBaseFolder::CommonDocuments); break;
    default: return QString();
    }
    // The length test keeps the root "/" whole, while "/opt/" becomes "/opt".
    if (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

// GetSpecialFolder has cut the slash and WithSlash adds exactly one again, however the platform
// spelled the folder.
QString GetApplDataCurrentFolder() { return WithSlash(GetSpecialFolder(CSIDL_APPDATA)); }
QString GetApplDataCommonFolder() { return WithSlash(GetSpecialFolder(CSIDL_COMMON_APPDATA)); }
QString GetApplDataLocalFolder() { return WithSlash(GetSpecialFolder(CSIDL_LOCAL_APPDATA)); }
QString GetProgramFilesFolder() { return WithSlash(GetSpecialFolder(CSIDL_PROGRAM_FILES)); }
QString GetProgramCommonFolder() { return WithSlash(GetSpecialFolder(CSIDL_PROGRAM_FILES_COMMON)); }
QString GetDocumentCommonFolder() { return WithSlash(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS)); }
QString GetWindowsUserName() { return Platform::LoginName(); }
uint64_t GetTotalPhysicalMemory() { return Platform::TotalPhysicalMemory(); }
uint64_t GetAvailPhysicalMemory() { return Platform::AvailPhysicalMemory(); }
QString GetWindowsVersionName() { return Platform::SystemVersionName(); }
}
