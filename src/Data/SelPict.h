#pragma once
// The picture the photographer works on: where its container lies, its
// import state, the group, pose and person slot it is assigned to, its
// rotation, crop frame, corrections, colour mode and sepia tone, and the
// help lines over it. The same picture lives first in the input list and is
// copied into the project when the selection is bound; only in the input
// list does it see a pose and the list's base correction, in the project
// every value it needs is its own.
#include "Data/Clipping.h"
#include "Data/Correction.h"
#include "Data/Pose.h"
#include "Data/QSRoot.h"
#include "Data/SelConst.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBitmapCache.h"
#include "QLib/QLib4/Graphic/QLib4GraphicGradation.h"
#include "QLib/RTL/RtlStreams.h"
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>

class TSelPictList;

class TSelPict : public TPict {
public:
    static constexpr int16_t ClassID = QSClassID::TSelPict;
    static constexpr uint8_t Version = 5;
    using TSelPictState = SelConst::TSelPictState;
    using TSelImportState = SelConst::TSelImportState;
    TSelPict();
    ~TSelPict() override;
    QString ClassName() const override { return QStringLiteral("TSelPict"); }

    // The list this picture belongs to; nullptr outside one.
    TSelPictList* List() const;

    TSelPictState State() const { return FState; }
    void SetState(TSelPictState AValue) { FState = AValue; }
    // Set by the import on pool threads, polled by the main thread.
    TSelImportState SelImportState() const { return TSelImportState(FSelImportState.load(std::memory_order_acquire)); }
    void SetSelImportState(TSelImportState AValue) { FSelImportState.store(uint8_t(AValue), std::memory_order_release); }
    bool Error() const { return FError; }
    const QString& ErrorMsg() const { return FErrorMsg; }
    void SetError(bool AError, const QString& AMsg) { FError = AError; FErrorMsg = AMsg; }
    int16_t AssignClassID() const { return FAssignClassID; }
    int16_t AssignValueID() const { return FAssignValueID; }
    const QString& AssignPath() const { return FAssignPath; }
    const QString& Group() const { return FGroup; }
    void SetGroup(const QString& AValue) { FGroup = AValue; }
    const QString& PoseName() const { return FPoseName; }
    // For a project picture being bound: the pose it is filed under (the
    // project keeps poses in its data tree, so the name is not written).
    void SetPoseName(const QString& AValue) { FPoseName = AValue; }
    bool Cancel() const { return FCancel; }
    // True also drops the pose, the retouch mark and an assigned crop frame.
    void SetCancel(bool AValue);
    int32_t PoseID() const { return FPoseID; }
    // The pose of the input list's current pose list; nullptr elsewhere.
    TPose* Pose() const;
    // Turns the picture by the difference of the pose angles and takes the
    // pose's fine rotation, id and, unless cropped by hand, its crop frame.
    void SetPose(TPose* APose);
    int32_t Angle90() const { return FAngle90; }
    // Brought into 0..35999.
    void SetAngle90(int32_t AValue);
    double AngleOffset() const { return FAngleOffset; }
    void SetAngleOffset(double AValue);
    TClipping* Clipping() const { return FClipping.get(); }
    TCorrection* Correction() const { return FCorrection.get(); }
    TColorMode2 ColorMode() const { return FColorMode; }
    void SetColorMode(TColorMode2 AValue);
    int32_t SepiaMaster() const { return FSepia.Master; }
    void SetSepiaMaster(int32_t AValue);
    int32_t SepiaRed() const { return FSepia.Red; }
    void SetSepiaRed(int32_t AValue);
    int32_t SepiaGreen() const { return FSepia.Green; }
    void SetSepiaGreen(int32_t AValue);
    int32_t SepiaBlue() const { return FSepia.Blue; }
    void SetSepiaBlue(int32_t AValue);
    TStringList* ActiveHelpLines() const { return FActiveHelpLines.get(); }
    bool Retusche() const { return FRetusche; }
    void SetRetusche(bool AValue) { FRetusche = AValue; }
    bool TempSelected() const { return FTempSelected; }
    void SetTempSelected(bool AValue) { FTempSelected = AValue; }
    // The picture on which a card command was given that reached this one
    // on its way to the next card; 0 when the card state is this picture's
    // own. Such a state holds only while no card comes between the two
    // (a picture still being read may turn out to be one). Stored with the
    // input list ("Select.dat"), not with the picture.
    int32_t CardOrigin() const { return FCardOrigin; }
    void SetCardOrigin(int32_t AValue) { FCardOrigin = AValue; }
    // The photographer took a child's assignment away here: the code of the
    // card before goes to no picture after this one until the next card,
    // whatever this picture is given afterwards. Stored with the input list
    // ("Select.dat"), not with the picture.
    bool EndsCode() const { return FEndsCode; }
    void SetEndsCode(bool AValue) { FEndsCode = AValue; }
    // The hot-folder file this picture was read from, as it was then (its
    // size, and its time in milliseconds since 1970 UTC), while the file
    // waits in the hot folder; size -1 when there is none. A file that is
    // still so has been imported. Stored with the input list ("Select.dat"),
    // not with the picture.
    struct THotfolderFile {
        int64_t Size = -1;
        int64_t Time = 0;
        bool operator==(const THotfolderFile&) const = default;
    };
    const THotfolderFile& HotfolderFile() const { return FHotfolderFile; }
    void SetHotfolderFile(const THotfolderFile& AValue) { FHotfolderFile = AValue; }
    int32_t AutoImportOrderCount() const { return FAutoImportOrderCount; }
    void SetAutoImportOrderCount(int32_t AValue) { FAutoImportOrderCount = AValue; }
    int32_t AutoImportProdCollectID() const { return FAutoImportProdCollectID; }
    void SetAutoImportProdCollectID(int32_t AValue) { FAutoImportProdCollectID = AValue; }
    const QImage* PreviewBitmap() const { return FPreviewBitmap ? FPreviewBitmap.get() : nullptr; }
    void SetPreviewBitmap(const QImage& AValue) { FPreviewBitmap = std::make_unique<QImage>(AValue); }
    std::function<void(TSelPict*)> OnChange;

    // Own values plus, in the input list, the list's base correction and
    // the pose's, each clamped into -100..100.
    TCorrectionValues CorrectionValues() const;
    bool IsCorrection() const;
    // The combined tone curves, colour mode and sepia tone.
    void GetGradationValues(TQLGradation2& AGradation) const;
    // The same for the pipeline's tone-curve object: per channel intensity,
    // contrast and gamma, or with ASepia the sepia gammas of a sepia picture.
    void GetGradationValues(QLib4GraphicGradation::TQLGradation& AGradation, int32_t& ASaturation, bool ASepia) const;
    // The rendered preview, cached until the next change; ABoundsRect sizes
    // a new one.
    const QImage& GetPreviewBitmap(const QLib4GraphicUtils::TRect& ABoundsRect);
    void SetBitmapItemData(QLib4GraphicBitmapCache::TQLBitmapItem* AItem) const;
    void GetBitmapItemData(const QLib4GraphicBitmapCache::TQLBitmapItem* AItem);
    // Copies size, ratio, flip and offsets; not the crop frame's state.
    void SetClipping(const TClipping* AClipping);
    void RotateLeft();
    void RotateRight();
    // Assigns the picture to the slot APath of the tree (APose given) or
    // releases it (APose nullptr).
    void SetAssignInstruction(TPose* APose, int16_t AAssignClassID, int16_t AAssignValueID, const QString& APath);

    // Drops the cached preview and tells OnChange.
    void Change();
    QString GetFileName() const override;
    TAusrichtung GetAusrichtung() const override;
    void Assign(const TQSCommon* ASource) override;
    void Clear() override;

    // --- the container file
    void WriteToQBPFile(QLib4GraphicUtils::TBitmap32& ABitmap);
    // Append the full-size, view or preview JPEG to AStream.
    void ReadPict(TStream* AStream) const { ReadEntry(0, AStream); }
    void ReadView(TStream* AStream) const { ReadEntry(1, AStream); }
    void ReadPreview(TStream* AStream) const { ReadEntry(2, AStream); }
    void ReadPict(QLib4GraphicUtils::TBitmap32& ABitmap) const { ReadEntry(0, ABitmap); }
    void ReadView(QLib4GraphicUtils::TBitmap32& ABitmap) const { ReadEntry(1, ABitmap); }
    void ReadPreview(QLib4GraphicUtils::TBitmap32& ABitmap) const { ReadEntry(2, ABitmap); }
    // The full-size JPEG as a file of its own; nothing for a camera file.
    void WriteToJPG(const QString& AFileName) const;
    void LoadPreviewEvent(int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) const;
    void LoadViewEvent(int32_t AID, TStream* AStream, QLib4GraphicBitmapCache::TQLLoadResult& AResult) const;

protected:
    friend class TSelPictList;
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    void ReadEntry(int AEntry, TStream* AStream) const;
    void ReadEntry(int AEntry, QLib4GraphicUtils::TBitmap32& ABitmap) const;
    bool InInputList() const;

    TSelPictState FState = TSelPictState::sp_None;
    std::atomic<uint8_t> FSelImportState{uint8_t(TSelImportState::sisNone)};
    bool FError = false;
    QString FErrorMsg;
    int16_t FAssignClassID = 0;
    int16_t FAssignValueID = 0;
    QString FAssignPath;
    QString FGroup;
    mutable QString FPoseName;   // refreshed from the pose when written
    bool FCancel = false;
    int32_t FPoseID = 0;
    int32_t FAngle90 = 0;
    double FAngleOffset = 0;
    std::unique_ptr<TClipping> FClipping;
    std::unique_ptr<TCorrection> FCorrection;
    TColorMode2 FColorMode = cmColor;
    TSepiaRec FSepia{0, 0, 0, 0};
    std::unique_ptr<TStringList> FActiveHelpLines;
    bool FRetusche = false;
    std::unique_ptr<QImage> FPreviewBitmap;
    bool FTempSelected = false;
    int32_t FCardOrigin = 0;
    bool FEndsCode = false;
    THotfolderFile FHotfolderFile;
    int32_t FAutoImportOrderCount = 0;
    int32_t FAutoImportProdCollectID = 0;
};

// The picture list of the input list and of the project.
class TSelPictList : public TQSRoot {
public:
    static constexpr int16_t ClassID = QSClassID::TSelPictList;
    QString ClassName() const override { return QStringLiteral("TSelPictList"); }

    TSelPict* GetSelPict(int AIndex) const { return static_cast<TSelPict*>(GetPict(AIndex)); }
    TSelPict* GetSelPictByID(int32_t AID) const { return static_cast<TSelPict*>(GetPictByID(AID)); }
    TSelPict* AddSelPict() { return static_cast<TSelPict*>(AddNew()); }
    void Change();
    // A picture of the list changed (TSelPict::Change); the input list
    // tells its OnChange.
    virtual void PictChanged(TSelPict* APict) { (void)APict; }
    void ClearTempSelected();
    // Copies the picture at AIndex with its container file behind it; the
    // new picture's id, or -1 (no picture, a failed import, a failed copy)
    // with the German reason in AReason.
    int32_t Duplicate(int AIndex, QString* AReason = nullptr);
    // Copies a person behind it: its values as text and a copy of its
    // picture, no ordered compilations. A picture that cannot be copied
    // copies nothing: nullptr with its reason in AReason; nullptr without a
    // reason when there is no parent level.
    TDataObject* Duplicate(TDataObject* ASource, QString* AReason = nullptr);

    // The project data folder; the input list and the project give their own.
    QString GetPath() const override;
    // The folder of containers in AState (input or project).
    virtual QString PictFolder(SelConst::TSelPictState AState) const { (void)AState; return GetPath(); }
    QString ContainerFileName(const TPict* APict) const override;

    // The folder of the containers this list makes for new pictures.
    QString ContainerFolder() const;
    // The highest number of a container in that folder, one set aside
    // included (it may come back); 0 when there is none.
    int32_t HighestStoredContainerID() const;
    // New pictures take numbers above every container the folder holds:
    // a container that no list names stays there, and its number is not
    // given again.
    void SkipStoredContainerIDs();
    // The subfolder of a container folder where files that no list named
    // when they were found are kept whole, told once and left for the
    // photographer; no scan takes them for containers.
    static QString UnplacedFolder(const QString& AFolder);
    // Moves the files ANames of AFolder into its unplaced subfolder, each
    // under its own name or, when that is taken there, the next free one.
    // Returns how many went; those that could not go are in AFailed.
    static int SetAsideUnplaced(const QString& AFolder, const QStringList& ANames, QStringList* AFailed = nullptr);

    // What a picture of the input list sees beyond its own values.
    virtual bool IsInputList() const { return false; }
    virtual TPoseList* PoseList() const { return nullptr; }
    virtual const TCorrection* ListCorrection() const { return nullptr; }

protected:
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;
    std::unique_ptr<TPict> CreatePict() const override { return std::make_unique<TSelPict>(); }
    // A new picture whose number a container already has takes one above
    // all of them; pictures read from a stream keep theirs.
    void AttachPict(TPict* APict) override;

private:
    bool FReading = false;
};

namespace SelPict {
inline constexpr const char* UnplacedFolderName = "Nicht zugeordnet";
// Registers TSelPict and TSelPictList; part of the start-up registration.
void RegisterClasses();
}
