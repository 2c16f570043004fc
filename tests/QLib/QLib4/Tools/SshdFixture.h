/*
 * Starts a real sshd for one test and takes it down again. TServer::Start makes host keys, creates
 * the user, writes the configuration, spawns sshd and waits until the log says it listens; Stop,
 * also called by the destructor, ends the process and deletes the user. Helper programs go through
 * Run, which waits for them, while sshd goes through Spawn, which does not. Changes to the user
 * database happen under TUserLock, which works across processes. Start does not ask Unavailable
 * itself, so a test asks it first in order to skip.
 */
#pragma once
// A private OpenSSH server for the SFTP tests and the upload benchmark: its
// own configuration, host keys and throw-away user with a random password,
// listening on 127.0.0.1 on a free port. Needs root (sshd checks passwords
// against /etc/shadow and the user is created with useradd); started and
// stopped by its pid.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; the spawned programs get the environment through
// it.
extern char** environ;

namespace FxSshd {

inline const char* SshdPath() { return "/usr/sbin/sshd"; }

// Gives the full path that Run and Spawn need, since posix_spawn does not search PATH. The first
// folder holding an executable of that name wins; the result is empty when none does.
inline QString FindProgram(const QString& AName)
{
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const QString p = QString::fromLatin1(dir) + AName;
        if (::access(QFile::encodeName(p).constData(), X_OK) == 0)
            return p;
    }
    return QString();
}

// Runs a program without a shell; returns its exit code (-1 when it could
// not run). AInput goes to its stdin, its stdout lands in AOutput.
inline int Run(const QStringList& AArgs, const QByteArray& AInput = QByteArray(),
               QByteArray* AOutput = nullptr)
{
    // The child reads in[0] and writes out[1]; this process keeps in[1] and out[0].
    int in[2], out[2];
    if (::pipe(in) != 0)
        return -1;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // If the child kept its copy of in[1], its own stdin would stay open for writing and it would
    // wait for an end of input that cannot come.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // Owns the text that argv points into, so it has to live until posix_spawn has returned.
    std::vector<QByteArray> bytes;
    for (const QString& a : AArgs)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Failure comes back as a nonzero error number in rc, and there is then no child to wait for.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return -1;
    }
    // The input goes out in one write before any output is read, so it has to be short enough for
    // the pipe; chpasswd gets a single line.
    if (!AInput.isEmpty())
        (void)!::write(in[1], AInput.constData(), size_t(AInput.size()));
    ::close(in[1]);
    char buf[4096];
    ssize_t n;
    // Reads to the end even when nobody wants the output, as a child facing a full pipe would
    // block and waitpid below would not return.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        if (AOutput)
            AOutput->append(buf, n);
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A program ended by a signal has no exit code and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why the server cannot run here; empty when it can.
inline QString Unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root: sshd checks passwords and the test user is created");
    if (::access(SshdPath(), X_OK) != 0)
        return QStringLiteral("needs /usr/sbin/sshd (openssh-server)");
    // Only the first missing tool is named.
    for (const char* tool : {"ssh-keygen", "useradd", "userdel", "chpasswd"})
        if (FindProgram(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs ") + QString::fromLatin1(tool);
    return QString();
}

// Binding to port 0 lets the kernel choose, and getsockname tells what it chose; 0 means failure.
// The port is free again after the close, so another process may take it before sshd does, which
// is why Start tries several times.
inline int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// useradd and userdel of parallel tests must not race for /etc/passwd.
class TUserLock {
public:
    // The flock blocks until the process holding it lets go. The file itself stays behind for the
    // next user of the lock.
    TUserLock() : FFd(::open("/run/fotavex-test-users.lock", O_CREAT | O_RDWR, 0600))
    {
        if (FFd >= 0)
            ::flock(FFd, LOCK_EX);
    }
    ~TUserLock()
    {
        // Closing the descriptor gives up the lock.
        if (FFd >= 0)
            ::close(FFd);
    }

private:
    int FFd;
};

// Rsa and Ed25519 choose which host keys are made and offered. ExtraConfig holds whole sshd_config
// lines.
struct TOptions {
    bool Rsa = true;
    bool Ed25519 = true;
    QStringList ExtraConfig;
    QString ListenAddress = QStringLiteral("127.0.0.1");
    // Prefix for running sshd elsewhere (for example "ip netns exec NAME").
    QStringList Wrapper;
};

// Owns the sshd process, its user and both temporary folders. The unique_ptr members rule out
// copies, so the clean-up runs once. Call Stop before a second Start, because Start overwrites the
// user name and the pid.
class TServer {
public:
    // Runs before the members are destroyed, so sshd has ended when its folders are removed.
    ~TServer() { Stop(); }

    // Empty on success, else why it failed.
    QString Start(const TOptions& AOptions = TOptions())
    {
        FOptions = AOptions;
        FConfigDir = std::make_unique<QTemporaryDir>();
        FHomeDir = std::make_unique<QTemporaryDir>();
        if (!FConfigDir->isValid() || !FHomeDir->isValid())
            return QStringLiteral("no temporary folder");
        const QString cfg = FConfigDir->path();
        const QString keygen = FindProgram(QStringLiteral("ssh-keygen"));
        QStringList hostKeys;
        // Makes one host key and notes its path for the HostKey lines. The file has to be named
        // host_ plus the type, as KeyFile builds its path that way. Without -N, ssh-keygen would
        // ask for a passphrase.
        auto makeKey = [&](const QString& AType, const QString& AFile, const QStringList& AExtra) {
            const QString path = cfg + QLatin1Char('/') + AFile;
            QStringList args{keygen, QStringLiteral("-q"), QStringLiteral("-t"), AType};
            args << AExtra << QStringLiteral("-N") << QString() << QStringLiteral("-f") << path;
            if (Run(args) != 0)
                return false;
            hostKeys << path;
            return true;
        };
        if (AOptions.Rsa && !makeKey(QStringLiteral("rsa"), QStringLiteral("host_rsa"),
                                     {QStringLiteral("-b"), QStringLiteral("2048")}))
            return QStringLiteral("ssh-keygen failed");
        if (AOptions.Ed25519
            && !makeKey(QStringLiteral("ed25519"), QStringLiteral("host_ed25519"), {}))
            return QStringLiteral("ssh-keygen failed");

        // Throw-away user: unique per process, no login shell.
        FUser = QStringLiteral("fxsftp%1").arg(::getpid());
        // The letters of RandomText include no colon or line break, so the password fits the
        // "user:password" line of chpasswd.
        FPassword = RandomText(24);
        {
            // Held to the end of this block, so clean-up, useradd and chpasswd run as one step for
            // parallel tests.
            TUserLock lock;
            RemoveStaleUsers();
            // RemoveStaleUsers skips our own pid, so a leftover user from an earlier process with
            // the same pid goes here. Usually there is none, hence the exit code is ignored.
            Run({FindProgram(QStringLiteral("userdel")), FUser});
            // The home folder exists already, so -M keeps useradd from making one, and -N keeps it
            // from adding a group of the user's name.
            if (Run({FindProgram(QStringLiteral("useradd")), QStringLiteral("-M"),
                     QStringLiteral("-N"), QStringLiteral("-g"), QStringLiteral("nogroup"),
                     QStringLiteral("-d"), FHomeDir->path(), QStringLiteral("-s"),
                     QStringLiteral("/usr/sbin/nologin"), FUser})
                != 0)
                return QStringLiteral("useradd failed");
            // Set before chpasswd runs, so that Stop deletes the user even when setting the
            // password fails.
            FUserCreated = true;
            // The password goes through stdin because arguments show up in the process list.
            if (Run({FindProgram(QStringLiteral("chpasswd"))},
                    (FUser + QLatin1Char(':') + FPassword + QLatin1Char('\n')).toLatin1())
                != 0)
                return QStringLiteral("chpasswd failed");
        }
        // The temporary folder was made by root; the user can write into it only as its owner.
        if (Run({FindProgram(QStringLiteral("chown")), FUser + QStringLiteral(":nogroup"),
                 FHomeDir->path()})
            != 0)
            return QStringLiteral("chown failed");
        ::chmod(QFile::encodeName(FHomeDir->path()).constData(), 0755);
        ::mkdir("/run/sshd", 0755);

        // Each attempt takes a new port, configuration and log. Only an sshd that exits early
        // leads to another attempt.
        for (int attempt = 0; attempt < 5; ++attempt) {
            FPort = FreePort();
            // ForceCommand with internal-sftp serves SFTP inside sshd, so the user's nologin shell
            // does not get in the way. UsePAM no makes sshd check the password against the shadow
            // file itself.
            QStringList conf{
                QStringLiteral("ListenAddress %1:%2").arg(AOptions.ListenAddress).arg(FPort),
                QStringLiteral("PidFile none"),
                QStringLiteral("UsePAM no"),
                QStringLiteral("PasswordAuthentication yes"),
                QStringLiteral("KbdInteractiveAuthentication no"),
                QStringLiteral("PubkeyAuthentication no"),
                QStringLiteral("PermitRootLogin no"),
                QStringLiteral("AuthorizedKeysFile none"),
                QStringLiteral("AllowUsers %1").arg(FUser),
                QStringLiteral("AllowTcpForwarding no"),
                QStringLiteral("X11Forwarding no"),
                QStringLiteral("StrictModes no"),
                QStringLiteral("MaxStartups 50"),
                QStringLiteral("LogLevel DEBUG1"),
                QStringLiteral("Subsystem sftp internal-sftp -l DEBUG1"),
                QStringLiteral("ForceCommand internal-sftp -l DEBUG1"),
            };
            for (const QString& k : hostKeys)
                conf << QStringLiteral("HostKey %1").arg(k);
            // For most keywords sshd keeps the first value it reads, so extra lines can add
            // settings but usually not override those above.
            conf << AOptions.ExtraConfig;
            const QString confPath = cfg + QStringLiteral("/sshd_config");
            FLog = cfg + QStringLiteral("/sshd.log");
            // sshd appends to its log, so an old one would mix the messages of an earlier attempt
            // into the wait and the error text.
            QFile::remove(FLog);
            QFile f(confPath);
            if (!f.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot write the sshd configuration");
            f.write(conf.join(QLatin1Char('\n')).toUtf8() + '\n');
            f.close();

            // The wrapper's words come first, so its first word is the program spawned and has to
            // be a full path. -D keeps sshd from detaching, so that FPid remains the process to
            // wait for.
            QStringList args = AOptions.Wrapper;
            args << QString::fromLatin1(SshdPath()) << QStringLiteral("-D")
                 << QStringLiteral("-f") << confPath << QStringLiteral("-E") << FLog;
            if (!Spawn(args))
                return QStringLiteral("cannot start sshd");
            // Ready when it says it listens; gone when the port was taken.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (std::chrono::steady_clock::now() < until) {
                if (Log().contains("Server listening on"))
                    return QString();
                int status = 0;
                // WNOHANG only looks whether sshd has ended. If so it is reaped here, and FPid
                // goes back to -1 so that Stop cannot signal a pid someone else may have by then.
                if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                    FPid = -1;
                    break;
                }
                QThread::msleep(20);
            }
            // Still running after 15 seconds without listening: no further attempt, and Stop ends
            // the process later.
            if (FPid > 0)
                return QStringLiteral("sshd did not start: ") + QString::fromUtf8(Log());
        }
        // Reached when all five attempts ended early; the log is that of the last one.
        return QStringLiteral("sshd did not start: ") + QString::fromUtf8(Log());
    }

    // May be called repeatedly, as both parts reset their mark. The server goes first because
    // userdel refuses a user with running processes. The folders stay until the object dies, so
    // Log still works afterwards.
    void Stop()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            ::waitpid(FPid, &status, 0);
            FPid = -1;
        }
        if (FUserCreated) {
            TUserLock lock;
            Run({FindProgram(QStringLiteral("userdel")), FUser});
            FUserCreated = false;
        }
    }

    // Hands files the test put into the user's home over to the user.
    void Give(const QString& APath) const
    {
        // Needs the name chosen by Start.
        Run({FindProgram(QStringLiteral("chown")), QStringLiteral("-R"),
             FUser + QStringLiteral(":nogroup"), APath});
    }

    int Port() const { return FPort; }
    const QString& User() const { return FUser; }
    const QString& Password() const { return FPassword; }
    QString Home() const { return FHomeDir ? FHomeDir->path() : QString(); }
    // Reads the whole file anew on each call, so a test can poll it; empty when there is no log
    // yet.
    QByteArray Log() const
    {
        QFile f(FLog);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The public key of type "rsa" or "ed25519". Only after Start, which makes the folder.
    QString KeyFile(const QString& AType) const
    {
        return FConfigDir->path() + QStringLiteral("/host_") + AType + QStringLiteral(".pub");
    }

    // The fingerprint as OpenSSH's ssh-keygen prints it ("aa:bb:..." for
    // md5, "SHA256:..." for sha256), computed independently of our client.
    QString Fingerprint(const QString& AType, const QString& AHash = QStringLiteral("md5")) const
    {
        QByteArray out;
        Run({FindProgram(QStringLiteral("ssh-keygen")), QStringLiteral("-l"), QStringLiteral("-E"),
             AHash, QStringLiteral("-f"), KeyFile(AType)},
            QByteArray(), &out);
        // The output looks like "2048 MD5:aa:bb:... comment (RSA)", so the second word is the
        // fingerprint, and "aa:bb:..." remains once the prefix is off. The SHA256 prefix stays on.
        const QList<QByteArray> parts = out.split(' ');
        if (parts.size() < 2)
            return QString();
        QString fp = QString::fromLatin1(parts[1]);
        if (fp.startsWith(QLatin1String("MD5:")))
            fp = fp.mid(4);
        return fp;
    }

    static QString RandomText(int ALength)
    {
        // Leaves out I, O, l, 0 and 1, which are easily confused when read.
        static const char alphabet[] =
            "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
        QString s;
        // sizeof counts the closing null, so one is taken off: 57 characters, indexes 0 to 56.
        for (int i = 0; i < ALength; ++i)
            s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
        return s;
    }

private:
    // Users of test processes that died before their clean-up.
    static void RemoveStaleUsers()
    {
        // The caller holds TUserLock, since this deletes users too.
        QFile passwd(QStringLiteral("/etc/passwd"));
        if (!passwd.open(QIODevice::ReadOnly))
            return;
        const QRegularExpression re(QStringLiteral("^fxsftp(\\d+):"));
        for (const QByteArray& line : passwd.readAll().split('\n')) {
            const QRegularExpressionMatch m = re.match(QString::fromLatin1(line));
            if (!m.hasMatch())
                continue;
            const pid_t pid = pid_t(m.captured(1).toInt());
            // Signal 0 only asks whether the process exists, and ESRCH says it does not. A pid in
            // use again keeps its user for now. A number too large for toInt becomes 0 and is left
            // alone, as kill would take 0 for our own process group.
            if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
                Run({FindProgram(QStringLiteral("userdel")), QStringLiteral("-r"),
                     QStringLiteral("fxsftp%1").arg(pid)});
        }
    }

    // Like Run, but returns at once with the child's pid in FPid. The standard streams go to
    // /dev/null; sshd writes its messages to the file given with -E.
    bool Spawn(const QStringList& AArgs)
    {
        std::vector<QByteArray> bytes;
        for (const QString& a : AArgs)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&FPid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The pid is not defined after a failed spawn, and Stop would signal any value above 0.
        if (rc != 0)
            FPid = -1;
        return rc == 0;
    }

    TOptions FOptions;
    std::unique_ptr<QTemporaryDir> FConfigDir, FHomeDir;
    QString FUser, FPassword, FLog;
    // True from a successful useradd until Stop has run userdel.
    bool FUserCreated = false;
    int FPort = 0;
    // -1 while there is no child to signal or reap.
    pid_t FPid = -1;
};

}   // namespace FxSshd
