/*
 * Picks the button by catalog state first and card status second. An installed character, or a
 * card with no catalog state, falls through to the status rules.
 */
#include "ui/library/card_button.h"

#include <algorithm>
#include <cmath>

namespace kibbo::ui {

CardButton cardButtonFor(std::optional<CardCatalogState> catalog, CardStatus status,
                         double progress, Species species) {
    using Action = CardButton::Action;
    if (catalog == CardCatalogState::available) {
        return {QString::fromUtf8("下载"), true, false, Action::download};
    }
    if (catalog == CardCatalogState::downloading) {
        // A NaN passes through clamp unchanged and has no meaningful rounding, so non-finite
        // progress counts as 0. A progress of 0.256 reads 26%, and 1.7 reads 100%.
        const double part = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        const long percent = std::lround(part * 100);
        return {QString::fromUtf8("下载中 %1%").arg(percent), false, false, Action::none};
    }
    const QString word =
        groupOf(species) == Group::people ? QString::fromUtf8("TA") : QString::fromUtf8("它");
    // Each status returns from its own case; a value outside them gets the default button, which
    // is disabled and has no action.
    switch (status) {
        case CardStatus::missing:
            return {QString::fromUtf8("素材缺失"), false, false, Action::none};
        case CardStatus::preparing:
            return {QString::fromUtf8("正在准备…"), false, true, Action::none};
        case CardStatus::companion:
            return {QString::fromUtf8("陪伴中"), false, false, Action::none};
        case CardStatus::switchable:
            return {QString::fromUtf8("换%1陪我").arg(word), true, false, Action::adopt};
        case CardStatus::adoptable:
            return {QString::fromUtf8("带%1回家").arg(word), true, false, Action::adopt};
    }
    return {};
}

}  // namespace kibbo::ui
