#pragma once
// Notes which sound a window chose for each scan; nothing plays in the tests.

#include "widgets/ScanSounds.h"

#include <vector>

namespace tessarel::test {

struct SoundLog : ScanSoundPlayer {
    SoundLog() : before(SetScanSoundPlayer(this)) {}
    ~SoundLog() override { SetScanSoundPlayer(before); }
    void play(ScanSound sound) override { sounds.push_back(sound); }
    ScanSoundPlayer* before;
    std::vector<ScanSound> sounds;
};

} // namespace tessarel::test
