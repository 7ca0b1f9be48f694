#pragma once
// A fresh data folder with a created data module, a scripted Prompter and a fixed clock
// (2026-12-13 10:00); everything is removed afterwards.

#include "base/Clock.h"
#include "db/TDM.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessarel::test {

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock);
        dm = std::make_unique<TDM>();
        dm->DataModuleCreate();
    }
    void TearDown() override {
        dm.reset();
        SetClock(nullptr);
    }
    // Closes and creates the data module again, as a program restart would.
    void Restart(const QStringList& arguments = {}) {
        dm.reset();
        dm = std::make_unique<TDM>();
        dm->DataModuleCreate(arguments);
    }

    TempDataFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    std::unique_ptr<TDM> dm;
};

} // namespace tessarel::test
