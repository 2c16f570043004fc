// The order-process list: its changes, each saved at once, and its file.
#include "Settings/SettingOrderProcess.h"
#include "QLib/RTL/RtlExceptions.h"
#include "SettingsFixture.h"

using namespace FxSettingsTest;

namespace {
// The tests change a list in memory and then compare it with what a second object reads from the
// same file. LoadNow and Entries serve this: one gives a fresh view of the disk, the other turns a
// list into short texts that can be compared.
class OrderProcessTest : public SettingsTest {
protected:
    QString File() const { return UserData + QStringLiteral("Settings.Fotavex.OrderProcessList.xml"); }
    // Builds a new object on each call, so a check on its result sees what was really saved and
    // not the state of the list under test.
    std::unique_ptr<TSettingOrderProcess> LoadNow()
    {
        auto s = std::make_unique<TSettingOrderProcess>(QStringLiteral("Fotavex"), &Log);
        Load(*s);
        return s;
    }
    // One text per entry in list order, made of id, revision and state: 2026510001/0/on is
    // revision 0 and active.
    static QStringList Entries(const TSettingOrderProcess& AList)
    {
        QStringList out;
        for (int i = 0; i < AList.Count(); ++i) {
            const TOrderProcess* p = AList.GetOrderProcess(i);
            out << QStringLiteral("%1/%2/%3").arg(p->ProjectID()).arg(p->Revision()).arg(p->Active() ? "on" : "off");
        }
        return out;
    }
};
}

TEST_F(OrderProcessTest, ChangesAreSavedAtOnce)
{
    auto s = LoadNow();
    s->Activate(QStringLiteral("2026510001"));   // no entry yet: appended, active
    // New appends an inactive entry with revision 0, in contrast to Activate above.
    s->New(QStringLiteral("2026510002"));
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"2026510001/0/on", "2026510002/0/off"}));
    s->New(QStringLiteral("2026510001"));         // replaces the active entry, at the end
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"2026510002/0/off", "2026510001/0/off"}));
    s->Activate(QStringLiteral("2026510001"));
    s->Delete(QStringLiteral("2026510002"));
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"2026510001/0/on"}));
    // The file is replaced behind the back of the list. If Delete skipped saving for an unknown
    // id, the comment would still be there afterwards.
    WriteBytes(File(), "<OrderProcessList><!-- von Hand --></OrderProcessList>");
    s->Delete(QStringLiteral("gibt es nicht"));   // still writes the file
    EXPECT_FALSE(ReadBytes(File()).contains("von Hand"));
    // The list writes its state from memory, so the entry returns although the replaced file had
    // none.
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"2026510001/0/on"}));
    // The list has one entry, so index 5 is out of range and throws instead of returning null.
    EXPECT_THROW(s->GetOrderProcess(5), EListError);
}

TEST_F(OrderProcessTest, ReadingDropsBrokenEntries)
{
    // B is dropped for its empty Active and C for its revision x. The values 0 and 1 are valid for
    // Active. The ids a and A are different, and the second A stays although the id occurs twice.
    WriteBytes(File(), "<OrderProcessList>"
                       "<OrderProcess><ProjectID>A</ProjectID><Revision>3</Revision><Active>true</Active></OrderProcess>"
                       "<OrderProcess><ProjectID>B</ProjectID><Revision>1</Revision><Active></Active></OrderProcess>"
                       "<OrderProcess><ProjectID>C</ProjectID><Revision>x</Revision><Active>false</Active></OrderProcess>"
                       "<OrderProcess><ProjectID>a</ProjectID><Revision>2</Revision><Active>0</Active></OrderProcess>"
                       "<OrderProcess><ProjectID>A</ProjectID><Revision>4</Revision><Active>1</Active></OrderProcess>"
                       "</OrderProcessList>");
    auto s = LoadNow();
    EXPECT_EQ(Entries(*s), (QStringList{"A/3/on", "a/2/off", "A/4/on"}));
    s->Delete(QStringLiteral("A"));   // ids compare with case; only the first goes
    EXPECT_EQ(Entries(*s), (QStringList{"a/2/off", "A/4/on"}));
    // The deletion has reached the file as well, and the other A with revision 4 is still there.
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"a/2/off", "A/4/on"}));
    EXPECT_EQ(Log.Count(), 0);
}

TEST_F(OrderProcessTest, UnreadableFileKeepsItsOrders)
{
    // The root and the entry are never closed, so this is not well-formed XML.
    const QByteArray torn = "<OrderProcessList><OrderProcess><ProjectID>A</ProjectID>";
    WriteBytes(File(), torn);
    auto s = LoadNow();
    // Nothing is taken from such a file, not even the id that could be read, and one error is
    // logged.
    EXPECT_EQ(s->Count(), 0);
    EXPECT_EQ(Log.Count(), 1);
    s->New(QStringLiteral("B"));
    // After New has written the list, the old content is still found byte for byte under the
    // additional ending .broken; otherwise the save would have destroyed the orders in it.
    EXPECT_EQ(ReadBytes(File() + QStringLiteral(".broken")), torn);
    // The file itself is readable again and holds the new entry alone.
    EXPECT_EQ(Entries(*LoadNow()), (QStringList{"B/0/off"}));
}
