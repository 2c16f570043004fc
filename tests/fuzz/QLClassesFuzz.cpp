// libFuzzer target of the generation-3 stream reader: whatever the bytes,
// reading ends normally or with EQLReadError; anything else (a crash, a
// sanitizer report, another exception escaping) is a finding.
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib3/QLNode.h"
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>

using namespace QLClasses;

namespace {
// Touches every kind of value the stream knows.
class TAllKinds : public TQLNode {
protected:
    // The reads must stay in step with DoWrite: a value added, dropped or moved on one side alone
    // makes the seed unreadable from that point on. An exception from one read skips all that
    // follow, so the later kinds are reached only by input that is well formed up to them.
    void DoRead(TQLReader& R) override
    {
        TQLNode::DoRead(R);
        R.ReadBoolean();
        R.ReadShortint();
        R.ReadSmallint();
        R.ReadWord();
        R.ReadLongword();
        R.ReadInt64();
        R.ReadCurrency();
        R.ReadSingle();
        R.ReadExtended();
        R.ReadDateTime();
        R.ReadUnicodeString();
        QImage Bitmap;
        R.ReadBitmap(Bitmap);
        QByteArray Jpeg;
        R.ReadJpeg(Jpeg);
        TStringList Strings;
        // The reader can throw with the list partly filled, so the nested strings are cleared on
        // the failing path too before the exception goes on.
        try {
            R.ReadAnsiStringList(Strings);
        } catch (...) {
            ClearNestedStrings(Strings);
            throw;
        }
        ClearNestedStrings(Strings);
        TQLValue Value;
        R.ReadQLValue(Value);
        // An object that arrives inside a value is deleted by hand here, while the unique_ptr
        // below frees the one from ReadObject.
        if (Value.Typ() == vt_Object || Value.Typ() == vt_QLObject)
            delete Value.AsObject();
        std::unique_ptr<TObject> Any;
        R.ReadObject(Any);
    }
    // The same kinds in the same order, for the seeds.
    void DoWrite(TQLWriter& W) const override
    {
        TQLNode::DoWrite(W);
        W.WriteBoolean(true);
        W.WriteShortint(-7);
        W.WriteSmallint(-3000);
        // 60000 does not fit a signed 16-bit number, nor 4000000000 a signed 32-bit one, and the
        // Int64 below needs more than 32 bits, so a mix-up of width or sign would show.
        W.WriteWord(60000);
        W.WriteLongword(4000000000u);
        W.WriteInt64(-(int64_t(1) << 40));
        W.WriteCurrency(Currency::FromDouble(12.3456));
        W.WriteSingle(1.5f);
        W.WriteExtended(-2.25);
        W.WriteDateTime(45000.5);
        W.WriteUnicodeString(QStringLiteral("Gr\u00f6\u00dfe \u20ac"));
        QImage Bitmap(3, 2, QImage::Format_RGB32);
        Bitmap.fill(Qt::red);
        W.WriteBitmap(&Bitmap);
        // Just the JPEG start and end markers, with no picture between them.
        W.WriteJpeg(QByteArray("\xff\xd8\xff\xd9", 4));
        TStringList Strings;
        Strings.Add(QStringLiteral("eins"));
        Strings.Add(QStringLiteral("zwei"));
        W.WriteAnsiStringList(Strings);
        TQLValue Value;
        Value.SetAsLongint(42);
        W.WriteQLValue(Value);
        TQLNode Child;
        Child.SetName(QStringLiteral("Kind"));
        W.WriteObject(&Child);
    }
};

// Both entry points run this through a static of their own before they touch a stream, since the
// classes must be registered by then.
bool Setup()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static.
    static int Argc = 1;
    static char Name[] = "QLClassesFuzz";
    static char* Argv[] = {Name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication App(Argc, Argv);
    QLNode::RegisterClasses();
    RegisterQLClass<TAllKinds>(30201);
    FxFuzz::Quiet();
    SetPictureErrorHandler([](const QString&) {});
    return true;
}
}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    // Two seeds come out: a named tree of two groups with one child each, then a node holding one
    // value of each kind that DoWrite knows.
    std::vector<QByteArray> Seeds;
    auto Write = [&](const TQLNode& ARoot) {
        TMemoryStream Stream;
        ARoot.WriteToStream(&Stream);
        Seeds.push_back(Stream.Bytes());
    };
    TQLNode Tree;
    Tree.SetName(QStringLiteral("Wurzel"));
    for (const char* Name : {"Klasse 1a", "Klasse 2b"}) {
        TQLNode* Group = Tree.Add(ClassOf<TQLNode>());
        Group->SetName(QString::fromLatin1(Name));
        Group->Add(ClassOf<TQLNode>())->SetName(QStringLiteral("M\u00fcller"));
    }
    Write(Tree);
    TAllKinds All;
    All.SetName(QStringLiteral("alles"));
    Write(All);
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    // Each input is read twice, first as a plain node and then as TAllKinds. The stream is made
    // anew each round, so both readings start at the first byte, and the node is freed even when
    // reading throws.
    for (int Root = 0; Root < 2; ++Root) {
        TBytesReadStream Stream(reinterpret_cast<const char*>(AData), int64_t(ASize));
        std::unique_ptr<TQLNode> Node(Root == 0 ? new TQLNode : new TAllKinds);
        try {
            Node->ReadFromStream(&Stream, 64);
        } catch (const EQLReadError&) {
        }
    }
    return 0;
}
