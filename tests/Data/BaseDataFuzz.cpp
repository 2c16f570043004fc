// libFuzzer target of the project's base data ("BaseDataEx.dat", and the
// older "BaseData.dat" without the shop and upload pose lists; the first
// byte picks the name): the selection's groups, base correction and pose
// lists. Reading ends normally or with the program's exception.
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "fuzz/ProgramFuzz.h"

#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {

QString Folder() { return FxFuzz::ScratchFolder(QStringLiteral("basedata")); }

bool Setup()
{
    FxFuzz::Program();
    return true;
}

}   // namespace

std::vector<QByteArray> FuzzSeeds()
{
    static const bool Ready = Setup();
    (void)Ready;
    std::vector<QByteArray> Seeds;
    TInputList List;
    List.Init();
    List.GroupList()->Add(QStringLiteral("Klasse 3a"));
    List.GroupList()->Add(QStringLiteral("Gruppe M\u00fcller"));
    List.SetGroupIndex(1);
    for (TPoseList* Poses : {List.StandardPoseList(), List.OnlineShopPoseList(), List.BilduploadPoseList()}) {
        Poses->Add(QStringLiteral("Einzel"), false);
        Poses->Add(QStringLiteral("Gruppe"), true);
    }
    List.WriteBaseData(Folder());
    const QString File = Folder() + QLatin1String(InputList::BaseDataFileName);
    Seeds.push_back(QByteArray(1, '\0') + FxFuzz::ReadFile(File));
    QFile::remove(File);
    TInputList Empty;
    Empty.Init();
    Empty.WriteBaseData(Folder());
    Seeds.push_back(QByteArray(1, '\0') + FxFuzz::ReadFile(File));
    QFile::remove(File);
    return Seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const bool Ready = Setup();
    (void)Ready;
    if (ASize < 1)
        return 0;
    const bool Old = AData[0] & 1;
    const QString Present = Folder() + QLatin1String(Old ? InputList::OldBaseDataFileName : InputList::BaseDataFileName);
    const QString Absent = Folder() + QLatin1String(Old ? InputList::BaseDataFileName : InputList::OldBaseDataFileName);
    QFile::remove(Absent);
    FxFuzz::WriteFile(Present, QByteArray(reinterpret_cast<const char*>(AData) + 1, qsizetype(ASize - 1)));
    TInputList List;
    List.Init();
    try {
        List.ReadBaseData(Folder());
    } catch (const Exception&) {
    }
    return 0;
}
