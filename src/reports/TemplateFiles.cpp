#include "reports/TemplateFiles.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Resources of a static library are only linked in when something names them; the macro
// declares its function in the namespace it is used in, so this stays outside ours.
static bool InitReportResources() {
    Q_INIT_RESOURCE(reports);
    return true;
}

namespace tessarel::report {

namespace {

QByteArray WithoutCarriageReturns(QByteArray bytes) {
    bytes.replace("\r", "");
    return bytes;
}

// The file's content, or a null array when it does not exist; throws when it cannot be read.
QByteArray ReadTemplateFile(const QString& path, bool& tooLarge) {
    QFile file(path);
    tooLarge = false;
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw TessarelError(QString("Berichtsvorlage %1 kann nicht gelesen werden: %2")
                                .arg(path, file.errorString()));
    if (file.size() > kMaxTemplateBytes) {
        tooLarge = true;
        return QByteArray("", 0);
    }
    QByteArray content = file.readAll();
    if (content.isNull())
        content = QByteArray("", 0);
    return content;
}

} // namespace

const QStringList& TemplateFileNames() {
    static const QStringList names{"Ausgabeschein.fr3", "Verbrauch.fr3", "Lagerausgang.fr3",
                                   "Lagereingang.fr3", "Lagerbestand.fr3", "Verlauf.fr3"};
    return names;
}

QByteArray DefaultTemplate(const QString& fileName) {
    static const bool resources = InitReportResources();
    (void)resources;
    for (const QString& name : TemplateFileNames()) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) {
            QFile file(":/reports/" + name);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
    }
    return {};
}

TemplateStatus CheckTemplate(const QString& reportsDir, const QString& fileName) {
    TemplateStatus status;
    status.fileName = fileName;
    bool tooLarge = false;
    const QByteArray content = ReadTemplateFile(QDir(reportsDir).filePath(fileName), tooLarge);
    if (content.isNull()) {
        status.state = TemplateState::Missing;
        return status;
    }
    if (tooLarge) {
        status.state = TemplateState::Broken;
        status.problem = {TemplateProblem::Broken, 0, "Die Datei ist größer als 2 MB"};
        return status;
    }
    ParseReportTemplate(content, status.problem);
    if (status.problem.kind == TemplateProblem::Broken)
        status.state = TemplateState::Broken;
    else if (status.problem.kind == TemplateProblem::Foreign)
        status.state = TemplateState::Foreign;
    else if (WithoutCarriageReturns(content) == WithoutCarriageReturns(DefaultTemplate(fileName)))
        status.state = TemplateState::BuiltIn;
    else
        status.state = TemplateState::Customised;
    return status;
}

QStringList InstallMissingTemplates(const QString& reportsDir) {
    QStringList written;
    QDir().mkpath(reportsDir);
    for (const QString& name : TemplateFileNames()) {
        const QString path = QDir(reportsDir).filePath(name);
        if (QFileInfo::exists(path))
            continue;
        ReplaceFileContent(path, DefaultTemplate(name));
        written << name;
    }
    return written;
}

LoadedTemplate LoadTemplateForPrinting(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const QByteArray fallback = DefaultTemplate(name);
    LoadedTemplate loaded;
    TemplateProblem problem;
    bool tooLarge = false;
    QByteArray content = ReadTemplateFile(path, tooLarge);
    if (tooLarge)
        throw TessarelError(TemplateProblemText(
            name, {TemplateProblem::Broken, 0, "Die Datei ist größer als 2 MB"}));
    if (content.isNull()) {
        if (fallback.isEmpty())
            throw TessarelError(QString("Berichtsvorlage %1 fehlt.").arg(path));
        try {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ReplaceFileContent(path, fallback);
        } catch (const TessarelError& e) {
            loaded.note = QString("Berichtsvorlage %1 fehlt und konnte nicht angelegt werden; "
                                  "die eingebaute Vorlage wird verwendet.")
                              .arg(name);
        }
        content = fallback;
    }
    loaded.report = ParseReportTemplate(content, problem);
    if (problem.kind == TemplateProblem::Foreign && !fallback.isEmpty()) {
        loaded.note = QString("Berichtsvorlage %1 hat ein fremdes Format; die eingebaute "
                              "Vorlage wird verwendet.")
                          .arg(name);
        loaded.report = ParseReportTemplate(fallback, problem);
    }
    if (problem.kind != TemplateProblem::None)
        throw TessarelError(TemplateProblemText(name, problem));
    return loaded;
}

QString RestoreTemplate(const QString& reportsDir, const QString& fileName) {
    const QByteArray fallback = DefaultTemplate(fileName);
    if (fallback.isEmpty())
        throw TessarelError(QString("Unbekannte Berichtsvorlage: %1").arg(fileName));
    QString name = fileName;
    for (const QString& known : TemplateFileNames()) {
        if (known.compare(fileName, Qt::CaseInsensitive) == 0)
            name = known;
    }
    QDir().mkpath(reportsDir);
    const QString path = QDir(reportsDir).filePath(name);
    QString backup;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw TessarelError(QString("Berichtsvorlage %1 kann nicht gelesen werden: %2")
                                    .arg(path, current.errorString()));
        const QByteArray content = current.readAll();
        current.close();
        if (WithoutCarriageReturns(content) == WithoutCarriageReturns(fallback))
            return {};
        const QString stamp = CurrentClock().now().toString("yyyyMMdd-HHmmss");
        backup = path + ".bak-" + stamp;
        for (int n = 2; QFileInfo::exists(backup); ++n)
            backup = path + ".bak-" + stamp + "-" + QString::number(n);
        // The user's work is safe on the disk before the default takes its place.
        ReplaceFileContent(backup, content);
    }
    ReplaceFileContent(path, fallback);
    return backup;
}

} // namespace tessarel::report
