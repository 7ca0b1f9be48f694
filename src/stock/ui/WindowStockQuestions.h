#pragma once
// The questions of a stock movement answered by the user in windows: the recipient editor
// and the partial-quantity dialog.

#include "stock/StockQuestions.h"

#include <functional>

class QWidget;

namespace tessarel {

class TDM;

class WindowStockQuestions : public StockQuestions {
public:
    WindowStockQuestions(TDM& dm, QWidget* owner) : dm_(dm), owner_(owner) {}

    bool EditRecipient(int recipientId) override;
    bool EditTeilmenge(tDatasetType kind, TCodeTransferList& list) override;

    // Told after a recipient was saved in the editor, so the window shows the new data.
    std::function<void(int recipientId)> recipientEdited;

private:
    TDM& dm_;
    QWidget* owner_;
};

} // namespace tessarel
