/*
 * Implements the 1-based search helpers, field splitting, padding, file-name cleaning and the
 * delivery-file number parser. Pos and LastPos return 1-based positions with 0 for "not found".
 * TextBefore and TextAfter build on them through FindSeparator, turning a position p into the
 * 0-based cut p - 1.
 */
#include "base/TextTools.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace tessarel {

// An empty sub gives 0, and a start below 1 restarts the search at 1. Example: Pos("b", "abcb", 3)
// searches from index 2 and returns 4.
int Pos(const QString& sub, const QString& text, int start) {
    if (sub.isEmpty() || start < 1)
        return sub.isEmpty() ? 0 : Pos(sub, text, 1);
    if (start > text.size())
        return 0;
    const qsizetype at = text.indexOf(sub, start - 1);
    return at < 0 ? 0 : int(at) + 1;
}

// Walks backwards from limit and compares at each position, skipping positions whose match would
// run past the end of the text. Example: LastPos("ab", "abab", 4) skips p=4 (3+2 > 4) and returns
// 3.
int LastPos(const QString& sub, const QString& text, int limit) {
    if (sub.isEmpty())
        return 0;
    const int n = int(text.size());
    if (limit < 1 || limit > n)
        limit = n;
    if (limit < sub.size())
        return 0;
    for (int p = limit; p >= 1; --p) {
        if (p - 1 + sub.size() > n)
            continue;
        if (QStringView(text).mid(p - 1, sub.size()) == sub)
            return p;
    }
    return 0;
}

namespace {
int FindSeparator(const QString& text, const QString& separator, int offset, bool fromEnd) {
    return fromEnd ? LastPos(separator, text, offset) : Pos(separator, text, offset);
}
} // namespace

QString TextBefore(const QString& text, const QString& separator, int offset, bool fromEnd) {
    const int p = FindSeparator(text, separator, offset, fromEnd);
    return p > 0 ? text.left(p - 1) : text;
}

QString TextAfter(const QString& text, const QString& separator, int offset, bool fromEnd) {
    const int p = FindSeparator(text, separator, offset, fromEnd);
    // The rest starts at p - 1 plus the separator's length; with no match the result is empty,
    // whereas TextBefore then returns the whole text.
    return p > 0 ? text.mid(p - 1 + separator.size()) : QString();
}

QString GetToken(int index, const QString& text, const QString& separator) {
    if (index < 0)
        return {};
    // Without a separator the whole text is field 0, and every other index is empty.
    if (separator.isEmpty())
        return index == 0 ? text : QString();
    // split keeps empty fields, so for "a,,b" field 1 is empty and field 2 is "b".
    const QStringList fields = text.split(separator);
    return index < fields.size() ? fields[index] : QString();
}

double XMLStrToFloat(const QString& text) {
    // Delivery files write "1.234,5" as well as "0.0125": a point beside a comma groups
    // thousands, a point alone is the decimal mark.
    QString s = text;
    // Example: "1.234,5" loses its point and becomes "1234,5", while "0.0125" has no comma and
    // keeps its point, which is turned into a comma next. Only the first point is removed when a
    // comma is present.
    if (s.contains(u'.') && s.contains(u','))
        s.remove(s.indexOf(u'.'), 1);
    if (const qsizetype dot = s.indexOf(u'.'); dot >= 0)
        s[dot] = u',';
    s = s.trimmed();
    // Only a plain decimal number with a comma counts: no grouping, no "inf" or "nan".
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?$)"));
    if (!number.match(s).hasMatch())
        return 0;
    bool ok = false;
    const double value = s.replace(u',', u'.').toDouble(&ok);
    // An exponent too large for a double gives 0 rather than infinity.
    return ok && std::isfinite(value) ? value : 0;
}

QString PadLeftChar(const QString& text, int length, QChar ch) {
    // Text already at or beyond length comes back unchanged, not cut.
    return text.size() >= length ? text : QString(length - text.size(), ch) + text;
}

QString PadRightChar(const QString& text, int length, QChar ch) {
    return text.size() >= length ? text : text + QString(length - text.size(), ch);
}

QString MakeFileNameSafe(const QString& text, bool lower, QChar replacement) {
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString s = lower ? text.toLower() : text;
    // Characters below 32 and the listed ones are replaced one for one after any lowering, so the
    // length stays the same.
    for (QChar& c : s)
        if (c.unicode() < 32 || forbidden.contains(c))
            c = replacement;
    return s;
}

// Mode 0 and any value outside 1 to 4 give an empty suffix.
QString ImportExportSuffix(int mode) {
    switch (mode) {
    case 1:
        return QStringLiteral(" (Import)");
    case 2:
        return QStringLiteral(" (Export)");
    case 3:
        return QStringLiteral(" (XML-Import)");
    case 4:
        return QStringLiteral(" (XML-Export)");
    default:
        return {};
    }
}

} // namespace tessarel
