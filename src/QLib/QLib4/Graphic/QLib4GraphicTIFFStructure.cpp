/*
 * Reads a TIFF structure, as Exif data uses it, into a tree of nodes and writes such a tree back
 * to bytes. The tree alternates: the structure holds IFDs, an IFD holds tags, and a pointer tag
 * holds the IFDs it points at. Loading checks the header and then follows the offsets recursively,
 * turning values into little-endian order, so the typed getters and the writer need no byte order
 * of their own. Saving lays the tree out anew and updates the positions kept in its nodes. Tag
 * names and value labels come from sorted tables, chosen by the kind of IFD a tag sits in.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructure.h"

#include "QLib/RTL/RtlFormatSettings.h"
#include "QLib/RTL/RtlWin1252.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <set>

#include "QLib/QLib4/Graphic/QLib4GraphicTIFFStructureTags.inc"

namespace {

// Entries per IFD beyond this end the chain: no camera writes so many and a
// corrupt count would otherwise read thousands of bogus entries.
constexpr uint32_t MaxIFDEntries = 1024;
// IFD 0 -> Exif IFD -> Interoperability IFD is two levels; anything deeper
// than this is damage.
constexpr int MaxSubIFDDepth = 4;
// A structure larger than this is not Exif; only this much is read.
constexpr int64_t MaxStructureBytes = 256LL * 1024 * 1024;
// Values shown in a tag's text list before " ..." cuts it.
constexpr uint32_t MaxListedValues = 34;

// Typ1 of 0 is how GetValues recognises an undefined tag, and the empty Values makes GetText
// return the bare value without a label.
const TTiffTagDef UnknownTagDef = {0, 0, 0, "[Unknown Tag]", "", ""};

using QLib4Classes::TQLCustomNode;

// The base keeps its child list behind non-const accessors.
int ChildCount(const TQLCustomNode* ANode) { return const_cast<TQLCustomNode*>(ANode)->GetCount(); }

// A loaded tree may hold children of any registered class; the structure
// works only on its own kinds.
template <class T>
T* Child(const TQLCustomNode* ANode, int AIndex)
{
    // An index out of range gives nullptr, while a child of the wrong class raises, so callers
    // that loop up to ChildCount get a valid pointer or an exception.
    if (AIndex < 0 || AIndex >= ChildCount(ANode)) return nullptr;
    TQLCustomNode* child = const_cast<TQLCustomNode*>(ANode)->GetItems(AIndex);
    auto* typed = dynamic_cast<T*>(child);
    if (!typed)
        throw EQLTiffError(QStringLiteral("Invalid Type %1").arg(child ? child->ClassName() : QStringLiteral("nil")));
    return typed;
}

}   // namespace

QL4_IMPLEMENT_CLASS(TQLTiffTag, QLib4Classes::TQLCustomNode)
QL4_IMPLEMENT_CLASS(TQLTiffIFD, QLib4Classes::TQLCustomNode)
QL4_IMPLEMENT_CLASS(TQLTiffStructure, QLib4Classes::TQLCustomNode)

const QLib4Classes::TQLClass* TQLTiffTag::GetChildClass() { return TQLTiffIFD::StaticClass(); }
const QLib4Classes::TQLClass* TQLTiffIFD::GetChildClass() { return TQLTiffTag::StaticClass(); }
const QLib4Classes::TQLClass* TQLTiffStructure::GetChildClass() { return TQLTiffIFD::StaticClass(); }

void RegisterQLib4GraphicTIFFStructure()
{
    QLib4Classes::RegisterQLib4Classes();
    QLib4Classes::RegisterQLCustomClass(TQLTiffStructure::StaticClass());
    QLib4Classes::RegisterQLCustomClass(TQLTiffIFD::StaticClass());
    QLib4Classes::RegisterQLCustomClass(TQLTiffTag::StaticClass());
}

// Reading and writing, kept apart from the public classes.
struct TiffDetail {
    // Checked reads over the structure's bytes; offsets are from the header.
    struct Input {
        const uchar* Data;
        uint64_t Size;
        bool BigEndian;
        std::set<uint32_t> Visited;

        // The count is compared with what is left after the offset instead of being added to it,
        // so large values cannot wrap. With Size 100 and offset 96, a count of 4 fits and 5 does
        // not.
        bool Has(uint64_t AOffset, uint64_t ACount) const { return AOffset <= Size && ACount <= Size - AOffset; }
        // Word and Long do no range check themselves; the caller must have asked Has or checked
        // the size first.
        uint16_t Word(uint64_t AOffset) const
        {
            return BigEndian ? qFromBigEndian<uint16_t>(Data + AOffset) : qFromLittleEndian<uint16_t>(Data + AOffset);
        }
        uint32_t Long(uint64_t AOffset) const
        {
            return BigEndian ? qFromBigEndian<uint32_t>(Data + AOffset) : qFromLittleEndian<uint32_t>(Data + AOffset);
        }
    };

    // Reads the chain of IFDs that starts at AOffset as children of AParent
    // (the structure or a pointer tag).
    static void ReadChain(Input& AIn, uint32_t AOffset, uint16_t ASpezialTyp, int ADepth, TQLCustomNode* AParent)
    {
        // Visited is shared by the whole load, sub-IFDs included, so an offset that was read once
        // ends the chain. This stops chains that loop back on themselves.
        while (AOffset != 0 && AIn.Visited.insert(AOffset).second) {
            if (!AIn.Has(AOffset, 2)) return;
            // The IFD joins the tree before its count is checked, so a chain that breaks off at a
            // bad count still shows an IFD without tags at that position.
            auto ifd = std::make_unique<TQLTiffIFD>();
            ifd->FIFDPosition = AOffset;
            // Holds the number of the pointer tag that led here, or 0 for the main chain;
            // Definition uses it to pick the tag table.
            ifd->FSpezialTyp = ASpezialTyp;
            auto* current = static_cast<TQLTiffIFD*>(AParent->Add(std::move(ifd)));
            const uint32_t count = AIn.Word(AOffset);
            if (count == 0 || count > MaxIFDEntries) return;
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t entry = uint64_t(AOffset) + 2 + 12ULL * i;
                if (!AIn.Has(entry, 12)) return;   // the chain ends inside this IFD
                ReadEntry(AIn, uint32_t(entry), ADepth, current);
            }
            // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte next offset. With 3
            // entries at offset 8 the next offset is read at 8 + 2 + 36 = 46. If it lies outside
            // the data, 0 ends the chain.
            const uint64_t next = uint64_t(AOffset) + 2 + 12ULL * count;
            current->FNextIFDPos = AIn.Has(next, 4) ? AIn.Long(next) : 0;
            AOffset = current->FNextIFDPos;
        }
    }

    static void ReadEntry(Input& AIn, uint32_t AEntry, int ADepth, TQLTiffIFD* AIFD)
    {
        auto* tag = static_cast<TQLTiffTag*>(AIFD->Add(std::make_unique<TQLTiffTag>()));
        tag->FTag = AIn.Word(AEntry);
        tag->FDataTyp = uint8_t(AIn.Word(AEntry + 2) & 0xFF);
        const uint32_t count = AIn.Long(AEntry + 4);
        const uint32_t typeSize = TiffTypeSize(tag->FDataTyp);
        // Computed in 64 bits because the count comes from the file: 8 bytes times a count near
        // 2^32 would wrap in 32 bits and pass the range check below.
        const uint64_t bytes = uint64_t(typeSize) * count;
        uint64_t from = uint64_t(AEntry) + 8;
        // Up to 4 bytes are stored in the entry itself, more at the offset kept there. Two SHORTs
        // (4 bytes) are read in place; three (6 bytes) are read from FDataPos.
        if (bytes > 4) {
            tag->FDataPos = AIn.Long(AEntry + 8);
            from = tag->FDataPos;
        }
        // Values outside the data, and values of a type without a size, are
        // not there: the tag keeps none.
        if (typeSize > 0 && AIn.Has(from, bytes)) {
            tag->FDataCount = count;
            tag->FSize = uint32_t(bytes);
            tag->FData = QByteArray(reinterpret_cast<const char*>(AIn.Data + from), qsizetype(bytes));
            // This must come before the pointer handling below, since GetUInt decodes FData as
            // little-endian.
            if (AIn.BigEndian) SwapToLittle(tag->FData, tag->FDataTyp);
        }
        // The main chain has depth 0, so pointers are followed down to IFDs at depth 4. A pointer
        // that is not followed stays in the tree as a tag without children, which the writer
        // leaves out.
        if (IsTiffPointerTag(tag->FTag) && tag->FDataCount > 0 && ADepth < MaxSubIFDDepth
            && (tag->FDataTyp == tdtLONG || tag->FDataTyp == tdtSHORT)) {
            const uint32_t sub = tag->GetUInt(0);
            // Sub-IFDs lie after the entry that points at them.
            if (sub > AEntry) ReadChain(AIn, sub, tag->FTag, ADepth + 1, tag);
        }
    }

    // Reverses the bytes of one unit after another: the SHORT 00 2A becomes 2A 00. Types with
    // one-byte units need no change.
    static void SwapToLittle(QByteArray& AData, uint8_t ATyp)
    {
        uint32_t unit = TiffTypeSize(ATyp);
        // Reversing a rational's 8 bytes as one unit would also exchange numerator and
        // denominator.
        if (ATyp == tdtRATIONAL || ATyp == tdtSRATIONAL) unit = 4;   // two 4-byte halves
        if (unit < 2) return;
        char* p = AData.data();
        for (qsizetype i = 0; i + unit <= AData.size(); i += unit) std::reverse(p + i, p + i + unit);
    }

    // --- writing (little-endian, into one growing buffer)

    static void Put16(QByteArray& AOut, uint64_t AAt, uint16_t AValue) { qToLittleEndian(AValue, AOut.data() + AAt); }
    static void Put32(QByteArray& AOut, uint64_t AAt, uint32_t AValue) { qToLittleEndian(AValue, AOut.data() + AAt); }

    static bool Written(const TQLTiffTag& ATag)
    {
        // A pointer tag whose sub-IFD was not read would point at nothing.
        return !IsTiffPointerTag(ATag.FTag) || ChildCount(&ATag) > 0;
    }

    // TIFF wants IFDs and out-of-line values to start at even offsets, hence the padding byte
    // after an odd length.
    static void Align(QByteArray& AOut)
    {
        if (AOut.size() % 2) AOut.append('\0');
    }

    // Writes a chain of IFDs at the end of AOut; the offset of the first is
    // returned. Each IFD is followed by its data area; the next-IFD offset of
    // each IFD is the end of that area, 0 for the last.
    static uint32_t WriteChain(QByteArray& AOut, const TQLCustomNode* AParent)
    {
        uint32_t first = 0;
        const size_t n = size_t(ChildCount(AParent));
        for (size_t i = 0; i < n; ++i) {
            // A reference to the node, not a copy: the positions set below stay in the tree after
            // saving.
            TQLTiffIFD& ifd = *Child<TQLTiffIFD>(AParent, int(i));
            Align(AOut);
            const uint64_t start = uint64_t(AOut.size());
            if (i == 0) first = uint32_t(start);
            std::vector<TQLTiffTag*> tags;
            // The tags to be written are collected first, as their number fixes the size of the
            // IFD and with it where its data area begins.
            for (int k = 0; k < ChildCount(&ifd); ++k)
                if (TQLTiffTag* t = Child<TQLTiffTag>(&ifd, k); Written(*t)) tags.push_back(t);
            // The IFD's own bytes are reserved now and filled in after the data area, when the
            // value offsets are known. One tag in an IFD at 8 takes 2 + 12 + 4 = 18 bytes, so its
            // data starts at 26. The later writes go by offset, because appending may move the
            // buffer.
            AOut.append(qsizetype(2 + 12 * tags.size() + 4), '\0');
            std::vector<uint32_t> values(tags.size(), 0);
            for (size_t k = 0; k < tags.size(); ++k) {
                TQLTiffTag& tag = *tags[k];
                if (ChildCount(&tag) > 0) {
                    // The sub-IFDs and their data go into this IFD's data area, and the pointer's
                    // value becomes the offset of the first of them.
                    values[k] = WriteChain(AOut, &tag);
                } else if (tag.FData.size() > 4) {
                    Align(AOut);
                    tag.FDataPos = uint32_t(AOut.size());
                    values[k] = tag.FDataPos;
                    AOut.append(tag.FData);
                } else {
                    tag.FDataPos = 0;
                }
            }
            ifd.FIFDPosition = uint32_t(start);
            // Must agree with the Align at the top of the next round: if the data area ends at
            // 101, the next IFD starts at 102.
            ifd.FNextIFDPos = (i + 1 < n) ? uint32_t(AOut.size() + (AOut.size() % 2)) : 0;
            Put16(AOut, start, uint16_t(tags.size()));
            for (size_t k = 0; k < tags.size(); ++k) {
                const TQLTiffTag& tag = *tags[k];
                const uint64_t e = start + 2 + 12 * k;
                Put16(AOut, e, tag.FTag);
                if (ChildCount(&tag) == 0) Put16(AOut, e + 2, tag.FDataTyp);
                if (ChildCount(&tag) > 0) {
                    // Pointer entries are written as a single LONG whatever type was read, because
                    // the offset is new and may not fit a SHORT.
                    Put16(AOut, e + 2, tdtLONG);
                    Put32(AOut, e + 4, 1);
                    Put32(AOut, e + 8, values[k]);
                } else {
                    Put32(AOut, e + 4, tag.FDataCount);
                    // Short values sit left-aligned in the 4-byte field, and the bytes not covered
                    // remain 0 from the reservation above.
                    if (tag.FData.size() > 4) Put32(AOut, e + 8, values[k]);
                    else std::memcpy(AOut.data() + e + 8, tag.FData.constData(), size_t(tag.FData.size()));
                }
            }
            Put32(AOut, start + 2 + 12 * tags.size(), ifd.FNextIFDPos);
        }
        return first;
    }
};

// ------------------------------------------------------------ definitions

uint32_t TiffTypeSize(uint8_t ATyp)
{
    // Indexed by the type number, in the order of the names in TiffTypeName. A size of 0 means an
    // unknown type, for which ReadEntry keeps no values and TextList shows none.
    static const uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return ATyp <= 12 ? sizes[ATyp] : 0;
}

QString TiffTypeName(uint8_t ATyp)
{
    static const char* const names[13] = {"",      "BYTE",  "ASCII",  "SHORT",     "LONG",  "RATIONAL", "SBYTE",
                                          "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};
    return ATyp <= 12 ? QString::fromLatin1(names[ATyp]) : QString();
}

bool IsTiffPointerTag(uint16_t ATag)
{
    return ATag == TagExifIFDPointer || ATag == TagGPSInfoIFDPointer || ATag == TagInteroperabilityIFDPointer;
}

const std::vector<TTiffTagDef>& TiffMainTagDefs() { return MainTagDefs; }
const std::vector<TTiffTagDef>& TiffInteropTagDefs() { return InteropTagDefs; }

const TTiffTagDef& TiffTagDef(uint16_t ATag, uint16_t ASpezialTyp)
{
    // The Interoperability IFD numbers its tags on its own, so a number can mean something else
    // there than in the main table.
    const auto& table = ASpezialTyp == TagInteroperabilityIFDPointer ? InteropTagDefs : MainTagDefs;
    // The binary search relies on both tables being sorted by ascending Tag; an entry out of order
    // may not be found.
    auto it = std::lower_bound(table.begin(), table.end(), ATag,
                               [](const TTiffTagDef& d, uint16_t t) { return d.Tag < t; });
    return (it != table.end() && it->Tag == ATag) ? *it : UnknownTagDef;
}

// ------------------------------------------------------------------- tag

TQLTiffTag::TQLTiffTag(uint16_t ATag, uint8_t ADataTyp, uint32_t ADataCount, const QByteArray& AData)
    : FTag(ATag), FDataTyp(ADataTyp), FDataCount(ADataCount), FData(AData), FSize(uint32_t(AData.size()))
{
}

TQLTiffIFD* TQLTiffTag::GetIFD(int AIndex) const { return Child<TQLTiffIFD>(this, AIndex); }

TQLTiffIFD* TQLTiffTag::ParentIFD() const { return dynamic_cast<TQLTiffIFD*>(Parent()); }

// Start of value AIndex when the data is seen as values of ABytes each, or nullptr if it is not
// wholly there. With 6 bytes of SHORTs, index 2 covers bytes 4 and 5, and index 3 gives nullptr.
const uchar* TQLTiffTag::ValuePtr(uint32_t AIndex, uint32_t ABytes) const
{
    // In 32 bits, index 0x40000000 times 4 would wrap to 0 and return the first value.
    const uint64_t at = uint64_t(AIndex) * ABytes;
    if (at + ABytes > uint64_t(FData.size())) return nullptr;
    return reinterpret_cast<const uchar*>(FData.constData()) + at;
}

// The typed getters do not look at FDataTyp: they decode the bytes as the type in their name and
// give 0 for a value that is not there. Callers pick the getter by the tag's type, as GetText
// does.
uint8_t TQLTiffTag::GetBYTE(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 1);
    return p ? *p : 0;
}
int8_t TQLTiffTag::GetSBYTE(uint32_t AIndex) const { return int8_t(GetBYTE(AIndex)); }
uint8_t TQLTiffTag::GetUNDEFINED(uint32_t AIndex) const { return GetBYTE(AIndex); }

QString TQLTiffTag::GetASCII() const
{
    // The text ends at the first NUL, so padding or further strings after it are not returned.
    const qsizetype end = FData.indexOf('\0');
    // 8-bit text of a camera: Windows-1252 is what the program always read it as.
    return RtlWin1252::ToUnicode(end < 0 ? FData : FData.left(end));
}

uint16_t TQLTiffTag::GetSHORT(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 2);
    return p ? qFromLittleEndian<uint16_t>(p) : 0;
}
int16_t TQLTiffTag::GetSSHORT(uint32_t AIndex) const { return int16_t(GetSHORT(AIndex)); }

uint32_t TQLTiffTag::GetLONG(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 4);
    return p ? qFromLittleEndian<uint32_t>(p) : 0;
}
int32_t TQLTiffTag::GetSLONG(uint32_t AIndex) const { return int32_t(GetLONG(AIndex)); }

double TQLTiffTag::GetRATIONAL(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 8);
    if (!p) return 0;
    const uint32_t num = qFromLittleEndian<uint32_t>(p), den = qFromLittleEndian<uint32_t>(p + 4);
    // A zero denominator gives 0, so callers never see infinity or NaN. GetText shows the two
    // halves separately, which tells 0/0 from 0/1.
    return den == 0 ? 0.0 : double(num) / double(den);
}

double TQLTiffTag::GetSRATIONAL(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 8);
    if (!p) return 0;
    const int32_t num = qFromLittleEndian<int32_t>(p), den = qFromLittleEndian<int32_t>(p + 4);
    return den == 0 ? 0.0 : double(num) / double(den);
}

float TQLTiffTag::GetFLOAT(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 4);
    if (!p) return 0;
    // The bits are assembled as an integer first and then copied into the float, which works on
    // either host byte order and needs no aligned data.
    const uint32_t bits = qFromLittleEndian<uint32_t>(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double TQLTiffTag::GetDOUBLE(uint32_t AIndex) const
{
    const uchar* p = ValuePtr(AIndex, 8);
    if (!p) return 0;
    const uint64_t bits = qFromLittleEndian<uint64_t>(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Reads the unsigned integer types by the tag's own type and gives 0 for the others. ReadEntry
// takes sub-IFD offsets from here, which may be SHORT or LONG.
uint32_t TQLTiffTag::GetUInt(uint32_t AIndex) const
{
    switch (FDataTyp) {
    case tdtSHORT: return GetSHORT(AIndex);
    case tdtLONG: return GetLONG(AIndex);
    case tdtBYTE: return GetBYTE(AIndex);
    default: return 0;
    }
}

const TTiffTagDef& TQLTiffTag::Definition() const
{
    // A tag that has no IFD as parent is looked up in the main table.
    const TQLTiffIFD* ifd = ParentIFD();
    return TiffTagDef(FTag, ifd ? ifd->SpezialTyp() : 0);
}

// The number is padded to four upper-case hex digits, so tag 0x10F starts with "010F"; the name
// keeps its case.
QString TQLTiffTag::GetName()
{
    return QStringLiteral("%1").arg(FTag, 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char(' ')
         + QString::fromLatin1(Definition().Name);
}

QString TQLTiffTag::Description() const { return QString::fromLatin1(Definition().Description); }

QString TQLTiffTag::GetText(uint32_t AIndex) const
{
    QString text;
    switch (FDataTyp) {
    case tdtBYTE:
    case tdtUNDEFINED: text = QString::number(GetBYTE(AIndex)); break;
    case tdtSBYTE: text = QString::number(GetSBYTE(AIndex)); break;
    case tdtSHORT: text = QString::number(GetSHORT(AIndex)); break;
    case tdtSSHORT: text = QString::number(GetSSHORT(AIndex)); break;
    case tdtLONG: text = QString::number(GetLONG(AIndex)); break;
    case tdtSLONG: text = QString::number(GetSLONG(AIndex)); break;
    case tdtASCII: text = GetASCII(); break;
    case tdtRATIONAL:
    case tdtSRATIONAL: {
        const uchar* p = ValuePtr(AIndex, 8);
        int64_t num = 0, den = 0;
        // A missing rational leaves both halves at 0 and is shown as "0/0" without a quotient.
        if (p) {
            if (FDataTyp == tdtRATIONAL) {
                num = qFromLittleEndian<uint32_t>(p);
                den = qFromLittleEndian<uint32_t>(p + 4);
            } else {
                num = qFromLittleEndian<int32_t>(p);
                den = qFromLittleEndian<int32_t>(p + 4);
            }
        }
        text = QStringLiteral("%1/%2").arg(num).arg(den);
        if (den != 0) text += QStringLiteral(" = ") + FloatToStrF(double(num) / double(den), 2);
        break;
    }
    case tdtFLOAT: text = FloatToStrF(GetFLOAT(AIndex), 2); break;
    case tdtDOUBLE: text = FloatToStrF(GetDOUBLE(AIndex), 2); break;
    default: break;
    }
    // Values is a list of "key:label" entries separated by semicolons. When the definition has
    // one, the value must match a key to get its label; otherwise it is marked as invalid at the
    // end.
    const QString values = QString::fromLatin1(Definition().Values);
    if (values.isEmpty()) return text;
    for (const QString& entry : values.split(QLatin1Char(';'))) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        QString key = entry.left(colon);
        // A key with "$" is hexadecimal and is turned into decimal to compare with the text: "$10"
        // becomes "16" and matches a SHORT of 16. The result then shows the decimal key.
        if (key.startsWith(QLatin1Char('$'))) {
            bool ok = false;
            const uint value = key.mid(1).toUInt(&ok, 16);
            if (ok) key = QString::number(value);
        }
        if (key.compare(text, Qt::CaseInsensitive) == 0) return key + QLatin1Char(':') + entry.mid(colon + 1);
    }
    return text + QStringLiteral(":[invalid Data]");
}

QString TQLTiffTag::TextList() const
{
    if (FDataTyp == tdtASCII) {
        const QString text = GetASCII();
        return text.isEmpty() ? QStringLiteral("[Empty]") : text;
    }
    const uint32_t size = TiffTypeSize(FDataTyp);
    // Limited to the complete values actually held, so a count larger than the data does not list
    // zeros that were never read. Types without a size give 0 and end up as "[Empty]".
    const uint32_t count = size ? std::min<uint64_t>(FDataCount, uint64_t(FData.size()) / size) : 0;
    QString list;
    for (uint32_t i = 0; i < count; ++i) {
        list += GetText(i);
        if (i + 1 < count) list += QStringLiteral("; ");
        // The cut is made only when more values follow, so a list of exactly 34 is shown whole.
        if (i + 1 == MaxListedValues && i + 1 < count) {
            list += QStringLiteral(" ...");
            break;
        }
    }
    return list.isEmpty() ? QStringLiteral("[Empty]") : list;
}

void TQLTiffTag::GetValues(TStringList& AValues)
{
    TQLCustomNode::GetValues(AValues);
    TStringList* AList = &AValues;
    AList->Add(QStringLiteral("Tag=") + QStringLiteral("%1").arg(FTag, 4, 16, QLatin1Char('0')).toUpper());
    AList->Add(QStringLiteral("Typ=") + TiffTypeName(FDataTyp));
    AList->Add(QStringLiteral("Size=") + QString::number(FDataCount));
    if (FDataPos != 0) AList->Add(QStringLiteral("Data Pos.=") + QString::number(FDataPos));
    AList->Add(QStringLiteral("Value=") + TextList());
    const TTiffTagDef& def = Definition();
    // Without a definition there are no names, valid types or labels to list.
    if (def.Typ1 == 0) {
        AList->Add(QStringLiteral("Definition=[Unknown Tag]"));
        return;
    }
    AList->Add(QStringLiteral("Name=") + QString::fromLatin1(def.Name));
    AList->Add(QStringLiteral("Description=") + QString::fromLatin1(def.Description));
    QString valid = TiffTypeName(def.Typ1);
    if (def.Typ2) valid += QStringLiteral(" or ") + TiffTypeName(def.Typ2);
    AList->Add(QStringLiteral("Valid Typ=") + valid);
    const QString values = QString::fromLatin1(def.Values);
    if (values.isEmpty()) return;
    for (const QString& entry : values.split(QLatin1Char(';'))) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        AList->Add(QStringLiteral("  - Value: ") + entry.left(colon) + QLatin1Char('=') + entry.mid(colon + 1));
    }
}

// ------------------------------------------------------------------- IFD

TQLTiffTag* TQLTiffIFD::GetTag(int AIndex) const { return Child<TQLTiffTag>(this, AIndex); }

// Searches depth first in entry order: a pointer tag is compared first, then the IFDs below it,
// then the next tag. If a number occurs more than once, the first in this order is returned.
TQLTiffTag* TQLTiffIFD::FindTag(uint16_t ATag) const
{
    for (int i = 0; i < ChildCount(this); ++i) {
        TQLTiffTag* tag = GetTag(i);
        if (tag->FTag == ATag) return tag;
        for (int k = 0; k < ChildCount(tag); ++k)
            if (TQLTiffTag* found = tag->GetIFD(k)->FindTag(ATag)) return found;
    }
    return nullptr;
}

QString TQLTiffIFD::GetName() { return QStringLiteral("IFD %1").arg(Index()); }

void TQLTiffIFD::GetValues(TStringList& AList)
{
    TQLCustomNode::GetValues(AList);
    AList.Add(QStringLiteral("Position=") + QString::number(FIFDPosition));
    for (int i = 0; i < ChildCount(this); ++i) AList.Add(GetTag(i)->GetName() + QLatin1Char('=') + GetTag(i)->TextList());
    AList.Add(QStringLiteral("Next IDF=") + QString::number(FNextIFDPos));
}

// The count and data are stored as given and written out unchanged, so they must agree: two SHORTs
// are a count of 2 with 4 bytes. AData must be little-endian, as the getters and the writer
// expect.
TQLTiffTag* TQLTiffIFD::AddTag(uint16_t ATag, uint8_t ADataTyp, uint32_t ADataCount, const QByteArray& AData)
{
    return static_cast<TQLTiffTag*>(Add(std::make_unique<TQLTiffTag>(ATag, ADataTyp, ADataCount, AData)));
}

void TQLTiffIFD::DeleteTag(int AIndex)
{
    // An index out of range is ignored.
    if (AIndex >= 0 && AIndex < Count()) Delete(AIndex);
}

// -------------------------------------------------------------- structure

TQLTiffIFD* TQLTiffStructure::GetIFD(int AIndex) const { return Child<TQLTiffIFD>(this, AIndex); }

TQLTiffIFD* TQLTiffStructure::AddIFD() { return static_cast<TQLTiffIFD*>(Add(std::make_unique<TQLTiffIFD>())); }

void TQLTiffStructure::DeleteIFD(int AIndex)
{
    if (AIndex >= 0 && AIndex < Count()) Delete(AIndex);
}

// Goes through the main IFDs in chain order, each with its sub-IFDs, so a match below IFD 0 comes
// before one in IFD 1.
TQLTiffTag* TQLTiffStructure::FindTag(uint16_t ATag) const
{
    for (int i = 0; i < ChildCount(this); ++i)
        if (TQLTiffTag* found = GetIFD(i)->FindTag(ATag)) return found;
    return nullptr;
}

void TQLTiffStructure::Clear()
{
    TQLCustomNode::Clear();
    // 42 is the number that marks a TIFF header; a structure built from scratch is saved with it.
    FVersion = 42;
    FByteOrder = QLib4Classes::boLittleEndian;
}

void TQLTiffStructure::Load(TStream* AStream)
{
    Clear();
    // Taken before reading, because offsets inside the structure count from its header. With the
    // header at stream position 12, an IFD position of 8 is byte 20 of the stream.
    FBasisPos = uint32_t(AStream->Position());
    // The header does not tell the structure's length, so everything left in the stream is taken,
    // up to the limit.
    const int64_t size = std::min<int64_t>(AStream->Remaining(), MaxStructureBytes);
    const QByteArray bytes = AStream->ReadBytes(std::max<int64_t>(size, 0));
    LoadFromBytes(bytes);
}

void TQLTiffStructure::Load(QLib4Classes::TQLReader& AReader)
{
    Clear();
    FBasisPos = uint32_t(AReader.Position());
    const int64_t size = std::min<int64_t>(AReader.Remaining(), MaxStructureBytes);
    QByteArray bytes(qsizetype(std::max<int64_t>(size, 0)), '\0');
    AReader.ReadBuffer(bytes.data(), bytes.size());
    LoadFromBytes(bytes);
}

void TQLTiffStructure::Save(QLib4Classes::TQLWriter& AWriter)
{
    const QByteArray bytes = SaveToBytes();
    AWriter.WriteBuffer(bytes.constData(), bytes.size());
}

void TQLTiffStructure::LoadFromBytes(const QByteArray& ABytes)
{
    // The old tree goes before the header is checked, so a failed load leaves the structure
    // without IFDs.
    TQLCustomNode::Clear();
    // The 8 bytes required here are the whole header: byte order, version and the offset of the
    // first IFD. The unchecked Word and Long calls below depend on this.
    if (ABytes.size() < 8 || !((ABytes[0] == 'I' && ABytes[1] == 'I') || (ABytes[0] == 'M' && ABytes[1] == 'M')))
        throw EQLTiffError(QStringLiteral("invalid Tiff format"));
    TiffDetail::Input in{reinterpret_cast<const uchar*>(ABytes.constData()), uint64_t(ABytes.size()),
                         ABytes[0] == 'M', {}};
    FByteOrder = in.BigEndian ? QLib4Classes::boBigEndian : QLib4Classes::boLittleEndian;
    // The version is kept as found, not compared with 42, and SaveToBytes writes it back.
    FVersion = in.Word(2);
    TiffDetail::ReadChain(in, in.Long(4), 0, 0, this);
}

QByteArray TQLTiffStructure::SaveToBytes()
{
    // Written as "II" even if the source was "MM", since the values are held in little-endian
    // order.
    QByteArray out("II", 2);
    out.append(6, '\0');
    TiffDetail::Put16(out, 2, FVersion);
    // The first IFD follows the 8-byte header directly; 8 is even, so WriteChain adds no padding
    // before it. An empty structure gets offset 0, which reads back as no IFDs.
    TiffDetail::Put32(out, 4, ChildCount(this) == 0 ? 0 : 8);
    TiffDetail::WriteChain(out, this);
    return out;
}

void TQLTiffStructure::Save(TStream* AStream)
{
    AStream->WriteBytes(SaveToBytes());
}

QString TQLTiffStructure::GetName()
{
    return QStringLiteral("Tiff ") + (FByteOrder == QLib4Classes::boBigEndian ? QStringLiteral("MM") : QStringLiteral("II"));
}

void TQLTiffStructure::GetValues(TStringList& AList)
{
    TQLCustomNode::GetValues(AList);
    AList.Add(QStringLiteral("Version=") + QString::number(FVersion));
    // The position is the one from the last load or save; an IFD added since then has not been
    // placed yet.
    if (ChildCount(this) > 0) AList.Add(QStringLiteral("first IFD=") + QString::number(GetIFD(0)->IFDPosition()));
}
