/*
 * Plays the stored and refused sounds through a replaceable player and keeps the on or off choice
 * in the settings file. PlayScanSound reads the setting on each call and passes the sound to the
 * installed player or, when none is installed, to a function-local ProgramPlayer that creates one
 * QSoundEffect per sound on first use. Without a default audio output, or when an effect reports
 * an error, that player falls back to the system beep, given twice for a refused scan.
 */
#include "widgets/ScanSounds.h"

#include "base/SettingsFile.h"
#include "widgets/PictureList.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace tessarel {

namespace {

// Section and key read by ScanSoundsOn and written by SetScanSoundsOn.
const char* const kSection = "Settings";
const char* const kKey = "ScanSounds";

class ProgramPlayer : public ScanSoundPlayer {
public:
    void play(ScanSound sound) override {
        // Checked on every play, so an output that appears or goes away while the program runs
        // changes the path of the next sound.
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            Beep(sound);
            return;
        }
        QSoundEffect& effect = effectOf(sound);
        if (effect.status() == QSoundEffect::Error) {
            Beep(sound);
            return;
        }
        // A scan that follows at once cuts the tone of the one before short.
        effect.stop();
        effect.play();
    }

private:
    static void Beep(ScanSound sound) {
        QApplication::beep();
        if (sound == ScanSound::Refused)
            QTimer::singleShot(180, qApp, [] { QApplication::beep(); });
    }

    QSoundEffect& effectOf(ScanSound sound) {
        // Every value other than Stored shares the refused slot.
        QPointer<QSoundEffect>& slot = sound == ScanSound::Stored ? stored_ : refused_;
        if (!slot) {
            EnsureResources();
            // Owned by the application, so the effects go before it does.
            slot = new QSoundEffect(qApp);
            slot->setSource(QUrl(sound == ScanSound::Stored
                                     ? QStringLiteral("qrc:/sounds/scan_stored.wav")
                                     : QStringLiteral("qrc:/sounds/scan_refused.wav")));
            slot->setVolume(0.8f);
        }
        return *slot;
    }

    QPointer<QSoundEffect> stored_;
    QPointer<QSoundEffect> refused_;
};

// Returns a reference to the static pointer, so SetScanSoundPlayer can swap it and Current can
// read it.
ScanSoundPlayer*& Installed() {
    static ScanSoundPlayer* player = nullptr;
    return player;
}

ScanSoundPlayer& Current() {
    if (ScanSoundPlayer* p = Installed())
        return *p;
    // Made on first use, after the application object: the effects need its event loop.
    static ProgramPlayer program;
    return program;
}

} // namespace

void PlayScanSound(ScanSound sound) {
    if (ScanSoundsOn())
        Current().play(sound);
}

ScanSoundPlayer* SetScanSoundPlayer(ScanSoundPlayer* player) {
    return std::exchange(Installed(), player);
}

bool ScanSoundsOn() {
    return AppSettings().readInteger(kSection, kKey, 1) != 0;
}

void SetScanSoundsOn(bool on) {
    AppSettings().writeInteger(kSection, kKey, on ? 1 : 0);
    SaveAppSettings();
}

} // namespace tessarel
