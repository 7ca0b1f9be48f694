#pragma once
// Small text routines on 1-based character positions, shared by code normalisation,
// the delivery-file reader and the editors.

#include <QString>
#include <QStringView>

namespace tessarel {

// text without the characters at both ends for which isTrimmed(QChar) holds.
template <class Pred> QStringView TrimIf(QStringView text, Pred isTrimmed) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isTrimmed(text[b]))
        ++b;
    while (e > b && isTrimmed(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

// First occurrence of sub in text that begins at position start or later; 0 when none.
int Pos(const QString& sub, const QString& text, int start = 1);
// Last occurrence of sub that begins at or before position limit (limit below 1 or
// beyond the text: the whole text); the match may run past limit, not past the end.
int LastPos(const QString& sub, const QString& text, int limit);
// The part of text before separator, found from offset on (fromEnd: its last occurrence
// at or before offset); the whole text when there is none.
QString TextBefore(const QString& text, const QString& separator, int offset = 1,
                   bool fromEnd = false);
// The part after that separator; empty when there is none.
QString TextAfter(const QString& text, const QString& separator, int offset = 1,
                  bool fromEnd = false);

// Field number index (from 0) of text split at every separator; empty when too few.
QString GetToken(int index, const QString& text, const QString& separator);
// Number text of a delivery file ("1.234,5", "0.0125", "2,5"); 0 when not a number.
double XMLStrToFloat(const QString& text);
QString PadLeftChar(const QString& text, int length, QChar ch);
QString PadRightChar(const QString& text, int length, QChar ch);
// Replaces every character not allowed in file names (0-31 and "*/:<>?\|) by replacement.
QString MakeFileNameSafe(const QString& text, bool lower, QChar replacement);
// Caption suffix of an editor by action: "", " (Import)", " (Export)", ...
QString ImportExportSuffix(int mode);

} // namespace tessarel
