#pragma once
// The disc recorder: lists the computer's recorders and writes a folder to a
// blank disc as an ISO 9660 image with Joliet names, reporting progress
// texts and taking a cancel request from the progress handler.
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStringList.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace QLib4IMAPIHandler {

enum TDiscMasterFormat { dmfNone, dmfRedbookDiscMaster, dmfJolietDiscMaster };
// Set of TDiscMasterFormat: bit (1 << format).
using TDiscMasterFormats = uint32_t;
inline bool HasFormat(TDiscMasterFormats ASet, TDiscMasterFormat AFormat)
{
    return (ASet & (1u << AFormat)) != 0;
}

enum TRecorderType { rtNone, rtCDR, rtCDRW };
enum TRecorderState { rsNone, rsDoing_Nothing, rsOpened, rsBurning };
enum TMediaType { mtNone, mtCDDA_CDROM, mtCD_ROM_XA, mtCD_I, mtCD_EXTRA, mtCD_OTHER, mtSPECIAL };
enum TMediaFlag { mfNone, mfBLANK, mfRW, mfWRITABLE, mfFORMAT_UNUSABLE_BY_IMAPI };
// Set of TMediaFlag: bit (1 << flag).
using TMediaFlags = uint32_t;
inline bool HasFlag(TMediaFlags ASet, TMediaFlag AFlag) { return (ASet & (1u << AFlag)) != 0; }

class TQLIMAPIRecorder;

// Set AAbort to cancel the recording.
using TProgressEvent =
    std::function<void(TQLIMAPIRecorder* ASender, double APercent, const QString& AMsg, bool& AAbort)>;

class TQLIMAPIHandler {
public:
    // Without a master the computer's recorders are used (libburn).
    // Fails with the German messages when recording is not possible or no
    // recorder exists.
    explicit TQLIMAPIHandler(std::unique_ptr<QLib4DiscMaster::IQLDiscMaster> AMaster = nullptr);
    ~TQLIMAPIHandler();
    TQLIMAPIHandler(const TQLIMAPIHandler&) = delete;
    TQLIMAPIHandler& operator=(const TQLIMAPIHandler&) = delete;

    TDiscMasterFormats DiscMasterFormats() const { return FDiscMasterFormats; }
    TDiscMasterFormat DiscMasterFormat() const { return FDiscMasterFormat; }
    void SetDiscMasterFormat(TDiscMasterFormat AValue);
    bool JolietActive() const { return FJolietDiscMaster; }

    int RecorderCount() const { return int(FRecorderList.size()); }
    TQLIMAPIRecorder* GetRecorder(int AIndex) const;   // EListError on a wrong index
    TQLIMAPIRecorder* GetRecorderByName(const QString& AName) const;   // nullptr when absent

    QLib4DiscMaster::IQLDiscMaster* DiscMaster() const { return FDiscMaster.get(); }

private:
    std::unique_ptr<QLib4DiscMaster::IQLDiscMaster> FDiscMaster;
    bool FRedbookDiscMaster = false;
    bool FJolietDiscMaster = false;
    TDiscMasterFormats FDiscMasterFormats = 0;
    TDiscMasterFormat FDiscMasterFormat = dmfNone;
    std::vector<std::unique_ptr<TQLIMAPIRecorder>> FRecorderList;
};

class TCallBackObj;

class TQLIMAPIRecorder {
public:
    TQLIMAPIRecorder(TQLIMAPIHandler* AOwner,
                     std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder> ADiscRecorder);
    ~TQLIMAPIRecorder();

    // Reads type, state, properties, medium type and flags again.
    void ResetRecorderData();
    // Writes the content of the folder ASource (with AIncludeFolder inside a
    // folder of its name) to the blank medium.
    void RecordDisk(const QString& ASource, bool AIncludeFolder, const TProgressEvent& AProgress);
    void Progress(const QString& AMsg);

    const QString& Name() const { return FName; }
    TRecorderType RecorderType() const { return FRecorderType; }
    TRecorderState RecorderState() const { return FRecorderState; }
    TMediaType MediaType() const { return FMediaType; }
    TMediaFlags MediaFlags() const { return FMediaFlags; }
    int32_t WriteSpeed() const { return FWriteSpeed; }
    int32_t MaxWriteSpeed() const { return FMaxWriteSpeed; }
    const TStringList& RecorderProperties() const { return FProperties; }
    const QString& Path() const { return FPath; }

private:
    friend class TCallBackObj;
    QLib4DiscMaster::TQLDiscNode MakeStorage(const QString& ASource, bool AIncludeFolder);

    TQLIMAPIHandler* FOwner;
    std::shared_ptr<QLib4DiscMaster::IQLDiscRecorder> FRecorderInterf;
    QString FName;
    QString FPath;
    TRecorderType FRecorderType = rtNone;
    TRecorderState FRecorderState = rsNone;
    TMediaType FMediaType = mtNone;
    TMediaFlags FMediaFlags = 0;
    int32_t FWriteSpeed = 0;
    int32_t FMaxWriteSpeed = 0;
    TStringList FProperties;
    double FPercent = 0;
    bool FAbort = false;
    TProgressEvent FOnProgress;
};

// A recorder property value as text.
QString PropertyText(const QVariant& AValue);

}   // namespace QLib4IMAPIHandler
