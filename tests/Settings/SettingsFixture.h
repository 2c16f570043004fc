#pragma once
// A small application on a temporary root (FOTAVEX_ROOT moves every special
// folder there), with helpers to write a settings file and to load one
// setting the way the start-up does.
#include "QLib/QLib4/Common/QLib4Application.h"
#include "support/TestHelpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace FxSettingsTest {

class TTestAppl : public TQLApplication {
public:
    TTestAppl() { SetProgramName(QStringLiteral("Fotavex")); }

protected:
    QString GetApplicationID() const override { return QStringLiteral("{SETTINGS-TEST}"); }
};

inline void WriteBytes(const QString& AName, const QByteArray& AData)
{
    QDir().mkpath(QFileInfo(AName).absolutePath());
    QFile f(AName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(AName);
    f.write(AData);
}

inline QByteArray ReadBytes(const QString& AName)
{
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        qputenv("FOTAVEX_ROOT", FRoot.path().toUtf8());
        Appl = std::make_unique<TTestAppl>();
        Common = Appl->GetSpecialPath(ftApplDataCommon);
        UserData = Common + QStringLiteral("UserData/");
    }
    void TearDown() override
    {
        Appl.reset();
        qunsetenv("FOTAVEX_ROOT");
    }
    // Runs the post-update pass of the start-up on one setting.
    template <class T>
    void Load(T& ASetting)
    {
        ASetting.Initialize(semPostUpdate);
    }
    QStringList Warnings() const
    {
        QStringList out;
        for (int i = 0; i < Appl->StartupWarning()->Count(); ++i)
            out << Appl->StartupWarning()->GetMessage(i);
        return out;
    }

    QTemporaryDir FRoot;
    std::unique_ptr<TTestAppl> Appl;
    TQLXMLLog Log;   // the setting's own log
    QString Common;
    QString UserData;
};

}   // namespace FxSettingsTest
