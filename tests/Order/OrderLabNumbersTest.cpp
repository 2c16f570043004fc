// The photographer's identification as the order run meets it: a lab
// settings file in the common data folder, read by the application object
// at start, taken by the per-project order data from the application, and
// written into the order root, both projects, the online folder name and
// the order sheet.
#include "Data/Pose.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSRoot.h"
#include "Settings/FotavexApplication.h"
#include "Order/OrderForm.h"
#include "Order/OrderTask.h"
#include "Settings/SettingLab.h"
#include "Settings/SettingOrderProcess.h"
#include "Settings/Template.h"
#include "support/DemoFolder.h"
#include "support/QSRootBytes.h"
#include "support/TestHelpers.h"
#include <QFile>
#include <QTemporaryDir>

namespace {
// One lab file and the two numbers that must come out of it at all the places the test looks at.
struct TLabCase {
    const char* Name;
    const char* Xml;   // nullptr: no lab file at all
    uint16_t Lab, Device;
};
// GoogleTest finds this function through the argument's namespace and prints the case by its name
// instead of dumping its bytes.
void PrintTo(const TLabCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class OrderLabNumbers : public ::testing::TestWithParam<TLabCase> {
protected:
    void SetUp() override
    {
        // An ASSERT inside UseDemoFolder only leaves that function; the wrapper makes its failure
        // end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(FxTest::UseDemoFolder(Root));
        // the demo's own lab file gives way to the case's
        const QString LabFile = Root.path() + QStringLiteral("/common/Kolvar/Fotavex/2.0/Settings.Fotavex.Lab.xml");
        // The exchange has to come before Initialize, which reads the lab file.
        QFile::remove(LabFile);
        if (GetParam().Xml) {
            ASSERT_TRUE(FxTest::WriteFile(LabFile, GetParam().Xml));
            QFile::setPermissions(LabFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        Appl = std::make_unique<TFotavexApplication>();
        ASSERT_TRUE(Appl->Initialize());
    }
    void TearDown() override
    {
        FxTest::LeaveDemoFolder(Appl);
    }
    // Members are destroyed in reverse order, so the folder outlives the application object that
    // works in it.
    QTemporaryDir Root;
    std::unique_ptr<TFotavexApplication> Appl;
};
}

TEST_P(OrderLabNumbers, ReachRootProjectsFolderNameAndSheet)
{
    const TLabCase& C = GetParam();
    ASSERT_NE(Appl->SettingLab(), nullptr);

    TProject* P = Appl->Project();
    P->New();
    // The number is read while the project is open; after Close it is the key by which the order
    // entry is found.
    const QString Nr = P->Nr();
    P->Close();
    TOrderProcess* Entry = nullptr;
    for (int i = 0; i < Appl->SettingOrderProcess()->Count(); ++i)
        if (Appl->SettingOrderProcess()->GetOrderProcess(i)->ProjectID() == Nr)
            Entry = Appl->SettingOrderProcess()->GetOrderProcess(i);
    ASSERT_NE(Entry, nullptr);

    TPrjData Data(Entry);
    EXPECT_EQ(Data.LabNumber(), C.Lab);
    EXPECT_EQ(Data.DeviceNumber(), C.Device);
    // The three pointers are cast to their common base because the braced list needs one element
    // type.
    for (const TQSRoot* R : {static_cast<const TQSRoot*>(Data.LocalProject()),
                             static_cast<const TQSRoot*>(Data.OrderProject()), static_cast<const TQSRoot*>(Data.Root())}) {
        EXPECT_EQ(R->LabID(), C.Lab);
        EXPECT_EQ(R->DeviceID(), C.Device);
    }
    // the order data file holds them little-endian after the version and the two counters
    const QByteArray Bytes = FxTest::Body(*Data.Root());
    ASSERT_GT(Bytes.size(), 13);
    // Low byte first: 4711 is 0x1267 and gives 67 12, 65000 is 0xFDE8 and gives E8 FD.
    const char Expected[4] = {char(C.Lab & 0xFF), char(C.Lab >> 8), char(C.Device & 0xFF), char(C.Device >> 8)};
    EXPECT_EQ(Bytes.mid(9, 4), QByteArray(Expected, 4));

    Data.FormOnlineOutputFolderName();
    // The width of 4 is a minimum: device 7 begins the name with "0007_", device 65000 with
    // "65000_", and without a lab file it is "0000_".
    EXPECT_TRUE(Data.OnlineOutputFolderName().startsWith(QStringLiteral("%1_").arg(C.Device, 4, 10, QLatin1Char('0'))))
        << Data.OnlineOutputFolderName().toStdString();

    const TOrderFormData Sheet = OrderFormDataFromProject(Data, TOrderMode::omOnline);
    EXPECT_EQ(Sheet.LabID, C.Lab);
    EXPECT_EQ(Sheet.DeviceID, C.Device);
    if (FxTest::HaveTool(QStringLiteral("pdftotext"))) {
        const QString File = Root.path() + QStringLiteral("/Sheet.pdf");
        // This form is made straight from the project data, so the second constructor is tested
        // along with the printed line.
        TOrderForm(&Data, TOrderMode::omOnline).SaveToFile(File);
        QByteArray Out;
        ASSERT_EQ(FxTest::RunTool("pdftotext", {"-layout", File, "-"}, &Out), 0);
        // simplified() turns the runs of blanks that -layout leaves into single ones, so the line
        // can be matched as plain text.
        EXPECT_TRUE(QString::fromUtf8(Out).simplified().contains(QStringLiteral("Fotografen-ID: %1:%2").arg(C.Lab).arg(C.Device)))
            << Out.constData();
    }
}

// 65000 and 65535 lie above 32767, so a signed 16-bit step anywhere on the way would show. Without
// a lab file both numbers are 0 and the order data must still be formed.
INSTANTIATE_TEST_SUITE_P(
    LabFiles, OrderLabNumbers,
    ::testing::Values(
        TLabCase{"Numbers",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Lab><LabNumber>4711</LabNumber><DeviceNumber>65000</DeviceNumber></Lab>\n",
                 4711, 65000},
        TLabCase{"LargestLabNumber",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<Lab><LabNumber>65535</LabNumber><DeviceNumber>7</DeviceNumber>"
                 "<Upload><Password>x</Password></Upload></Lab>\n",
                 65535, 7},
        TLabCase{"NoLabFile", nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<TLabCase>& AInfo) { return std::string(AInfo.param.Name); });
