/*
 * Takes a program from its start to its end around one application object and loads and saves its
 * XML settings files. Initialize first settles whether another instance runs, then loads the first
 * group of settings, tries a program update, runs the data update, loads the second group and
 * calls InitApplication. Failures on the way collect in three start-up logs, and an entry in the
 * system error log ends the start. Finalize saves the settings after a completed start and
 * launches an installer that an update left behind. The Qt application class at the end turns
 * exceptions from event handlers into messages.
 */
#include "QLib/QLib4/Common/QLib4Application.h"
#include "Platform/CodeSignature.h"
#include "Platform/SingleInstance.h"
#include "Platform/SpecialFolders.h"
#include "QLib/QLib4/Common/QLUtils.h"
#include "QLib/QLib4/Common/QLib4Utils.h"
#include "QLib/QLib4/Common/QLib4UtilsSysInfo.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/RTL/RtlRename.h"
#include "QLib/RTL/RtlStringList.h"
#include "QLib/RTL/RtlSaveFile.h"
#include "QLib/RTL/RtlSysError.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

TQLApplication* QLAppl = nullptr;

namespace {
// Kinds of message that a second start sends in ApplySingleInstance and the running one reads in
// OnInstanceMessage. Sender and receiver are separate processes, so both must use the same
// numbers; other kinds are ignored.
constexpr quint32 KindActivate = 1;
constexpr quint32 KindParameters = 2;

const TQLLogTagList ErrorTags(const QString& ALocate)
{
    return TQLLogTagList{MakeLogTag(QStringLiteral("State"), QStringLiteral("Error")),
                         MakeLogTag(QStringLiteral("Locate"), ALocate)};
}

// A name of a downloaded file must stay inside the update folder.
void CheckPlainFileName(const QString& AFileName)
{
    // The search for ".." covers the whole name, so "Setup..exe" is refused as well as
    // "../Setup.exe". Both slashes are tested whatever the platform's own separator is.
    if (AFileName.isEmpty() || AFileName.contains(u'/') || AFileName.contains(u'\\')
        || AFileName == u"." || AFileName.contains(QLatin1String("..")) || AFileName.contains(QChar(0)))
        throw Exception(QStringLiteral("Ungültiger Dateiname des Updates \"%1\".").arg(AFileName));
}
}

// ---------------------------------------------------------------- TQLSetting

TQLSetting::TQLSetting(const QString& AProgramName, TQLLog* ALog)
    : FPrefix(QStringLiteral("Settings.") + AProgramName + u'.'), FLog(ALog)
{
}

TQLSetting::~TQLSetting() = default;

TQLApplication* TQLSetting::Appl() const
{
    return FOwner && FOwner->Appl() ? FOwner->Appl() : QLAppl;
}

void TQLSetting::CheckRoot(const TQLXMLNode& ARoot) const
{
    // Meant for ReadXML: a throw there leaves Load, and Initialize then treats the file as
    // unreadable. The comparison is case-sensitive, and Save writes its root element from the same
    // FName.
    if (ARoot.IsNull() || ARoot.TagName() != FName)
        throw Exception(QStringLiteral("Das Wurzelelement \"%1\" der Einstellungen ist nicht \"%2\".")
                            .arg(ARoot.TagName(), FName));
}

QString TQLSetting::Path() const
{
    const TQLApplication* appl = Appl();
    if (!appl)
        return QString();
    const QString base = appl->GetSpecialPath(FApplFolderTyp);
    // Callers put a file name directly behind the result, so an unknown folder must stay empty and
    // not become a bare post-fix.
    if (base.isEmpty())
        return QString();
    // The base from ApplPathPart already ends in a slash; with the post-fix "Data",
    // "X/Firm/App/4/" becomes "X/Firm/App/4/Data/".
    return FPathPostFix.isEmpty() ? base : QLib4UtilsFiles::AddPathDelimiter(base + FPathPostFix);
}

void TQLSetting::Initialize(TSettingsExecuteMode AMode)
{
    // The handler calls each setting in both phases; this test makes it load in its own phase.
    if (AMode != FExecuteMode)
        return;
    try {
        // Defaults come first, so that values missing from the file, or a missing file, leave the
        // setting usable.
        SetDefaults();
        if (FMode != smNone) {
            // A file that is not found is no failure here: Load returns and Loaded runs on the
            // defaults. When Load throws, the file is set aside and the rethrow skips Loaded and
            // reaches the log entry below.
            try {
                Load();
            } catch (const Exception&) {
                SetBrokenFileAside();
                throw;
            }
        }
        Loaded();
    } catch (const Exception& e) {
        Log(e.Message(), ErrorTags(QStringLiteral("Initialize")));
    }
}

void TQLSetting::SetBrokenFileAside()
{
    // Saving the defaults over a file that could not be read would lose
    // whatever it held (every waiting order of the order-process list): the
    // file is kept beside, and the next save starts a new one.
    if (FMode != smReadWrite || FFileName.isEmpty() || !QFileInfo::exists(FFileName))
        return;
    // The name no longer ends in ".xml", so the search mask in Load does not find it again. A
    // ".broken" file from an earlier failure is replaced.
    const QString aside = FFileName + QStringLiteral(".broken");
    TQLApplication* appl = Appl();
    if (RtlRename::Rename(FFileName, aside, RtlRename::rtReplace)) {
        if (appl)
            appl->StartupWarning()->Log(
                QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden und wurde als \"%2\" beiseitegelegt.")
                    .arg(FFileName, aside));
        // With the name forgotten, Save builds a fresh one from Path.
        FFileName.clear();
    } else {
        // The name stays, because Save needs it for the message it throws while this flag is set.
        FReadFailed = true;
        if (appl)
            appl->StartupWarning()->Log(
                QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden und wird nicht überschrieben.").arg(FFileName));
    }
}

void TQLSetting::Finalize()
{
    // An Exception ends here as a log entry, so the handler's loop goes on to save the remaining
    // settings.
    try {
        Save();
    } catch (const Exception& e) {
        Log(e.Message(), ErrorTags(QStringLiteral("Finalize")));
    }
}

void TQLSetting::Load()
{
    // Forget the previous result, so that a fruitless search does not leave Save with an old name,
    // and a new attempt lifts the block of an earlier failed read.
    FFileName.clear();
    FReadFailed = false;
    if (FMode == smNone)
        return;
    // With the default prefix, program "Demo" and name "Update" give "Settings.Demo.Update*.xml",
    // which also matches "Settings.Demo.Update_x.xml".
    const QString mask = FPrefix + FName + FPostFix + QStringLiteral("*.xml");
    // Counts failed searches. With FMaxTries = 40 a missing required file is searched 41 times
    // with 40 pauses, which blocks the calling thread for at least 10 seconds; an optional file is
    // searched once.
    int32_t tries = 0;
    QString found;
    QString path;
    // A required file may still be on its way (a data update, a slow
    // share): it is searched MaxTries + 1 times, 250 ms apart.
    do {
        path = Path();
        found = QLib4UtilsFiles::GetFirstFileName(path, mask, fmAbsPath);
        if (found.isEmpty()) {
            ++tries;
            if (FMustExist && tries <= FMaxTries)
                QThread::msleep(250);
        }
    } while (found.isEmpty() && FMustExist && tries <= FMaxTries);
    TQLApplication* appl = Appl();
    if (appl) {
        // A required file that is missing goes into the system error log, and an entry there ends
        // the start; a missing optional file is just a warning.
        if (FMustExist && found.isEmpty())
            LogNoThrow(appl->StartupSystemError(), QStringLiteral("Datei \"%1\" nicht gefunden.").arg(path + mask));
        else if (FMustExist && tries > 0)
            LogNoThrow(appl->StartupSystemError(),
                       QStringLiteral("Datei \"%1\" erst nach %2 Versuchen gefunden.").arg(found).arg(tries));
        else if (!FMustExist && found.isEmpty())
            LogNoThrow(appl->StartupWarning(), QStringLiteral("Datei \"%1\" nicht gefunden.").arg(path + mask));
    }
    if (found.isEmpty())
        return;

    // Noted before parsing, because SetBrokenFileAside needs the name when LoadDocument or ReadXML
    // throws.
    FFileName = found;
    const QDomDocument doc = QLib4XMLBinding::LoadDocument(found);
    FFileDateTime = QLib4UtilsFiles::GetFileDateTime(found);
    ReadXML(TQLXMLNode(doc.documentElement()));
}

void TQLSetting::Save()
{
    // Files of the other modes are not written; CheckNotWritten may throw to report changed values
    // that would be lost.
    if (FMode != smReadWrite) {
        CheckNotWritten();
        return;
    }
    if (FReadFailed)
        throw Exception(QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden und wird nicht überschrieben.").arg(FFileName));
    // A loaded file keeps its own name. If it has vanished, the name is built without whatever the
    // "*" of the mask had matched: "Settings.Demo.Update_x.xml" comes back as
    // "Settings.Demo.Update.xml".
    if (FFileName.isEmpty() || !QLib4UtilsFiles::FileExistsRetry(FFileName, 40, 250)) {
        const QString path = Path();
        // Without this test the file would be written relative to the current directory.
        if (path.isEmpty())
            throw Exception(QStringLiteral("Für die Einstellungen \"%1\" ist kein Ordner bekannt.").arg(FName));
        FFileName = path + FPrefix + FName + FPostFix + QStringLiteral(".xml");
    }
    QDomDocument doc = QLib4XMLBinding::NewDocument(true);
    QDomElement root = doc.createElement(FName);
    doc.appendChild(root);
    // The document is complete before the file is opened, so a throw from WriteXML leaves the
    // stored file untouched.
    WriteXML(TQLXMLNode(root));

    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFCreateError(QStringLiteral("Das Verzeichnis \"%1\" kann nicht erstellt werden.").arg(folder));
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // keeps the previous settings.
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(FFileName, SysErrorText(f.errorString())));
    const QByteArray bytes = QLib4XMLBinding::ToBytes(doc);
    QString reason;
    if (!RtlSaveFile::Save(f, bytes, &reason))
        throw EWriteError(QStringLiteral("Fehler beim Schreiben in \"%1\". %2").arg(FFileName, reason));
}

// Called from the failure handlers of loading and of the save at the end of
// the program, which must not throw in turn.
void TQLSetting::Log(const QString& AMessage, const TQLLogTagList& ATags)
{
    if (!FLog)
        return;
    try {
        FLog->Log(AMessage, TQLLogSubject::OfClass(ClassName()), ATags);
    } catch (const std::exception& e) {
        // A failing log must not hide the error being reported or stop the end sequence, so its
        // failure goes to Qt's message output.
        qWarning("Log entry could not be written: %s", e.what());
    }
}

// -------------------------------------------------------- TQLSettingsHandler

TQLSettingsHandler::~TQLSettingsHandler() = default;

TQLSetting* TQLSettingsHandler::Register(std::type_index AClass,
                                         const std::function<std::unique_ptr<TQLSetting>()>& ACreate)
{
    // The class type is the key, so two settings of one class cannot coexist in a handler, even
    // under different names.
    if (std::find(FClasses.begin(), FClasses.end(), AClass) != FClasses.end())
        throw Exception(QStringLiteral("Settingclass already registerd"));
    // If ACreate throws, neither list has changed. The order of registration is also the order of
    // loading and saving. The returned pointer stays valid while the handler lives, since a
    // growing vector moves the owning pointers and not the settings.
    std::unique_ptr<TQLSetting> s = ACreate();
    s->SetOwner(this);
    FSettings.push_back(std::move(s));
    FClasses.push_back(AClass);
    return FSettings.back().get();
}

void TQLSettingsHandler::Initialize(TSettingsExecuteMode AMode)
{
    for (const auto& s : FSettings) {
        // Lets windows repaint between files that may take seconds to load. Event handlers run
        // here, and they must not call Register, which could invalidate the running loop.
        QCoreApplication::processEvents();
        s->Initialize(AMode);
    }
}

void TQLSettingsHandler::Finalize()
{
    for (const auto& s : FSettings)
        s->Finalize();
}

void TQLSettingsHandler::Save()
{
    // Unlike Finalize, this stops at the first setting that throws, and the later ones stay
    // unsaved.
    for (const auto& s : FSettings)
        s->Save();
}

void TQLSettingsHandler::Check()
{
    // Runs the Loaded checks again on the values in memory; no file is read.
    for (const auto& s : FSettings)
        s->Loaded();
}

// ------------------------------------------------------------ TQLApplication

TQLApplication::TQLApplication()
{
    // Set first, so that code called further down can already reach the application.
    QLAppl = this;
    FStartupSystemError = std::make_unique<TQLXMLLog>();
    FStartupError = std::make_unique<TQLXMLLog>();
    FStartupWarning = std::make_unique<TQLXMLLog>();
    const QString style = ExePath() + QStringLiteral("LogStyleSheet.xslt");
    if (QFileInfo(style).isFile()) {
        FStartupSystemError->SetStyleSheet(style);
        FStartupError->SetStyleSheet(style);
        FStartupWarning->SetStyleSheet(style);
    }
    const QString exe = Platform::ProgramFile();
    FProgramVersion = QLib4UtilsFiles::GetFileVersion(exe);
    FApplName = QFileInfo(exe).completeBaseName();
    FVersionName = QString::number(FProgramVersion[vtMajor]);
    FSettingsHandler = std::make_unique<TQLSettingsHandler>(this);
    // Qt can give the arguments only while an application object exists; without one the list
    // stays empty until SetParameters.
    if (QCoreApplication::instance())
        FParameters = QCoreApplication::arguments().mid(1);
}

TQLApplication::~TQLApplication()
{
    if (QLAppl == this)
        QLAppl = nullptr;
    // The settings go before the logs they may point to. Left to the members' own destruction,
    // which runs in reverse order of declaration, the logs would go first.
    FSettingsHandler.reset();
    FInstance.reset();
}

QString TQLApplication::ExePath() const
{
    return Platform::ProgramFolder();
}

QString TQLApplication::UserName() const
{
    return QLib4UtilsSysInfo::GetWindowsUserName();
}

QString TQLApplication::ProgramVersionText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(FProgramVersion[vtMajor])
        .arg(FProgramVersion[vtMinor])
        .arg(FProgramVersion[vtRevision])
        .arg(FProgramVersion[vtBuild]);
}

QString TQLApplication::ApplPathPart() const
{
    QString part;
    // Firm "Firm", program "App" and version "4" give "Firm/App/4/"; an empty part is left out
    // with its slash.
    for (const QString& p : {FCompanyName, FApplName, FVersionName})
        if (!p.isEmpty())
            part += p + u'/';
    return part;
}

QString TQLApplication::GetUserDataPath() const
{
    return GetSpecialPath(ftApplDataCurrent);
}

QString TQLApplication::GetSpecialPath(TQLApplFolderTyp AFolderTyp) const
{
    using namespace QLib4UtilsSysInfo;
    QString base;
    switch (AFolderTyp) {
    case ftNone: return QString();
    case ftApplDataCurrent: base = GetApplDataCurrentFolder(); break;
    case ftApplDataCommon: base = GetApplDataCommonFolder(); break;
    case ftApplDataLocal: base = GetApplDataLocalFolder(); break;
    // The two program folders are returned as they are, without the part for firm, program and
    // version.
    case ftProgramFiles: return GetProgramFilesFolder();
    case ftProgramCurrent: return ExePath();
    case ftProgramCommon: base = GetProgramCommonFolder(); break;
    case ftDocumentCommon: base = GetDocumentCommonFolder(); break;
    }
    // Without its base the part alone would be a folder relative to wherever
    // the program was started.
    return base.isEmpty() ? QString() : base + ApplPathPart();
}

QString TQLApplication::GetUpdateFolder() const
{
    // DownloadUpdate has to store its file here under the plain name it was given, because
    // LoadFoundUpdate looks for it at this place.
    const QString common = GetSpecialPath(ftApplDataCommon);
    return common.isEmpty() ? QString() : common + QStringLiteral("Update/");
}

QString TQLApplication::GetHTMLLog(const QList<TQLLog*>& ALogs)
{
    QString html;
    bool first = true;
    for (TQLLog* log : ALogs) {
        // Logs without entries produce no heading, and the break stands just between logs that are
        // shown.
        if (!log || log->Count() == 0)
            continue;
        if (!first)
            html += QStringLiteral("<br>");
        first = false;
        html += QStringLiteral("<FONT color=\"#0000A0\"  size=\"12\" face=\"Arial\"><B>%1</B></FONT><br>")
                    .arg(log->Name().toHtmlEscaped());
        // Messages are escaped, so that "<" or "&" in a file name or an error text shows as text
        // and does not break the markup.
        for (int i = 0; i < log->Count(); ++i)
            html += QStringLiteral("<IND x=\"20\"><FONT color=\"#000000\" size=\"10\">%1</FONT><br>")
                        .arg(log->GetMessage(i).toHtmlEscaped());
    }
    return html;
}

void TQLApplication::ProcessParameterList()
{
    ProcessParameters(FParameters);
}

void TQLApplication::ProcessParameters(const QStringList& AParams)
{
    // Each list sets the develop switch anew, also one handed over by a second start.
    // FDisableAutoUpdate is not reset and stays on once given.
    FDevelopMode = false;
    for (const QString& p : AParams) {
        QLUtils::DebugTrace(QLUtils::dkMessage, QStringLiteral("Parameter: ") + p);
        ProcessParameter(p);
    }
}

void TQLApplication::ProcessParameter(const QString& AParam)
{
    // Upper and lower case do not matter, and unknown parameters pass without an error. An
    // override must call this method to keep the two switches.
    if (AParam.compare(QLatin1String("/DevelopMode"), Qt::CaseInsensitive) == 0)
        FDevelopMode = true;
    else if (AParam.compare(QLatin1String("/DisableAutoUpdate"), Qt::CaseInsensitive) == 0)
        FDisableAutoUpdate = true;
}

bool TQLApplication::CheckForUpdate(QString& AVersion, QString& AFileName)
{
    AVersion.clear();
    AFileName.clear();
    return false;
}

void TQLApplication::Check()
{
    // The two logs are emptied and the settings' checks can fill them again; the system error log
    // keeps its entries.
    FStartupError->Clear();
    FStartupWarning->Clear();
    FSettingsHandler->Check();
}

void TQLApplication::DataUpdate()
{
    SplashMessage(QStringLiteral("Prüfen auf Update ..."));
    DoDataUpdate();
}

void TQLApplication::TryMethod(const QString& ACaption, TQLLog* ALog, const TTryMethod& AMethod)
{
    try {
        AMethod();
    } catch (const Exception& e) {
        // Without a log the caller gets the original exception.
        if (!ALog)
            throw;
        // the start-up logs are shown from memory when their file fails
        if (ACaption.isEmpty())
            LogNoThrow(ALog, e.Message());
        else
            LogNoThrow(ALog, e.Message(), TQLLogTagList{MakeLogTag(QStringLiteral("State"), QStringLiteral("Error")),
                                                        MakeLogTag(QStringLiteral("Locate"), ACaption)});
    }
}

namespace {
// True when the installer's signature verifies; otherwise the installer and
// its signature are deleted.
bool VerifiedUpdateFile(const QString& AFile, const QString& APublicKeyFile)
{
    const QString signature = Platform::SignatureFileOf(AFile);
    QString reason;
    // Each negative result costs the download, whatever the reason, so the update must be fetched
    // again before it can be installed.
    if (Platform::VerifyDetachedSignature(AFile, signature, APublicKeyFile, &reason))
        return true;
    QFile::remove(AFile);
    QFile::remove(signature);
    qWarning("Update installer rejected: %s", qPrintable(reason));
    return false;
}

QString RejectedUpdateText(const QString& AFile)
{
    return QStringLiteral("Das Update \"%1\" konnte nicht als echt bestätigt werden und wurde gelöscht. "
                          "Es wird nicht installiert.")
        .arg(QFileInfo(AFile).fileName());
}
}

bool TQLApplication::LoadFoundUpdate(const QString& AVersion, const QString& AFileName)
{
    SplashMessage(QStringLiteral("Update Vorhanden \"%1\"").arg(AVersion));
    // Declining ends the update without a download, and the program goes on.
    if (!ConfirmUpdate(AVersion))
        return false;
    // The name comes from the update check and is joined to the update folder below, so it must be
    // tested before anything is loaded or deleted under it. The exception reaches the caller of
    // ApplUpdate, while AutoApplUpdate turns it into false.
    CheckPlainFileName(AFileName);
    SplashMessage(QStringLiteral("Update \"%1\" wird geladen ...").arg(AVersion));
    if (!DownloadUpdate(AFileName))
        return false;
    // Checked now, not at the end: a start cut short for a file that will be
    // refused would repeat at every start while the server offers it.
    const QString file = GetUpdateFolder() + AFileName;
    if (!VerifiedUpdateFile(file, FUpdatePublicKeyFile)) {
        ShowMessage(RejectedUpdateText(file));
        return false;
    }
    // Noted just after the signature was accepted. True tells the caller to end the program, so
    // that Finalize can start this file.
    FUpdateInstallFileName = GetUpdateFolder() + AFileName;
    return true;
}

bool TQLApplication::RunUpdateSteps(bool AHonourSwitch)
{
    // Drops the installer of an earlier attempt, which would otherwise still start at the end.
    FUpdateInstallFileName.clear();
    SplashMessage(QStringLiteral("Prüfen auf Update ..."));
    QString version, fileName;
    // The check runs also with the switch: the data update needs what it loads.
    const bool found = CheckForUpdate(version, fileName);
    if (!found || (AHonourSwitch && FDisableAutoUpdate))
        return false;
    return LoadFoundUpdate(version, fileName);
}

bool TQLApplication::AutoApplUpdate()
{
    try {
        // A failing update check, such as one without a network, must not keep the program from
        // starting, so each exception counts as no update.
        return RunUpdateSteps(true);
    } catch (...) {
        return false;
    }
}

bool TQLApplication::ApplUpdate()
{
    // Takes the splash down on every way out, including exceptions, and calls HideSplash once even
    // if Hide was called before.
    struct TSplashGuard {
        TQLApplication* A;
        bool Shown = true;
        void Hide()
        {
            if (Shown) {
                // Cleared before the call, so that a HideSplash that throws is not called again by
                // the destructor.
                Shown = false;
                A->HideSplash();
            }
        }
        ~TSplashGuard()
        {
            // A destructor must not let an exception out: that would end the process.
            try {
                Hide();
            } catch (...) {
            }
        }
    };
    ShowSplash(QStringLiteral("Programm Update"));
    TSplashGuard guard{this};
    FUpdateInstallFileName.clear();
    SplashMessage(QStringLiteral("Prüfen auf Update ..."));
    QString version, fileName;
    // The user asked for this update, so "/DisableAutoUpdate" is not looked at, and finding
    // nothing is reported.
    if (!CheckForUpdate(version, fileName)) {
        // Hidden by hand, because the guard would act only after the message box had closed.
        guard.Hide();
        ShowMessage(QStringLiteral("Es ist kein Update verfügbar."));
        return false;
    }
    return LoadFoundUpdate(version, fileName);
}

bool TQLApplication::ShutDown()
{
    if (CanShutDown()) {
        DoShutDown();
        return true;
    }
    // The base version forgets the downloaded installer, so a refused shutdown also calls off the
    // pending installation.
    CancelShutDown();
    return false;
}

void TQLApplication::ShowMessage(const QString& AText)
{
    QMessageBox box(QMessageBox::NoIcon, FApplName, AText, QMessageBox::Ok);
    box.exec();
}

void TQLApplication::SetMainWindow(QWidget* AWindow)
{
    FMainWindow = AWindow;
    // A second start asked for the window before it existed; the request is made good now.
    if (AWindow && FRaisePending) {
        FRaisePending = false;
        BringToFront();
    }
}

void TQLApplication::BringToFront()
{
    // The QPointer turns null when the window is deleted, so a late request is kept for the next
    // window.
    QWidget* w = FMainWindow.data();
    if (!w) {
        FRaisePending = true;
        return;
    }
    // Raising alone does not restore a minimized window.
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void TQLApplication::OnInstanceMessage(quint32 AKind, const QByteArray& AData)
{
    try {
        if (AKind == KindActivate) {
            BringToFront();
        } else if (AKind == KindParameters) {
            TStringList items;
            // Undoes the quoting of ApplySingleInstance, so a parameter may itself contain ";" or
            // quotes.
            items.SetDelimitedText(QString::fromUtf8(AData), u';', u'"');
            ProcessParameters(items.ToQStringList());
        }
    } catch (...) {
        TQLGuiApplication::HandleException(std::current_exception());
    }
}

bool TQLApplication::ApplySingleInstance()
{
    // The class name carries the application's ID and is the address for Send; the running and the
    // second start must build the same text.
    const QString className = QStringLiteral("TCOPYDATAWnd_") + GetApplicationID();
    const QString title = QStringLiteral("COPYDATAWnd_") + FApplName;
    auto instance = std::make_unique<Platform::SingleInstance>(className, title);
    // Check and claim under one lock, so that of two starts at the same
    // moment exactly one becomes the first.
    instance->LockName();
    if (QLib4Utils::FindWindowByNames(title, className)) {
        if (!FParameters.isEmpty()) {
            QStringList quoted;
            // Each parameter is quoted and its inner quotes are doubled: /A and x"y travel as
            // "/A";"x""y".
            for (QString p : FParameters)
                quoted << u'"' + p.replace(u'"', QStringLiteral("\"\"")) + u'"';
            // If the parameters are not accepted, the running window is not activated, but this
            // start ends all the same.
            if (Platform::SingleInstance::Send(className, KindParameters, quoted.join(u';').toUtf8()) != 1)
                return false;
        }
        Platform::SingleInstance::Send(className, KindActivate, QByteArray());
        return false;
    }
    QString error;
    if (!instance->Listen(&error))
        throw EOSError(QStringLiteral("Das Programm kann seinen Empfänger \"%1\" nicht anlegen: %2").arg(className, error));
    // Connected while the name is still locked, so a second start that gets the lock next finds a
    // receiver that already handles messages.
    connect(instance.get(), &Platform::SingleInstance::MessageReceived, this, &TQLApplication::OnInstanceMessage);
    instance->UnlockName();
    // Kept until the destructor, since the receiver must answer for as long as the program runs.
    FInstance = std::move(instance);
    return true;
}

void TQLApplication::EndHandling()
{
    // One entry is enough to end the start. The box shows the first seven at most, so of ten
    // messages three appear in the log alone.
    if (FStartupSystemError->Count() > 0) {
        FTerminateStartup = true;
        QString text = QStringLiteral("Es sind schwerwiegende Fehler aufgetreten.\r\nDas Programm kann nicht gestartet werden.\r\n\r\n");
        for (int i = 0; i < std::min(7, int(FStartupSystemError->Count())); ++i)
            text += FStartupSystemError->GetMessage(i) + QStringLiteral("\r\n");
        // A message box that fails must not keep Initialize from returning its result.
        try {
            ShowMessage(text);
        } catch (...) {
        }
    }
}

bool TQLApplication::Initialize()
{
    // Stays true until the whole sequence has succeeded; Finalize saves settings only once it is
    // false. A second instance or a broken start therefore leaves the files as they are.
    FStartupSequenz = true;
    FTerminateStartup = false;
    bool completed = false;
    try {
        // Without a data folder the logs get no file name and hold their entries in memory.
        const QString logFolder = UserDataPath().isEmpty() ? QString() : UserDataPath() + QStringLiteral("Log/");
        const std::pair<TQLXMLLog*, const char*> logs[] = {{FStartupSystemError.get(), "StartupSystemError.xml"},
                                                           {FStartupError.get(), "StartupError.xml"},
                                                           {FStartupWarning.get(), "StartupWarning.xml"}};
        for (const auto& [log, name] : logs)
            log->SetFileName(logFolder.isEmpty() ? QString() : logFolder + QLatin1String(name));
        // A second start ends before it touches any file: the logs and the
        // trace belong to the running instance.
        if (FRunOnlyOne && !ApplySingleInstance())
            return false;
        // Remove the logs of the previous run, so that the files speak of this start.
        for (const auto& [log, name] : logs)
            if (!log->FileName().isEmpty() && QFileInfo::exists(log->FileName()))
                QFile::remove(log->FileName());
        // FParameters lacks the program name, so it is put back in front to make the list look
        // like a full command line.
        QLUtils::InitDebugTrace(QStringList{FApplName} + FParameters, logFolder);
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            gui->setApplicationDisplayName(FApplName);
        // Must come before the update, which depends on "/DisableAutoUpdate".
        ProcessParameterList();

        ShowSplash(QStringLiteral("Programmstart"));
        bool goOn = false;
        try {
            SplashMessage(QStringLiteral("Initialisierung ..."));
            // These settings are loaded before the update because it may depend on them, as with
            // the public key file.
            FSettingsHandler->Initialize(semPreUpdate);
            if (FStartupSystemError->Count() == 0) {
                // True means an installer is ready: the rest of the start is skipped and
                // Initialize returns false.
                FTerminateStartup = AutoApplUpdate();
                if (!FTerminateStartup) {
                    // A failed data update is just a warning, and the program starts with the data
                    // it has.
                    TryMethod(QStringLiteral("DataUpdate"), FStartupWarning.get(), [this] { DataUpdate(); });
                    // Read after the data update, so that files it has replaced are loaded in
                    // their new state.
                    FSettingsHandler->Initialize(semPostUpdate);
                    SplashMessage(QStringLiteral("OK"));
                    goOn = true;
                }
            }
        } catch (...) {
            HideSplash();
            throw;
        }
        HideSplash();

        // Counted again, because the second group of settings may have logged a missing required
        // file.
        if (goOn && FStartupSystemError->Count() == 0) {
            // An Exception from InitApplication lands in the system error log. EndHandling then
            // shows it and the method returns false, although completed is set.
            TryMethod(QString(), FStartupSystemError.get(), [this] { InitApplication(); });
            completed = true;
        }
    } catch (...) {
        // If system errors were logged, they are shown and the exception is dropped; otherwise it
        // goes on to the caller.
        EndHandling();
        if (FTerminateStartup)
            return false;
        throw;
    }
    EndHandling();
    if (FTerminateStartup)
        return false;
    if (completed)
        FStartupSequenz = false;
    return true;
}

void TQLApplication::Finalize()
{
    // After a start that did not complete, the settings may hold mere defaults, so nothing is
    // saved. The installer below still has its turn, since an update ends the start early.
    if (!FStartupSequenz) {
        try {
            // Runs before the save, so values it changes are still written; a std::exception here
            // does not prevent the save.
            FinalizeApplication();
        } catch (const std::exception& e) {
            qWarning("FinalizeApplication failed: %s", e.what());
        }
        FSettingsHandler->Finalize();
    }
    try {
        StartInstaller();
    } catch (...) {
    }
}

void TQLApplication::StartInstaller()
{
    if (FUpdateInstallFileName.isEmpty() || !QFileInfo(FUpdateInstallFileName).isFile())
        return;
    const QString file = FUpdateInstallFileName;
    // Checked again: the file lay in a shared folder since the download.
    if (!VerifiedUpdateFile(file, FUpdatePublicKeyFile)) {
        FUpdateInstallFileName.clear();
        ShowMessage(RejectedUpdateText(file));
        return;
    }
    // A downloaded file may lack the right to be executed, so the owner gets it in addition to the
    // existing permissions.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QLib4Utils::RunProcess(file, QStringList{QStringLiteral("/SILENT")}, false);
}

// --------------------------------------------------------- TQLGuiApplication

namespace {
TQLGuiApplication::TExceptionHandler& OnExceptionHandler()
{
    // Created at first use, so it exists however early SetOnException is called.
    static TQLGuiApplication::TExceptionHandler handler;
    return handler;
}
}

TQLGuiApplication::TQLGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQLGuiApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Reached after an exception: the event counts as not handled.
    return false;
}

void TQLGuiApplication::SetOnException(const TExceptionHandler& AHandler)
{
    OnExceptionHandler() = AHandler;
}

QString TQLGuiApplication::ExceptionMessage(std::exception_ptr AError, bool* AIsAbort)
{
    if (AIsAbort)
        *AIsAbort = false;
    try {
        // Rethrowing lets the handlers below sort the error by type, from the special to the
        // general. EAbort must stay first, so that a deliberate abort sets the flag and yields no
        // text.
        if (AError)
            std::rethrow_exception(AError);
    } catch (const EAbort&) {
        if (AIsAbort)
            *AIsAbort = true;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
    return QString();
}

namespace {
void ShowExceptionMessage(const QString& AMessage)
{
    // The message box runs its own event loop, in which another handler may fail and come back
    // here. That second error goes to the message output and does not stack up boxes.
    static bool showing = false;
    try {
        if (OnExceptionHandler()) {
            OnExceptionHandler()(AMessage);
        } else if (!showing && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            showing = true;
            QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(), AMessage);
            showing = false;
        } else {
            qWarning("%s", qPrintable(AMessage));
        }
    } catch (...) {
        // Reset here too, or a box that failed would suppress all later ones.
        showing = false;
        qWarning("%s", qPrintable(AMessage));
    }
}
}

void TQLGuiApplication::HandleException(std::exception_ptr AError)
{
    bool abort = false;
    const QString message = ExceptionMessage(AError, &abort);
    if (abort || !AError)
        return;
    // Failures of worker threads are shown by the thread of the windows.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The text is copied into the queued call, so the worker goes on without waiting for the
        // message to be closed.
        QMetaObject::invokeMethod(app, [message] { ShowExceptionMessage(message); }, Qt::QueuedConnection);
        return;
    }
    ShowExceptionMessage(message);
}
