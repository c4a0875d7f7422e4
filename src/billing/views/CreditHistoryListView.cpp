#include "billing/views/CreditHistoryListView.h"

#include "billing/views/CreditHistoryLook.h"
#include "billing/views/CreditHistoryRowView.h"
#include "billing/views/CreditHistorySectionView.h"
#include "billing/views/CreditHistoryStatusView.h"
#include "design/tokens/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vorn {

namespace {
constexpr double kCornerRadius = 8;
}  // namespace

CreditHistoryListView::CreditHistoryListView(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_content(new QWidget) {
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_scroll->setWidgetResizable(false);
  m_scroll->setWidget(m_content);
  // The wash behind the list is this widget's own; setWidget() turns the content's fill on, so it is turned off after.
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setAutoFillBackground(false);
  m_content->setAutoFillBackground(false);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
  // The viewport gets its size only once the scroll area lays it out, which for a list shown later is after this
  // widget's own resize.
  m_scroll->viewport()->installEventFilter(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CreditHistoryListView::setContent(const QList<CreditHistorySection>& sections,
                                       const std::optional<QString>& lastRowID, const std::optional<Footer>& footer) {
  QMap<QDate, QPointer<CreditHistorySectionView>> kept;
  for (const CreditHistorySection& section : sections) {
    QPointer<CreditHistorySectionView> view = m_views.take(section.day);
    if (view && view->section() == section)
      kept.insert(section.day, view);
    else
      delete view.data();
  }
  for (const QPointer<CreditHistorySectionView>& gone : std::as_const(m_views)) delete gone.data();
  m_views = kept;
  m_sections = sections;
  m_lastRowID = lastRowID;

  if (footer) {
    if (!m_footer) m_footer = new CreditHistoryStatusView(footer->message, footer->systemImage, m_content);
    m_footer->setContent(footer->message, footer->systemImage);
    m_footer->show();
  } else if (m_footer) {
    delete m_footer;
    m_footer = nullptr;
  }
  relayout();
}

QList<CreditHistorySectionView*> CreditHistoryListView::madeSections() const {
  QList<CreditHistorySectionView*> made;
  for (const CreditHistorySection& section : m_sections) {
    if (CreditHistorySectionView* view = m_views.value(section.day)) made.append(view);
  }
  return made;
}

CreditHistoryStatusView* CreditHistoryListView::footer() const { return m_footer; }

bool CreditHistoryListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

void CreditHistoryListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_scroll->setGeometry(rect());
  relayout();
}

void CreditHistoryListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void CreditHistoryListView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Out of view altogether: the last row counts as coming into view again when the list is shown next.
  m_rowsInView.clear();
}

void CreditHistoryListView::relayout() {
  if (m_laying) return;
  m_laying = true;
  const int width = m_scroll->viewport()->width();
  int total = 0;
  for (const CreditHistorySection& section : m_sections) total += CreditHistorySectionView::heightFor(section);
  const int footerHeight =
      m_footer ? std::max(kFooterMinimumHeight, m_footer->sizeHint().height()) : kFooterMinimumHeight;
  m_content->resize(width, total + footerHeight);

  const int top = m_scroll->verticalScrollBar()->value();
  const int bottom = top + m_scroll->viewport()->height();
  // Views are made for what would show (also for a picture of a window never shown); rows count as in view only on
  // screen.
  const bool showable = isVisibleTo(window());
  const bool onScreen = isVisible();
  QSet<QString> inView;
  std::optional<CreditHistoryRow> lastRowShown;
  int y = 0;
  for (const CreditHistorySection& section : m_sections) {
    const int height = CreditHistorySectionView::heightFor(section);
    if (showable && y < bottom && y + height > top) {
      QPointer<CreditHistorySectionView>& view = m_views[section.day];
      if (!view) {
        view = new CreditHistorySectionView(section, m_content);
        view->show();
      }
      int rowTop = y + CreditHistorySectionView::kHeaderHeight;
      for (const CreditHistoryRow& row : section.rows) {
        if (onScreen && rowTop < bottom && rowTop + CreditHistoryRowView::kHeight > top) {
          inView.insert(row.id);
          if (m_lastRowID && row.id == *m_lastRowID && !m_rowsInView.contains(row.id)) lastRowShown = row;
        }
        rowTop += CreditHistoryRowView::kHeight;
      }
    }
    if (CreditHistorySectionView* view = m_views.value(section.day)) view->setGeometry(0, y, width, height);
    y += height;
  }
  if (m_footer) m_footer->setGeometry(0, y, width, footerHeight);
  m_rowsInView = inView;
  m_laying = false;
  // Last, so that whatever the owner does in answer meets a finished layout.
  if (lastRowShown && onLastRowShown) onLastRowShown(*lastRowShown);
}

void CreditHistoryListView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, Palette::withOpacity(credit_history_look::raisedSurface(), 0.34));
}

}  // namespace vorn
