#pragma once
// Extracts a zip archive through libzip. An entry may only land inside the
// target folder: absolute names, drive letters, ".." parts and symbolic
// links are refused. Names without the UTF-8 flag are read as code page
// 437, which holds the German umlauts at the places the lab's Windows
// archiver writes them.
#include <QString>

namespace Platform {
// Extracts every entry of AArchive below AFolder (created when missing),
// with the archive's folder names, replacing files of the same name.
// False with the reason when the archive is unreadable or holds an entry
// that is refused; entries written before the failure stay, so callers
// extract into a scratch folder.
bool ExtractZipFile(const QString& AArchive, const QString& AFolder, QString* AError);
}
