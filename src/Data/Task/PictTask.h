#pragma once
// One picture on its way out to an exchange folder and back: rendered with
// its corrections and crop frame into a JPEG file, edited by some other
// program, read back into its container with the baked-in corrections
// neutralised. Also the start of an external program, which the exports and
// the order run use.
#include "Data/SelPict.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include "QLib/QLib4/Graphic/QLib4GraphicTask.h"
#include <QStringList>
#include <memory>

class TQLICCProfile;

// Starts a program without waiting for it; the arguments are a finished
// vector, never a command line for a shell.
class TExecuteTask : public TQLCustomTask {
public:
    TExecuteTask(TQLTask* AParent, const QString& ACommand, const QStringList& AArguments, const QString& AName);
    const QString& Command() const { return FCommand; }
    const QStringList& Arguments() const { return FArguments; }

protected:
    void DoExecute() override;

private:
    QString FCommand;
    QStringList FArguments;
};

class TPictTask : public TQLTask {
public:
    // AOutputFolder ends with "/".
    TPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder, bool ACorrection, bool AClipping);

    TSelPict* SelPict() const { return FSelPict; }
    const QString& OutputFolder() const { return FOutputFolder; }
    bool Correction() const { return FCorrection; }
    bool Clipping() const { return FClipping; }
    // Output folder + the container's file name with ".jpg" (0042.jpg).
    QString GetExportFileName() const;
    QString GetName() const override { return GetExportFileName(); }

protected:
    TSelPict* FSelPict;
    QString FOutputFolder;
    bool FCorrection;
    bool FClipping;
};

class TExportPictTask : public TPictTask {
public:
    // APoseColorMode false: a pose's grey or sepia tone is left out of the
    // file, for a picture that is read back while its pose keeps applying it.
    TExportPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder, bool ACorrection,
                    bool AClipping, bool APoseColorMode = true);
    ~TExportPictTask() override;

    // Size of the written file; -1 while there is none.
    int32_t DstFileSize() const { return FDstFileSize; }
    // The profile embedded into the file (not owned). Unset: the working
    // space of the picture's list, else sRGB.
    TQLICCProfile* WorkingColorSpace() const { return FWorkingColorSpace; }
    void SetWorkingColorSpace(TQLICCProfile* AValue) { FWorkingColorSpace = AValue; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    void Finish() override;

private:
    QLib4GraphicTask::TQLGraphicSaveJpegTask* FSaveTask = nullptr;
    TQLICCProfile* FWorkingColorSpace = nullptr;
    std::unique_ptr<TQLICCProfile> FsRGB;
    int32_t FDstFileSize = -1;
};

class TImportPictTask : public TPictTask {
public:
    TImportPictTask(TQLTask* AParent, TSelPict* ASelPict, const QString& AOutputFolder, bool ACorrection,
                    bool AClipping, bool AClearMarked);
    bool ClearMarked() const { return FClearMarked; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    void Finish() override;

private:
    void LoadFile();
    void Decode();
    void Store();

    bool FClearMarked;
    std::unique_ptr<QLib4GraphicUtils::TBitmap32> FBitmap;
    std::unique_ptr<TMemoryStream> FStream;
};

namespace PictTask {
// Takes back into APict's own values what an export baked into its pixels:
// the crop frame (AClipping), rotation, and with ACorrection the six values
// and the tone curves of the picture, its list and its pose.
void NeutralizeExported(TSelPict& APict, bool ACorrection, bool AClipping);
}
