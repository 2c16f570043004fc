#pragma once
// The kinds of card in a barcode project and the tolerant readers of a
// person's "Typ" and "Nichtzahler".
#include "Data/XMLFXBarcodeProjectV2.h"
#include <cstdint>

enum class TBarcodeSpecialTyp : uint8_t {
    bcstNone = 0,
    bcstTeamfoto = 1,
    bcstGruppenbild = 2,
    bcstLehrerbild = 3,
    bcstBlanko = 4,
    bcstSchuldaten = 5,
    bcstNurGruppenbild = 6
};

namespace FXBarcodeTypes {
// True only for a given person whose "Nichtzahler" exists and reads as a
// true Boolean; a missing, empty or unreadable element gives false.
bool IsPersonNichtzahler(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);
// The person's "Typ"; 0 when it is missing, empty, not an integer or no
// kind of card we know.
TBarcodeSpecialTyp PersonTyp(const XMLFXBarcodeProjectV2::IXMLPerson& APerson);
}
