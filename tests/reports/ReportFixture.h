#pragma once
// Small in-memory inputs for report tests: variables, rows and pictures from plain values,
// and the text of a PDF through pdftotext.

#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vector>

namespace tessarel::test {

class MapVariables : public report::VariableSource {
public:
    QHash<QString, QVariant> values; // keys in upper case
    bool variable(const QString& name, QVariant& value) const override {
        auto it = values.constFind(name.toUpper());
        if (it == values.constEnd())
            return false;
        value = *it;
        return true;
    }
};

class TableRows : public report::RowSource {
public:
    QStringList fields; // upper case
    std::vector<std::vector<QVariant>> rows;
    qsizetype rowCount() const override { return qsizetype(rows.size()); }
    QVariant value(qsizetype row, const QString& field) const override {
        const qsizetype c = fields.indexOf(field.toUpper());
        return c < 0 ? QVariant() : rows[size_t(row)][size_t(c)];
    }
    void add(std::vector<QVariant> row) { rows.push_back(std::move(row)); }
};

class NamedPictures : public report::PictureSource {
public:
    QHash<QString, QImage> images;
    QImage picture(const QString& name) const override { return images.value(name); }
};

// Parses a template that must be valid.
inline report::ReportTemplate ParseOk(const QByteArray& xml) {
    report::TemplateProblem problem;
    report::ReportTemplate t = report::ParseReportTemplate(xml, problem);
    EXPECT_EQ(problem.kind, report::TemplateProblem::None)
        << "line " << problem.line << ": " << problem.reason.toStdString();
    return t;
}

// A template with the given bands inside the usual frame (A4 portrait, 10 mm margins).
inline QByteArray TemplateWith(const QByteArray& bands, const QByteArray& page = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tessarel-report version=\"1\">\n" +
           (page.isEmpty() ? QByteArray("<page size=\"A4\" margins=\"10 10 10 10\"/>\n") : page) +
           "<font family=\"Liberation Sans\" size=\"9\"/>\n" + bands + "</tessarel-report>\n";
}

// Output of a poppler tool run on a file; empty with a test failure when it cannot run.
inline QString PopplerOutput(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed (is poppler-utils installed?)";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString PdfText(const QString& pdf) {
    return PopplerOutput("pdftotext", {"-layout", pdf, "-"});
}

} // namespace tessarel::test
