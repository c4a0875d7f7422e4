/*
 * Turns canvas cards and library kinds into the short texts, symbol names and accent colours that
 * describe them. The functions keep no state and build on one another: a card's title falls back
 * to its kind name, the accessibility hint adds the tooltip's reason, and the facts line joins the
 * date and duration texts, where a missing one drops out. In the enum lookups one enumerator
 * leaves the switch by break, so the return after the switch serves it and also a value outside
 * the enumeration.
 */
#include "editor/workspace/browser/MediaBrowserRowText.h"

#include "library/views/LibraryItemViewSupport.h"
#include "model/CardKind.h"

#include "design/tokens/Palette.h"
#include "editor/workspace/browser/EditorProjectMediaDerivation.h"

#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vorn {

std::optional<QString> itemDateText(const std::optional<QDateTime>& date, const QDateTime& now, const QLocale& locale) {
  if (!date || !date->isValid()) return std::nullopt;
  // The date moves into the time zone of `now` before its day is taken, so both days are counted
  // on the same calendar: 23:30 UTC on 1 May is already 2 May for a `now` at UTC+2.
  const QDate day = date->toTimeZone(now.timeZone()).date();
  const QDate today = now.date();
  if (day == today) return QStringLiteral("Today");
  const QDate yesterday = today.addDays(-1);
  if (yesterday.isValid() && day == yesterday) return QStringLiteral("Yesterday");
  // The year is compared, not the distance: seen on 2 January, 30 December gets its year, while a
  // later day of the current year, such as tomorrow, reads as plain month and day.
  if (day.year() == today.year()) return locale.toString(day, QStringLiteral("MMM d"));
  return locale.toString(day, QStringLiteral("MMM d, yy"));
}

std::optional<QString> itemDurationText(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  // Rounding comes before the split so that the carry reaches the larger units: 59.6 becomes 60
  // and reads "1:00", 3599.5 becomes 3600 and reads "1:00:00". A positive length below half a
  // second still gets a text, "0:00".
  const double rounded = std::round(*seconds);
  // Lengths beyond a 64-bit count of seconds come from no media; they get no text.
  if (rounded >= 9.0e18) return std::nullopt;
  const qint64 s = static_cast<qint64>(rounded);
  if (s < 3600) return QString::asprintf("%lld:%02lld", s / 60, s % 60);
  // 3725 gives 1 hour, then 125 / 60 = 2 minutes, then 5 seconds: "1:02:05".
  return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString itemFactsText(const std::optional<QString>& date, const std::optional<QString>& duration) {
  QStringList facts;
  if (date) facts.append(*date);
  if (duration) facts.append(*duration);
  // Joining a list puts the separator between present texts only; with neither present the result
  // is an empty string.
  return facts.join(QStringLiteral(" \u00B7 "));
}

QString projectItemKindName(CardKind kind) {
  return kind == CardKind::stickyNote ? QStringLiteral("Note") : cardKindTitle(kind);
}

QString projectItemKindSymbol(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("video");
    case CardKind::image:
      return QStringLiteral("photo");
    case CardKind::audio:
      return QStringLiteral("waveform");
    case CardKind::music:
      return QStringLiteral("music.note");
    case CardKind::text:
      return QStringLiteral("doc.plaintext");
    case CardKind::stickyNote:
      break;
  }
  return QStringLiteral("note.text");
}

QColor projectItemKindAccent(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return Palette::cardKindVideo();
    case CardKind::image:
      return Palette::cardKindImage();
    case CardKind::audio:
      return Palette::cardKindAudio();
    case CardKind::music:
      return Palette::cardKindMusic();
    case CardKind::text:
      return Palette::cardKindText();
    case CardKind::stickyNote:
      break;
  }
  return Palette::cardKindStickyNote();
}

QString projectItemDisplayTitle(const CanvasCard& card) {
  return card.label.isEmpty() ? projectItemKindName(card.kind) : card.label;
}

QString projectItemOriginLabel(const CanvasCard& card) {
  // Being generated is tested first, so a generated text card reads "Generated" and not "Canvas".
  if (isGeneratedCard(card)) return QStringLiteral("Generated");
  if (card.kind == CardKind::text || card.kind == CardKind::stickyNote) return QStringLiteral("Canvas");
  return QStringLiteral("Imported");
}

QString projectItemTooltip(std::optional<CanvasCard::TimelineDragIneligibilityReason> reason) {
  using Reason = CanvasCard::TimelineDragIneligibilityReason;
  if (!reason) return QStringLiteral("Drag into the timeline");
  switch (*reason) {
    case Reason::unsupportedKind:
      return QStringLiteral("Text and notes stay on Canvas and cannot be placed on the timeline.");
    case Reason::generationInProgress:
      return QStringLiteral("Wait for generation to finish before adding this item to the timeline.");
    case Reason::generationFailed:
      return QStringLiteral("Generation failed and no earlier media is available for the timeline.");
    case Reason::missingAsset:
      break;
  }
  return QStringLiteral("The source media is missing. Relink it before adding it to the timeline.");
}

QString projectItemAccessibilityHint(std::optional<CanvasCard::TimelineDragIneligibilityReason> reason) {
  if (!reason) return QStringLiteral("Select this item, or drag it into the timeline");
  // A reason is present here, so the tooltip adds why the card is refused and not the drag
  // invitation.
  return QStringLiteral("Select this Canvas item. ") + projectItemTooltip(reason);
}

QString projectItemIdentifier(const QUuid& cardID) {
  return QStringLiteral("editor.projectItem.") + mediaIDText(cardID);
}

QString libraryItemKindName(LibraryItem::Kind kind) { return LibraryItemText::kindWord(kind); }

QString libraryItemKindSymbol(LibraryItem::Kind kind) {
  switch (kind) {
    case LibraryItem::Kind::image:
      return QStringLiteral("photo");
    case LibraryItem::Kind::audio:
      return QStringLiteral("waveform");
    case LibraryItem::Kind::music:
      return QStringLiteral("music.note");
    case LibraryItem::Kind::video:
      return QStringLiteral("video");
    case LibraryItem::Kind::text:
      break;
  }
  return QStringLiteral("doc.plaintext");
}

QString libraryItemOriginLabel(LibraryItem::Origin origin) {
  switch (origin) {
    case LibraryItem::Origin::userImport:
      return QStringLiteral("Imported");
    case LibraryItem::Origin::savedFromCanvas:
      return QStringLiteral("Canvas");
    case LibraryItem::Origin::generatedContent:
      return QStringLiteral("Generated");
    case LibraryItem::Origin::vornPreset:
      break;
  }
  return QStringLiteral("Vorn");
}

}  // namespace vorn
