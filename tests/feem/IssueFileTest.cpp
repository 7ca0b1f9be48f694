// What a file chosen for the issue import names: the units and packages of a delivery file,
// also zipped, in file order, and the files refused before anything could be issued.

#include "feem/IssueFile.h"
#include "feem/DeliveryText.h"
#include "stock/StockLedger.h"
#include "support/ZipArchives.h"

#include <QTemporaryDir>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Two packages and a loose unit of the test ledger's sack article (EM25, 20 kg).
DeliveryText Sacks() {
    // Three sacks of article EM25 on one line S1: unit B2 in package P2, unit B1 in package P1,
    // and unit B3 loose.
    DeliveryText t;
    t.lines = Line("DE033", "S1", "EM25", "Emulsion 25 kg", "3", "20");
    // P2 comes before P1 on purpose, so file order differs from code order; the expected lists are
    // DE033B0002, DE033B0001, DE033B0003 and DE033P2, DE033P1.
    t.units =
        Unit("DE033", "P2", Items("B", 2, 1, "S1")) + Unit("DE033", "P1", Items("B", 1, 1, "S1"));
    t.loose = Items("B", 3, 1, "S1");
    return t;
}

// One file to read. When refusal is null the read must succeed and name exactly units and
// packages; otherwise it must throw a message containing refusal.
struct IssueFileCase {
    const char* name;
    std::function<void(const QString& dir)> make; // writes "in.<ext>" into dir
    const char* file;
    QStringList units;
    QStringList packages;
    const char* refusal = nullptr;
};

void PrintTo(const IssueFileCase& c, std::ostream* os) {
    *os << c.name;
}

// The lambda keeps its own copy of the text, because it runs only when the parameterised case
// runs, long after the temporary passed in is gone.
auto Xml(DeliveryText t) {
    return [t](const QString& dir) {
        QFile f(dir + "/in.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(t.bytes());
    };
}

// Each entry is an archive path and its bytes.
auto Zip(std::vector<std::pair<QByteArray, QByteArray>> entries) {
    return [entries](const QString& dir) { MakeArchive(dir + "/in.zip", entries); };
}

class IssueFileTest : public StockLedgerTest,
                      public ::testing::WithParamInterface<IssueFileCase> {};

// A read that succeeds while a refusal was expected fails on the first check; an error where none
// was expected fails the ASSERT_NE and prints the message.
TEST_P(IssueFileTest, NamesTheUnitsInFileOrder) {
    const IssueFileCase& c = GetParam();
    QTemporaryDir dir;
    c.make(dir.path());
    IssueReadPolicy policy;
    try {
        const IssueFile file =
            ReadIssueFile(*dm, dir.filePath(c.file), policy, dir.filePath("tmp"));
        EXPECT_EQ(nullptr, c.refusal);
        EXPECT_EQ(c.units, file.codes.units);
        EXPECT_EQ(c.packages, file.codes.packages);
        EXPECT_TRUE(file.isDelivery());
    } catch (const TessarelError& e) {
        ASSERT_NE(nullptr, c.refusal) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal)))
            << e.message().toStdString();
    }
}

// The same units, but the line names EM26, which the test ledger does not hold, so the read is
// refused.
DeliveryText WithUnknownArticle() {
    DeliveryText t = Sacks();
    t.lines = Line("DE033", "S1", "EM26", "Emulsion 26 kg", "3", "20");
    return t;
}

// Package P3 holds B1 again, which P1 already holds, so B1 is named twice.
DeliveryText WithUnitInTwoPackages() {
    DeliveryText t = Sacks();
    t.units += Unit("DE033", "P3", Items("B", 1, 1, "S1"));
    return t;
}

// The zip case with its delivery file under "sub/" shows that an entry in a subfolder is not
// found, so the archive counts as holding no XML file.
INSTANTIATE_TEST_SUITE_P(
    Files, IssueFileTest,
    ::testing::Values(
        IssueFileCase{"DeliveryFile",
                      Xml(Sacks()),
                      "in.xml",
                      {"DE033B0002", "DE033B0001", "DE033B0003"},
                      {"DE033P2", "DE033P1"}},
        IssueFileCase{"ZippedDeliveryFile",
                      Zip({{"lieferung.xml", Sacks().bytes()}}),
                      "in.zip",
                      {"DE033B0002", "DE033B0001", "DE033B0003"},
                      {"DE033P2", "DE033P1"}},
        IssueFileCase{"ZipWithoutDeliveryFile",
                      Zip({{"sub/lieferung.xml", Sacks().bytes()}}),
                      "in.zip",
                      {},
                      {},
                      "Keine XML Datei\r\rInnerhalb der komprimierten Zip-Datei wurde keine "
                      "XML-Datei gefunden."},
        IssueFileCase{"UnknownArticle",
                      Xml(WithUnknownArticle()),
                      "in.xml",
                      {},
                      {},
                      "Sprengmittel unbekannt"},
        IssueFileCase{"UnitInTwoPackages",
                      Xml(WithUnitInTwoPackages()),
                      "in.xml",
                      {},
                      {},
                      "Vorgang komplett verworfen!\r\rProduktcode DE033B0001 ist in der Datei "
                      "mehrfach enthalten."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
