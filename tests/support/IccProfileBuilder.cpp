/*
 * Builds an sRGB profile with Little CMS, replaces the texts the caller asks for and returns the
 * profile as bytes.
 */
#include "support/IccProfileBuilder.h"
#include <lcms2.h>
#include <string>

namespace FxTest {
namespace {
void SetText(cmsHPROFILE AProfile, cmsTagSignature ATag, const char* AText)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", AText);
    cmsWriteTag(AProfile, ATag, mlu);
    // cmsWriteTag keeps its own copy, so the text object is freed here.
    cmsMLUfree(mlu);
}
}

QByteArray SrgbProfile(const char* ADescription, size_t ACopyrightChars)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (ADescription)
        SetText(h, cmsSigProfileDescriptionTag, ADescription);
    if (ACopyrightChars > 0)
        SetText(h, cmsSigCopyrightTag, std::string(ACopyrightChars, 'x').c_str());
    cmsUInt32Number size = 0;
    // Without a buffer this call only reports the size needed; the second one fills the bytes.
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}
}
