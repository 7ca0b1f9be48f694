/*
 * Base of the master-data editors: the constructor reads whether the kind's shared dataset is in
 * insert state and builds the title and header from it. A subclass builds its pages, calls
 * finishLayout (Ok starts disabled) and markUnchanged, and routes field changes through change,
 * which runs its evaluate under a program-wide re-entry flag. Ok runs storeValues and then
 * PostMasterRow, and the window stays open while posting fails. Escape and the close button
 * compare the field values with the snapshot and ask before reject, which cancels the row.
 */
#include "masterdata/ui/MasterEditor.h"

#include "base/MessageDialog.h"
#include "base/TextTools.h"
#include "db/TDM.h"
#include "masterdata/MasterRows.h"
#include "widgets/DialogHeader.h"
#include "widgets/WindowPlacement.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace tessarel {

namespace {

// One change at a time in the whole program: a handler that sets fields must not run
// itself again through their change notifications.
bool& ChangeRunning() {
    // Shared by all editors, so an evaluate that opens another editor's change path runs no nested
    // check either.
    static bool running = false;
    return running;
}

// "einen Lieferanten": the one name of a kind that changes after "einen".
QString Accusative(const QString& nameSingle) {
    return nameSingle == QStringLiteral("Lieferant") ? QStringLiteral("Lieferanten") : nameSingle;
}

// Returns false from the filter so the label still receives the press; as a child of the label it
// is deleted with it.
class LabelClick : public QObject {
public:
    LabelClick(QLabel* label, QWidget* control) : QObject(label), control_(control) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && control_ && control_->isVisible() &&
            control_->isEnabled() && control_->focusPolicy() != Qt::NoFocus)
            control_->setFocus(Qt::MouseFocusReason);
        return false;
    }

private:
    QWidget* control_;
};

} // namespace

void LabelFocusControl(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    // The buddy serves the keyboard mnemonic; the filter adds focus on a mouse click.
    label->installEventFilter(new LabelClick(label, control));
}

MasterEditor::MasterEditor(TDM& dm, tDatasetType kind, tActionType action,
                           const QString& infoArticle, QWidget* owner)
    : QDialog(owner), dm_(dm), kind_(kind), action_(action), dataset_(*dm.GetDataSet(kind)),
      nameSingle_(GetNamePath(kind, true)), namePath_(GetNamePath(kind, false)) {
    // The dialog survives closing; the caller owns it and frees it after exec.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Read once here: the caller must set the dataset to insert or edit before building the
    // editor.
    inserting_ = dataset_.state() == DatasetState::Insert;
    const QString verb = inserting_ ? QStringLiteral("hinzufügen") : QStringLiteral("bearbeiten");
    setWindowTitle(QStringLiteral("%1 %2").arg(nameSingle_, verb));
    header_ = new DialogHeader(QStringLiteral("%1 %2").arg(nameSingle_, verb) +
                                   ImportExportSuffix(action),
                               QStringLiteral("In diesem Dialog können Sie %1 %2 %3")
                                   .arg(infoArticle, Accusative(nameSingle_), verb),
                               GetIconNr(kind), QColor(0xea, 0xf1, 0xf8), this);
    headerText_ = header_->findChild<QLabel*>("lblHeaderLine");
    headerInfo_ = header_->findChild<QLabel*>("lblHeaderInfo");
    // Renamed only when the header really has children with these names, hence the null checks.
    if (headerText_)
        headerText_->setObjectName("panelHeaderText");
    if (headerInfo_)
        headerInfo_->setObjectName("panelHeaderInfo");
}

MasterEditor::~MasterEditor() = default;

QGridLayout* MasterEditor::PageGrid(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    return grid;
}

QLabel* MasterEditor::caption(const QString& text, QWidget* control) {
    auto* label = new QLabel(text, this);
    // Named after the control minus its first three characters: a control named edtNAME gets the
    // label lblNAME.
    label->setObjectName(QStringLiteral("lbl") + control->objectName().mid(3));
    LabelFocusControl(label, control);
    return label;
}

QString MasterEditor::section() const {
    return QStringLiteral("FormEdit%1").arg(nameSingle_);
}

void MasterEditor::finishLayout(QWidget* content) {
    btnOk_ = LayOutOkCancelDialog(this, header_, content);
    btnCancel_ = findChild<QPushButton*>("btnCancel");
    // Stays disabled until a subclass's evaluate enables it; accept also refuses while it is
    // disabled, so Enter cannot store an invalid row.
    btnOk_->setEnabled(false);
}

void MasterEditor::showEvent(QShowEvent* event) {
    // Placed once its size is known, so a centred window stays on the screen.
    if (!placed_) {
        placed_ = true;
        // RestorePlacement returning false means no placement was saved, and the window is centred
        // on its parent.
        if (!RestorePlacement(this, section(), false))
            CenterWindow(this, parentWidget());
    }
    QDialog::showEvent(event);
}

void MasterEditor::change() {
    if (building_ || ChangeRunning())
        return;
    ChangeRunning() = true;
    // The guard clears the flag on every exit, including when evaluate throws.
    struct Clear {
        ~Clear() { ChangeRunning() = false; }
    } clear;
    evaluate();
}

void MasterEditor::accept() {
    if (closing_ || !btnOk_->isEnabled())
        return;
    // Blocks a second accept while this one is still storing, for example while a message box runs
    // its own event loop; Reset clears the flag on every return.
    closing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    try {
        storeValues();
    } catch (const std::exception& e) {
        // A failing storeValues keeps the window open and posts nothing.
        ShowErrorMessage(e);
        return;
    }
    const PostResult result = PostMasterRow(dm_, kind_, dataset_);
    if (!result.posted) {
        ShowMessageBox(QStringLiteral("Fehler"), result.error, 0, mtError);
        return; // the row stays in its state; the user corrects it or cancels
    }
    // The placement is saved only once the row is posted.
    SavePlacement(this, section(), false);
    QDialog::accept();
    // The row is stored: a failing refresh must not make the caller think otherwise.
    try {
        dataset_.refresh();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

QStringList MasterEditor::fieldValues() const {
    QStringList values;
    // The order is findChildren's, so a snapshot stays comparable only while no field widgets are
    // added or removed after markUnchanged; combo boxes count by index and text, checkable buttons
    // as 1 or 0.
    for (const QWidget* w : findChildren<QWidget*>()) {
        if (const auto* e = qobject_cast<const QLineEdit*>(w))
            values << e->text();
        else if (const auto* c = qobject_cast<const QComboBox*>(w))
            values << QString::number(c->currentIndex()) + u'|' + c->currentText();
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
            values << (b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (const auto* m = qobject_cast<const QPlainTextEdit*>(w))
            values << m->toPlainText();
    }
    return values;
}

void MasterEditor::markUnchanged() {
    unchanged_ = fieldValues();
}

bool MasterEditor::confirmDiscard() {
    // Without a snapshot no question is asked.
    if (unchanged_.isEmpty() || fieldValues() == unchanged_)
        return true;
    return AskYesNo(QStringLiteral("Bestätigung"),
                    windowTitle() + QStringLiteral("\r\rDie Eingaben wurden nicht gespeichert."
                                                   "\r\rEingaben verwerfen?"),
                    0, mtQuestion);
}

void MasterEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is consumed here so QDialog's own Escape handling, which would reject without
        // asking, never runs.
        event->accept();
        if (confirmDiscard())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MasterEditor::closeEvent(QCloseEvent* event) {
    // A hidden dialog closes without asking.
    if (isVisible() && !confirmDiscard()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MasterEditor::reject() {
    // The row is cancelled first, before the window closes; the placement is saved on this path
    // too.
    dataset_.cancel();
    SavePlacement(this, section(), false);
    QDialog::reject();
}

} // namespace tessarel
