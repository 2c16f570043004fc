#pragma once
// The open project: one job at one institution. It numbers itself, keeps
// its file in a folder per year, week and counter below the data folder,
// creates, opens, saves and closes itself together with the product data of
// its order kind, and keeps a protocol of dated events.
#include "Data/SelPict.h"
#include <functional>
#include <memory>

using SelConst::TPrjState;

class TProject : public TSelPictList {
public:
    static constexpr int16_t ClassID = QSClassID::TProject;
    static constexpr uint8_t Version = 2;

    TProject();
    ~TProject() override;
    QString ClassName() const override { return QStringLiteral("TProject"); }

    // What the project asks of the program; the application fills them.
    std::function<QString()> OnNewPrjNr;                        // a new project number
    std::function<void(const QString& ANr)> OnNewOrderProcess;   // the order list starts the number over
    std::function<void(const QString& ANr)> OnActivateOrder;     // the order list activates the number
    std::function<bool(uint32_t& AColor)> OnFirstLayoutColor;   // the lab's first named colour, if any
    std::function<void(const QString& AText)> OnDamagedFile;     // tells the photographer about a damaged file

    const QString& Nr() const { return FNr; }
    void SetNr(const QString& AValue) { FNr = AValue; }
    TPrjState State() const { return FState; }
    void SetState(TPrjState AValue) { FState = AValue; }
    bool IsOpen() const { return FState != TPrjState::ps_None; }
    TStringList* ErrorList() const { return FErrorList.get(); }
    TStringList* Protocol() const { return FProtocol.get(); }
    const QString& CDProvidePaths() const { return FCDProvidePaths; }
    bool ShowPoseIsProductAvailable() const { return FShowPoseIsProductAvailable; }
    void SetShowPoseIsProductAvailable(bool AValue) { FShowPoseIsProductAvailable = AValue; }

    // Paths of a number: empty unless it is ten ASCII digits.
    QString GetFilePath(const QString& ANr) const;
    QString GetFileName(const QString& ANr) const;
    static QString GetFormatedNr(const QString& ANr);
    QString FilePath() const { return GetFilePath(FNr); }
    QString FileName() const { return GetFileName(FNr); }
    QString FormatedNr() const { return GetFormatedNr(FNr); }
    // The data folder + "Project/".
    QString GetPath() const override;
    QString PictFolder(SelConst::TSelPictState AState) const override;
    // The user-data product file of an order kind; empty for order forms.
    static QString ProdDataFileName(TOrderKind AKind);

    // A failure leaves the project cleared and passes on.
    void New(const QString& ANr = QString());
    // Refuses a number that is not ten digits, a file that cannot be read,
    // one that holds no number and one that holds another number. Nothing
    // in the folder goes on the word of the file. A file with other bytes
    // than zeros after its data opens, is named by OnDamagedFile at every
    // open that finds it so, and every container stays where it is. A
    // whole file that names fewer pictures than its folder holds containers
    // opens, and the containers it does not name move whole into the
    // folder's unplaced subfolder, named by OnDamagedFile once. Only a
    // whole file naming every container finishes the releases that
    // containers set aside record.
    void Open(const QString& ANr);
    // Reads the project from AFileName the way every reader does that writes
    // the file back or acts on its list. Returns the number of bytes after
    // the project's data other than zeros (slack of a copy, padding); 0 when
    // the file was read whole.
    int64_t ReadProjectFile(const QString& AFileName);
    // What is wrong with the project file just read from AFileName
    // (AStrayBytes from ReadProjectFile): bytes after its data, no number.
    // Empty when it was read whole; only then may it be written back.
    QString FileDamageText(const QString& AFileName, int64_t AStrayBytes) const;
    // FileDamageText, and containers in the file's folder that it does not
    // name. Empty when nothing is wrong.
    QString DamageText(const QString& AFileName, int64_t AStrayBytes) const;
    // The containers of AFolder (names of the program's own form) whose
    // pictures this project does not name.
    QStringList UnlistedContainers(const QString& AFolder) const;
    // A copy of a damaged project file as it was found, for the photographer.
    static QString KeptCopyName(const QString& AProjectFile) { return AProjectFile + QStringLiteral(".defekt"); }
    // Where the file as found now is kept: the kept copy that holds the same
    // bytes, else the first free name of the form ".defekt", ".defekt2", …
    static QString KeptCopyFor(const QString& AProjectFile);
    // Copies AFileName as found to AKeptName unless that exists already;
    // true when the copy was made now.
    static bool KeepCopy(const QString& AFileName, const QString& AKeptName);
    static QString DamagedText(const QString& AFileName, int64_t AStrayBytes);
    // A picture let go (deleted on the check page): its container is set
    // aside under AsideName, the record of the release, and goes by that
    // name once the project file without the picture is on the disk.
    void RemoveContainer(const QString& AFile) override;
    // The name a container is set aside under until the project file that
    // no longer lists its picture is on disk.
    static QString AsideName(const QString& AContainer) { return AContainer + QStringLiteral(".del"); }
    // The name a container is copied under until it is complete on the disk.
    static QString ScratchName(const QString& AContainer) { return AContainer + QStringLiteral(".tmp"); }
    // Writes the project and its product data, then clears it. When writing
    // fails the project stays open and unchanged and the error passes on, so
    // the user can retry; with ADropOnFailure (the final shut-down) it is
    // cleared all the same before the error passes on.
    void Close(bool ADropOnFailure = false);
    // Writes the project and its product data; the project stays open.
    void AutoSave();
    void Clear() override;

    // What one filing changed in the data tree, so that it can be taken back.
    struct TFiling {
        TDataObject* Person = nullptr;
        TDataObject* NewPose = nullptr;    // made for the picture
        int PoseExchangedAt = -1;          // where the new pose was put, -1: left last
        TDataObject* NewGroup = nullptr;   // made for the picture
    };
    // Files an imported picture under its group and pose as a new person,
    // with the person's data from the partner's cards or the barcode project.
    TFiling MakeDataObjectsFromSelPict(TSelPict* ASelPict, const TPoseList* APoseList);
    // The same under the given group and pose names.
    TFiling MakeDataObjectsFromSelPict(TSelPict* ASelPict, const QString& AGroup, const QString& APoseName,
                                       const TPoseList* APoseList);
    // Takes a filing back; filings are taken back in the reverse order they
    // were made, before anything else changes the tree.
    void UndoFiling(const TFiling& AFiling);
    // Turns each Quorra set into ordinary compilations, one per pose and
    // surface, ordered for the poses of that name wherever the set is.
    void MakeQuorra();
    // In every group the first pose "Gruppe" becomes the last, "Gruppenbild".
    void SortVeskImportPosen();
    // In every group the poses of AList first, in its order.
    void SortPosen(const TPoseList* AList);
    // Persons of every pose in the barcode project's order of its persons.
    void BarcodeSort();
    // Checks the order before it is activated; raises with the reason, or
    // EAbort when the user declined to order poses without products.
    void CheckOrder();

    void AddProtocol(const QString& AValue);
    // The date of the last protocol line of that key; 0 when none gives one.
    TDateTime GetLastProtocolDate(const QString& AValue) const;
    void ActivateOrder();

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    void AttachPict(TPict* APict) override;

private:
    void SetupMeta();
    // What the photographer is told of containers set aside at an open.
    QString UnplacedText(const QString& AFileName, int AMoved, const QStringList& AFailed) const;
    void CheckFreistellenOrder(bool ALaborMode);
    void CheckQuorraFreistellenOrder();
    void CheckUploadOrder();
    void WriteFiles();
    // Finishes what the folder's records say after a whole file was read: a
    // container set aside whose picture the file lists comes back, one whose
    // picture it does not list goes. The scratch of a cut-off copy goes in
    // any case.
    void SettleSetAside(bool AFileWhole);
    // Removes the containers let go since the last save, by their names.
    void FinishReleases();

    QString FNr;
    TPrjState FState = TPrjState::ps_None;
    std::unique_ptr<TStringList> FErrorList;
    std::unique_ptr<TStringList> FProtocol;
    QString FCDProvidePaths;
    bool FShowPoseIsProductAvailable = false;
    // Containers let go since the last save: the set-aside name, or the
    // container's own when it could not be set aside.
    QStringList FReleased;
    // The copy of the damaged file as found that is still to be made before
    // the file may be saved over.
    QString FUnkeptDamage;
};

namespace Project {
// Registers TProject; part of the start-up registration.
void RegisterClasses();
}
