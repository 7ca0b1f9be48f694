#include "widgets/KeyboardRules.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tessarel {

namespace {

// Widgets that do something with a letter: fields type it, lists and boxes jump to an
// entry that begins with it (a lookup box would pick another party).
bool TakesLetters(const QObject* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

class AltLetters : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Shortcuts and mnemonics were offered the key before: what arrives here is unused.
        return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) &&
               !key->text().isEmpty() && key->text().at(0).isPrint() && TakesLetters(watched);
    }
};

} // namespace

void InstallKeyboardRules(QObject* application) {
    application->installEventFilter(new AltLetters(application));
}

} // namespace tessarel
