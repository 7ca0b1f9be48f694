#pragma once
// The two process-wide action guards. `Busy` keeps the main window's actions from
// overlapping; `ListBusy` is held while a data operation of a list, scanner, search,
// import or options window or a table rebuild runs, and those windows refuse to close.

namespace tessarel {

bool& Busy();
bool& ListBusy();

// Sets a guard flag for its lifetime and clears it on every path.
class GuardFlag {
public:
    explicit GuardFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~GuardFlag() { flag_ = false; }
    GuardFlag(const GuardFlag&) = delete;
    GuardFlag& operator=(const GuardFlag&) = delete;

private:
    bool& flag_;
};

} // namespace tessarel
