#pragma once
// The kinds of card in a barcode project and the tolerant readers of a
// person's "Typ" and "Nichtzahler".
#include "Data/QSCommon.h"   // TBarcodeSpecialTyp
#include "Data/XMLFXBarcodeProjectV2.h"
#include <cstdint>

namespace FXBarcodeTypes {
// True only for a given person whose "Nichtzahler" exists and reads as a
// true Boolean; a missing, empty or unreadable element gives false.
bool IsPersonNichtzahler(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);
// The person's "Typ"; 0 when it is missing, empty, not an integer or no
// kind of card we know.
TBarcodeSpecialTyp PersonTyp(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);
}
