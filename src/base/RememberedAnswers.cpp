#include "base/RememberedAnswers.h"

#include "base/AppPaths.h"
#include "base/IniFile.h"
#include "base/MessageDialog.h"

#include <QFile>

// messages.ini is opened, read or written and closed on every access; the file is small
// and the user may delete it between two questions.

namespace tessarel {

namespace {

const QString kSection = QStringLiteral("ModalResults");

QString BoxKey(int number) {
    return QStringLiteral("Box%1").arg(number);
}

// Before the folder values are set there is no messages.ini.
QString MessagesFile() {
    return Paths().programDataDir.isEmpty() ? QString() : Paths().messagesFile();
}

} // namespace

bool ReadRememberedAnswer(int number, int& result) {
    const QString file = MessagesFile();
    if (file.isEmpty())
        return true;
    const int stored = IniFile(file).readInteger(kSection, BoxKey(number), -1);
    // Only OK and Yes are ever stored; anything else (a hand-edited file) means "ask".
    if (stored != mrOk && stored != mrYes)
        return true;
    result = stored;
    return false;
}

void WriteRememberedAnswer(int number, int result) {
    const QString file = MessagesFile();
    if (file.isEmpty())
        return;
    IniFile ini;
    ini.setPath(file);
    if (!ini.load())
        return;
    if (result == mrNone)
        ini.deleteKey(kSection, BoxKey(number));
    else
        ini.writeInteger(kSection, BoxKey(number), result);
    ini.save();
}

void ForgetRememberedAnswers() {
    const QString file = MessagesFile();
    if (!file.isEmpty())
        QFile::remove(file);
    ShowMessageBox("Information", "Alle Fragen werden wieder gestellt.", 0, mtInformation);
}

} // namespace tessarel
