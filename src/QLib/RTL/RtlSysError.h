#pragma once
// The system's error texts in German. The C library and Qt word them in the
// process's language, which on most systems is not the photographer's;
// every message that passes on a system error goes through here.
#include <QString>

// The German text of an errno value, without a closing full stop; a number
// the table does not know keeps the C library's words in brackets.
QString SysErrorMessage(int AErrno);

// A system error as Qt or the C library worded it (QFile::errorString(),
// strerror()) in German; any other text is returned as it is.
QString SysErrorText(const QString& AText);
