/*
 * Finds the recipients whose permit or identity card has run out, or runs out within the
 * configured number of days, and lists them in a read-only box. WarnOfExpiringPapers reads the day
 * count from the settings file and collects the papers through ExpiringPapers, which filters the
 * recipient audit's findings. It shows the box only when at least one paper is found. ExpiryText
 * fills the status column, and the box's accept or reject becomes the caller's answer.
 */
#include "app/ui/PermitExpiryBox.h"

#include "base/Clock.h"
#include "base/SettingsFile.h"
#include "db/DatasetKind.h"
#include "db/TDM.h"
#include "masterdata/RecipientAudit.h"
#include "widgets/ButtonRow.h"
#include "widgets/DialogHeader.h"
#include "widgets/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarel {

namespace {

const char* const kSection = "Settings";
const char* const kKey = "PermitWarningDays";
constexpr int kDefaultDays = 30;

using Kind = RecipientFinding::Kind;

} // namespace

std::vector<ExpiringPaper> ExpiringPapers(TDM& dm, const QDate& today, int days) {
    std::vector<ExpiringPaper> out;
    // Zero or fewer days means the warning is off, so the audit is not run at all.
    if (days <= 0)
        return out;
    for (const RecipientAudit& a : AuditRecipients(dm, today, days)) {
        for (const RecipientFinding& f : a.findings) {
            // Only the four permit and card kinds count; any other finding is skipped.
            const bool permit = f.kind == Kind::PermitExpired || f.kind == Kind::PermitExpiring;
            const bool card = f.kind == Kind::CardExpired || f.kind == Kind::CardExpiring;
            // Each matching finding adds one entry, so a recipient with both papers due appears
            // twice, once per document.
            if (permit || card)
                out.push_back({a.recipient.Name, permit, f.date.date});
        }
    }
    // Sorting by date puts expired papers first, and stable_sort keeps the audit's order among
    // papers with the same date.
    std::stable_sort(out.begin(), out.end(), [](const ExpiringPaper& a, const ExpiringPaper& b) {
        return a.validUntil < b.validUntil;
    });
    return out;
}

QString ExpiryText(const QDate& validUntil, const QDate& today) {
    // daysTo is negative when validUntil lies before today. A date twelve days ahead gives 12,
    // which reads "läuft ab in 12 Tagen", and yesterday gives -1, which reads "abgelaufen".
    const qint64 left = today.daysTo(validUntil);
    if (left < 0)
        return QStringLiteral("abgelaufen");
    if (left == 0)
        return QStringLiteral("läuft heute ab");
    if (left == 1)
        return QStringLiteral("läuft ab in 1 Tag");
    return QStringLiteral("läuft ab in %1 Tagen").arg(left);
}

PermitExpiryBox::PermitExpiryBox(const std::vector<ExpiringPaper>& papers, const QDate& today,
                                 int days, QWidget* parent)
    : QDialog(parent) {
    setObjectName("PermitExpiryBox");
    setWindowTitle("Erlaubnisse und Ausweise");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* header =
        new DialogHeader("Erlaubnisse und Ausweise der Empfänger",
                         QString("Abgelaufen oder in den nächsten %1 Tagen ablaufend").arg(days),
                         GetIconNr(tdsEmpfaenger), QColor(0xfb, 0xec, 0xc8), this);

    // One row per paper, with the four columns matching the four texts built below.
    auto* list = new QTableWidget(int(papers.size()), 4, this);
    list->setObjectName("grdPapers");
    list->setHorizontalHeaderLabels({"Empfänger", "Dokument", "Gültig bis", "Stand"});
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setWordWrap(false);
    const QColor expired(0xb0, 0x1c, 0x1c);
    for (int r = 0; r < int(papers.size()); ++r) {
        const ExpiringPaper& p = papers[size_t(r)];
        const QString texts[] = {p.recipient, p.permit ? "Erlaubnis" : "Ausweis",
                                 p.validUntil.toString("dd.MM.yyyy"),
                                 ExpiryText(p.validUntil, today)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Only papers before today are coloured, the same cases ExpiryText calls "abgelaufen".
            // A paper that runs out today stays uncoloured.
            if (p.validUntil < today)
                item->setForeground(expired);
            list->setItem(r, c, item);
        }
    }
    list->resizeColumnsToContents();
    // The other columns keep their content widths, and the name column takes the rest of the
    // width.
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* show = new QPushButton("&Empfänger anzeigen", this);
    show->setObjectName("btnShowRecipients");
    auto* close = new QPushButton("&Schließen", this);
    close->setObjectName("btnClose");
    // Close is the default and has focus, so Enter dismisses the box without opening the listing.
    close->setDefault(true);
    // Accept means "open the listing" and reject means "just close"; WarnOfExpiringPapers passes
    // this on as its result.
    connect(show, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = NewButtonRow(this);
    buttons->addWidget(show);
    buttons->addWidget(close);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(list, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    resize(560, 340);
    CenterWindow(this, parent);
    close->setFocus();
}

int PermitWarningDays() {
    // A missing key gives 30 days, and a negative stored value reads as 0, which switches the
    // warning off.
    return std::max(0, AppSettings().readInteger(kSection, kKey, kDefaultDays));
}

void SetPermitWarningDays(int days) {
    // Negative input is stored as 0, and the settings file is saved straight away.
    AppSettings().writeInteger(kSection, kKey, std::max(0, days));
    SaveAppSettings();
}

bool WarnOfExpiringPapers(QWidget* owner, TDM& dm) {
    const int days = PermitWarningDays();
    const QDate today = CurrentClock().today();
    const std::vector<ExpiringPaper> papers = ExpiringPapers(dm, today, days);
    // With nothing due, no box is shown and the caller gets false.
    if (papers.empty())
        return false;
    PermitExpiryBox box(papers, today, days, owner);
    return box.exec() == QDialog::Accepted;
}

} // namespace tessarel
