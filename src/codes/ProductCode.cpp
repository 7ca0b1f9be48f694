/*
 * Turns a scanned text into the code to store. NormalizeScan has no side effects: by length, mode
 * and a leading "90" it refuses the text as too short, takes it as is, or rewrites the element
 * string. A rewrite drops "90" and blanks, takes five characters as the prefix, and keeps what
 * follows "250". It then tries the site layout picked from the raw scan's start, then the "0O"
 * layout, then the CZ or generic layout, any of which may also fill in the manufacturer code.
 * NormalizeCode adds the beep and the scan log around it. UnitCodeRefusal separately refuses
 * package EANs and text with blanks.
 */
#include "codes/ProductCode.h"

#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/Prompter.h"
#include "base/TextTools.h"

#include <QFile>

namespace tessarel {

namespace {

// Scanners and users only ever add plain blanks around a code; tabs and other control
// characters are not blanks here and stay part of the text.
QString TrimBlanks(const QString& text) {
    // Only the space character is trimmed; tabs or control characters at either end stay.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

QString RemoveAll(QString text, QChar ch) {
    return text.remove(ch);
}

// Copy(t, i, n) on 1-based positions: up to n characters from position i.
QString Copy(const QString& text, int from, int count) {
    // Outside 1..size the result is empty; otherwise mid clips at the end, e.g. Copy("abc", 3, 5)
    // gives "c".
    if (from < 1 || from > text.size())
        return {};
    return text.mid(from - 1, count);
}

int Length(const QString& text) {
    return int(text.size());
}

// Shared by the layouts: prefix is fixed after the first cut, s is the text after "250" that
// layouts may shorten, and herstellercode is whatever a layout finds.
struct Work {
    QString prefix;
    QString s;
    QString herstellercode;
};

// Result of a site layout: accepted with a code, rejected, or not decided (hand over).
enum class Layout { Accept, Reject, Pass };

// Returns Pass rather than Reject when too little stands before "240", so the "0O" and generic
// layouts still get a chance.
Layout LayoutIT065(Work& w, QString& code) {
    const QString b = TextBefore(w.s, "240", 6);
    if (Length(b) > 5) {
        code = w.prefix + b;
        return Layout::Accept;
    }
    return Layout::Pass;
}

// The manufacturer code is taken only when Pos reports 9. A short code rejects the scan outright,
// and later layouts are then skipped.
Layout LayoutFR010(Work& w, QString& code) {
    const QString b = TextBefore(w.s, "240", 12);
    const QString a = TextAfter(w.s, "240", 12);
    if (Pos("10", a, 8) == 9)
        w.herstellercode = a.left(8);
    if (Length(b) > 10) {
        code = w.prefix + b;
        return Layout::Accept;
    }
    return Layout::Reject;
}

Layout LayoutFI001(Work& w, QString& code) {
    const QString b = TextBefore(w.s, "240", 22);
    const QString a = TextAfter(w.s, "240", 22);
    const int p = Pos("10", a, 6);
    if (p >= 7 && p <= 14)
        w.herstellercode = a.left(p - 1);
    const int q = LastPos("11", b, Length(b) - 6);
    if (q >= 14) {
        code = w.prefix + b.left(q - 1);
        return Layout::Accept;
    }
    return Layout::Reject;
}

// This site separates its fields with "#" and carries the article code in AI 91, so the
// fields are taken from the scan as typed rather than from the cleaned text.
Layout LayoutCH010(Work& w, const QString& scan, QString& code) {
    // A manufacturer code found here is still reported when the scan is rejected, because
    // NormalizeScan copies herstellercode in every case.
    const QString t = TextAfter(scan, "#91", 1);
    const QString u = TextBefore(t, "#250", 0, true);
    QString v = TextAfter(t, "#250", 0, true);
    if (!u.isEmpty())
        w.herstellercode = TextBefore(u, "#", 1);
    if (v.isEmpty())
        return Layout::Reject;
    v = TextBefore(v, "#", 1);
    if (v.isEmpty())
        return Layout::Reject;
    code = w.prefix + v;
    return Layout::Accept;
}

Layout LayoutZeroO(Work& w, QString& code) {
    if (!w.s.contains("0O"))
        return Layout::Pass;
    w.herstellercode = TextBefore(w.s, "0O", 1);
    code = w.prefix + TextAfter(w.s, "0O", 1);
    return Layout::Accept;
}

// One trailing-AI step of the CZ layout on the manufacturer code h, looking only at the
// part after its last "-"; returns the position of that "-". The count step ("30") only
// cuts when something stands before the AI.
int CzStep(QString& h, const QString& ai, bool countStep) {
    // The position returned by the last step that runs is what LayoutCZ later uses to look at the
    // tail of the code text.
    const int i = LastPos("-", h, 0);
    const QString t = Copy(h, i + 1, 255);
    if (Length(t) > 4 && (!countStep || LastPos(ai, t, 0) >= 2)) {
        if (Length(t) > 5 && Pos(ai, t, 4) > 0)
            h = TextBefore(h, ai, i + 4);
        else
            h = TextBefore(h, ai, i + 2);
    }
    return i;
}

void LayoutCZ(Work& w, bool withStep20, QString& code) {
    const QString& s = w.s;
    // When no "240" is found, h stays empty and the steps below work on an empty text.
    const int p = LastPos("240", s, Length(s) - 10);
    QString h = p > 0 ? s.mid(p - 1 + 3) : QString();

    CzStep(h, "30", true);
    int i = CzStep(h, "10", false);
    if (withStep20)
        i = CzStep(h, "20", false);

    QString c = TextBefore(s, "240", Length(s) - 10, true);
    const QString t = Copy(c, i + 1, 255);
    // When "20" is found at that place in the tail, the last four characters are cut off the code.
    if (Length(t) > 4 && LastPos("20", t, 0) == Length(t) - 3)
        c.chop(4);

    w.herstellercode = h;
    code = w.prefix + c;
}

// The manufacturer code behind the last "240" at or before `limit`, when long enough.
bool FindGenericHerstellercode(Work& w, int limit) {
    const int p = LastPos("240", w.s, limit);
    if (p <= 0)
        return false;
    // Takes up to 11 characters after "240", blank-trimmed, and needs at least 5 to count as a
    // code.
    const QString t = TrimBlanks(Copy(w.s, p + 3, 11));
    if (Length(t) < 5)
        return false;
    w.herstellercode = t;
    return true;
}

// Cuts s before the "240" at p when enough stands before it.
bool CutAt240(Work& w, int p) {
    // p - 1 is the number of characters before "240"; at least 7 are needed, e.g. p = 10 keeps 9
    // characters.
    if (p <= 0 || p - 1 < 7)
        return false;
    w.s = w.s.left(p - 1);
    return true;
}

void LayoutGeneric(Work& w, QString& code) {
    const int p = LastPos("240", w.s, Length(w.s) - 10);
    FindGenericHerstellercode(w, Length(w.s) - 10);
    if (CutAt240(w, p)) {
        // Batch, dates, variant or SSCC may follow the 16-character unique code.
        for (const char* ai : {"20", "17", "11", "10", "00"}) {
            // Each AI is checked in turn. Once one matches, s is 16 long, so the rest no longer
            // apply.
            if (Length(w.s) > 16 && QStringView(w.s).mid(16, 2) == QLatin1String(ai))
                w.s = w.s.left(16);
        }
    } else {
        // The fallback searches for the manufacturer code with ever smaller windows from the end
        // and stops at the first hit.
        for (int back : {10, 9, 8}) {
            if (FindGenericHerstellercode(w, Length(w.s) - back))
                break;
        }
        CutAt240(w, LastPos("240", w.s, Length(w.s) - 8));
    }
    code = w.prefix + RemoveAll(w.s, u'#');
}

} // namespace

NormalizedScan NormalizeScan(const QString& scan, int mode) {
    NormalizedScan r;
    r.code = scan;
    QString s = TrimBlanks(scan);
    if (s.isEmpty())
        return r;
    const int n = Length(s);
    // Examples: a 12-character text starting with "90" is too short, while one starting otherwise
    // passes the next test unchanged.
    if (n < 10 || (n < 15 && s.startsWith(u"90"))) {
        r.tooShort = true;
        return r;
    }
    // Here the accepted code is the raw scan, blanks included; only the next branch stores the
    // trimmed text.
    if (n <= 15 || mode != 1) {
        r.accepted = true;
        return r;
    }
    if (!s.startsWith(u"90")) {
        r.accepted = true;
        r.code = s;
        return r;
    }
    // Set from this point on, so the scan is logged even if it is later rejected.
    r.logScan = true;

    Work w;
    s = RemoveAll(TextAfter(s, "90", 1), u' ');
    w.prefix = s.left(5);
    s = TextAfter(s, w.prefix, 1);
    if (!s.contains(u"250")) {
        r.accepted = true;
        r.code = w.prefix + s;
        return r;
    }
    w.s = TextAfter(s, "250", 1);

    QString code;
    Layout decided = Layout::Pass;
    // The layout is chosen from the raw scan, so a scan with leading blanks matches none of these
    // and goes on to "0O" or the generic layout.
    if (scan.startsWith(u"90IT065"))
        decided = LayoutIT065(w, code);
    else if (scan.startsWith(u"90FR010"))
        decided = LayoutFR010(w, code);
    else if (scan.startsWith(u"90FI001"))
        decided = LayoutFI001(w, code);
    else if (scan.startsWith(u"90CH010"))
        decided = LayoutCH010(w, scan, code);

    // A Reject from a site layout is final; only Pass falls through.
    if (decided == Layout::Pass)
        decided = LayoutZeroO(w, code);
    if (decided == Layout::Pass) {
        if (scan.startsWith(u"90CZ010") && scan.contains(u'-'))
            LayoutCZ(w, true, code);
        else if (scan.startsWith(u"90CZ004") && scan.contains(u'-'))
            LayoutCZ(w, false, code);
        else
            LayoutGeneric(w, code);
        // The CZ and generic layouts always accept.
        decided = Layout::Accept;
    }

    r.herstellercode = w.herstellercode;
    r.accepted = decided == Layout::Accept;
    if (r.accepted)
        r.code = code;
    return r;
}

QString UnitCodeRefusal(const QString& code, int mode) {
    const QString t = code.trimmed();
    // An empty text is never taken as digits, so it is refused by neither rule.
    bool digits = !t.isEmpty();
    bool loose = false;
    for (const QChar c : t) {
        digits = digits && c >= u'0' && c <= u'9';
        loose = loose || c.isSpace() || c.category() == QChar::Other_Control;
    }
    const bool gtin =
        digits && (t.size() == 8 || t.size() == 12 || t.size() == 13 || t.size() == 14);
    // GTIN lengths are refused in every mode; a blank or control character inside the trimmed text
    // is refused only in mode 1.
    if (!gtin && !(mode == 1 && loose))
        return {};
    return QStringLiteral("%1 ist kein Produktcode einer Einheit (EAN der Verpackung?). Bitte "
                          "den DataMatrix-Code der Einheit scannen.")
        .arg(t);
}

void AppendScanLog(const QString& logFile, const QString& scan) {
    QFile file(logFile);
    const QByteArray line = scan.toUtf8() + "\r\n";
    // A failed open, a short write or a failed flush all throw with the file's own error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() ||
        !file.flush()) {
        throw TessarelError(QString("Scandatei konnte nicht geschrieben werden:\r%1\r\r%2")
                                .arg(logFile, file.errorString()));
    }
}

bool NormalizeCode(QString& aCode, QString& aHerstellercode, int aNormalizeCode, bool DoBeep,
                   bool DoSave) {
    const NormalizedScan r = NormalizeScan(aCode, aNormalizeCode);
    aHerstellercode = r.herstellercode;
    if (r.tooShort && DoBeep)
        CurrentPrompter().beep();
    if (r.logScan && DoSave) {
        // Checked only when the scan is to be logged; a missing data folder then fails the whole
        // call before anything is written.
        if (Paths().dataDir.isEmpty())
            throw TessarelError("Scandatei konnte nicht geschrieben werden:\r"
                                "Der Datenordner ist nicht festgelegt.");
        AppendScanLog(Paths().scanLogFile(), aCode);
    }
    // aCode changes only on acceptance, while aHerstellercode was already set above, even for a
    // rejected scan.
    if (r.accepted)
        aCode = r.code;
    return r.accepted;
}

} // namespace tessarel
