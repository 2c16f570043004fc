// libFuzzer target: the generation-4 binary reader on hostile bytes, in
// both byte orders. Every failure must be a read error, never a crash, a
// hang or a huge allocation.
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "fuzz/FuzzSupport.h"
#include <cstddef>
#include <cstdint>

namespace {
using namespace QLib4Classes;

// A tree whose children are of its own class, so nested objects are read.
class TFuzzTree : public TQLCustomNode {
    QL4_CLASS(TFuzzTree)
public:
    static const TQLClass* GetChildClass() { return TFuzzTree::StaticClass(); }
    static void InitMeta(TQLClassMeta* AMeta)
    {
        // The base registers its own part first; this class then adds its number for the binary
        // format and one more value.
        TQLCustomNode::InitMeta(AMeta);
        AMeta->AddAttr<TQLBinPersistentAttr>(uint16_t(1));
        AMeta->RegisterValue(QStringLiteral("Value"))->AddAttr<TQLBinPersistentAttr>(uint16_t(2));
    }
    TQLVariant GetMetaValue(TQLValueMeta* AMeta) override
    {
        // Only Value is kept here. Every other name goes to the base, in reading as in writing, or
        // inherited values would be lost.
        return AMeta->Name() == QLatin1String("Value") ? FValue : TQLCustomNode::GetMetaValue(AMeta);
    }
    void SetMetaValue(TQLValueMeta* AMeta, const TQLVariant& AValue) override
    {
        if (AMeta->Name() == QLatin1String("Value"))
            FValue = AValue;
        else
            TQLCustomNode::SetMetaValue(AMeta, AValue);
    }
    TQLVariant FValue;
};
QL4_IMPLEMENT_CLASS(TFuzzTree, TQLCustomNode)

void Register()
{
    // A local static runs its initialiser once, so the seeds and every single input can call this
    // without registering the classes twice.
    static const bool registered = [] {
        RegisterQLib4Classes();
        RegisterQLCustomClass(TFuzzTree::StaticClass());
        return true;
    }();
    (void)registered;
}
}

std::vector<QByteArray> FuzzSeeds()
{
    Register();
    TFuzzTree root;
    root.SetName(QStringLiteral("Wurzel"));
    root.FValue = TQLVariant(int32_t(-12345));
    // One child per kind of value: Boolean, 16-bit, floating point, text beyond ASCII, and empty.
    const TQLVariant values[] = {TQLVariant(true), TQLVariant(uint16_t(60000)), TQLVariant(1.25),
                                 TQLVariant(QStringLiteral("Gr\u00f6\u00dfe")), TQLVariant()};
    for (const TQLVariant& v : values) {
        auto* child = static_cast<TFuzzTree*>(root.Add());
        child->SetName(QStringLiteral("Kind"));
        child->FValue = v;
        // 1 shifted by 40 does not fit into 32 bits, so the seed also holds a real 64-bit value,
        // one level deeper.
        static_cast<TFuzzTree*>(child->Add())->FValue = TQLVariant(int64_t(1) << 40);
    }
    TMemoryStream tree;
    root.Save(&tree);
    // A node without children or values gives the fuzzer a very small valid input to start from.
    TFuzzTree leaf;
    TMemoryStream single;
    leaf.Save(&single);
    return {tree.Bytes(), single.Bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    Register();
    for (TByteOrder order : {boLittleEndian, boBigEndian}) {
        // A new stream for each byte order, so both passes read the same bytes from the start.
        TBytesReadStream s(reinterpret_cast<const char*>(AData), int64_t(ASize));
        // Only Exception counts as a proper read error. Anything else, such as bad_alloc, escapes
        // and is reported as a finding.
        try {
            TQLReader r(&s);
            r.SetByteOrder(order);
            std::unique_ptr<TQLCustomObject> o = r.ReadObject();
            if (o) {
                TMemoryStream copy;
                o->Save(&copy);   // what was read can be written again
            }
            // Bytes left after the object go through the basic readers in turn. Each round has to
            // consume something or throw; otherwise this loop would show up as a hang.
            while (r.Remaining() > 0) {
                (void)r.ReadVariant();
                (void)r.ReadString();
                TStringList l;
                r.ReadStrings(l);
                QByteArray a;
                r.ReadAnsiString(a, 64, true);
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
