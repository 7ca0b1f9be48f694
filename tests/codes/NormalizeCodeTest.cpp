/*
 * Checks NormalizeCode, the in-place form of scan normalisation. It replaces the scanned text,
 * sets the manufacturer code through a reference, beeps through the prompter when asked and
 * appends the raw scan to the scan log. Each test runs in its own temporary data folder with a
 * scripted prompter that counts beeps. The log is read back byte for byte to check both what was
 * appended and whether the file was created at all.
 */
#include "base/AppPaths.h"
#include "base/Error.h"
#include "codes/ProductCode.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// A complete scan reused by several tests; the first test checks its short form and its
// manufacturer code.
const QString kFullScan = "90DE0332508000196207005326240ABC1234567810L123";

class NormalizeCodeTest : public ::testing::Test {
protected:
    // A log that does not exist reads as empty, so the tests tell "never written" apart with
    // QFile::exists instead.
    QByteArray scanLog() const {
        QFile f(Paths().scanLogFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs NormalizeCode on text with a stale manufacturer code to show it is reset.
    bool run(QString& text, int mode, bool doBeep, bool doSave) {
        herstellercode = "stale";
        return NormalizeCode(text, herstellercode, mode, doBeep, doSave);
    }

    test::TempDataFolder folder;
    test::ScriptedPrompter prompter;
    QString herstellercode;
};

TEST_F(NormalizeCodeTest, RewritesCodeAndAppendsRawScanToLog) {
    // The blanks around the scan are trimmed from the rewritten text but kept in the log, as the
    // expected bytes below show.
    QString first = "  " + kFullScan + " ";
    ASSERT_TRUE(run(first, 1, true, true));
    EXPECT_EQ("DE0338000196207005326", first);
    EXPECT_EQ("ABC12345678", herstellercode);

    // Umlauts pass through normalisation and reach the log as UTF-8.
    QString second = "90DE033250ÄÖÜ8000196207005326240ÄBC12345678";
    ASSERT_TRUE(run(second, 1, true, true));

    // Untrimmed, UTF-8 without byte-order mark, CR LF, appended.
    EXPECT_EQ(("  " + kFullScan + " \r\n90DE033250ÄÖÜ8000196207005326240ÄBC12345678\r\n").toUtf8(),
              scanLog());
    // Both scans were accepted, so doBeep had nothing to beep for.
    EXPECT_EQ(0, prompter.beeps);
}

TEST_F(NormalizeCodeTest, LogsOnlyScansThatAreNormalised) {
    QString text = kFullScan;
    EXPECT_TRUE(run(text, 1, false, false)); // DoSave off
    text = kFullScan;
    EXPECT_TRUE(run(text, 0, false, true)); // mode 0
    text = "DE0338000196207005326";
    EXPECT_TRUE(run(text, 1, false, true)); // already the short form
    text = "90DE0332501234";
    EXPECT_FALSE(run(text, 1, false, true)); // too short
    // None of the four calls created the log, not even the too-short one, which is rejected before
    // anything is written.
    EXPECT_FALSE(QFile::exists(Paths().scanLogFile()));
}

TEST_F(NormalizeCodeTest, ScanRejectedByItsSiteLayoutIsStillLogged) {
    QString text = "90FR010250ABCDEFGH";
    // A site layout rejects this scan, leaves the text as typed and still logs it, because doSave
    // is on.
    EXPECT_FALSE(run(text, 1, true, true));
    EXPECT_EQ("90FR010250ABCDEFGH", text);
    EXPECT_EQ(QByteArray("90FR010250ABCDEFGH\r\n"), scanLog());
    EXPECT_EQ(0, prompter.beeps); // a layout's rejection is silent
}

TEST_F(NormalizeCodeTest, BeepsOnlyForTooShortTextWhenAsked) {
    QString text = "123456789";
    EXPECT_FALSE(run(text, 1, true, false));
    EXPECT_EQ("123456789", text);
    // The stale value set by run() is cleared even though the text was rejected.
    EXPECT_EQ("", herstellercode);
    EXPECT_EQ(1, prompter.beeps);

    // With doBeep off the too-short text stays silent; the count below is still the single earlier
    // beep.
    EXPECT_FALSE(run(text, 1, false, false));
    text = "   ";
    // Blanks alone do not count as too short for beeping, so the count stays at one.
    EXPECT_FALSE(run(text, 1, true, false));
    EXPECT_EQ("   ", text);
    EXPECT_EQ(1, prompter.beeps);
}

TEST_F(NormalizeCodeTest, UnwritableLogFailsTheActionAndKeepsTheText) {
    // A directory at the log's path makes appending to it fail.
    ASSERT_TRUE(QDir().mkpath(Paths().scanLogFile())); // a folder where the file belongs
    QString text = kFullScan;
    // The write failure surfaces as a thrown TessarelError, and the caller's text keeps the raw
    // scan.
    EXPECT_THROW(run(text, 1, false, true), TessarelError);
    EXPECT_EQ(kFullScan, text);
}

} // namespace
