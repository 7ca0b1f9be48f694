/*
 * Holds the per-column text limits and the checks that compare a text, as it would be stored,
 * against them.
 */
#include "masterdata/FieldLimits.h"

#include <QHash>

namespace tessarel {

int TextLimit(const QString& field) {
    // Built once, on the first call. The keys are upper case to match the upper-cased lookup
    // below, and unknown names give 0.
    static const QHash<QString, int> limits = {
        {"NAME", 60},
        {"STRASSE", 30},
        {"PLZ", 7},
        {"ORT", 30},
        {"LAND", 30},
        {"KENNUNG", 20},
        {"ERLAUBNIS", 30},
        {"ERLAUBNIS_AUSSTELLER", 60},
        {"AUSWEIS_NUMMER", 60},
        {"AUSWEIS_AUSSTELLER", 60},
        {"BEMERKUNG", 100},
        {"HERSTELLERCODE", 60},
        {"ARTIKEL", 60},
        {"MASSEINHEIT", 3},
        {"UNNUMMER", 10},
        {"RISIKOIDENTIFIKATION", 30},
    };
    return limits.value(field.toUpper(), 0);
}

int TextLength(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once: a character outside the Basic Multilingual Plane followed
        // by "a" is three UTF-16 units but length 2.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString TooLongText(const QString& field) {
    return QStringLiteral("höchstens %1 Zeichen").arg(TextLimit(field));
}

bool HasControlChars(const QString& text) {
    // Only C0 controls below 0x20 and DEL count; other Unicode control characters pass.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool IsMultiLineField(const QString& field) {
    return field.compare(QLatin1String("BEMERKUNG"), Qt::CaseInsensitive) == 0;
}

void CheckTextField(const QString& field, const QString& text, QList<FieldProblem>& problems) {
    // trimmed() strips whitespace at both ends, including line breaks and tabs, so only the stored
    // length and inner control characters are judged.
    const QString t = text.trimmed();
    const int limit = TextLimit(field);
    if (limit > 0 && TextLength(t) > limit)
        problems.append({field, QStringLiteral("%1 zu lang (%2)").arg(field, TooLongText(field))});
    QString rest = t;
    // Only CR and LF are allowed in the remark; a TAB there is still reported.
    if (IsMultiLineField(field))
        rest.remove(u'\r').remove(u'\n');
    if (HasControlChars(rest))
        problems.append({field, QStringLiteral("Steuerzeichen in %1").arg(field)});
}

} // namespace tessarel
