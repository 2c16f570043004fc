#pragma once
// The lab's colour map: named colours for the layout colours of its
// products, read once from "ColorMap" with one "Color" element (attributes
// Name, R, G, B) per entry, in the lab's order.
#include "QLib/QLib4/Common/QLib4Log.h"
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

struct TColorMapEntry {
    QString Name;
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    // R + 256·G + 65536·B, red in the low byte.
    uint32_t Color() const { return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16); }
};

class TXMLColorMap {
public:
    int Count() const { return int(FEntries.size()); }
    const TColorMapEntry& Color(int AIndex) const { return FEntries.at(AIndex); }
    // The first entry of that colour value (the name an order sheet prints); -1 when none.
    int IndexOfColor(uint32_t AColor) const;
    void Append(const TColorMapEntry& AEntry) { FEntries << AEntry; }

private:
    QList<TColorMapEntry> FEntries;
};

// Reads the file; opening and parsing errors and a root other than
// "ColorMap" raise. An entry without all of R, G and B as integers 0..255
// is left out and noted in AWarnings (the start-up warnings).
std::unique_ptr<TXMLColorMap> LoadColorMap(const QString& AFileName, IQLLog* AWarnings = nullptr);
