/*
 * Reads two optional person fields so that missing or unreadable content yields a default instead
 * of an exception.
 */
#include "Data/FXBarcodeTypes.h"
#include "QLib/RTL/RtlExceptions.h"

namespace FXBarcodeTypes {

bool IsPersonNichtzahler(const XMLFXBarcodeProjectV2::IXMLPerson& APerson)
{
    if (APerson.IsNull())
        return false;
    const TQLXMLNode child = APerson.Child(QStringLiteral("Nichtzahler"));
    if (child.IsNull())
        return false;
    // ReadBool may raise on text it cannot interpret; that counts as false.
    try {
        return QLib4XMLBinding::ReadBool(child.Text());
    } catch (const Exception&) {
        return false;
    }
}

TBarcodeSpecialTyp PersonTyp(const XMLFXBarcodeProjectV2::IXMLPerson& APerson)
{
    try {
        const int32_t typ = APerson.Typ();
        // Checked before the cast, since the enumeration holds one byte and 257 would otherwise
        // pass as 1.
        if (typ >= 0 && typ <= int32_t(TBarcodeSpecialTyp::bcstNurGruppenbild))
            return TBarcodeSpecialTyp(typ);
    } catch (const Exception&) {
    }
    return TBarcodeSpecialTyp::bcstNone;
}

}
