#include "widgets/FreeTextComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessarel {

FreeTextComboBox::FreeTextComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    lineEdit()->installEventFilter(this);
}

void FreeTextComboBox::showPopup() {
    // The list's own filter takes Escape; ours has to come after it to be asked first.
    view()->removeEventFilter(this);
    view()->installEventFilter(this);
    QComboBox::showPopup();
}

bool FreeTextComboBox::handleKey(int key, const QString& text) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || text == "\n";
    if (!enter && key != Qt::Key_Escape)
        return false;
    if (view()->isVisible()) {
        if (key == Qt::Key_Escape)
            setEditText(restoreText_);
        hidePopup();
    }
    emit textConfirmed();
    return true;
}

bool FreeTextComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The open list closes on Escape's shortcut override, before the key itself arrives.
    if (watched == view() && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && view()->isVisible())
        setEditText(restoreText_);
    if ((watched == lineEdit() || watched == view()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QComboBox::eventFilter(watched, event);
        // In the open list Enter picks the entry as usual; the box keeps the key after that.
        if (watched == view() && key->key() != Qt::Key_Escape)
            return QComboBox::eventFilter(watched, event);
        if (handleKey(key->key(), key->text())) {
            key->accept();
            return true;
        }
    }
    // Escape and Enter also arrive as shortcut overrides; claiming them keeps the dialog's
    // default and cancel handling away while the box has the focus.
    if (watched == lineEdit() && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            key->accept();
            return false;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace tessarel
