/*
 * Translates order templates between an XML settings tree and a list of template objects. Reading
 * clears the list and creates one template per element, then fills it value by value; writing
 * walks the list and rebuilds the elements from scratch. Both directions must use the same element
 * and attribute names and the same nesting, so a change in one needs its match in the other. The
 * list belongs to the settings object and is handed out as a plain pointer.
 */
#include "Settings/SettingOrderTemplate.h"

using namespace OrderTemplate;

namespace {
const QString kItem = QStringLiteral("OrderTemplate");

// One value's read; a failure keeps what the template held.
template <class F>
void Try(F ARead)
{
    // In the calls below the read is the argument of the setter, so when it throws the setter
    // never runs and the old value stays. Only exceptions derived from Exception are swallowed;
    // others pass on to the caller.
    try {
        ARead();
    } catch (const Exception&) {
    }
}
}

TSettingOrderTemplate::TSettingOrderTemplate(const QString& AApplName, TQLLog* ALog)
    : TQLSetting(AApplName, ALog), FOrderTemplateList(std::make_unique<TOrderTemplateList>())
{
    SetMode(smReadWrite);
    SetExecuteMode(semPostUpdate);
    SetMustExist(false);
    SetApplFolderTyp(ftApplDataCommon);
    SetPathPostFix(QStringLiteral("UserData"));
    SetName(QStringLiteral("OrderTemplateList"));
}

TSettingOrderTemplate::~TSettingOrderTemplate() = default;

void TSettingOrderTemplate::ReadXML(TQLXMLNode ARoot)
{
    TQLSetting::ReadXML(ARoot);
    TOrderTemplateList* list = FOrderTemplateList.get();
    // The same list object is emptied and refilled, so a pointer to the list stays valid across a
    // reload, but pointers to its former templates must not be kept.
    list->Clear();
    for (const TQLXMLNode& item : ARoot.Children(kItem)) {
        // The template joins the list before its values are read, so an element with unreadable
        // numbers or flags still yields a template, with its initial values in those places. The
        // cast is unchecked and relies on this list creating TOrderTemplate objects.
        auto* t = static_cast<TOrderTemplate*>(list->Add());
        t->SetName(item.Attribute(QStringLiteral("Name")));
        Try([&] { t->SetIsDefault(item.AttributeBool(QStringLiteral("Default"))); });
        // The mode is stored as a text and looked up in OrderModeTexts, the table WriteXML also
        // uses. Changing a text there affects how files already stored are read.
        t->SetMode(TOrderMode(Template::EnumValue(OrderModeTexts(), item.Attribute(QStringLiteral("Mode")))));
        const TQLXMLNode intern = item.Child(QStringLiteral("Intern"));
        t->SetInternDevice(intern.ChildText(QStringLiteral("Device")));
        Try([&] { t->SetInternSpeed(intern.ChildInt(QStringLiteral("Speed"))); });
        const TQLXMLNode ext = item.Child(QStringLiteral("Extern"));
        t->SetExternFolder(ext.ChildText(QStringLiteral("Folder")));
        // The switch, command and parameter sit one level deeper than the folder, in "Execute"
        // inside "Extern".
        const TQLXMLNode execute = ext.Child(QStringLiteral("Execute"));
        Try([&] { t->SetExternExecute(execute.AttributeBool(QStringLiteral("Enabled"))); });
        t->SetExternCommand(execute.ChildText(QStringLiteral("Command")));
        t->SetExternParameter(execute.ChildText(QStringLiteral("Parameter")));
        const TQLXMLNode print = item.Child(QStringLiteral("Print"));
        const TQLXMLNode printer = print.Child(QStringLiteral("Printer"));
        Try([&] { t->SetPrintEnabled(printer.AttributeBool(QStringLiteral("Enabled"))); });
        t->SetPrintDevice(printer.ChildText(QStringLiteral("Device")));
        const TQLXMLNode pdf = print.Child(QStringLiteral("PDF_Export"));
        Try([&] { t->SetPDFEnabled(pdf.AttributeBool(QStringLiteral("Enabled"))); });
        t->SetPDFFolder(pdf.ChildText(QStringLiteral("Folder")));
        Try([&] { t->SetPreviewEnabled(print.Child(QStringLiteral("Preview")).AttributeBool(QStringLiteral("Enabled"))); });
        // Comes last, when all of the template's values from the file are in place.
        t->CheckRecorder();
    }
}

void TSettingOrderTemplate::WriteXML(TQLXMLNode ARoot)
{
    TQLSetting::WriteXML(ARoot);
    // Without this, templates deleted from the list would stay in the file and each save would add
    // the others once more.
    ARoot.RemoveChildren(kItem);
    TOrderTemplateList* list = FOrderTemplateList.get();
    // Elements are written in list order, which ReadXML restores by adding them one after the
    // other.
    for (int i = 0; i < list->Count(); ++i) {
        TOrderTemplate* t = list->GetOrderTemplate(i);
        TQLXMLNode item = ARoot.AddChild(kItem);
        item.SetAttribute(QStringLiteral("Name"), t->Name());
        item.SetAttributeBool(QStringLiteral("Default"), t->IsDefault());
        item.SetAttribute(QStringLiteral("Mode"), Template::EnumText(OrderModeTexts(), t->Mode()));
        // Plain AddChild is enough for the nested elements, because the item was created just
        // above and has no children yet.
        TQLXMLNode intern = item.AddChild(QStringLiteral("Intern"));
        intern.SetChildText(QStringLiteral("Device"), t->InternDevice());
        intern.SetChildInt(QStringLiteral("Speed"), t->InternSpeed());
        TQLXMLNode ext = item.AddChild(QStringLiteral("Extern"));
        ext.SetChildText(QStringLiteral("Folder"), t->ExternFolder());
        TQLXMLNode execute = ext.AddChild(QStringLiteral("Execute"));
        execute.SetAttributeBool(QStringLiteral("Enabled"), t->ExternExecute());
        execute.SetChildText(QStringLiteral("Command"), t->ExternCommand());
        execute.SetChildText(QStringLiteral("Parameter"), t->ExternParameter());
        TQLXMLNode print = item.AddChild(QStringLiteral("Print"));
        TQLXMLNode printer = print.AddChild(QStringLiteral("Printer"));
        printer.SetAttributeBool(QStringLiteral("Enabled"), t->PrintEnabled());
        printer.SetChildText(QStringLiteral("Device"), t->PrintDevice());
        TQLXMLNode pdf = print.AddChild(QStringLiteral("PDF_Export"));
        pdf.SetAttributeBool(QStringLiteral("Enabled"), t->PDFEnabled());
        pdf.SetChildText(QStringLiteral("Folder"), t->PDFFolder());
        print.AddChild(QStringLiteral("Preview")).SetAttributeBool(QStringLiteral("Enabled"), t->PreviewEnabled());
    }
}
