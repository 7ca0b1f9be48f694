#pragma once
// The options dialog over a fresh data module, opened anew as often as a test needs, one at
// a time as the program has it.

#include "app/ui/OptionsDialog.h"
#include "support/DataModuleFixture.h"

#include <memory>

namespace tessarel::test {

class OptionsDialogTest : public DataModuleTest {
protected:
    void TearDown() override {
        dialog.reset();
        DataModuleTest::TearDown();
    }
    void open() {
        dialog.reset();
        dialog = std::make_unique<OptionsDialog>(*dm, tdsEinstellung);
        dialog->show();
    }
    std::unique_ptr<OptionsDialog> dialog;
};

} // namespace tessarel::test
