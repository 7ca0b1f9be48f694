/*
 * Holds the single process-wide settings copy, read by reference and replaced whole.
 */
#include "base/ProgramSettings.h"

namespace tessarel {

namespace {
ProgramSettings settings;
}

const ProgramSettings& CurrentSettings() {
    return settings;
}
void SetCurrentSettings(const ProgramSettings& s) {
    settings = s;
}

} // namespace tessarel
