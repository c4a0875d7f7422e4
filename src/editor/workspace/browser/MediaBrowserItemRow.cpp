/*
 * Paints one row of the media browser and turns mouse, keyboard and accessibility input into
 * clicks, double clicks, drags and timeline placement. setLook supplies the texts, colours and
 * symbol; loadThumbnail fetches the picture asynchronously and fetches it again when the watched
 * file changes. Hover and selection are plain flags, each with an eased value that paintEvent
 * reads for its fade. A press is remembered until it becomes either a click on release or a drag
 * on movement, never both. Changes to look, selection or placer republish the accessibility data,
 * which is built from all three.
 */
#include "editor/workspace/browser/MediaBrowserItemRow.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/FutureHandOff.h"
#include "platform/MediaFileWatch.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <utility>

namespace vorn {

namespace {

constexpr double kRowLeading = 8;
constexpr double kRowTrailing = 4;
constexpr double kRowSpacing = 8;
constexpr QSizeF kRowThumbnailSize{52, 33};
constexpr double kRowHandleWidth = 16;

const VornTypography::Role kRowTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                         VornTypography::TextStyle::caption, false, false};
const VornTypography::Role kRowDetailRole{VornTypography::Family::technical,   10,    VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption2, false, true};

}  // namespace

MediaBrowserItemRow::MediaBrowserItemRow(QWidget* parent)
    : LibraryAccessibleItem(parent),
      m_hoverLook(new VornFoundation::EasedValue(this, 0.0)),
      m_selectedLook(new VornFoundation::EasedValue(this, 0.0)) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::TabFocus);
  // The watch reports changes for any file, so the path is compared first; a row with no file
  // given never reloads this way. Passing the row as context ends the connection when the row is
  // destroyed.
  connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, this, [this](const QString& path) {
    if (!m_thumbnailFile.isEmpty() && path == m_thumbnailFile) startThumbnailLoad();
  });
  setProperty(VornFoundation::kFocusRingRadiusProperty, 4.0);
}

QString MediaBrowserItemRow::placeOnTimelineActionName() { return QStringLiteral("Add to Timeline"); }

// An empty function takes the placement action away again, which is why the accessibility actions
// are rebuilt here.
void MediaBrowserItemRow::setTimelinePlacer(std::function<void()> place) {
  m_timelinePlacer = std::move(place);
  refreshRowAccessibility();
}

void MediaBrowserItemRow::placeOnTimeline() {
  if (m_timelinePlacer) m_timelinePlacer();
}

namespace {

// Shared by event() and keyPressEvent(), so the keys claimed from shortcuts are exactly the ones
// handled. Any modifier disqualifies a key, leaving Ctrl+Space to others; the keypad flag is let
// through because the keypad's Enter carries it.
bool isRowKey(const QKeyEvent& key, bool placeable) {
  if (key.modifiers() & ~Qt::KeypadModifier) return false;
  switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case MediaBrowserItemRow::kPlaceOnTimelineKey:
      return placeable;
    default:
      return false;
  }
}

}  // namespace

bool MediaBrowserItemRow::event(QEvent* event) {
  // Its keys go to it before the window's shortcuts for them (Space plays the timeline) while it has the focus.
  if (event->type() == QEvent::ShortcutOverride && isRowKey(*static_cast<QKeyEvent*>(event), canPlaceOnTimeline())) {
    event->accept();
    return true;
  }
  return LibraryAccessibleItem::event(event);
}

void MediaBrowserItemRow::keyPressEvent(QKeyEvent* event) {
  if (!isRowKey(*event, canPlaceOnTimeline())) {
    LibraryAccessibleItem::keyPressEvent(event);
    return;
  }
  event->accept();
  // A repeat is accepted but does nothing, so holding Space acts once and the repeats do not
  // travel on to a parent.
  if (event->isAutoRepeat()) return;
  if (event->key() == kPlaceOnTimelineKey) {
    placeOnTimeline();
  } else {
    handleClick();
  }
}

// The new look is stored first, because the accessibility refresh reads its label and identifier
// from m_look.
void MediaBrowserItemRow::setLook(MediaBrowserRowLook look) {
  m_look = std::move(look);
  setToolTip(m_look.tooltip);
  refreshRowAccessibility();
  if (accessibleDescription() != m_look.accessibleHint) setAccessibleDescription(m_look.accessibleHint);
  update();
}

// Replaces the whole set each time. The placement action comes after the row's own actions and
// exists only while a placer is set.
void MediaBrowserItemRow::refreshRowAccessibility() {
  std::vector<LibraryRowAccessibility::Action> actions = accessibilityActions();
  if (m_timelinePlacer) actions.push_back({placeOnTimelineActionName(), [this] { placeOnTimeline(); }});
  setRowAccessibility({m_look.identifier, m_look.accessibleLabel, accessibilityValue(), m_isSelected, actions});
}

void MediaBrowserItemRow::setTrailingControlWidth(double width) {
  m_trailingControlWidth = width;
  update();
}

// The flag flips before the refresh, so assistive tools learn the new state at once while the
// highlight is still fading.
void MediaBrowserItemRow::setSelected(bool selected) {
  if (m_isSelected == selected) return;
  m_isSelected = selected;
  refreshRowAccessibility();
  m_selectedLook->animateTo(selected ? 1.0 : 0.0, VornFoundation::effectsScaledMilliseconds());
  update();
}

void MediaBrowserItemRow::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  m_hoverLook->animateTo(hovered ? 1.0 : 0.0, VornFoundation::effectsScaledMilliseconds());
  update();
}

void MediaBrowserItemRow::setShowsSeparator(bool shows) {
  if (m_showsSeparator == shows) return;
  m_showsSeparator = shows;
  update();
}

void MediaBrowserItemRow::setSeparatorIndent(double indent) {
  m_separatorIndent = indent;
  update();
}

QString MediaBrowserItemRow::accessibilityValue() const {
  return m_isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

// The key alone decides: with an unchanged key, a different loader or file is ignored. The
// separate flag lets the first call load even when its key is empty, since m_thumbnailKey starts
// out empty as well.
void MediaBrowserItemRow::loadThumbnail(const QString& key, ThumbnailLoader loader, const QString& file) {
  if (m_hasThumbnailKey && key == m_thumbnailKey) return;
  m_thumbnailKey = key;
  m_hasThumbnailKey = true;
  m_thumbnailLoader = std::move(loader);
  m_thumbnailFile = file;
  startThumbnailLoad();
}

void MediaBrowserItemRow::startThumbnailLoad() {
  // Numbers each load so that only the latest may deliver. If load 1 is running when a file change
  // starts load 2, the result of 1 finds the counter at 2 and is dropped. Counting before the
  // loader check also voids a running load when the picture is cleared.
  const quint64 generation = ++m_thumbnailGeneration;
  if (!m_thumbnailLoader) {
    m_thumbnail.reset();
    update();
    return;
  }
  QPointer<MediaBrowserItemRow> self(this);
  thenOnMainThread(m_thumbnailLoader(), this, [self, generation](const std::optional<QImage>& image) {
    if (!self || self->m_thumbnailGeneration != generation) return;
    // The old picture stays on screen until this point, so a reload does not flash the symbol. A
    // result without an image clears it, and paintEvent falls back to the symbol.
    self->m_thumbnail = image;
    self->update();
  });
}

// A null result means there is nothing to drag; mouseMoveEvent then starts no drag.
std::unique_ptr<QMimeData> MediaBrowserItemRow::prepareDragData() {
  if (!m_dragDataMaker) return nullptr;
  return m_dragDataMaker();
}

QSize MediaBrowserItemRow::sizeHint() const { return {288, kHeight}; }

void MediaBrowserItemRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  // Selection wins over hover; each fades with its own ease.
  const double selectedLook = m_selectedLook->number();
  // Hover gives way as selection fades in: fully hovered and a quarter selected leaves 0.75,
  // painted at 0.72 * 0.75 = 0.54 opacity.
  const double hoverLook = m_hoverLook->number() * (1.0 - selectedLook);
  if (hoverLook > 0) painter.fillRect(bounds, Palette::withOpacity(Palette::surface(), 0.72 * hoverLook));
  if (selectedLook > 0) painter.fillRect(bounds, Palette::withOpacity(Palette::surfaceRaised(), 0.88 * selectedLook));

  // Thumbnail: tinted well, picture or symbol, play badge, outline.
  const QRectF thumb(QPointF(kRowLeading, (bounds.height() - kRowThumbnailSize.height()) / 2), kRowThumbnailSize);
  QPainterPath well;
  well.addRoundedRect(thumb, 5, 5);
  painter.save();
  // The rounded clip holds for the well, the picture and the badge until restore(); the outline is
  // drawn after it, unclipped.
  painter.setClipPath(well);
  painter.fillRect(thumb, m_look.wellColor);
  if (m_thumbnail && !m_thumbnail->isNull()) {
    // Fills the well and lets the excess be clipped. A 1920 x 1080 image scales to about 58.7 x 33
    // in the 52 x 33 well, losing about 3.3 on each side.
    const QSizeF scaled = QSizeF(m_thumbnail->size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(thumb.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *m_thumbnail);
  } else {
    const QRectF glyph(0, 0, 13, 13);
    SymbolImage::draw(painter, m_look.symbol, glyph.translated(thumb.center() - glyph.center()), m_look.symbolColor);
  }
  if (m_look.playBadge) {
    const QRectF badge(thumb.center() - QPointF(7.5, 7.5), QSizeF(15, 15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.44 * 255)));
    painter.drawEllipse(badge);
    SymbolImage::draw(painter, QStringLiteral("play.fill"), badge.adjusted(4, 4, -4, -4),
                      QColor(255, 255, 255, qRound(0.94 * 255)));
  }
  painter.restore();
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.36), 0.5));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the 0.5 pen width, so the stroke stays inside the thumbnail's edge.
  painter.drawRoundedRect(thumb.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);

  // Texts.
  const double textLeft = thumb.right() + kRowSpacing;
  // A trailing control replaces the drag handle's room; without one the room is kept even while
  // the handle is hidden, so hovering does not shift the texts.
  const double trailing = m_trailingControlWidth > 0 ? m_trailingControlWidth : kRowHandleWidth;
  const double textRight = bounds.width() - kRowTrailing - trailing - kRowSpacing;
  // In a 288 wide row without a trailing control, text runs from 8 + 52 + 8 = 68 to 288 - 4 - 16 -
  // 8 = 260, so 192 wide. A very narrow row gives 0, not a negative width.
  const double textWidth = std::max(0.0, textRight - textLeft);
  const QFont titleFont = kRowTitleRole.font();
  const QFont detailFont = kRowDetailRole.font();
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF detailMetrics(detailFont);
  const double blockHeight = titleMetrics.height() + 2 + detailMetrics.height();
  const double top = (bounds.height() - blockHeight) / 2;
  painter.setFont(titleFont);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_look.title, m_look.titleElide, textWidth));
  painter.setFont(detailFont);
  painter.setPen(Palette::textTertiary());
  const QRectF detail(textLeft, top + titleMetrics.height() + 2, textWidth, detailMetrics.height());
  const QString kindAndOrigin = m_look.kindText + QStringLiteral(" \u00B7 ") + m_look.originText;
  const double kindWidth = detailMetrics.horizontalAdvance(kindAndOrigin);
  painter.drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, kindAndOrigin);
  // The facts get what kind and origin leave over, less a gap of 4: with 192 in all and 90 used,
  // 98 remain. Only the facts are elided, so they shrink first.
  const double factsWidth = std::max(0.0, textWidth - kindWidth - 4);
  painter.drawText(QRectF(detail.right() - factsWidth, detail.y(), factsWidth, detail.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   detailMetrics.elidedText(m_look.factsText, Qt::ElideRight, factsWidth));

  // Uses the raw hover value, not the one dimmed by selection, so a selected row shows its handle
  // under the pointer too.
  if (m_trailingControlWidth <= 0 && m_look.showsDragHandle && m_hoverLook->number() > 0) {
    painter.setOpacity(m_hoverLook->number());
    const QRectF handle(bounds.width() - kRowTrailing - kRowHandleWidth, (bounds.height() - 28) / 2, kRowHandleWidth,
                        28);
    const QRectF glyph(0, 0, 10, 10);
    SymbolImage::draw(painter, QStringLiteral("line.3.horizontal"), glyph.translated(handle.center() - glyph.center()),
                      Palette::textTertiary());
    painter.setOpacity(1);
  }

  if (selectedLook > 0) {
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.46 * selectedLook), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25));
  }
  if (m_showsSeparator) {
    // Starts at the indent and runs to the right edge. It is painted last, so it lies over the
    // hover and selection fills.
    painter.fillRect(QRectF(m_separatorIndent, bounds.height() - 0.5, bounds.width() - m_separatorIndent, 0.5),
                     Palette::withOpacity(Palette::border(), 0.24));
  }
}

QPixmap MediaBrowserItemRow::dragPreview() const {
  const QFont font = kRowTitleRole.font();
  const QFontMetricsF metrics(font);
  const QString title = metrics.elidedText(m_look.title, Qt::ElideRight, 240);
  // Padding, symbol, gap, title, padding: a title 100 wide gives 12 + 13 + 8 + 100 + 12 = 145 by
  // 38.
  const QSizeF size(12 + 13 + 8 + metrics.horizontalAdvance(title) + 12, 38);
  const qreal ratio = devicePixelRatioF();
  // Allocated in device pixels, then tagged with the ratio so that drawing below stays in logical
  // units: 145 x 38 at ratio 2 is 290 x 76 pixels.
  QPixmap pixmap((size * ratio).toSize());
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surfaceHighlight());
  painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 5, 5);
  SymbolImage::draw(painter, m_look.symbol, QRectF(12, (38 - 13) / 2.0, 13, 13), m_look.symbolColor);
  painter.setFont(font);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(12 + 13 + 8, 0, size.width() - 33, 38), Qt::AlignLeft | Qt::AlignVCenter, title);
  return pixmap;
}

void MediaBrowserItemRow::enterEvent(QEnterEvent* event) {
  LibraryAccessibleItem::enterEvent(event);
  setHovered(true);
}

void MediaBrowserItemRow::leaveEvent(QEvent* event) {
  LibraryAccessibleItem::leaveEvent(event);
  setHovered(false);
}

void MediaBrowserItemRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // While this point is set, the press may still become a click or a drag; clearing it ends both
  // chances.
  m_pressPoint = event->position().toPoint();
  m_pressIsSecondOfDouble = false;
}

void MediaBrowserItemRow::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressPoint || !(event->buttons() & Qt::LeftButton) || !canDrag()) return;
  // Distance is the sum of both axes: 6 across and 5 down count as 11.
  if ((event->position().toPoint() - *m_pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the data is made, so a release after this is no click, even if no data comes
  // back and no drag starts.
  m_pressPoint.reset();
  std::unique_ptr<QMimeData> data = prepareDragData();
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  drag->setPixmap(dragPreview());
  // The left edge of the symbol, at half the preview's height of 38.
  drag->setHotSpot(QPoint(12, 19));
  drag->exec(Qt::CopyAction);
}

void MediaBrowserItemRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressPoint) return;
  // Cleared before the bounds check, so letting go outside the row cancels the click.
  m_pressPoint.reset();
  if (!rect().contains(event->position().toPoint())) return;
  // The second release of a double click is swallowed. The full sequence therefore calls
  // handleClick once, for the first release, and handleDoubleClick once, for the second press.
  if (m_pressIsSecondOfDouble) {
    m_pressIsSecondOfDouble = false;
    return;
  }
  handleClick();
}

void MediaBrowserItemRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt delivers this event in place of the second press, so the point is recorded here too;
  // without it, a drag could not start from a double click's second press.
  m_pressPoint = event->position().toPoint();
  m_pressIsSecondOfDouble = true;
  handleDoubleClick();
}

}  // namespace vorn
