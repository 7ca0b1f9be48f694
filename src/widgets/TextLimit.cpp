#include "widgets/TextLimit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

#include <memory>

namespace tessarel {

namespace {

const char* const kLimit = "typingLimit";

// Accepts texts up to the limit. A line edit undoes an edit that turns a valid text
// invalid, and keeps a text set from the program even when it is too long, which is
// exactly "limit typing, never cut".
class LengthValidator : public QValidator {
public:
    LengthValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override {
        return input.size() <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

QString PlainText(const QWidget* widget) {
    if (auto* e = qobject_cast<const QLineEdit*>(widget))
        return e->text();
    if (auto* b = qobject_cast<const QComboBox*>(widget))
        return b->currentText();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(widget))
        return m->toPlainText();
    return {};
}

} // namespace

void LimitTyping(QLineEdit* edit, int limit) {
    edit->setValidator(new LengthValidator(limit, edit));
    edit->setProperty(kLimit, limit);
}

void LimitTyping(QPlainTextEdit* edit, int limit) {
    edit->setProperty(kLimit, limit);
    auto previous = std::make_shared<QString>(edit->toPlainText());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit, previous] {
        const QString text = edit->toPlainText();
        // Only the user's own growth past the limit is undone; loading sets text unfocused.
        if (edit->hasFocus() && text.size() > limit && text.size() > previous->size()) {
            const QSignalBlocker block(edit);
            const int grown = int(text.size() - previous->size());
            const int cursor = qMax(0, edit->textCursor().position() - grown);
            edit->setPlainText(*previous);
            QTextCursor c = edit->textCursor();
            c.setPosition(qMin(cursor, int(previous->size())));
            edit->setTextCursor(c);
            return;
        }
        *previous = text;
    });
}

int TypingLimit(const QWidget* widget) {
    if (auto* b = qobject_cast<const QComboBox*>(widget); b && b->lineEdit())
        return b->lineEdit()->property(kLimit).toInt();
    return widget->property(kLimit).toInt();
}

bool OverTypingLimit(const QWidget* widget) {
    const int limit = TypingLimit(widget);
    return limit > 0 && PlainText(widget).size() > limit;
}

void MarkTooLong(QWidget* widget, bool tooLong) {
    const bool marked = widget->property("markedTooLong").toBool();
    if (marked == tooLong)
        return;
    widget->setProperty("markedTooLong", tooLong);
    if (tooLong) {
        widget->setStyleSheet(QStringLiteral("background-color: #ffd7d7;"));
        widget->setToolTip(
            QStringLiteral("Der Text ist zu lang: höchstens %1 Zeichen.").arg(TypingLimit(widget)));
    } else {
        widget->setStyleSheet(QString());
        widget->setToolTip(QString());
    }
}

} // namespace tessarel
