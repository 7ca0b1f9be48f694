#include "widgets/ScanInputHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <limits>

namespace tessarel {

namespace {

// A key given back by the hold; it passes the hold's own filter.
class GivenKey : public QKeyEvent {
public:
    explicit GivenKey(const QKeyEvent& key)
        : QKeyEvent(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                    ushort(key.count())) {}
};

bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool IsPrintable(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f;
}

} // namespace

ScanInputHold::ScanInputHold(QWidget* dialog) : dialog_(dialog) {
    clock_.start();
    release_.setSingleShot(true);
    release_.setInterval(kBurstGapMs + 15);
    connect(&release_, &QTimer::timeout, this, &ScanInputHold::releasePending);
    qApp->installEventFilter(this);
}

ScanInputHold::~ScanInputHold() {
    qApp->removeEventFilter(this);
}

std::unique_ptr<QKeyEvent> ScanInputHold::Copy(const QKeyEvent* key) {
    return std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->text(),
                                       key->isAutoRepeat(), ushort(key->count()));
}

qint64 ScanInputHold::timeOf(const QKeyEvent* key) const {
    // The window system's time of the key where it tells one, so keys that waited in the
    // queue still show how fast they were typed.
    return key->timestamp() != 0 ? qint64(key->timestamp()) : clock_.elapsed();
}

void ScanInputHold::drain() {
    draining_ = true;
    QCoreApplication::processEvents();
    draining_ = false;
}

void ScanInputHold::replay(QWidget* target) {
    qApp->removeEventFilter(this);
    release_.stop();
    for (std::vector<Key>* keys : {&pending_, &held_}) {
        for (Key& k : *keys)
            QCoreApplication::postEvent(target, new GivenKey(*k.event));
        keys->clear();
    }
}

void ScanInputHold::releasePending() {
    release_.stop();
    for (Key& k : pending_)
        if (k.receiver)
            QCoreApplication::postEvent(k.receiver, new GivenKey(*k.event));
    pending_.clear();
}

bool ScanInputHold::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Keys given back from an earlier hold are still queued input: while this scan is
    // stored they wait like any other, or they would be typed onto the stored code.
    if (draining_)
        return drainEvent(watched, event);
    if (dynamic_cast<GivenKey*>(event))
        return false;
    if (type == QEvent::KeyRelease)
        return burst_ || !pending_.empty();
    if (type != QEvent::KeyPress)
        return false;
    return keyPress(watched, static_cast<QKeyEvent*>(event));
}

bool ScanInputHold::drainEvent(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != dialog_ && !dialog_->isAncestorOf(widget)))
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape pressed while the scan was stored is not kept to end the window later.
        if (key->key() != Qt::Key_Escape) {
            held_.push_back({watched, Copy(key)});
            lastAt_ = timeOf(key);
            burst_ = !IsEnter(key);
        }
    }
    return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
           type == QEvent::ShortcutOverride || type == QEvent::MouseButtonPress ||
           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
}

bool ScanInputHold::keyPress(QObject* watched, QKeyEvent* key) {
    const qint64 at = timeOf(key);
    const qint64 gap = lastAt_ < 0 ? std::numeric_limits<qint64>::max() : at - lastAt_;
    const bool enter = IsEnter(key);
    const bool printable = IsPrintable(key);
    if (burst_ && gap > kBurstEndMs)
        burst_ = false;
    if (burst_ && (printable || enter || gap <= kBurstGapMs)) {
        // The rest of a scan, up to and with its Enter.
        held_.push_back({watched, Copy(key)});
        lastAt_ = at;
        burst_ = !enter;
        return true;
    }
    burst_ = false;
    if (printable) {
        if (!pending_.empty() && gap > kBurstGapMs)
            releasePending();
        pending_.push_back({watched, Copy(key)});
        lastAt_ = at;
        if (int(pending_.size()) >= kMinBurst) {
            for (Key& k : pending_)
                held_.push_back(std::move(k));
            pending_.clear();
            release_.stop();
            burst_ = true;
        } else {
            release_.start();
        }
        return true;
    }
    lastAt_ = at;
    if (pending_.empty())
        return false; // Enter on its own, Escape, Tab: the user's
    // A few keys typed by hand and this one after them, in their order.
    pending_.push_back({watched, Copy(key)});
    releasePending();
    return true;
}

} // namespace tessarel
