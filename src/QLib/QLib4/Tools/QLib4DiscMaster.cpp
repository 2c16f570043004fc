/*
 * Records a tree of files and folders onto a blank disc, with libisofs building the Joliet image
 * and libburn driving the recorder. A master hands out recorders; the caller opens it, picks the
 * format, enumerates and activates a recorder, adds data and then records. AddData turns the tree
 * into an image and a burn source, and RecordDisc passes that source to a track and polls the
 * drive until it is idle. Each recording uses up its image, so the next one needs AddData again.
 * Both libraries report into one message queue, from which the last error text is taken.
 */
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"

#include <QByteArray>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <mutex>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

using namespace burn;

namespace QLib4DiscMaster {

// The length is counted in UTF-16 units, as QString stores them, so a character outside the basic
// plane counts twice. The names "." and ".." are refused because they stand for the folder itself
// and its parent.
bool IsValidJolietName(const QString& AName)
{
    if (AName.isEmpty() || AName.size() > JolietMaxName || AName == QLatin1String(".")
        || AName == QLatin1String(".."))
        return false;
    for (const QChar c : AName) {
        if (c.unicode() < 0x20 || c == QLatin1Char('*') || c == QLatin1Char('/')
            || c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('?')
            || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

namespace {

// libburn and libisofs are process-wide; they are set up once and stay.
bool LibrariesReady()
{
    // The outcome of the first call is kept for the life of the process: after a failed setup,
    // later calls return false without trying again.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        if (!burn_initialize())
            return;
        if (iso_init() < 0)
            return;
        // File names on disk are UTF-8 whatever the process locale says; in
        // the C locale libisofs would otherwise lose every umlaut.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        // libburn is given the messenger of libisofs, so TakeMessages finds the errors of both
        // libraries through burn_msgs_obtain alone.
        burn_set_messenger(iso_get_messenger());
        // Messages from SORRY upwards are queued for TakeMessages, and NEVER as the print level
        // keeps both libraries from writing to stderr.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>(""));
        iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                const_cast<char*>(""));
        // A file that cannot be read while the image is written ends the
        // recording instead of leaving zeros on the disc.
        iso_set_abort_severity(const_cast<char*>("SORRY"));
        ok = true;
    });
    return ok;
}

// Empties the queue and returns only the newest message, or a null string when there was none.
// Calls that ignore the result are there to discard old messages, so that a later error text
// belongs to the step that failed.
QString TakeMessages()
{
    QString last;
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN + 1];
    char severity[81];
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) > 0)
        last = QString::fromLocal8Bit(text).trimmed();
    return last;
}

class TLibburnMaster;

// One drive, known by its address. FDrive and FInfo are set together by Grab and cleared together
// by Release; between the two the drive is held by this process. The object itself lives on
// without the drive, so it can be grabbed again later.
class TLibburnRecorder : public IQLDiscRecorder {
public:
    // The texts and capabilities are copied out of AInfo because Scan frees the drive list right
    // after creating the recorders.
    TLibburnRecorder(const QString& AAddress, const burn_drive_info& AInfo, int ARole)
        : FAddress(AAddress), FVendor(QString::fromLatin1(AInfo.vendor).trimmed()),
          FProduct(QString::fromLatin1(AInfo.product).trimmed()),
          FRevision(QString::fromLatin1(AInfo.revision).trimmed()), FCdr(AInfo.write_cdr),
          FCdrw(AInfo.write_cdrw), FRole(ARole)
    {
    }
    ~TLibburnRecorder() override { Release(false); }

    TDRResult GetDisplayNames(QString& AVendor, QString& AProduct, QString& ARevision) override
    {
        AVendor = FVendor;
        AProduct = FProduct;
        ARevision = FRevision;
        return DR_OK;
    }
    TDRResult GetPath(QString& APath) override
    {
        APath = FAddress;
        return DR_OK;
    }
    // Rewriting outranks plain writing: a drive that reports both is RECORDER_CDRW, and one that
    // reports neither gets 0.
    TDRResult GetRecorderType(int32_t& AType) override
    {
        // A pseudo-drive writes whatever image it gets.
        if (FRole != 1 || FCdrw)
            AType = RECORDER_CDRW;
        else if (FCdr)
            AType = RECORDER_CDR;
        else
            AType = 0;
        return DR_OK;
    }
    TDRResult GetRecorderState(uint32_t& AState) override
    {
        if (FDrive) {
            AState = FBurning ? RECORDER_BURNING : RECORDER_OPENED;
            return DR_OK;
        }
        // Free when we can take it; another program may hold it.
        if (Failed(Grab(false)))
            return IMAPI_E_DEVICE_NOTACCESSIBLE;
        Release(false);
        AState = RECORDER_DOING_NOTHING;
        return DR_OK;
    }
    TDRResult GetRecorderProperties(std::vector<TQLDiscProperty>& AProperties) override
    {
        AProperties.clear();
        // Both speeds are 0 until the drive has been grabbed once, since Grab is what reads them.
        AProperties.push_back({QStringLiteral("WriteSpeed"), FWriteSpeed});
        AProperties.push_back({QStringLiteral("MaxWriteSpeed"), FMaxWriteSpeed});
        AProperties.push_back({QStringLiteral("Revision"), FRevision});
        AProperties.push_back({QStringLiteral("Address"), FAddress});
        return DR_OK;
    }
    TDRResult OpenExclusive() override { return Grab(true); }
    TDRResult QueryMediaType(int32_t& AMediaType, int32_t& AMediaFlags) override
    {
        AMediaType = 0;
        AMediaFlags = 0;
        if (!FDrive)
            return IMAPI_E_NOTOPENED;
        const burn_disc_status status = Status();
        // No usable medium is not an error here: the call succeeds with type and flags both 0.
        if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY
            || status == BURN_DISC_UNGRABBED)
            return DR_OK;
        int profile = 0;
        char name[80] = {};
        burn_disc_get_profile(FDrive, &profile, name);
        // The range covers the MMC profiles CD-ROM (0x08), CD-R (0x09) and CD-RW (0x0a); other
        // profiles are reported as MEDIA_CD_OTHER.
        AMediaType = (profile >= 0x08 && profile <= 0x0a) ? MEDIA_CDDA_CDROM : MEDIA_CD_OTHER;
        if (status == BURN_DISC_BLANK)
            AMediaFlags |= MEDIA_BLANK;
        if (burn_disc_erasable(FDrive))
            AMediaFlags |= MEDIA_RW;
        // A CD-ROM is excluded whatever its status. A blank CD-RW ends up with blank, rewritable
        // and writable set, an appendable CD-R with writable alone.
        if ((status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE) && profile != 0x08)
            AMediaFlags |= MEDIA_WRITABLE;
        if (status == BURN_DISC_UNSUITABLE)
            AMediaFlags |= MEDIA_FORMAT_UNUSABLE_BY_IMAPI;
        return DR_OK;
    }
    TDRResult Close() override
    {
        // While a recording runs the drive is kept, because libburn is still working on it; the
        // call reports success all the same.
        if (!FBurning)
            Release(false);
        return DR_OK;
    }

    TDRResult Grab(bool ALoad)
    {
        // Grabbing twice is harmless: the second call keeps the handle and the speeds already
        // read, and ignores ALoad.
        if (FDrive)
            return DR_OK;
        QByteArray adr = FAddress.toLocal8Bit();
        burn_drive_info* info = nullptr;
        if (burn_drive_scan_and_grab(&info, adr.data(), ALoad ? 1 : 0) <= 0 || !info) {
            FLastError = TakeMessages();
            return IMAPI_E_DEVICE_NOTACCESSIBLE;
        }
        FInfo = info;
        FDrive = info[0].drive;
        // CD speed 1x = 176.4 kB/s, the unit the recorder properties use.
        const int kbps = burn_drive_get_write_speed(FDrive);
        // For example, 8467 kB/s divided by 176.4 is 47.998, which rounds to 48x.
        FMaxWriteSpeed = int32_t(std::lrint(kbps / 176.4));
        FWriteSpeed = FMaxWriteSpeed;
        return DR_OK;
    }
    void Release(bool AEject)
    {
        if (!FDrive)
            return;
        // The drive is released before its info list is freed, since the handle in FDrive came
        // from that list. Clearing both pointers makes a second Release do nothing.
        burn_drive_release(FDrive, AEject ? 1 : 0);
        burn_drive_info_free(FInfo);
        FDrive = nullptr;
        FInfo = nullptr;
    }
    burn_disc_status Status()
    {
        burn_disc_status s = burn_disc_get_status(FDrive);
        // A freshly loaded disc reports UNREADY while the drive spins up. The wait is at most 100
        // times 100 ms, about 10 seconds, after which UNREADY itself is returned. FDrive must be
        // set.
        for (int i = 0; s == BURN_DISC_UNREADY && i < 100; ++i) {
            QThread::msleep(100);
            s = burn_disc_get_status(FDrive);
        }
        return s;
    }

    burn_drive* Drive() const { return FDrive; }
    void SetBurning(bool AValue) { FBurning = AValue; }
    const QString& LastError() const { return FLastError; }

private:
    QString FAddress, FVendor, FProduct, FRevision;
    bool FCdr, FCdrw;
    int FRole;
    burn_drive_info* FInfo = nullptr;
    burn_drive* FDrive = nullptr;
    // Set by the master around the write; it makes Close keep the drive and GetRecorderState
    // report burning.
    bool FBurning = false;
    int32_t FWriteSpeed = 0, FMaxWriteSpeed = 0;
    QString FLastError;
};

// Owns the recorders, the image tree and the burn source. FImage and FSource belong to the data
// last added and go away together in DropImage. FActive points into FRecorders, whose entries are
// not removed while the master lives, so the raw pointer stays valid.
class TLibburnMaster : public IQLDiscMaster {
public:
    explicit TLibburnMaster(const QStringList& AExtraDrives) : FExtraDrives(AExtraDrives) {}
    ~TLibburnMaster() override { Close(); }

    TDRResult Open() override
    {
        if (!LibrariesReady())
            return DR_E_FAIL;
        FOpen = true;
        return DR_OK;
    }
    TDRResult EnumDiscMasterFormats(std::vector<TDiscFormatId>& AFormats) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        AFormats = {dfJoliet};
        return DR_OK;
    }
    TDRResult SetActiveDiscMasterFormat(TDiscFormatId AFormat) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        if (AFormat != dfJoliet)
            return DR_E_NOTIMPL;
        FFormat = AFormat;
        return DR_OK;
    }
    TDRResult EnumDiscRecorders(std::vector<std::shared_ptr<IQLDiscRecorder>>& ARecorders) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        // The bus is scanned once per master. Close does not reset FScanned, so a master opened
        // again returns the same recorder objects.
        if (!FScanned) {
            Scan();
            FScanned = true;
        }
        ARecorders.assign(FRecorders.begin(), FRecorders.end());
        return DR_OK;
    }
    TDRResult SetActiveDiscRecorder(IQLDiscRecorder* ARecorder) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        // Only a recorder from this master's own list is accepted; comparing the pointers also
        // recovers the concrete type without a cast.
        TLibburnRecorder* rec = nullptr;
        for (const auto& r : FRecorders)
            if (r.get() == ARecorder)
                rec = r.get();
        if (!rec)
            return IMAPI_E_DEVICE_NOTPRESENT;
        // A different recorder can be chosen only after the active one has given up its drive, for
        // instance through its Close.
        if (FActive && FActive != rec && FActive->Drive())
            return IMAPI_E_STASHINUSE;
        const TDRResult grabbed = rec->Grab(true);
        if (Failed(grabbed)) {
            FLastError = rec->LastError();
            return grabbed;
        }
        // From here on the recorder is active and holds its drive, even if the medium is then
        // found missing or not blank. A failed grab returns earlier and leaves the previous choice
        // in place.
        FActive = rec;
        const burn_disc_status s = rec->Status();
        if (s == BURN_DISC_EMPTY)
            return IMAPI_E_MEDIUM_NOTPRESENT;
        if (s != BURN_DISC_BLANK)
            return IMAPI_E_DISCFULL;
        return DR_OK;
    }
    TDRResult ClearFormatContent() override
    {
        DropImage();
        return DR_OK;
    }
    TDRResult AddData(const TQLDiscNode& ARoot, bool AOverwrite) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        if (FFormat != dfJoliet)
            return IMAPI_E_NOACTIVEFORMAT;
        // The previous image goes first, so a failure further down leaves no image at all and
        // RecordDisc answers IMAPI_E_INVALIDIMAGE.
        DropImage();
        FLastError.clear();
        QByteArray volume = VolumeId(ARoot).toLatin1();
        if (iso_image_new(volume.constData(), &FImage) < 0) {
            FLastError = TakeMessages();
            return IMAPI_E_GENERIC;
        }
        // The value 3 sets both bits, so neither access control lists nor extended attributes of
        // the source files enter the image.
        iso_image_set_ignore_aclea(FImage, 3);
        iso_tree_set_replace_mode(FImage, AOverwrite ? ISO_REPLACE_ALWAYS : ISO_REPLACE_NEVER);
        // The totals must be known before AddChildren starts, because it reports each file as done
        // out of FAddTotal.
        FAddDone = 0;
        FAddTotal = CountFiles(ARoot);
        TDRResult r = AddChildren(iso_image_get_root(FImage), ARoot);
        if (Failed(r)) {
            DropImage();
            return r;
        }
        IsoWriteOpts* opts = nullptr;
        if (iso_write_opts_new(&opts, 0) < 0) {
            DropImage();
            return IMAPI_E_GENERIC;
        }
        iso_write_opts_set_joliet(opts, 1);
        // Folders may nest deeper than the eight levels of plain ISO 9660, and the next option
        // likewise relaxes the Joliet limit on path length, so deep picture folders do not fail.
        iso_write_opts_set_allow_deep_paths(opts, 1);
        iso_write_opts_set_joliet_longer_paths(opts, 1);
        ::burn_source* src = nullptr;
        const int rc = iso_image_create_burn_source(FImage, opts, &src);
        iso_write_opts_free(opts);
        // The same C struct, seen through libburn's namespace.
        FSource = reinterpret_cast<burn::burn_source*>(src);
        if (rc < 0 || !FSource) {
            FSource = nullptr;
            FLastError = TakeMessages();
            DropImage();
            return IMAPI_E_INVALIDIMAGE;
        }
        // Whole sectors of 2048 bytes: 30,720,000 bytes give 15,000. Burn uses this as the total
        // until the drive reports its own.
        FImageSectors = int(FSource->get_size(FSource) / 2048);
        // The size can be checked only when a drive is held. A reported space of 0 or less counts
        // as unknown and does not reject the image.
        if (FActive && FActive->Drive()) {
            const off_t space = burn_disc_available_space(FActive->Drive(), nullptr);
            if (space > 0 && FSource->get_size(FSource) > space) {
                DropImage();
                return IMAPI_E_DISCFULL;
            }
        }
        return DR_OK;
    }
    TDRResult ProgressAdvise(IQLDiscProgressSink* ASink) override
    {
        // The sink is not owned; it must stay alive until ProgressUnadvise or until another sink
        // replaces it.
        FSink = ASink;
        return DR_OK;
    }
    TDRResult ProgressUnadvise() override
    {
        FSink = nullptr;
        return DR_OK;
    }
    TDRResult RecordDisc(bool ASimulate, bool AEjectAfterBurn) override
    {
        if (!FOpen)
            return IMAPI_E_NOTOPENED;
        if (!FActive || !FActive->Drive())
            return IMAPI_E_NOACTIVERECORDER;
        if (!FSource)
            return IMAPI_E_INVALIDIMAGE;
        burn_drive* drive = FActive->Drive();
        FLastError.clear();
        // Old messages are thrown away so that the text taken after the burn concerns this
        // recording.
        TakeMessages();

        burn_disc* disc = burn_disc_create();
        burn_session* session = burn_session_create();
        burn_disc_add_session(disc, session, BURN_POS_END);
        burn_track* track = burn_track_create();
        // The track starts at offset 0 with no extra tail; the 1 lets libburn fill up an
        // incomplete last sector with zeros.
        burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
        burn_track_set_source(track, FSource);
        burn_session_add_track(session, track, BURN_POS_END);
        // burn_track_set_source took its own reference, so ours is given up here. With FSource
        // null, the DropImage below neither cancels nor frees the source a second time.
        burn_source_free(FSource);   // the track holds it now
        FSource = nullptr;

        burn_write_opts* opts = burn_write_opts_new(drive);
        burn_write_opts_set_perform_opc(opts, 0);
        // No further session can follow, so the disc is closed after this one.
        burn_write_opts_set_multi(opts, 0);
        burn_write_opts_set_simulate(opts, ASimulate ? 1 : 0);
        burn_write_opts_set_underrun_proof(opts, 1);
        // Zero asks libburn for the highest speed, for reading and for writing.
        burn_drive_set_speed(drive, 0, 0);
        char reasons[BURN_REASONS_LEN] = {};
        TDRResult result = DR_OK;
        // libburn chooses the write type to suit the disc and the medium. When none fits, nothing
        // has been written yet and the reasons become the error text.
        if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
            FLastError = QString::fromLocal8Bit(reasons).trimmed();
            result = IMAPI_E_INITIALIZE_WRITE;
        } else {
            result = Burn(drive, opts, disc);
        }
        // The options, track, session and disc are released on the failed path too. The track
        // drops the last reference to the source before DropImage lets go of the image.
        burn_write_opts_free(opts);
        burn_track_free(track);
        burn_session_free(session);
        burn_disc_free(disc);
        DropImage();
        if (FSink)
            FSink->NotifyBurnComplete(result);
        // Ejecting also gives up the drive, so another recording needs SetActiveDiscRecorder
        // first. After a failure the drive stays grabbed and the disc stays in.
        if (AEjectAfterBurn && result == DR_OK) {
            FActive->Release(true);
            FActive = nullptr;
        }
        return result;
    }
    TDRResult Close() override
    {
        DropImage();
        if (FActive)
            FActive->Release(false);
        FActive = nullptr;
        FOpen = false;
        return DR_OK;
    }
    QString LastErrorText() const override { return FLastError; }

private:
    void Scan()
    {
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int rc = 0;
        // The scan runs in the background and returns 0 until it has finished; the loop waits at
        // most 3000 times 10 ms, about 30 seconds.
        for (int i = 0; i < 3000 && (rc = burn_drive_scan(&infos, &count)) == 0; ++i)
            QThread::msleep(10);
        if (rc > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {};
                if (burn_drive_get_adr(&infos[i], adr) <= 0)
                    continue;
                FRecorders.push_back(std::make_shared<TLibburnRecorder>(
                    QString::fromLocal8Bit(adr), infos[i], burn_drive_get_drive_role(infos[i].drive)));
            }
            burn_drive_info_free(infos);
        }
        TakeMessages();
        // Extra drives are given by address and must be grabbed briefly to learn their data. One
        // that cannot be grabbed is left out without an error, and its messages are discarded.
        for (const QString& extra : FExtraDrives) {
            QByteArray adr = extra.toLocal8Bit();
            burn_drive_info* info = nullptr;
            if (burn_drive_scan_and_grab(&info, adr.data(), 0) <= 0 || !info) {
                TakeMessages();
                continue;
            }
            FRecorders.push_back(std::make_shared<TLibburnRecorder>(
                extra, info[0], burn_drive_get_drive_role(info[0].drive)));
            burn_drive_release(info[0].drive, 0);
            burn_drive_info_free(info);
        }
    }

    static QString VolumeId(const TQLDiscNode& ARoot)
    {
        QString id;
        // An unnamed root with a single child lends that child's name to the disc.
        const QString name = ARoot.Name.isEmpty() && ARoot.Children.size() == 1
                                 ? ARoot.Children.front().Name
                                 : ARoot.Name;
        // Makes a volume name of at most 32 characters from ASCII letters, digits and underscores.
        // "Fotos März 2024" becomes "FOTOS_M_RZ_2024"; only an empty name falls back to "CDROM".
        for (const QChar c : name.toUpper()) {
            if (id.size() == 32)
                break;
            id += (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_')))
                      ? c
                      : QLatin1Char('_');
        }
        return id.isEmpty() ? QStringLiteral("CDROM") : id;
    }

    // Folders count only through the files inside them: a folder with three files next to one
    // loose file gives 4, and an empty folder adds nothing. This matches AddChildren, which
    // reports progress for files alone.
    static int CountFiles(const TQLDiscNode& ANode)
    {
        int n = 0;
        for (const TQLDiscNode& c : ANode.Children)
            n += c.IsFolder ? CountFiles(c) : 1;
        return n;
    }

    // Adds the children in order and goes down into folders. The first failure ends the whole walk
    // and is passed up through the recursion; AddData then drops the half-built tree.
    TDRResult AddChildren(IsoDir* ADir, const TQLDiscNode& ANode)
    {
        for (const TQLDiscNode& c : ANode.Children) {
            if (!IsValidJolietName(c.Name)) {
                FLastError = c.Name;
                return IMAPI_E_BADJOLIETNAME;
            }
            const QByteArray name = c.Name.toUtf8();
            int rc;
            if (c.IsFolder) {
                IsoDir* sub = nullptr;
                rc = iso_tree_add_new_dir(ADir, name.constData(), &sub);
                // A second folder of the same name is merged into the first: the existing node is
                // taken as the target and rc set to 1, as if newly made. If the name belongs to a
                // file, sub stays null and the call ends with IMAPI_E_FILEEXISTS.
                if (rc == int(ISO_NODE_NAME_NOT_UNIQUE)) {
                    IsoNode* existing = nullptr;
                    iso_dir_get_node(ADir, name.constData(), &existing);
                    if (existing && iso_node_get_type(existing) == LIBISO_DIR)
                        sub = reinterpret_cast<IsoDir*>(existing), rc = 1;
                }
                if (rc < 0 || !sub)
                    return rc == int(ISO_NODE_NAME_NOT_UNIQUE) ? FileExists(c.Name) : Generic();
                const TDRResult r = AddChildren(sub, c);
                if (Failed(r))
                    return r;
                continue;
            }
            // libisofs expects an absolute path here. The contents are read only when the image is
            // generated, so the source files must stay in place until the recording is over.
            const QByteArray path = QFileInfo(c.SourcePath).absoluteFilePath().toLocal8Bit();
            IsoNode* node = nullptr;
            rc = iso_tree_add_new_node(FImage, ADir, name.constData(), path.constData(), &node);
            if (rc == int(ISO_NODE_NAME_NOT_UNIQUE))
                return FileExists(c.Name);
            if (rc < 0)
                return Generic();
            ++FAddDone;
            if (FSink)
                FSink->NotifyAddProgress(FAddDone, FAddTotal);
        }
        return DR_OK;
    }

    // The error text is the bare name, so that the caller can tell the user which entry clashed.
    TDRResult FileExists(const QString& AName)
    {
        FLastError = AName;
        return IMAPI_E_FILEEXISTS;
    }
    TDRResult Generic()
    {
        FLastError = TakeMessages();
        return IMAPI_E_GENERIC;
    }

    // Starts the write, which libburn carries out in its own thread, and follows it by polling
    // until the drive is idle. The options and the disc must outlive that, which holds because
    // RecordDisc frees them only after this returns.
    TDRResult Burn(burn_drive* ADrive, burn_write_opts* AOpts, burn_disc* ADisc)
    {
        if (FSink)
            FSink->NotifyPreparingBurn(0);
        FActive->SetBurning(true);
        burn_disc_write(AOpts, ADisc);
        // Waits for the drive to leave the spawning state, so that the loop below starts with a
        // write that is really under way.
        while (burn_drive_get_status(ADrive, nullptr) == BURN_DRIVE_SPAWNING)
            QThread::msleep(10);
        bool cancelled = false, closing = false;
        int lastSector = -1, lastTotal = FImageSectors;
        burn_progress p{};
        burn_drive_status st;
        while ((st = burn_drive_get_status(ADrive, &p)) != BURN_DRIVE_IDLE) {
            if (FSink) {
                bool cancel = false;
                // The sink is asked until it cancels once. The loop then still runs until the
                // drive is idle, because the drive must not be released while libburn is
                // finishing.
                if (!cancelled && FSink->QueryCancel(cancel) == DR_OK && cancel) {
                    burn_drive_cancel(ADrive);
                    cancelled = true;
                }
                // The sink hears of a sector only when it has changed since the last look, not on
                // every 50 ms round.
                if (st == BURN_DRIVE_WRITING && p.sector != lastSector) {
                    lastSector = p.sector;
                    if (p.sectors > 0)
                        lastTotal = p.sectors;
                    FSink->NotifyBlockProgress(p.sector, p.sectors);
                }
                if (!closing
                    && (st == BURN_DRIVE_CLOSING_TRACK || st == BURN_DRIVE_CLOSING_SESSION
                        || st == BURN_DRIVE_WRITING_LEADOUT)) {
                    closing = true;
                    FSink->NotifyClosingDisc(0);
                }
            }
            QThread::msleep(50);
        }
        FActive->SetBurning(false);
        const bool wroteWell = burn_drive_wrote_well(ADrive);
        FLastError = TakeMessages();
        // A cancelled recording is reported as a user abort whatever the drive says about the
        // write.
        if (cancelled)
            return IMAPI_E_USERABORT;
        if (!wroteWell)
            return IMAPI_E_GENERIC;
        if (FSink) {
            // The last blocks may go faster than we look.
            if (lastTotal > 0 && lastSector != lastTotal)
                FSink->NotifyBlockProgress(lastTotal, lastTotal);
            if (!closing)
                FSink->NotifyClosingDisc(0);
        }
        return DR_OK;
    }

    // Can be called at any time, also with nothing to drop. The source is cancelled before it is
    // freed so that libisofs stops generating the image, and it goes before the image it reads
    // from.
    void DropImage()
    {
        if (FSource) {
            FSource->cancel(FSource);
            burn_source_free(FSource);
            FSource = nullptr;
        }
        if (FImage) {
            iso_image_unref(FImage);
            FImage = nullptr;
        }
    }

    QStringList FExtraDrives;
    bool FOpen = false;
    bool FScanned = false;
    TDiscFormatId FFormat = TDiscFormatId(0);
    std::vector<std::shared_ptr<TLibburnRecorder>> FRecorders;
    TLibburnRecorder* FActive = nullptr;
    IQLDiscProgressSink* FSink = nullptr;
    IsoImage* FImage = nullptr;
    burn::burn_source* FSource = nullptr;
    int FAddDone = 0, FAddTotal = 0;
    int FImageSectors = 0;
    QString FLastError;
};

}   // namespace

// The master comes back closed: the libraries are set up by Open, and drives are looked for at the
// first EnumDiscRecorders. AExtraDrives holds addresses to offer besides those the scan finds.
std::unique_ptr<IQLDiscMaster> NewLibburnDiscMaster(const QStringList& AExtraDrives)
{
    return std::make_unique<TLibburnMaster>(AExtraDrives);
}

}   // namespace QLib4DiscMaster
