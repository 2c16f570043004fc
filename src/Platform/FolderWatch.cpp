#include "Platform/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

TFolderWatch::TFolderWatch(QObject* AParent) : QObject(AParent) {}

TFolderWatch::~TFolderWatch()
{
    Stop();
}

bool TFolderWatch::Watch(const QString& AFolder)
{
    Stop();
    if (AFolder.isEmpty())
        return false;
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0)
        return false;
    // A modification after the close is what tells a writer that came back.
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                          | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    FWd = inotify_add_watch(FFd, QFile::encodeName(AFolder).constData(), mask);
    if (FWd < 0) {
        Stop();
        return false;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Read(); });
    return true;
}

void TFolderWatch::Stop()
{
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FWd = -1;
    FNews.clear();
}

TFolderWatch::TFileNews TFolderWatch::News(const QString& AName)
{
    Poll();
    return FNews.value(AName, TFileNews::fnUnknown);
}

void TFolderWatch::Poll()
{
    if (FFd >= 0)
        Read();
}

void TFolderWatch::Read()
{
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    QStringList letGo;
    while (FFd >= 0) {
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // Some news were lost: no file is known any more.
                FNews.clear();
                continue;
            }
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                FNews.clear();
                continue;
            }
            if (e->len == 0)
                continue;
            const QString name = QFile::decodeName(QByteArray(e->name, qsizetype(strnlen(e->name, e->len))));
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                FNews.remove(name);
                continue;
            }
            TFileNews& news = FNews[name];
            if (e->mask & IN_MOVED_TO) {
                // A finished file renamed into the folder: whatever was
                // known of the name before was another file.
                news = TFileNews::fnLetGo;
                letGo << name;
            } else if (e->mask & IN_CREATE) {
                news = TFileNews::fnWriting;
            } else if (e->mask & IN_MODIFY) {
                if (news == TFileNews::fnLetGo)
                    news = TFileNews::fnChangesAgain;
                else if (news != TFileNews::fnChangesAgain)
                    news = TFileNews::fnWriting;
            } else if (e->mask & IN_CLOSE_WRITE) {
                // A writer that came back may come back once more: only
                // stillness tells for such a file.
                if (news != TFileNews::fnChangesAgain) {
                    news = TFileNews::fnLetGo;
                    letGo << name;
                }
            }
        }
    }
    for (const QString& name : letGo)
        if (FNews.value(name) == TFileNews::fnLetGo)
            emit FileLetGo(name);
}
