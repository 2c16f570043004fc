#include "Data/CardCode.h"

#include "Data/InputList.h"
#include "Data/QSRoot.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBarcode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

// The library's text is UTF-8 with this switch (and UTF-16 without).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace CardCode {

using namespace QLib4GraphicBarcode;
using QLib4GraphicUtils::TAngle90;

namespace {

const QString LoginMarker = QStringLiteral("login?token=");
constexpr int LoginTokenLength = 10;

}   // namespace

TCardReader TCardProject::Reader() const
{
    switch (OrderKind) {
    case TOrderKind::okOnlineShopKennwortkarte: return TCardReader::crLoginQRCode;
    case TOrderKind::okKennwortkarteVesk: return TCardReader::crPartnerQRCode;
    default: break;
    }
    if (!HasBarcodeProject)
        return TCardReader::crNone;
    return TypAttribute ? TCardReader::crLoginQRCode : TCardReader::crCodabar;
}

TCardProject CardProjectOf(const TQSRoot* AProject)
{
    TCardProject r;
    if (!AProject)
        return r;
    r.OrderKind = AProject->OrderKind();
    if (const auto* bp = AProject->BarcodeProject(); bp && !bp->IsNull()) {
        r.HasBarcodeProject = true;
        r.TypAttribute = bp->Element().hasAttribute(QStringLiteral("Typ"));
        r.PrjID = bp->PrjID();
    }
    return r;
}

bool ValidateCardCode(const QString& AText, const QString& APrjID)
{
    if (APrjID.isEmpty() || AText.size() != 15)
        return false;
    const QChar first = AText.front();
    const QChar last = AText.back();
    if ((first != u'A' && first != u'B') || (last != u'A' && last != u'B'))
        return false;
    return AText.mid(1, 8) == APrjID;
}

QString ReadQRCode(const TBitmap32& ABitmap)
{
    if (ABitmap.Empty())
        return {};
    const QImage& img = ABitmap.Image();
    // B, G, R, A in memory.
    const ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::BGRX,
                                int(img.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid())
        return {};
    return QString::fromStdString(r.text());
}

QString ReadQRCodeSweep(TBitmap32& ABitmap)
{
    for (int32_t size = 500; size <= 650; size += 50) {
        try {
            TBitmap32 copy;
            QLib4GraphicResample::ResizeLongSide(ABitmap, copy, size);
            QString text = ReadQRCode(copy);
            if (!text.isEmpty())
                return text;
        } catch (const std::exception&) {
            // an unreadable size: the next one may do
        }
    }
    return {};
}

TCardCode LoginCodeFromText(const QString& AText, const QString& APrjID)
{
    TCardCode r;
    const qsizetype at = AText.indexOf(LoginMarker);
    if (at >= 0 && AText.size() - (at + LoginMarker.size()) >= LoginTokenLength) {
        r.Found = true;
        r.BarcodeID = AText.mid(at + LoginMarker.size(), LoginTokenLength);
        r.IsQRCode = true;
        return r;
    }
    if (ValidateCardCode(AText, APrjID)) {
        r.Found = true;
        r.BarcodeID = AText.mid(1, 12);
    }
    return r;
}

TCardCode PartnerCodeFromText(const QString& AText)
{
    TCardCode r;
    if (AText.isEmpty())
        return r;
    r.Found = true;
    r.IsQRCode = true;
    r.BarcodeID = AText;
    if (AText.startsWith(QStringLiteral("http"))) {
        const qsizetype eq = AText.lastIndexOf(u'=');
        if (eq >= 0)
            r.BarcodeID = AText.mid(eq + 1);
    }
    return r;
}

TCardCode ReadCodabarCard(const TBitmap32& ABitmap, const QString& APrjID)
{
    TCardCode r;
    TQLBarcodeScanner scanner(MakeBarcode<TQLCodabar>);
    scanner.SetOnValidate([&APrjID](const QString& AText) { return ValidateCardCode(AText, APrjID); });
    bool found = scanner.Scan(ABitmap);
    if (!found) {
        TBitmap32 turned;
        QLib4GraphicResample::Rotate90(ABitmap, turned, TAngle90::a90);
        found = scanner.Scan(turned);
    }
    if (found) {
        r.Found = true;
        r.BarcodeID = scanner.Text().mid(1, 12);
    }
    return r;
}

TCardCode ReadLoginQRCode(TBitmap32& ABitmap, const QString& APrjID)
{
    TCardCode r = LoginCodeFromText(ReadQRCodeSweep(ABitmap), APrjID);
    r.UsedQRReader = true;
    return r;
}

TCardCode ReadPartnerQRCode(TBitmap32& ABitmap)
{
    TCardCode r = PartnerCodeFromText(ReadQRCodeSweep(ABitmap));
    r.UsedQRReader = true;
    return r;
}

TCardCode ReadCardCode(TBitmap32& ABitmap, const TCardProject& AProject)
{
    switch (AProject.Reader()) {
    case TCardReader::crCodabar: return ReadCodabarCard(ABitmap, AProject.PrjID);
    case TCardReader::crLoginQRCode: return ReadLoginQRCode(ABitmap, AProject.PrjID);
    case TCardReader::crPartnerQRCode: return ReadPartnerQRCode(ABitmap);
    case TCardReader::crNone: break;
    }
    return {};
}

const BarcodeData::TBCPerson* FindCardPerson(const BarcodeData::TBCProject* AData, const QString& ACode)
{
    if (!AData || ACode.isEmpty())
        return nullptr;
    if (const BarcodeData::TBCPerson* p = AData->FindBCPerson(ACode))
        return p;
    if (!ACode.contains(u'-'))
        return nullptr;
    QString zeros = ACode;
    zeros.replace(u'-', u'0');
    return AData->FindBCPerson(zeros);
}

// --- linking

namespace {

bool Imported(const TSelPict* APict)
{
    const auto s = APict->SelImportState();
    return s != SelConst::TSelImportState::sisNone && s != SelConst::TSelImportState::sisInProcess;
}

const BarcodeData::TBCGroup* GroupOf(const BarcodeData::TBCProject* AData, const BarcodeData::TBCPerson* APerson)
{
    for (int32_t g = 0; g < AData->GroupCount(); ++g) {
        const BarcodeData::TBCGroup* group = AData->Group(g);
        for (int32_t p = 0; p < group->PersonCount(); ++p)
            if (group->Person(p) == APerson)
                return group;
    }
    return nullptr;
}

bool AddGroupName(TStringList& AList, const QString& AName)
{
    for (int i = 0; i < AList.Count(); ++i)
        if (AList[i] == AName)
            return false;
    AList.Add(AName);
    return true;
}

bool SetNamedPose(TInputList& AList, TSelPict* APict, const QString& AName)
{
    TPoseList* poses = AList.PoseList();
    if (!poses)
        return false;
    const bool created = poses->GetPoseByName(AName) == nullptr;
    TPose* pose = poses->GetOrAdd(AName);
    if (!pose || APict->PoseID() == pose->ID())
        return created;
    APict->SetPose(pose);
    return true;
}

void WriteBaseDataOf(const TInputList& AList)
{
    const QString path = AList.OnProjectPath ? AList.OnProjectPath() : QString();
    if (!path.isEmpty())
        AList.WriteBaseData(path);
}

}   // namespace

QString GroupNameOf(const BarcodeData::TBCProject* AData, const BarcodeData::TBCPerson* APerson)
{
    const BarcodeData::TBCGroup* g = AData && APerson ? GroupOf(AData, APerson) : nullptr;
    return g ? g->Bezeichnung() : QString();
}

bool LinkRemoved(const TPict& APict)
{
    return APict.BarcodeState() == TBarcodeState::bcsLink && APict.BarcodeID().isEmpty();
}

void RemoveLink(TPict& APict)
{
    APict.SetBarcodeState(TBarcodeState::bcsLink);
    APict.SetBarcodeID(QString());
}

bool CardGiven(const TPict& APict)
{
    return APict.BarcodeState() != TBarcodeState::bcsNone || !APict.BarcodeID().isEmpty();
}

bool LinkBarcodePictures(TInputList& AList, const BarcodeData::TBCProject* ABCData)
{
    QString code;
    const BarcodeData::TBCPerson* person = nullptr;
    bool changed = false;
    bool baseData = false;
    for (int i = 0; i < AList.PictCount(); ++i) {
        TSelPict* pict = AList.GetSelPict(i);
        if (!Imported(pict))
            break;
        if (pict->BarcodeState() == TBarcodeState::bcsLink)
            continue;
        if (pict->BarcodeState() == TBarcodeState::bcsBarcode) {
            code = pict->BarcodeID();
            person = FindCardPerson(ABCData, code);
        } else if (!code.isEmpty()) {
            pict->SetBarcodeID(code);
            pict->SetBarcodeState(TBarcodeState::bcsLink);
            changed = true;
        }
        if (person) {
            if (pict->BarcodeSpecialTyp() != person->Typ()) {
                pict->SetBarcodeSpecialTyp(person->Typ());
                changed = true;
            }
            QString group;
            if (person->Typ() == TBarcodeSpecialTyp::bcstTeamfoto)
                group = QStringLiteral("Teamfoto");
            else if (person->Typ() == TBarcodeSpecialTyp::bcstSchuldaten)
                group = QStringLiteral("Schuldaten");
            else if (const BarcodeData::TBCGroup* g = GroupOf(ABCData, person))
                group = g->Bezeichnung();
            if (pict->Group() != group) {
                pict->SetGroup(group);
                changed = true;
            }
            if (person->NichtZahler() && SetNamedPose(AList, pict, QStringLiteral("«NZ»")))
                changed = baseData = true;
        }
        if (AddGroupName(*AList.GroupList(), pict->Group()))
            changed = baseData = true;
    }
    if (baseData)
        WriteBaseDataOf(AList);
    return changed;
}

bool LinkQRCodePictures(TInputList& AList)
{
    QString code;
    bool changed = false;
    for (int i = 0; i < AList.PictCount(); ++i) {
        TSelPict* pict = AList.GetSelPict(i);
        if (!Imported(pict))
            break;
        if (pict->BarcodeState() == TBarcodeState::bcsBarcode) {
            code = pict->BarcodeID();
            if (SetNamedPose(AList, pict, QStringLiteral("QRCode")))
                changed = true;
        } else if (pict->BarcodeState() == TBarcodeState::bcsNone && !code.isEmpty()) {
            pict->SetBarcodeID(code);
            pict->SetBarcodeState(TBarcodeState::bcsLink);
            changed = true;
        }
    }
    return changed;
}

bool LinkPictures(TInputList& AList, TOrderKind AOrderKind, const BarcodeData::TBCProject* ABCData)
{
    if (AOrderKind == TOrderKind::okKennwortkarteVesk)
        return LinkQRCodePictures(AList);
    return LinkBarcodePictures(AList, ABCData);
}

}   // namespace CardCode
