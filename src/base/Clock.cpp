/*
 * Holds the process-wide clock pointer; a null argument falls back to the static system clock.
 */
#include "base/Clock.h"

namespace tessarel {

namespace {
const SystemClock systemClock;
const Clock* current = &systemClock;
} // namespace

const Clock& CurrentClock() {
    return *current;
}

void SetClock(const Clock* clock) {
    current = clock ? clock : &systemClock;
}

} // namespace tessarel
