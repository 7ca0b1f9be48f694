/*
 * Builds the one-line input window and runs it modally. The constructor connects the button box so
 * that Ok closes the window only while the trimmed text is not empty. It then lays out the
 * question icon to the left of the prompt and the field. ShowInput creates the dialog on the
 * stack, runs exec, and copies the text back only when the dialog is accepted.
 */
#include "widgets/InputDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessarel {

TFormEditInput::TFormEditInput(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& text)
    : QDialog(parent) {
    setObjectName("FormEditInput");
    setWindowTitle(caption);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* label = new QLabel(prompt, this);
    label->setObjectName("lblInput");
    edInput_ = new QLineEdit(text, this);
    edInput_->setObjectName("edInput");
    label->setBuddy(edInput_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    ok_->setObjectName("btnOk");
    ok_->setDefault(true);
    buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    // The check keeps accepted from closing the window while Ok is disabled.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ok_->isEnabled())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A text of only spaces, such as "  ", counts as empty and disables Ok. The text returned is
    // not trimmed.
    auto update = [this] { ok_->setEnabled(!edInput_->text().trimmed().isEmpty()); };
    connect(edInput_, &QLineEdit::textChanged, this, update);
    // Called once here so that Ok starts disabled for a blank initial text, because textChanged
    // fires only on later edits.
    update();

    auto* fields = new QVBoxLayout;
    fields->addWidget(label);
    fields->addWidget(edInput_);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    edInput_->setFocus();
}

QString TFormEditInput::text() const {
    return edInput_->text();
}

bool ShowInput(QWidget* owner, const QString& caption, const QString& prompt, QString& text) {
    TFormEditInput dialog(owner, caption, prompt, text);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.text();
    return true;
}

} // namespace tessarel
