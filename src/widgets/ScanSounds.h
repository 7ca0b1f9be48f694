#pragma once
// The two sounds of a scanning window, so that a storekeeper who does not look at the screen
// hears whether a scan was stored or refused: a high short tone and a low double tone, our
// own WAV files played through Qt Multimedia. Without an audio output the system beep
// stands in (once for stored, twice for refused); the setting "ScanSounds" in the settings
// file turns both off.

namespace tessarel {

enum class ScanSound { Stored, Refused };

// What plays a sound; the program's own player, or a test's.
class ScanSoundPlayer {
public:
    virtual ~ScanSoundPlayer() = default;
    virtual void play(ScanSound sound) = 0;
};

// Plays the sound unless the setting turns sounds off.
void PlayScanSound(ScanSound sound);

// The player sounds go to; nullptr returns to the program's own. Returns the one set
// before (nullptr for the program's own).
ScanSoundPlayer* SetScanSoundPlayer(ScanSoundPlayer* player);

// [Settings] ScanSounds in the settings file, on unless set to 0.
bool ScanSoundsOn();
void SetScanSoundsOn(bool on);

} // namespace tessarel
