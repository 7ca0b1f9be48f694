#pragma once
// The login at start: user name and password, checked against the settings row; the
// dialog stays open after a wrong entry and may be tried again without limit.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tessarel {

class TDM;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(TDM& dm, QWidget* parent = nullptr);

    void accept() override; // "Ok": closes only for the right user and password

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOk();

    TDM& dm_;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// True when the program may go on: login switched off, or the dialog closed with the
// right user and password. False when the user cancelled.
bool DoLogin(TDM& dm, QWidget* parent = nullptr);

} // namespace tessarel
