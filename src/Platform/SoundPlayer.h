#pragma once
// Short sounds of the program, played without waiting. A machine without
// an audio output (or a build without Qt Multimedia) plays nothing.
#include <QString>

namespace Platform {
// Starts AFileName (a WAV file) and returns at once; false when nothing plays.
bool PlaySoundFile(const QString& AFileName);
// Whether the machine has an audio output to play on.
bool HasAudioOutput();
}
