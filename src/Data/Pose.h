#pragma once
// A pose is a kind of shot taken of every person (portrait, whole figure,
// group picture ...). Its pictures take over its rotation, crop frame,
// corrections, colour mode and help lines, and are filed into the data
// tree's slot it names. A pose list gives its poses ids that are never
// reused while the list lives.
#include "Data/Clipping.h"
#include "Data/Correction.h"
#include "Data/QSCommon.h"
#include "QLib/RTL/RtlStringList.h"
#include <memory>
#include <vector>

class TPose : public TQSCommon {
public:
    static constexpr int16_t ClassID = QSClassID::TPose;
    TPose();
    ~TPose() override;
    QString ClassName() const override { return QStringLiteral("TPose"); }

    int32_t ID() const { return FID; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    int32_t Angle90() const { return FAngle90; }
    void SetAngle90(int32_t AValue) { FAngle90 = AValue; }
    double AngleOffset() const { return FAngleOffset; }
    void SetAngleOffset(double AValue) { FAngleOffset = AValue; }
    TClipping* Clipping() const { return FClipping.get(); }
    TCorrection* Correction() const { return FCorrection.get(); }
    TColorMode2 ColorMode() const { return FColorMode; }
    void SetColorMode(TColorMode2 AValue) { FColorMode = AValue; }
    int32_t SepiaMaster() const { return FSepia.Master; }
    void SetSepiaMaster(int32_t AValue) { FSepia.Master = AValue; }
    int32_t SepiaRed() const { return FSepia.Red; }
    void SetSepiaRed(int32_t AValue) { FSepia.Red = AValue; }
    int32_t SepiaGreen() const { return FSepia.Green; }
    void SetSepiaGreen(int32_t AValue) { FSepia.Green = AValue; }
    int32_t SepiaBlue() const { return FSepia.Blue; }
    void SetSepiaBlue(int32_t AValue) { FSepia.Blue = AValue; }
    int16_t AssignClassID() const { return FAssignClassID; }
    void SetAssignClassID(int16_t AValue) { FAssignClassID = AValue; }
    int16_t AssignValueID() const { return FAssignValueID; }
    void SetAssignValueID(int16_t AValue) { FAssignValueID = AValue; }
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    TStringList* ActiveHelpLines() const { return FActiveHelpLines.get(); }
    // Position among the active poses of the list; -1 when inactive.
    int32_t PoseIndex() const { return FPoseIndex; }
    void SetPoseIndex(int32_t AValue) { FPoseIndex = AValue; }
    // One of the program's fixed pose names rather than one the user made.
    bool FixObject() const { return FFixObject; }
    void SetFixObject(bool AValue) { FFixObject = AValue; }

    // Index in the parent pose list, -1 without one.
    int GetIndex() const;

    // Copies id, name, active flag, crop frame, correction, angles, colour
    // mode, sepia and help lines; not the assignment ids, the pose index or
    // the fixed flag.
    void Assign(const TPose* ASource);
    void Clear() override;

protected:
    friend class TPoseList;
    void SetID(int32_t AValue) { FID = AValue; }
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    int32_t FID = 0;
    QString FName;
    int32_t FAngle90 = 0;
    double FAngleOffset = 0.0;
    std::unique_ptr<TClipping> FClipping;
    std::unique_ptr<TCorrection> FCorrection;
    TColorMode2 FColorMode = cmColor;
    TSepiaRec FSepia;
    int16_t FAssignClassID = 0;
    int16_t FAssignValueID = 0;
    bool FActive = true;
    std::unique_ptr<TStringList> FActiveHelpLines;
    int32_t FPoseIndex = -1;
    bool FFixObject = false;
};

// Always stored inline by its owner, so it has no class id of its own.
class TPoseList : public TQSCommon {
public:
    TPoseList() = default;
    ~TPoseList() override;
    QString ClassName() const override { return QStringLiteral("TPoseList"); }

    int Count() const { return int(FList.size()); }
    int32_t NewID() const { return FNewID; }

    // Appends APose (the list takes it); a pose without id gets the next one.
    TPose* Add(std::unique_ptr<TPose> APose);
    // A new initialised pose of that name with the program's ratio and
    // sepia setting, appended with the next id.
    TPose* Add(const QString& APoseName, bool AFixObject);
    TPose* Insert(int AIndex, std::unique_ptr<TPose> APose);
    TPose* GetOrAdd(const QString& APoseName);

    TPose* GetPose(int AIndex) const;
    TPose* GetPoseByID(int32_t AID) const;
    TPose* GetPoseByName(const QString& AName) const;
    int IndexOf(const TPose* APose) const;
    void MoveTo(TPose* APose, int AIndex);
    void Delete(int AIndex);
    void Clear() override;
    // Numbers the active poses 0, 1, 2 ... in list order, -1 for the others.
    void ResetPoseIndex();

protected:
    void DoInit() override;
    void DoRead(QLClasses::TQLReader& AReader) override;
    void DoWrite(QLClasses::TQLWriter& AWriter) const override;

private:
    void GiveID(TPose* APose);
    std::vector<std::unique_ptr<TPose>> FList;
    int32_t FNewID = 1;
};

namespace Pose {
void RegisterClasses();
}
