#pragma once
// Small types shared by the whole generation-4 library: the kinds of special
// folder, the tags of a log entry and the logging interface.
#include <QList>
#include <QString>
#include <typeinfo>

// The kinds of special folder that the application base resolves.
enum TQLApplFolderTyp {
    ftNone,
    ftApplDataCurrent,
    ftApplDataCommon,
    ftApplDataLocal,
    ftProgramFiles,
    ftProgramCurrent,
    ftProgramCommon,
    ftDocumentCommon,
};

struct TQLLogTag {
    QString Tag;
    QString Value;
    bool operator==(const TQLLogTag&) const = default;
};
using TQLLogTagList = QList<TQLLogTag>;

// Where checks and start-up steps report what they find.
class IQLLog {
public:
    virtual ~IQLLog() = default;
    virtual void Log(const QString& AMessage) = 0;
    virtual void Log(const QString& AMessage, const TQLLogTagList& ATags) = 0;
};

TQLLogTag MakeLogTag(const QString& ATag, const QString& AValue);

// The bare class name of a type ("TSettingUserData", without namespaces),
// as a log entry names the class of its subject.
QString ClassNameOf(const std::type_info& AType);
