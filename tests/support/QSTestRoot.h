/*
 * Implements the data tree's root over plain containers that a test may fill and inspect directly.
 * The constructor ties the meta chain and the top data object to the root, the Add helpers hang
 * named objects and pictures below it, and the overridden lookups answer from Picts, Collects and
 * QuorraCollects. Product and QuorraPose make the entries for a TTestProdCollect. The root owns
 * its pictures and data, so pointers from the helpers must not be used after it is gone.
 */
#pragma once
// A project root for tests and benchmarks of the data tree: the school meta
// chain, one top data object, a picture list and product compilations held
// in memory. Helpers build groups, poses and persons.
#include "Data/QSCommon.h"
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace FxTest {

// The default arguments let operator[] of the maps create an entry. Such an entry has ID 0, not
// the map's key, until a full object is assigned.
class TTestProdCollect : public IQSProdCollect {
public:
    TTestProdCollect(int32_t AID = 0, const QString& AName = QString()) : FID(AID), FName(AName) {}
    int32_t QSCollectID() const override { return FID; }
    QString QSCollectName() const override { return FName; }
    int QSProductCount() const override { return int(Products.size()); }
    // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
    // throws as well.
    TQSProductInfo QSProduct(int AIndex) const override { return Products.at(size_t(AIndex)); }
    std::vector<TQSProductInfo> Products;

private:
    int32_t FID;
    QString FName;
};

inline TQSProductInfo Product(int32_t AProductID, int32_t ATyp = 1,
                              TAusrichtung AAusrichtung = TAusrichtung::aVariabel)
{
    TQSProductInfo P;
    P.ProductID = AProductID;
    P.ProductTyp = ATyp;
    P.Ausrichtung = AAusrichtung;
    P.ProductText = QStringLiteral("Produkt %1").arg(AProductID);
    P.BorderText = QStringLiteral("ohne Rand");
    return P;
}

// Entries made without AProductID all share product 900 and differ only in pose and group.
inline TQSProductInfo QuorraPose(const QString& APose, int32_t AGroupIndex = 0, int32_t AProductID = 900)
{
    TQSProductInfo P = Product(AProductID);
    P.QuorraPose = APose;
    P.QuorraGruppenIndex = AGroupIndex;
    return P;
}

class TQSTestRoot : public TQSCustomRoot {
public:
    TQSTestRoot()
    {
        Meta = CreateSchoolMeta();
        Meta->SetParent(this);
        Data = std::make_unique<TDataObject>();
        Data->SetParent(this);
        // FLastObjectID already holds 0 when the constructor body runs, so the top object gets ID
        // 1 and the next call to NewObjectID gives 2.
        Data->SetID(NewObjectID());
        Data->SetMeta(Meta.get());
        Data->Init();
    }

    TObjectMeta* GetMetaByID(int16_t AID) const override { return Meta ? Meta->FindLevel(AID) : nullptr; }
    int16_t ProdClass() const override { return FProdClass; }
    int16_t ProdValue() const override { return FProdValue; }
    int32_t NewObjectID() override { return ++FLastObjectID; }
    int PictCount() const override { return int(Picts.size()); }
    TPict* GetPict(int AIndex) const override
    {
        return AIndex >= 0 && AIndex < PictCount() ? Picts[size_t(AIndex)].get() : nullptr;
    }
    void DeletePict(TPict* APict) override
    {
        // A pointer that is not in Picts, null included, changes nothing.
        auto It = std::find_if(Picts.begin(), Picts.end(), [APict](const auto& P) { return P.get() == APict; });
        if (It == Picts.end())
            return;
        // The ID is noted before the erase, which frees the picture and leaves APict dangling. The
        // index is invalidated last, because the later pictures have moved down one place.
        Deleted.push_back(APict->ID());
        Picts.erase(It);
        InvalidatePictIndex();
    }
    const IQSProdCollect* GetProdCollectByID(int32_t AID) const override
    {
        auto It = Collects.find(AID);
        // The pointer goes into the map and stays valid while other entries are added, until this
        // one is erased.
        return It == Collects.end() ? nullptr : &It->second;
    }
    const IQSProdCollect* GetQuorraProdCollectByID(int32_t AID) const override
    {
        auto It = QuorraCollects.find(AID);
        return It == QuorraCollects.end() ? nullptr : &It->second;
    }
    bool IsQuorraAvailable() const override { return !QuorraCollects.empty(); }

    // Picts holds pointers, so the returned picture stays where it is when the vector grows. AID
    // is not checked against existing pictures.
    TPict* AddPict(int32_t AID, int32_t AWidth = 800, int32_t AHeight = 600)
    {
        auto P = std::make_unique<TPict>();
        P->SetParent(this);
        P->Init();
        P->SetID(AID);
        P->SetWidth(AWidth);
        P->SetHeight(AHeight);
        Picts.push_back(std::move(P));
        return Picts.back().get();
    }
    TDataObject* AddNamed(TDataObject* AParent, const QString& AName)
    {
        TDataObject* D = AParent->Add();
        D->SetShortName(AName);
        return D;
    }
    TDataObject* AddGroup(const QString& AName) { return AddNamed(Data.get(), AName); }
    TDataObject* AddPose(TDataObject* AGroup, const QString& AName) { return AddNamed(AGroup, AName); }
    // A person whose order slot shows a new picture APID (0: no picture).
    TDataObject* AddPerson(TDataObject* APose, const QString& AName, int32_t APID)
    {
        TDataObject* D = AddNamed(APose, AName);
        // Persons given the same APID share one picture, which is made on first use. A negative
        // APID counts as no picture.
        if (APID > 0) {
            if (!GetPictByID(APID))
                AddPict(APID);
            D->GetPictByID(QSMeta::ProdValue)->SetPID(APID);
        }
        return D;
    }

    // Declared before Data and so destroyed after it, since Data is given a bare pointer to this
    // chain.
    std::unique_ptr<TObjectMeta> Meta;
    std::unique_ptr<TDataObject> Data;
    std::vector<std::unique_ptr<TPict>> Picts;
    std::map<int32_t, TTestProdCollect> Collects;
    std::map<int32_t, TTestProdCollect> QuorraCollects;
    // IDs of the pictures removed by DeletePict, in the order of removal.
    std::vector<int32_t> Deleted;
    int16_t FProdClass = QSMeta::ProdClass;
    int16_t FProdValue = QSMeta::ProdValue;
    int32_t FLastObjectID = 0;
};

}   // namespace FxTest
