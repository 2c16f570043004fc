#pragma once
// Card codes: which code a card picture carries for the open project's kind
// of order, how it is read (a Codabar card, a login QR code, a partner QR
// code) and how it passes on to the pictures that follow the card.
//
// The readers run on import workers on the worker's own bitmap and read only
// an immutable snapshot of the project (TCardProject). Linking changes the
// selection's pictures, groups and poses, and runs on the main thread.
#include "Data/BarcodeData.h"
#include "Data/ProductEnums.h"
#include "QLib/QLib4/Graphic/QLib4GraphicUtils.h"

#include <QString>

class TInputList;
class TPict;
class TSelPict;
class TQSRoot;

namespace CardCode {

using QLib4GraphicUtils::TBitmap32;

enum class TCardReader : uint8_t { crNone, crCodabar, crLoginQRCode, crPartnerQRCode };

// What the readers need of the open project, taken once when an import
// task is made.
struct TCardProject {
    TOrderKind OrderKind = TOrderKind::okStandard;
    bool HasBarcodeProject = false;
    bool TypAttribute = false;   // the barcode project's root carries "Typ"
    QString PrjID;               // empty without barcode project
    TCardReader Reader() const;
};
// nullptr: no project open.
TCardProject CardProjectOf(const TQSRoot* AProject);

struct TCardCode {
    bool Found = false;
    QString BarcodeID;
    bool IsQRCode = false;   // set only by the QR forms; else left as the picture has it
    bool UsedQRReader = false;   // a QR-code reading ran (the bitmap was swept)
};

// Exactly 15 characters, "A" or "B" at both ends, characters 2 to 9 the
// project's PrjID. Never raises; an empty PrjID validates nothing.
bool ValidateCardCode(const QString& AText, const QString& APrjID);

// The decoded QR text of the whole bitmap (QR codes only), or empty.
QString ReadQRCode(const TBitmap32& ABitmap);
// ReadQRCode on copies whose longer side is 500, 550, 600 and 650 pixels;
// the first text found. The full resolution is never searched.
QString ReadQRCodeSweep(TBitmap32& ABitmap);

// A Codabar card valid for APrjID: upright, else turned by 90 degrees.
TCardCode ReadCodabarCard(const TBitmap32& ABitmap, const QString& APrjID);
// "login?token=" and ten characters, or a card text valid for APrjID.
TCardCode ReadLoginQRCode(TBitmap32& ABitmap, const QString& APrjID);
TCardCode ReadPartnerQRCode(TBitmap32& ABitmap);
// The card form of AProject; nothing found without a reader.
TCardCode ReadCardCode(TBitmap32& ABitmap, const TCardProject& AProject);

// What a QR text gives for each form; used by the readers.
TCardCode LoginCodeFromText(const QString& AText, const QString& APrjID);
TCardCode PartnerCodeFromText(const QString& AText);

// The person of a card: exact first, then with "-" read as "0" (cards
// printed with dashes for zeros).
const BarcodeData::TBCPerson* FindCardPerson(const BarcodeData::TBCProject* AData, const QString& ACode);
// The "Bezeichnung" of the group that holds APerson; empty when none does.
QString GroupNameOf(const BarcodeData::TBCProject* AData, const BarcodeData::TBCPerson* APerson);

// The one rule for the child of a picture, which every link pass and the
// hot folder's intake follow: in picture order, a card (read or typed)
// starts its code, and the code goes on to every picture after it that has
// no card state of its own, until the next card or a picture after which
// the photographer ended it (TSelPict::EndsCode). A picture linked once
// keeps its link, and so does what the photographer gave a picture (a
// code, an assignment, a removal).
//
// LinkPictures applies the rule in picture order, up to the first picture
// not yet imported. For barcode projects the card's person gives its group
// and, for non-payers, the pose "«NZ»"; for partner orders every card gets
// the pose "QRCode". ABCData may be nullptr (no barcode data). True when
// anything changed; a pose or group made for a card is written into the
// open project's base data at once (when it has a folder).
// A state that a card command passed on (TSelPict::CardOrigin) is kept while
// no card lies between the command's picture and this one, and is linked
// anew to the card that came between otherwise.
//
// An assignment the photographer took away is kept as a link without a
// code: link passes skip links, so the card before cannot bring it back, and
// stored files already carry that pair.
bool LinkRemoved(const TPict& APict);
void RemoveLink(TPict& APict);
// A code or a removal the photographer gave on this very picture while it
// was still being read; the import's card reading must not undo it. A state
// only passed on from another picture is no such thing: a card read there
// is a card.
bool CardGiven(const TSelPict& APict);
// The card the import read on APict, unless CardGiven.
void TakeReadCard(TSelPict& APict, const TCardCode& ACard);
bool LinkPictures(TInputList& AList, TOrderKind AOrderKind, const BarcodeData::TBCProject* ABCData);
bool LinkBarcodePictures(TInputList& AList, const BarcodeData::TBCProject* ABCData);
bool LinkQRCodePictures(TInputList& AList);
// The code the rule gives a picture added after the last one of AList
// (the pictures still being read taken as they are now); empty for none.
QString CarriedCode(const TInputList& AList);

// --- the photographer's card commands
// APict becomes a QR card with ACode; the pictures after it up to the next
// card take the code, also those still being read (until one of them turns
// out to be a card). An end of the code given on these pictures before is
// over: the typed card's code reaches to the next card.
void GiveQRCode(TInputList& AList, TSelPict& APict, const QString& ACode, TOrderKind AOrderKind);
// Nothing of the card's person stays on APict: code, state, QR mark, group,
// the person's type and the non-payer pose. The code of the card before
// ends here.
void RemoveAssignment(TSelPict& APict);
// The same from APict up to the next card (a card APict stays), also on the
// pictures still being read, until one of them turns out to be a card; the
// code ends at APict.
void RemoveAssignmentsToNextCard(TInputList& AList, TSelPict& APict);

}   // namespace CardCode
