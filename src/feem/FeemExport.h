#pragma once
// Delivery files written by this store: a new file from marked open issues, or a delivery
// file read in the issue import passed on with a new header, sender and receiver. Both
// are saved through a temporary file and copied into the exports folder.

#include "feem/FeemDocument.h"
#include "masterdata/AdressRec.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace tessarel {

class TDM;

// The values of a file's header, from one reading of the clock.
struct FeedHeader {
    QString date;      // "yyyy-mm-dd"
    QString timeStamp; // "2025-03-04T10:15:02.123+01:00", "Z" for offset 0
    QString hash;      // MD5 of the time stamp, 32 lower-case hex digits
    QString id;        // MessageID: sender code, date, note, receiver name (upper, "_")
    QString deliveryNote;
};
FeedHeader MakeFeedHeader(const TAdressRec& sender, const TAdressRec& receiver,
                          const QString& deliveryNote, const QDateTime& now);
// The MessageTime form of a moment.
QString FeedTimeStamp(const QDateTime& at);

// Why a delivery-note number cannot be used (it holds a control character); empty when it
// can. It goes into the file exactly as typed.
QString DeliveryNoteProblem(const QString& note);

// The file name offered: the id with every character not allowed in file names replaced by
// "_" (new files) or removed (pass-on), and ".xml".
QString ProposedFeedName(const FeedHeader& header, bool passOn);

// What the export may ask beyond yes/no: the window opens the address editor, the command
// line cannot.
class FeedQuestions {
public:
    virtual ~FeedQuestions() = default;
    // Opens the editor of the storekeeper (tdsLagerverwalter) or recipient (tdsEmpfaenger)
    // row; true when saved.
    virtual bool EditAddress(tDatasetType /*kind*/, int /*id*/) { return false; }
};

// Sender and receiver of the marked issues, refusing missing issues and issues of
// different issuers or recipients; the IDs as ranges for SelectedRowsToXMLFeed.
struct FeedParties {
    TAdressRec sender;
    TAdressRec receiver;
    std::vector<std::pair<int, int>> runs; // the marked AUSGANG IDs as ranges, ascending
};
FeedParties PrepareIssueFeed(TDM& dm, const std::vector<int>& ausgangIds);

// Both parties need a Kennung: asks "XML-Export\r\r…\r\rDirekt bearbeiten?" for the first
// that has none and lets the editor fill it in, then reads the party again. False when the
// user declined or cancelled.
bool CheckFeedCodes(TDM& dm, TAdressRec& sender, TAdressRec& receiver, FeedQuestions& questions);

// The new delivery file of the issues marked by PrepareIssueFeed, in issue order. Throws the
// Teilmengen text when an issue is part of a unit.
FeemDocument SelectedRowsToXMLFeed(TDM& dm, const FeedParties& parties, const FeedHeader& header);

// Gives a read delivery file the new header, sender and receiver; the Shippers go, the
// lines and packages stay as read, elements keep their places.
void PassOnShipment(FeemDocument& document, const TAdressRec& sender, const TAdressRec& receiver,
                    const FeedHeader& header);

// Saves the document to path (an existing file is replaced only by the complete new one),
// then copies it into the exports folder under a name no earlier file there has
// (CloneXMLFile). Returns the copy's path.
QString SaveFeed(FeemDocument& document, const QString& path);

} // namespace tessarel
