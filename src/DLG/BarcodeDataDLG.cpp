/*
 * Edits one person of a barcode project, or adds one when the ID is empty or matches nobody.
 * InitDialog copies the stored values into the edit fields; ApplyDialog settles the group first,
 * then moves or creates the person, and last writes the fields back. FPersonID links the two and
 * afterwards carries a new person's ID, so applying again edits that same person. The project is a
 * borrowed pointer that this class never deletes.
 */
#include "DLG/BarcodeDataDLG.h"
#include "DLG/FormInstance.h"
#include "Data/QSRoot.h"
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace XMLFXBarcodeProjectV2;

TdlgBarcodeData::TdlgBarcodeData(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgBarcodeData"));
    setWindowTitle(QStringLiteral("Barcode Datensatz"));
    resize(380, 336);
    vgPersonData = new QFormLayout(Client());
    vgPersonData->setContentsMargins(8, 8, 8, 8);
    vgPersonData->setVerticalSpacing(2);
    // addRow appends, so the order of the calls below is the order of the rows on the form.
    const auto row = [this](const char* AName, const QString& ACaption) {
        auto* e = new QLineEdit(Client());
        e->setObjectName(QString::fromLatin1(AName));
        vgPersonData->addRow(ACaption, e);
        return e;
    };
    erGruppe = row("erGruppe", QStringLiteral("Gruppe"));
    erAnrede = row("erAnrede", QStringLiteral("Anrede"));
    erTitel = row("erTitel", QStringLiteral("Titel"));
    erName = row("erName", QStringLiteral("Name"));
    erVorname = row("erVorname", QStringLiteral("Vorname"));
    erStrasse = row("erStrasse", QStringLiteral("Straße Nr."));
    erPLZ = row("erPLZ", QStringLiteral("PLZ"));
    erOrt = row("erOrt", QStringLiteral("Ort"));
    erGebDatum = row("erGebDatum", QStringLiteral("geb. Datum"));
    erSchuelerNr = row("erSchuelerNr", QStringLiteral("Schüler Nr."));
    erSonstiges = row("erSonstiges", QStringLiteral("Sonstiges"));
}

TdlgBarcodeData::~TdlgBarcodeData() = default;

namespace {
// The group element that holds APerson.
IXMLGroup GroupOf(const IXMLPerson& APerson)
{
    // Person < PersonList < Group
    return IXMLGroup(APerson.Element().parentNode().parentNode().toElement());
}
}

void TdlgBarcodeData::InitDialog()
{
    BeginUpdate();
    const IXMLPerson person =
        FPersonID.isEmpty() ? IXMLPerson() : QSRoot::FindBarcodeProjectPerson(FBarcodeProject, FPersonID);
    // Without a person every field is still set, to blank; otherwise the values of the person
    // shown before would remain in this reused dialog.
    const bool has = !person.IsNull();
    // GroupOf climbs from the person's element to its parents, so it is called only when a person
    // was found.
    erGruppe->setText(has ? GroupOf(person).Bezeichnung() : QString());
    erAnrede->setText(has ? person.Anrede() : QString());
    erTitel->setText(has ? person.Titel() : QString());
    erName->setText(has ? person.Name() : QString());
    erVorname->setText(has ? person.Vorname() : QString());
    erStrasse->setText(has ? person.Strasse() : QString());
    erPLZ->setText(has ? person.PLZ() : QString());
    erOrt->setText(has ? person.Ort() : QString());
    erGebDatum->setText(has ? person.GebDatum() : QString());
    erSchuelerNr->setText(has ? person.SchuelerNr() : QString());
    erSonstiges->setText(has ? person.Sonstiges() : QString());
    EndUpdate();
}

void TdlgBarcodeData::updMain()
{
    TdlgFotavex::updMain();
    Upd(&TdlgFotavex::updButtons);
}

void TdlgBarcodeData::ApplyDialog()
{
    // Without a project nothing is written, and the base class's ApplyDialog is not run either.
    if (!FBarcodeProject || FBarcodeProject->IsNull())
        return;
    IXMLPerson person =
        FPersonID.isEmpty() ? IXMLPerson() : QSRoot::FindBarcodeProjectPerson(FBarcodeProject, FPersonID);
    const QString groupName = erGruppe->text();
    IXMLGroup group = QSRoot::FindBarcodeProjectGroup(FBarcodeProject, groupName);
    // A group that was found keeps its stored spelling; the typed name is written only to a group
    // created here.
    if (group.IsNull()) {
        group = FBarcodeProject->GroupList().Add();
        group.SetBezeichnung(groupName);
    }
    // The names are compared without regard to letter case, so a person in "Klasse 1A" stays in
    // place when "klasse 1a" was typed. A person not yet created is skipped here and added to the
    // group below.
    if (!person.IsNull() && GroupOf(person).Bezeichnung().compare(group.Bezeichnung(), Qt::CaseInsensitive) != 0)
        group.PersonList().Append(person);
    if (person.IsNull()) {
        // The counter may lag behind persons added elsewhere: one ID for two
        // persons would mix their pictures, so it steps on to a free one.
        const QString prjID = FBarcodeProject->PrjID();
        // toInt gives 0 for an empty or non-numeric counter, so numbering then starts at 0000.
        int32_t counter = FBarcodeProject->NewPerID().trimmed().toInt();
        const auto makeID = [&prjID](int32_t ACounter) {
            // Pads to at least four digits: project ID "ABC" with counter 7 gives "ABC0007", while
            // 12345 keeps its five digits.
            return prjID + QString::asprintf("%.4d", ACounter);
        };
        QString perID = makeID(counter);
        // Steps on until no person has the ID: if ABC0007 and ABC0008 are taken, counter ends at 9
        // and the person gets ABC0009.
        while (!QSRoot::FindBarcodeProjectPerson(FBarcodeProject, perID).IsNull())
            perID = makeID(++counter);
        person = group.PersonList().Add();
        person.SetPerID(perID);
        // Stores the number after the one just used, 10 in that example, without padding, since
        // makeID adds it on the next use.
        FBarcodeProject->SetNewPerID(QString::number(counter + 1));
        FPersonID = perID;
    }
    // Existing and new persons meet here, and person is no longer null. The texts are stored as
    // typed, because CheckDialog accepts every input.
    person.SetAnrede(erAnrede->text());
    person.SetTitel(erTitel->text());
    person.SetName(erName->text());
    person.SetVorname(erVorname->text());
    person.SetStrasse(erStrasse->text());
    person.SetPLZ(erPLZ->text());
    person.SetOrt(erOrt->text());
    person.SetGebDatum(erGebDatum->text());
    person.SetSchuelerNr(erSchuelerNr->text());
    person.SetSonstiges(erSonstiges->text());
    TdlgFotavex::ApplyDialog();
}

// The instance keeps its project pointer and person ID between uses, so a caller must set both
// anew each time; an ID left from the last use would edit that person instead of adding one.
TdlgBarcodeData* dlgBarcodeData()
{
    return FormInstance::Get<TdlgBarcodeData>();
}
