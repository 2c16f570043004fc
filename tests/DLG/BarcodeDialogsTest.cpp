/*
 * Runs the three barcode dialogs modally against small projects built in memory and checks both
 * what they show and what they leave behind. MakeProject parses a fresh project for a case, the
 * dialog gets the project first and then the ID to work on, and RunDialog calls a lambda that
 * types and clicks while the form is open. Afterwards the results are read from the dialog and,
 * through GroupOf and FindBarcodeProjectPerson, from the project itself. EditQRCode blocks until
 * its form closes, so there a zero timer queued beforehand does the typing and clicking.
 */
#include "DLG/BarcodeDataDLG.h"
#include "DLG/DialogTestUtil.h"
#include "DLG/QRCodeEditDLG.h"
#include "DLG/SelectBarcodeIdDLG.h"
#include "Data/QSRoot.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace XMLFXBarcodeProjectV2;

namespace {
// A barcode project of two groups; PrjID "ABC123" (six characters) and the
// counter at 7.
IXMLFXBarcodeProject MakeProject(const QString& AExtraPerson = QString())
{
    // The extra person lands at the end of the first group, at %1. With the counter at 7 the next
    // new ID is ABC1230007: the project ID followed by the counter in four digits.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?><FXBarcodeProject><PrjID>ABC123</PrjID><NewPerID>7</NewPerID><GroupList>"
        "<Group><Bezeichnung>Klasse 4A</Bezeichnung><PersonList>"
        "<Person><PerID>ABC1230001</PerID><QRCode>QR1</QRCode><Typ>0</Typ><Name>Meier</Name><Vorname>Anna</Vorname>"
        "<Ort>Kiel</Ort></Person>"
        "<Person><PerID>ABC1230002</PerID><Typ>5</Typ></Person>"
        "%1"
        "</PersonList></Group>"
        "<Group><Bezeichnung>Klasse 4B</Bezeichnung><PersonList>"
        "<Person><PerID>ABC1230003</PerID><Typ>1</Typ></Person>"
        "<Person><PerID>ABC1230004</PerID><Typ>0</Typ><Vorname>Ben</Vorname></Person>"
        "</PersonList></Group></GroupList></FXBarcodeProject>")
                            .arg(AExtraPerson);
    return IXMLFXBarcodeProject(FXBarcodeDocumentFromText(xml));
}

using DlgTest::RunDialog;

QString GroupOf(const IXMLFXBarcodeProject& AProject, const QString& APerID)
{
    // Climbs from the person's element over its PersonList to the Group. An ID that is not in the
    // project gives an empty string, so a wrong ID fails the comparison and no null node is
    // walked.
    const IXMLPerson p = QSRoot::FindBarcodeProjectPerson(&AProject, APerID);
    return p.IsNull() ? QString() : IXMLGroup(p.Element().parentNode().parentNode().toElement()).Bezeichnung();
}
}

TEST(BarcodeDataDLG, OkCreatesMovesOrEditsThePerson)
{
    struct TCase {
        const char* Name;
        QString PersonID;   // in
        QString Group;      // typed into "Gruppe"
        QString ExtraPerson;
        QString ResultID;
        QString ResultGroup;
        QString NewPerID;
        int GroupCount;
    };
    // GroupCount starts from the two groups of MakeProject, so 3 means a group was added. Group
    // names match without regard to case and keep their stored spelling. In the third row the
    // counter's ABC1230007 is already held by the extra person, so the new person gets ABC1230008
    // and the counter moves on to 9; edits leave it at 7.
    const TCase cases[] = {
        {"new person, group in other case", "", "klasse 4a", "", "ABC1230007", "Klasse 4A", "8", 2},
        {"new person, new group", "", "Klasse 5", "", "ABC1230007", "Klasse 5", "8", 3},
        {"counter on an ID taken", "", "Klasse 4B", "<Person><PerID>ABC1230007</PerID></Person>", "ABC1230008",
         "Klasse 4B", "9", 2},
        {"edit, group in other case stays", "ABC1230001", "KLASSE 4a", "", "ABC1230001", "Klasse 4A", "7", 2},
        {"edit, moved to another group", "ABC1230001", "Klasse 4B", "", "ABC1230001", "Klasse 4B", "7", 2},
        {"an unknown ID makes a new person", "XYZ", "Klasse 4B", "", "ABC1230007", "Klasse 4B", "8", 2},
    };
    // One dialog serves all rows, so values left over from an earlier row would show up as a
    // failure in a later one.
    TdlgBarcodeData d;
    for (const TCase& c : cases) {
        IXMLFXBarcodeProject prj = MakeProject(c.ExtraPerson);
        d.SetBarcodeProject(&prj);
        d.SetPersonID(c.PersonID);
        const bool ok = RunDialog(d, [&] {
            d.erGruppe->setText(c.Group);
            d.erName->setText(QStringLiteral("Neu"));
            d.erPLZ->setText(QStringLiteral("24103"));
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        });
        ASSERT_TRUE(ok) << c.Name;
        EXPECT_EQ(d.PersonID(), c.ResultID) << c.Name;
        EXPECT_EQ(GroupOf(prj, c.ResultID), c.ResultGroup) << c.Name;
        EXPECT_EQ(prj.NewPerID(), c.NewPerID) << c.Name;
        EXPECT_EQ(prj.GroupList().Count(), c.GroupCount) << c.Name;
        const IXMLPerson p = QSRoot::FindBarcodeProjectPerson(&prj, c.ResultID);
        EXPECT_EQ(p.Name(), QStringLiteral("Neu")) << c.Name;
        EXPECT_EQ(p.PLZ(), QStringLiteral("24103")) << c.Name;
        if (c.PersonID == QStringLiteral("ABC1230001")) {
            // what the dialog does not show stays
            EXPECT_EQ(p.QRCode(), QStringLiteral("QR1"));
            EXPECT_EQ(p.Ort(), QStringLiteral("Kiel"));
            EXPECT_EQ(p.Typ(), 0);
        }
    }
}

TEST(BarcodeDataDLG, ShowsThePersonAndCancelChangesNothing)
{
    IXMLFXBarcodeProject prj = MakeProject();
    // The whole project as text, so a change anywhere in it is noticed, not just one in the fields
    // shown.
    const QString before = prj.XMLText();
    TdlgBarcodeData d;
    d.SetBarcodeProject(&prj);
    d.SetPersonID(QStringLiteral("ABC1230001"));
    EXPECT_FALSE(RunDialog(d, [&] {
        EXPECT_EQ(d.erGruppe->text(), QStringLiteral("Klasse 4A"));
        EXPECT_EQ(d.erName->text(), QStringLiteral("Meier"));
        EXPECT_EQ(d.erVorname->text(), QStringLiteral("Anna"));
        EXPECT_EQ(d.erOrt->text(), QStringLiteral("Kiel"));
        EXPECT_TRUE(d.bOK->isEnabled());
        DlgTest::Screenshot(&d, QStringLiteral("BarcodeData"));
        // The name is altered before Cancel; without an edit the unchanged project would prove
        // nothing.
        d.erName->setText(QStringLiteral("Anders"));
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    }));
    EXPECT_EQ(prj.XMLText(), before);
    // an empty ID shows empty rows
    d.SetPersonID(QString());
    RunDialog(d, [&] { EXPECT_TRUE(d.erGruppe->text().isEmpty() && d.erName->text().isEmpty()); });
}

TEST(SelectBarcodeIdDLG, ListsPersonsByNameOrTypeAndOffersOnlyPersons)
{
    IXMLFXBarcodeProject prj = MakeProject();
    TdlgSelectBarcodeID d;
    d.SetBarcodeProject(&prj);
    d.SetBarcodeID(QStringLiteral("ABC1230003"));
    const bool ok = RunDialog(d, [&] {
        QTreeWidget* t = d.cxTreeList1;
        ASSERT_EQ(t->topLevelItemCount(), 2);
        EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("Klasse 4A"));
        // Group by group, in project order. A name is shown as "Name, Vorname"; with both empty
        // the type decides, 5 giving [Schuldaten] and 1 [Teamfoto]. Ben has no surname, which
        // leaves ", Ben".
        const QStringList expected{QStringLiteral("Meier, Anna"), QStringLiteral("[Schuldaten]"),
                                   QStringLiteral("[Teamfoto]"), QStringLiteral(", Ben")};
        QStringList texts;
        for (int g = 0; g < 2; ++g)
            for (int p = 0; p < t->topLevelItem(g)->childCount(); ++p)
                texts << t->topLevelItem(g)->child(p)->text(0);
        EXPECT_EQ(texts, expected);
        EXPECT_TRUE(t->isColumnHidden(1));
        ASSERT_NE(t->currentItem(), nullptr);
        // The hidden second column carries the person's ID; the preset ID must have selected its
        // row.
        EXPECT_EQ(t->currentItem()->text(1), QStringLiteral("ABC1230003"));
        EXPECT_TRUE(d.bOK->isEnabled());
        DlgTest::Screenshot(&d, QStringLiteral("SelectBarcodeID"));
        t->setCurrentItem(t->topLevelItem(0));   // a group
        EXPECT_FALSE(d.bOK->isEnabled());
        // The second person of the first group, ABC1230002, differs from the preset ABC1230003, so
        // the result below can only come from this selection.
        t->setCurrentItem(t->topLevelItem(0)->child(1));
        EXPECT_TRUE(d.bOK->isEnabled());
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.BarcodeID(), QStringLiteral("ABC1230002"));
    EXPECT_EQ(d.SelectedGroup(), QStringLiteral("Klasse 4A"));

    // without a project the tree stays empty and OK disabled
    d.SetBarcodeProject(nullptr);
    RunDialog(d, [&] {
        EXPECT_EQ(d.cxTreeList1->topLevelItemCount(), 0);
        EXPECT_FALSE(d.bOK->isEnabled());
    });
}

TEST(SelectBarcodeIdDLG, PersonTextFollowsTheType)
{
    // Indexed by Typ. Type 0 has no text of its own, so two empty names leave just the separator;
    // 6 and 7 give an empty text. Once a name is set it wins over the type for each of the eight
    // values.
    const char* KTexts[] = {", ", "[Teamfoto]", "[Gruppenbild]", "[Lehrerbild]", "[Blanko]", "[Schuldaten]", "", ""};
    for (int typ = 0; typ < 8; ++typ) {
        IXMLFXBarcodeProject prj = MakeProject();
        IXMLPerson p = prj.GroupList().Group(0).PersonList().Add();
        p.SetTyp(typ);
        EXPECT_EQ(TdlgSelectBarcodeID::PersonText(p), QString::fromUtf8(KTexts[typ])) << typ;
        p.SetName(QStringLiteral("Kurz"));
        EXPECT_EQ(TdlgSelectBarcodeID::PersonText(p), QStringLiteral("Kurz, ")) << typ;
    }
}

TEST(QRCodeEditDLG, OkNeedsFiveCharactersAndTakesTheTextAsTyped)
{
    QString code = QStringLiteral("OLD12");
    // Queued before EditQRCode blocks; it fires inside the dialog's own event loop, when the form
    // is already visible.
    QTimer::singleShot(0, [] {
        TdlgQRCodeEdit* d = dlgQRCodeEdit();
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(d->cxTextEdit1->text(), QStringLiteral("OLD12"));
        // Focus is demanded only if the window is active, since a platform may not activate it.
        EXPECT_TRUE(d->cxTextEdit1->hasFocus() || !d->isActiveWindow());
        d->cxTextEdit1->clear();
        QTest::keyClicks(d->cxTextEdit1, QStringLiteral("AB12"));
        EXPECT_FALSE(d->bOK->isEnabled());
        // The fifth character is a blank: it counts towards the length and must come back
        // untrimmed.
        QTest::keyClicks(d->cxTextEdit1, QStringLiteral(" "));
        EXPECT_TRUE(d->bOK->isEnabled());
        DlgTest::Screenshot(d, QStringLiteral("QRCodeEdit"));
        QTest::mouseClick(d->bOK, Qt::LeftButton);
    });
    ASSERT_TRUE(EditQRCode(code));
    EXPECT_EQ(code, QStringLiteral("AB12 "));

    QTimer::singleShot(0, [] { QTest::mouseClick(dlgQRCodeEdit()->bCancel, Qt::LeftButton); });
    EXPECT_FALSE(EditQRCode(code));
    EXPECT_EQ(code, QStringLiteral("AB12 "));
}
