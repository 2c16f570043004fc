/* Build-time generator of the program's built-in RGB profiles.
 *
 * The built-in profiles are told apart by their description texts (a
 * transform between two profiles of the same description is skipped), so
 * each one carries exactly the description that the well-known published
 * profile of that colour space has. The profiles are made here from the
 * published primaries, white point and tone curve of each colour space, as
 * display-class RGB profiles with an XYZ connection space and header version
 * 2.1, the form of the classic published profiles.
 *
 * Usage: IccProfileGen <output folder> [<Apple RGB source profile>]
 * A given Apple RGB source (Debian's freely licensed colord profile, whose
 * description already is "Apple RGB") is copied unchanged; without it the
 * profile is generated like the others.
 *
 * Written in C and kept out of the program's libraries on purpose: it runs
 * once during the build and links nothing but Little CMS. */
#include <lcms2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    const char* FileName;
    const char* Description;
    cmsCIExyY White;
    cmsCIExyYTRIPLE Primaries;
    int IsSRGBCurve; /* else a pure gamma */
    double Gamma;
} ProfileDef;

static const ProfileDef Defs[] = {
    {"sRGB.icc", "sRGB IEC61966-2.1", {0.3127, 0.3290, 1.0},
     {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, 1, 2.4},
    {"AdobeRGB1998.icc", "Adobe RGB (1998)", {0.3127, 0.3290, 1.0},
     {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 0, 563.0 / 256.0},
    {"AppleRGB.icc", "Apple RGB", {0.3127, 0.3290, 1.0},
     {{0.625, 0.340, 1.0}, {0.280, 0.595, 1.0}, {0.155, 0.070, 1.0}}, 0, 1.8},
    {"ECI.icc", "ECI-RGB.icc", {0.3457, 0.3585, 1.0},
     {{0.67, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.14, 0.08, 1.0}}, 0, 1.8},
};

static int SetText(cmsHPROFILE AProfile, cmsTagSignature ATag, const char* AText)
{
    cmsMLU* mlu = cmsMLUalloc(NULL, 1);
    int ok = mlu && cmsMLUsetASCII(mlu, "en", "US", AText) && cmsWriteTag(AProfile, ATag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

static int Generate(const ProfileDef* ADef, const char* APath)
{
    cmsToneCurve* curve;
    if (ADef->IsSRGBCurve) {
        /* IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below */
        const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(NULL, 4, p);
    } else {
        curve = cmsBuildGamma(NULL, ADef->Gamma);
    }
    if (!curve) return 0;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&ADef->White, &ADef->Primaries, curves);
    cmsFreeToneCurve(curve);
    if (!h) return 0;
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    int ok = SetText(h, cmsSigProfileDescriptionTag, ADef->Description)
          && SetText(h, cmsSigCopyrightTag, "No copyright, use freely")
          && SetText(h, cmsSigDeviceMfgDescTag, "Fotavex")
          && SetText(h, cmsSigDeviceModelDescTag, ADef->Description);
    cmsUInt32Number size = 0;
    unsigned char* bytes = NULL;
    ok = ok && cmsSaveProfileToMem(h, NULL, &size) && size >= 128
         && (bytes = (unsigned char*)malloc(size)) != NULL && cmsSaveProfileToMem(h, bytes, &size);
    cmsCloseProfile(h);
    if (ok) {
        /* A fixed creation date (2000-01-01 00:00:00) keeps the bytes equal on every build. */
        static const unsigned char date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        memcpy(bytes + 24, date, sizeof date);
        FILE* out = fopen(APath, "wb");
        ok = out && fwrite(bytes, 1, size, out) == size;
        if (out && fclose(out) != 0) ok = 0;
    }
    free(bytes);
    return ok;
}

static int CopyFile(const char* ASource, const char* ADest)
{
    FILE* in = fopen(ASource, "rb");
    if (!in) return 0;
    FILE* out = fopen(ADest, "wb");
    if (!out) { fclose(in); return 0; }
    char buf[65536];
    size_t n;
    int ok = 1;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out) != n) { ok = 0; break; }
    if (ferror(in)) ok = 0;
    fclose(in);
    if (fclose(out) != 0) ok = 0;
    return ok;
}

/* True when the file is a profile whose English description is AText. */
static int HasDescription(const char* APath, const char* AText)
{
    cmsHPROFILE h = cmsOpenProfileFromFile(APath, "r");
    if (!h) return 0;
    char buf[256] = "";
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", buf, sizeof buf);
    cmsCloseProfile(h);
    return strcmp(buf, AText) == 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <output folder> [<Apple RGB source profile>]\n", argv[0]);
        return 2;
    }
    char path[4096];
    for (size_t i = 0; i < sizeof Defs / sizeof Defs[0]; ++i) {
        const ProfileDef* def = &Defs[i];
        snprintf(path, sizeof path, "%s/%s", argv[1], def->FileName);
        int ok;
        if (strcmp(def->FileName, "AppleRGB.icc") == 0 && argc > 2 && argv[2][0]
            && HasDescription(argv[2], def->Description)) {
            ok = CopyFile(argv[2], path);
        } else {
            ok = Generate(def, path);
        }
        if (!ok || !HasDescription(path, def->Description)) {
            fprintf(stderr, "IccProfileGen: cannot make %s\n", path);
            return 1;
        }
    }
    return 0;
}
