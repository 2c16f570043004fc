/*
 * Runs small Python servers as child processes. StartHttp and StartFtp pass an embedded script and
 * its arguments to Start, which writes the script to a temporary file, launches the interpreter on
 * it and waits for the port number the script prints first. Stop kills the process and removes the
 * file; Start calls it first, so one object holds at most one server. FError keeps the last
 * failure's text and is not emptied by a later success.
 */
#include "support/NetServers.h"
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace FxTest {
namespace {

const char* const Python = "/usr/bin/python3";

const char* const HttpScript = R"PY(
import sys, os, time, threading, http.server
root, log, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        with open(log, 'a', encoding='utf-8') as f:
            f.write(self.path + '\n')
        rules = {}
        try:
            with open(os.path.join(root, '.rules'), encoding='utf-8') as f:
                for line in f:
                    p, _, v = line.strip().partition(' ')
                    rules[p] = v
        except FileNotFoundError:
            pass
        rule = rules.get(self.path)
        if rule == 'stall':
            time.sleep(lifetime)
            return
        if rule and rule.isdigit():
            self.send_error(int(rule))
            return
        return super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Timer(lifetime, lambda: os._exit(0)).start()
server.serve_forever()
)PY";

// The permissions "elr" let the user change folder, list and read, but not write. The locked
// folder loses the "r", but only if it exists when the server starts, so a test has to create it
// before StartFtp.
const char* const FtpScript = R"PY(
import sys, os, threading, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, throttle, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
logging.basicConfig(level=logging.WARNING)
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm='elr')
locked = os.path.join(root, 'FXBarcode', 'locked')
if os.path.isdir(locked):
    auth.override_perm(user, locked, perm='el', recursive=True)
class Handler(FTPHandler):
    pass
Handler.authorizer = auth
Handler.auth_failed_timeout = 0.1
if throttle > 0:
    class Throttled(ThrottledDTPHandler):
        write_limit = throttle
    Handler.dtp_handler = Throttled
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
threading.Timer(lifetime, lambda: os._exit(0)).start()
server.serve_forever()
)PY";

}   // namespace

bool HavePythonModule(const QString& AModule)
{
    if (!QFile::exists(QLatin1String(Python)))
        return false;
    QProcess p;
    p.start(QLatin1String(Python), {QStringLiteral("-c"), QStringLiteral("import ") + AModule});
    // An import that raises ends Python with exit code 1; a start that fails or a run beyond 30
    // seconds also counts as not having the module.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TPyServer::Start(const QByteArray& AScript, const QStringList& AArgs)
{
    Stop();
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/fx-server-XXXXXX.py"));
    // The interpreter opens the file by its name after this local object is gone, so the file has
    // to outlive it; Stop deletes it through FScript.
    script.setAutoRemove(false);
    if (!script.open() || script.write(AScript) != AScript.size()) {
        FError = QStringLiteral("cannot write the server script");
        return false;
    }
    script.close();
    FScript = script.fileName();
    FProcess = std::make_unique<QProcess>();
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    FProcess->start(QLatin1String(Python), QStringList{FScript} + AArgs);
    if (!FProcess->waitForStarted(10000)) {
        FError = FProcess->errorString();
        return false;
    }
    QByteArray line;
    // The line may arrive in pieces, so output is gathered up to the newline. The wait ends early
    // when the process exits, for example on a missing module; the text is then empty, toInt gives
    // 0 and the start counts as failed.
    while (!line.contains('\n') && FProcess->waitForReadyRead(15000))
        line += FProcess->readAllStandardOutput();
    FPort = line.trimmed().toInt();
    if (FPort <= 0) {
        FError = QStringLiteral("the server did not tell its port");
        Stop();
        return false;
    }
    return true;
}

bool TPyServer::StartHttp(const QString& ARoot, const QString& ALogFile, int ALifetimeSec)
{
    return Start(HttpScript, {ARoot, ALogFile, QString::number(ALifetimeSec)});
}

bool TPyServer::StartFtp(const QString& ARoot, const QString& AUser, const QString& APassword, int AThrottle,
                         int ALifetimeSec)
{
    return Start(FtpScript, {ARoot, AUser, APassword, QString::number(AThrottle), QString::number(ALifetimeSec)});
}

void TPyServer::Stop()
{
    if (FProcess) {
        if (FProcess->state() != QProcess::NotRunning) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
        FProcess.reset();
    }
    if (!FScript.isEmpty()) {
        QFile::remove(FScript);
        FScript.clear();
    }
    FPort = 0;
}

}   // namespace FxTest
