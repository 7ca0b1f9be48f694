/*
 * Holds the two guard flags, handed out by reference to GuardFlag.
 */
#include "base/Guards.h"

namespace tessarel {

namespace {
bool busy = false;
bool listBusy = false;
} // namespace

bool& Busy() {
    return busy;
}
bool& ListBusy() {
    return listBusy;
}

} // namespace tessarel
