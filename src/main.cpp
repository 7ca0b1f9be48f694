// The desktop program: one running copy, data module, login, splash, main window.

#include "app/Startup.h"
#include "app/ui/LoginDialog.h"
#include "app/ui/MainForm.h"
#include "app/ui/QtPrompter.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/SplashForm.h"
#include "base/AppPaths.h"
#include "base/MessageDialog.h"
#include "db/TDM.h"
#include "export/ui/ExportDialogs.h"
#include "masterdata/ui/DatasetListing.h"
#include "reports/TemplateFiles.h"
#include "widgets/HelpWindow.h"
#include "widgets/KeyboardRules.h"
#include "widgets/PictureList.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

using namespace tessarel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Tessarel");
    app.setWindowIcon(ApplicationIcon());
    // Qt's own dialogs (file dialogs) speak German like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    InstallKeyboardRules(&app);

    // Before anything else: a second copy must not even write the settings file.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    // F1 in any window, the login and the main window included.
    HelpKey helpKey;
    app.installEventFilter(&helpKey);

    QtPrompter prompter;
    SetPrompter(&prompter);
    QPointer<QWidget> mainWindow;
    QObject::connect(&instance, &SingleInstance::activated, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            BringWindowToFront(modal);
        else if (mainWindow && mainWindow->isVisible())
            BringWindowToFront(mainWindow);
        else if (SplashForm* splash = CurrentSplash())
            BringWindowToFront(splash); // the main window is not shown before the splash ends
    });

    TFormDBDatasetListing::exportListing = [](QWidget* owner, TDM&, DBGrid& grid, tDatasetType kind,
                                              const QString& fileName) {
        ExportGrid(owner, grid, kind, fileName);
    };

    SetProcessFormats();
    if (!InitFolders(MissingLedger::Ask))
        return 1;

    int rc = 0;
    {
        TDM dm;
        try {
            dm.DataModuleCreate(app.arguments().mid(1));
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
            SetStartupFailed(true);
        }
        if (!StartupFailed() && DoLogin(dm)) {
            // A template folder that cannot be written is no reason not to start: printing
            // then uses the built-in copy and says so.
            try {
                report::InstallTemplates(Paths().reportsDir);
            } catch (const std::exception&) {
            }
            ShowSplash();
            for (int step : {10, 25, 30, 50})
                SplashProgress(step, 1000);
            TMainForm form(dm);
            mainWindow = &form;
            prompter.setMainWindow(&form);
            for (int step : {60, 75, 80, 100})
                SplashProgress(step, 1000);
            form.show();
            // Once the window stands, so the box has its owner on screen.
            QTimer::singleShot(0, &form, &TMainForm::warnOfExpiringPapers);
            rc = app.exec();
            prompter.setMainWindow(nullptr);
        }
        CloseSplash();
    }
    FinishFolders();
    SetPrompter(nullptr);
    return StartupFailed() ? 1 : rc;
}
