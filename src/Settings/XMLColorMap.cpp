/*
 * Turns the colour map file into a list in file order, which IndexOfColor searches by packed
 * colour value. A file that cannot be used as a whole raises, whereas a bad entry costs only
 * itself and the loop goes on.
 */
#include "Settings/XMLColorMap.h"
#include "QLib/QLib4/Common/QLib4XMLBinding.h"
#include "QLib/RTL/RtlExceptions.h"

int TXMLColorMap::IndexOfColor(uint32_t AColor) const
{
    for (int i = 0; i < Count(); ++i)
        if (FEntries[i].Color() == AColor)
            return i;
    // Also the answer for an empty map.
    return -1;
}

std::unique_ptr<TXMLColorMap> LoadColorMap(const QString& AFileName, IQLLog* AWarnings)
{
    const QDomDocument doc = QLib4XMLBinding::LoadDocument(AFileName);
    const TQLXMLNode root(doc.documentElement());
    if (root.TagName() != u"ColorMap")
        throw Exception(QStringLiteral("Das Wurzelelement \"%1\" der Farbtabelle ist nicht \"ColorMap\".").arg(root.TagName()));

    auto map = std::make_unique<TXMLColorMap>();
    int index = 0;
    for (const TQLXMLNode& item : root.Children(QStringLiteral("Color"))) {
        // Counts rejected elements too, so the warning gives the place in the file, from 1. If the
        // second of three is rejected, the third is reported as 3 but has index 1 in the map.
        ++index;
        TColorMapEntry entry;
        // Read outside the guarded part, so the warning can name the entry even when its numbers
        // fail.
        entry.Name = item.Attribute(QStringLiteral("Name"));
        // Checked here once, so that no order sheet fails on it later.
        const bool ok = QLib4XMLBinding::Guarded([&] {
            uint8_t* parts[3] = {&entry.R, &entry.G, &entry.B};
            const char* names[3] = {"R", "G", "B"};
            for (int i = 0; i < 3; ++i) {
                const int32_t v = item.AttributeInt(QString::fromLatin1(names[i]));
                // Must come before the narrowing, which would turn 256 into 0 and -1 into 255.
                if (v < 0 || v > 255)
                    throw EConvertError(QStringLiteral("%1 außerhalb 0..255").arg(v));
                *parts[i] = uint8_t(v);
            }
        });
        if (ok)
            map->Append(entry);
        else if (AWarnings) {
            // A warning never ends the start, not even when its log cannot be written.
            try {
                // The two texts go into one arg call, so a "%3" within a colour name is not taken
                // for a placeholder.
                AWarnings->Log(QStringLiteral("Farbe %1 (\"%2\") der Farbtabelle \"%3\" ist ungültig und wird übergangen.")
                                   .arg(index)
                                   .arg(entry.Name, AFileName));
            } catch (const std::exception& e) {
                qWarning("Log entry could not be written: %s", e.what());
            }
        }
    }
    return map;
}
