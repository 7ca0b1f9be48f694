#pragma once
// Today's date and the current time, injectable so tests can fix "now".

#include <QDateTime>

namespace tessarel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(QDateTime at) { at_ = std::move(at); }

private:
    QDateTime at_;
};

// The process-wide clock; SetClock(nullptr) returns to the system clock.
const Clock& CurrentClock();
void SetClock(const Clock* clock);

} // namespace tessarel
