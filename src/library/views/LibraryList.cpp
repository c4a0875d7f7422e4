/*
 * Shows library items as a scrolling table in which only the rows near the viewport exist as
 * widgets. New items, a resize or a change of the playing item lead to relayout, which adds up the
 * row heights, sets the scroll range and calls placeRows; a scroll goes straight to placeRows.
 * That method reuses the widgets in m_rows by item id, makes the missing ones and drops the rest.
 * Taps come back from a row through handleTap to the selection and anchor bindings, which hold the
 * real selection; rows keep a copy of their own state.
 */
#include "library/views/LibraryList.h"

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "library/service/LibraryPreviewers.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryListRow.h"
#include "library/views/LibraryViewParts.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vorn {

namespace {

class LibraryListHeader final : public QWidget {
 public:
  explicit LibraryListHeader(QWidget* parent) : QWidget(parent) {
    setFixedHeight(LibraryListColumns::kHeaderHeight);
    setObjectName(QStringLiteral("library.list.header"));
    setAccessibleName(QStringLiteral("Library list columns: Name, Kind, Duration, Size, Added"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
    QFont font = VornTypography::system10Semibold.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    painter.setPen(Palette::textTertiary());
    const LibraryListColumns columns = LibraryListColumns::forWidth(width(), 0, height());
    painter.drawText(columns.name, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Name"));
    painter.drawText(columns.kind, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kind"));
    painter.drawText(columns.duration, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Duration"));
    painter.drawText(columns.size, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Size"));
    painter.drawText(columns.added, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Added"));
    // The divider under the header.
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::border(), 0.4));
  }
};

}  // namespace

// Passes the scroll area's events on to the list, which does the layout. The rows are children of
// the viewport and are placed one by one, so a scroll positions them anew instead of shifting
// pixels.
class LibraryListBody final : public QAbstractScrollArea {
 public:
  LibraryListBody(LibraryList* list, QWidget* parent) : QAbstractScrollArea(parent), m_list(list) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(22);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    m_list->relayout();
  }
  void scrollContentsBy(int, int) override { m_list->placeRows(); }
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      QPainter painter(viewport());
      painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), Palette::background());
      return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
  }

 private:
  LibraryList* m_list;
};

LibraryList::LibraryList(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_header = new LibraryListHeader(this);
  m_body = new LibraryListBody(this, this);
  layout->addWidget(m_header);
  layout->addWidget(m_body, 1);
  // A playing audio row is taller by its progress bar; the rows below it move.
  connect(&m_service->previewer(), &LibraryAudioPreviewer::playingItemIDChanged, this, &LibraryList::relayout);
}

void LibraryList::setItems(QList<LibraryItem> items) {
  m_items = std::move(items);
  relayout();
}

// Reaches the built rows only; a row made later gets its state in placeRows.
void LibraryList::refreshSelection() {
  const QSet<QUuid> selection = m_options.selection.get();
  for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) it.value()->setSelected(selection.contains(it.key()));
}

void LibraryList::handleTap(LibraryItemCardTapEvent event, const QUuid& itemID) {
  const std::optional<QUuid> anchor = m_options.anchorID.get();
  const LibrarySelectionChange change = applyLibraryTap(m_items, m_options.selection.get(), anchor, event, itemID);
  m_options.selection.set(change.selection);
  // Written only when it differs, so a tap that keeps the anchor makes no write to the binding.
  if (change.anchorID != anchor) m_options.anchorID.set(change.anchorID);
  refreshSelection();
}

LibraryListRow* LibraryList::rowFor(const QUuid& itemID) const { return m_rows.value(itemID, nullptr); }

// Has to agree with LibraryAudioRow::rowHeight, 53 while playing, or the rows below would overlap
// it or leave a gap.
int LibraryList::heightOf(const LibraryItem& item) const {
  const bool audio = item.kind == LibraryItem::Kind::audio || item.kind == LibraryItem::Kind::music;
  return audio && m_service->previewer().playingItemID() == item.id ? 53 : LibraryListColumns::kRowHeight;
}

void LibraryList::relayout() {
  int total = 0;
  for (const LibraryItem& item : std::as_const(m_items)) total += heightOf(item);
  QScrollBar* bar = m_body->verticalScrollBar();
  bar->setPageStep(m_body->viewport()->height());
  // With 1000 of content and a viewport 400 high the range is 0 to 600; content that fits gives 0
  // to 0. The bar pulls a value beyond the new range back into it, so placeRows must read the
  // value after this.
  bar->setRange(0, std::max(0, total - m_body->viewport()->height()));
  placeRows();
}

void LibraryList::placeRows() {
  QWidget* viewport = m_body->viewport();
  const int top = m_body->verticalScrollBar()->value();
  // Half a page above and below the visible rows, so a small scroll never shows a row being made.
  const int from = top - viewport->height() / 2;
  const int to = top + viewport->height() + viewport->height() / 2;
  const QSet<QUuid> selection = m_options.selection.get();
  QHash<QUuid, LibraryListRow*> kept;
  int y = 0;
  // Heights can differ, so the tops are summed from the first item on. With top at 1000, a
  // viewport 400 high and rows of 44, from is 800 and to is 1600: row 17 ends at 792 and is
  // skipped, row 18 ends at 836 and is built, and row 37 would start at 1628, so the loop stops.
  for (qsizetype index = 0; index < m_items.size() && y < to; ++index) {
    const LibraryItem& item = m_items[index];
    const int height = heightOf(item);
    const int rowTop = y;
    y += height;
    if (y < from) continue;
    // Taking rows out leaves in m_rows, once the loop is done, just those that are no longer
    // wanted.
    LibraryListRow* row = m_rows.take(item.id);
    if (!row) {
      LibraryListRow::Options options;
      options.item = item;
      options.isSelected = selection.contains(item.id);
      options.onRequestDelete = m_options.onRequestDelete;
      options.onTap = [this, id = item.id](LibraryItemCardTapEvent event) { handleTap(event, id); };
      options.service = m_service;
      const bool audio = item.kind == LibraryItem::Kind::audio || item.kind == LibraryItem::Kind::music;
      row = audio ? static_cast<LibraryListRow*>(new LibraryAudioRow(std::move(options), viewport))
                  : new LibraryStandardRow(std::move(options), viewport);
    } else {
      // Has to come before setGeometry: it lets an audio row fix its new height, and setGeometry
      // cannot go past a fixed height.
      row->setItem(item);
      row->setSelected(selection.contains(item.id));
    }
    row->setListPosition(int(index));
    row->setGeometry(0, rowTop - top, viewport->width(), height);
    row->show();
    kept.insert(item.id, row);
  }
  // deleteLater waits for the event loop, so a row whose own handler led here is not destroyed
  // while that handler still runs.
  for (LibraryListRow* gone : std::as_const(m_rows)) {
    gone->hide();
    gone->deleteLater();
  }
  m_rows = std::move(kept);
}

}  // namespace vorn
