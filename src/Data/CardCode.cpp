/*
 * Finds the code on a card picture and passes it on to the pictures after it. CardProjectOf takes
 * a snapshot of the project, its Reader picks the card form, and ReadCardCode runs the matching
 * reader, whose result TakeReadCard puts on the picture. The link passes then walk the list in
 * order, carrying the current code from card to card, and write the base data once at the end if a
 * pose or group called for it. The photographer's commands set states on the same pictures;
 * CardOrigin and EndsCode tell later passes which of these to respect.
 */
#include "Data/CardCode.h"

#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/SelPict.h"
#include "Data/QSRoot.h"
#include "QLib/QLib4/Graphic/QLib4GraphicBarcode.h"
#include "QLib/QLib4/Graphic/QLib4GraphicResample.h"

// The library's text is UTF-8 with this switch (and UTF-16 without).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QSet>

namespace CardCode {

using namespace QLib4GraphicBarcode;
using QLib4GraphicUtils::TAngle90;

namespace {

const QString LoginMarker = QStringLiteral("login?token=");
constexpr int LoginTokenLength = 10;

}   // namespace

// The order kind decides first, even without a barcode project. Only for the other kinds does the
// barcode project count, where the "Typ" attribute chooses the login QR code over Codabar.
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

// With PrjID "12345678" the text "A1234567800012B" is valid: 15 characters, A and B at the ends,
// the project in characters 2 to 9. Eight characters are compared, so a PrjID of another length
// matches nothing.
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
    // The view below only points into this image, so the image must live until the decoding is
    // done. Rows may be padded, which is why the stride is passed along.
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
    // The token must be complete: "login?token=ABCDEFGHIJKL" gives "ABCDEFGHIJ", while nine
    // characters after the marker fall through to the card check below.
    if (at >= 0 && AText.size() - (at + LoginMarker.size()) >= LoginTokenLength) {
        r.Found = true;
        r.BarcodeID = AText.mid(at + LoginMarker.size(), LoginTokenLength);
        r.IsQRCode = true;
        return r;
    }
    // A card text counts even when it came from a QR code, but IsQRCode then stays false.
    if (ValidateCardCode(AText, APrjID)) {
        r.Found = true;
        // Drops the start letter and the last two characters: "A1234567800012B" gives
        // "123456780001".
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
    // The validator holds APrjID by reference, which is fine as the scanner does not outlive this
    // call.
    scanner.SetOnValidate([&APrjID](const QString& AText) { return ValidateCardCode(AText, APrjID); });
    bool found = scanner.Scan(ABitmap);
    if (!found) {
        // The turned copy is made only when the upright scan failed. Both scans use the same
        // scanner, so Text() below belongs to the one that succeeded.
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
    // Set also when nothing was found, as it reports that the sweep ran and not that it succeeded.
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
    // Tried only after the exact code, so a person whose code really has dashes wins. "12-45" is
    // then looked up as "12045".
    if (!ACode.contains(u'-'))
        return nullptr;
    QString zeros = ACode;
    zeros.replace(u'-', u'0');
    return AData->FindBCPerson(zeros);
}

// --- linking

namespace {

// False for the states at which a link pass has to stop, since such a picture may still turn out
// to be a card.
bool Imported(const TSelPict* APict)
{
    const auto s = APict->SelImportState();
    return s != SelConst::TSelImportState::sisNone && s != SelConst::TSelImportState::sisInProcess;
}

// Compares addresses, not codes, so APerson must come from this same AData. The first group that
// holds it wins.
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
    // A picture without group names none.
    if (AName.isEmpty())
        return false;
    for (int i = 0; i < AList.Count(); ++i)
        if (AList[i] == AName)
            return false;
    AList.Add(AName);
    return true;
}

// True when the pose was newly made or the picture's pose changed, so the caller knows there is
// something to store. A repeated call for the same picture gives false.
bool SetNamedPose(TInputList& AList, TSelPict* APict, const QString& AName)
{
    TPoseList* poses = AList.PoseList();
    if (!poses)
        return false;
    // Must be asked before GetOrAdd, after which the name exists in either case.
    const bool created = poses->GetPoseByName(AName) == nullptr;
    TPose* pose = poses->GetOrAdd(AName);
    if (!pose || APict->PoseID() == pose->ID())
        return created;
    APict->SetPose(pose);
    return true;
}

// Without a callback or with an empty path there is no folder, and nothing is written.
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

bool CardGiven(const TSelPict& APict)
{
    // An origin of 0 means the state was not passed on from another picture; only then can it be
    // the photographer's own answer for this one.
    return APict.CardOrigin() == 0 &&
           (APict.BarcodeState() != TBarcodeState::bcsNone || !APict.BarcodeID().isEmpty());
}

void TakeReadCard(TSelPict& APict, const TCardCode& ACard)
{
    if (CardGiven(APict))
        return;
    if (ACard.Found) {
        APict.SetBarcodeState(TBarcodeState::bcsBarcode);
        APict.SetBarcodeID(ACard.BarcodeID);
        // Only ever raised here: a plain card does not clear a mark the picture already has.
        if (ACard.IsQRCode)
            APict.SetIsQRCode(true);
        // The picture now has a card of its own, so the tie to the command on another picture
        // ends.
        APict.SetCardOrigin(0);
    } else if (APict.CardOrigin() == 0) {
        APict.SetBarcodeID(QString());
    }
}

namespace {

// The pictures of one run from a card on: a state passed on by a command
// holds only when the command was given at or after that card.
class TSinceCard {
public:
    // Forgets the pictures before the card but keeps the card itself, because a command given on
    // it carries its ID as origin.
    void Card(const TSelPict* APict)
    {
        FIDs.clear();
        FIDs.insert(APict->ID());
    }
    void Seen(const TSelPict* APict) { FIDs.insert(APict->ID()); }
    // A link to skip; false for one whose command lay before the card met
    // since, which is then made an unlinked picture for that card to take.
    bool KeepLink(TSelPict* APict) const
    {
        // Say a command on picture 1 reached picture 3, and picture 2 then proved to be a card. At
        // picture 3 the set holds 2 and 3 but not 1, so the link is dropped and 3 takes the code
        // of 2.
        if (APict->CardOrigin() == 0 || FIDs.contains(APict->CardOrigin()))
            return true;
        APict->SetCardOrigin(0);
        APict->SetBarcodeState(TBarcodeState::bcsNone);
        APict->SetBarcodeID(QString());
        return false;
    }

private:
    QSet<int32_t> FIDs;
};

}   // namespace

// One walk in list order, with code and person as the state of the last card. Each call starts at
// the first picture and rebuilds that state, so nothing has to be remembered between calls. The
// person may be null while the code is set; pictures are then linked, but their group and type are
// left alone.
bool LinkBarcodePictures(TInputList& AList, const BarcodeData::TBCProject* ABCData)
{
    QString code;
    const BarcodeData::TBCPerson* person = nullptr;
    const auto endCode = [&] {
        code.clear();
        person = nullptr;
    };
    TSinceCard since;
    bool changed = false;
    bool baseData = false;
    for (int i = 0; i < AList.PictCount(); ++i) {
        TSelPict* pict = AList.GetSelPict(i);
        if (!Imported(pict))
            break;
        // Comes before KeepLink, so that a picture whose origin is its own ID keeps its state.
        since.Seen(pict);
        if (pict->BarcodeState() == TBarcodeState::bcsLink) {
            if (since.KeepLink(pict)) {
                // A kept link is skipped, but an end set on it still holds for the pictures after
                // it.
                if (pict->EndsCode())
                    endCode();
                continue;
            }
            // The link was dropped, so the picture goes on below like an unlinked one and can take
            // the current code.
            changed = true;
        }
        const bool card = pict->BarcodeState() == TBarcodeState::bcsBarcode;
        // Where the photographer ended the code, nothing of the card before
        // reaches this picture; a card's own code ends after it.
        if (!card && pict->EndsCode())
            endCode();
        if (card) {
            code = pict->BarcodeID();
            person = FindCardPerson(ABCData, code);
            since.Card(pict);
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
            // Stays empty when the person is in no group, and an older group name on the picture
            // is then cleared.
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
        // Runs for pictures without a person too, so that a group name they already carry gets
        // into the list.
        if (AddGroupName(*AList.GroupList(), pict->Group()))
            changed = baseData = true;
        // Done last, so that the card itself still gets its person's type, group and pose.
        if (card && pict->EndsCode())
            endCode();
    }
    // Written once after the walk, however many poses and groups were added.
    if (baseData)
        WriteBaseDataOf(AList);
    return changed;
}

// The same walk as LinkBarcodePictures, with no person, type or group: only the code passes on,
// and only cards get the pose.
bool LinkQRCodePictures(TInputList& AList)
{
    QString code;
    TSinceCard since;
    bool changed = false;
    bool baseData = false;
    for (int i = 0; i < AList.PictCount(); ++i) {
        TSelPict* pict = AList.GetSelPict(i);
        if (!Imported(pict))
            break;
        since.Seen(pict);
        if (pict->BarcodeState() == TBarcodeState::bcsLink) {
            if (since.KeepLink(pict)) {
                if (pict->EndsCode())
                    code.clear();
                continue;
            }
            changed = true;
        }
        const bool card = pict->BarcodeState() == TBarcodeState::bcsBarcode;
        if (!card && pict->EndsCode())
            code.clear();
        if (card) {
            code = pict->BarcodeID();
            since.Card(pict);
            // The end of an adding reads the poses anew from the base data.
            if (SetNamedPose(AList, pict, QStringLiteral("QRCode")))
                changed = baseData = true;
            if (pict->EndsCode())
                code.clear();
        } else if (!code.isEmpty()) {
            pict->SetBarcodeID(code);
            pict->SetBarcodeState(TBarcodeState::bcsLink);
            changed = true;
        }
    }
    if (baseData)
        WriteBaseDataOf(AList);
    return changed;
}

bool LinkPictures(TInputList& AList, TOrderKind AOrderKind, const BarcodeData::TBCProject* ABCData)
{
    if (AOrderKind == TOrderKind::okKennwortkarteVesk)
        return LinkQRCodePictures(AList);
    return LinkBarcodePictures(AList, ABCData);
}

QString CarriedCode(const TInputList& AList)
{
    // Links pass no code on: the last card decides, unless the code was
    // ended on it or after it.
    for (int i = AList.PictCount() - 1; i >= 0; --i) {
        const TSelPict* pict = AList.GetSelPict(i);
        // Asked before the card state, so a card on which the code was ended gives an empty result
        // and not its own code.
        if (pict->EndsCode())
            return {};
        if (pict->BarcodeState() == TBarcodeState::bcsBarcode)
            return pict->BarcodeID();
    }
    return {};
}

// --- the photographer's card commands

void GiveQRCode(TInputList& AList, TSelPict& APict, const QString& ACode, TOrderKind AOrderKind)
{
    APict.SetBarcodeState(TBarcodeState::bcsBarcode);
    APict.SetIsQRCode(true);
    APict.SetBarcodeID(ACode);
    APict.SetCancel(false);
    APict.SetCardOrigin(0);
    APict.SetEndsCode(false);
    if (AOrderKind == TOrderKind::okKennwortkarteVesk)
        if (TPoseList* poses = AList.PoseList())
            APict.SetPose(poses->GetOrAdd(QStringLiteral("QRCode")));
    // A picture that is not in AList has a negative index; it then becomes a card itself, but no
    // other picture is touched.
    const int first = AList.IndexOf(&APict);
    for (int i = first + 1; first >= 0 && i < AList.PictCount(); ++i) {
        TSelPict* next = AList.GetSelPict(i);
        if (next->BarcodeState() == TBarcodeState::bcsBarcode)
            break;
        // Overwrites earlier links and removals alike; only a card stops the run.
        next->SetBarcodeState(TBarcodeState::bcsLink);
        next->SetBarcodeID(ACode);
        next->SetCancel(false);
        // Names the picture of the command, by which KeepLink later finds out whether a card came
        // between.
        next->SetCardOrigin(APict.ID());
        next->SetEndsCode(false);
    }
}

namespace {

void ClearAssignment(TSelPict& APict)
{
    // Leaves the link state with an empty code, not the state none; with none, the next link pass
    // would give the picture a code again.
    RemoveLink(APict);
    APict.SetIsQRCode(false);
    APict.SetGroup(QString());
    APict.SetBarcodeSpecialTyp(TBarcodeSpecialTyp::bcstNone);
    APict.SetBarcodeNurGruppenbild(false);
    APict.SetCardOrigin(0);
    // The pose a non-payer's card gives; a pose the photographer chose stays.
    if (const TPose* pose = APict.Pose(); pose && pose->Name() == QStringLiteral("«NZ»"))
        APict.SetPose(nullptr);
}

}   // namespace

void RemoveAssignment(TSelPict& APict)
{
    ClearAssignment(APict);
    // Without this, the pictures after it that are not linked yet would still take the code of the
    // card before.
    APict.SetEndsCode(true);
}

void RemoveAssignmentsToNextCard(TInputList& AList, TSelPict& APict)
{
    const int first = AList.IndexOf(&APict);
    // From the first picture not yet read on, any picture may still get a
    // link from the card before (or be the next card).
    bool unread = false;
    for (int i = first; first >= 0 && i < AList.PictCount(); ++i) {
        TSelPict* p = AList.GetSelPict(i);
        // Only a later card ends the run; APict may be one itself.
        if (i > first && p->BarcodeState() == TBarcodeState::bcsBarcode)
            break;
        // Stays true once set, so pictures after the first unread one are treated alike even if
        // they are already imported.
        unread = unread || !Imported(p);
        if (p->BarcodeState() == TBarcodeState::bcsBarcode)
            continue;   // the card the command was given on
        // An imported picture that has no link, with all before it in the run imported too, has
        // nothing to take away.
        if (p->BarcodeState() != TBarcodeState::bcsLink && !unread)
            continue;
        ClearAssignment(*p);
        // Must follow ClearAssignment, which sets the origin to 0. With the origin set, a card
        // that turns up in between can claim the picture. APict itself gets it only while unread,
        // so that a card read on it still counts.
        if (i > first || unread)
            p->SetCardOrigin(APict.ID());
    }
    if (first >= 0)
        APict.SetEndsCode(true);
}

}   // namespace CardCode
