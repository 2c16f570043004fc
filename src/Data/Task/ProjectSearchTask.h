#pragma once
// The scan of the project administration: a file-list task over the
// project folders creates one TProjectCompareTask per project file; each
// reads its project and tests it against the criterion in the list task's
// Data (a TProjectCompare*, or nothing for "every project"), then reports
// pmCustom so that the window can add a row while the scan goes on. A file
// that cannot be read fails only its own task: the scan lists the rest.
#include "QLib/QLib4/Common/QLib4TaskFiles.h"
#include "QLib/RTL/RtlDateTime.h"
#include <QString>
#include <memory>

class TProject;

// All texts are compared as "contains", without regard to case.
class TProjectCompare {
public:
    virtual ~TProjectCompare() = default;
    virtual bool Compare(TProject* AProject);
};

// One text looked for in name, address, telephone, fax and e-mail.
class TProjectTextCompare : public TProjectCompare {
public:
    const QString& Text() const { return FText; }
    void SetText(const QString& AValue) { FText = AValue; }
    bool Compare(TProject* AProject) override;

private:
    QString FText;
};

// One text per field; an empty one accepts any value, all must match.
class TProjectParameterCompare : public TProjectCompare {
public:
    QString PreferKdID, Fax, Tel, Ort, PLZ, Strasse, Name1, EMail, TaschenNr, Name2;
    bool Compare(TProject* AProject) override;
};

// The deletion limit: a project dates from 1 January of its number's year
// plus seven days per week of its number (whole 7-day steps, not calendar
// weeks), and is listed when the limit lies after that date.
class TProjectDateCompare : public TProjectCompare {
public:
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime AValue) { FDate = AValue; }
    bool Compare(TProject* AProject) override;
    // The date a project number stands for; false when it does not parse.
    static bool ProjectDate(const QString& ANr, TDateTime& ADate);

private:
    TDateTime FDate = 0;
};

class TProjectCompareTask : public TQLFileTask {
public:
    TProjectCompareTask(TQLTask* AParent, const QString& ASrcFileName, const QString& ADstFileName);
    ~TProjectCompareTask() override;
    bool CompareResult() const { return FCompareResult; }
    // The project read, while the task runs (the pmCustom report).
    TProject* Project() const { return FProject.get(); }

protected:
    void Open(bool& ASkip) override;
    void ExecuteChildren() override;
    void Close() override;

private:
    bool FCompareResult = false;
    std::unique_ptr<TProject> FProject;
};
