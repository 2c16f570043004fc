#pragma once
// Logs: messages with named tags. TQLXMLLog keeps its entries in an XML
// document ("Log" with one "Entry" per message) and rewrites its file after
// every entry. When the file cannot be written the entry stays in memory
// and the failure raises to the caller; places that must not throw write
// through LogNoThrow.
#include "QLib/QLib4/Common/QLib4Types.h"
#include <QDomDocument>
#include <QDomElement>
#include <QString>

// What a log entry is about: its class, and for a tree node its name and path.
struct TQLLogSubject {
    QString ClassName;
    bool IsNode = false;
    QString Name;
    QString Path;
    static TQLLogSubject OfClass(const QString& AClassName) { return TQLLogSubject{AClassName, false, {}, {}}; }
    static TQLLogSubject OfNode(const QString& AClassName, const QString& AName, const QString& APath)
    {
        return TQLLogSubject{AClassName, true, AName, APath};
    }
};

class TQLLog : public IQLLog {
public:
    TQLLog() = default;
    ~TQLLog() override = default;
    TQLLog(const TQLLog&) = delete;
    TQLLog& operator=(const TQLLog&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    int32_t Max() const { return FMax; }
    virtual void SetMax(int32_t AValue);
    bool AddDateTime() const { return FAddDateTime; }
    void SetAddDateTime(bool AValue) { FAddDateTime = AValue; }
    int32_t Count() const { return GetCount(); }

    void Log(const QString& AMessage) override;
    void Log(const QString& AMessage, const TQLLogTagList& ATags) override;
    // Adds ("Class", ...), for a node ("Name", ...) and ("Path", ...), and
    // ("Value", AValue) when given, before ATags.
    void Log(const QString& AMessage, const TQLLogSubject& ASubject, const TQLLogTagList& ATags,
             const QString& AValue = QString());

    virtual void LimitEntries() {}
    virtual void Flush() {}
    virtual int32_t GetCount() const { return 0; }
    virtual QString GetMessage(int32_t) const { return QString(); }
    virtual TQLLogTag GetLogTag(int32_t, const QString&) const { return TQLLogTag(); }
    virtual void Clear() {}

protected:
    virtual void WriteEntry(const QString& AMessage, const TQLLogTagList& ATags) = 0;

private:
    int32_t FMax = 0;
    bool FAddDateTime = true;
    QString FName;
};

// Logs and never throws: a failed write is reported as a warning, the entry
// stays in the log's memory. For destructors, event handlers, the exception
// display and the start-up logs.
void LogNoThrow(TQLLog* ALog, const QString& AMessage, const TQLLogTagList& ATags = TQLLogTagList()) noexcept;

class TQLXMLLog : public TQLLog {
public:
    explicit TQLXMLLog(const QString& AFileName = QString());

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& AValue) { FFileName = AValue; }
    const QString& StyleSheet() const { return FStyleSheet; }
    // Takes the style sheet only when the file exists.
    void SetStyleSheet(const QString& AFileName);

    void LimitEntries() override;
    void Flush() override;
    int32_t GetCount() const override;
    QString GetMessage(int32_t AIndex) const override;
    void Clear() override;

    const QDomDocument& Document() const { return FDoc; }
    // Whether the last write of the file failed, and why. A failed write
    // raises from Flush and Log as well.
    bool WriteFailed() const { return FWriteFailed; }
    const QString& WriteError() const { return FWriteError; }

protected:
    void WriteEntry(const QString& AMessage, const TQLLogTagList& ATags) override;

private:
    QDomDocument FDoc;
    QDomElement FRoot;
    QString FFileName;
    QString FStyleSheet;
    bool FWriteFailed = false;
    QString FWriteError;
};
