/*
 * Unpacks a zip archive entry by entry below one folder and stops at the first entry it refuses or
 * cannot write. Each entry passes a check of its name, of its link attribute and of the resolved
 * target path before anything is created for it. Its data then go through one shared 64 KB buffer
 * into the file. Files finished before a failure stay, while the file in work is removed when
 * reading or writing it fails.
 */
#include "Platform/ZipExtract.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <zip.h>

namespace Platform {
namespace {

// 2 GiB. The limit is applied twice: to the sum of the sizes the entries declare, and to the bytes
// really unpacked from a single entry.
constexpr zip_uint64_t MaxTotalBytes = zip_uint64_t(2) << 30;

bool Fail(QString* AError, const QString& AText)
{
    if (AError)
        *AError = AText;
    return false;
}

// The entry's name as a relative path, or empty when it must not be used.
QString SafeEntryName(QString AName)
{
    // Comes first so that the tests below meet a single kind of separator; "..\x" becomes "../x"
    // and is caught by the test of the parts.
    AName.replace(u'\\', u'/');
    if (AName.isEmpty() || AName.startsWith(u'/') || (AName.size() >= 2 && AName[1] == u':'))
        return QString();
    for (const QChar c : AName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    for (const QString& part : AName.split(u'/', Qt::SkipEmptyParts))
        if (part == QLatin1String(".."))
            return QString();
    return AName;
}

// For entries made on Unix the upper 16 bits of the attributes hold the file mode, whose type bits
// tell a link. Missing attributes count as no link.
bool IsSymlink(zip_t* AZip, zip_uint64_t AIndex)
{
    zip_uint8_t os = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(AZip, AIndex, 0, &os, &attr) != 0)
        return false;
    return os == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

}   // namespace

bool ExtractZipFile(const QString& AArchive, const QString& AFolder, QString* AError)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(AArchive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return Fail(AError, QStringLiteral("cannot open \"%1\": %2").arg(AArchive, text));
    }
    // Closes the archive on every return below. Nothing was changed in it, so it is discarded
    // rather than written back.
    struct TCloser {
        zip_t* Z;
        ~TCloser() { zip_discard(Z); }
    } closer{zip};

    const QString root = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath());
    if (!QDir().mkpath(root))
        return Fail(AError, QStringLiteral("cannot create \"%1\"").arg(root));
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    zip_uint64_t total = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = zip_uint64_t(i);
        const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
        const QString name = raw ? SafeEntryName(QString::fromUtf8(raw)) : QString();
        if (name.isEmpty())
            return Fail(AError, QStringLiteral("refused entry \"%1\"").arg(raw ? QString::fromUtf8(raw) : QString()));
        if (IsSymlink(zip, index))
            return Fail(AError, QStringLiteral("refused link entry \"%1\"").arg(name));
        // The cleaned path must still begin with the root and a slash; without that slash
        // "/tmp/ab" would pass as lying inside "/tmp/a".
        const QString target = QDir::cleanPath(root + u'/' + name);
        if (!target.startsWith(root + u'/'))
            return Fail(AError, QStringLiteral("refused entry \"%1\"").arg(name));
        if (name.endsWith(u'/')) {
            if (!QDir().mkpath(target))
                return Fail(AError, QStringLiteral("cannot create \"%1\"").arg(target));
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // A declared size is refused before any byte of the entry is unpacked. An entry that
        // declares none adds nothing to the total and is bounded by the count of written bytes
        // further down.
        if (zip_stat_index(zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            total += st.size;
            if (total > MaxTotalBytes)
                return Fail(AError, QStringLiteral("archive too large"));
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return Fail(AError, QStringLiteral("cannot create \"%1\"").arg(QFileInfo(target).absolutePath()));
        // Something that is no plain file (a link planted earlier) is
        // removed rather than written through.
        const QFileInfo existing(target);
        if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
            return Fail(AError, QStringLiteral("\"%1\" is in the way").arg(target));
        zip_file_t* in = zip_fopen_index(zip, index, 0);
        if (!in)
            return Fail(AError, QStringLiteral("cannot read \"%1\": %2").arg(name, QString::fromUtf8(zip_strerror(zip))));
        QFile out(target);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        zip_uint64_t written = 0;
        while (ok) {
            const zip_int64_t n = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                const QString text = QString::fromUtf8(zip_file_strerror(in));
                zip_fclose(in);
                out.close();
                // The handle is closed first, then the partial file goes, so that no truncated
                // file is left under the entry's name.
                QFile::remove(target);
                return Fail(AError, QStringLiteral("cannot read \"%1\": %2").arg(name, text));
            }
            if (n == 0)
                break;
            written += zip_uint64_t(n);
            if (written > MaxTotalBytes || out.write(buffer.constData(), n) != n)
                ok = false;
        }
        zip_fclose(in);
        if (!ok) {
            out.close();
            QFile::remove(target);
            return Fail(AError, QStringLiteral("cannot write \"%1\"").arg(target));
        }
        out.close();
    }
    return true;
}

}   // namespace Platform
