#pragma once
// The address editor for suppliers, storekeepers and recipients (with the permit and
// identity papers of a recipient). The rules are the core's address check; the window
// shows its result: Ok, the "ungültig!" labels and the permit controls.

#include "db/DatasetKind.h"
#include "masterdata/ui/ActionType.h"
#include "masterdata/ui/MasterEditor.h"

#include <QHash>
#include <QVariant>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

namespace tessarel {

class TDM;

class TFormEditAdresse : public MasterEditor {
    Q_OBJECT
public:
    // Over the kind's shared dataset, which the caller has put into insert or edit state.
    TFormEditAdresse(TDM& dm, tDatasetType kind, tActionType action, QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void storeValues() override;
    void evaluate() override;

private:
    enum class Kind { Text, Memo, Date, Check, Store };
    struct Binding {
        QString field;
        QWidget* widget;
        Kind kind;
        QString loaded; // the shown value after loading, to store only what changed
    };

    QWidget* addressPage();
    QWidget* permitPage();
    QWidget* cardPage();
    QWidget* otherPage();
    QWidget* bind(QWidget* widget, const QString& field, Kind kind);
    QWidget* textEdit(const QString& field);
    QWidget* suggestBox(const QString& field);
    QWidget* dateEdit(const QString& field);
    QLabel* invalidLabel(const char* name);
    QString shown(const Binding& b) const;
    QString text(const QString& field) const;
    void load();
    void markTooLong();

    QTabWidget* tabs_ = nullptr;
    std::vector<Binding> bindings_;
    QHash<QString, QLabel*> invalid_;
    QCheckBox* exempt_ = nullptr;
    bool shownOnce_ = false;
};

// Builds the editor, shows it modally and frees it; true when it was closed with Ok (the
// row is stored). The dataset is cancelled on every other way out.
bool ShowEditAdresse(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action);

} // namespace tessarel
