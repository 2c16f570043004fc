#pragma once
// The small HTML-like markup of the program's labels, hints and progress texts,
// turned into Qt rich text in this one place.
//
// Understood: <FONT face=".." size=".." color="..">..</FONT> (size in points,
// colour "#RRGGBB" or a colour name), <B>, <U> and their ends, <BR>,
// <IND x=".."> (continue the line at x pixels from the left edge),
// <IMG src="idx:n"> (picture n of the label's image list) and <A href="..">.
// Tags may be left open or closed without being opened, as the program's texts
// do. Unknown tags are dropped, so nothing in a text can reach Qt's HTML
// unchecked. Every value put into markup goes through Escape first.
#include <QString>
#include <functional>

namespace LabelMarkup {
// Maps an image index of <IMG src="idx:n"> to the source Qt shall load (a
// resource path such as ":/status/done.svg"); an empty answer drops the image.
// Without a mapper the source stays "idx:n" for a document that holds the
// images as resources under that name (TQHTMLabel does so).
using TImageSource = std::function<QString(int AIndex)>;

// Qt rich text for AMarkup.
QString ToRichText(const QString& AMarkup, const TImageSource& AImageSource = {});

// AText as markup that shows exactly AText: & < > " become entities, line
// breaks become <BR>.
QString Escape(const QString& AText);

// The family to use for a font the program's texts or forms name: the family
// itself when the system has it, else its metric or look-alike stand-in
// (Arial, Times New Roman, Courier New by Liberation; Tahoma, Verdana,
// MS Sans Serif, Segoe UI by DejaVu Sans).
QString FontFamily(const QString& AName);
}
