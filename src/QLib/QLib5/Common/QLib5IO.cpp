/*
 * Chooses the reader or writer for a stream's format and ties it to files, memory and copies.
 * Loading looks at the header to pick the plain or compressed reader; saving picks the writer by
 * the requested type. Files pass through memory in both directions, so the lock on a file is held
 * for the reading or replacing and not while objects are built. A clone is a save to memory
 * followed by a load that accepts pointer values.
 */
#include "QLib/QLib5/Common/QLib5IO.h"

#include "QLib/QLib5/Common/QLib5FileUtils.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace QLib5IO {

namespace {
// The reader of the stream's format, plain or compressed.
std::unique_ptr<TQLBinReader> ReaderFor(TStream* AStream)
{
    // Each check puts the stream back where it was, so the second check and the reader itself
    // start at the same header.
    if (TQLBinReader::CheckHeader(AStream))
        return std::make_unique<TQLBinReader>(AStream);
    if (TQLZBinReader::CheckHeader(AStream))
        return std::make_unique<TQLZBinReader>(AStream);
    throw EQLIOException(QStringLiteral("invalid Filetype"));
}
}

void TQLIO::LoadImpl(TStream* AStream, TObject*& AObject, TObject* AParent, uint16_t AMaxVer, bool AInProcess)
{
    std::unique_ptr<TQLBinReader> reader = ReaderFor(AStream);
    reader->SetMaxVer(AMaxVer);
    reader->SetAllowPointers(AInProcess);
    // Remembered before the load, because afterwards a root made here looks the same as one the
    // caller passed in.
    const bool created = AObject == nullptr;
    try {
        reader->Load(AObject, AParent);
    } catch (...) {
        // A root made by this load goes with it; a given target stays as far as it was filled.
        if (created) {
            delete AObject;
            AObject = nullptr;
        }
        throw;
    }
}

void TQLIO::Load(TStream* AStream, TObject*& AObject, TObject* AParent, uint16_t AMaxVer)
{
    LoadImpl(AStream, AObject, AParent, AMaxVer, false);
}

void TQLIO::LoadInProcess(TStream* AStream, TObject*& AObject, TObject* AParent)
{
    LoadImpl(AStream, AObject, AParent, 65535, true);
}

void TQLIO::Load(const QString& AFileName, TObject*& AObject, TObject* AParent, uint16_t AMaxVer)
{
    TMemoryStream mem;
    {
        // The inner block closes the file, and with it the lock, before parsing starts.
        auto fs = QLib5FileUtils::OpenFileStreamWait(AFileName, false, true, 100, 20);
        mem.LoadFromStream(fs.get());
    }
    mem.SetPosition(0);
    Load(&mem, AObject, AParent, AMaxVer);
}

void TQLIO::Save(TStream* AStream, const void* AInstance, TQLStreamTyp AStreamTyp, TClass AClass)
{
    if (!AInstance || !AClass)
        return;
    std::unique_ptr<TQLBinWriter> writer;
    if (AStreamTyp == TQLStreamTyp::Bin)
        writer = std::make_unique<TQLBinWriter>(AStream);
    else if (AStreamTyp == TQLStreamTyp::ZBin)
        writer = std::make_unique<TQLZBinWriter>(AStream);
    else
        throw EQLIOException(QStringLiteral("invalid datatype"));
    writer->Save(AInstance, AClass);
}

void TQLIO::Save(TStream* AStream, TObject* AObject, TQLStreamTyp AStreamTyp)
{
    if (AObject)
        Save(AStream, InstanceOf(AObject), AStreamTyp, AObject->ClassType());
}

void TQLIO::Save(const QString& AFileName, TObject* AObject, TQLStreamTyp AStreamTyp)
{
    // Checked before the folder is made, so a wrong type leaves no trace on disk.
    if (AStreamTyp != TQLStreamTyp::Bin && AStreamTyp != TQLStreamTyp::ZBin)
        throw EQLIOException(QStringLiteral("invalid datatype"));
    if (!AObject)
        return;
    // All of it goes to memory first: a failing write leaves the file as it
    // was. The file itself is replaced atomically, while the old one is held.
    TMemoryStream mem;
    Save(&mem, AObject, AStreamTyp);
    const QString folder = QFileInfo(AFileName).absolutePath();
    QDir().mkpath(folder);
    auto hold = QLib5FileUtils::LockForSave(AFileName);
    QSaveFile f(AFileName);
    QString reason;
    if (!RtlSaveFile::Save(f, mem.Bytes(), &reason))
        throw EQLIOException(QStringLiteral("Write Error: %1").arg(reason));
}

TObject* TQLIO::Clone(TObject* ASource)
{
    if (!ASource)
        return nullptr;
    TMemoryStream mem;
    Save(&mem, ASource, TQLStreamTyp::Bin);
    // Saving left the position at the end; the reader starts at the current position.
    mem.SetPosition(0);
    TObject* copy = nullptr;
    // The copy gets no parent and belongs to the caller. It stays null when no creator can make
    // the class.
    LoadInProcess(&mem, copy, nullptr);
    return copy;
}

std::unique_ptr<TQLBinReader> TQLIO::LoadDebug(TStream* AStream)
{
    std::unique_ptr<TQLBinReader> reader = ReaderFor(AStream);
    reader->LoadOnlyTypeDef();
    return reader;
}

std::unique_ptr<TQLBinReader> TQLIO::LoadDebug(const QString& AFileName)
{
    auto mem = std::make_unique<TMemoryStream>();
    {
        auto fs = QLib5FileUtils::OpenFileStreamWait(AFileName, false, true, 100, 20);
        mem->LoadFromStream(fs.get());
    }
    mem->SetPosition(0);
    auto reader = LoadDebug(mem.get());
    // The reader goes on pointing at the memory stream, so it takes over its ownership. Moving the
    // unique_ptr does not change the stream's address.
    reader->AdoptStream(std::move(mem));
    return reader;
}

}
