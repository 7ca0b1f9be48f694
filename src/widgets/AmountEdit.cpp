/*
 * A line edit for amounts that stores no value of its own. Each getter parses the current text,
 * and each setter writes the text formatted with decimals_. A validator keeps the typed text
 * parseable, and every text change is passed on as amountChanged. Changing the decimals, or
 * leaving the field, rewrites a valid text in the new form.
 */
#include "widgets/AmountEdit.h"

#include <QValidator>

namespace tessarel {

namespace {

class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        const QString t = input.trimmed();
        // An empty field or a lone decimal mark is an unfinished entry rather than an error, so
        // the user can start typing with a comma.
        if (t.isEmpty() || t == "," || t == ".")
            return Intermediate;
        return ParseAmount(t) ? Acceptable : Invalid;
    }
};

} // namespace

AmountEdit::AmountEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new AmountValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, &AmountEdit::amountChanged);
}

std::optional<Amount> AmountEdit::amount() const {
    return ParseAmount(text());
}

void AmountEdit::setAmount(std::optional<Amount> amount) {
    setText(amount ? FormatAmount(*amount, decimals_) : QString());
}

double AmountEdit::value() const {
    const auto a = amount();
    return a ? AmountToDouble(*a) : 0.0;
}

void AmountEdit::setDecimals(int decimals) {
    const auto a = amount();
    decimals_ = decimals;
    if (a)
        setAmount(a);
}

void AmountEdit::focusOutEvent(QFocusEvent* event) {
    // Show what was typed in the common form ("2.5" becomes "2,500").
    if (const auto a = amount(); a && text() != FormatAmount(*a, decimals_))
        setAmount(a);
    QLineEdit::focusOutEvent(event);
}

} // namespace tessarel
