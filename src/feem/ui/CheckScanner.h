#pragma once
// The sample check before a receipt import: scanned codes of the delivery at hand are
// looked up in the delivery file read, showing whether each is a package or a unit and of
// which article. Nothing is stored.

#include "widgets/MyForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessarel {

class TSummaryDataList;

class TFormCheckScanner : public TMyForm {
    Q_OBJECT
public:
    TFormCheckScanner(const TSummaryDataList& list, QWidget* owner = nullptr);

    // One scan of the code box's text (the button "Scannen").
    void btnScanClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scanOnce();
    void updateScan();

    const TSummaryDataList& FSummaryList;
    QLineEdit* dbeProduktcode = nullptr;
    QLineEdit* dbeHerstellercode = nullptr;
    QLineEdit* dbeArtikel = nullptr;
    QCheckBox* cbVerpackung = nullptr;
    QCheckBox* cbProdukt = nullptr;
    QPushButton* btnHandup = nullptr;
    QPushButton* btnScan = nullptr;
};

// Shows the check modally over the import window; false (it closes only with "Fertig").
bool ShowCheckScanner(QWidget* owner, const TSummaryDataList& list);

} // namespace tessarel
