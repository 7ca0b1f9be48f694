#pragma once
// The master data behind lookup boxes: which kind a box lists by its tag, the readable
// line of each row, setting up the boxes of a movement window over its dataset, selecting
// and remembering entries by ID, and creating or editing a row straight from a box.

#include "db/DatasetKind.h"

#include <QString>

#include <vector>

class QWidget;

namespace tessarel {

class Dataset;
class LookupComboBox;
struct TAdressRec;
class TDM;
struct DataSource;

struct LookupDefinition {
    int tag;
    tDatasetType kind;
    const char* order; // ORDER macro of the list query
};
// The lookup of a box tag (10, 20, 30, 40); nullptr for boxes with a list of their own.
const LookupDefinition* LookupForTag(int tag);

struct LookupRow {
    int id = -1;
    QString text; // the line the box shows
    QString name; // NAME of an address (the storekeeper preselected by the login)
};
// The rows a box of this tag lists, in the list's order. Queried on their own: the kind's
// shared dataset may be in use (or in edit) by the window.
std::vector<LookupRow> LookupRows(TDM& dm, int tag);

// The storekeeper a new delivery starts with: the logged-in user's, else the only
// storekeeper there is; -1 when neither decides.
int PresetStorekeeper(TDM& dm);

// Field a box writes in `source`: its name without "dbe"; a storekeeper box on the issue
// dataset is the issuer.
QString LookupField(TDM& dm, const LookupComboBox& box, const DataSource* source);

// Sets up every lookup box of `form` over `source` (its dataset in browse, edit or insert
// state): fills the lines, selects the row of the current key by ID, preselects the
// logged-in storekeeper for a new row, writes the user's choice into the field while the
// dataset is edited, and lets Ctrl+Insert / Ctrl+Enter open the kind's editor.
void SetComboBoxSettings(TDM& dm, QWidget* form, DataSource* source);

// Selects the entry with key id (none when there is no such entry); with doReadFromFile
// the entry "--- aus Datei lesen ---" is put at the top first (once).
void SetComboBoxSelect(LookupComboBox* box, int id, bool doReadFromFile);

// Remembers, per tag, the ID chosen in each lookup box of the form / selects it again.
// By ID, never by list position: a list that was re-sorted in between (an editor changed
// a name) must not move the choice to the neighbouring party.
void SaveComboBoxItemIndex(QWidget* form);
void RestoreComboBoxItemIndex(QWidget* form);
// The remembered ID of a tag; -1 when none.
int RememberedLookupId(int tag);
void ForgetLookupIds();

// Fills rec from the party chosen in an address box; cleared (ID -1) when the box is empty,
// shows the file entry, or its row is gone.
void FillRecFromCombo(TDM& dm, const LookupComboBox& box, TAdressRec& rec);

// Ctrl+Insert (insert) or Ctrl+Enter in a box: opens the editor of the box's kind on a new
// row or on the selected one; after Ok the box lists the row and selects it, else the
// previous choice is back. True when the editor was closed with Ok.
bool EditFromCombo(TDM& dm, LookupComboBox& box, bool insert);

} // namespace tessarel
