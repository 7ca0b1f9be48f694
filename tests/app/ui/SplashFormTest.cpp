/*
 * Checks the window that SplashForm shows at start and as the about box. ShowSplash keeps a single
 * non-modal, frameless, always-on-top instance with a 0 to 100 bar, reachable through
 * CurrentSplash until CloseSplash frees it. ShowAbout shows it modally with an Ok button instead
 * of the bar and leaves CurrentSplash null. ExpectTexts checks the labels that both uses share.
 */
#include "DialogDriver.h"

#include "app/ui/SplashForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

void ExpectTexts(const QWidget* window) {
    EXPECT_EQ(window->findChild<QLabel*>("lblProductName")->text(), "Tessarel");
    EXPECT_EQ(window->findChild<QLabel*>("lblVersion")->text(), "Version 4.26.534");
    EXPECT_EQ(window->findChild<QLabel*>("lblDatabase")->text(),
              "Datenbankversion 9\nSQLite 3 eingebettet\nverschlüsselt");
}

TEST(Splash, CountsWithoutBlockingAndIsFreedAtTheEnd) {
    ShowSplash();
    SplashForm* splash = CurrentSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->isModal());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    ExpectTexts(splash);
    EXPECT_TRUE(splash->progressBar()->isVisible());
    EXPECT_EQ(splash->progressBar()->value(), 0);
    EXPECT_EQ(splash->progressBar()->maximum(), 100);
    EXPECT_FALSE(splash->okButton()->isVisible());

    SplashProgress(25, 0);
    EXPECT_EQ(splash->progressBar()->value(), 25);
    // A second ShowSplash reuses the open instance and sets its bar back to 0.
    ShowSplash(); // the one instance again, back at 0
    EXPECT_EQ(CurrentSplash(), splash);
    EXPECT_EQ(splash->progressBar()->value(), 0);

    CloseSplash();
    EXPECT_EQ(CurrentSplash(), nullptr);
    // A second CloseSplash with nothing open must do no harm.
    CloseSplash(); // nothing left to close
}

TEST(Splash, EscapeDoesNotCloseItWhileTheBarCounts) {
    ShowSplash();
    SplashForm* splash = CurrentSplash();
    ASSERT_NE(splash, nullptr);
    // The splash ignores Escape: it stays open and stays the current splash.
    QTest::keyClick(splash, Qt::Key_Escape);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(CurrentSplash(), splash);
    CloseSplash();
}

TEST(About, EscapeClosesIt) {
    QObject context;
    bool seen = false;
    // The handler is set up first because ShowAbout blocks until the window closes.
    test::WhenModal<SplashForm>(
        &context, [](SplashForm* about) { QTest::keyClick(about, Qt::Key_Escape); }, &seen);
    ShowAbout(); // returns only once closed
    EXPECT_TRUE(seen);
}

TEST(About, ShowsTheOkButtonInsteadOfTheBarAndClosesWithIt) {
    QObject context;
    bool seen = false;
    bool barHidden = false;
    test::WhenModal<SplashForm>(
        &context,
        [&](SplashForm* about) {
            ExpectTexts(about);
            barHidden = !about->progressBar()->isVisible();
            EXPECT_TRUE(about->okButton()->isVisible());
            EXPECT_TRUE(about->okButton()->isDefault());
            // a button, not a bar across the window
            EXPECT_LT(about->okButton()->width(), about->width() / 3);
            EXPECT_GT(about->okButton()->x(), about->width() / 2);
            QTest::mouseClick(about->okButton(), Qt::LeftButton);
        },
        &seen);
    ShowAbout();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(barHidden);
    EXPECT_EQ(CurrentSplash(), nullptr); // the about window is no splash
}

} // namespace
