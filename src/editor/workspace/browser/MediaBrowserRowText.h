#pragma once

#include "model/CanvasCard.h"
#include "model/LibraryItem.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace vorn {

// The texts the media browser's rows show and announce, shared by the canvas card rows and the Library rows.

// "Today", "Yesterday", else the abbreviated month and day, with a two-digit year when the date is of another
// year than `now`. Days are those of `now`'s time zone; month names come from `locale`.
std::optional<QString> itemDateText(const std::optional<QDateTime>& date, const QDateTime& now,
                                    const QLocale& locale = QLocale());
// "m:ss" below an hour, else "h:mm:ss", of the seconds rounded half away from zero; none for an absent, not
// finite or not positive length.
std::optional<QString> itemDurationText(std::optional<double> seconds);
// The present texts of date and duration joined with " · ".
QString itemFactsText(const std::optional<QString>& date, const std::optional<QString>& duration);

// Kind name ("Note" for sticky notes), its symbol and its accent colour.
QString projectItemKindName(CardKind kind);
QString projectItemKindSymbol(CardKind kind);
QColor projectItemKindAccent(CardKind kind);
// The label when it has any character, else the kind name.
QString projectItemDisplayTitle(const CanvasCard& card);
// "Generated", else "Canvas" for text and notes, else "Imported".
QString projectItemOriginLabel(const CanvasCard& card);
// The row's tooltip and accessibility hint for why the card cannot go onto the timeline (none: it can).
QString projectItemTooltip(std::optional<CanvasCard::TimelineDragIneligibilityReason> reason);
QString projectItemAccessibilityHint(std::optional<CanvasCard::TimelineDragIneligibilityReason> reason);
// "editor.projectItem." and the card id's upper-case text.
QString projectItemIdentifier(const QUuid& cardID);

QString libraryItemKindName(LibraryItem::Kind kind);
QString libraryItemKindSymbol(LibraryItem::Kind kind);
QString libraryItemOriginLabel(LibraryItem::Origin origin);

}  // namespace vorn
