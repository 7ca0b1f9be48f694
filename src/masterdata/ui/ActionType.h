#pragma once
// The action that opened an editor or import window; it names the window's title suffix
// (see ImportExportSuffix) and switches the article editor to import mode.

namespace tessarel {

enum tActionType : int { taNone = 0, taImport, taExport, taXMLImport, taXMLExport };

} // namespace tessarel
