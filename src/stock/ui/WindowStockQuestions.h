#pragma once
// The questions of a stock movement answered by the user in windows: the recipient editor
// and the partial-quantity dialog.

#include "stock/StockQuestions.h"

class QWidget;

namespace tessarel {

class TDM;

class WindowStockQuestions : public StockQuestions {
public:
    WindowStockQuestions(TDM& dm, QWidget* owner) : dm_(dm), owner_(owner) {}

    bool EditRecipient(int recipientId) override;
    bool EditTeilmenge(tDatasetType kind, TCodeTransferList& list) override;

private:
    TDM& dm_;
    QWidget* owner_;
};

} // namespace tessarel
