#pragma once
// The program's base folders on this system. Every folder is an XDG folder
// found through QStandardPaths; the environment variable FOTAVEX_ROOT, when
// set, moves all of them below one folder so that tests and the demo never
// touch the user's real folders.
#include <QString>

namespace Platform {
enum class TBaseFolder {
    UserSettings,      // roaming application data: XDG config home
    LocalData,         // local application data: XDG data home
    CommonData,        // data shared by all users of the program: XDG data home (no
                       // folder writable by every user exists on a Linux desktop)
    ProgramFiles,      // the folder the program folder lies in
    ProgramCommon,     // read-only data installed with the program: the last XDG data dir
    CommonDocuments,   // documents: XDG documents folder
    Runtime,           // sockets and locks: XDG runtime dir
};

// The name of the environment variable that moves every base folder.
inline constexpr const char* RootVariable = "FOTAVEX_ROOT";
// FOTAVEX_ROOT as an absolute folder with a trailing '/', empty when unset.
QString RootOverride();

// The folder with a trailing '/', empty when the system has none.
QString BaseFolder(TBaseFolder AKind);
// The folder of the running program file with a trailing '/'.
QString ProgramFolder();
// The running program file.
QString ProgramFile();
}
