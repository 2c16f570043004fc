#pragma once
// Binding the sorted selection into the open project: every picture that
// is not discarded becomes a project picture with its group, pose, turn,
// colour mode, corrections and tone curves, its container moves into the
// project folder and the selection lets go of it. Password-card and partner
// orders are checked first, and the photographer may stop there.
#include "Data/BindNote.h"
#include "Data/InputList.h"
#include "Data/Project.h"
#include "QLib/QLib4/Common/QLib4Task.h"
#include <functional>
#include <vector>

class TInsertSelectListTask : public TQLTask {
public:
    explicit TInsertSelectListTask(TQLTask* AParent = nullptr);

    TInputList* InputList() const { return FInputList; }
    void SetInputList(TInputList* AValue) { FInputList = AValue; }
    TProject* Project() const { return FProject; }
    void SetProject(TProject* AValue) { FProject = AValue; }
    // Binds into AProject: sets it and lets its data tree file the pictures
    // and order the poses.
    void BindProject(TProject* AProject);
    bool UseOnceMore() const { return FUseOnceMore; }
    void SetUseOnceMore(bool AValue) { FUseOnceMore = AValue; }
    TSelPict* LastQRCodeDstPict() const { return FLastQRCodeDstPict; }
    void SetLastQRCodeDstPict(TSelPict* AValue) { FLastQRCodeDstPict = AValue; }

    // Files a project picture into the project's data tree by its group and
    // pose name (with the selection's pose list), and orders the poses of
    // the project's groups like a pose list (nullptr: the partner order's
    // own order). The project's data tree answers both.
    // The filing answers what it changed, so that a picture whose task fails
    // later is taken out of the tree again.
    std::function<TProject::TFiling(TSelPict* APict, TPoseList* APoseList)> OnFileSelPict;
    std::function<void(TPoseList* APoseList)> OnSortPoses;

    TProject::TFiling FileSelPict(TSelPict* APict);

    // A picture whose container is now linked into the project; the
    // selection lets go of it only once the project file lists it.
    // ACopied: its copy waits under its scratch name for the commit.
    void NoteBound(int32_t ASrcID, int32_t ADstID, bool ACopied) { FBound.push_back({ASrcID, ADstID, ACopied}); }
    // A bound picture taken back before the commit stays the selection's.
    void ForgetBound(int32_t ADstID);
    // A container came into the project folder as a copy, not as a link.
    void NoteCopied() { FCopied = true; }
    // Before the container of ASrcID is put into the project folder as
    // ADstID: the binding's note names the pair first, so that a start
    // after a kill takes back exactly that copy. Raises when the note
    // cannot be written.
    void NoteTransfer(int32_t ASrcID, int32_t ADstID);
    // APict's container when it is one of the program's own files in the
    // select folder; else empty.
    QString OwnContainer(const TSelPict* APict) const;
    // What the photographer is to be told after the binding: a binding cut
    // off before that could not be finished and was set aside.
    const QString& Told() const { return FTold; }

protected:
    void Open(bool& ASkip) override;
    void Close() override;
    void Finish() override;
    void Cancel() override;

private:
    struct TBoundPair {
        int32_t SrcID;
        int32_t DstID;
        bool Copied = false;   // its copy takes its final name at the commit
    };
    // Puts the bound pictures on disk in an order that a kill at any call
    // cannot lose: the note naming all it will remove, the copies' final
    // names, the project file, the selection file, then the sources and the
    // discarded pictures' containers. A save that fails before the project
    // file lists them takes the binding back, so that memory and disk are as
    // before it. AComplete: the whole selection was bound (discarded
    // pictures go, an empty selection ends). Returns what could not be
    // removed (the note then stays for the next start), empty when all went.
    QString Commit(bool AComplete);
    // Undoes the pictures of ABound in memory and in the project folder
    // after their commit failed.
    void TakeBack(const std::vector<TBoundPair>& ABound);
    QString NoteFile() const;
    QByteArray NoteHead() const;
    // The note goes once all it names is settled: each bound picture's
    // source gone (unless the sources stay), each other copy taken back.
    void DropNoteIfSettled();

    TInputList* FInputList = nullptr;
    TProject* FProject = nullptr;
    bool FUseOnceMore = false;
    TSelPict* FLastQRCodeDstPict = nullptr;
    std::vector<TBoundPair> FBound;
    std::vector<TBoundPair> FTransferred;   // every pair the note names
    std::vector<int32_t> FDiscarded;        // the discarded pictures it names
    bool FCopied = false;
    QStringList FMissing;
    QString FTold;
};

class TInsertSelPictTask : public TQLTask {
public:
    TInsertSelPictTask(TInsertSelectListTask* AParent, TSelPict* ASrcPict);
    TSelPict* SrcPict() const { return FSrcPict; }
    TSelPict* DstPict() const { return FDstPict; }
    TInputList* InputList() const;
    TProject* Project() const;
    QString GetName() const override;
    // Takes the project copy out again: its filings, its container and the
    // picture itself. Also after the task ended, when the binding's commit
    // failed.
    void TakeBack();

protected:
    void Open(bool& ASkip) override;
    void Close() override;

private:
    TInsertSelectListTask* ListTask() const { return static_cast<TInsertSelectListTask*>(Parent()); }
    void DatensatzErzeugen();
    void DateiKopieren();
    void QuelleLoeschen();
    void File(TSelPict* APict);
    void UndoFilings();

    TSelPict* FSrcPict;
    TSelPict* FDstPict = nullptr;
    QString FCopiedFile;   // what this task put into the project folder
    bool FLinked = false;
    bool FBound = false;   // all steps done, the container is the project's
    std::vector<TProject::TFiling> FFilings;
    // The password card re-filed for this picture, with its names before.
    TSelPict* FRefiledQR = nullptr;
    QString FQRGroup, FQRPoseName;
};

namespace InsertSelectListTask {
// The text of the partner check: the codes of APartnerCodes (in order) that
// no QR-code picture carries; empty when every code was photographed.
QString MissingPartnerCodesText(const QStringList& APartnerCodes, const QStringList& APictureCodes);
// Hard-links ASource to ADest where allowed and possible (true), else
// copies it whole to ADest's scratch name (false), which PlaceTransferred
// turns into ADest. A failed copy leaves no partial destination, and a file
// already at ADest is never replaced. What it made is on the disk only
// after SyncTransferred.
bool TransferFile(const QString& ASource, const QString& ADest, bool AMove);
// Gives the copy TransferFile made for ADest its final name; raises when
// something has that name meanwhile.
void PlaceTransferred(const QString& ADest);
// Puts the containers TransferFile made in AFolder on the disk, with their
// names; ACopied: some were copied, not linked. Raises EWriteError.
void SyncTransferred(const QString& AFolder, bool ACopied);
// Puts the name of the note ANote (written and synced whole) on the disk.
// Raises EWriteError.
void SyncNote(const QString& ANote);
// The note a binding leaves in the select folder while its pictures are in
// both places (Data/BindNote.h).
inline constexpr const char* BindNoteName = BindNote::FileName;
// Ends a binding that was cut off, from its note and nothing else: a
// picture the project lists lets go of its source once the project holds
// the same bytes, the copy of one it does not list goes back (whatever its
// bytes while its source is listed whole), and once the binding held the
// discarded pictures it names go. AProject may be closed or another
// project: the note's project file is read then, never opened. AList is
// the selection as read; while its file exists but could not be read the
// note waits. The note stays while something it names cannot be settled;
// a note that names nothing goes. A note whose project file is gone or
// cannot be read is set aside untouched; the text for the photographer is
// returned, empty otherwise.
QString FinishCutBinding(TInputList* AList, const TProject* AProject);
}
