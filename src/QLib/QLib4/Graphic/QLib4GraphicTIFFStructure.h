#pragma once
// TIFF structures as Exif carries them: a header, the chain of image file
// directories (IFDs), their tags with typed values, and the sub-IFDs that
// hang below the pointer tags (Exif, GPS, Interoperability).
//
// Camera files are outside input: every offset and count is checked in
// 64-bit arithmetic against the data before it is used. A tag whose values
// lie outside the data keeps no values; chains that point back at an IFD
// already read stop; sub-IFDs nest only a few levels deep.
//
// Values are held in little-endian order whatever the file's order; the
// structure is always written little-endian ("II").
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlStreams.h"
#include "QLib/RTL/RtlStringList.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

FX_DECLARE_EXCEPTION(EQLTiffError, Exception)

using QLib4Classes::TByteOrder;

// Registers the classes of this unit with the generation-4 class registry.
void RegisterQLib4GraphicTIFFStructure();

// TIFF 6.0 field types.
enum TTiffDataTyp : uint8_t {
    tdtBYTE = 1, tdtASCII = 2, tdtSHORT = 3, tdtLONG = 4, tdtRATIONAL = 5, tdtSBYTE = 6,
    tdtUNDEFINED = 7, tdtSSHORT = 8, tdtSLONG = 9, tdtSRATIONAL = 10, tdtFLOAT = 11, tdtDOUBLE = 12
};

// Size in bytes of one value of a field type; 0 for types outside 1..12.
uint32_t TiffTypeSize(uint8_t ATyp);
// "BYTE", "ASCII", ... ; "" outside 1..12.
QString TiffTypeName(uint8_t ATyp);

// The pointer tags below which sub-IFDs hang.
constexpr uint16_t TagExifIFDPointer = 34665;
constexpr uint16_t TagGPSInfoIFDPointer = 34853;
constexpr uint16_t TagInteroperabilityIFDPointer = 40965;
bool IsTiffPointerTag(uint16_t ATag);

struct TTiffTagDef {
    uint16_t Tag;
    uint8_t Typ1;   // 0: no valid type (an unknown tag)
    uint8_t Typ2;   // 0: only Typ1
    const char* Name;
    const char* Description;
    const char* Values;   // "key:meaning;..." ("$" marks a hexadecimal key), or ""
};

// The definition of a tag in the main table, or in the Interoperability
// table when ASpezialTyp is the Interoperability pointer; an "[Unknown Tag]"
// definition when the table has none.
const TTiffTagDef& TiffTagDef(uint16_t ATag, uint16_t ASpezialTyp = 0);
// The two tables, for information views and tests.
const std::vector<TTiffTagDef>& TiffMainTagDefs();
const std::vector<TTiffTagDef>& TiffInteropTagDefs();

class TQLTiffIFD;
class TQLTiffStructure;

// Children: the sub-IFDs of a pointer tag.
class TQLTiffTag : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLTiffTag)
public:
    TQLTiffTag() = default;
    TQLTiffTag(uint16_t ATag, uint8_t ADataTyp, uint32_t ADataCount, const QByteArray& AData);
    static const QLib4Classes::TQLClass* GetChildClass();

    uint16_t Tag() const { return FTag; }
    uint8_t DataTyp() const { return FDataTyp; }
    uint32_t DataCount() const { return FDataCount; }
    uint32_t DataPos() const { return FDataPos; }
    const QByteArray& Data() const { return FData; }
    uint32_t Size() const { return FSize; }
    TQLTiffIFD* ParentIFD() const;

    // Sub-IFDs of a pointer tag.
    TQLTiffIFD* GetIFD(int AIndex) const;

    // Index i counts values; an index past the values gives 0.
    uint8_t GetBYTE(uint32_t AIndex) const;
    QString GetASCII() const;   // up to the first zero byte, at most to the end of the data
    uint16_t GetSHORT(uint32_t AIndex) const;
    uint32_t GetLONG(uint32_t AIndex) const;
    double GetRATIONAL(uint32_t AIndex) const;
    int8_t GetSBYTE(uint32_t AIndex) const;
    uint8_t GetUNDEFINED(uint32_t AIndex) const;
    int16_t GetSSHORT(uint32_t AIndex) const;
    int32_t GetSLONG(uint32_t AIndex) const;
    double GetSRATIONAL(uint32_t AIndex) const;
    float GetFLOAT(uint32_t AIndex) const;
    double GetDOUBLE(uint32_t AIndex) const;
    // SHORT or LONG by the tag's own type (counts and offsets may be either).
    uint32_t GetUInt(uint32_t AIndex) const;

    const TTiffTagDef& Definition() const;
    QString GetName() override;   // "0112 Orientation"
    QString Description() const;
    QString GetText(uint32_t AIndex) const;
    QString TextList() const;
    void GetValues(TStringList& AList) override;

private:
    friend class TQLTiffIFD;
    friend class TQLTiffStructure;
    friend struct TiffDetail;
    const uchar* ValuePtr(uint32_t AIndex, uint32_t ABytes) const;

    uint16_t FTag = 0;
    uint8_t FDataTyp = 0;
    uint32_t FDataCount = 0;
    uint32_t FDataPos = 0;
    QByteArray FData;
    uint32_t FSize = 0;
};

// Children: the tags in file order.
class TQLTiffIFD : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLTiffIFD)
public:
    static const QLib4Classes::TQLClass* GetChildClass();
    uint32_t IFDPosition() const { return FIFDPosition; }
    uint32_t NextIFDPos() const { return FNextIFDPos; }
    uint16_t SpezialTyp() const { return FSpezialTyp; }

    TQLTiffTag* GetTag(int AIndex) const;
    // The first tag of that number, searching the sub-IFDs of pointer tags
    // (depth first) on the way.
    TQLTiffTag* FindTag(uint16_t ATag) const;
    QString GetName() override;   // "IFD <index>"
    void GetValues(TStringList& AList) override;

    // Appends a tag (values in little-endian order) and returns it.
    TQLTiffTag* AddTag(uint16_t ATag, uint8_t ADataTyp, uint32_t ADataCount, const QByteArray& AData);
    void DeleteTag(int AIndex);

private:
    friend class TQLTiffTag;
    friend class TQLTiffStructure;
    friend struct TiffDetail;

    uint32_t FIFDPosition = 0;
    uint32_t FNextIFDPos = 0;
    uint16_t FSpezialTyp = 0;
};

// Children: the main IFDs in chain order.
class TQLTiffStructure : public QLib4Classes::TQLCustomNode {
    QL4_CLASS(TQLTiffStructure)
public:
    using TQLCustomNode::Load;
    using TQLCustomNode::Save;
    static const QLib4Classes::TQLClass* GetChildClass();

    // Reads the structure that starts at the position and reaches at most to
    // the end of the data. A header other than "II"/"MM" raises
    // "invalid Tiff format"; damage further in ends reading quietly. The
    // reader's byte order is not changed.
    void Load(QLib4Classes::TQLReader& AReader) override;
    void Load(TStream* AStream) override;
    void LoadFromBytes(const QByteArray& ABytes);
    // Writes the structure little-endian at the position. The structure is
    // laid out in memory first, so the writer never seeks back.
    void Save(QLib4Classes::TQLWriter& AWriter) override;
    void Save(TStream* AStream) override;
    QByteArray SaveToBytes();
    void Clear() override;

    uint32_t BasisPos() const { return FBasisPos; }
    TByteOrder ByteOrder() const { return FByteOrder; }
    uint16_t Version() const { return FVersion; }

    TQLTiffIFD* GetIFD(int AIndex) const;
    TQLTiffIFD* AddIFD();
    void DeleteIFD(int AIndex);
    // IFD by IFD, each with its sub-IFDs, so IFD 0's tags come before IFD 1's.
    TQLTiffTag* FindTag(uint16_t ATag) const;

    QString GetName() override;   // "Tiff II" or "Tiff MM"
    void GetValues(TStringList& AList) override;

private:
    uint32_t FBasisPos = 0;
    TByteOrder FByteOrder = QLib4Classes::boLittleEndian;
    uint16_t FVersion = 42;
};
