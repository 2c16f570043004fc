#pragma once
// Templates: named sets of choices the photographer saves once and picks
// again (how an order leaves the machine, the presets of a picture export).
// A list always yields a default template, creating one when it is empty.
#include "QLib/QLib4/Common/QLib4Classes.h"
#include <QString>
#include <QStringList>

namespace QLib4IMAPIHandler {
class TQLIMAPIHandler;
}

// What templates take from the running program: the default folders (each
// ending in "/") and the disc recorders. The application object installs
// itself; until then a default answers with empty folders and no recorder.
class ITemplateEnvironment {
public:
    virtual ~ITemplateEnvironment() = default;
    virtual QString DefaultCDOrderPath() const = 0;     // base folder + "CD-Brennen/"
    virtual QString DefaultPDFArchivPath() const = 0;   // base folder + "PDF-Archiv/"
    virtual QString DefaultExportPath() const = 0;      // base folder + "Export/"
    // nullptr when the computer has no usable disc recorder.
    virtual QLib4IMAPIHandler::TQLIMAPIHandler* IMAPIHandler() const = 0;
    // False while the disc recorders have not been looked for yet: a missing
    // handler then says nothing about the machine.
    virtual bool RecordersKnown() const { return true; }
};

// The installed environment or the default; never nullptr.
ITemplateEnvironment& TemplateEnvironment();
// Installs AEnvironment (nullptr: the default again); returns the one before.
ITemplateEnvironment* SetTemplateEnvironment(ITemplateEnvironment* AEnvironment);

namespace Template {
// The enumeration texts of the template files: a value is written as its
// text; reading compares without regard to case and takes the first value
// for a text that matches none.
QString EnumText(const QStringList& ATexts, int AValue);
int EnumValue(const QStringList& ATexts, const QString& AText);
}

class TTemplate : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TTemplate)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    TTemplate();

    bool IsDefault() const { return FIsDefault; }
    // True makes this the only default of its list; false clears this
    // template's flag. Without a list nothing happens.
    void SetIsDefault(bool AValue);
    // The texts of the last validity check.
    const QString& ErrorMsg() const { return FErrorMsg; }
    bool IsValid() { return GetIsValid(); }

    void Load(QLib4Classes::TQLReader& AReader) override;
    void Save(QLib4Classes::TQLWriter& AWriter) override;

protected:
    virtual bool GetIsValid();
    bool FIsDefault = false;
    QString FErrorMsg;
};

class TTemplateList : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TTemplateList)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    static const QLib4Classes::TQLClass* GetChildClass() { return TTemplate::StaticClass(); }

    TTemplate* GetTemplate(int AIndex) { return static_cast<TTemplate*>(Items(AIndex)); }
    // The first template flagged as default; the first template when none
    // is (it then becomes the default); a new one when the list is empty.
    TTemplate* DefaultTemplate();

    void Load(QLib4Classes::TQLReader& AReader) override;
};

namespace Template {
// Registers the template list classes (and so their templates).
void RegisterClasses();
}
