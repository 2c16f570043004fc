// Product templates on the real file system: the files are product-data
// bodies, names are file names (letter case included), a damaged file is
// passed over, and the order page's four operations.
#include "Data/ProductTestUtil.h"
#include "Settings/ProductTemplate.h"
#include "QLib/QLib4/Common/QLib4Application.h"

#include <QDir>
#include <QFile>

namespace {

// Supplies the warning and error logs that the test with the damaged file reads.
class TTestAppl : public TQLApplication {
protected:
    QString GetApplicationID() const override { return QStringLiteral("{TEST-PRODUCT-TEMPLATES}"); }
};

QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the names.
QStringList Names(TProductTemplateList& AList)
{
    QStringList names;
    for (int i = 0; i < AList.Count(); ++i)
        names << AList.GetProductTemplate(i)->Name();
    return names;
}

class ProductTemplateTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture of the suite creates its product data.
    static void SetUpTestSuite() { ProductTest::RegisterAll(); }
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The closing slash matters, because file names are appended to the path directly.
        Path = FDir.path() + QStringLiteral("/Standard/");
        ASSERT_TRUE(QDir().mkpath(Path));
        List.SetBasisPath(Path);
        Data.Init();
        // These two settings make Data differ from Other, so a template written or applied in
        // place of the other shows up in the byte comparison.
        Data.SetLabFreistellen(true);
        Data.SetOrderKind(TOrderKind::okOnlineShopProof);
        Other.Init();
    }
    QStringList FilesOnDisk() const { return QDir(Path).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir FDir;
    QString Path;
    TProductTemplateList List;
    TProdData Data;
    TProdData Other;
};

TEST_F(ProductTemplateTest, AddWritesProductDataBodiesAndSortsByName)
{
    List.SetCurrentTemplateName(QStringLiteral("weg"));
    // Loading an empty folder also drops the current name, since no template matches it any more.
    List.Load(Path);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.CurrentTemplateName(), QString());

    // Added in reverse order to show the sorting. The template added last becomes the current one,
    // wherever it lands in the list.
    List.AddProductTemplate(QStringLiteral("b"), &Other);
    List.AddProductTemplate(QStringLiteral("A"), &Data);
    EXPECT_EQ(Names(List), (QStringList{"A", "b"}));
    EXPECT_EQ(List.CurrentTemplateName(), QStringLiteral("A"));
    EXPECT_EQ(FilesOnDisk(), (QStringList{"A.pdt", "b.pdt"}));
    // The file is exactly the product data's body.
    EXPECT_EQ(ReadAll(Path + QStringLiteral("A.pdt")), ProductTest::Write(Data));
    EXPECT_EQ(ReadAll(Path + QStringLiteral("b.pdt")), ProductTest::Write(Other));

    TProductTemplateList back;
    back.SetCurrentTemplateName(QStringLiteral("a"));
    // Setting the folder loads the list by itself. The current name set before survives because A
    // matches it, and it keeps the spelling a.
    back.SetBasisPath(Path);
    EXPECT_EQ(Names(back), (QStringList{"A", "b"}));
    EXPECT_EQ(back.CurrentTemplateName(), QStringLiteral("a"));   // found, case ignored
    EXPECT_TRUE(back.GetProductTemplate(0)->ProdData()->LabFreistellen());
    EXPECT_EQ(back.GetProductTemplate(0)->ProdData()->OrderKind(), TOrderKind::okOnlineShopProof);
    EXPECT_EQ(ProductTest::Write(*back.GetProductTemplate(0)->ProdData()), ProductTest::Write(Data));

    // Everything saved elsewhere under the same names.
    const QString copy = FDir.path() + QStringLiteral("/Kopie/");
    QDir().mkpath(copy);
    back.Save(copy);
    EXPECT_EQ(QDir(copy).entryList(QDir::Files, QDir::Name), (QStringList{"A.pdt", "b.pdt"}));
    EXPECT_EQ(ReadAll(copy + QStringLiteral("A.pdt")), ProductTest::Write(Data));
}

TEST_F(ProductTemplateTest, SavingUnderAnotherLetterCaseReplacesTheTemplateAndItsFile)
{
    List.AddProductTemplate(QStringLiteral("Klassenfoto"), &Other);
    List.AddProductTemplate(QStringLiteral("Einzel"), &Other);
    // The old file has to go along with the old entry: where file names are case-sensitive,
    // Klassenfoto.pdt would otherwise remain beside the new file and be loaded as a fourth
    // template below.
    List.SaveProductTemplate(QStringLiteral("KLASSENFOTO"), &Data);
    EXPECT_EQ(Names(List), (QStringList{"Einzel", "KLASSENFOTO"}));
    EXPECT_EQ(List.CurrentTemplateName(), QStringLiteral("KLASSENFOTO"));
    EXPECT_EQ(FilesOnDisk(), (QStringList{"Einzel.pdt", "KLASSENFOTO.pdt"}));
    EXPECT_EQ(ReadAll(Path + QStringLiteral("KLASSENFOTO.pdt")), ProductTest::Write(Data));

    // A new name is appended.
    List.SaveProductTemplate(QStringLiteral("Anfang"), &Data);
    EXPECT_EQ(Names(List), (QStringList{"Anfang", "Einzel", "KLASSENFOTO"}));

    TProductTemplateList back;
    back.SetBasisPath(Path);
    EXPECT_EQ(back.Count(), 3);
}

TEST_F(ProductTemplateTest, DeleteAndApply)
{
    List.AddProductTemplate(QStringLiteral("Eins"), &Data);
    List.AddProductTemplate(QStringLiteral("Zwei"), &Other);
    ASSERT_EQ(List.CurrentTemplateName(), QStringLiteral("Zwei"));

    // Applying an unknown name leaves the target alone.
    TProdData target;
    // An order kind that neither template uses, so any unwanted change to the target is visible.
    target.Init();
    target.SetOrderKind(TOrderKind::okBestellformular);
    const QByteArray before = ProductTest::Write(target);
    List.SetProductTemplate(QStringLiteral("Drei"), &target);
    EXPECT_EQ(ProductTest::Write(target), before);
    EXPECT_EQ(List.CurrentTemplateName(), QStringLiteral("Zwei"));

    // Found despite the small letter, and the current name takes the template's own spelling,
    // Eins.
    List.SetProductTemplate(QStringLiteral("eins"), &target);
    EXPECT_EQ(ProductTest::Write(target), ProductTest::Write(Data));
    EXPECT_EQ(List.CurrentTemplateName(), QStringLiteral("Eins"));

    List.DeleteProductTemplate(QStringLiteral("Eins"));
    EXPECT_EQ(Names(List), (QStringList{"Zwei"}));
    // Deleting the current template leaves none selected; the choice does not move on to Zwei.
    EXPECT_EQ(List.CurrentTemplateName(), QString());
    EXPECT_EQ(FilesOnDisk(), (QStringList{"Zwei.pdt"}));
}

TEST_F(ProductTemplateTest, ADamagedFileIsPassedOverWithAWarning)
{
    // Has to exist before the list is loaded, because its startup log receives the warning.
    TTestAppl appl;
    List.AddProductTemplate(QStringLiteral("Gut"), &Data);
    List.AddProductTemplate(QStringLiteral("Kaputt"), &Data);
    List.AddProductTemplate(QStringLiteral("Zuletzt"), &Other);
    QFile f(Path + QStringLiteral("Kaputt.pdt"));
    // Opened for reading and writing because WriteOnly alone would empty the file, and half of its
    // content must remain.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
    f.close();

    TProductTemplateList back;
    back.SetBasisPath(Path);
    EXPECT_EQ(Names(back), (QStringList{"Gut", "Zuletzt"}));
    // Exactly one warning, naming the file, and the template after it in the folder is still
    // loaded.
    ASSERT_EQ(appl.StartupWarning()->Count(), 1);
    EXPECT_TRUE(appl.StartupWarning()->GetMessage(0).contains(QStringLiteral("Kaputt.pdt")));
    EXPECT_EQ(appl.StartupSystemError()->Count(), 0);
}

TEST_F(ProductTemplateTest, NamesThatCannotBeFileNamesAreRefused)
{
    // The last literal is split because b is a hexadecimal digit and would otherwise be read as
    // part of the escape \x7f.
    for (const char* name : {"", "a/b", "a\\b", ".versteckt", "..", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b",
                             "a|b", "a\tb", "a\x7f" "b"}) {
        EXPECT_THROW(List.AddProductTemplate(QString::fromLatin1(name), &Data), Exception) << name;
        EXPECT_THROW(List.SaveProductTemplate(QString::fromLatin1(name), &Data), Exception) << name;
    }
    // A null character would end the C strings of the loop, so this name is put together
    // separately.
    EXPECT_THROW(List.AddProductTemplate(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), &Data), Exception);
    // The refusal comes before anything is changed, neither in the list nor on disk.
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(FilesOnDisk().isEmpty());
    EXPECT_NO_THROW(List.AddProductTemplate(QStringLiteral("Klasse 4a (Sommer) & Co. ä"), &Data));
    // A list without a folder writes nothing anywhere.
    TProductTemplateList nowhere;
    // With no folder set, the bare name x.pdt would point into the working directory. The call
    // must fail instead, and the next line looks there for a stray file.
    EXPECT_THROW(nowhere.AddProductTemplate(QStringLiteral("x"), &Data), EFCreateError);
    EXPECT_FALSE(QFile::exists(QStringLiteral("x.pdt")));
    EXPECT_EQ(FilesOnDisk(), (QStringList{"Klasse 4a (Sommer) & Co. ä.pdt"}));
}

}   // namespace
