/*
 * Holds the process-wide prompter pointer, which falls back to the silent prompter whenever none
 * is set.
 */
#include "base/Prompter.h"

namespace tessarel {

namespace {
SilentPrompter silentPrompter;
Prompter* current = &silentPrompter;
} // namespace

Prompter& CurrentPrompter() {
    return *current;
}

void SetPrompter(Prompter* prompter) {
    current = prompter ? prompter : &silentPrompter;
}

} // namespace tessarel
