#include "Platform/FolderWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// A modification after the close is what tells a writer that came back.
constexpr uint32_t WatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                               | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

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
    FFolder = AFolder;
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Read(); });
    // A folder that is not there yet is watched once it is.
    return Renew();
}

bool TFolderWatch::Renew()
{
    if (FFd < 0)
        return false;
    if (FWd >= 0)
        return true;
    if (!QFileInfo(FFolder).isDir())
        return false;
    FWd = inotify_add_watch(FFd, QFile::encodeName(FFolder).constData(), WatchMask);
    if (FWd >= 0)
        ++FEpoch;
    return FWd >= 0;
}

void TFolderWatch::Stop()
{
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FWd = -1;
    FFolder.clear();
    FNews.clear();
    ++FEpoch;
}

void TFolderWatch::Lose()
{
    // A folder moved away is still watched where it went: its news are no
    // longer those of the hot folder.
    if (FWd >= 0)
        inotify_rm_watch(FFd, FWd);
    FWd = -1;
    FNews.clear();
    ++FEpoch;
}

TFolderWatch::TFileNews TFolderWatch::News(const QString& AName)
{
    Poll();
    return FNews.value(AName).State;
}

quint64 TFolderWatch::Version(const QString& AName)
{
    Poll();
    return FNews.value(AName).Version;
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
                ++FEpoch;
                continue;
            }
            // The news of a watch removed before are late: its successor
            // has its own.
            if (e->wd != FWd)
                continue;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                Lose();
                continue;
            }
            if (e->len == 0)
                continue;
            const QString name = QFile::decodeName(QByteArray(e->name, qsizetype(strnlen(e->name, e->len))));
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                FNews.remove(name);
                continue;
            }
            TNews& news = FNews[name];
            news.Version = ++FVersion;
            if (e->mask & IN_MOVED_TO) {
                // A finished file renamed into the folder: whatever was
                // known of the name before was another file.
                news.State = TFileNews::fnLetGo;
                letGo << name;
            } else if (e->mask & IN_CREATE) {
                news.State = TFileNews::fnWriting;
            } else if (e->mask & IN_MODIFY) {
                if (news.State == TFileNews::fnLetGo)
                    news.State = TFileNews::fnChangesAgain;
                else if (news.State != TFileNews::fnChangesAgain)
                    news.State = TFileNews::fnWriting;
            } else if (e->mask & IN_CLOSE_WRITE) {
                // A writer that came back may come back once more: only
                // stillness tells for such a file.
                if (news.State != TFileNews::fnChangesAgain) {
                    news.State = TFileNews::fnLetGo;
                    letGo << name;
                }
            }
        }
    }
    for (const QString& name : letGo)
        if (FNews.value(name).State == TFileNews::fnLetGo)
            emit FileLetGo(name);
}
