#pragma once
// Waiting without freezing the windows: pending events keep running meanwhile.

namespace tessarel {

// Returns after `milliseconds`, processing events all the while (the splash steps, the
// short pauses of the backup). Returns at once without an application object.
void Wait(int milliseconds);

} // namespace tessarel
