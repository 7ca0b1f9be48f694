#pragma once
// The reader's policy without windows: parties and articles the ledger does not know are
// refused, or created as their editors would store them unchanged (with the editors'
// rules), inside the transaction the caller holds open.

#include "feem/FeemReader.h"

namespace tessarel {

class TDM;

struct FeemPolicyOptions {
    bool receiverFromFile = false; // the storekeeper is the file's Receiver
    bool senderFromFile = false;   // the supplier is the file's Sender
    bool createMissing = false;
    bool acceptUnknownFormat = false;
    bool ambiguousIsError = true; // several rows fit a party: refuse instead of the lowest ID
};

class FeemCreatingPolicy : public FeemReadPolicy {
public:
    FeemCreatingPolicy(TDM& dm, const FeemPolicyOptions& options) : dm_(dm), options_(options) {}
    bool continueUnknownFormat() override { return options_.acceptUnknownFormat; }
    bool fromFile(FeemRole role) override;
    int pickParty(FeemRole role, const std::vector<int>& ids) override;
    int createParty(FeemRole role, const AddressInput& prefill) override;
    int createArticle(const ArticleInput& prefill) override;

    // IDs of the rows created, for the caller's report.
    std::vector<int> createdParties, createdArticles;

private:
    TDM& dm_;
    FeemPolicyOptions options_;
};

// Stores a new address or article row as given, after the editors' checks (the new row's
// ID); throws "<Art> kann nicht angelegt werden: <Grund>".
int InsertPartyRow(TDM& dm, FeemRole role, const AddressInput& input);
int InsertArticleRow(TDM& dm, const ArticleInput& input);

// "Lagerverwalter" or "Lieferant".
QString RoleName(FeemRole role);

} // namespace tessarel
