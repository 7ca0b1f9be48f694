#include "app/ui/BackupProgress.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;

namespace {

class BackupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.started(5);
        abort = window.findChild<QPushButton*>("btnAbbruch");
        ASSERT_NE(abort, nullptr);
    }
    TempDataFolder folder;
    ScriptedPrompter prompter;
    BackupProgress window{nullptr};
    QPushButton* abort = nullptr;
};

TEST_F(BackupWindow, ShowsItselfWithCaptionAndFileName) {
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Tessarel V4.26 - Backup");
    window.packing(2, "/daten/Prints/Lager/Bestand.pdf");
    EXPECT_EQ(window.findChild<QProgressBar*>("pbProgress")->value(), 2);
    EXPECT_TRUE(window.findChild<QLabel*>("lblFile")->toolTip().endsWith("Bestand.pdf"));
}

TEST_F(BackupWindow, AbortAnsweredNoGoesOn) {
    prompter.answer(mrNo);
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_EQ(prompter.lastText(), "Vorgang soll abgebrochen werden.\rSind Sie sicher?");
    EXPECT_FALSE(window.cancelled());
    EXPECT_TRUE(abort->isEnabled());
}

TEST_F(BackupWindow, AbortAnsweredYesStopsAndDisablesButton) {
    prompter.answer(mrYes);
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_TRUE(window.cancelled());
    EXPECT_FALSE(abort->isEnabled());
}

} // namespace
