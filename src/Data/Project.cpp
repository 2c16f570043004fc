#include "Data/Project.h"
#include "Data/ProjectNumbers.h"
#include "QLib/QLib4/Common/QLib4UtilsStr.h"
#include <QDir>

using namespace QLClasses;
using SelConst::TSelPictState;

TProject::TProject() : FErrorList(std::make_unique<TStringList>()), FProtocol(std::make_unique<TStringList>())
{
    SetupMeta();
}

TProject::~TProject() = default;

void TProject::SetupMeta()
{
    SetProdClass(QSMeta::ProdClass);
    SetProdValue(QSMeta::ProdValue);
    const std::unique_ptr<TObjectMeta> school = CreateSchoolMeta();
    SetMeta(school.get());
    Data()->SetMeta(Meta());
}

void TProject::DoInit()
{
    TSelPictList::DoInit();
    FNr.clear();
    FState = TPrjState::ps_None;
    if (FProtocol)
        FProtocol->Clear();
    FShowPoseIsProductAvailable = false;
}

void TProject::Clear()
{
    FNr.clear();
    TSelPictList::Clear();
    FState = TPrjState::ps_None;
    FProtocol->Clear();
    SetupMeta();
    SetPhotographerID(QString());
    SetPreferKdID(0);
}

void TProject::DoRead(TQLReader& AReader)
{
    TSelPictList::DoRead(AReader);
    const uint8_t v = QSCommon::ReadVersion(AReader, Version, "TProject");
    if (v >= 1) {
        FNr = AReader.ReadAnsiString();
        FState = QSCommon::ReadEnum(AReader, TPrjState::ps_Lock);
    }
    if (v >= 2)
        AReader.ReadAnsiStringList(*FProtocol);
}

void TProject::DoWrite(TQLWriter& AWriter) const
{
    TSelPictList::DoWrite(AWriter);
    AWriter.WriteByte(Version);
    AWriter.WriteAnsiString(FNr);
    AWriter.WriteByte(uint8_t(FState));
    AWriter.WriteAnsiStringList(*FProtocol);
}

void TProject::AttachPict(TPict* APict)
{
    TSelPictList::AttachPict(APict);
    if (auto* p = dynamic_cast<TSelPict*>(APict))
        p->SetState(TSelPictState::sp_Project);
}

QString TProject::GetPath() const
{
    const QString data = TSelPictList::GetPath();
    return data.isEmpty() ? QString() : data + QStringLiteral("Project/");
}

QString TProject::PictFolder(TSelPictState AState) const
{
    return AState == TSelPictState::sp_Project ? FilePath() : TSelPictList::PictFolder(AState);
}

QString TProject::GetFilePath(const QString& ANr) const
{
    const QString path = GetPath();
    return path.isEmpty() ? QString() : ProjectNumbers::GetPrjPathByNr(path, ANr);
}

QString TProject::GetFileName(const QString& ANr) const
{
    const QString path = GetPath();
    return path.isEmpty() ? QString() : ProjectNumbers::GetPrjFileNameByNr(path, ANr);
}

QString TProject::GetFormatedNr(const QString& ANr)
{
    if (!ProjectNumbers::IsValidPrjNr(ANr))
        return QString();
    return ANr.mid(0, 4) + u' ' + ANr.mid(4, 2) + u' ' + ANr.mid(6, 4);
}

QString TProject::ProdDataFileName(TOrderKind AKind)
{
    QString name;
    switch (AKind) {
    case TOrderKind::okStandard:
    case TOrderKind::okKennwortkarteVesk: name = QStringLiteral("ProdData.dat"); break;
    case TOrderKind::okOnlineShopProof: name = QStringLiteral("OnlineShopProdData.dat"); break;
    case TOrderKind::okOnlineShopKennwortkarte: name = QStringLiteral("BilduploadProdData.dat"); break;
    case TOrderKind::okBestellformular: return QString();
    }
    const QString folder = ProgramState().UserDataPath();
    return folder.isEmpty() ? QString() : folder + name;
}

void TProject::WriteFiles()
{
    const QString file = FileName();
    if (file.isEmpty())
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(FNr));
    WriteToFileSafety(file);
    const QString prodFile = ProdDataFileName(OrderKind());
    if (ProdData() && !prodFile.isEmpty())
        ProdData()->WriteToFileSafety(prodFile);
}

void TProject::New(const QString& ANr)
{
    if (IsOpen())
        Close();
    ClearNewPictID();
    ClearNewObjID();
    QString nr = ANr;
    if (nr.isEmpty()) {
        if (!OnNewPrjNr)
            throw Exception(QStringLiteral("Es kann keine neue Projektnummer vergeben werden."));
        nr = OnNewPrjNr();
    }
    if (!ProjectNumbers::IsValidPrjNr(nr))
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(nr));
    FNr = nr;
    try {
        if (TDataValue* v = Data()->GetValueByID(QSMeta::ValueNummer))
            v->SetAsAnsiString(FormatedNr());
        if (!QDir().mkpath(FilePath()))
            throw EInOutError(QStringLiteral("Das Verzeichnis\r\n\"%1\"\r\nkann nicht erstellt werden.").arg(FilePath()));
        const TOrderKind kind = OrderKind();
        if (kind != TOrderKind::okBestellformular) {
            const bool withQuorra = kind == TOrderKind::okStandard || kind == TOrderKind::okKennwortkarteVesk;
            LoadProdData(ProdDataFileName(kind), ProgramState().ProductDefinition(), kind,
                         withQuorra ? ProgramState().QuorraDefinition() : nullptr);
        }
        uint32_t color = 0;
        if (OnFirstLayoutColor && OnFirstLayoutColor(color)) {
            SetSAWLayoutColor(color);
            SetZMLayoutColor(color);
        }
        const QString prodFile = ProdDataFileName(kind);
        if (ProdData() && !prodFile.isEmpty())
            ProdData()->WriteToFileSafety(prodFile);
        WriteToFileSafety(FileName());
        if (OnNewOrderProcess)
            OnNewOrderProcess(FNr);
        FState = TPrjState::ps_Edit;
    } catch (...) {
        Clear();
        throw;
    }
}

void TProject::Open(const QString& ANr)
{
    if (IsOpen())
        Close();
    if (!ProjectNumbers::IsValidPrjNr(ANr))
        throw Exception(QStringLiteral("Ungültige Projektnummer \"%1\"").arg(ANr));
    try {
        FNr = ANr;
        ReadFromFile(GetFileName(ANr));
        // The folder is built from the number: a file naming another one
        // would aim every later write and delete elsewhere.
        if (FNr != ANr)
            throw Exception(QStringLiteral("Die Projektdatei \"%1\" gehört zu einem anderen Projekt.").arg(GetFileName(ANr)));
        if (FState == TPrjState::ps_None)
            FState = TPrjState::ps_Edit;
    } catch (...) {
        Clear();
        throw;
    }
}

void TProject::Close(bool ADropOnFailure)
{
    if (!IsOpen())
        return;
    try {
        WriteFiles();
    } catch (...) {
        if (ADropOnFailure)
            Clear();
        throw;
    }
    Clear();
}

void TProject::AutoSave()
{
    if (IsOpen())
        WriteFiles();
}

void TProject::AddProtocol(const QString& AValue)
{
    FProtocol->Add(AValue + u'=' + QLib4UtilsStr::DateTimeToText(RtlDateTime::Now()));
}

TDateTime TProject::GetLastProtocolDate(const QString& AValue) const
{
    for (int i = FProtocol->Count() - 1; i >= 0; --i) {
        const QString& line = FProtocol->Strings(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq) != AValue)
            continue;
        try {
            const TDateTime d = QLib4UtilsStr::TextToDateTime(line.mid(eq + 1));
            if (d != 0)
                return d;
        } catch (const Exception&) {
        }
    }
    return 0;
}

void TProject::ActivateOrder()
{
    if (OnActivateOrder)
        OnActivateOrder(FNr);
}

namespace Project {
void RegisterClasses() { RegisterQLClass<TProject>(TProject::ClassID); }
}
