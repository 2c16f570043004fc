#pragma once
// The disc-information file that lies in every order folder: which project
// and revision the folder belongs to, which lab services were ordered, how
// many folders (discs) the order has with how many pictures each, and which
// of them this copy is. The lab's systems read it; we only write it.
//
// The elements are plain values written in one fixed order, so every copy
// of an order is the same text but for "CurrentCDIndex".
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TXMLServiceType {
public:
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }

private:
    bool FActive = false;
};

class TXMLRetouch : public TXMLServiceType {
public:
    int32_t Count() const { return FCount; }
    void SetCount(int32_t AValue) { FCount = AValue; }

private:
    int32_t FCount = 0;
};

class TXMLServices {
public:
    TXMLServiceType* Correction() { return &FCorrection; }
    TXMLServiceType* Express() { return &FExpress; }
    TXMLRetouch* Retouch() { return &FRetouch; }
    TXMLServiceType* Freistellen() { return &FFreistellen; }

private:
    TXMLServiceType FCorrection;
    TXMLServiceType FExpress;
    TXMLRetouch FRetouch;
    TXMLServiceType FFreistellen;
};

class TXMLCD {
public:
    int32_t Index() const { return FIndex; }
    void SetIndex(int32_t AValue) { FIndex = AValue; }
    int32_t FileCount() const { return FFileCount; }
    void SetFileCount(int32_t AValue) { FFileCount = AValue; }

private:
    int32_t FIndex = 0;
    int32_t FFileCount = 0;
};

class TXMLCDList {
public:
    int32_t CurrentCDIndex() const { return FCurrentCDIndex; }
    void SetCurrentCDIndex(int32_t AValue) { FCurrentCDIndex = AValue; }
    int Count() const { return int(FItems.size()); }
    TXMLCD* Items(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
    TXMLCD* Add();
    TXMLCD* Insert(int AIndex);

private:
    int32_t FCurrentCDIndex = 0;
    std::vector<std::unique_ptr<TXMLCD>> FItems;
};

class TXMLCDInfo {
public:
    const QString& Version() const { return FVersion; }
    const QString& ProjectID() const { return FProjectID; }
    const QString& Revision() const { return FRevision; }
    const QString& Date() const { return FDate; }
    TXMLServices* Services() { return &FServices; }
    TXMLCDList* CDList() { return &FCDList; }
    void SetVersion(const QString& AValue) { FVersion = AValue; }
    void SetProjectID(const QString& AValue) { FProjectID = AValue; }
    void SetRevision(const QString& AValue) { FRevision = AValue; }
    void SetDate(const QString& AValue) { FDate = AValue; }

    QByteArray ToXML() const;
    // Replaces AFileName atomically; raises EFCreateError / EWriteError.
    void SaveToFile(const QString& AFileName) const;

private:
    QString FVersion;
    QString FProjectID;
    QString FRevision;
    QString FDate;
    TXMLServices FServices;
    TXMLCDList FCDList;
};

std::unique_ptr<TXMLCDInfo> NewCDInfo();

// "CDInfo.FX.<project number>.CD<nn>.xml", ACDIndex counted from 1.
QString CDInfoFileName(const QString& AProjectID, int ACDIndex);

// What one order tells the lab about itself.
struct TCDInfoOrder {
    QString ProjectID;
    int32_t Revision = 0;
    double Date = 0;             // TDateTime, local time of writing
    bool LabCorrection = false;
    bool LabRetusche = false;
    int32_t LabRetuscheCount = 0;
    bool LabFreistellen = false;
};

// Writes one copy into each of AFolders (each ending in "/"); AFileCounts
// holds the number of pictures of each folder.
void WriteCDInfoFiles(const TCDInfoOrder& AOrder, const QStringList& AFolders, const QList<int>& AFileCounts);
