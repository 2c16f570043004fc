// libFuzzer target of the help lines (".hlf"): whatever the bytes, reading
// ends normally or with the program's exception, and what was read paints
// on a picture in every turn, as the selection page shows it.
#include "Data/HelpLine.h"
#include "fuzz/ProgramFuzz.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

namespace {
bool Setup()
{
    FxFuzz::Program();
    return true;
}
}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    std::vector<QByteArray> Seeds;
    const QDir Demo(FxFuzz::DemoFile(QStringLiteral("common/HelpLine")));
    for (const QString& Name : Demo.entryList({QStringLiteral("*.hlf")}, QDir::Files, QDir::Name))
        Seeds.push_back(FxFuzz::ReadFile(Demo.filePath(Name)));
    // Every kind of item and pen.
    THelpLine Line;
    Line.Init();
    Line.SetName(QStringLiteral("Kreis und Linien"));
    for (uint8_t Mode : {uint8_t(pmNotXor), uint8_t(pmCopy)}) {
        auto Item = std::make_unique<THelpLineItem>();
        Item->Init();
        Item->SetTyp(Mode == pmCopy ? it_Circle : it_Line);
        Item->SetCount(Mode == pmCopy ? 4 : 3);
        for (int P = 0; P < Item->Count(); ++P) {
            THLPoint Point;
            Point.X = 0.25 * P;
            Point.Y = 1 - 0.25 * P;
            Point.HorizAlign = THorizAlign(P % 3);
            Point.VertAlign = TVertAlign((P + 1) % 3);
            Item->SetPoints(P, Point);
        }
        Item->SetPenColor(0x0000FF);
        Item->SetPenWidth(3);
        Item->SetPenStyle(psDashDot);
        Item->SetPenMode(Mode);
        Line.Add(std::move(Item));
    }
    Seeds.push_back(FxFuzz::StreamBytes(Line));
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    TBytesReadStream Stream(reinterpret_cast<const char*>(AData), int64_t(ASize));
    THelpLine Line;
    try {
        Line.ReadFromStream(&Stream);
    } catch (const Exception&) {
        return 0;
    }
    QImage Picture(48, 32, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    QPainter Painter(&Picture);
    for (TAngle Angle : {a0, a90, a180, a270})
        Line.Paint(&Painter, QRect(2, 2, 40, 28), Angle);
    return 0;
}
