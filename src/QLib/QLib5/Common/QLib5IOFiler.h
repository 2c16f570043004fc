#pragma once
// The reader and writer bases of the generation-5 stream: one filer serves
// one load or save and owns its type dictionary.
#include "QLib/QLib5/Common/QLib5IOUtils.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"

namespace QLib5IO {

class TQLFiler {
public:
    explicit TQLFiler(TStream* AStream);
    virtual ~TQLFiler();
    TQLFiler(const TQLFiler&) = delete;
    TQLFiler& operator=(const TQLFiler&) = delete;

    virtual void Check(bool ACondition, const QString& AMessage);
    TQLTypeDefList& TypeDefList() { return *FTypeDefList; }
    TStream* Stream() const { return FStream; }

protected:
    std::unique_ptr<TQLTypeDefList> FTypeDefList;
    TStream* FStream;
};

class TQLReader : public TQLFiler {
public:
    using TQLFiler::TQLFiler;

    void Check(bool ACondition, const QString& AMessage) override;
    virtual void BeginObject() {}
    virtual void EndObject() {}
    virtual TQLTypeDef* ReadTypeDef() { return nullptr; }
    virtual TQLFieldDef* ReadFieldDef(TQLTypeDef*) { return nullptr; }
    virtual void ReadStringList(TStringList&) {}
    virtual void ReadStrings(TStringList&) {}
    virtual void ReadMemoryStream(TMemoryStream&) {}
    virtual void Load(TObject*& AObject, TObject* AParent) { (void)AObject; (void)AParent; }
    virtual TValue ReadValue(TObject* AParent) { (void)AParent; return TValue(); }
    // Reads one object: into AObject when given, else a new one created
    // with AParent. Leaves AObject unchanged for a stored nil.
    virtual void ReadObject(TObject*& AObject, TObject* AParent) { (void)AObject; (void)AParent; }

    uint16_t MaxVer() const { return FMaxVer; }
    void SetMaxVer(uint16_t AValue) { FMaxVer = AValue; }
    uint16_t MinorVersion() const { return FMinorVersion; }
    // Pointer values are only meaningful inside the process that wrote them.
    bool AllowPointers() const { return FAllowPointers; }
    void SetAllowPointers(bool AValue) { FAllowPointers = AValue; }

protected:
    uint16_t FMaxVer = 65535;
    uint16_t FMinorVersion = 0;
    bool FAllowPointers = false;
};

class TQLWriter : public TQLFiler {
public:
    using TQLFiler::TQLFiler;

    void Check(bool ACondition, const QString& AMessage) override;
    virtual void BeginObject() {}
    virtual void EndObject() {}
    virtual void WriteTypeDef(TQLTypeDef*) {}
    virtual void WriteFieldDef(TQLFieldDef*) {}
    virtual void WriteStringList(const TStringList&) {}
    virtual void WriteStrings(const TStringList&) {}
    virtual void WriteMemoryStream(TMemoryStream&) {}
    virtual void Save(TObject* AObject);
    virtual void Save(const void* AInstance, TClass AClass) { (void)AInstance; (void)AClass; }
    virtual void WriteValue(const TValue&) {}
    virtual void WriteObject(const void* AInstance, TClass AClass) { (void)AInstance; (void)AClass; }
    void WriteObject(const TObject* AObject);
};

// The instance pointer of an object as the field accessors expect it.
inline void* InstanceOf(TObject* AObject) { return static_cast<void*>(AObject); }
inline const void* InstanceOf(const TObject* AObject) { return static_cast<const void*>(AObject); }

}
