/*
 * Starts a sound through one QSoundEffect held in a static, or returns false throughout when
 * FX_HAVE_MULTIMEDIA is not defined.
 */
#include "Platform/SoundPlayer.h"
#include <QFileInfo>
#ifdef FX_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <memory>
#endif

namespace Platform {
bool HasAudioOutput()
{
#ifdef FX_HAVE_MULTIMEDIA
    return !QMediaDevices::audioOutputs().isEmpty();
#else
    return false;
#endif
}

bool PlaySoundFile(const QString& AFileName)
{
    // The file is checked first, so a missing file or a folder ends here without a look at the
    // audio devices.
    if (!QFileInfo(AFileName).isFile() || !HasAudioOutput())
        return false;
#ifdef FX_HAVE_MULTIMEDIA
    // One effect for the program's life: it must outlive the call to be heard.
    static std::unique_ptr<QSoundEffect> Effect;
    if (!Effect)
        Effect = std::make_unique<QSoundEffect>();
    const QUrl url = QUrl::fromLocalFile(QFileInfo(AFileName).absoluteFilePath());
    if (Effect->source() != url)
        Effect->setSource(url);
    Effect->play();
    return true;
#else
    return false;
#endif
}
}
