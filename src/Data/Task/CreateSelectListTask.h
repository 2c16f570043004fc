#pragma once
// Putting camera files into the selection. In the foreground every picture
// is imported at once (read, checked, scanned for its card, stored) under a
// progress dialog, and the hot folder does the same one file at a time; with
// the background import the files are only registered and wait for it.
#include "Data/InputList.h"
#include "Data/Task/ImportSelPictTask.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include <QStringList>
#include <functional>
#include <memory>

class TQLICCProfile;
class TQSRoot;

namespace CreateSelectListTask {
// Whether a file is a picture the adding takes (".bmp", ".jpg", ".jpeg" in
// any letter case).
bool IsPictureFile(const QString& AFileName);
// Plays the card sound without waiting; a silent machine does nothing.
using TCardSoundEvent = std::function<void()>;
}

class TCreateSelectListTask : public TQLTask {
public:
    explicit TCreateSelectListTask(TQLTask* AParent = nullptr);
    ~TCreateSelectListTask() override;

    const QStringList& SrcFileList() const { return FSrcFileList; }
    void SetSrcFileList(const QStringList& AValue) { FSrcFileList = AValue; }
    // The working colour space the pictures are converted into (not owned).
    TQLICCProfile* ColorSpace() const { return FColorSpace; }
    void SetColorSpace(TQLICCProfile* AValue) { FColorSpace = AValue; }
    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    // The open project (its cards and its barcode data); nullptr: none.
    TQSRoot* Project() const { return FProject; }
    void SetProject(TQSRoot* AValue) { FProject = AValue; }
    // The code the next picture of the input list takes from the card
    // before it (the same rule as every link pass); empty for none.
    QString LastBarcodeID() const;
    TStringList* BarcodeGroupList() const { return FBarcodeGroupList.get(); }
    bool HotfolderMode() const { return FHotfolderMode; }
    void SetHotfolderMode(bool AValue) { FHotfolderMode = AValue; }
    // Given to every picture that is no card (a pose of the input list's pose list).
    TPose* DefaultPose() const { return FDefaultPose; }
    void SetDefaultPose(TPose* AValue) { FDefaultPose = AValue; }
    // The picture of the input list that the file is read into again, in
    // place of a new one: the same shot, written anew by its tool. It keeps
    // its number and what the photographer gave it; a failed reading
    // leaves it as it was.
    TSelPict* RereadPict() const { return FRereadPict; }
    void SetRereadPict(TSelPict* AValue) { FRereadPict = AValue; }
    const CreateSelectListTask::TCardSoundEvent& OnCardSound() const { return FOnCardSound; }
    void SetOnCardSound(CreateSelectListTask::TCardSoundEvent AValue) { FOnCardSound = std::move(AValue); }
    // The import log of this adding; empty: none.
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& AValue) { FLogFileName = AValue; }
    // How often a picture file is tried while the camera still writes it.
    const ImportSelPictTask::TImportRetry& Retry() const { return FRetry; }
    void SetRetry(const ImportSelPictTask::TImportRetry& AValue) { FRetry = AValue; }
    // The notes of the pictures imported all the same, in file order: they
    // belong in the adding's error list beside the pictures that failed.
    QStringList Warnings() const;

protected:
    void Open(bool& ASkip) override;
    void Close() override;

private:
    QStringList FSrcFileList;
    TQLICCProfile* FColorSpace = nullptr;
    TInputList* FInputList = nullptr;
    TQSRoot* FProject = nullptr;
    bool FObsoletAutoImport = false;
    std::unique_ptr<TStringList> FBarcodeGroupList;
    bool FHotfolderMode = false;
    TPose* FDefaultPose = nullptr;
    TSelPict* FRereadPict = nullptr;
    CreateSelectListTask::TCardSoundEvent FOnCardSound;
    QString FLogFileName;
    ImportSelPictTask::TImportRetry FRetry{11, 100};
};

class TCreateSelPictTask : public TQLTask {
public:
    // Alone (without a list task as parent) the picture goes into AProject
    // (the open project) in its working colour space.
    TCreateSelPictTask(TQLTask* AParent, const QString& ASourceFilename, TSelPictList* AProject = nullptr);
    ~TCreateSelPictTask() override;

    TSelPict* SelPict() const { return FSelPict; }
    const QString& SourceFilename() const { return FSourceFilename; }
    // Those of the list task; nullptr without one.
    TInputList* InputList() const;
    TQSRoot* Project() const;
    // Those of the picture's import (TImportSelPictTask::Warnings).
    const QStringList& Warnings() const { return FWarnings; }

protected:
    void Open(bool& ASkip) override;
    void Finish() override;
    void Cancel() override;
    void Close() override;

private:
    TCreateSelectListTask* ListTask() const;
    // AGiven: the photographer gave the picture its card state while it was read.
    void LinkCard(const ImportSelPictTask::TImportSelPictTask& AImport, bool AGiven);

    QString FSourceFilename;
    TSelPictList* FOwnProject = nullptr;
    TSelPictList* FTarget = nullptr;
    TSelPict* FSelPict = nullptr;
    // Read into a picture that was there before.
    bool FReread = false;
    QImage FPreview;
    QStringList FWarnings;
};

class TCreateSelectListTask2 : public TQLTask {
public:
    explicit TCreateSelectListTask2(TQLTask* AParent = nullptr);

    const QStringList& SrcFileList() const { return FSrcFileList; }
    void SetSrcFileList(const QStringList& AValue) { FSrcFileList = AValue; }
    TQLICCProfile* ColorSpace() const { return FColorSpace; }
    void SetColorSpace(TQLICCProfile* AValue) { FColorSpace = AValue; }
    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    TQSRoot* Project() const { return FProject; }
    void SetProject(TQSRoot* AValue) { FProject = AValue; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;

private:
    QStringList FSrcFileList;
    TQLICCProfile* FColorSpace = nullptr;
    TInputList* FInputList = nullptr;
    TQSRoot* FProject = nullptr;
    bool FObsoletAutoImport = false;
};

class TCreateSelPictTask2 : public TQLTask {
public:
    TCreateSelPictTask2(TQLTask* AParent, const QString& ASourceFilename);
    TSelPict* SelPict() const { return FSelPict; }
    TInputList* InputList() const;
    TQSRoot* Project() const;

protected:
    void Open(bool& ASkip) override;
    void Finish() override;

private:
    QString FSourceFilename;
    TSelPict* FSelPict = nullptr;
};
