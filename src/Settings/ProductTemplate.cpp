/*
 * Keeps named sets of product data in memory and as ".pdt" files in one folder, with the file name
 * as the only place where a template's name is stored. Loading the list remembers the folder in
 * FBasisPath, and adding, saving and deleting later work on that same folder, so the list has to
 * be loaded first. Adding and saving go through the name check, the copy of the product data and
 * SaveTemplate; deleting removes the file and loads the folder again. FCurrentTemplateName follows
 * the template last stored or applied.
 */
#include "Settings/ProductTemplate.h"
#include "QLib/QLib4/Common/QLib4Log.h"
#include "Data/ProductDef.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/QLib4/Common/QLib4UtilsFiles.h"
#include "QLib/RTL/RtlFileMask.h"
#include <QFile>
#include <QFileInfo>

using namespace QLib4Classes;

void ProductTemplate::CheckTemplateName(const QString& AName)
{
    // Windows forbids these in file names; the templates travel with the
    // photographer's data between systems.
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    // The name becomes part of a path: a slash would lead into another folder, and a leading dot
    // would give a hidden file on Unix-like systems. "Baby 1.5" passes, ".Baby" and "Baby/1" do
    // not.
    bool ok = !AName.isEmpty() && !AName.startsWith(u'.');
    for (QChar c : AName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            ok = false;
    if (!ok)
        throw Exception(QStringLiteral("Der Name \"%1\" kann nicht als Name einer Produktvorlage verwendet werden. "
                                       "Er darf nicht leer sein, nicht mit einem Punkt beginnen und keines der "
                                       "Zeichen / \\ < > : \" | ? * enthalten.")
                            .arg(AName));
}

// ----------------------------------------------------------- TProductTemplate

QL4_IMPLEMENT_CLASS(TProductTemplate, TQLCustomNode)

TProductTemplate::TProductTemplate() : FProdData(std::make_unique<TProdData>()) { FProdData->Init(); }
TProductTemplate::~TProductTemplate() = default;

void TProductTemplate::Load(const QString& AFileName)
{
    Clear();
    FProdData->ReadFromFile(AFileName, 4096);
}

void TProductTemplate::Save(const QString& AFileName) { FProdData->WriteToFile(AFileName, 4096); }

// ------------------------------------------------------- TProductTemplateList

QL4_IMPLEMENT_CLASS(TProductTemplateList, TQLCustomNode)

void TProductTemplateList::SetProductDefinition(TDefProductDefinition* AValue)
{
    // Kept for the templates that a later Load creates; the loop serves those already in the list.
    FProductDefinition = AValue;
    for (int i = 0; i < Count(); ++i)
        GetProductTemplate(i)->SetProductDefinition(AValue);
}

TProductTemplate* TProductTemplateList::FindProductTemplate(const QString& AName)
{
    for (int i = 0; i < Count(); ++i)
        if (GetProductTemplate(i)->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return GetProductTemplate(i);
    return nullptr;
}

void TProductTemplateList::Load(const QString& APath)
{
    FBasisPath = APath;
    Clear();
    TStringList files;
    QLib4UtilsFiles::FillFileNameList(APath, QStringLiteral("*.pdt"), files, TFillModes(fmAbsPath) | fmVisible);
    bool currentFound = false;
    for (int i = 0; i < files.Count(); ++i) {
        const QString file = files.Strings(i);
        auto* t = static_cast<TProductTemplate*>(Add());
        // Cuts at the last dot only, so "Baby 1.5.pdt" gives "Baby 1.5"; baseName() would give
        // "Baby 1".
        t->SetName(QFileInfo(file).completeBaseName());
        try {
            t->Load(file);
        } catch (const Exception& e) {
            // One damaged template must not keep the program from starting.
            Delete(t->Index());
            // Both values go into one arg() call, which fills them in a single pass. With two
            // chained calls a "%2" inside the file name would be taken for a placeholder.
            if (QLAppl)
                LogNoThrow(QLAppl->StartupWarning(),
                    QStringLiteral("Die Produktvorlage \"%1\" kann nicht gelesen werden und wird übergangen. %2")
                        .arg(file, e.Message()));
            continue;
        }
        // Comes after the reading because it checks the data just read against the definition.
        if (FProductDefinition)
            t->SetProductDefinition(FProductDefinition);
        if (t->Name().compare(FCurrentTemplateName, Qt::CaseInsensitive) == 0)
            currentFound = true;
    }
    // The current name survives a reload only if its file was read; a skipped or deleted template
    // clears it.
    if (!currentFound)
        FCurrentTemplateName.clear();
}

void TProductTemplateList::SaveTemplate(TProductTemplate* ATemplate, const QString& APath)
{
    if (APath.isEmpty())   // no folder: never a file relative to the working folder
        throw EFCreateError(QStringLiteral("Für die Produktvorlage \"%1\" ist kein Ordner bekannt.").arg(ATemplate->Name()));
    // APath must already end with a delimiter. "D:/Vorlagen/" and "Baby" give
    // "D:/Vorlagen/Baby.pdt"; without the last slash the result would be "D:/VorlagenBaby.pdt".
    const QString target = APath + ATemplate->Name() + QStringLiteral(".pdt");
    // Has to be looked up before the save, as afterwards the target itself exists and would match.
    // The old spelling is removed after the new file is written, so a save that throws leaves it
    // in place.
    const QString existing = RtlFileMask::FindPathCaseInsensitive(target);
    ATemplate->Save(target);
    // A file of the old letter case would come back as a second template
    // on a file system that tells the cases apart.
    if (!existing.isEmpty() && existing != target
        && QFileInfo(existing).canonicalFilePath() != QFileInfo(target).canonicalFilePath())
        QFile::remove(existing);
}

void TProductTemplateList::Save(const QString& APath)
{
    for (int i = 0; i < Count(); ++i)
        SaveTemplate(GetProductTemplate(i), APath);
}

void TProductTemplateList::SortByName()
{
    Sort([](TQLCustomNode* A, TQLCustomNode* B) { return A->Name().compare(B->Name(), Qt::CaseInsensitive); });
}

void TProductTemplateList::AddProductTemplate(const QString& AName, const TProdData* AProdData)
{
    // Checked before Add, so a refused name leaves the list and the folder as they were.
    ProductTemplate::CheckTemplateName(AName);
    auto* t = static_cast<TProductTemplate*>(Add());
    t->SetName(AName);
    t->ProdData()->ReadFromObject(AProdData);
    SaveTemplate(t, FBasisPath);
    FCurrentTemplateName = AName;
    SortByName();
}

void TProductTemplateList::SaveProductTemplate(const QString& AName, const TProdData* AProdData)
{
    ProductTemplate::CheckTemplateName(AName);
    TProductTemplate* t = FindProductTemplate(AName);
    // An entry found is emptied first, so nothing of its former data remains. AProdData must
    // therefore not be that entry's own data. SetName below also takes over a new letter case,
    // such as "Baby" for "baby".
    if (t)
        t->ProdData()->Clear();
    else
        t = static_cast<TProductTemplate*>(Add());
    t->SetName(AName);
    t->ProdData()->ReadFromObject(AProdData);
    SaveTemplate(t, FBasisPath);
    // Set after the file is written; if the save throws, the former current name stays.
    FCurrentTemplateName = AName;
    SortByName();
}

void TProductTemplateList::DeleteProductTemplate(const QString& AName)
{
    // A template without a file is no error: the reload below drops it from the list all the same.
    const QString file = RtlFileMask::FindPathCaseInsensitive(FBasisPath + AName + QStringLiteral(".pdt"));
    if (!file.isEmpty() && !QFile::remove(file))
        throw EFCreateError(QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(file));
    // Rebuilds the whole list from the folder, so templates fetched earlier must not be used after
    // this call.
    Load(FBasisPath);
}

void TProductTemplateList::SetProductTemplate(const QString& AName, TProdData* AProdData)
{
    TProductTemplate* t = FindProductTemplate(AName);
    if (!t)
        return;
    // The copy runs from the template into the caller's object, which is emptied first. With an
    // unknown name the method has already returned and the caller's data is untouched.
    AProdData->Clear();
    AProdData->ReadFromObject(t->ProdData());
    FCurrentTemplateName = t->Name();
}
