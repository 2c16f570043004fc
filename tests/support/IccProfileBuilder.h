#pragma once
// ICC profiles made by Little CMS for the tests.
#include <QByteArray>
#include <cstddef>

namespace FxTest {
// lcms's sRGB profile, with ADescription as its description when given and a
// copyright text of ACopyrightChars characters (to make a large profile).
QByteArray SrgbProfile(const char* ADescription = nullptr, size_t ACopyrightChars = 0);
}
