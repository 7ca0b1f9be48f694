#pragma once
// Connects the stock listing's output and import actions to the subsystems that print,
// export and read delivery files. The listing knows none of them, so none of them has to
// know the listing's window either.

namespace tessarel {

void InstallListingActions();

} // namespace tessarel
