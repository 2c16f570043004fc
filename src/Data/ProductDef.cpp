/*
 * Builds, loads, checks, stores and copies the product definition: a node tree whose root owns
 * four fixed lists (sorts, surfaces, colour types, product groups) and whose groups each own a
 * product list and a border list. XML input goes through ReadXmlFile, which clears the tree, fills
 * it and calls CheckIDs last. Binary input and output go through DoRead and DoWrite pairs, where a
 * class handles its base part first and then its own version byte and fields, so both halves of a
 * pair must keep the same order. Nodes refer to one another by ID and resolve these by walking up
 * the parent links to the group or the definition. AssignShared copies a definition through a
 * stream and lets the copy share the thumbnails.
 */
#include "Data/ProductDef.h"

#include "Data/QSClassIDs.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"
#include "QLib/RTL/RtlFormatSettings.h"

using namespace QLClasses;
using QLib4XML::TQLxmlElement;

// ---------------------------------------------------------------- ID lists
bool IsIDInList(int32_t AID, const TIDList& AList)
{
    return std::find(AList.begin(), AList.end(), AID) != AList.end();
}

// Keeps the list free of duplicates and in order of first insertion. The search is linear, which
// suits short lists.
void AddIDToList(int32_t AID, TIDList& AList)
{
    if (!IsIDInList(AID, AList))
        AList.push_back(AID);
}

// Merges without duplicates: adding 3, 5, 3 to a list holding 5 gives 5, 3.
void AddIDListToList(const TIDList& ASource, TIDList& ADest)
{
    for (int32_t ID : ASource)
        AddIDToList(ID, ADest);
}

namespace {
// Reads a count followed by that many 4-byte integers, the form WriteIDList writes.
TIDList ReadIDList(TQLReader& AReader)
{
    const int32_t N = AReader.ReadCount();
    // Checked before reserving, so that a damaged count cannot ask for a huge allocation: a count
    // of 1000 needs 4000 bytes still in the stream. The product is formed in 64 bits because a
    // large count times 4 would overflow 32.
    if (int64_t(N) * 4 > AReader.BytesLeft())
        throw EQLReadError(QStringLiteral("QLStream Error: unexpected file end"));
    TIDList Result;
    Result.reserve(size_t(N));
    for (int32_t I = 0; I < N; ++I)
        Result.push_back(AReader.ReadLongint());
    return Result;
}

void WriteIDList(TQLWriter& AWriter, const TIDList& AList)
{
    AWriter.WriteCount(int64_t(AList.size()));
    for (int32_t ID : AList)
        AWriter.WriteLongint(ID);
}

// Number of TThumbnailsByReference guards alive on this thread. While it is above 0,
// TDefNode::DoWrite leaves the JPEG data out. Being thread-local, a copy made in one thread does
// not strip the thumbnails from a file another thread is saving.
thread_local int GThumbnailsByReference = 0;

// Empty data gives a null pointer, so testing the pointer is enough to know whether a node has a
// thumbnail.
TDefThumbnailPtr MakeThumbnail(const QByteArray& AJpeg)
{
    return AJpeg.isEmpty() ? nullptr : std::make_shared<const TDefThumbnail>(AJpeg);
}

// Integer attributes of the XML form: absent or empty is 0.
int32_t XmlInt(const TQLxmlElement& AElement, const QString& AName)
{
    const QString Text = AElement.GetAttribut(AName);
    return Text.isEmpty() ? 0 : StrToInt(Text);
}

// Just the exact text "1" counts as set; an absent attribute or a text such as "true" gives false.
bool XmlFlag(const TQLxmlElement& AElement, const QString& AName)
{
    return AElement.GetAttribut(AName) == QLatin1String("1");
}
}   // namespace

// ------------------------------------------------- school overview record
void InitSchulspiegelRec(TSchulspiegelRec& ARec) { ARec = TSchulspiegelRec(); }

// Mode and size are judged separately and both must hold. gmYes needs a text, gmNo needs none, and
// any other mode fails. A fixed size needs both measures, so stFix with width 10 and height 0 is
// invalid, while stVar passes whatever the measures are.
bool IsSchulspiegelRecValid(const TSchulspiegelRec& ARec)
{
    const bool ModeOk = (ARec.Mode == TGrpBildMode::gmYes && !ARec.Text.isEmpty()) || ARec.Mode == TGrpBildMode::gmNo;
    const bool SizeOk = ARec.SizeTyp == TSizeTyp::stVar
                        || (ARec.SizeTyp == TSizeTyp::stFix && ARec.Width != 0 && ARec.Height != 0);
    return ModeOk && SizeOk;
}

void ReadSchulspiegelRec(TQLReader& AReader, TSchulspiegelRec& ARec)
{
    // Version 0 carries no fields, so the record keeps the values the caller passed in.
    if (QSCommon::ReadVersion(AReader, 1, "TSchulspiegelRec") == 0)
        return;
    ARec.Mode = QSCommon::ReadEnum(AReader, TGrpBildMode::gmBorder);
    ARec.Text = AReader.ReadAnsiString();
    ARec.SizeTyp = QSCommon::ReadEnum(AReader, TSizeTyp::stFix);
    ARec.Width = AReader.ReadDouble();
    ARec.Height = AReader.ReadDouble();
}

// Writes version 1 and then the fields in the order ReadSchulspiegelRec takes them; a new field
// needs a higher version here and a matching branch there.
void WriteSchulspiegelRec(TQLWriter& AWriter, const TSchulspiegelRec& ARec)
{
    AWriter.WriteByte(1);
    AWriter.WriteByte(uint8_t(ARec.Mode));
    AWriter.WriteAnsiString(ARec.Text);
    AWriter.WriteByte(uint8_t(ARec.SizeTyp));
    AWriter.WriteDouble(ARec.Width);
    AWriter.WriteDouble(ARec.Height);
}

// ---------------------------------------------------------------- thumbnail
const QImage* TDefThumbnail::Bitmap() const
{
    if (!FBitmap) {
        QLib4GraphicUtils::TBitmap32 Bitmap;
        try {
            TBytesReadStream Stream(FJpeg.constData(), FJpeg.size());
            QLib4GraphicLibJPEG::ReadJPEG(&Stream, Bitmap);
        } catch (const Exception&) {
            Bitmap.Delete();   // a damaged thumbnail shows as none
        }
        // A failed decode is stored as a null image. FBitmap is then set all the same, so damaged
        // data is not decoded again at each call.
        FBitmap = Bitmap.Empty() ? QImage() : Bitmap.Image();
    }
    return FBitmap->isNull() ? nullptr : &*FBitmap;
}

// ----------------------------------------------------------------- TDefNode
void TDefNode::SetID(int32_t AValue)
{
    FID = AValue;
    Change();
}

// Makes this node the only default among its siblings, which keeps the rule CheckIDs enforces. The
// siblings' flags are written directly because going through SetDefault would report a change for
// each of them; one Change at the end covers the whole step. Clearing the flag leaves the siblings
// alone, so a list may end up without a default.
void TDefNode::SetDefault(bool AValue)
{
    FDefault = AValue;
    if (AValue && Parent())
        for (int I = 0; I < Parent()->Count(); ++I)
            if (auto* Sibling = dynamic_cast<TDefNode*>(Parent()->Items(I)); Sibling && Sibling != this)
                Sibling->FDefault = false;
    Change();
}

// Replaces the pointer and not the data behind it, so copies of the definition that share the old
// thumbnail keep it. Empty data removes the thumbnail.
void TDefNode::SetThumbnail100(const QByteArray& AJpeg)
{
    FThumbnail100 = MakeThumbnail(AJpeg);
    Change();
}

void TDefNode::SetThumbnail400(const QByteArray& AJpeg)
{
    FThumbnail400 = MakeThumbnail(AJpeg);
    Change();
}

// Drops the thumbnails of the whole subtree. Just the references go: JPEG data that another
// definition shares stays alive there.
void TDefNode::ClearBitmap()
{
    FThumbnail100.reset();
    FThumbnail400.reset();
    for (int I = 0; I < Count(); ++I)
        if (auto* Child = dynamic_cast<TDefNode*>(Items(I)))
            Child->ClearBitmap();
}

// Looks at the direct children only, neither at this node's own thumbnail nor at deeper levels.
bool TDefNode::HasChildThumbnail100() const
{
    for (int I = 0; I < Count(); ++I)
        if (auto* Child = dynamic_cast<TDefNode*>(Items(I)); Child && Child->FThumbnail100)
            return true;
    return false;
}

// The cast is unchecked and relies on children being of the expected class; for streamed trees
// CheckStreamChildren makes sure of that right after the children are read.
TDefNode* TDefNode::GetDefNode(int AIndex) const { return static_cast<TDefNode*>(Items(AIndex)); }

// Returns the first match in list order, or null. CheckIDs rejects equal IDs within a list, so
// after it the match is unique.
TDefNode* TDefNode::GetDefNodeByID(int32_t AID) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetDefNode(I)->FID == AID)
            return GetDefNode(I);
    return nullptr;
}

// Ignores case and returns the first match. Because GetViewName falls back to the ID, an unnamed
// node with ID 12 is found under "12".
TDefNode* TDefNode::GetDefNodeByViewName(const QString& AName) const
{
    for (int I = 0; I < Count(); ++I)
        if (GetDefNode(I)->ViewName().compare(AName, Qt::CaseInsensitive) == 0)
            return GetDefNode(I);
    return nullptr;
}

// An empty list answers -2. Otherwise the flagged entry wins, and without a flag the first entry
// stands in: IDs 5 and 7 give 7 when 7 is flagged, else 5.
int32_t TDefNode::DefaultID() const
{
    if (Count() == 0)
        return -2;
    for (int I = 0; I < Count(); ++I)
        if (GetDefNode(I)->FDefault)
            return GetDefNode(I)->FID;
    return GetDefNode(0)->FID;
}

// The walk starts at this node, so the definition finds itself. Null means the node hangs in no
// definition, which callers have to handle. The const_cast lets const look-ups hand out a node
// that can be edited.
TDefProductDefinition* TDefNode::DefProductDefinition() const
{
    for (const TQLNode* N = this; N; N = N->Parent())
        if (auto* Def = dynamic_cast<const TDefProductDefinition*>(N))
            return const_cast<TDefProductDefinition*>(Def);
    return nullptr;
}

// Same walk for the enclosing group. Products and borders reach it through their list, whose
// parent the group's constructor sets.
TDefProductGroup* TDefNode::DefProductGroup() const
{
    for (const TQLNode* N = this; N; N = N->Parent())
        if (auto* Group = dynamic_cast<const TDefProductGroup*>(N))
            return const_cast<TDefProductGroup*>(Group);
    return nullptr;
}

// Each entry carries a pointer to its node, so the filled list must not be used after the nodes
// are gone or the definition has been read again. The same goes for the two fill methods below.
void TDefNode::FillNameList(TStringList& AList) const
{
    AList.Clear();
    for (int I = 0; I < Count(); ++I)
        AList.AddObject(GetDefNode(I)->Name(), GetDefNode(I));
}

void TDefNode::FillViewNameList(TStringList& AList) const
{
    AList.Clear();
    for (int I = 0; I < Count(); ++I)
        AList.AddObject(GetDefNode(I)->ViewName(), GetDefNode(I));
}

void TDefNode::FillFmtNameList(TStringList& AList) const
{
    AList.Clear();
    for (int I = 0; I < Count(); ++I)
        AList.AddObject(GetDefNode(I)->FmtName(), GetDefNode(I));
}

QString TDefNode::GetViewName() const { return Name().isEmpty() ? QString::number(FID) : Name(); }

// The name wins if there is one. Without it an item shows its element name and ID, such as an
// element name followed by " 12", while other nodes show just the element name.
QString TDefNode::GetFmtName() const
{
    if (!Name().isEmpty())
        return Name();
    if (NodeTyp() == ntItem)
        return GetXmlName() + QLatin1Char(' ') + QString::number(FID);
    return GetXmlName();
}

// Throws on the first broken rule: equal IDs among children, or more than one default in a list.
// Then it descends, so a call on the root covers the tree, and overrides add their own
// cross-checks after calling this one.
void TDefNode::CheckIDs() const
{
    // Takes the plain child list directly and not Items(). The fixed lists of a group or
    // definition are therefore not compared with each other, and they may share an ID such as the
    // 0 that DoInit gives them.
    const int N = FList ? int(FList->size()) : 0;
    for (int I = 0; I < N; ++I) {
        const auto* A = static_cast<const TDefNode*>((*FList)[size_t(I)].get());
        for (int J = I + 1; J < N; ++J)
            if (static_cast<const TDefNode*>((*FList)[size_t(J)].get())->FID == A->FID)
                throw Exception(Exception::Fmt(QStringLiteral("Die Liste %s enthält Einträge mit gleicher ID %d"),
                                               GetXmlName(), A->FID));
    }
    int Defaults = 0;
    for (int I = 0; I < Count(); ++I)
        if (GetDefNode(I)->FDefault && ++Defaults > 1)
            throw Exception(QStringLiteral("Pro Liste kann nur ein Default Eintrag bestimmt werden."));
    for (int I = 0; I < Count(); ++I)
        GetDefNode(I)->CheckIDs();
}

// The element name must match the node's own, ignoring case, so a wrong element inside a list is
// refused instead of being read as an empty item. Missing attributes give ID 0, no name and no
// default.
void TDefNode::ReadBaseFromXml(const TQLxmlElement& AElement)
{
    if (AElement.Name().compare(GetXmlName(), Qt::CaseInsensitive) != 0)
        throw Exception(Exception::Fmt(QStringLiteral("Falscher Xml-Elementtyp \"%s\" anstatt \"%s\""),
                                       AElement.Name(), GetXmlName()));
    FID = XmlInt(AElement, QStringLiteral("ID"));
    FName = AElement.GetAttribut(QStringLiteral("Name"));
    FDefault = XmlFlag(AElement, QStringLiteral("Default"));
}

// Each fixed list must have its element in the XML, even when it has no entries; a missing one
// raises an error.
void TDefNode::ReadFixedListsFromXml(const TQLxmlElement& AElement)
{
    for (TDefNode* List : FixedLists()) {
        TQLxmlElement* Child = AElement.GetItemByName(List->GetXmlName());
        if (!Child)
            throw Exception(Exception::Fmt(QStringLiteral("Element \"%s\" erwartet"), List->GetXmlName()));
        List->ReadFromXmlElement(*Child);
    }
}

void TDefNode::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    ReadBaseFromXml(AElement);
    ReadFixedListsFromXml(AElement);
}

void TDefNode::DoInit()
{
    TQLNode::DoInit();
    FID = 0;
    FDefault = false;
}

// Restores the children first, then this node's own fields as far as the stored version has them.
// Both thumbnails are dropped beforehand, so a stream without pictures leaves none from earlier
// contents.
void TDefNode::DoRead(TQLReader& AReader)
{
    TQLNode::DoRead(AReader);
    // Has to come before anything uses the children, since GetDefNode casts them without a check.
    ProductDef::CheckStreamChildren(*this);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 3, "TDefNode");
    FThumbnail100.reset();
    FThumbnail400.reset();
    if (Ver >= 1) {
        FID = AReader.ReadLongint();
        FDefault = AReader.ReadBoolean();
    }
    if (Ver >= 2) {
        QImage Old;
        AReader.ReadBitmap(Old);
        if (!Old.isNull()) {
            // Files of old versions carry a bitmap; it is kept as a JPEG like
            // every newer thumbnail.
            TMemoryStream Stream;
            QLib4GraphicLibJPEG::WriteJPEGFromBitmap(Old, &Stream, 90);
            FThumbnail100 = MakeThumbnail(Stream.Data());
        }
    }
    if (Ver >= 3) {
        QByteArray Jpeg;
        AReader.ReadJpeg(Jpeg);
        // The small JPEG replaces the picture converted from the old bitmap only if it holds data;
        // an empty one must not wipe that picture out. The large one has no such predecessor and
        // is assigned either way.
        if (!Jpeg.isEmpty())
            FThumbnail100 = MakeThumbnail(Jpeg);
        AReader.ReadJpeg(Jpeg);
        FThumbnail400 = MakeThumbnail(Jpeg);
    }
}

void TDefNode::DoWrite(TQLWriter& AWriter) const
{
    TQLNode::DoWrite(AWriter);
    AWriter.WriteByte(3);
    AWriter.WriteLongint(FID);
    AWriter.WriteBoolean(FDefault);
    // The bitmap slot stays in the format although it is written empty: DoRead expects it from
    // version 2 on, and leaving it out would shift the fields that follow.
    AWriter.WriteBitmap(nullptr);
    // With a guard active the JPEG slots are written empty but not skipped, so the stream keeps
    // its layout and ShareThumbnails supplies the pictures afterwards.
    const bool ByReference = GThumbnailsByReference > 0;
    AWriter.WriteJpeg(FThumbnail100 && !ByReference ? FThumbnail100->Jpeg() : QByteArray());
    AWriter.WriteJpeg(FThumbnail400 && !ByReference ? FThumbnail400->Jpeg() : QByteArray());
}

// Counts up for the guard's lifetime, and the destructor counts down even when an exception leaves
// the scope. A counter instead of a flag lets guards nest: the inner one going from 2 to 1 keeps
// the outer one in force.
ProductDef::TThumbnailsByReference::TThumbnailsByReference() { ++GThumbnailsByReference; }
ProductDef::TThumbnailsByReference::~TThumbnailsByReference() { --GThumbnailsByReference; }

// Walks both trees in step and pairs nodes by position, not by ID, so ADest has to have the same
// structure as ASource, as it does right after AssignShared has read it. The shorter child count
// limits each level. Only shared pointers are copied, so no picture is duplicated.
void ProductDef::ShareThumbnails(const TDefNode& ASource, TDefNode& ADest)
{
    ADest.FThumbnail100 = ASource.FThumbnail100;
    ADest.FThumbnail400 = ASource.FThumbnail400;
    const int N = std::min(ASource.Count(), ADest.Count());
    for (int I = 0; I < N; ++I)
        ShareThumbnails(*ASource.GetDefNode(I), *ADest.GetDefNode(I));
}

// ----------------------------------------------------------- list / items
void TDefListNode::DoInit()
{
    TDefNode::DoInit();
    Clear();
}

void TDefListNode::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    // Consumes the version byte DoWrite puts there. Its value is not used, but without the read
    // the next object would start one byte early.
    AReader.ReadByte();
}

void TDefListNode::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

// Each child element becomes one new entry, appended to what is already there. The entry is added
// before it is read, because a product asks its group for the type while reading and needs the
// parent link for that.
void TDefListNode::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    ReadBaseFromXml(AElement);
    for (int I = 0; I < AElement.Count(); ++I)
        static_cast<TDefNode*>(Add())->ReadFromXmlElement(*AElement.Items(I));
}

void TDefPlainItem::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    AReader.ReadByte();
}

void TDefPlainItem::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(1);
}

// Taken from the enclosing group; ptNone for a list that stands outside one.
TProductTyp TDefProductList::Typ() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->Typ() : TProductTyp::ptNone;
}

// ----------------------------------------------------------------- TDefSort
TDefProduct* TDefSort::Product() const
{
    const TDefProductDefinition* Def = DefProductDefinition();
    return Def ? Def->DefProductGroupList()->GetDefProduct(FProductID) : nullptr;
}

void TDefSort::CheckIDs() const
{
    TDefNode::CheckIDs();
    // A ProductID of 0 stands for a sort without product and passes. The look-up needs the product
    // groups to be loaded, which is why the check runs after the whole tree is read.
    if (FProductID != 0 && !Product())
        throw Exception(Exception::Fmt(QStringLiteral("Sort mit nicht vorhandener ProductID %d"), FProductID));
}

void TDefSort::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    TDefNode::ReadFromXmlElement(AElement);
    FProductID = XmlInt(AElement, QStringLiteral("ProductID"));
}

void TDefSort::DoInit()
{
    TDefNode::DoInit();
    FProductID = 0;
}

void TDefSort::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    AReader.ReadByte();
    FProductID = AReader.ReadLongint();
}

void TDefSort::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(1);
    AWriter.WriteLongint(FProductID);
}

// -------------------------------------------------------------- TDefProduct
void TDefProduct::SetSurfaceID(int32_t AValue)
{
    FSurfaceID = Typ() == TProductTyp::ptPictbase ? -2 : AValue;
    Change();
}

// The index runs from 1 to 4 and maps to array slots 0 to 3; anything else reads as an empty text,
// and the setter ignores it without reporting a change.
QString TDefProduct::GetBeschreibung(int AIndex) const
{
    return AIndex >= 1 && AIndex <= 4 ? FBeschreibung[AIndex - 1] : QString();
}

void TDefProduct::SetBeschreibung(int AIndex, const QString& AText)
{
    if (AIndex < 1 || AIndex > 4)
        return;
    FBeschreibung[AIndex - 1] = AText;
    Change();
}

// An area outside the four slots answers bmNone here and is ignored in the setter, so neither one
// reaches past the array.
TBerechnungsMode TDefProduct::GetBerechnungsMode(TBerechnungsBereich ABereich) const
{
    const auto I = size_t(ABereich);
    return I < 4 ? FBerechnungsModes[I] : TBerechnungsMode::bmNone;
}

void TDefProduct::SetBerechnungsMode(TBerechnungsBereich ABereich, TBerechnungsMode AMode)
{
    const auto I = size_t(ABereich);
    if (I >= 4)
        return;
    FBerechnungsModes[I] = AMode;
    Change();
}

TProductTyp TDefProduct::Typ() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->Typ() : TProductTyp::ptNone;
}

TDefProductList* TDefProduct::DefProductList() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->DefProductList() : nullptr;
}

TDefBorderList* TDefProduct::DefBorderList() const
{
    const TDefProductGroup* Group = DefProductGroup();
    return Group ? Group->DefBorderList() : nullptr;
}

TDefSort* TDefProduct::DefSort() const
{
    const TDefProductDefinition* Def = DefProductDefinition();
    return Def ? static_cast<TDefSort*>(Def->DefSortList()->GetDefNodeByID(FSortID)) : nullptr;
}

// Null when no surface of the definition has this ID, so callers must test the result.
TDefSurface* TDefProduct::DefSurface() const
{
    const TDefProductDefinition* Def = DefProductDefinition();
    return Def ? static_cast<TDefSurface*>(Def->DefSurfaceList()->GetDefNodeByID(FSurfaceID)) : nullptr;
}

void TDefProduct::CheckIDs() const
{
    TDefNode::CheckIDs();
    // A sort is mandatory: unlike the product of a sort, 0 gets no exemption and passes only if a
    // sort with ID 0 exists.
    if (!DefSort())
        throw Exception(Exception::Fmt(QStringLiteral("Nicht vorhandene SortID %d in Product %d"), FSortID, ID()));
}

// The ID is used even if the product has a name, so GetDefNodeByViewName finds products by number.
QString TDefProduct::GetViewName() const { return QString::number(ID()); }

QString TDefProduct::GetFmtName() const { return QStringLiteral("Product ") + QString::number(ID()); }

void TDefProduct::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    TDefNode::ReadFromXmlElement(AElement);
    FSortID = XmlInt(AElement, QStringLiteral("Sort"));
    FQSFactor = XmlInt(AElement, QStringLiteral("QSFactor"));
    // Only products of an archive group read these two. The type is known at this point because
    // the group reads its own before its lists.
    if (Typ() == TProductTyp::ptArchiv) {
        FArchiv = XmlInt(AElement, QStringLiteral("Archiv"));
        FIDCard = XmlFlag(AElement, QStringLiteral("IDCard"));
    }
}

void TDefProduct::DoInit()
{
    TDefNode::DoInit();
    FSortID = 0;
    FQSFactor = 0;
    FArchiv = 0;
    FIDCard = false;
    FGeneralPID = 0;
    FSurfaceID = -1;
    FExcludeSurface.clear();
    FExcludeColor.clear();
    for (QString& Line : FBeschreibung)
        Line.clear();
    FKind = TProductKind::pkStandard;
    // Slot 0 starts as bmNone and slots 1 to 3 as bmProAusbelichtung. DoRead sets the same values
    // for streams older than version 10, so both places must change together.
    FBerechnungsModes[0] = TBerechnungsMode::bmNone;
    for (int I = 1; I < 4; ++I)
        FBerechnungsModes[I] = TBerechnungsMode::bmProAusbelichtung;
    FFotoCDTyp.clear();
    FAusrichtung = TAusrichtung::aVariabel;
}

void TDefProduct::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    // The first four fields belong to every version and later ones are read only if the stored
    // version has them. A version 6 stream, for example, delivers both exclusion lists, while the
    // kind becomes pkStandard and the alignment aVariabel. A new field goes at the end, with a
    // higher number here and in DoWrite.
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 10, "TDefProduct");
    FSortID = AReader.ReadLongint();
    FQSFactor = AReader.ReadLongint();
    FArchiv = AReader.ReadLongint();
    FIDCard = AReader.ReadBoolean();
    FGeneralPID = Ver >= 2 ? AReader.ReadLongint() : 0;
    FSurfaceID = Ver >= 3 ? AReader.ReadLongint() : -1;
    if (Ver >= 4)
        for (QString& Line : FBeschreibung)
            Line = AReader.ReadAnsiString();
    // Colours come before surfaces in the stream, as the colour list joined one version earlier.
    // Both have the same form, so swapping the two reads would go unnoticed and mix up the IDs.
    FExcludeColor = Ver >= 5 ? ReadIDList(AReader) : TIDList();
    FExcludeSurface = Ver >= 6 ? ReadIDList(AReader) : TIDList();
    FKind = Ver >= 7 ? QSCommon::ReadEnum(AReader, TProductKind::pkLehrerspiegel) : TProductKind::pkStandard;
    FFotoCDTyp = Ver >= 8 ? AReader.ReadAnsiString() : QString();
    FAusrichtung = Ver >= 9 ? QSCommon::ReadEnum(AReader, TAusrichtung::aQuer) : TAusrichtung::aVariabel;
    if (Ver >= 10) {
        for (TBerechnungsMode& Mode : FBerechnungsModes)
            Mode = QSCommon::ReadEnum(AReader, TBerechnungsMode::bmProBild);
    } else {
        FBerechnungsModes[0] = TBerechnungsMode::bmNone;
        for (int I = 1; I < 4; ++I)
            FBerechnungsModes[I] = TBerechnungsMode::bmProAusbelichtung;
    }
}

void TDefProduct::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(10);
    AWriter.WriteLongint(FSortID);
    AWriter.WriteLongint(FQSFactor);
    AWriter.WriteLongint(FArchiv);
    AWriter.WriteBoolean(FIDCard);
    AWriter.WriteLongint(FGeneralPID);
    AWriter.WriteLongint(FSurfaceID);
    for (const QString& Line : FBeschreibung)
        AWriter.WriteAnsiString(Line);
    WriteIDList(AWriter, FExcludeColor);
    WriteIDList(AWriter, FExcludeSurface);
    AWriter.WriteByte(uint8_t(FKind));
    AWriter.WriteAnsiString(FFotoCDTyp);
    AWriter.WriteByte(uint8_t(FAusrichtung));
    for (TBerechnungsMode Mode : FBerechnungsModes)
        AWriter.WriteByte(uint8_t(Mode));
}

// --------------------------------------------------------------- TDefBorder
void TDefBorder::SetFreiesDesign(bool AValue)
{
    const uint8_t Bit = 1u << uint8_t(TBorderOption::boFreiesDesign);
    SetBorderOptions(AValue ? (FBorderOptions | Bit) : (FBorderOptions & ~Bit));
}

void TDefBorder::DoInit()
{
    TDefNode::DoInit();
    FExcludeProduct.clear();
    FAusarbeitung = -1;
    FAusrichtung = TAusrichtung::aVariabel;
    FArchiveOriginal = false;
    FBorderOptions = 0;
}

// Fields the stored version lacks get the values DoInit sets, for instance -1 for FAusarbeitung
// before version 3.
void TDefBorder::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 6, "TDefBorder");
    FExcludeProduct = Ver >= 2 ? ReadIDList(AReader) : TIDList();
    FAusarbeitung = Ver >= 3 ? AReader.ReadLongint() : -1;
    FAusrichtung = Ver >= 4 ? QSCommon::ReadEnum(AReader, TAusrichtung::aQuer) : TAusrichtung::aVariabel;
    FArchiveOriginal = Ver >= 5 ? AReader.ReadBoolean() : false;
    FBorderOptions = Ver >= 6 ? AReader.ReadByte() : 0;
}

void TDefBorder::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(6);
    WriteIDList(AWriter, FExcludeProduct);
    AWriter.WriteLongint(FAusarbeitung);
    AWriter.WriteByte(uint8_t(FAusrichtung));
    AWriter.WriteBoolean(FArchiveOriginal);
    AWriter.WriteByte(FBorderOptions);
}

// --------------------------------------------------------- TDefProductGroup
TDefProductGroup::TDefProductGroup()
    : FProductList(std::make_unique<TDefProductList>()), FBorderList(std::make_unique<TDefBorderList>())
{
    // The two lists are members and not entries of the plain child list, so their parent has to be
    // set by hand. Without it products and borders could find neither their group nor the
    // definition.
    FProductList->SetParent(this);
    FBorderList->SetParent(this);
}

// Presents the two member lists as children 0 and 1, so that generic walks such as CheckIDs,
// ClearBitmap and ShareThumbnails reach them.
TQLNode* TDefProductGroup::GetItems(int AIndex) const
{
    switch (AIndex) {
    case 0: return FProductList.get();
    case 1: return FBorderList.get();
    default: throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    }
}

TDefProduct* TDefProductGroup::GetDefProduct(int32_t AID) const
{
    return static_cast<TDefProduct*>(FProductList->GetDefNodeByID(AID));
}

TDefBorder* TDefProductGroup::GetDefBorder(int32_t AID) const
{
    return static_cast<TDefBorder*>(FBorderList->GetDefNodeByID(AID));
}

// Products and borders of one group share a single range of IDs. The base check has already
// compared the IDs inside each list; this pass adds the comparison across both, so product 10 next
// to border 10 raises an error.
void TDefProductGroup::CheckIDs() const
{
    TDefNode::CheckIDs();
    TIDList Seen;
    for (const TDefListNode* List : {static_cast<const TDefListNode*>(FProductList.get()),
                                     static_cast<const TDefListNode*>(FBorderList.get())})
        for (int I = 0; I < List->Count(); ++I) {
            const int32_t ID = List->GetDefNode(I)->ID();
            if (IsIDInList(ID, Seen))
                throw Exception(Exception::Fmt(QStringLiteral("Zwei Produkte mit identischer ID %d"), ID));
            Seen.push_back(ID);
        }
}

void TDefProductGroup::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    // The type first: the products read their archive values by it.
    FTyp = TProductTyp(XmlInt(AElement, QStringLiteral("Typ")));
    TDefNode::ReadFromXmlElement(AElement);
}

void TDefProductGroup::DoInit()
{
    TDefNode::DoInit();
    FTyp = TProductTyp::ptNone;
    FKlasse.clear();
    FOnlineShop = false;
    FBildupload = false;
    // The lists are not plain children, so they are reset explicitly.
    FProductList->Init();
    FBorderList->Init();
}

// The type and both lists precede the fields of later versions; the order must stay that of
// DoWrite. An older stream gives an empty class and false for the flags it lacks.
void TDefProductGroup::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 4, "TDefProductGroup");
    FTyp = QSCommon::ReadEnum(AReader, TProductTyp::ptPerformed);
    FProductList->Read(AReader);
    FBorderList->Read(AReader);
    FKlasse = Ver >= 2 ? AReader.ReadAnsiString() : QString();
    FOnlineShop = Ver >= 3 ? AReader.ReadBoolean() : false;
    FBildupload = Ver >= 4 ? AReader.ReadBoolean() : false;
}

void TDefProductGroup::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(4);
    AWriter.WriteByte(uint8_t(FTyp));
    FProductList->Write(AWriter);
    FBorderList->Write(AWriter);
    AWriter.WriteAnsiString(FKlasse);
    AWriter.WriteBoolean(FOnlineShop);
    AWriter.WriteBoolean(FBildupload);
}

// ----------------------------------------------------- TDefProductGroupList
TDefProduct* TDefProductGroupList::GetDefProduct(int32_t AID) const
{
    for (int I = 0; I < Count(); ++I)
        if (TDefProduct* Product = GetDefProductGroup(I)->GetDefProduct(AID))
            return Product;
    return nullptr;
}

void TDefProductGroupList::FillListWithProduct(TStringList& AList) const
{
    AList.Clear();
    for (int I = 0; I < Count(); ++I) {
        const TDefProductGroup* Group = GetDefProductGroup(I);
        const TDefProductList* Products = Group->DefProductList();
        // Each entry joins the group's and the product's display names with a dot, so product 12
        // ends in ".Product 12", and carries the product as its object.
        for (int J = 0; J < Products->Count(); ++J)
            AList.AddObject(Group->FmtName() + QLatin1Char('.') + Products->GetDefProduct(J)->FmtName(),
                            Products->GetDefProduct(J));
    }
}

// Collects in group order without removing duplicates: an ID used in two groups of the type
// appears twice.
TIDList TDefProductGroupList::GetProductIDList(TProductTyp ATyp) const
{
    TIDList Result;
    for (int I = 0; I < Count(); ++I) {
        const TDefProductGroup* Group = GetDefProductGroup(I);
        if (Group->Typ() != ATyp)
            continue;
        for (int J = 0; J < Group->DefProductList()->Count(); ++J)
            Result.push_back(Group->DefProductList()->GetDefProduct(J)->ID());
    }
    return Result;
}

// ---------------------------------------------------- TDefProductDefinition
TDefProductDefinition::TDefProductDefinition()
    : FSortList(std::make_unique<TDefSortList>()),
      FSurfaceList(std::make_unique<TDefSurfaceList>()),
      FColorTypList(std::make_unique<TDefColorTypList>()),
      FProductGroupList(std::make_unique<TDefProductGroupList>())
{
    // The member lists exist by now, as the initialisers ran first. Setting their parent is what
    // lets nodes below them find this definition.
    for (TDefNode* List : FixedLists())
        List->SetParent(this);
}

TQLNode* TDefProductDefinition::GetItems(int AIndex) const
{
    if (AIndex < 0 || AIndex >= 4)
        throw EListError(Exception::Fmt(QStringLiteral("Listenindex überschreitet das Maximum (%d)"), AIndex));
    return FixedLists()[size_t(AIndex)];
}

// Product and border must be in the same group. If product 1 is in groups A and B but border 5
// only in B, asking for 1 and 5 skips A and returns B's product. Null when no group has both.
TDefProduct* TDefProductDefinition::FindProductDef(int32_t AProductID, int32_t ABorderID) const
{
    for (int I = 0; I < FProductGroupList->Count(); ++I) {
        const TDefProductGroup* Group = FProductGroupList->GetDefProductGroup(I);
        TDefProduct* Product = Group->GetDefProduct(AProductID);
        if (Product && Group->GetDefBorder(ABorderID))
            return Product;
    }
    return nullptr;
}

// The counterpart of FindProductDef: same condition, but it returns the border.
TDefBorder* TDefProductDefinition::FindBorderDef(int32_t AProductID, int32_t ABorderID) const
{
    for (int I = 0; I < FProductGroupList->Count(); ++I) {
        const TDefProductGroup* Group = FProductGroupList->GetDefProductGroup(I);
        TDefBorder* Border = Group->GetDefBorder(ABorderID);
        if (Border && Group->GetDefProduct(AProductID))
            return Border;
    }
    return nullptr;
}

TIDList TDefProductDefinition::GetProductIDList(TProductTyp ATyp) const
{
    return FProductGroupList->GetProductIDList(ATyp);
}

// Replaces the contents with those of an XML file. An error during reading or checking leaves the
// definition partly or wholly filled with the new data, since the old contents are gone by then.
void TDefProductDefinition::ReadXmlFile(const QString& AFileName)
{
    QLib4XML::TQLxmlDocument Document;
    Document.LoadFromFile(AFileName);
    if (!Document.RootElement())
        QLib4XML::XMLError();
    // Comes after the document is loaded and its root found, and before reading, because the lists
    // append their entries and would otherwise keep the old ones.
    Init();
    ReadFromXmlElement(*Document.RootElement());
    // Last, because sorts refer to products and products to sorts; these references can be
    // resolved only once all lists are filled.
    CheckIDs();
}

void TDefProductDefinition::ReadFromXmlElement(const TQLxmlElement& AElement)
{
    TDefNode::ReadFromXmlElement(AElement);
    FVersion = AElement.GetAttribut(QStringLiteral("Version"));
    const QString Date = AElement.GetAttribut(QStringLiteral("Date"));
    // A missing date is stored as 0.
    FDate = Date.isEmpty() ? 0 : QLib4UtilsStr::TextToDateTime(Date);
}

// Makes this definition an independent copy of ASource, apart from the thumbnails, which both then
// hold by shared pointer. Without a source it becomes empty. Going through the stream means a
// field is copied only if DoWrite and DoRead handle it.
void TDefProductDefinition::AssignShared(const TDefProductDefinition* ASource)
{
    if (!ASource) {
        Init();
        return;
    }
    TMemoryStream Stream;
    {
        // Limited to the write, so that later writes on this thread include the pictures again.
        ProductDef::TThumbnailsByReference Guard;
        ASource->WriteToStream(&Stream);
    }
    Stream.SetPosition(0);
    ReadFromStream(&Stream);
    // Must follow the read, which builds the nodes to pair up and resets their thumbnails.
    ProductDef::ShareThumbnails(*ASource, *this);
}

void TDefProductDefinition::DoInit()
{
    TDefNode::DoInit();
    for (TDefNode* List : FixedLists())
        List->Init();
    FVersion.clear();
    FDate = 0;
    FSurfaceByProduct = false;
}

void TDefProductDefinition::DoRead(TQLReader& AReader)
{
    TDefNode::DoRead(AReader);
    const uint8_t Ver = QSCommon::ReadVersion(AReader, 2, "TDefProductDefinition");
    // A version 0 stream ends after the base part, so lists, version text and date are read only
    // from version 1 on.
    if (Ver >= 1) {
        for (TDefNode* List : FixedLists())
            List->Read(AReader);
        FVersion = AReader.ReadAnsiString();
        FDate = AReader.ReadDateTime();
    }
    FSurfaceByProduct = Ver >= 2 ? AReader.ReadBoolean() : false;
}

void TDefProductDefinition::DoWrite(TQLWriter& AWriter) const
{
    TDefNode::DoWrite(AWriter);
    AWriter.WriteByte(2);
    for (const TDefNode* List : FixedLists())
        List->Write(AWriter);
    AWriter.WriteAnsiString(FVersion);
    AWriter.WriteDateTime(FDate);
    AWriter.WriteBoolean(FSurfaceByProduct);
}

// ------------------------------------------------------------ registration
namespace ProductDef {
// Throws if a plain child is not exactly of the class the node declares; a derived class is
// refused too, as the dynamic types are compared for equality. A node that declares no child class
// may have no plain children at all.
void CheckStreamChildren(const TQLNode& ANode)
{
    // The plain child list, not the fixed lists an owner answers with.
    const int N = ANode.TQLNode::GetCount();
    const TQLObjectClass Expected = ANode.GetChildClass();
    for (int I = 0; I < N; ++I) {
        const TQLNode* Child = ANode.TQLNode::GetItems(I);
        if (!Expected || std::type_index(typeid(*Child)) != Expected->Type)
            throw EQLClassRead(Exception::Fmt(
                QStringLiteral("Fehler beim lesen eines Objects\r\nObjektklasse %d ist an dieser Stelle nicht erlaubt"),
                GetQLClassIDOf(Child)));
    }
}

void RegisterClasses()
{
    RegisterQSClass<TDefNode>();
    RegisterQSClass<TDefProductDefinition>();
    RegisterQSClass<TDefSortList>();
    RegisterQSClass<TDefSort>();
    RegisterQSClass<TDefSurfaceList>();
    RegisterQSClass<TDefSurface>();
    RegisterQSClass<TDefColorTypList>();
    RegisterQSClass<TDefColorTyp>();
    RegisterQSClass<TDefProductGroupList>();
    RegisterQSClass<TDefProductGroup>();
    RegisterQSClass<TDefProductList>();
    RegisterQSClass<TDefProduct>();
    RegisterQSClass<TDefBorderList>();
    RegisterQSClass<TDefBorder>();
}

// Returns a definition the caller owns. A read error is raised again with the file name in front
// of the original message, while exceptions of unrelated classes pass through unchanged. In either
// case the half-read definition is released.
std::unique_ptr<TDefProductDefinition> ReadDefinitionFile(const QString& AFileName)
{
    auto Result = std::make_unique<TDefProductDefinition>();
    try {
        Result->ReadFromFile(AFileName);
    } catch (const EQLReadError& E) {
        throw EQLReadError(Exception::Fmt(QStringLiteral("Die Produktdefinition \"%s\" ist beschädigt.\r\n%s"),
                                          AFileName, E.Message()));
    }
    return Result;
}
}   // namespace ProductDef
