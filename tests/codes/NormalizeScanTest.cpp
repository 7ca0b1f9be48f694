/*
 * Drives NormalizeScan through a table in which each case lists a scan, a mode and the full result
 * expected: acceptance, code, manufacturer code, the too-short flag and whether the scan is
 * logged. The cases are grouped as in the table's own comments: length and mode rules, scans
 * without "250", the generic layout, the site layouts, "0O", the CZ layouts and bad input. Each
 * row becomes its own test named after it, so a failure names the rule broken. No file or prompter
 * is involved; every expectation comes from the returned value.
 */
#include "codes/ProductCode.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// One row of the table. The two trailing flags default to false, so a row that lists only five
// fields expects a scan that is neither too short nor logged.
struct ScanCase {
    const char* name;
    // The scan exactly as typed: leading and trailing blanks, tabs, control characters, umlauts
    // and lengths up to two thousand characters are all taken as they stand.
    QString scan;
    // In the table, mode 1 rewrites, mode 0 keeps even an untrimmed full scan unchanged but still
    // rejects nine characters, and mode 2 accepts a full scan without rewriting it.
    int mode;
    // Ten characters are accepted and nine rejected, counted after trimming. A text starting with
    // "90" needs fifteen: the fourteen-character one is rejected as too short.
    bool accepted;
    QString code; // expected code (the scan itself when not rewritten)
    // Worked example from the generic layout: for "90DE0332508000196207005326240ABC1234567810L123"
    // the leading "90" goes and "DE033" stays. The "250" after it is dropped, so the code runs to
    // the "240" as "DE0338000196207005326". The eleven characters after "240" become
    // "ABC12345678", and the trailing "10L123" is dropped.
    QString herstellercode;
    // Set only for texts rejected for length; in NormalizeCode this is what triggers a beep, while
    // a layout's rejection stays silent.
    bool tooShort = false;
    // In this table it is never set for rejections for length or for modes 0 and 2. It is set for
    // every scan a site layout rejects, such as "90FR010250ABCDEFGH".
    bool logged = false;
};

// Lets gtest print a failing parameter by its case name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const ScanCase& c) {
    return os << c.name;
}

// Every case was worked out by hand from the rules, position by position.
const ScanCase kCases[] = {
    // Length rules and modes.
    {"Empty", "", 1, false, "", ""},
    {"OnlyBlanks", "      ", 1, false, "      ", ""},
    {"NineCharacters", "123456789", 1, false, "123456789", "", true},
    {"NineAfterTrimming", "   123456789   ", 1, false, "   123456789   ", "", true},
    {"TenCharactersNotStartingWith90", "1234567890", 1, true, "1234567890", ""},
    {"TenCharactersKeepBlanks", "  1234567890  ", 1, true, "  1234567890  ", ""},
    {"FourteenStartingWith90", "90DE0332501234", 1, false, "90DE0332501234", "", true},
    {"FifteenStartingWith90NotNormalised", "90DE03325012345", 1, true, "90DE03325012345", ""},
    {"ShortFormUnchanged", "DE0338000196207005326", 1, true, "DE0338000196207005326", ""},
    {"ShortFormWithBlanksIsTrimmed", "  DE0338000196207005326 ", 1, true, "DE0338000196207005326",
     ""},
    {"ModeZeroKeepsScanUntrimmed", " 90DE0332508000196207005326240ABC1234567810L123 ", 0, true,
     " 90DE0332508000196207005326240ABC1234567810L123 ", ""},
    {"ModeTwoOnlyValidates", "90DE0332508000196207005326240ABC1234567810L123", 2, true,
     "90DE0332508000196207005326240ABC1234567810L123", ""},
    {"ModeZeroStillRejectsShort", "123456789", 0, false, "123456789", "", true},

    // Without "250" only "90" and the prefix come off; "#" stays.
    {"No250", "90DE0338000196207005326", 1, true, "DE0338000196207005326", "", false, true},
    {"No250KeepsHashDropsBlanks", "90DE033 8000196#207005326", 1, true, "DE0338000196#207005326",
     "", false, true},

    // Generic layout.
    {"GenericWorkedExample", "90DE0332508000196207005326240ABC1234567810L123", 1, true,
     "DE0338000196207005326", "ABC12345678", false, true},
    {"GenericWithSeparators", "90DE0332508000196207005326#240ABC12345678#10L123", 1, true,
     "DE0338000196207005326", "ABC12345678", false, true},
    {"GenericBlanksInsideRemoved", "90DE033 250 8000196207005326 240ABC12345678", 1, true,
     "DE0338000196207005326", "ABC12345678", false, true},
    {"GenericCutsTrailingBatch", "90DE033250800019620700532610L123240ABC12345678", 1, true,
     "DE0338000196207005326", "ABC12345678", false, true},
    {"GenericCutsTrailingExpiry", "90DE033250800019620700532617991231240ABC12345678", 1, true,
     "DE0338000196207005326", "ABC12345678", false, true},
    {"GenericKeepsUnknownAI", "90DE033250800019620700532621XYZ240ABC12345678", 1, true,
     "DE033800019620700532621XYZ", "ABC12345678", false, true},
    {"GenericNo240NoTrailingCut", "90DE033250800019620700532610L123", 1, true,
     "DE033800019620700532610L123", "", false, true},
    {"Generic240TooCloseToEndKept", "90DE0332508000196207005326240AB12", 1, true,
     "DE0338000196207005326240AB12", "", false, true},
    {"GenericRetryFindsAtMinus9", "90DE033250800019620700532610AB240XYZ1234", 1, true,
     "DE033800019620700532610AB", "XYZ1234", false, true},
    {"GenericRetryFindsAtMinus8WithoutAICut", "90DE033250800019620700532610AB240XYZ123", 1, true,
     "DE033800019620700532610AB", "XYZ123", false, true},
    {"Generic240TooEarlyToCut", "90DE03325012345240ABCDEFGHIJKL", 1, true,
     "DE03312345240ABCDEFGHIJKL", "ABCDEFGHIJK", false, true},
    {"GenericLastOf240sWins", "90DE0332508000196207005326240AAAAA240BBBBBCCCCC", 1, true,
     "DE0338000196207005326240AAAAA", "BBBBBCCCCC", false, true},

    // Leading blanks: the site tests look at the scan as typed and fail.
    {"LeadingBlanksSkipSiteLayout", "  90IT0652501234567890ABCDEF240XYZ", 1, true,
     "IT0651234567890ABCDEF240XYZ", "", false, true},

    // "90IT065"
    {"IT065CutsAt240", "90IT0652501234567890ABCDEF240XYZ", 1, true, "IT0651234567890ABCDEF", "",
     false, true},
    {"IT065No240TakesAll", "90IT0652501234567890ABCDEF", 1, true, "IT0651234567890ABCDEF", "",
     false, true},
    {"IT065HandsOverToGeneric", "90IT06525012345240ABCDEFGHIJK", 1, true,
     "IT06512345240ABCDEFGHIJK", "ABCDEFGHIJK", false, true},
    {"IT065HandsOverTo0O", "90IT06525012345240AB0OXYZ123", 1, true, "IT065XYZ123", "12345240AB",
     false, true},

    // "90FR010"
    {"FR010WithArticleCode", "90FR010250ABCDEFGHIJKL2401234567810LOT", 1, true, "FR010ABCDEFGHIJKL",
     "12345678", false, true},
    {"FR010Batch10NotAt9", "90FR010250ABCDEFGHIJKL240123456710LOT", 1, true, "FR010ABCDEFGHIJKL",
     "", false, true},
    {"FR010Early240NotASeparator", "90FR010250ABCDEFGHIJ2401234567810LOT", 1, true,
     "FR010ABCDEFGHIJ2401234567810LOT", "", false, true},
    {"FR010TooShortRejected", "90FR010250ABCDEFGH", 1, false, "90FR010250ABCDEFGH", "", false,
     true},
    {"FR010Decides0ONotConsulted", "90FR010250ABCDEFGH0O", 1, false, "90FR010250ABCDEFGH0O", "",
     false, true},

    // "90FI001"
    {"FI001CutsAtProductionDate",
     "90FI001250"
     "8000196207005326"
     "11230415"
     "240"
     "ART1234510LOT1",
     1, true, "FI0018000196207005326", "ART12345", false, true},
    {"FI001Batch10AtSixIgnored",
     "90FI001250"
     "8000196207005326"
     "11230415"
     "240"
     "ART1210LOT",
     1, true, "FI0018000196207005326", "", false, true},
    {"FI001WithoutDateRejected", "90FI001250ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, false,
     "90FI001250ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", false, true},

    // "90CH010"
    {"CH010Fields", "90CH010#91ART4711#2508000196207005326#10LOT", 1, true, "CH0108000196207005326",
     "ART4711", false, true},
    {"CH010LastSerialField", "90CH010#91ART#250AAA#2508000196207005326", 1, true,
     "CH0108000196207005326", "ART", false, true},
    {"CH010Without91Rejected", "90CH010#2508000196207005326#10LOT", 1, false,
     "90CH010#2508000196207005326#10LOT", "", false, true},
    {"CH010Without250FieldRejected", "90CH010#91ART4711#10LOT2508000196207005326", 1, false,
     "90CH010#91ART4711#10LOT2508000196207005326", "ART4711", false, true},
    {"CH010EmptySerialRejected", "90CH010#91ART4711#250#8000196207005326", 1, false,
     "90CH010#91ART4711#250#8000196207005326", "ART4711", false, true},

    // "0O"
    {"ZeroOSplits", "90DE033250ART47110O8000196207005326", 1, true, "DE0338000196207005326",
     "ART4711", false, true},

    // CZ layouts
    {"CZ010CutsCount", "90CZ0102508000196207005326240ABC-123453050", 1, true,
     "CZ0108000196207005326", "ABC-12345", false, true},
    {"CZ010CutsBatchAndDateTail", "90CZ01025080001962070053262099240XYZ-1234510AB", 1, true,
     "CZ0108000196207005326", "XYZ-12345", false, true},
    {"CZ010CutsVariant", "90CZ0102508000196207005326240XYZ-1234520AB", 1, true,
     "CZ0108000196207005326", "XYZ-12345", false, true},
    {"CZ004KeepsVariant", "90CZ0042508000196207005326240XYZ-1234520AB", 1, true,
     "CZ0048000196207005326", "XYZ-1234520AB", false, true},
    {"CZWithoutDashIsGeneric", "90CZ0102508000196207005326240ABC1234567", 1, true,
     "CZ0108000196207005326", "ABC1234567", false, true},

    // Bad input: answered by the same rules, never read past the end.
    {"TabInsideShortForm", "DE033\t8000196207005326", 1, true, "DE033\t8000196207005326", ""},
    {"LeadingTabIsNotABlank", "\t90DE0332508000196207005326", 1, true,
     "\t90DE0332508000196207005326", ""},
    {"NineControlCharacters", "\x01\x02\x03\x04\x05\x06\x07\x08\x0B", 1, false,
     "\x01\x02\x03\x04\x05\x06\x07\x08\x0B", "", true},
    {"LoneHash", "#", 1, false, "#", "", true},
    {"TenHashes", "##########", 1, true, "##########", ""},
    {"Umlauts", "90DE033250ÄÖÜ8000196207005326240ÄBC12345678", 1, true, "DE033ÄÖÜ8000196207005326",
     "ÄBC12345678", false, true},
    {"TwoThousandCharacters", "90DE033250" + QString(1990, '7') + "240ABCDEFGH", 1, true,
     "DE033" + QString(1990, '7'), "ABCDEFGH", false, true},
    {"BlanksAfter90LeaveOneCharacter", "90              X", 1, true, "X", "", false, true},
};

// No fixture state: NormalizeScan works on its arguments alone.
class NormalizeScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(NormalizeScanTable, FollowsTheRules) {
    const ScanCase& c = GetParam();
    // One call per case; all five fields are compared, so a case that gets the code right but the
    // manufacturer code or a flag wrong still fails.
    const NormalizedScan r = NormalizeScan(c.scan, c.mode);
    EXPECT_EQ(c.accepted, r.accepted);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.herstellercode, r.herstellercode);
    EXPECT_EQ(c.tooShort, r.tooShort);
    // The table's logged field is compared with the result's logScan.
    EXPECT_EQ(c.logged, r.logScan);
}

// ValuesIn makes one test per row, named through the lambda. gtest needs these names to be unique
// and made of letters, digits and underscores, which the case names keep to.
INSTANTIATE_TEST_SUITE_P(Scans, NormalizeScanTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
