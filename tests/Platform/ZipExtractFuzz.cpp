// libFuzzer target of the extraction of a downloaded help-line archive.
// The first byte picks the input's form: entries (name, kind, content) that
// are packed into a zip first, so that the fuzzer works on the names the
// entry checks judge, or the bytes of an archive as they came. Whatever the
// archive, nothing lands outside the target folder and no link is made.
#include "Platform/ZipExtract.h"
#include "fuzz/ProgramFuzz.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <zip.h>

namespace {

enum TMode : uint8_t { mdEntries, mdArchive, mdCount };
enum TEntryFlag : uint8_t { efLink = 1, efFolder = 2, efRawName = 4 };

struct TEntry {
    uint8_t Flags = 0;
    QByteArray Name;
    QByteArray Content;
};

// Records of a flag byte, a name and a content, each with a length byte
// in front; a record cut short ends the list.
std::vector<TEntry> Entries(const uint8_t* AData, size_t ASize)
{
    std::vector<TEntry> Out;
    size_t P = 0;
    while (P + 2 <= ASize && Out.size() < 16) {
        TEntry E;
        E.Flags = AData[P++];
        const size_t NameLen = AData[P++];
        if (P + NameLen > ASize)
            break;
        E.Name = QByteArray(reinterpret_cast<const char*>(AData + P), qsizetype(NameLen));
        P += NameLen;
        const size_t ContentLen = P < ASize ? AData[P++] : 0;
        const size_t Take = std::min(ContentLen, ASize - P);
        E.Content = QByteArray(reinterpret_cast<const char*>(AData + P), qsizetype(Take));
        P += Take;
        Out.push_back(std::move(E));
    }
    return Out;
}

// The zip of AEntries, or empty when libzip refuses to write it.
QByteArray Zip(const std::vector<TEntry>& AEntries)
{
    const QString File = FxFuzz::ScratchFolder(QStringLiteral("zip")) + QStringLiteral("entries.zip");
    QFile::remove(File);
    int Error = 0;
    zip_t* Z = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    if (!Z)
        return QByteArray();
    for (const TEntry& E : AEntries) {
        const zip_flags_t Enc = (E.Flags & efRawName) ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_GUESS;
        zip_int64_t Index = -1;
        if (E.Flags & efFolder) {
            Index = zip_dir_add(Z, E.Name.constData(), Enc);
        } else {
            zip_source_t* Source = zip_source_buffer(Z, E.Content.constData(), zip_uint64_t(E.Content.size()), 0);
            Index = Source ? zip_file_add(Z, E.Name.constData(), Source, Enc | ZIP_FL_OVERWRITE) : -1;
            if (Source && Index < 0)
                zip_source_free(Source);
        }
        if (Index >= 0 && (E.Flags & efLink))
            zip_file_set_external_attributes(Z, zip_uint64_t(Index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    if (zip_close(Z) < 0) {
        zip_discard(Z);
        return QByteArray();
    }
    return FxFuzz::ReadFile(File);
}

QByteArray Record(uint8_t AFlags, const QByteArray& AName, const QByteArray& AContent)
{
    return QByteArray(1, char(AFlags)) + char(AName.size()) + AName + char(AContent.size()) + AContent;
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    FxFuzz::Program();
    const QByteArray Hlf("HLF\x01\x00\x00\x00\x02", 8);
    std::vector<QByteArray> Seeds;
    const QByteArray Plain = Record(efFolder, "Standard/", "") + Record(0, "Standard/Kreis.hlf", Hlf)
                             + Record(efRawName, "Standard/Gr\x81n.hlf", Hlf);
    const QByteArray Hostile = Record(0, "../au\xc3\x9f" "en.hlf", Hlf) + Record(0, "/etc/x", "")
                               + Record(0, "C:\\x.hlf", "") + Record(efLink, "Standard/link", "/etc/passwd")
                               + Record(0, "a/./b/../../../c", "");
    for (const QByteArray& Entries : {Plain, Hostile}) {
        Seeds.push_back(QByteArray(1, char(mdEntries)) + Entries);
        const QByteArray Archive = Zip(::Entries(reinterpret_cast<const uint8_t*>(Entries.constData()),
                                                 size_t(Entries.size())));
        if (!Archive.isEmpty())
            Seeds.push_back(QByteArray(1, char(mdArchive)) + Archive);
    }
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = (FxFuzz::Program(), true);
    (void)Ready;
    if (ASize < 1)
        return 0;
    const QByteArray Archive = AData[0] % mdCount == mdEntries
                                   ? Zip(Entries(AData + 1, ASize - 1))
                                   : QByteArray(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1));
    if (Archive.isEmpty())
        return 0;
    const QString Root = FxFuzz::ScratchFolder(QStringLiteral("extract"));
    QDir(Root).removeRecursively();
    QDir().mkpath(Root + QStringLiteral("HelpLine.new"));
    const QString File = FxFuzz::ScratchFile(Archive, QStringLiteral("HelpLine.zip"));
    QString Error;
    (void)Platform::ExtractZipFile(File, Root + QStringLiteral("HelpLine.new"), &Error);
    // Everything below the scratch root is inside the target, and no link.
    const QString Target = Root + QStringLiteral("HelpLine.new");
    QDirIterator It(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QFileInfo Info(It.next());
        const QString Path = Info.absoluteFilePath();
        if (Info.isSymLink() || (Path != Target && !Path.startsWith(Target + u'/')))
            std::abort();
    }
    return 0;
}
