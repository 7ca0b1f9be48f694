#pragma once
// The template files in ReportsDir and their built-in defaults: a missing file is
// written from the default (a printout never comes from an empty template), a file the
// user changed is kept, and a restore keeps the user's file under a dated backup name.

#include "reports/ReportTemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessarel::report {

// "Ausgabeschein.fr3", "Verbrauch.fr3", "Lagerausgang.fr3", "Lagereingang.fr3",
// "Lagerbestand.fr3", "Verlauf.fr3" (the life of one unit), "Inventur.fr3" (the record of a
// stocktaking), "Verlustanzeige.fr3" (the draft loss report).
const QStringList& TemplateFileNames();
// The built-in default of a template file name (ignoring case); empty for other names.
QByteArray DefaultTemplate(const QString& fileName);

enum class TemplateState { BuiltIn, Customised, Missing, Broken, Foreign };

struct TemplateStatus {
    QString fileName;
    TemplateState state = TemplateState::Missing;
    TemplateProblem problem; // for Broken and Foreign
};

TemplateStatus CheckTemplate(const QString& reportsDir, const QString& fileName);

// Writes the default of every template that is missing in reportsDir or still holds the
// default of an earlier version (never replacing a file the user changed); the names
// written.
QStringList InstallTemplates(const QString& reportsDir);

// A template to print with, and a note for the user when it is not the file itself.
struct LoadedTemplate {
    ReportTemplate report;
    QString note;
};

// Reads `path` (a file in ReportsDir or one given by the user). A missing file of one of
// the template names is written from its default first, or the default is used as it is when
// the folder cannot be written; a file of another program's format is replaced by the
// default for this printout (with a note); a broken file throws TessarelError with its
// line and reason. The default of an earlier version is printed as today's default.
LoadedTemplate LoadTemplateForPrinting(const QString& path);

// Puts the default back. The user's file, when it differs from the default, is kept as
// "NAME.bak-yyyyMMdd-HHmmss" (today from the program's clock); returns that backup's path,
// empty when there was nothing to keep. Throws TessarelError when a file cannot be written.
QString RestoreTemplate(const QString& reportsDir, const QString& fileName);

} // namespace tessarel::report
