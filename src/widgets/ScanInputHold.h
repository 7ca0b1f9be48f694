#pragma once
// Keeps a hand scanner's typing out of the boxes a scan may open. A scanner types a code
// and its Enter within a few milliseconds per key; while a window stores a scan, and while
// a question or message box of that scan is open, what the scanner types is held and given
// back in order to the code field afterwards, so the Enter that ends the next code never
// answers a question or closes a message unread. What a person types (J or N, a quantity,
// Enter on its own, a click) reaches the box as usual.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace tessarel {

class ScanInputHold : public QObject {
public:
    // Keys closer together than this come from a scanner.
    static constexpr int kBurstGapMs = 35;
    // A run of at least this many such keys is a scan (no code is shorter).
    static constexpr int kMinBurst = 4;
    // A scan whose next key takes longer than this has ended (a broken scan).
    static constexpr int kBurstEndMs = 150;

    // Starts holding for the window `dialog` (and every box it opens).
    explicit ScanInputHold(QWidget* dialog);
    ~ScanInputHold() override;
    ScanInputHold(const ScanInputHold&) = delete;
    ScanInputHold& operator=(const ScanInputHold&) = delete;

    // Runs what is still queued from the busy time: the window's keys are held, its clicks
    // (made while the scan was stored) dropped, and an Escape never ends the window later.
    void drain();
    // Gives every held key to target, in the order typed, and stops holding.
    void replay(QWidget* target);
    // Keys are held for the code field.
    bool holding() const { return !held_.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };
    bool drainEvent(QObject* watched, QEvent* event);
    bool keyPress(QObject* watched, QKeyEvent* key);
    qint64 timeOf(const QKeyEvent* key) const;
    static std::unique_ptr<QKeyEvent> Copy(const QKeyEvent* key);
    // Gives the keys not yet judged to the widgets they were meant for.
    void releasePending();

    QWidget* dialog_;
    bool draining_ = false;
    bool burst_ = false;
    qint64 lastAt_ = -1;
    QElapsedTimer clock_;
    QTimer release_;
    std::vector<Key> pending_; // typed fast, not yet known to be a scan
    std::vector<Key> held_;    // for the code field
};

} // namespace tessarel
