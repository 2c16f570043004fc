// libFuzzer target of the generation-3 stream reader: whatever the bytes,
// reading ends normally or with EQLReadError; anything else (a crash, a
// sanitizer report, another exception escaping) is a finding.
#include "QLib/QLib3/QLClasses.h"
#include "QLib/QLib3/QLNode.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

using namespace QLClasses;

namespace {
// Touches every kind of value the stream knows.
class TAllKinds : public TQLNode {
protected:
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
        try {
            R.ReadAnsiStringList(Strings);
        } catch (...) {
            ClearNestedStrings(Strings);
            throw;
        }
        ClearNestedStrings(Strings);
        TQLValue Value;
        R.ReadQLValue(Value);
        if (Value.Typ() == vt_Object || Value.Typ() == vt_QLObject)
            delete Value.AsObject();
        std::unique_ptr<TObject> Any;
        R.ReadObject(Any);
    }
};

bool Setup()
{
    static int Argc = 1;
    static char Name[] = "QLClassesFuzz";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication App(Argc, Argv);
    QLNode::RegisterClasses();
    RegisterQLClass<TAllKinds>(30201);
    SetPictureErrorHandler([](const QString&) {});
    return true;
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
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
