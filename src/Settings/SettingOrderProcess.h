#pragma once
// Which projects have an order waiting for the next order run: the
// read-write list "OrderProcessList" in the user-data folder, saved at once
// after every change.
#include "QLib/QLib4/Common/QLib4Application.h"
#include <memory>
#include <vector>

class TOrderProcess {
public:
    explicit TOrderProcess(const QString& AProjectID, int32_t ARevision = 0, bool AActive = false)
        : FRevision(ARevision), FProjectID(AProjectID), FActive(AActive)
    {
    }
    int32_t Revision() const { return FRevision; }
    const QString& ProjectID() const { return FProjectID; }
    bool Active() const { return FActive; }
    void SetActive(bool AValue) { FActive = AValue; }
    void Activate() { FActive = true; }

private:
    int32_t FRevision;
    QString FProjectID;
    bool FActive;
};

class TSettingOrderProcess : public TQLSetting {
public:
    TSettingOrderProcess(const QString& AApplName, TQLLog* ALog);

    int Count() const { return int(FOrderProcessList.size()); }
    // Raises EListError for an index outside the list.
    TOrderProcess* GetOrderProcess(int AIndex) const;
    // The project starts over: its first entry goes, a new inactive one is appended.
    void New(const QString& AProjectID);
    // The project's first entry, appended when missing, becomes active.
    void Activate(const QString& AProjectID);
    // Removes the project's first entry; saves also when there was none.
    void Delete(const QString& AProjectID);

protected:
    void ReadXML(TQLXMLNode ARoot) override;
    void WriteXML(TQLXMLNode ARoot) override;

private:
    int IndexOf(const QString& AProjectID) const;

    std::vector<std::unique_ptr<TOrderProcess>> FOrderProcessList;
};
