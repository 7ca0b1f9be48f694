#include "widgets/KeyboardRules.h"
#include "widgets/ScanSounds.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
// The windows' sounds go nowhere unless a test listens for them.
struct Silence : tessarel::ScanSoundPlayer {
    void play(tessarel::ScanSound) override {}
};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows are tested with the keyboard rules the program runs with.
    tessarel::InstallKeyboardRules(&app);
    Silence silence;
    tessarel::SetScanSoundPlayer(&silence);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
