/*
 * Shows the Library's items as a scrolling grid of cards and builds widgets only for the rows near
 * the viewport. New items, a resize and a scroll all end in placeCards, which works out the
 * visible index range, matches cards to items by id and recycles those that dropped out. The
 * column, width and tile functions derive everything from the viewport's width, so no layout is
 * stored. A tap travels from a card to handleTap, which writes the new selection through the
 * bindings and then pushes it back to the built cards.
 */
#include "library/views/LibraryGrid.h"

#include "design/tokens/Palette.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryItemCard.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace vorn {

LibraryGrid::LibraryGrid(Options options, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setMouseTracking(true);
}

void LibraryGrid::setItems(QList<LibraryItem> items) {
  m_items = std::move(items);
  relayout();
}

void LibraryGrid::refreshSelection() {
  const QSet<QUuid> selection = m_options.selection.get();
  for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) it.value()->setSelected(selection.contains(it.key()));
}

void LibraryGrid::handleTap(LibraryItemCardTapEvent event, const QUuid& itemID) {
  const std::optional<QUuid> anchor = m_options.anchorID.get();
  const LibrarySelectionChange change = applyLibraryTap(m_items, m_options.selection.get(), anchor, event, itemID);
  m_options.selection.set(change.selection);
  // The anchor's binding is written only on a real change, so its owner gets no needless write.
  if (change.anchorID != anchor) m_options.anchorID.set(change.anchorID);
  refreshSelection();
}

// n columns need n widths and n - 1 gaps; adding one gap to the available width makes that a plain
// division. A 900 px viewport leaves 868, and (868 + 12) / 212 gives 4 columns. A very narrow
// viewport still gets one.
int LibraryGrid::columnCount() const {
  const int available = viewport()->width() - 2 * kInset;
  return std::max(1, (available + m_options.columnSpacing) / (m_options.minimumColumnWidth + m_options.columnSpacing));
}

// Shares out what the gaps leave: at 900 px, (868 - 36) / 4 = 208. The upper clamp matters mostly
// with few columns, where the rest of the row stays empty; the lower one keeps the width positive
// in a tiny viewport.
int LibraryGrid::columnWidth() const {
  const int columns = columnCount();
  const int available = viewport()->width() - 2 * kInset - (columns - 1) * m_options.columnSpacing;
  return std::clamp(available / columns, 1, m_options.maximumColumnWidth);
}

QRect LibraryGrid::tileRect(int index) const {
  const int columns = columnCount();
  const int row = index / columns;
  const int column = index % columns;
  return QRect(kInset + column * (columnWidth() + m_options.columnSpacing),
               kInset + row * (LibraryItemCard::kHeight + kRowSpacing), columnWidth(), LibraryItemCard::kHeight);
}

int LibraryGrid::contentHeight() const {
  if (m_items.isEmpty()) return 2 * kInset;
  // Rounds up, so a part-filled row counts: 9 items in 4 columns make (9 + 3) / 4 = 3 rows.
  const int rows = int((m_items.size() + columnCount() - 1) / columnCount());
  return 2 * kInset + rows * LibraryItemCard::kHeight + (rows - 1) * kRowSpacing;
}

LibraryItemCard* LibraryGrid::cardFor(const QUuid& itemID) const { return m_cards.value(itemID, nullptr); }

void LibraryGrid::relayout() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  // The range comes before placeCards, because shrinking it can pull the scroll value back and the
  // cards are placed from that value.
  bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
  placeCards();
}

void LibraryGrid::placeCards() {
  const int top = verticalScrollBar()->value();
  const int pitch = LibraryItemCard::kHeight + kRowSpacing;
  const int columns = columnCount();
  // One row above and below the visible ones, so a small scroll never shows a card being made.
  const int firstRow = std::max(0, (top - kInset) / pitch - 1);
  const int lastRow = (top + viewport()->height() - kInset) / pitch + 1;
  const qsizetype first = std::min<qsizetype>(m_items.size(), qsizetype(firstRow) * columns);
  // The end is exclusive and held to the item count, so a short last row or an empty list needs no
  // special case.
  const qsizetype last = std::min<qsizetype>(m_items.size(), qsizetype(lastRow + 1) * columns);

  const QSet<QUuid> selection = m_options.selection.get();
  QHash<QUuid, LibraryItemCard*> kept;
  for (qsizetype index = first; index < last; ++index) {
    const LibraryItem& item = m_items[index];
    // Taking the card out of m_cards leaves there, after the loop, just the cards whose items are
    // out of range. Ids must be unique among the items for this matching to work.
    LibraryItemCard* card = m_cards.take(item.id);
    if (!card) {
      LibraryItemCard::Options options;
      options.item = item;
      options.isSelected = selection.contains(item.id);
      options.onRequestDelete = m_options.onRequestDelete;
      options.onTap = [this, id = item.id](LibraryItemCardTapEvent event) { handleTap(event, id); };
      options.service = m_service;
      if (m_spareCards.isEmpty()) {
        card = new LibraryItemCard(std::move(options), viewport());
      } else {
        card = m_spareCards.takeLast();
        card->reuse(std::move(options));
      }
    } else {
      card->setItem(item);
      card->setSelected(selection.contains(item.id));
    }
    // Tiles are in content coordinates, cards in the viewport's; the card is then grown by its
    // margin, which it keeps around the tile it draws.
    const QRect tile = tileRect(int(index)).translated(0, -top);
    card->setGeometry(tile.adjusted(-LibraryItemCard::kMargin, -LibraryItemCard::kMargin, LibraryItemCard::kMargin,
                                    LibraryItemCard::kMargin));
    card->show();
    kept.insert(item.id, card);
  }
  // Cards of items that left are kept for the items that come next, up to one screenful.
  for (LibraryItemCard* gone : std::as_const(m_cards)) {
    // An open menu is a child of the window, not of the card, so hiding the card would leave it on
    // screen.
    gone->setShowsActions(false);
    gone->hide();
    if (m_spareCards.size() < kept.size()) {
      m_spareCards.append(gone);
    } else {
      gone->deleteLater();
    }
  }
  m_cards = std::move(kept);
}

void LibraryGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The deltas are ignored: cards are placed afresh from the scroll bar's value, so no offset can
// build up.
void LibraryGrid::scrollContentsBy(int, int) { placeCards(); }

bool LibraryGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Paint) {
    QPainter painter(viewport());
    painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), Palette::background());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace vorn
