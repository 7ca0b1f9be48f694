#pragma once
// The manual inside the program: German pages compiled into the resources (":/help/"), a
// page for each window and each task, shown in a window of its own with back, forward and
// the overview. F1 opens the page of the window it is pressed in. While a modal window is
// open the help window belongs to it (a window outside the modal one could not be used);
// when that window closes, the help window moves on to the one below.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QTextBrowser;
class QToolButton;

namespace tessarel {

// The overview with the table of contents.
inline constexpr const char* kHelpOverview = "index.html";

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* owner);

    // Shows a page of the help folder, with an anchor where given ("lagerliste.html#ausgang").
    void showPage(const QString& page);
    // The page shown, as showPage takes it.
    QString currentPage() const;
    QTextBrowser* browser() const { return browser_; }

    // Moves under owner (same place and size, same page) unless it is there already.
    void adopt(QWidget* owner);

    // The open help window, if any.
    static THelpWindow* current();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();

    QTextBrowser* browser_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
};

// One entry of the map from windows to pages: the window's objectName, the start of its
// title where one window serves several kinds (empty: any title), and the page.
struct HelpPageEntry {
    const char* window;
    const char* title;
    const char* page;
};
const std::vector<HelpPageEntry>& HelpPageMap();

// The page of the window that widget lies in; a window without a page of its own (a
// message box, a file dialog) gives the page of the window it was opened over, and the
// overview where there is none.
QString HelpPageFor(const QWidget* widget);

// Opens the help window on page (or brings it to the front) for a user working in `from`.
THelpWindow* ShowHelp(QWidget* from, const QString& page);

// F1 anywhere in the program: the desktop program installs one on the application. It also
// lets the help window follow a modal window that opens, so it can still be used.
class HelpKey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessarel
