#pragma once
// The round trip of pictures through an external editor, as an export
// template describes it: render the chosen pictures into the exchange
// folder, start the editing program, wait for the photographer's "Weiter",
// read the edited files back.
#include "Data/Task/PictTask.h"
#include "Settings/ExportTemplate.h"

class TExportTask : public TQLTask {
public:
    // Raises at once when the template is not valid or nothing is chosen.
    TExportTask(TSelPictList* ASelPictList, TExportTemplate* AExportTemplate);
    ~TExportTask() override;

    TSelPictList* SelPictList() const { return FSelPictList; }
    TExportTemplate* ExportTemplate() const { return FExportTemplate; }
    // The output folder, ending with "/".
    const QString& OutputFolder() const { return FOutputFolder; }
    // The profile embedded into the exported files (not owned); unset: the
    // working space of the picture list, else sRGB.
    void SetWorkingColorSpace(TQLICCProfile* AValue);
    // The chosen pictures in list order.
    const std::vector<TSelPict*>& Picts() const { return FPicts; }
    // Files under the export names that are there already: the folder is
    // the photographer's, so they are overwritten only with SetOverwrite.
    QStringList ExistingFiles() const;
    void SetOverwrite(bool AValue) { FOverwrite = AValue; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;

private:
    TExportPictTask* AddExport(TQLTask* AParent, TSelPict* APict);
    TImportPictTask* AddImport(TQLTask* AParent, TSelPict* APict);
    TExecuteTask* AddExecute(TQLTask* AParent, const QStringList& AFiles);
    void AddWait(TQLTask* AParent, const QString& ATitle, const QString& AText);
    QString FileName(TSelPict* APict) const;
    bool ReadBackFailed() const;

    TSelPictList* FSelPictList;
    TExportTemplate* FExportTemplate;
    QString FOutputFolder;
    std::vector<TSelPict*> FPicts;
    std::vector<TExportPictTask*> FExports;
    std::vector<TImportPictTask*> FImports;
    bool FCorrection = false;
    bool FClipping = false;
    bool FOverwrite = false;
    QStringList FFoundAtOpen;
};

namespace ExportTask {
// The argument vector of the editor: AParameter split once; an argument
// that is just the file marker (letter case ignored) becomes one argument
// per file, a marker inside a longer argument is replaced there by the
// files joined with blanks.
QStringList ExecuteArguments(const QString& AParameter, const QStringList& AFiles);

// The wait step's markup: the title over the text.
QString WaitMessage(const QString& ATitle, const QString& AText);
// The texts of the wait steps; the folder or file name is escaped.
QString TextAllStarted(const QString& AFolder);   // the program was started before the rest
QString TextAllNow(const QString& AFolder);       // the program was started on them
QString TextAllOwn(const QString& AFolder);       // no program
QString TextOne(const QString& AFileName);
}
