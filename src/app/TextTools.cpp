/*
 * Locates and splits text by 1-based positions, with 0 for "not found". Pos searches forward from
 * `start`, and any start below 1 counts as 1. LastPos searches backward for a match that begins at
 * or before `limit`. TextBefore and TextAfter both cut at the separator found by one of these two
 * searches.
 */
#include "app/TextTools.h"

namespace tessarel {

// An empty `sub` gives 0. Example: Pos("b", "abc", 1) runs indexOf from index 0, finds index 1 and
// returns 2.
int Pos(const QString& sub, const QString& text, int start) {
    if (sub.isEmpty() || start < 1)
        return sub.isEmpty() ? 0 : Pos(sub, text, 1);
    if (start > text.size())
        return 0;
    const qsizetype at = text.indexOf(sub, start - 1);
    return at < 0 ? 0 : int(at) + 1;
}

int LastPos(const QString& sub, const QString& text, int limit) {
    if (sub.isEmpty())
        return 0;
    const int n = int(text.size());
    // A limit outside 1..n means the whole text. Example: LastPos("a", "aba", 0) sets limit to 3,
    // and p=3 matches, so the result is 3.
    if (limit < 1 || limit > n)
        limit = n;
    if (limit < sub.size())
        return 0;
    for (int p = limit; p >= 1; --p) {
        // A match starting at p has to fit inside the text; starts too close to the end are
        // skipped.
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
    // When no separator is found, the whole text comes back.
    return p > 0 ? text.left(p - 1) : text;
}

QString TextAfter(const QString& text, const QString& separator, int offset, bool fromEnd) {
    const int p = FindSeparator(text, separator, offset, fromEnd);
    // When no separator is found, the result is empty; otherwise it is everything after the
    // separator's last character.
    return p > 0 ? text.mid(p - 1 + separator.size()) : QString();
}

} // namespace tessarel
