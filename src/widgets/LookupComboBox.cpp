#include "widgets/LookupComboBox.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>

namespace tessarel {

const QString& LookupComboBox::FileEntryText() {
    static const QString text = QStringLiteral("--- aus Datei lesen ---");
    return text;
}

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] {
        emit delayedChange();
        if (refocus_)
            setFocus(Qt::OtherFocusReason);
    });
    connect(this, &QComboBox::activated, this, [this] {
        if (listClosing_)
            emit picked();
    });
}

void LookupComboBox::setItems(const std::vector<std::pair<int, QString>>& items) {
    const int keep = currentId();
    const bool file = hasFileEntry();
    const QSignalBlocker block(this);
    clear();
    if (file)
        addItem(FileEntryText(), kFileEntryId);
    for (const auto& [id, text] : items)
        addItem(text, id);
    selectId(keep);
}

bool LookupComboBox::selectId(int id) {
    const int index = id < 0 ? -1 : findData(id);
    setCurrentIndex(index);
    return index >= 0;
}

int LookupComboBox::currentId() const {
    const QVariant data = currentData();
    bool ok = false;
    const int id = data.toInt(&ok);
    return currentIndex() < 0 ? -1 : (ok ? id : 0);
}

bool LookupComboBox::hasFileEntry() const {
    return count() > 0 && itemText(0) == FileEntryText() && itemData(0).toInt() == kFileEntryId;
}

void LookupComboBox::addFileEntry() {
    if (hasFileEntry())
        return;
    const QSignalBlocker block(this);
    const int index = currentIndex();
    insertItem(0, FileEntryText(), kFileEntryId);
    // Inserting before the selection would move it onto the neighbouring row.
    setCurrentIndex(index < 0 ? -1 : index + 1);
}

void LookupComboBox::startDelayedChange(bool refocus) {
    refocus_ = refocus;
    delay_.start();
}

void LookupComboBox::showPopup() {
    // Address lines are long; the list may be wider than the box.
    view()->setMinimumWidth(width() + 120);
    // The list's own filter takes Escape; ours has to come after it to be asked first.
    view()->removeEventFilter(this);
    view()->installEventFilter(this);
    QComboBox::showPopup();
    if (count() > 0) {
        const QModelIndex shown = model()->index(std::max(currentIndex(), 0), modelColumn());
        view()->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
        view()->scrollTo(shown);
    }
}

void LookupComboBox::hidePopup() {
    // The list closes before the choice is made known; that choice was made in the list.
    listClosing_ = true;
    QTimer::singleShot(0, this, [this] { listClosing_ = false; });
    QComboBox::hidePopup();
}

bool LookupComboBox::hasChangeHandler() const {
    return isSignalConnected(QMetaMethod::fromSignal(&LookupComboBox::delayedChange));
}

bool LookupComboBox::popupVisible() const {
    return view()->isVisible();
}

bool LookupComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the open list: the owner re-reads the row once the list is gone.
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible() && isEnabled() &&
        hasChangeHandler())
        startDelayedChange(true);
    return QComboBox::eventFilter(watched, event);
}

void LookupComboBox::keyPressEvent(QKeyEvent* event) {
    const bool ready = isVisible() && isEnabled() && hasFocus() && !popupVisible();
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ready && !ctrl) {
            showPopup();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl && ready && tag_ > 0) {
            event->accept();
            const bool insert = key == Qt::Key_Insert;
            const QString text = currentText().trimmed();
            if (!insert && (text.isEmpty() || text == FileEntryText()))
                return;
            if (editRequested) {
                setUpdatesEnabled(false);
                // The handler may run a modal editor; the box paints again on every path.
                struct Repaint {
                    QWidget* w;
                    ~Repaint() { w->setUpdatesEnabled(true); }
                } repaint{this};
                editRequested(*this, insert);
            }
            return;
        }
        break;
    default:
        break;
    }
    // A line feed (Ctrl+J) would reach the window as Enter.
    if (event->text() == QStringLiteral("\n")) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace tessarel
