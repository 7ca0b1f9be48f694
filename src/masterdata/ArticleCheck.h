#pragma once
// The rules of the article editor as one function: category and unit, quantity and NEM,
// the detonator limit, the unit of measure code and the import mode. The editor, the
// command line and the delivery-file reader judge an article the same way.

#include "base/Amount.h"
#include "masterdata/FieldLimits.h"

#include <QString>

namespace tessarel {

class TDM;

// The standard categories by ID.
inline constexpr int kCategorySprengstoffKg = 1;
inline constexpr int kCategorySprengstoffM = 2;
inline constexpr int kCategoryZuendmittel = 3; // detonators
inline constexpr int kCategorySprengstoffStk = 4;
// The category a new article starts with.
inline constexpr int kDefaultCategoryId = kCategorySprengstoffKg;
// A detonator article carries at most 0,015 kg NEM.
inline constexpr Amount kDetonatorNemLimit = 150;
inline constexpr const char* kDetonatorLimitText =
    "Zündmittel dürfen höchstens 0,015 kg NEM je Stück haben.";

// The unit of measure code of delivery files that fits a category ("KGM", "MTR", "C62",
// "PCE" for the IDs 1 to 4); empty for any other category.
QString FittingMasseinheit(int categoryId);
// EINHEIT of the category ("kg", "m", "Stk"); empty when there is no such category.
QString CategoryUnit(TDM& dm, int categoryId);

// The values of one article as shown in the editor.
struct ArticleInput {
    int categoryId = -1; // -1: none selected
    QString einheit;     // EINHEIT of that category; empty when it has no row
    QString herstellercode, artikel;
    Amount menge = 0;
    Amount nem = 0;
    QString masseinheit, unnummer, risikoidentifikation;
    // Opened by a delivery-file import: code, name and NEM come from the file.
    bool importMode = false;
    // A stock receipt points to the article: category, Menge, NEM and unit of measure
    // are locked and not judged again.
    bool inUse = false;
    // The user changed Menge (or the category) since the editor opened: only then does
    // the NEM of a kg article follow Menge, so opening and renaming never rewrite it.
    bool mengeChanged = false;
};

struct ArticleCheck {
    bool ok = false;
    // NEM after the rules: Menge for a kg article whose Menge the user changed, outside
    // import mode and while the amounts are not locked; the input's NEM otherwise.
    Amount nem = 0;
    // The unit of measure code after fitting it to the category.
    QString masseinheit;
    // The NEM edit is enabled (disabled for kg articles, in import mode, and when locked).
    bool nemEnabled = true;
    // Why Ok is disabled (empty when ok), with the column concerned; the detonator
    // limit gives kDetonatorLimitText for the Ok button's tooltip.
    QList<FieldProblem> problems;
};

ArticleCheck CheckArticle(const ArticleInput& input);

} // namespace tessarel
