#pragma once
// A small project for the order windows' tests: the catalogue of
// tests/Data/fixtures, compilations built from it, and groups, poses and
// persons with pictures, made in memory without the application object.
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Data/ProductTestUtil.h"
#include "Data/SelPict.h"
#include "support/TestProgramState.h"

#include <memory>
#include <vector>

namespace OrderTest {
inline void RegisterAll()
{
    static const bool Once = [] {
        ProductTest::RegisterAll();
        QSCommon::RegisterClasses();
        QSRoot::RegisterClasses();
        SelPict::RegisterClasses();
        Pose::RegisterClasses();
        Project::RegisterClasses();
        return true;
    }();
    (void)Once;
}

struct TProductSpec {
    int32_t ProductID;
    int32_t BorderID;
};

// Registers before any member of a fixture holding it is made.
struct TRegistered {
    TRegistered() { RegisterAll(); }
};

class TOrderProject {
public:
    TOrderProject()
    {
        Def = ProductTest::MakeDefinition();
        P.Init();
    }
    // Replaces the project's product data by compilations of the given products.
    void SetCollects(const std::vector<std::pair<QString, std::vector<TProductSpec>>>& ACollects)
    {
        TProdData Data;
        Data.Init();
        Data.UpdateDefinition(Def.get());
        for (const auto& [Name, Products] : ACollects) {
            auto* Collect = static_cast<TProdCollect*>(Data.Add());
            Collect->SetName(Name);
            for (const TProductSpec& Spec : Products) {
                auto* Product = static_cast<TProduct*>(Collect->Add());
                Product->SetBorderID(Spec.BorderID);
                Product->SetProductID(Spec.ProductID);
            }
        }
        P.SetProdData(&Data);
    }
    int32_t CollectID(int AIndex) const { return P.ProdData()->GetProdCollect(AIndex)->ID(); }
    TDataObject* Group(const QString& AName)
    {
        TDataObject* G = P.Data()->Add();
        G->SetShortName(AName);
        return G;
    }
    TDataObject* Pose(TDataObject* AGroup, const QString& AName)
    {
        TDataObject* Pose = AGroup->Add();
        Pose->SetShortName(AName);
        return Pose;
    }
    // A person with a new picture, ordering the compilations with that count.
    TDataObject* Person(TDataObject* APose, std::initializer_list<int32_t> ACollectIDs = {}, int32_t AOrderCount = 1)
    {
        TSelPict* Pict = P.AddSelPict();
        TDataObject* Person = APose->Add();
        Person->SetShortName(QStringLiteral("Kind %1").arg(Pict->ID()));
        TPictValue* Value = Person->GetPictByID(QSMeta::ProdValue);
        Value->SetPID(Pict->ID());
        Value->SetOrderCount(AOrderCount);
        for (int32_t ID : ACollectIDs)
            Value->IncludeProdCollect(ID);
        LastPict = Pict;
        return Person;
    }

    TRegistered Registered;
    FxTest::TTestProgramState State;
    std::unique_ptr<TDefProductDefinition> Def;
    TProject P;
    TSelPict* LastPict = nullptr;
};
}
