#pragma once
// Shared by the tests of the order sheet's preview: a sheet of three pages,
// and work done on the preview while its modal loop runs.
#include "Order/OrderForm.h"
#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace OrderPreviewTest {
// A three-page order sheet.
inline QByteArray ThreePages()
{
    TOrderFormData D;
    D.ProjectNr = QStringLiteral("2026-51-0007");
    for (int g = 0; g < 6; ++g) {
        TOrderFormGroup G;
        G.Name = QStringLiteral("Gruppe %1").arg(g);
        for (int p = 0; p < 4; ++p) {
            TOrderFormPose P;
            P.Name = QStringLiteral("Pose %1").arg(p);
            TOrderFormCompilation C;
            C.Products.resize(3);
            for (auto& Prod : C.Products)
                Prod.ProductText = QStringLiteral("Produkt");
            P.Compilations.push_back(C);
            G.Poses.push_back(P);
        }
        D.Groups.push_back(G);
    }
    const TOrderForm Form(D);
    EXPECT_EQ(Form.PageCount(), 3);
    return Form.Stream();
}

// Runs AWhileShown once the modal loop runs.
inline void WhileShown(QDialog& ADialog, std::function<void()> AWhileShown)
{
    QTimer::singleShot(0, &ADialog, [&ADialog, AWhileShown] {
        AWhileShown();
        if (ADialog.isVisible())
            ADialog.reject();
    });
}
}   // namespace OrderPreviewTest
