/*
 * Keeps the report template files on disk in step with the built-in defaults held as Qt resources.
 * Defaults are found by name ignoring case, and contents are compared with carriage returns
 * removed, so line-end style never counts as a change. CheckTemplate classifies a file, and
 * InstallTemplates writes missing files and replaces former defaults. LoadTemplateForPrinting
 * reads a file for printing and falls back to the default where it can. RestoreTemplate backs up a
 * changed file before writing the default. ReadTemplateFile's null, empty and filled results let
 * every caller tell a missing file from a too-large one.
 */
#include "reports/TemplateFiles.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/SafeFile.h"

#include <QCryptographicHash>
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

// Every comparison and hash goes through this, so a file saved with CRLF line ends equals the same
// text with LF.
QByteArray WithoutCarriageReturns(QByteArray bytes) {
    bytes.replace("\r", "");
    return bytes;
}

// The defaults earlier versions wrote (SHA-256 of the text without CR). A file holding one
// was never changed by the user and gets today's default, so a corrected printout is not
// kept from him by a copy the program itself once made.
const struct {
    // Matched against the file name ignoring case.
    const char* fileName;
    // Must be lower-case hex, since it is compared byte for byte with the output of toHex().
    const char* sha256;
} kFormerDefaults[] = {
    {"Ausgabeschein.fr3", "906b92de8606dbaea6a9014837d5e2b869be25e02b0f1c116513a80b142cf454"},
    {"Ausgabeschein.fr3", "a7c4b1c4b485cd3815f4523352121928bc5edb1ff2144e6c6e78dad50642d87a"},
    {"Ausgabeschein.fr3", "e6c01d4bc6ef7f2b337a09d67625ca8a59cf49b3ad95c51626d4bc493572771b"},
    {"Ausgabeschein.fr3", "9c7201491eb2a2b891411fba10fe3fc3ff89bdb709df4429a49f67ea56a9c05b"},
    {"Ausgabeschein.fr3", "926dbaef06cc6aed2a2750117261d4a3e0330763c70ca71b44161da507a8c783"},
    {"Verbrauch.fr3", "b946613455f66e5419537a7f7b3a9193cefb662e050d9fe3e9c03497bf3ffcda"},
    {"Verbrauch.fr3", "04609f4c704132302e1e50dec084e2f76a9a158a98dc36ef16026683d23f0d69"},
    {"Verbrauch.fr3", "e49f22412191cd670abc8ec4320cd4b1830eac3ae60ab577e87bec93902a8b26"},
    {"Verbrauch.fr3", "a41aef8bd317ff5978cb53fe5f04d6709e6122fa065c67cfd4ff86fe507946bd"},
    {"Lagerausgang.fr3", "ab8c8eb3d59432e59ce6f1630b354a4ef803098c0f5871d0fbb25bcc044c91c9"},
    {"Lagerausgang.fr3", "182010ac2a91e30f5556d8e166e1355a813e4edba202660d72b0590b3f9fa5f5"},
    {"Lagereingang.fr3", "3ff1df345cf9131fb760e7d2334a438975775bdcb7d05322bb36a4f079f86888"},
    {"Lagereingang.fr3", "4a2d9b69cdeb7f373fd97b399dc1214afd7426e4039fcbc2b16fff1152ffe55c"},
    {"Lagereingang.fr3", "e4acd33061f0ee543e9ac644511cd146aff6cd807a577a2080ea92319d9991b5"},
    {"Lagerbestand.fr3", "4d20908dc895c02ec8ec2c634fd8fcb9d1defd9e1649fb91803ff4fc844d7f67"},
};

// A file may have several listed hashes; any matching pair of name and hash counts.
bool IsFormerDefault(const QString& fileName, const QByteArray& content) {
    const QByteArray hash =
        QCryptographicHash::hash(WithoutCarriageReturns(content), QCryptographicHash::Sha256)
            .toHex();
    for (const auto& former : kFormerDefaults)
        if (fileName.compare(QLatin1String(former.fileName), Qt::CaseInsensitive) == 0 &&
            hash == former.sha256)
            return true;
    return false;
}

// The file's content, or a null array when it does not exist; throws when it cannot be read.
QByteArray ReadTemplateFile(const QString& path, bool& tooLarge) {
    // Callers tell three results apart: a null array for a missing file, a non-null empty array
    // with tooLarge set, and the content.
    QFile file(path);
    tooLarge = false;
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw TessarelError(QString("Berichtsvorlage %1 kann nicht gelesen werden: %2")
                                .arg(path, file.errorString()));
    // The size is checked before anything is read, so an oversized file is never loaded into
    // memory.
    if (file.size() > kMaxTemplateBytes) {
        tooLarge = true;
        return QByteArray("", 0);
    }
    QByteArray content = file.readAll();
    // An empty file reads as a null array; making it non-null keeps it from being taken as
    // missing, so it goes on to be parsed.
    if (content.isNull())
        content = QByteArray("", 0);
    return content;
}

} // namespace

// The order here is the order InstallTemplates writes in, and the spelling is the one
// RestoreTemplate gives a file.
const QStringList& TemplateFileNames() {
    static const QStringList names{"Ausgabeschein.fr3", "Verbrauch.fr3",     "Lagerausgang.fr3",
                                   "Lagereingang.fr3",  "Lagerbestand.fr3",  "Verlauf.fr3",
                                   "Inventur.fr3",      "Verlustanzeige.fr3"};
    return names;
}

QByteArray DefaultTemplate(const QString& fileName) {
    // A function-local static, so the resources are registered once, on the first call.
    static const bool resources = InitReportResources();
    (void)resources;
    for (const QString& name : TemplateFileNames()) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) {
            QFile file(":/reports/" + name);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
    }
    // An unknown name, or a resource that cannot be opened, gives an empty array; callers take
    // isEmpty() as "no default".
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
    // Only the problem is used and the parsed template is dropped. A file counts as built-in only
    // when it parses without problem and matches today's default or a former one.
    ParseReportTemplate(content, status.problem);
    if (status.problem.kind == TemplateProblem::Broken)
        status.state = TemplateState::Broken;
    else if (status.problem.kind == TemplateProblem::Foreign)
        status.state = TemplateState::Foreign;
    else if (WithoutCarriageReturns(content) == WithoutCarriageReturns(DefaultTemplate(fileName)) ||
             IsFormerDefault(fileName, content))
        status.state = TemplateState::BuiltIn;
    else
        status.state = TemplateState::Customised;
    return status;
}

QStringList InstallTemplates(const QString& reportsDir) {
    QStringList written;
    QDir().mkpath(reportsDir);
    for (const QString& name : TemplateFileNames()) {
        const QString path = QDir(reportsDir).filePath(name);
        // An existing file is overwritten only when it is a former default. User changes,
        // too-large files and files equal to today's default are left alone, and a file that
        // cannot be read throws and stops the loop.
        if (QFileInfo::exists(path)) {
            bool tooLarge = false;
            const QByteArray content = ReadTemplateFile(path, tooLarge);
            if (tooLarge || !IsFormerDefault(name, content))
                continue;
        }
        ReplaceFileContent(path, DefaultTemplate(name));
        written << name;
    }
    return written;
}

LoadedTemplate LoadTemplateForPrinting(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Read first; an empty fallback means the name has no built-in default, which turns off every
    // fallback below.
    const QByteArray fallback = DefaultTemplate(name);
    LoadedTemplate loaded;
    TemplateProblem problem;
    bool tooLarge = false;
    QByteArray content = ReadTemplateFile(path, tooLarge);
    // Too large throws even when a default is at hand, unlike a missing or foreign file.
    if (tooLarge)
        throw TessarelError(TemplateProblemText(
            name, {TemplateProblem::Broken, 0, "Die Datei ist größer als 2 MB"}));
    if (content.isNull()) {
        if (fallback.isEmpty())
            throw TessarelError(QString("Berichtsvorlage %1 fehlt.").arg(path));
        // Failing to create the file only sets the note; printing goes on from the default either
        // way.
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
    if (!fallback.isEmpty() && IsFormerDefault(name, content)) {
        // Printed from today's default; the file follows when it can be written.
        content = fallback;
        try {
            ReplaceFileContent(path, fallback);
        } catch (const TessarelError&) {
        }
    }
    loaded.report = ParseReportTemplate(content, problem);
    // Only a foreign file falls back; a broken one, or a foreign one without a default, throws
    // below with its problem.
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
    // Gives the canonical spelling, e.g. "ausgabeschein.fr3" is restored as "Ausgabeschein.fr3".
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
        // Already the default: nothing is backed up or written, and the empty return says so.
        if (WithoutCarriageReturns(content) == WithoutCarriageReturns(fallback))
            return {};
        const QString stamp = CurrentClock().now().toString("yyyyMMdd-HHmmss");
        backup = path + ".bak-" + stamp;
        // Backups within the same second get a counter: path.bak-STAMP, then path.bak-STAMP-2, -3
        // and so on.
        for (int n = 2; QFileInfo::exists(backup); ++n)
            backup = path + ".bak-" + stamp + "-" + QString::number(n);
        // The user's work is safe on the disk before the default takes its place.
        ReplaceFileContent(backup, content);
    }
    ReplaceFileContent(path, fallback);
    // Empty when there was no file to back up.
    return backup;
}

} // namespace tessarel::report
