#pragma once
// The delivery-file reader: turns a FEEM document into the article lines of the shipment
// and a flat list of its packages with their units, checked whole before anything is
// booked, and ties lines to articles and the parties to address rows. Questions and the
// creation of unknown parties and articles go through a policy: the window opens the
// editors, the command line creates or refuses, the tests script it.

#include "base/Amount.h"
#include "feem/FeemDocument.h"
#include "masterdata/AddressCheck.h"
#include "masterdata/ArticleCheck.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace tessarel {

class TDM;

// One article line (SummaryItem) as the reader keeps it.
struct TSummaryDataItem {
    QString PSN;
    QString UID; // always empty
    QString SID;
    int ProductID = 0; // SPRENGMITTEL.ID once resolved
    QString ProductCode;
    QString ProductName;
    int Quantity = 1;
    Amount Menge = 0; // of one unit of the article
    QString Einheit;
    Amount NEM = 0;     // as the line shows it: the line total for the total-NEW variants
    Amount UnitNEM = 0; // of one unit: what every stock row of the line gets
    QString VPE;        // "Stk" or "Verp"
    QString UnitOfMeasure;
    QString ProductionDate;
    QString UNNumber;
    QString RiskIdentifikation;
    // As read from the file.
    Amount FileNEM = 0; // NEM of one unit for the article look-up
    Amount Total = 0;   // NEM of the whole line
    Amount Length = 0;  // metres per unit
    int ItemsRead = 0;  // units of the file that name this line
};

// A package, or one unit inside a package.
struct TUnitDataItem {
    QString PSN;
    QString UID;
    QString SID;
    bool IsLoose = false; // the entry that holds the units lying in no package
    int Line = -1;        // units: index of their article line
    std::vector<TUnitDataItem> UnitItems;
    QString Code() const { return PSN + UID; }
};

struct FeemAddress {
    bool present = false;
    QString Code, Name, Address, Zipcode, City, Country;
};

struct FeemSkippedLine {
    QString PSN, SID;
    QString reason; // LOCAL, NOCODE, NONAME, NOSID
};

struct FeemTreeNode {
    QString text;
    QStringList children;
};

enum class FeemAction { Receipt, Issue };
enum class FeemRole { Receiver, Sender }; // storekeeper, supplier

class TSummaryDataList {
public:
    QString Filename;
    // Shipment attributes and header elements.
    QString FileVersion, FileType, FileCreator, Hash;
    QString MessageID, MessageTime, MessageType, ShipmentNumber, DeliveryNoteNumber,
        ExpectedDeliveryDate;
    bool KnownFormat = false;
    bool TotalNew = false;  // NEW of a line is the line total (MAXAM, TTE)
    bool OwnFormat = false; // written by this program: whole names, C62 and PCE as written
    FeemAddress Sender, Receiver;
    std::vector<TSummaryDataItem> Lines;
    std::vector<FeemSkippedLine> Skipped;
    std::vector<TUnitDataItem> UnitsData; // packages in file order, the loose entry last
    QStringList QuantityWarnings;         // lines whose units read differ from ItemQuantity
    int ReceiverID = -1, SenderID = -1;   // parties matched or created from the file

    void clear();
    int IndexOf(const QString& PSN, const QString& SID) const;
    const TSummaryDataItem* GetItem(const QString& PSN, const QString& SID) const;
    // Packages first, then their units; PSN + UID compared ignoring case.
    bool FindCode(const QString& aCode, const TUnitDataItem*& aPackageItem,
                  const TUnitDataItem*& aUnitItem, const TSummaryDataItem*& aSummaryItem) const;
    std::vector<FeemTreeNode> TreeTexts() const;
    int UnitCount() const;

private:
    friend void ReadDeliveryContent(const FeemDocument&, TSummaryDataList&);
    QHash<QString, int> lineIndex_;
};

// The variant by FileCreator and FileType.
struct FeemVariant {
    bool known = false;
    bool totalNew = false;
    bool own = false; // "Brivolan…": written by this program
};
FeemVariant RecogniseVariant(const QString& fileCreator, const QString& fileType);

// Everything the file says, without the database: variant, header, parties, lines, the
// packages flattened (explicit stack), the loose units, and the whole-file checks
// (repeated codes, repeated lines, units without a line, invalid codes, numbers that are
// no amounts). Throws FeemFormatError or TessarelError naming the fault.
void ReadDeliveryContent(const FeemDocument& document, TSummaryDataList& list);

// Thrown when the user declined a question or cancelled an editor: the reading stops
// without a further message.
class FeemDeclined : public TessarelError {
public:
    FeemDeclined() : TessarelError(QString()) {}
};

class FeemReadPolicy {
public:
    virtual ~FeemReadPolicy() = default;
    // The unknown-format question; the default asks through the Prompter.
    virtual bool continueUnknownFormat();
    // The party's box shows "--- aus Datei lesen ---": match the file's address.
    virtual bool fromFile(FeemRole role) = 0;
    // The matched or created party, to be selected in its box.
    virtual void selected(FeemRole /*role*/, int /*id*/) {}
    // Several rows fit the file's address; ids ascending. The default takes the lowest.
    virtual int pickParty(FeemRole role, const std::vector<int>& ids);
    // No row fits: create one from the prefilled values. The new ID, or 0 when cancelled.
    virtual int createParty(FeemRole role, const AddressInput& prefill) = 0;
    // No article fits a line: create one. The new ID, or 0 when cancelled.
    virtual int createArticle(const ArticleInput& prefill) = 0;
};

// The article a new line would create: category and Menge by the unit code (in files of
// this program PCE is never a detonator); throws the unknown-unit text for any other code.
ArticleInput PrefilledArticle(const TSummaryDataItem& line, bool ownFormat);

// Matches the parties the policy asks for and ties every line to its article (creating
// through the policy where needed; in issue mode an unknown article is an error). Throws
// FeemDeclined when the user stopped, TessarelError with the box text otherwise.
void ResolveDelivery(TDM& dm, TSummaryDataList& list, FeemReadPolicy& policy, FeemAction action);

// Load, recognise the variant (asking before anything else happens), read the content,
// resolve. Throws as the steps do.
void ReadDelivery(TDM& dm, const QString& fileName, FeemReadPolicy& policy, FeemAction action,
                  TSummaryDataList& list);

// The same for the windows: errors are shown in the "Fehler" box; false when the reading
// stopped (without a box when the user declined).
bool ReadXMLFile(TDM& dm, const QString& fileName, FeemReadPolicy& policy, FeemAction action,
                 TSummaryDataList& list);

// Amount texts of the tree: decimal comma, as many digits as needed.
QString TreeAmount(Amount amount);

} // namespace tessarel
