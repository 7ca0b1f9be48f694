/*
 * Handles the templates command: it takes its flags, restores one named template or all of them
 * into the reports folder, then prints the state of every template, one line each. Restores run
 * before the listing, so the listing shows the restored files. A failed restore ends the run with
 * 1. A failed check only marks that template broken. Usage errors give 2, --check with any broken
 * template gives 3, and everything else gives 0.
 */
#include "cli/TemplateCommands.h"

#include "base/AppPaths.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "reports/TemplateFiles.h"

namespace tessarel::cli {

namespace {

using report::TemplateState;

// Broken falls out of the switch; with a known line the text reads, for example, "fehlerhaft
// (Zeile 12: GRUND)", otherwise just the reason.
QString StateText(const report::TemplateStatus& status) {
    switch (status.state) {
    case TemplateState::BuiltIn:
        return "eingebaut";
    case TemplateState::Customised:
        return "angepasst";
    case TemplateState::Missing:
        return "fehlt";
    case TemplateState::Foreign:
        return "fremdes Format";
    case TemplateState::Broken:
        break;
    }
    return status.problem.line > 0 ? QString("fehlerhaft (Zeile %1: %2)")
                                         .arg(status.problem.line)
                                         .arg(status.problem.reason)
                                   : QString("fehlerhaft (%1)").arg(status.problem.reason);
}

// The template's file name for NAME with or without ".fr3", ignoring case; empty if none.
QString TemplateName(const QString& name) {
    // chopped(4) strips a four-character ending, so "X.fr3" matches both "x" and "X.FR3".
    for (const QString& known : report::TemplateFileNames()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0 ||
            known.chopped(4).compare(name, Qt::CaseInsensitive) == 0)
            return known;
    }
    return {};
}

} // namespace

int CmdTemplates(const QStringList& arguments) {
    QStringList args = arguments;
    const bool check = TakeFlag(args, "--check");
    const bool all = TakeFlag(args, "--restore-all");
    QString restore;
    const bool one = TakeOption(args, "--restore", restore);
    // Anything left after the three options is refused before any folder is touched.
    if (!args.isEmpty()) {
        PrintErr("Unbekanntes Argument: " + args.first());
        return 2;
    }
    if (one && all) {
        PrintErr("--restore und --restore-all schließen sich aus.");
        return 2;
    }
    QStringList toRestore;
    if (one) {
        const QString name = TemplateName(restore);
        if (name.isEmpty()) {
            PrintErr("Unbekannte Berichtsvorlage: " + restore);
            return 2;
        }
        toRestore << name;
    } else if (all) {
        toRestore = report::TemplateFileNames();
    }
    // Folders must be started before Paths().reportsDir is read.
    if (!StartFolders())
        return 1;
    const QString dir = Paths().reportsDir;
    for (const QString& name : toRestore) {
        try {
            const QString backup = report::RestoreTemplate(dir, name);
            PrintOut(name + ": wiederhergestellt");
            if (!backup.isEmpty())
                PrintOut("Sicherung: " + backup);
        } catch (const TessarelError& e) {
            PrintErr(ForTerminal(e.message()));
            return 1;
        }
    }
    bool broken = false;
    for (const QString& name : report::TemplateFileNames()) {
        try {
            const report::TemplateStatus status = report::CheckTemplate(dir, name);
            // Only the Broken state counts; missing or foreign templates never set the exit code
            // to 3.
            broken = broken || status.state == TemplateState::Broken;
            PrintOut(name + ": " + StateText(status));
        } catch (const TessarelError& e) {
            // An exception while checking counts as broken, like a Broken state.
            PrintOut(name + ": fehlerhaft (" + ForTerminal(e.message()) + ")");
            broken = true;
        }
    }
    return check && broken ? 3 : 0;
}

} // namespace tessarel::cli
