#pragma once
// Edit of a quantity or mass that holds its exact value in 1/10000 units. Accepts digits
// and one decimal mark ("," and "." both mean decimal), at most 4 decimals, no sign, no
// grouping, nothing above 999.999,9999; shows the value with at least `decimals` places.
// A typed "2.500" is 2,5, never 2500.

#include "base/Amount.h"

#include <QLineEdit>

#include <optional>

namespace tessarel {

class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountEdit(QWidget* parent = nullptr);

    // No value while the text is empty or not an amount.
    std::optional<Amount> amount() const;
    void setAmount(std::optional<Amount> amount);
    // The value as the database takes it (NULL when empty).
    double value() const;
    void setDecimals(int decimals);
    int decimals() const { return decimals_; }

signals:
    void amountChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int decimals_ = 3;
};

} // namespace tessarel
