#pragma once
// What the address and article editors share: the header band with the kind's picture,
// Ok and Abbrechen, the window place in the settings file, the change guard, and closing:
// Ok stores the row inside a transaction (the window stays open on an error), every other
// way out cancels the row.

#include "db/DatasetKind.h"
#include "masterdata/ui/ActionType.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tessarel {

class Dataset;
class DialogHeader;
class TDM;

class MasterEditor : public QDialog {
    Q_OBJECT
public:
    ~MasterEditor() override;

    void accept() override;
    void reject() override;

protected:
    MasterEditor(TDM& dm, tDatasetType kind, tActionType action, const QString& infoArticle,
                 QWidget* owner);

    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button ask before they throw away what was typed.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // What the window shows now counts as unchanged; called once it is set up.
    void markUnchanged();
    // Lays out header, content and buttons; call once the content is built.
    void finishLayout(QWidget* content);
    // Writes what the user changed into the dataset's row before it is posted.
    virtual void storeValues() = 0;
    // Re-evaluates Ok and the window's labels; guarded against re-entry (setting a field
    // from within runs no second check).
    void change();
    virtual void evaluate() = 0;

    // A tab page's grid: captions in the first column, controls stretching in the second.
    static QGridLayout* PageGrid(QWidget* page);
    // The caption label of a control ("lbl" + the control's field); a click focuses it.
    QLabel* caption(const QString& text, QWidget* control);

    bool inserting() const { return inserting_; }
    // True while the window is being built: the change handlers do nothing then.
    bool building() const { return building_; }
    void setBuilding(bool building) { building_ = building; }

    TDM& dm_;
    tDatasetType kind_;
    tActionType action_;
    Dataset& dataset_;
    QString nameSingle_;
    QString namePath_;
    DialogHeader* header_ = nullptr;
    QLabel* headerText_ = nullptr;
    QLabel* headerInfo_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;

private:
    QString section() const;
    // The values of the window's fields, to tell whether anything was typed.
    QStringList fieldValues() const;
    // True when nothing was changed or the user agrees to drop the changes.
    bool confirmDiscard();

    bool inserting_ = false;
    bool building_ = true;
    bool closing_ = false;
    bool placed_ = false;
    QStringList unchanged_; // the fields as set up; empty until markUnchanged
};

// Click on a caption label focuses the control it names when that one can take it.
void LabelFocusControl(QLabel* label, QWidget* control);

} // namespace tessarel
