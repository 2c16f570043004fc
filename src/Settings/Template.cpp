/*
 * Supplies what templates share: the environment they ask for paths, the conversion of enum texts,
 * and the rule that a list has one default template. SetIsDefault moves the mark among siblings,
 * and DefaultTemplate makes sure that there is one to return.
 */
#include "Settings/Template.h"
#include "Settings/ExportTemplate.h"
#include "Settings/OrderTemplate.h"

using namespace QLib4Classes;

namespace {
// Stands in until an environment is set; callers must cope with empty paths and a null handler.
class TDefaultEnvironment final : public ITemplateEnvironment {
public:
    QString DefaultCDOrderPath() const override { return QString(); }
    QString DefaultPDFArchivPath() const override { return QString(); }
    QString DefaultExportPath() const override { return QString(); }
    QLib4IMAPIHandler::TQLIMAPIHandler* IMAPIHandler() const override { return nullptr; }
};

TDefaultEnvironment GDefaultEnvironment;
ITemplateEnvironment* GEnvironment = nullptr;
}

ITemplateEnvironment& TemplateEnvironment() { return GEnvironment ? *GEnvironment : GDefaultEnvironment; }

// Returns the former pointer, null if the built-in one was in use, so that a caller can restore
// it. The object is not owned here and must outlive its use.
ITemplateEnvironment* SetTemplateEnvironment(ITemplateEnvironment* AEnvironment)
{
    ITemplateEnvironment* old = GEnvironment;
    GEnvironment = AEnvironment;
    return old;
}

QString Template::EnumText(const QStringList& ATexts, int AValue)
{
    // A value out of range gives the first text, an empty list an empty string.
    return AValue >= 0 && AValue < ATexts.size() ? ATexts[AValue] : ATexts.value(0);
}

int Template::EnumValue(const QStringList& ATexts, const QString& AText)
{
    for (int i = 0; i < ATexts.size(); ++i)
        if (ATexts[i].compare(AText, Qt::CaseInsensitive) == 0)
            return i;
    // Unknown text counts as the first entry, so that entry has to be the fallback.
    return 0;
}

// ------------------------------------------------------------------ TTemplate

QL4_IMPLEMENT_CLASS(TTemplate, TQLCustomNode)

TTemplate::TTemplate() { SetName(QStringLiteral("Neue Vorlage")); }

void TTemplate::SetIsDefault(bool AValue)
{
    TQLCustomNode* list = Parent();
    if (!list)
        return;
    // Removing the mark chooses no successor; DefaultTemplate does that when next asked.
    if (!AValue) {
        FIsDefault = false;
        return;
    }
    for (int i = 0; i < list->Count(); ++i)
        if (auto* t = dynamic_cast<TTemplate*>(list->Items(i)))
            t->FIsDefault = (t == this);
    FIsDefault = true;   // also when the parent does not hold it yet
}

bool TTemplate::GetIsValid()
{
    FErrorMsg.clear();
    return true;
}

void TTemplate::Load(TQLReader& AReader)
{
    TQLCustomNode::Load(AReader);
    (void)AReader.ReadByte();   // version
    FIsDefault = AReader.ReadBoolean();
}

void TTemplate::Save(TQLWriter& AWriter)
{
    TQLCustomNode::Save(AWriter);
    // Load reads in this same order: base data, this byte, then the flag.
    AWriter.WriteByte(1);
    AWriter.WriteBoolean(FIsDefault);
}

// -------------------------------------------------------------- TTemplateList

QL4_IMPLEMENT_CLASS(TTemplateList, TQLCustomNode)

TTemplate* TTemplateList::DefaultTemplate()
{
    // Guarantees at least one template, so GetTemplate(0) below has something to return.
    if (Count() == 0)
        Add()->SetName(QStringLiteral("Standard Export Vorlage"));
    for (int i = 0; i < Count(); ++i)
        if (GetTemplate(i)->IsDefault())
            return GetTemplate(i);
    TTemplate* first = GetTemplate(0);
    first->SetIsDefault(true);
    return first;
}

void TTemplateList::Load(TQLReader& AReader)
{
    // The old templates go before reading starts, so a failed load does not bring them back.
    Clear();
    TQLCustomNode::Load(AReader);
}

void Template::RegisterClasses()
{
    RegisterQLCustomClass(TTemplateList::StaticClass());
    RegisterQLCustomClass(TOrderTemplateList::StaticClass());
    RegisterQLCustomClass(TExportTemplateList::StaticClass());
}
