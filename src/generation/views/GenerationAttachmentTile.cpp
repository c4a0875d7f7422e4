/*
 * Draws attached cards as square tiles and lays them out in a grid that adapts to its width. The
 * grid matches cards to existing tiles by id, so a tile keeps its picture and hover state across
 * updates, and it hands each tile a callback that removes its card. A tile loads its picture
 * through a slot that signals when the image changes, and falls back to a symbol until there is
 * one. A single hover presence value, animated from 0 to 1, drives both the tile's outline and the
 * remove button, which reads it through a pointer.
 */
#include "generation/views/GenerationAttachmentTile.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationPanelLook.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "model/JsonCoding.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr VornTypography::Role kTileSymbol = GenerationPanelLook::systemRole(15, Weight::regular, TextStyle::headline);
constexpr VornTypography::Role kTileBadge = GenerationPanelLook::systemRole(8, Weight::semibold, TextStyle::caption2);
constexpr double kTileRadius = 8;

QColor tileSurface() { return Palette::surface(); }
QColor badgeGround() { return Palette::backgroundDeep(); }
QColor buttonGround() { return Palette::surfaceHighlight(); }

constexpr double kRemoveButtonSide = 24;
// The remove button grows from this scale as it fades in, and shrinks back to it as it fades out.
constexpr double kRemoveButtonStartScale = 0.86;

// "xmark" on a 24-point circle at `origin`, faded and scaled about its centre by `presence` (0 gone, 1 whole).
void paintRemoveButton(QPainter& painter, const QPointF& origin, double presence) {
  // At presence 0.5 the button is drawn at half the painter's opacity and at scale 0.86 + 0.14 *
  // 0.5 = 0.93.
  if (presence <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(painter.opacity() * std::min(presence, 1.0));
  const QPointF centre = origin + QPointF(kRemoveButtonSide / 2, kRemoveButtonSide / 2);
  const double scale = kRemoveButtonStartScale + (1 - kRemoveButtonStartScale) * std::min(presence, 1.0);
  // Moving the origin to the centre and back makes the circle grow in place; scaling alone would
  // also shift it toward the painter's origin.
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);
  // The inset is half of the 0.5 pen width, so the stroke stays within the 24-point square.
  const QRectF circle = QRectF(origin, QSizeF(kRemoveButtonSide, kRemoveButtonSide)).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(Palette::withOpacity(Qt::white, 0.14), 0.5));
  painter.setBrush(Palette::withOpacity(buttonGround(), 0.92));
  painter.drawEllipse(circle);
  SymbolImage::draw(painter, QStringLiteral("xmark"), QRectF(origin + QPointF(7.5, 7.5), QSizeF(9, 9)),
                    GenerationPanelLook::primaryText());
  painter.restore();
}

// The round remove button in a tile's top-trailing corner: "xmark" on a 24-point circle, the circle its hit shape.
// It draws as far as its tile's hover transition has come.
class TileRemoveButton : public QAbstractButton {
 public:
  // The pointer refers to the owning tile's presence value, which must stay alive as long as the
  // button paints. Nothing here notices a change of that value, so the tile has to call update()
  // on the button.
  explicit TileRemoveButton(const double* presence, QWidget* parent) : QAbstractButton(parent), m_presence(presence) {
    setFixedSize(int(kRemoveButtonSide), int(kRemoveButtonSide));
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Remove attached input"));
  }

 protected:
  // Leaves the corners of the square widget out of the hit area: a point about 10 units from the
  // centre on both axes is about 14 away, beyond the radius of 12.
  bool hitButton(const QPoint& pos) const override {
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= kRemoveButtonSide / 2;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintRemoveButton(painter, QPointF(0, 0), *m_presence);
  }

 private:
  const double* m_presence;
};

// The longest edge to decode at so a picture of any shape up to 2:1 still covers the square when cropped.
int coveringEdge(int sidePixels) { return std::max(1, sidePixels * 2); }

}  // namespace

// Text and sticky notes share the look returned after the switch, which is also the fallback for a
// value without a case of its own.
GenerationAttachmentKindLook generationAttachmentKindLook(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return {QStringLiteral("Video"), QStringLiteral("video"), Palette::tintPurple()};
    case CardKind::image:
      return {QStringLiteral("Image"), QStringLiteral("photo"), Palette::tintGreen()};
    case CardKind::audio:
      return {QStringLiteral("Audio"), QStringLiteral("waveform"), Palette::tintBlue()};
    case CardKind::music:
      return {QStringLiteral("Music"), QStringLiteral("music.note"), Palette::cardKindMusic()};
    case CardKind::text:
    case CardKind::stickyNote:
      break;
  }
  return {QStringLiteral("Text"), QStringLiteral("doc.plaintext"), Palette::tintViolet()};
}

// Keyed by asset alone: while the asset id stays the same, a repeated call returns at once, even
// if the size or resolver differs. Passing no card clears a picture that was loaded earlier.
void loadGenerationCardPicture(ReferenceThumbnailSlot& picture, std::optional<QUuid>& loadedAsset,
                               const CanvasCard* card, const GenerationAssetResolver& resolve, int sidePixels,
                               ImageThumbnailCache* thumbnails) {
  assertMainThread();
  const std::optional<QUuid> key = card ? std::optional<QUuid>(card->assetID) : std::nullopt;
  if (key == loadedAsset) return;
  // Recorded before the outcome is known, so an asset that has no picture or does not resolve is
  // not tried again on each call.
  loadedAsset = key;
  if (!card || (card->kind != CardKind::image && card->kind != CardKind::video)) return picture.clear();
  const std::optional<QUrl> url = resolve ? resolve(card->assetID) : std::nullopt;
  if (!url) return picture.clear();
  // For a side of 100 pixels the longest edge is 200, so a 2:1 picture decodes to 200 by 100 and
  // its short edge still fills the tile.
  picture.load(imageFileThumbnailAttempts(*url, card->assetID, coveringEdge(sidePixels), thumbnails));
}

// Fills the bounds and crops the overflow evenly. A 200 by 100 picture in a 100 by 100 square has
// ratios 0.5 and 1; the larger wins, so it is drawn at 200 by 100 with 50 cut from each side.
void drawGenerationCardPicture(QPainter& painter, const QRectF& bounds, const QImage& picture) {
  if (picture.isNull()) return;
  const QSizeF size = picture.size();
  const double scale = std::max(bounds.width() / size.width(), bounds.height() / size.height());
  const QSizeF drawn = size * scale;
  painter.save();
  // Intersecting keeps a clip the caller has already set, such as the tile's rounded corners;
  // replacing it would paint square corners over them.
  painter.setClipRect(bounds, Qt::IntersectClip);
  painter.drawImage(QRectF(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
  painter.restore();
}

// ---- Tile ---------------------------------------------------------------------------------------------------------

GenerationAttachmentTile::GenerationAttachmentTile(const CanvasCard& card, std::function<void()> onRemove,
                                                   GenerationAssetResolver resolve, QWidget* parent)
    : QWidget(parent), m_card(card), m_onRemove(std::move(onRemove)), m_resolve(std::move(resolve)) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_picture = new ReferenceThumbnailSlot(this);
  connect(m_picture, &ReferenceThumbnailSlot::imageChanged, this, qOverload<>(&QWidget::update));
  auto* remove = new TileRemoveButton(&m_hoverPresence, this);
  m_remove = remove;
  // An explicit hide keeps the button hidden when the tile itself is shown; hovering reveals it.
  m_remove->hide();
  // The callback is looked up at click time, so setOnRemove() can replace it without reconnecting.
  connect(m_remove, &QAbstractButton::clicked, this, [this] {
    if (m_onRemove) m_onRemove();
  });
  // Has to come after the picture slot and the button exist, because it dereferences both.
  applyCard();
}

void GenerationAttachmentTile::setCard(const CanvasCard& card) {
  m_card = card;
  applyCard();
  // Label and kind can change while the asset stays the same. The picture slot may then signal
  // nothing, so the repaint is requested here.
  update();
}

void GenerationAttachmentTile::setOnRemove(std::function<void()> onRemove) {
  m_onRemove = std::move(onRemove);
  // Applies at once to a tile already under the pointer: losing the callback hides the button,
  // gaining one shows it.
  m_remove->setVisible(m_hovered && m_onRemove);
}

void GenerationAttachmentTile::applyCard() {
  const QString id = uuidText(m_card.id);
  setObjectName(QStringLiteral("generation-attached-input-") + id);
  setAccessibleName(QStringLiteral("Attached input ") + m_card.label);
  setToolTip(m_card.label);
  m_remove->setObjectName(QStringLiteral("generation-attached-input-remove-") + id);
  reload();
}

void GenerationAttachmentTile::reload() {
  // Read once at the widest a tile gets, so resizing within the column range never reads again.
  const int side = int(std::ceil(GenerationAttachmentTileGrid::kMaximumColumn * devicePixelRatioF()));
  loadGenerationCardPicture(*m_picture, m_loadedAsset, &m_card, m_resolve, side,
                            VornFoundation::ViewEnvironment::value(this, GenerationViewEnvironment::imageThumbnails));
}

bool GenerationAttachmentTile::hasPicture() const { return m_picture->image().has_value(); }

const std::optional<QImage>& GenerationAttachmentTile::picture() const { return m_picture->image(); }

QAbstractButton* GenerationAttachmentTile::removeButton() const { return m_remove; }

void GenerationAttachmentTile::setHovered(bool hovered) {
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  // Without hover the button takes no clicks and is hidden from assistive technology, so it is not shown at all;
  // while it fades out the tile draws what is left of it.
  m_remove->setVisible(hovered && m_onRemove);
  const double target = hovered ? 1 : 0;
  const int milliseconds = VornFoundation::reducesMotion() ? 0 : VornFoundation::effectsScaledMilliseconds();
  // Stopping first keeps the old run from writing to the presence value while the new one is set
  // up.
  if (m_hoverTransition) m_hoverTransition->stop();
  // With reduced motion or a zero duration the end state is applied directly, without an
  // animation.
  if (milliseconds <= 0) {
    m_hoverPresence = target;
    m_remove->update();
    update();
    return;
  }
  // Created on the first animated hover and then reused, so valueChanged is connected only once.
  if (!m_hoverTransition) {
    m_hoverTransition = VornFoundation::makeEaseOutAnimation(this);
    connect(m_hoverTransition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_hoverPresence = value.toDouble();
      // Both need a repaint: the button draws itself from the shared value, and the tile draws the
      // outline and, on the way out, the fading button.
      m_remove->update();
      update();
    });
  }
  // Starting from the current presence avoids a jump when the hover reverses midway: leaving at
  // 0.4 runs from 0.4 down to 0.
  m_hoverTransition->setStartValue(m_hoverPresence);
  m_hoverTransition->setEndValue(target);
  m_hoverTransition->setDuration(milliseconds);
  m_hoverTransition->start();
}

bool GenerationAttachmentTile::isHoverAnimating() const {
  return m_hoverTransition && m_hoverTransition->state() == QAbstractAnimation::Running;
}

QString GenerationAttachmentTile::accessibilityValue() const { return generationAttachmentKindLook(m_card.kind).text; }

QStringList GenerationAttachmentTile::accessibilityActionNames() const { return {QStringLiteral("Remove")}; }

// Offers removal without the pointer, since the button is shown only while the tile is hovered.
// Without a callback the action does nothing.
void GenerationAttachmentTile::performAccessibilityAction(const QString& name) {
  if (name == QLatin1String("Remove") && m_onRemove) m_onRemove();
}

// Keeps the button 2 units from the top and right edges. A hidden button is moved as well, and
// paintEvent() relies on its position to draw the fading picture in the same spot.
void GenerationAttachmentTile::resizeEvent(QResizeEvent*) { m_remove->move(width() - m_remove->width() - 2, 2); }

void GenerationAttachmentTile::enterEvent(QEnterEvent*) { setHovered(true); }

void GenerationAttachmentTile::leaveEvent(QEvent*) { setHovered(false); }

void GenerationAttachmentTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const GenerationAttachmentKindLook look = generationAttachmentKindLook(m_card.kind);
  const QRectF bounds(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, kTileRadius, kTileRadius);
  // The rounded clip applies only to the surface and the picture or symbol; restoring drops it
  // before the outline and badge are drawn.
  painter.save();
  painter.setClipPath(shape);
  painter.fillRect(bounds, tileSurface());
  if (const std::optional<QImage>& image = m_picture->image()) {
    drawGenerationCardPicture(painter, bounds, *image);
  } else {
    const double side = 15;
    SymbolImage::draw(painter, look.symbol, QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      Palette::withOpacity(look.accent, 0.9));
  }
  painter.restore();

  // The outline sits inside the edge; it gains weight and opacity as the hover comes in.
  const double hover = std::clamp(m_hoverPresence, 0.0, 1.0);
  // At hover 0.5 the line is 0.75 wide, inset by 0.375 so that its outer side touches the tile's
  // edge, with opacity 0.415.
  const double line = 0.5 + 0.5 * hover;
  QPainterPath outline;
  outline.addRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), kTileRadius, kTileRadius);
  painter.setPen(QPen(Palette::withOpacity(look.accent, 0.28 + (0.55 - 0.28) * hover), line));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);

  // The kind badge in the bottom-leading corner.
  const QFont badgeFont = kTileBadge.font();
  const QFontMetricsF metrics(badgeFont);
  const double textWidth = metrics.horizontalAdvance(look.text);
  const double badgeHeight = std::max(5.0, metrics.height()) + 4;
  // The width adds up from left to right: 6 of padding, a 5-wide dot, a gap of 3, the text, and 6
  // of padding. Text 20 wide gives a badge 40 wide. The dot and text below repeat these offsets,
  // so they must change together.
  const QRectF badge(4, bounds.height() - 4 - badgeHeight, 6 + 5 + 3 + textWidth + 6, badgeHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(badgeGround(), 0.72));
  painter.drawRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
  painter.setBrush(look.accent);
  painter.drawEllipse(QRectF(badge.left() + 6, badge.center().y() - 2.5, 5, 5));
  painter.setFont(badgeFont);
  painter.setPen(GenerationPanelLook::primaryText());
  painter.drawText(QRectF(badge.left() + 6 + 5 + 3, badge.top(), textWidth + 1, badgeHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, look.text);

  // A remove button on its way out is only a picture of one.
  if (m_onRemove && !m_remove->isVisible()) paintRemoveButton(painter, m_remove->pos(), m_hoverPresence);
}

// ---- Grid ---------------------------------------------------------------------------------------------------------

GenerationAttachmentTileGrid::GenerationAttachmentTileGrid(GenerationAssetResolver resolve, QWidget* parent)
    : QWidget(parent), m_resolve(std::move(resolve)) {
  assertMainThread();
  VornFoundation::setAccessibility(this, QStringLiteral("generation-attached-inputs"),
                                   QStringLiteral("Attached inputs"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets a parent layout ask heightForWidth(), since the number of rows depends on the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Reconciles the tiles with the new list in the order of the attached ids. Ids without a matching
// card are skipped. The pointers collected here refer into the caller's list and are used only
// during this call.
void GenerationAttachmentTileGrid::set(const QList<QUuid>& attachedIDs, const QList<CanvasCard>& cards,
                                       std::function<void(const QUuid&)> onRemove) {
  assertMainThread();
  QList<const CanvasCard*> shown;
  for (const QUuid& id : attachedIDs) {
    const auto found = std::find_if(cards.begin(), cards.end(), [&](const CanvasCard& card) { return card.id == id; });
    if (found == cards.end()) continue;
    // A card attached twice shows once; its tile stands for every occurrence.
    if (std::any_of(shown.begin(), shown.end(), [&](const CanvasCard* card) { return card->id == id; })) continue;
    shown.append(&*found);
  }
  QList<GenerationAttachmentTile*> kept;
  for (const CanvasCard* card : shown) {
    std::function<void()> remove;
    // The id is captured by value because the callback outlives the card pointer.
    if (onRemove) remove = [onRemove, id = card->id] { onRemove(id); };
    const auto existing = std::find_if(m_tiles.begin(), m_tiles.end(),
                                       [&](GenerationAttachmentTile* tile) { return tile->card().id == card->id; });
    GenerationAttachmentTile* tile = nullptr;
    if (existing != m_tiles.end()) {
      tile = *existing;
      // Taking reused tiles out of the old list means that whatever remains after the loop is no
      // longer attached.
      m_tiles.erase(existing);
      if (!(tile->card() == *card)) tile->setCard(*card);
      tile->setOnRemove(std::move(remove));
    } else {
      tile = new GenerationAttachmentTile(*card, std::move(remove), m_resolve, this);
      // A child added to a parent that is already visible stays hidden until it is shown.
      tile->show();
    }
    kept.append(tile);
  }
  for (GenerationAttachmentTile* gone : m_tiles) {
    gone->hide();
    // Deletion is deferred because this call may come from the removed tile's own click handler;
    // deleting it at once would destroy the button while it is still emitting.
    gone->deleteLater();
  }
  m_tiles = kept;
  // Needs the new list in place, since a tile's index decides its cell. The geometry update then
  // tells the layout that the height may have changed.
  placeTiles();
  updateGeometry();
}

GenerationAttachmentTileGrid::Columns GenerationAttachmentTileGrid::columns(int width) const {
  Columns result;
  // n columns have n - 1 gaps, so adding one spacing to the width makes the division exact. If the
  // minimum were 50 and the spacing 10, a width of 230 would give 240 / 60 = 4 columns. A width
  // below one column still gives one, at the minimum size.
  result.count = std::max(1, (width + kSpacing) / (kMinimumColumn + kSpacing));
  result.width =
      std::clamp((width - kSpacing * (result.count - 1)) / result.count, kMinimumColumn, kMaximumColumn);
  return result;
}

int GenerationAttachmentTileGrid::heightForWidth(int width) const {
  if (m_tiles.isEmpty()) return 0;
  const Columns grid = columns(width);
  // Rounds up, so a partly filled last row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
  // Tiles are square, so the column width is also the row height, as in placeTiles().
  const int rows = int((m_tiles.size() + grid.count - 1) / grid.count);
  return rows * grid.width + (rows - 1) * kSpacing;
}

QSize GenerationAttachmentTileGrid::sizeHint() const {
  const int width = 3 * kMaximumColumn + 2 * kSpacing;
  return {width, heightForWidth(width)};
}

QSize GenerationAttachmentTileGrid::minimumSizeHint() const { return {kMinimumColumn, 0}; }

void GenerationAttachmentTileGrid::resizeEvent(QResizeEvent*) { placeTiles(); }

// Fills row by row from the left: with 3 columns, index 4 lands in row 1, column 1. Width left
// over once columns reach their maximum stays empty on the right.
void GenerationAttachmentTileGrid::placeTiles() {
  const Columns grid = columns(width());
  for (int i = 0; i < m_tiles.size(); ++i) {
    const int row = i / grid.count;
    const int column = i % grid.count;
    m_tiles[i]->setGeometry(column * (grid.width + kSpacing), row * (grid.width + kSpacing), grid.width, grid.width);
  }
}

}  // namespace vorn
