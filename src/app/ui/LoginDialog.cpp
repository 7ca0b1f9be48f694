/*
 * Asks for user name and password before the program starts, unless the settings turn login off.
 * Ok stays disabled until a user name is typed. accept checks the credentials under a wait cursor
 * and keeps the dialog open after a rejection. When the check reports that the stored password was
 * plain text, the typed password is stored again through StoreLoginPassword. DoLogin decides from
 * the settings whether the dialog is shown at all.
 */
#include "app/ui/LoginDialog.h"

#include "app/Login.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Version.h"
#include "db/TDM.h"
#include "widgets/DialogHeader.h"
#include "widgets/PictureList.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessarel {

LoginDialog::LoginDialog(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName("LoginDialog");
    setWindowTitle("Anmeldung");
    setWindowIcon(ApplicationIcon());
    // A box of fixed size: title and close button only, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* header = new DialogHeader(QString("Anmeldung an %1").arg(kProductName),
                                    "Das Programm ist passwortgeschützt", picUserLock,
                                    QColor(0xb3, 0x26, 0x1e), this);

    auto* page = new QWidget;
    user_ = new QLineEdit(page);
    user_->setObjectName("edtUser");
    password_ = new QLineEdit(page);
    password_->setObjectName("edtPassword");
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet("lineedit-password-character: 42"); // "*", not the style's dot
    auto* form = new QFormLayout(page);
    form->setContentsMargins(16, 16, 16, 16);
    form->setVerticalSpacing(10);
    form->addRow("&Benutzername:", user_);
    form->addRow("&Passwort:", password_);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("tabLogin");
    tabs->addTab(page, " Anmelden ");

    // ok_ has to be set before updateOk is connected and first called.
    ok_ = LayOutOkCancelDialog(this, header, tabs);
    connect(user_, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
    connect(password_, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
    setFixedWidth(400);
    // Starts with an empty user name, so Ok begins disabled.
    updateOk();
}

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus goes to the user name field each time the dialog is shown.
    user_->setFocus();
}

void LoginDialog::updateOk() {
    // Only a user name is required; an empty password may still be checked.
    ok_->setEnabled(!user_->text().isEmpty());
}

void LoginDialog::accept() {
    // The enabled state of Ok also governs accepting by any other route.
    if (!ok_->isEnabled())
        return;
    LoginResult result = LoginResult::Rejected;
    {
        WaitCursor wait; // the hash check takes a noticeable moment on purpose
        // The check reads the settings through CurrentSettings(). The wait cursor ends with the
        // block, before any message box appears.
        result = CheckLoginCredentials(user_->text(), password_->text(), CurrentSettings());
    }
    if (result == LoginResult::Rejected) {
        // Returning without closing leaves the entries as they are for another try.
        ShowMessageBox("Fehler", kLoginFailedText, 0, mtError);
        return;
    }
    if (result == LoginResult::AcceptedPlainText) {
        // The right password is known now; an old plain-text one must not stay stored.
        try {
            StoreLoginPassword(dm_, password_->text());
        } catch (const std::exception& e) {
            ShowErrorMessage(QString("Das Passwort konnte nicht verschlüsselt in der Datenbank %1 "
                                     "gespeichert werden.")
                                 .arg(QDir::toNativeSeparators(dm_.Connection.path())),
                             e);
        }
    }
    QDialog::accept();
}

bool DoLogin(TDM& dm, QWidget* parent) {
    // A login value of 0 means no dialog is shown, and the program goes on.
    if (CurrentSettings().login == 0)
        return true;
    LoginDialog dialog(dm, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tessarel
