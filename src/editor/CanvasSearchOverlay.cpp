/*
 * Shows the search dialog over the canvas: a click-catching shield, and above it a panel with the
 * field, a message line and a scrolling list of rows. The query, the results and the selected
 * index live in the search state, not here. Typing writes the query there; its change signal runs
 * the matcher over the cards given at construction and stores the hits, and the state's other
 * signals rebuild the rows, move the highlight and scroll. The overlay does not hide itself:
 * activation and closing are handed to the callbacks.
 */
#include "editor/CanvasSearchOverlay.h"

#include "design/foundation/ControlConventions.h"
#include "editor/CanvasSearchState.h"
#include "editor/CanvasSearchThumbnailPreview.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

QColor rgb(float r, float g, float b, float alpha = 1.0f) { return QColor::fromRgbF(r, g, b, alpha); }
QColor withAlpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

const QColor kPanelColor = rgb(0.176f, 0.169f, 0.161f);
const QColor kTextColor = rgb(0.929f, 0.91f, 0.878f);
const QColor kSecondaryTextColor = rgb(0.725f, 0.694f, 0.655f);
const QColor kDimTextColor = rgb(0.51f, 0.478f, 0.447f);
const QColor kDividerColor = rgb(0.275f, 0.255f, 0.239f);
const QColor kAccentColor = rgb(0.353f, 0.541f, 0.71f);
const QColor kIdleGlyphColor = rgb(0.353f, 0.329f, 0.31f);

const QString kHintMessage = QStringLiteral("Type to search cards by name, prompt, kind, or tag.");
const QString kEmptyMessage = QStringLiteral("No matching cards.");

QFont roleFont(double points, QFont::Weight weight) {
  QFont font;
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

struct KindTile {
  QString glyph;
  QColor color;
};

// Glyph and colour of the square drawn in rows that have no thumbnail. The colour is used in full
// for the glyph and at 18 percent for the square behind it.
KindTile kindTile(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return {QStringLiteral("\u25B6"), rgb(0.541f, 0.471f, 0.722f)};
    case CardKind::image:
      return {QStringLiteral("\u25A3"), rgb(0.365f, 0.678f, 0.459f)};
    case CardKind::audio:
      return {QStringLiteral("\u223F"), kAccentColor};
    case CardKind::music:
      return {QStringLiteral("\u266A"), rgb(0.831f, 0.529f, 0.227f)};
    case CardKind::text:
      return {QStringLiteral("\u2261"), kTextColor};
    case CardKind::stickyNote:
      return {QStringLiteral("\u25A4"), rgb(0.961f, 0.812f, 0.267f)};
  }
  return {QString(), kTextColor};
}

// The click-catching layer under the panel: a click anywhere on it dismisses the search.
class Shield : public QWidget {
 public:
  Shield(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("canvas.search.overlayShield"));
    setAccessibleName(QStringLiteral("Dismiss canvas search"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // An alpha this small leaves the canvas looking undimmed while the layer still covers it.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.0001f));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Qt passes a mouse event that is not accepted on to the parent widget, so accepting it ends
    // the press here.
    event->accept();
    if (m_onClick) m_onClick();
  }

 private:
  std::function<void()> m_onClick;
};

// The dialog panel: consumes every click so that none reaches the shield.
class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas.search.dialog"));
    setAccessibleName(QStringLiteral("Search canvas"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, withAlpha(kPanelColor, 0.96f));
    painter.setPen(QPen(withAlpha(kTextColor, 0.22f), 1.25));
    // The outline is inset by half its 1.25 pen width, so the whole stroke falls inside the widget
    // and is not clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.625, 0.625, -0.625, -0.625), 14, 14);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The magnifier in front of the field.
class SearchGlyph : public QWidget {
 public:
  explicit SearchGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kSecondaryTextColor, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    painter.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
  }
};

}  // namespace

// ---- Result row -----------------------------------------------------------------------------------

CanvasSearchResultRow::CanvasSearchResultRow(qsizetype position, const CanvasSearchMatcher::Result& result,
                                             QWidget* parent)
    : QWidget(parent), m_position(position), m_result(result) {
  using Preview = CanvasSearchMatcher::ContentPreview;
  // Chooses the second line of the row. A text preview shows its text, an audio or music card
  // shows no second line, and the rest show kind and tags. A sticky note without script text thus
  // falls back to kind and tags.
  if (result.contentPreview && result.contentPreview->kind == Preview::Kind::text) {
    m_detail = result.contentPreview->text;
  } else if (result.kind != CardKind::audio && result.kind != CardKind::music) {
    m_detail = result.secondary;
  }
  setObjectName(QStringLiteral("canvas.search.result.%1").arg(position));
  setAccessibleName(result.primary);
  // Qt widgets carry no accessibility value of their own: the row's value is its description.
  setAccessibleDescription(m_detail.value_or(result.secondary));
  setFixedHeight(CanvasSearchOverlay::kRowHeight);
  setAttribute(Qt::WA_Hover);
  if (result.contentPreview && result.contentPreview->kind == Preview::Kind::mediaThumbnail) {
    // The thumbnail is a child widget that draws itself. Its left edge, 8 plus 12, and its
    // vertical centring repeat the square that paintEvent works out for the glyph tile, so the two
    // must be changed together.
    m_thumbnail = new CanvasSearchThumbnailPreview(result.kind, result.contentPreview->assetID, 32, this);
    m_thumbnail->move(8 + 12, (CanvasSearchOverlay::kRowHeight - 32) / 2);
  }
}

void CanvasSearchResultRow::setSelected(bool selected) {
  // Every change of selection calls this on all rows, and this check limits the repaint to the
  // rows whose state really changed.
  if (selected == m_selected) return;
  m_selected = selected;
  update();
}

void CanvasSearchResultRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onHover) onHover();
}

// The row has to accept the press: Qt sends the release to the widget that took the press, and the
// click is recognised on that release.
void CanvasSearchResultRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CanvasSearchResultRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Letting go outside the row cancels the click, so a press can still be taken back by dragging
  // away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

void CanvasSearchResultRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF row = QRectF(rect()).adjusted(8, 0, -8, 0);
  if (m_selected) {
    QPainterPath shape;
    shape.addRoundedRect(row, 5, 5);
    painter.fillPath(shape, withAlpha(kAccentColor, 0.18f));
    painter.setPen(QPen(withAlpha(kAccentColor, 0.6f), 0.5));
    painter.drawRoundedRect(row.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
  }
  const QRectF content = row.adjusted(12, 8, -12, -8);
  const QRectF visual(content.left(), content.center().y() - 16, 32, 32);
  if (!m_thumbnail) {
    const KindTile tile = kindTile(m_result.kind);
    QPainterPath shape;
    shape.addRoundedRect(visual, 5, 5);
    painter.fillPath(shape, withAlpha(tile.color, 0.18f));
    painter.setFont(roleFont(13, QFont::Normal));
    painter.setPen(tile.color);
    painter.drawText(visual, Qt::AlignCenter, tile.glyph);
  }

  const QFont detailFont = roleFont(11, QFont::Normal);
  // The width of the return glyph is reserved on every row, selected or not, so the text does not
  // shift or elide differently as the highlight moves.
  const double glyphWidth = QFontMetricsF(detailFont).horizontalAdvance(QStringLiteral("\u21A9"));
  const QRectF glyphRect(content.right() - glyphWidth, content.top(), glyphWidth, content.height());
  // Text runs from 12 after the square to 12 before the glyph. In a row 560 wide with a glyph 11
  // wide, the square ends at 52 and the glyph starts at 529, which leaves 453 for text, from 64 to
  // 517. The lower bound of 0 keeps the width from going negative in a very narrow row.
  const QRectF text(visual.right() + 12, content.top(), std::max(glyphRect.left() - 12 - visual.right() - 12, 0.0),
                    content.height());

  const QFont titleFont = roleFont(13, QFont::Medium);
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF detailMetrics(detailFont);
  // Title and detail are centred as one block, with a gap of 2 between them. Without a detail line
  // the title is centred alone.
  const double blockHeight = titleMetrics.height() + (m_detail ? 2 + detailMetrics.height() : 0);
  double y = text.center().y() - blockHeight / 2;
  painter.setFont(titleFont);
  painter.setPen(kTextColor);
  painter.drawText(QRectF(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_result.primary, Qt::ElideRight, text.width()));
  if (m_detail) {
    y += titleMetrics.height() + 2;
    painter.setFont(detailFont);
    painter.setPen(kSecondaryTextColor);
    // Line breaks become spaces so that a script of several lines fits the single detail line
    // before it is elided.
    const QString line = QString(*m_detail).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(QRectF(text.left(), y, text.width(), detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(line, Qt::ElideRight, text.width()));
  }
  if (m_selected) {
    painter.setFont(detailFont);
    painter.setPen(kAccentColor);
    painter.drawText(glyphRect, Qt::AlignCenter, QStringLiteral("\u21A9"));
  } else {
    Q_UNUSED(kIdleGlyphColor);  // drawn fully transparent on rows that are not highlighted
  }
}

// ---- Overlay --------------------------------------------------------------------------------------

CanvasSearchOverlay::CanvasSearchOverlay(CanvasSearchState* search, QList<CanvasCard> cards,
                                         QHash<QUuid, QString> tagsByID, std::function<void(const QUuid&)> onActivate,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_search(search),
      m_cards(std::move(cards)),
      m_tagsByID(std::move(tagsByID)),
      m_onActivate(std::move(onActivate)),
      m_onClose(std::move(onClose)),
      m_effectsIntensity([] { return 1.0; }) {
  assertMainThread();
  // The shield is created before the panel because later siblings are stacked on top. In the other
  // order it would cover the panel and take its clicks.
  m_shield = new Shield(
      [this] {
        if (m_onClose) m_onClose();
      },
      this);
  m_panel = new Panel(this);

  auto* panelLayout = new QVBoxLayout(m_panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);

  auto* searchRow = new QWidget(m_panel);
  searchRow->setFixedHeight(52);
  auto* rowLayout = new QHBoxLayout(searchRow);
  rowLayout->setContentsMargins(16, 0, 16, 0);
  rowLayout->setSpacing(12);
  rowLayout->addWidget(new SearchGlyph(searchRow), 0, Qt::AlignVCenter);
  m_field = new QLineEdit(searchRow);
  m_field->setObjectName(QStringLiteral("canvas.search.field"));
  m_field->setAccessibleName(QStringLiteral("Search canvas"));
  m_field->setPlaceholderText(QStringLiteral("Search canvas"));
  m_field->setFrame(false);
  m_field->setFont(roleFont(16, QFont::Normal));
  QPalette fieldPalette = m_field->palette();
  fieldPalette.setColor(QPalette::Text, kTextColor);
  fieldPalette.setColor(QPalette::PlaceholderText, kDimTextColor);
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  m_field->setPalette(fieldPalette);
  // The filter lets the overlay see Return, Escape and the arrows before the line edit does.
  m_field->installEventFilter(this);
  rowLayout->addWidget(m_field, 1);
  m_clearButton = new QToolButton(searchRow);
  m_clearButton->setToolTip(QStringLiteral("Clear"));
  m_clearButton->setAccessibleName(QStringLiteral("Clear"));
  m_clearButton->setAutoRaise(true);
  m_clearButton->setFixedSize(22, 22);
  m_clearButton->setText(QStringLiteral("\u2715"));
  m_clearButton->setFont(roleFont(14, QFont::Medium));
  QPalette clearPalette = m_clearButton->palette();
  clearPalette.setColor(QPalette::ButtonText, kDimTextColor);
  m_clearButton->setPalette(clearPalette);
  rowLayout->addWidget(m_clearButton, 0, Qt::AlignVCenter);
  panelLayout->addWidget(searchRow);

  auto* divider = new QWidget(m_panel);
  divider->setFixedHeight(1);
  // A plain QWidget paints its palette's Window colour only with this switched on; without it the
  // divider would be invisible.
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, withAlpha(kDividerColor, 0.4f));
  divider->setPalette(dividerPalette);
  panelLayout->addWidget(divider);

  m_message = new QLabel(m_panel);
  m_message->setFont(roleFont(12, QFont::Normal));
  // The label's own margin: contents margins set on a label made with a parent are dropped when it is polished.
  m_message->setMargin(16);
  m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette messagePalette = m_message->palette();
  messagePalette.setColor(QPalette::WindowText, kDimTextColor);
  m_message->setPalette(messagePalette);
  panelLayout->addWidget(m_message);

  m_scroll = new QScrollArea(m_panel);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // Lets the list follow the width of the viewport, so the rows fill the panel and need no
  // horizontal scrolling.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_list = new QWidget();
  m_list->setAutoFillBackground(false);
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(0, 4, 0, 4);
  m_listLayout->setSpacing(0);
  // The scroll area takes ownership of the list, which was created without a parent.
  m_scroll->setWidget(m_list);
  panelLayout->addWidget(m_scroll);

  // textEdited is emitted for the user's edits but not for setText, so copying the state's query
  // into the field below does not send it back again.
  connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_search) m_search->setQuery(text);
  });
  connect(m_clearButton, &QToolButton::clicked, this, [this] {
    // The field is not cleared directly: the state's queryChanged signal does that. Focus then
    // returns from the button to the field so that typing can go on.
    if (m_search) m_search->setQuery(QString());
    m_field->setFocus(Qt::OtherFocusReason);
  });
  if (m_search) {
    connect(m_search, &CanvasSearchState::queryChanged, this, [this] {
      // setText moves the caret to the end, so it is skipped when the texts agree. Otherwise each
      // key typed in the middle of a word would throw the caret to the end.
      if (m_field->text() != m_search->query()) m_field->setText(m_search->query());
      // No search runs while the overlay is hidden, as showEvent runs one itself.
      if (isVisible()) refreshResults();
      // The clear button and the message depend on the query as well as on the hits, so they are
      // refreshed here whether or not the results change.
      updateResultsArea();
    });
    connect(m_search, &CanvasSearchState::resultsChanged, this, [this] { rebuildRows(); });
    connect(m_search, &CanvasSearchState::selectedIndexChanged, this, [this] {
      updateSelection();
      consumeReveal();
    });
    connect(m_search, &CanvasSearchState::shouldRevealSelectedResultChanged, this, [this] { consumeReveal(); });
    m_field->setText(m_search->query());
  }
  rebuildRows();
}

CanvasSearchOverlay::~CanvasSearchOverlay() = default;

bool CanvasSearchOverlay::isFieldFocused() const { return m_field->hasFocus(); }

// isVisible is also false while a parent is hidden, so this is empty until the overlay itself is
// shown.
QString CanvasSearchOverlay::message() const { return m_message->isVisible() ? m_message->text() : QString(); }

void CanvasSearchOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutPanel();
}

void CanvasSearchOverlay::layOutPanel() {
  const double width = this->width();
  const double height = this->height();
  m_shield->setGeometry(rect());
  // The panel takes 60 percent of the overlay's width, kept between 420 and 560: 600 gives 420,
  // 800 gives 480 and 1200 gives 560.
  const int panelWidth = static_cast<int>(std::lround(std::min(std::max(0.6 * width, 420.0), 560.0)));
  // The panel starts 15 percent down but at least 80 from the top: a height of 400 gives 80, a
  // height of 1000 gives 150.
  const int top = static_cast<int>(std::lround(std::max(0.15 * height, 80.0)));
  m_panel->adjustSize();
  const int panelHeight = m_panel->sizeHint().height();
  m_panel->setGeometry((this->width() - panelWidth) / 2, top, panelWidth, panelHeight);
}

void CanvasSearchOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. It must neither repeat the search nor take the focus.
  if (event->spontaneous()) return;
  refreshResults();
  updateResultsArea();
  layOutPanel();
  // On the next turn, once the window has settled, so that typing goes straight into the field.
  QTimer::singleShot(0, this, [this] {
    activateWindow();
    m_field->setFocus(Qt::OtherFocusReason);
  });
}

void CanvasSearchOverlay::refreshResults() {
  if (!m_search) return;
  // The rows are not touched here; they follow from the state's resultsChanged signal. The
  // selection is clamped afterwards so that it is measured against the new hits.
  m_search->setResults(CanvasSearchMatcher::search(m_search->query(), m_cards, m_tagsByID));
  m_search->clampSelection();
}

void CanvasSearchOverlay::rebuildRows() {
  // Deletion is deferred because a rebuild can be started from inside a row's own mouse handler,
  // through the callbacks. The old rows stay children of the list until then, so they leave the
  // layout right away and no longer count towards its height.
  for (CanvasSearchResultRow* row : std::as_const(m_rows)) row->deleteLater();
  for (CanvasSearchResultRow* row : std::as_const(m_rows)) m_listLayout->removeWidget(row);
  m_rows.clear();
  if (m_search) {
    const QList<CanvasSearchMatcher::Result>& results = m_search->results();
    for (qsizetype i = 0; i < results.size(); ++i) {
      auto* row = new CanvasSearchResultRow(i, results.at(i), m_list);
      // The captured index is the row's place in the results, which holds because all rows are
      // replaced when the results change.
      row->onHover = [this, i] {
        if (m_search) m_search->select(i, false);
      };
      row->onClick = [this, i] { activateRow(i); };
      m_listLayout->addWidget(row);
      m_rows.append(row);
    }
  }
  // The new rows have not been told about the selection yet, and the area's height depends on how
  // many there are.
  updateSelection();
  updateResultsArea();
}

// Picks one of three views: the hint for a blank query, the empty message for a query without
// hits, or the list. A query of spaces alone counts as blank, yet still shows the clear button
// because there is text to clear.
void CanvasSearchOverlay::updateResultsArea() {
  const QString query = m_search ? m_search->query() : QString();
  m_clearButton->setVisible(!query.isEmpty());
  const bool hasResults = m_search && !m_search->results().isEmpty();
  if (query.trimmed().isEmpty()) {
    m_message->setText(kHintMessage);
  } else if (!hasResults) {
    m_message->setText(kEmptyMessage);
  }
  const bool showList = !query.trimmed().isEmpty() && hasResults;
  m_message->setVisible(!showList);
  m_scroll->setVisible(showList);
  m_list->adjustSize();
  const int listHeight = m_list->sizeHint().height();
  // The list is as tall as its rows up to the maximum and scrolls beyond that. Three rows need
  // three row heights plus the margins of 4 above and below. The panel is laid out after this
  // because its own height includes the list.
  m_scroll->setFixedHeight(std::min(listHeight, kListMaximumHeight));
  layOutPanel();
}

void CanvasSearchOverlay::updateSelection() {
  // Without a state the index is -1, which equals no row's position, so every highlight is
  // cleared.
  const qint64 selected = m_search ? m_search->selectedIndex() : -1;
  for (CanvasSearchResultRow* row : std::as_const(m_rows)) row->setSelected(row->position() == selected);
}

void CanvasSearchOverlay::consumeReveal() {
  if (!m_search || !m_search->shouldRevealSelectedResult()) return;
  // The request is cleared before it is carried out, so one request scrolls once. If clearing it
  // emits the change signal, the nested call returns at the check above. An index outside the rows
  // still uses up the request.
  m_search->setShouldRevealSelectedResult(false);
  const qint64 index = m_search->selectedIndex();
  if (index < 0 || index >= m_rows.size()) return;
  scrollToRow(index);
}

void CanvasSearchOverlay::scrollToRow(qsizetype index) {
  // Rows added a moment ago have no final position until the layout runs, and the target is
  // computed from the row's y.
  m_list->layout()->activate();
  const CanvasSearchResultRow* row = m_rows.at(index);
  QScrollBar* bar = m_scroll->verticalScrollBar();
  const int viewportHeight = m_scroll->viewport()->height();
  // Aims to put the row's middle at the middle of the viewport. A row 48 high at y 400 in a
  // viewport of 300 gives 274; one at y 4 gives -122, which is clamped to the top.
  const int target = std::clamp(row->y() + row->height() / 2 - viewportHeight / 2, bar->minimum(), bar->maximum());
  const double seconds = VornFoundation::effectsScaledDuration(0.15, m_effectsIntensity ? m_effectsIntensity() : 1.0);
  const int ms = static_cast<int>(std::lround(seconds * 1000.0));
  // A hidden overlay jumps straight to the target, as does a duration that rounds to 0.
  if (ms <= 0 || !isVisible()) {
    bar->setValue(target);
    return;
  }
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(ms);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  // The animation deletes itself when it ends, and its parent, the overlay, deletes it if that
  // goes first.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Tells the caller whether the key was used. Return counts as used even when nothing is selected.
bool CanvasSearchOverlay::handleKey(int key) {
  if (!m_search) return false;
  switch (key) {
    case Qt::Key_Escape:
      if (m_onClose) m_onClose();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      activateSelected();
      return true;
    case Qt::Key_Up:
      m_search->selectPreviousResult();
      return true;
    case Qt::Key_Down:
      m_search->selectNextResult();
      return true;
    default:
      return false;
  }
}

bool CanvasSearchOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The shortcuts fire while the field has focus, ahead of the field's own handling.
  if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter arrives with the keypad modifier, so that one is let through. Combinations such
    // as Shift with an arrow stay with the field.
    const bool ours = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (ours && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                 key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      // Accepting the override tells Qt that the focused field wants the key, so it comes back as
      // a key press instead of firing a window shortcut. The action waits for that press and so
      // runs once.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      handleKey(key->key());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Handles the same keys when they reach the overlay without passing through the field, for example
// while the focus is on another widget of the panel that leaves them unused.
void CanvasSearchOverlay::keyPressEvent(QKeyEvent* event) {
  const bool ours = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (ours && handleKey(event->key())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CanvasSearchOverlay::activateSelected() {
  if (!m_search) return;
  const std::optional<CanvasSearchMatcher::Result> selected = m_search->selectedResult();
  if (selected && m_onActivate) m_onActivate(selected->cardID);
}

void CanvasSearchOverlay::activateRow(qsizetype index) {
  if (!m_search || index < 0 || index >= m_search->results().size()) return;
  // The ID is copied before the selection changes, because select can emit signals whose handlers
  // may replace the results. The callback comes last, with the state already pointing at the
  // activated row.
  const QUuid cardID = m_search->results().at(index).cardID;
  m_search->select(index, false);
  if (m_onActivate) m_onActivate(cardID);
}

}  // namespace vorn
