#pragma once
// The box after login that names the recipients whose permit or identity card has run out
// or runs out within the days set in the options, so the papers are renewed before an
// issue is refused at the scanner. [Settings] PermitWarningDays in the settings file holds
// the days (30 unless set); 0 turns the box off.

#include <QDate>
#include <QDialog>
#include <QString>

#include <vector>

namespace tessarel {

class TDM;

// One paper to warn about.
struct ExpiringPaper {
    QString recipient;
    bool permit = true; // else the identity card
    QDate validUntil;   // the last day it is valid
};

// The expired and the expiring papers of all recipients (a missing or unreadable date is
// the issue check's business, not this warning's), the earliest date first.
std::vector<ExpiringPaper> ExpiringPapers(TDM& dm, const QDate& today, int days);

// "abgelaufen", "läuft heute ab", "läuft ab in 1 Tag", "läuft ab in 12 Tagen".
QString ExpiryText(const QDate& validUntil, const QDate& today);

class PermitExpiryBox : public QDialog {
    Q_OBJECT
public:
    // Accepted ("Empfänger anzeigen") when the recipients' listing is to be opened.
    PermitExpiryBox(const std::vector<ExpiringPaper>& papers, const QDate& today, int days,
                    QWidget* parent = nullptr);
};

int PermitWarningDays();
void SetPermitWarningDays(int days);

// Shows the box when a paper is due (nothing when none or when the warning is off); true
// when the user asked for the recipients' listing.
bool WarnOfExpiringPapers(QWidget* owner, TDM& dm);

} // namespace tessarel
