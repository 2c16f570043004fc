// The product definition of a large lab (500 products, each with a 100 and a
// 400 pixel thumbnail): reading the binary file, copying it into a project's
// product data, and writing that product data (every automatic save does).
// The copy runs twice: sharing the thumbnails, and through the plain stream
// copy, which duplicates every thumbnail byte.
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlStreams.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <set>

namespace {
// Returns a 4:3 test picture as JPEG bytes, for example 400 x 300 for size 400. The seed shifts
// all three colour channels, so neighbouring products get different pictures. It works modulo 256:
// seeds 0 and 256 draw the same picture, but each call encodes it again.
QByteArray Thumbnail(int ASize, int ASeed)
{
    QImage Image(ASize, ASize * 3 / 4, QImage::Format_RGB32);
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        // The mask wraps each channel into 0 to 255: with seed 0, column 40 gives 280 for red,
        // which becomes 24.
        for (int X = 0; X < Image.width(); ++X)
            Row[X] = qRgb((X * 7 + ASeed) & 255, (Y * 5 + ASeed * 3) & 255, ((X ^ Y) + ASeed) & 255);
    }
    TMemoryStream Out;
    QLib4GraphicLibJPEG::WriteJPEGFromBitmap(Image, &Out, 85);
    return Out.Data();
}

// Holds the definition as a tree (Def), as its written bytes (File), and the product data that the
// copies go into (Data). The benchmarks share this one object, so what one leaves in Data is there
// for the next.
struct TFixture {
    TFixture()
    {
        // Registration comes before any tree is built or read; the benchmarks rely on it having
        // happened here.
        QLNode::RegisterClasses();
        ProductDef::RegisterClasses();
        Product::RegisterClasses();
        Def.Init();
        auto* Surface = static_cast<TDefNode*>(Def.DefSurfaceList()->Add());
        Surface->SetID(1);
        auto* Sort = static_cast<TDefNode*>(Def.DefSortList()->Add());
        Sort->SetID(1);
        for (int G = 0; G < 10; ++G) {
            auto* Group = static_cast<TDefProductGroup*>(Def.DefProductGroupList()->Add());
            Group->SetID(100 + G);
            Group->SetTyp(TProductTyp::ptSilverLab);
            for (int P = 0; P < 50; ++P) {
                auto* Product = static_cast<TDefProduct*>(Group->DefProductList()->Add());
                // Runs from 0 to 499 without gaps across the groups: group 3, product 7 gives 157
                // and so the product ID 1157.
                const int Seed = G * 50 + P;
                Product->SetID(1000 + Seed);
                Product->SetSortID(1);
                Product->SetThumbnail100(Thumbnail(100, Seed));
                Product->SetThumbnail400(Thumbnail(400, Seed));
                ThumbnailBytes += Product->Thumbnail100().size() + Product->Thumbnail400().size();
            }
        }
        TMemoryStream Out;
        Def.WriteToStream(&Out);
        File = Out.Data();
        Data.Init();
        auto* Collect = static_cast<TProdCollect*>(Data.Add());
        auto* Item = static_cast<TProduct*>(Collect->Add());
        // Refers to the first product of the first group, the one with seed 0.
        Item->SetProductID(1000);
    }
    // Thumbnail bytes of ACopy that are not shared with the definition.
    int64_t CopiedThumbnailBytes(const TDefProductDefinition& ACopy) const
    {
        // Two passes over the trees: the first gathers the buffer addresses in Def, the second
        // adds up the sizes of buffers in ACopy whose address is not among them. Comparing
        // addresses instead of contents is what tells a shared thumbnail from an equal duplicate;
        // a fully shared copy gives 0.
        std::set<const void*> Source;
        Collect(Def, Source, nullptr);
        int64_t Copied = 0;
        Collect(ACopy, Source, &Copied);
        return Copied;
    }
    // A null ACopied means gather, otherwise count. While counting, the set is not extended, so a
    // foreign buffer counts each time it is met.
    static void Collect(const TDefNode& ANode, std::set<const void*>& ASource, int64_t* ACopied)
    {
        for (const TDefThumbnailPtr* T : {&ANode.Thumbnail100Data(), &ANode.Thumbnail400Data()}) {
            // Nodes such as groups, surfaces and sorts are given no thumbnails here.
            if (!*T)
                continue;
            const void* Bytes = (*T)->Jpeg().constData();
            if (!ACopied)
                ASource.insert(Bytes);
            else if (!ASource.count(Bytes))
                *ACopied += (*T)->Jpeg().size();
        }
        // Goes down through all levels, since the products hang below their groups.
        for (int I = 0; I < ANode.Count(); ++I)
            Collect(*ANode.GetDefNode(I), ASource, ACopied);
    }

    TDefProductDefinition Def;
    QByteArray File;
    TProdData Data;
    int64_t ThumbnailBytes = 0;
};

TFixture& Fixture()
{
    static TFixture F;
    return F;
}

void BM_ReadDefinitionFile(benchmark::State& AState)
{
    TFixture& F = Fixture();
    for (auto _ : AState) {
        // A new definition per pass, so nothing is read over an earlier result; creating and
        // destroying it is part of the measured time.
        TDefProductDefinition Def;
        TBytesReadStream In(F.File.constData(), F.File.size());
        Def.ReadFromStream(&In);
        benchmark::DoNotOptimize(Def.Count());
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * F.File.size());
    AState.counters["file_bytes"] = double(F.File.size());
}

// Argument 1 shares the thumbnails, argument 0 takes the stream copy. Every pass writes into the
// same Data, so later passes replace a definition that is already filled.
void BM_CopyIntoProdData(benchmark::State& AState)
{
    TFixture& F = Fixture();
    const bool Shared = AState.range(0) != 0;
    for (auto _ : AState) {
        if (Shared)
            F.Data.UpdateDefinition(&F.Def);
        else
            F.Data.Definition()->ReadFromObject(&F.Def);
    }
    // Worked out after the loop from the state the last pass left, so it is the amount for one
    // copy and not a sum over the passes.
    AState.counters["thumbnail_bytes_copied"] = double(F.CopiedThumbnailBytes(*F.Data.Definition()));
    AState.counters["thumbnail_bytes_total"] = double(F.ThumbnailBytes);
    AState.SetLabel(Shared ? "shared thumbnails" : "stream copy");
}

void BM_WriteProdData(benchmark::State& AState)
{
    TFixture& F = Fixture();
    // Done before timing starts, so the result does not depend on whether, or in which mode, the
    // copy benchmark ran before.
    F.Data.UpdateDefinition(&F.Def);
    int64_t Written = 0;
    for (auto _ : AState) {
        TMemoryStream Out;
        F.Data.WriteToStream(&Out);
        // The size of one pass, overwritten each time; multiplying by the iterations below gives
        // the total for the byte rate.
        Written = Out.Size();
    }
    AState.SetBytesProcessed(int64_t(AState.iterations()) * Written);
    AState.counters["bytes_written"] = double(Written);
}
}   // namespace

BENCHMARK(BM_ReadDefinitionFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyIntoProdData)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteProdData)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
