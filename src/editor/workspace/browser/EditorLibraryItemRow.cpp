/*
 * Shows one library item as a media browser row and passes its clicks to the callbacks in its
 * options. setOptions is the single way in: it turns the options into a look for the base row,
 * then makes, shows or hides the add button and reserves room for it. The add button and the drag
 * handle exclude each other, both decided by whether onAddToCanvas is set.
 */
#include "editor/workspace/browser/EditorLibraryItemRow.h"

#include "design/tokens/Palette.h"
#include "editor/workspace/browser/EditorProjectMediaDerivation.h"
#include "editor/workspace/browser/MediaBrowserIconButton.h"
#include "editor/workspace/browser/MediaBrowserRowText.h"

#include <QResizeEvent>

#include <utility>

namespace vorn {

namespace {
constexpr int kLibraryAddButtonSide = 28;
}

EditorLibraryItemRow::EditorLibraryItemRow(Options options, QWidget* parent) : MediaBrowserItemRow(parent) {
  setOptions(std::move(options));
}

// Works from its arguments alone, with the time passed in, so the look for a given day can be
// computed without a row.
MediaBrowserRowLook EditorLibraryItemRow::lookFor(const Options& options, const QDateTime& now) {
  const LibraryItem& item = options.item;
  MediaBrowserRowLook look;
  look.title = item.name;
  look.titleElide = Qt::ElideMiddle;
  look.kindText = libraryItemKindName(item.kind).toUpper();
  look.originText = libraryItemOriginLabel(item.origin);
  look.factsText = itemFactsText(itemDateText(item.addedAt, now), itemDurationText(item.duration));
  look.symbol = libraryItemKindSymbol(item.kind);
  look.symbolColor = Palette::textTertiary();
  look.wellColor = Palette::surface();
  look.playBadge = item.kind == LibraryItem::Kind::video;
  const bool isText = item.kind == LibraryItem::Kind::text;
  // The handle follows the callback, while the tooltip below follows the item's kind; the two
  // agree as long as callers set onAddToCanvas for text items and no others.
  look.showsDragHandle = !options.onAddToCanvas;
  look.tooltip = isText ? QStringLiteral("Add this text item to Canvas") : QStringLiteral("Drag into the timeline");
  look.identifier = QStringLiteral("editor.libraryItem.") + mediaIDText(item.id);
  look.accessibleLabel =
      item.name + QStringLiteral(", ") + libraryItemKindName(item.kind) + QStringLiteral(", ") + look.originText;
  return look;
}

// The look is built from m_options after the move, since the argument no longer holds its values
// by then.
void EditorLibraryItemRow::setOptions(Options options) {
  m_options = std::move(options);
  const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTime();
  setLook(lookFor(m_options, now));
  setSelected(m_options.isSelected);
  // The button is made the first time it is needed and afterwards just shown or hidden, so a row
  // reused for other options does not connect it twice.
  if (m_options.onAddToCanvas && !m_addButton) {
    m_addButton = new MediaBrowserIconButton(QStringLiteral("plus.square"), kLibraryAddButtonSide, 11,
                                             Palette::textSecondary(), this);
    m_addButton->setObjectName(QStringLiteral("editor.libraryItem.addToCanvas"));
    m_addButton->setToolTip(QStringLiteral("Add to Canvas"));
    connect(m_addButton, &QAbstractButton::clicked, this, [this] {
      if (m_options.onAddToCanvas) m_options.onAddToCanvas();
    });
  }
  if (m_addButton) {
    m_addButton->setVisible(static_cast<bool>(m_options.onAddToCanvas));
    m_addButton->setAccessibleName(QStringLiteral("Add ") + m_options.item.name + QStringLiteral(" to Canvas"));
  }
  // Reserves the button's width at the row's trailing edge, or gives it back with 0.
  setTrailingControlWidth(m_options.onAddToCanvas ? kLibraryAddButtonSide : 0);
  placeAddButton();
}

void EditorLibraryItemRow::showInProgramMonitor() {
  if (m_options.onOpenInMonitor) m_options.onOpenInMonitor();
}

std::vector<LibraryRowAccessibility::Action> EditorLibraryItemRow::accessibilityActions() {
  std::vector<LibraryRowAccessibility::Action> actions{
      {QStringLiteral("Show in program monitor"), [this] { showInProgramMonitor(); }}};
  if (m_options.onAddToCanvas) {
    actions.push_back({QStringLiteral("Add ") + m_options.item.name + QStringLiteral(" to Canvas"), [this] {
                         // Tested again when the action runs, because the options may have changed
                         // since the list of actions was built.
                         if (m_options.onAddToCanvas) m_options.onAddToCanvas();
                       }});
  }
  return actions;
}

void EditorLibraryItemRow::handleClick() {
  if (m_options.action) m_options.action();
}

void EditorLibraryItemRow::handleDoubleClick() { showInProgramMonitor(); }

void EditorLibraryItemRow::resizeEvent(QResizeEvent* event) {
  MediaBrowserItemRow::resizeEvent(event);
  placeAddButton();
}

void EditorLibraryItemRow::placeAddButton() {
  if (!m_addButton) return;
  // Keeps the button 4 pixels from the right edge and centred in height: in a row 300 wide it sits
  // at x 268.
  m_addButton->move(width() - 4 - kLibraryAddButtonSide, (height() - kLibraryAddButtonSide) / 2);
}

}  // namespace vorn
