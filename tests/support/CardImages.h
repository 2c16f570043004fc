#pragma once
// Card pictures made by real encoders (zint, GNU barcode rendered by
// Ghostscript, qrencode) and placed into a camera photograph with
// ImageMagick, for the tests of the card readers and of the import.
#include "QLib/QLib4/Graphic/GraphicTestUtil.h"
#include "support/TestHelpers.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FxTest {

struct TCardMaker {
    QTemporaryDir Dir;

    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    // zint's Codabar at a module width of AScale pixels.
    QString Zint(const QString& AText, int AScale, const QString& AName)
    {
        const QString out = Path(AName);
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("zint"),
                                  {QStringLiteral("-b"), QStringLiteral("18"), QStringLiteral("--notext"),
                                   QStringLiteral("--scale=%1").arg(AScale), QStringLiteral("--height=40"),
                                   QStringLiteral("-d"), AText, QStringLiteral("-o"), out}),
                  0);
        return out;
    }

    // GNU barcode's Codabar (no check character) rendered by Ghostscript.
    QString GnuBarcode(const QString& AText, int ADpi, const QString& AName)
    {
        const QString eps = Path(AName + QStringLiteral(".eps"));
        const QString out = Path(AName);
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("barcode"),
                                  {QStringLiteral("-e"), QStringLiteral("codabar"), QStringLiteral("-c"),
                                   QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("-b"), AText,
                                   QStringLiteral("-o"), eps}),
                  0);
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("gs"),
                                  {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dEPSCrop"),
                                   QStringLiteral("-r%1").arg(ADpi), QStringLiteral("-sDEVICE=pnggray"),
                                   QStringLiteral("-o"), out, eps}),
                  0);
        return out;
    }

    // qrencode's QR code with modules of AModule pixels.
    QString QREncode(const QString& AText, int AModule, const QString& AName)
    {
        const QString out = Path(AName);
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("qrencode"),
                                  {QStringLiteral("-s"), QString::number(AModule), QStringLiteral("-m"),
                                   QStringLiteral("4"), QStringLiteral("-o"), out, AText}),
                  0);
        return out;
    }

    // The card on a white border, placed into a photograph scaled to 1800
    // pixels wide; AFilters are ImageMagick options applied to the whole
    // picture afterwards.
    QString Photo(const QStringList& ACards, const QStringList& AFilters, const QString& AName)
    {
        const QString out = Path(AName);
        QStringList args{FxTest::CameraSampleDir() + QStringLiteral("sample1.jpg"), QStringLiteral("-resize"),
                         QStringLiteral("1800x")};
        int top = 150;
        for (const QString& card : ACards) {
            args << QStringLiteral("(") << card << QStringLiteral("-bordercolor") << QStringLiteral("white")
                 << QStringLiteral("-border") << QStringLiteral("90") << QStringLiteral(")")
                 << QStringLiteral("-geometry") << QStringLiteral("+350+%1").arg(top) << QStringLiteral("-composite");
            top += 500;
        }
        args << AFilters << QStringLiteral("-quality") << QStringLiteral("92") << out;
        EXPECT_EQ(FxTest::RunTool(QStringLiteral("convert"), args), 0);
        return out;
    }
};

}   // namespace FxTest
