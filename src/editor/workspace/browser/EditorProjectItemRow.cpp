/*
 * Shows one canvas card as a media browser row: setOptions turns the card and its facts into a
 * look for the base row, and clicks go to the callbacks in the options.
 */
#include "editor/workspace/browser/EditorProjectItemRow.h"

#include "design/tokens/Palette.h"
#include "editor/workspace/browser/MediaBrowserRowText.h"

#include <utility>

namespace vorn {

EditorProjectItemRow::EditorProjectItemRow(Options options, QWidget* parent) : MediaBrowserItemRow(parent) {
  setOptions(std::move(options));
}

// A static function of its arguments, with the time passed in, so the date wording depends on
// nothing hidden.
MediaBrowserRowLook EditorProjectItemRow::lookFor(const Options& options, const QDateTime& now) {
  const CanvasCard& card = options.card;
  MediaBrowserRowLook look;
  look.title = projectItemDisplayTitle(card);
  look.kindText = projectItemKindName(card.kind).toUpper();
  look.originText = projectItemOriginLabel(card);
  look.factsText = itemFactsText(itemDateText(options.createdAt, now), itemDurationText(options.duration));
  look.symbol = projectItemKindSymbol(card.kind);
  look.symbolColor = projectItemKindAccent(card.kind);
  // The well behind the symbol is the kind's own accent at 0.14 opacity, so the two keep matching
  // if an accent changes.
  look.wellColor = Palette::withOpacity(look.symbolColor, 0.14);
  look.playBadge = card.kind == CardKind::video;
  // The handle, the tooltip and the accessibility hint all read the same optional reason; an empty
  // one means the card can be dragged.
  look.showsDragHandle = !options.timelineDragIneligibilityReason.has_value();
  look.tooltip = projectItemTooltip(options.timelineDragIneligibilityReason);
  look.identifier = projectItemIdentifier(card.id);
  look.accessibleLabel =
      look.title + QStringLiteral(", ") + projectItemKindName(card.kind) + QStringLiteral(", ") + look.originText;
  look.accessibleHint = projectItemAccessibilityHint(options.timelineDragIneligibilityReason);
  return look;
}

void EditorProjectItemRow::setOptions(Options options) {
  m_options = std::move(options);
  // Read once per call, so the row's date wording stays as it is until the options are set again.
  const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTime();
  setLook(lookFor(m_options, now));
  setSelected(m_options.isSelected);
}

void EditorProjectItemRow::showInProgramMonitor() {
  // An unset callback makes this a no-op, both for a double click and for the accessibility
  // action.
  if (m_options.onOpenInMonitor) m_options.onOpenInMonitor();
}

std::vector<LibraryRowAccessibility::Action> EditorProjectItemRow::accessibilityActions() {
  return {{QStringLiteral("Show in program monitor"), [this] { showInProgramMonitor(); }}};
}

void EditorProjectItemRow::handleClick() {
  if (m_options.action) m_options.action();
}

void EditorProjectItemRow::handleDoubleClick() {
  // The second click of a double click still counts as a click.
  if (m_options.action) m_options.action();
  showInProgramMonitor();
}

}  // namespace vorn
