/*
 * Converts between UTF-16 text and Windows-1252 bytes using a table for the 32 bytes 0x80..0x9F,
 * where this code page differs from Latin-1. Every other code up to 0xFF maps to itself.
 */
#include "export/Cp1252.h"

#include <QString>

namespace tessarel {

namespace {

// Characters of the bytes 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

int Cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // Codes 0x80..0x9F and above 0xFF reach this search. U+20AC is found at index 0 and gives byte
    // 0x80. A C1 control such as U+0081 matches nothing and gives -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c && c != 0)
            return 0x80 + i;
    return -1;
}

bool FitsCp1252(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && Cp1252Byte(c.unicode()) < 0)
            return false;
    return true;
}

void AppendCp1252(QByteArray& out, QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        const int b = Cp1252Byte(u);
        out.append(b < 0 ? '?' : char(b));
    }
}

QString FromCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // An undefined byte such as 0x81 becomes the character with that same code.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
            out += QChar(kHigh[b - 0x80]);
        else
            out += QChar(char16_t(b));
    }
    return out;
}

} // namespace tessarel
