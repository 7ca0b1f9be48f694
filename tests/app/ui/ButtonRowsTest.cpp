// Every window of the shell: buttons keep the platform's gap between them and each one
// has an Alt letter of its own.
#include "app/ui/LoginDialog.h"
#include "app/ui/MainForm.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/QtPrompter.h"
#include "app/ui/SplashForm.h"
#include "support/DataModuleFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <map>

using namespace tessarel;

namespace {

using WindowFactory = std::function<std::unique_ptr<QWidget>(TDM&)>;

// One window to check: how to build it, and whether it has at least one pair of buttons side by
// side.
struct WindowCase {
    const char* name;
    WindowFactory make;
    bool buttonsSideBySide = true;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

// A message box from a fixed question request; remember turns on showRememberBox, and any control
// that adds is checked like the buttons.
std::unique_ptr<QWidget> Box(DialogButtons buttons, bool remember) {
    DialogRequest request;
    request.caption = "Bestätigung";
    request.heading = "Datensicherung";
    request.body = "Wollen Sie nun eine Sicherung durchführen?";
    request.buttons = buttons;
    request.type = mtQuestion;
    request.showRememberBox = remember;
    return std::make_unique<MessageBoxDialog>(request, nullptr);
}

// The OK box and the About window have no two buttons in a row, so buttonsSideBySide is false for
// them; About hides its progress bar first.
const WindowCase kWindows[] = {
    {"MainWindow", [](TDM& dm) { return std::make_unique<TMainForm>(dm); }},
    {"Options", [](TDM& dm) { return std::make_unique<OptionsDialog>(dm, tdsEinstellung); }},
    {"Login", [](TDM& dm) { return std::make_unique<LoginDialog>(dm); }},
    {"YesNoBox", [](TDM&) { return Box(DialogButtons::YesNo, true); }},
    {"OkBox", [](TDM&) { return Box(DialogButtons::Ok, false); }, false},
    {"About",
     [](TDM&) {
         auto about = std::make_unique<SplashForm>();
         about->progressBar()->hide();
         return about;
     },
     false},
};

class Buttons : public test::DataModuleTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    // The window is dropped before the data module it was built on.
    void TearDown() override {
        window.reset();
        DataModuleTest::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

TEST_P(Buttons, EachHasItsOwnAltLetter) {
    window = GetParam().make(*dm);
    std::map<QString, QString> owner; // Alt letter -> button
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Buttons without text have no letter to check.
        if (b->text().isEmpty())
            continue;
        // mnemonic gives the Alt key of the &-marked letter, e.g. "&Ja" gives Alt+J.
        const QString letter = QKeySequence::mnemonic(b->text()).toString();
        EXPECT_FALSE(letter.isEmpty())
            << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
        if (letter.isEmpty())
            continue;
        // emplace fails for a letter already taken, and at then names the first owner for the
        // message.
        const auto [at, fresh] = owner.emplace(letter, b->objectName());
        EXPECT_TRUE(fresh) << letter.toStdString() << ": " << at->second.toStdString() << " and "
                           << b->objectName().toStdString();
    }
    EXPECT_FALSE(owner.empty());
}

TEST_P(Buttons, NeighboursInARowDoNotTouch) {
    window = GetParam().make(*dm);
    // Shown so that the layouts have placed the buttons.
    window->show();
    int gap =
        window->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, window.get());
    // A zero or negative metric is raised to 1 so that touching buttons still fail.
    gap = std::max(gap, 1);
    // Buttons side by side: same top edge, ordered by their left edge.
    std::map<int, std::map<int, QRect>> rows;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window.get()))
            continue;
        // Window coordinates, so buttons in nested layouts are compared alike.
        const QRect r(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        rows[r.top()][r.left()] = r;
    }
    int pairs = 0;
    for (const auto& [top, row] : rows) {
        const QRect* left = nullptr;
        for (const auto& [x, r] : row) {
            if (left) {
                // QRect::right() is left + width - 1, so the free pixels between two buttons are
                // r.left() - left->right() - 1. For buttons at x 10 width 80 and at x 96 that is
                // 96 - 89 - 1 = 6.
                EXPECT_GE(r.left() - left->right() - 1, gap) << "row at " << top << ", x " << x;
                ++pairs;
            }
            left = &r;
        }
    }
    // A window with side-by-side buttons must yield a pair; one without must yield none.
    EXPECT_EQ(pairs > 0, GetParam().buttonsSideBySide);
}

INSTANTIATE_TEST_SUITE_P(Windows, Buttons, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
