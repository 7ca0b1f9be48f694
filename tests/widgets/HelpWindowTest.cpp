// The manual: every page a window names and every link, picture and style sheet of the
// pages is in the resources; the help window opened over a modal dialog can be used there
// and stays when the dialog closes, and an open one goes along with a modal window.

#include "widgets/HelpWindow.h"

#include "support/TempDataFolder.h"
#include "widgets/PictureList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

QString PageText(const QString& page) {
    QFile f(":/help/" + page);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A link target ("seite.html#anker", "#anker", "bilder/bild.png") seen from page `from`.
void ExpectTarget(const QString& target, const QString& from) {
    const qsizetype hash = target.indexOf('#');
    const QString file = hash < 0 ? target : target.left(hash);
    const QString page = file.isEmpty() ? from : file;
    ASSERT_TRUE(QFile::exists(":/help/" + page))
        << from.toStdString() << " -> " << target.toStdString();
    if (hash >= 0) {
        EXPECT_TRUE(PageText(page).contains("name=\"" + target.mid(hash + 1) + "\""))
            << from.toStdString() << " -> " << target.toStdString();
    }
}

TEST(HelpPages, EveryPageOfTheMapAndEveryLinkPictureAndStyleSheetExists) {
    EnsureResources();
    const QStringList pages = QDir(":/help").entryList({"*.html"}, QDir::Files);
    ASSERT_GT(pages.size(), 20);
    for (const HelpPageEntry& e : HelpPageMap())
        ExpectTarget(QString::fromLatin1(e.page), QString::fromLatin1("(map)"));
    ExpectTarget(QString::fromLatin1(kHelpOverview), QString::fromLatin1("(overview)"));

    static const QRegularExpression reference(R"re((?:href|src)="([^"]*)")re");
    QStringList shownPictures;
    const QString overview = PageText(kHelpOverview);
    for (const QString& page : pages) {
        const QString text = PageText(page);
        EXPECT_TRUE(text.contains("<title>")) << page.toStdString();
        for (const QRegularExpressionMatch& m : reference.globalMatch(text)) {
            const QString target = m.captured(1);
            if (target.startsWith("http") || target.startsWith("mailto:"))
                continue;
            ExpectTarget(target, page);
            if (target.startsWith("bilder/"))
                shownPictures << target;
        }
        // The table of contents leads to every page.
        if (page != kHelpOverview) {
            EXPECT_TRUE(overview.contains("href=\"" + page)) << page.toStdString();
        }
    }
    for (const QString& picture : QDir(":/help/bilder").entryList(QDir::Files))
        EXPECT_TRUE(shownPictures.contains("bilder/" + picture)) << picture.toStdString();
}

class HelpWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->installEventFilter(&key);
        outer.setObjectName("MainForm");
        outer.show();
    }
    void TearDown() override {
        if (THelpWindow* help = THelpWindow::current())
            delete help;
    }
    static void click(THelpWindow* help, const char* button) {
        QTest::mouseClick(help->findChild<QToolButton*>(button), Qt::LeftButton);
    }

    test::TempDataFolder folder; // the help window keeps its place in the settings file
    HelpKey key;
    QWidget outer;
};

TEST_F(HelpWindowFixture, F1InAModalDialogOpensAHelpWindowUsableThereThatStaysAfterwards) {
    QDialog dialog(&outer);
    dialog.setObjectName("FormDBSearch");
    auto* edit = new QLineEdit(&dialog);
    QPointer<THelpWindow> help;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(edit, Qt::Key_F1);
        help = THelpWindow::current();
        ASSERT_TRUE(help);
        EXPECT_EQ(help->parentWidget(), &dialog);
        EXPECT_EQ(help->currentPage(), "suchen.html");
        EXPECT_TRUE(help->windowTitle().startsWith("Suchen")) << help->windowTitle().toStdString();
        // Clicks reach it although the dialog is modal: it belongs to the dialog.
        click(help, "btnOverview");
        EXPECT_EQ(help->currentPage(), "index.html");
        click(help, "btnBack");
        EXPECT_EQ(help->currentPage(), "suchen.html");
        EXPECT_TRUE(help->findChild<QToolButton*>("btnForward")->isEnabled());
        dialog.accept();
    });
    dialog.exec();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->parentWidget(), &outer);
    EXPECT_TRUE(help->isVisible());

    // F1 again: the same window, on the page of the window now worked in.
    QTest::keyClick(&outer, Qt::Key_F1);
    EXPECT_EQ(THelpWindow::current(), help.data());
    EXPECT_EQ(help->currentPage(), "hauptfenster.html");
    // F1 in the help window itself leads to the overview.
    QTest::keyClick(help->browser(), Qt::Key_F1);
    EXPECT_EQ(help->currentPage(), "index.html");

    help->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(help);
}

TEST_F(HelpWindowFixture, AnOpenHelpWindowGoesAlongWithAModalWindowOfItsOwnPage) {
    THelpWindow* help = ShowHelp(&outer, "hauptfenster.html");
    QDialog columns(&outer);
    columns.setObjectName("FormDBColumn");
    QDialog box(&columns);
    box.setObjectName("MessageBoxDialog");
    QWidget* ownerInColumns = nullptr;
    QWidget* ownerInBox = nullptr;
    QTimer::singleShot(0, &columns, [&] {
        QTimer::singleShot(0, &columns, [&] {
            ownerInColumns = help->parentWidget();
            QTimer::singleShot(0, &box, [&] {
                QTimer::singleShot(0, &box, [&] {
                    ownerInBox = help->parentWidget();
                    box.accept();
                });
            });
            box.exec();
            columns.accept();
        });
    });
    columns.exec();
    EXPECT_EQ(ownerInColumns, &columns);
    // A message box has no page of its own: the help window stays where it is.
    EXPECT_EQ(ownerInBox, &columns);
    EXPECT_EQ(help->parentWidget(), &outer);
    EXPECT_EQ(help->currentPage(), "hauptfenster.html");
    EXPECT_TRUE(help->isVisible());
}

} // namespace
