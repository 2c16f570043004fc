#pragma once
// The selection: camera pictures added but not yet bound into the project.
// Besides its pictures it keeps the selection's base correction, its group
// names, one pose list per kind of order, nine jump marks, the jump
// histories and the view mode of the selection page. While a selection is
// open it lives in "Select.dat" in the select folder; its groups, base
// correction and pose lists also go into the project folder as
// "BaseDataEx.dat", so that the next selection of that project starts with
// them.
#include "Data/SelPict.h"
#include <array>
#include <functional>
#include <memory>

namespace InputListImport {
class TInputListImport;
}

enum class TViewMode : uint8_t { vmOne = 0, vmTwo = 1, vmThree = 2 };

class TInputList : public TSelPictList {
public:
    static constexpr int16_t ClassID = QSClassID::TInputList;
    static constexpr uint8_t Version = 7;
    static constexpr int MarkCount = 9;
    static constexpr int HistoryCount = 31;
    using TInputState = SelConst::TInputState;

    TInputList();
    ~TInputList() override;
    QString ClassName() const override { return QStringLiteral("TInputList"); }

    // What the list needs of the open project; unset means no project.
    std::function<QString()> OnProjectPath;         // its folder, ending in "/"
    std::function<bool()> OnProjectLabCorrection;   // the lab corrects its pictures
    std::function<void()> OnSaveUserData;           // save the user-data settings

    TCorrection* Correction() const { return FCorrection.get(); }
    TStringList* ActiveHelpLines() const { return FActiveHelpLines.get(); }
    TStringList* GroupList() const { return FGroupList.get(); }
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t AValue) { FGroupIndex = AValue; }
    TPoseList* StandardPoseList() const { return FPoseList.get(); }
    TPoseList* OnlineShopPoseList() const { return FOnlineShopPoseList.get(); }
    TPoseList* BilduploadPoseList() const { return FBilduploadPoseList.get(); }
    TInputState State() const { return FState; }
    // No pictures means no selection; no selection clears the list. Either
    // way "Select.dat" follows.
    void SetState(TInputState AValue);
    const QString& RefFileName() const { return FRefFileName; }
    void SetRefFileName(const QString& AValue) { FRefFileName = AValue; }
    const QString& CurrentPrjNr() const { return FCurrentPrjNr; }
    int32_t CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(int32_t AValue) { FCurrentIndex = AValue; }
    int32_t CurrentID() const;
    TViewMode ViewMode() const { return FViewMode; }
    void SetViewMode(TViewMode AValue);
    bool ViewReference() const { return FViewReference; }
    void SetViewReference(bool AValue);
    bool ObsoletAutoImport() const { return FObsoletAutoImport; }
    void SetObsoletAutoImport(bool AValue) { FObsoletAutoImport = AValue; }
    QString FileName() const;
    // Pictures are being added from a folder or files; their progress runs
    // the event loop. Another source (the hot folder) waits meanwhile, so
    // that no card of its own comes between the pictures of one add.
    bool AddInProcess() const { return FAddCount > 0; }
    void BeginAdd() { ++FAddCount; }
    void EndAdd() { --FAddCount; }

    // --- the background import of the registered pictures
    void StartImportSelPict();
    // Moves the pictures at ASelIndex - 1, ASelIndex and ASelIndex + 1 to the
    // head of the queue (starting a run first when none exists).
    void PreferImportSelPict(int32_t ASelIndex);
    void AbortImportSelPict();
    bool ImportSelPictInProcess() const;
    int32_t ImportSelPictCount() const;
    // Its settings: what it asks of the program and its retry values.
    InputListImport::TInputListImport& ImportSelPict() const { return *FImport; }
    // Fired on the main thread: run started (the list), one picture ended
    // (the picture; nullptr once all are done), run ended (the list).
    std::function<void(TInputList*)> OnImportSelPictStart;
    std::function<void(TSelPict*)> OnImportSelPictProgress;
    std::function<void(TInputList*)> OnImportSelPictEnd;
    // Any picture of the list changed (its Change); main thread only.
    std::function<void(TSelPict*)> OnChange;
    void PictChanged(TSelPict* APict) override
    {
        if (OnChange)
            OnChange(APict);
    }

    // --- the selection
    // Writes "Select.dat", or without a selection deletes it and its
    // backups; does nothing while the list was neither read from the file
    // nor given a state, so a start that failed before reading it keeps the
    // photographer's selection.
    void ResetSelectFile();
    bool Loaded() const { return FLoaded; }
    // Reads the selection the last run left in "Select.dat"; when that file
    // cannot be read whole (nothing may follow its data), the newest of its
    // backups that can. Returns the name read. When none can be read, the
    // error of the file passes on and the list is empty in memory only and
    // not loaded: the folder, its containers and every backup stay as they
    // are.
    QString ReadSelectFile();
    // Empties the list in memory, never on disk, and leaves it not loaded.
    void Forget();
    // The photographer let the whole selection go: the containers of its
    // pictures go by their names, then the selection file. Containers the
    // list does not name stay.
    void Discard();
    // APict's container when it is one of the program's own files in the
    // select folder; else empty (a picture not yet imported names the
    // camera's own file).
    QString OwnContainer(const TSelPict* APict) const;
    // The containers of the select folder that no picture of the list
    // names, by file name.
    QStringList UnlistedContainers() const;
    // What the photographer is told of them; empty when there are none.
    QString UnlistedText() const;
    // Once the list is the word on its folder (read whole, or no selection
    // at all): the containers it does not name move whole into the folder's
    // unplaced subfolder; what she is told of them, empty when none.
    QString SetAsideUnlisted();
    void NewProject(const QString& AProjectNr);
    void NewSelection(const TStringList* AGroupList);
    void ResetPoseList();
    // A file that cannot be read whole changes nothing of the list: it is
    // set aside under a name of its own (not written over later), and the
    // error names both.
    bool ReadBaseData(const QString& APath);
    void WriteBaseData(const QString& APath) const;
    using TQSRoot::SetVeskImportData;
    // Groups and poses from the partner's picture folders .../<group>/<pose>/file.
    void SetVeskImportData();
    int CheckOut() const;
    void DeleteUnusedGroups();
    void DeleteUnusedPosen();

    // --- marks 1..9 and jump histories (0 = newest)
    int32_t GetMarkierung(int AIndex) const;
    void SetMarkierung(int AIndex, int32_t AID);
    int GetMarkByID(int32_t AID) const;
    void AddJumpHistory(int32_t AID);
    int32_t JumpBackward();
    int32_t JumpVorward();
    int32_t GetBackwardHistory(int AIndex) const { return FBackwardHistory[size_t(AIndex)]; }
    int32_t GetForwardHistory(int AIndex) const { return FForwardHistory[size_t(AIndex)]; }
    int BackwardHistoryCount() const { return LeadingCount(FBackwardHistory); }
    int VorwardHistoryCount() const { return LeadingCount(FForwardHistory); }

    // --- picture list
    QString GetPath() const override { return ProgramState().SelectPath(); }
    bool IsInputList() const override { return true; }
    // The pose list of the order kind; nullptr for order forms.
    TPoseList* PoseList() const override;
    const TCorrection* ListCorrection() const override { return FCorrection.get(); }
    // In memory only: nothing in the select folder goes because the list
    // no longer names it.
    void Clear() override;

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    using THistory = std::array<int32_t, HistoryCount>;
    static int LeadingCount(const THistory& AHistory);
    void ClearMarks();
    // A selection begins while the file the start could not read still
    // holds the place: it and its backups move to names of their own first.
    void SetAsideUnread() const;
    // Reads the list from AFile, which must hold nothing after its data.
    void ReadWhole(const QString& AFile);
    void ReadPoseList(QLClasses::TQLReader& AReader, TPoseList& AList);
    QString ProjectPath() const { return OnProjectPath ? OnProjectPath() : QString(); }
    bool ProjectLabCorrection() const { return OnProjectLabCorrection && OnProjectLabCorrection(); }

    std::unique_ptr<TCorrection> FCorrection;
    std::unique_ptr<TStringList> FActiveHelpLines;
    std::unique_ptr<TStringList> FGroupList;
    int32_t FGroupIndex = -1;
    std::unique_ptr<TPoseList> FPoseList;
    std::unique_ptr<TPoseList> FOnlineShopPoseList;
    std::unique_ptr<TPoseList> FBilduploadPoseList;
    TInputState FState = TInputState::is_None;
    QString FRefFileName;
    int32_t FNewPictID = 0;
    QString FCurrentPrjNr;
    int32_t FCurrentIndex = -1;
    TViewMode FViewMode = TViewMode::vmThree;
    bool FViewReference = false;
    std::array<int32_t, MarkCount> FMarkierung{};
    THistory FForwardHistory{};
    THistory FBackwardHistory{};
    bool FObsoletAutoImport = false;
    int32_t FAddCount = 0;
    bool FLoaded = false;
    uint8_t FReadVersion = 0;   // of the last read
    // A torn base-data file that could not be set aside: no save goes over it.
    mutable QString FUnreadBaseData;
    std::unique_ptr<InputListImport::TInputListImport> FImport;
};

namespace InputList {
inline constexpr const char* SelectFileName = "Select.dat";
inline constexpr const char* BaseDataFileName = "BaseDataEx.dat";
inline constexpr const char* OldBaseDataFileName = "BaseData.dat";
inline constexpr const char* DefaultPoseListFileName = "Settings.Fotavex.PosenList.Default.dat";
// Registers TInputList; part of the start-up registration.
void RegisterClasses();
}
