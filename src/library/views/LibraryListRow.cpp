/*
 * Paints one list row and turns clicks, drags and accessibility actions on it into callbacks or
 * service calls. The base class draws the background, name and columns and leaves the leading
 * square to its subclasses: a play button for audio, a thumbnail for the rest. State changes,
 * whether from setters or from service signals, run through refreshControls, which updates the
 * buttons, the leading part and the accessibility description and then asks for a repaint.
 * Favorite and playing states are not stored as truth in the row but read from the service each
 * time.
 */
#include "library/views/LibraryListRow.h"

#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "library/service/LibraryPreviewers.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryViewParts.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

namespace {
// The ease of the audio row's play button as its preview starts or stops; it does not scale with the effects.
constexpr double kPreviewButtonSeconds = 0.14;
}  // namespace

// Does not call refreshControls, because that needs the pure virtual refreshLeading and a subclass
// does not exist yet while its base is being built. Each subclass constructor makes its own button
// first, then fixes the height and calls refreshControls and placeChildren.
LibraryListRow::LibraryListRow(Options options, QWidget* parent)
    : LibraryAccessibleItem(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  // Hands over a getter instead of a copy, because setItem replaces the item during the row's
  // life.
  LibraryThumbnails::repaintWhenFilesChange(this, [this]() -> const LibraryItem& { return m_options.item; });
  m_favorite = new LibraryGlyphButton(QSize(24, 24), this);
  m_delete = new LibraryGlyphButton(QSize(24, 24), this);
  connect(m_favorite, &QAbstractButton::clicked, this, &LibraryListRow::toggleFavorite);
  connect(m_delete, &QAbstractButton::clicked, this, [this] {
    if (m_isHovered && !isPreset() && m_options.onRequestDelete) m_options.onRequestDelete(m_options.item);
  });
  connect(m_service, &LibraryService::favoriteIDsChanged, this, &LibraryListRow::refreshControls);
}

// Refreshes even when the item is equal. LibraryList relies on this: the refresh is what gives an
// audio row its current fixed height before the list sets the geometry.
void LibraryListRow::setItem(const LibraryItem& item) {
  m_options.item = item;
  refreshControls();
}

void LibraryListRow::setSelected(bool selected) {
  if (m_options.isSelected == selected) return;
  m_options.isSelected = selected;
  refreshControls();
}

void LibraryListRow::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  refreshControls();
}

void LibraryListRow::setListPosition(std::optional<int> position) {
  if (m_listPosition == position) return;
  m_listPosition = position;
  update();
}

// The kind of tap is read at the moment of the call, so this has to run while the input that
// caused it is being handled.
void LibraryListRow::handleTap() {
  if (m_options.onTap) m_options.onTap(currentLibraryTapEvent());
}

void LibraryListRow::openItem() { LibraryItemFile::open(m_options.item); }

// The heart is not changed here; the service's favoriteIDsChanged signal leads to refreshControls,
// which reads the new state.
void LibraryListRow::toggleFavorite() { m_service->toggleFavorite(m_options.item); }

// Serves the accessibility action, so unlike the trash button's click it does not ask for hover.
// Presets are refused on both ways.
void LibraryListRow::requestDelete() {
  if (!isPreset() && m_options.onRequestDelete) m_options.onRequestDelete(m_options.item);
}

QString LibraryListRow::sizeText() const { return LibraryItemText::size(m_options.item.fileSize); }
QString LibraryListRow::durationText() const { return LibraryItemText::duration(m_options.item.duration); }
QString LibraryListRow::dateText() const { return LibraryItemText::added(m_options.item.addedAt); }

bool LibraryListRow::isFavorite() const { return m_service->favoriteIDs().contains(m_options.item.id); }

QString LibraryListRow::identifierPrefix() const {
  return QStringLiteral("library.list.item.") + LibraryItemText::identifier(m_options.item.id);
}

QString LibraryListRow::kindText() const { return LibraryItemText::kindWord(m_options.item.kind); }

// The order matters: LibraryAudioRow inserts its playing state at index 2, right behind the
// favorite part.
QStringList LibraryListRow::valueParts() const {
  return {m_options.isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected"),
          isFavorite() ? QStringLiteral("Favorite") : QStringLiteral("Not favorite"),
          QStringLiteral("Duration ") + durationText(), QStringLiteral("Size ") + sizeText(),
          QStringLiteral("Added ") + dateText()};
}

void LibraryListRow::refreshRowAccessibility() {
  LibraryRowAccessibility description;
  description.identifier = identifierPrefix();
  description.label = m_options.item.name + QStringLiteral(", ") + kindText();
  description.value = valueParts().join(QStringLiteral(", "));
  description.isSelected = m_options.isSelected;
  description.actions = {{QStringLiteral("Select"), [this] { handleTap(); }},
                         {QStringLiteral("Open"), [this] { openItem(); }},
                         {QStringLiteral("Toggle Favorite"), [this] { toggleFavorite(); }}};
  // Actions of a subclass go between Toggle Favorite and Delete, which stays last.
  for (LibraryRowAccessibility::Action& action : extraActions()) description.actions.push_back(std::move(action));
  description.actions.push_back({QStringLiteral("Delete"), [this] { requestDelete(); }});
  setRowAccessibility(std::move(description));
}

void LibraryListRow::refreshControls() {
  const QString prefix = identifierPrefix();
  const QString& name = m_options.item.name;
  const bool favorite = isFavorite();
  m_favorite->setLook({favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"), 12,
                       favorite ? Palette::accent() : Palette::textTertiary(), Qt::transparent, Qt::transparent});
  m_favorite->describe(prefix + QStringLiteral(".favorite"),
                       (favorite ? QStringLiteral("Unfavorite ") : QStringLiteral("Favorite ")) + name,
                       favorite ? QStringLiteral("Favorite") : QStringLiteral("Not favorite"));
  // Away from the pointer, or on a preset, the trash button keeps its place but is fully
  // transparent and disabled. Hover changes must therefore come through here to make it work.
  const bool deletable = m_isHovered && !isPreset();
  LibraryGlyphButton::Look trash{QStringLiteral("trash"), 12, Palette::danger(), Qt::transparent, Qt::transparent};
  trash.opacity = deletable ? 1 : 0;
  m_delete->setLook(trash);
  m_delete->setEnabled(deletable);
  m_delete->describe(prefix + QStringLiteral(".delete"), QStringLiteral("Delete ") + name);
  refreshLeading();
  refreshRowAccessibility();
  update();
}

void LibraryListRow::placeChildren() {
  const LibraryListColumns columns = LibraryListColumns::forWidth(width(), 0, LibraryListColumns::kRowHeight);
  // Centred in kRowHeight and not in height(), so the buttons stay where they are when a playing
  // audio row grows at its bottom.
  const int y = (LibraryListColumns::kRowHeight - 24) / 2;
  // QRect::right() is one less than left plus width, hence the + 1. For an actions column from 500
  // with width 60, right() is 559 and the edge 560: delete goes to 536, and favorite, 4 further
  // left, to 508.
  m_delete->move(columns.actions.right() + 1 - 24, y);
  m_favorite->move(columns.actions.right() + 1 - 24 - 4 - 24, y);
}

void LibraryListRow::resizeEvent(QResizeEvent*) { placeChildren(); }

void LibraryListRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The layers go from back to front: stripe, then selection or hover, then contents. Positions
  // count from 0, so the second, fourth and later even rows get the stripe. Without a position
  // there is neither stripe nor hairline.
  if (m_listPosition) {
    painter.fillRect(rect(),
                     *m_listPosition % 2 == 1 ? Palette::withOpacity(Palette::surface(), 0.3) : Palette::background());
  }
  // Selection wins over hover, so a selected row looks the same with the pointer on it.
  if (m_options.isSelected) {
    painter.fillRect(rect(), Palette::withOpacity(Palette::accent(), 0.18));
  } else if (m_isHovered) {
    painter.fillRect(rect(), Palette::withOpacity(Palette::surface(), 0.4));
  }
  // Laid out for kRowHeight even when the row is taller, which keeps the texts level with the
  // buttons and off the progress bar.
  const LibraryListColumns columns = LibraryListColumns::forWidth(width(), 0, LibraryListColumns::kRowHeight);
  const QRect leading(columns.name.left(), (LibraryListColumns::kRowHeight - leadingWidth()) / 2, leadingWidth(),
                      leadingWidth());
  paintLeading(painter, leading);

  painter.setPen(Palette::textPrimary());
  painter.setFont(VornTypography::system12Medium.font());
  // The name starts 10 behind the leading square, so 38 into the column for an audio row and 42
  // for a standard one.
  const QRect nameArea = columns.name.adjusted(leadingWidth() + 10, 0, 0, 0);
  LibraryPaint::middleElided(painter, m_options.item.name, nameArea, Qt::AlignLeft);

  painter.setPen(Palette::textSecondary());
  painter.setFont(VornTypography::system11.font());
  painter.drawText(columns.kind, Qt::AlignLeft | Qt::AlignVCenter, kindText());
  painter.drawText(columns.added, Qt::AlignRight | Qt::AlignVCenter, dateText());
  constexpr VornTypography::Role metaDigits{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                            VornTypography::TextStyle::caption, false, true};
  painter.setFont(metaDigits.font());
  painter.drawText(columns.duration, Qt::AlignRight | Qt::AlignVCenter, durationText());
  painter.drawText(columns.size, Qt::AlignRight | Qt::AlignVCenter, sizeText());
  if (m_listPosition) paintHairline(painter);
}

void LibraryListRow::paintHairline(QPainter& painter) {
  // Measured from height(), so on a grown audio row the line lies below the progress bar.
  painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::border(), 0.2));
}

void LibraryListRow::enterEvent(QEnterEvent*) { setHovered(true); }
void LibraryListRow::leaveEvent(QEvent*) { setHovered(false); }

// A press only remembers its place; whether it becomes a tap or a drag is decided by the moves and
// the release that follow.
void LibraryListRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressAt = event->position().toPoint();
}

void LibraryListRow::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is horizontal plus vertical: with a threshold of 10, moving 6 across and 5 down
  // gives 11 and starts the drag, while 5 and 4 still leaves a tap.
  if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag starts, so that further moves do not start another one and a release
  // does not count as a tap.
  m_pressAt.reset();
  LibraryItemFile::startDrag(this, m_options.item);
}

void LibraryListRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressAt) return;
  m_pressAt.reset();
  // Letting go outside the row cancels the tap.
  if (rect().contains(event->position().toPoint())) handleTap();
}

// Audio row.

LibraryAudioRow::LibraryAudioRow(Options options, QWidget* parent) : LibraryListRow(std::move(options), parent) {
  // Must exist before refreshControls runs below, since refreshLeading uses it without a check.
  // The overrides are reached from here because the base part is already built.
  m_preview = new LibraryGlyphButton(QSize(28, 28), this);
  connect(m_preview, &QAbstractButton::clicked, this, &LibraryAudioRow::togglePreview);
  LibraryAudioPreviewer& previewer = service().previewer();
  // Runs in each audio row, whichever item started or stopped. That is how the row that was
  // playing learns that it no longer is, and why rowHeightChanged may come without a change of
  // this row's height.
  connect(&previewer, &LibraryAudioPreviewer::playingItemIDChanged, this, [this] {
    refreshControls();
    Q_EMIT rowHeightChanged();
  });
  connect(&previewer, &LibraryAudioPreviewer::progressChanged, this, [this] {
    // Progress moves often, so only the playing row repaints, and just a repaint is needed.
    if (isPlaying()) update();
  });
  setFixedHeight(rowHeight());
  refreshControls();
  placeChildren();
}

bool LibraryAudioRow::isPlaying() const { return service().previewer().playingItemID() == m_options.item.id; }

void LibraryAudioRow::togglePreview() { service().previewer().toggle(m_options.item); }

QString LibraryAudioRow::kindText() const {
  return m_options.item.kind == LibraryItem::Kind::music ? QStringLiteral("Music") : QStringLiteral("Audio");
}

QStringList LibraryAudioRow::valueParts() const {
  QStringList parts = LibraryListRow::valueParts();
  parts.insert(2, isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused"));
  return parts;
}

std::vector<LibraryRowAccessibility::Action> LibraryAudioRow::extraActions() {
  return {{QStringLiteral("Toggle Preview"), [this] { togglePreview(); }}};
}

void LibraryAudioRow::refreshLeading() {
  const bool playing = isPlaying();
  // Starting or stopping the preview eases the button from its old look to its new one.
  if (m_shownPlaying && *m_shownPlaying != playing) {
    VornFoundation::crossFade(m_preview, VornFoundation::PresenceTransition::fade(),
                              VornFoundation::motionMilliseconds(kPreviewButtonSeconds));
  }
  m_shownPlaying = playing;
  LibraryGlyphButton::Look look{playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 10,
                                playing ? Palette::ivory() : Palette::textPrimary(),
                                playing ? Palette::accent() : QColor(Qt::transparent),
                                playing ? Palette::accent() : Palette::withOpacity(Palette::border(), 0.6)};
  look.outlineWidth = 1;
  look.symbolOffsetX = playing ? 0 : 1;
  m_preview->setLook(look);
  const QString& name = m_options.item.name;
  m_preview->describe(identifierPrefix() + QStringLiteral(".preview"),
                      (playing ? QStringLiteral("Pause preview for ") : QStringLiteral("Play preview for ")) + name,
                      playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
  // Follows the playing state, for example from 44 to 53 when the preview starts. The comparison
  // avoids a needless layout on refreshes for hover or selection.
  if (height() != rowHeight()) setFixedHeight(rowHeight());
}

// Nothing to paint, since the leading square is taken by the preview button, a child widget that
// paints itself.
void LibraryAudioRow::paintLeading(QPainter&, const QRect&) {}

void LibraryAudioRow::placeChildren() {
  LibraryListRow::placeChildren();
  m_preview->move(LibraryListColumns::kInset, (LibraryListColumns::kRowHeight - 28) / 2);
}

QRectF LibraryAudioRow::progressTrack() const {
  if (!isPlaying()) return {};
  // Lies just below the normal row area, 16 in from each side: a row 400 wide gets a track from 16
  // to 384. At a width of 32 or less the track is empty and no bar is drawn.
  return QRectF(16, LibraryListColumns::kRowHeight, std::max(0, width() - 32), 3);
}

QRectF LibraryAudioRow::progressFill() const {
  const QRectF track = progressTrack();
  if (track.isEmpty()) return {};
  const double progress = std::clamp(service().previewer().progress(), 0.0, 1.0);
  // At least 2 wide, so that a preview that has just begun shows something, yet never wider than
  // the track. On a track of 368, progress 0.5 gives 184 and progress 0.001 gives 2 instead of
  // 0.368.
  return QRectF(track.topLeft(), QSizeF(std::min(track.width(), std::max(track.width() * progress, 2.0)), 3));
}

void LibraryAudioRow::paintEvent(QPaintEvent* event) {
  // The base opens its own painter on this widget and closes it on return; only then may the
  // second painter below begin.
  LibraryListRow::paintEvent(event);
  const QRectF track = progressTrack();
  if (track.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::surface());
  painter.drawRoundedRect(track, 2, 2);
  painter.setBrush(Palette::accent());
  painter.drawRoundedRect(progressFill(), 2, 2);
}

// Standard row.

LibraryStandardRow::LibraryStandardRow(Options options, QWidget* parent) : LibraryListRow(std::move(options), parent) {
  // The button is made only for an item that is a video at construction. For other kinds
  // m_videoPreview stays null, which refreshLeading and placeChildren check.
  if (m_options.item.kind == LibraryItem::Kind::video) {
    m_videoPreview = new LibraryGlyphButton(QSize(22, 22), this);
    connect(m_videoPreview, &QAbstractButton::clicked, this, &LibraryStandardRow::toggleVideoPreview);
    LibraryVideoPreviewer& previewer = service().videoPreviewer();
    connect(&previewer, &LibraryVideoPreviewer::playingItemIDChanged, this, &LibraryStandardRow::refreshControls);
    connect(&previewer, &LibraryVideoPreviewer::playerChanged, this, [this] {
      if (auto* player = service().videoPreviewer().player()) {
        connect(player, &LibraryVideoPlayback::frameChanged, this, [this] {
          if (isVideoPlaying()) update();
        });
      }
    });
  }
  setFixedHeight(rowHeight());
  refreshControls();
  placeChildren();
}

bool LibraryStandardRow::isVideoPlaying() const {
  return m_options.item.kind == LibraryItem::Kind::video &&
         service().videoPreviewer().playingItemID() == m_options.item.id;
}

void LibraryStandardRow::toggleVideoPreview() { service().videoPreviewer().toggle(m_options.item); }

void LibraryStandardRow::refreshLeading() {
  if (!m_videoPreview) return;
  const bool playing = isVideoPlaying();
  m_videoPreview->setLook({playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 9,
                           Palette::textPrimary(), Palette::withOpacity(Palette::surfaceRaised(), 0.88),
                           Qt::transparent});
  m_videoPreview->describe(identifierPrefix() + QStringLiteral(".videoPreview"),
                           (playing ? QStringLiteral("Pause ") : QStringLiteral("Play ")) + m_options.item.name,
                           playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
}

void LibraryStandardRow::placeChildren() {
  LibraryListRow::placeChildren();
  // The 5 centres the 22 wide button on the 32 wide thumbnail: (32 - 22) / 2.
  if (m_videoPreview) m_videoPreview->move(LibraryListColumns::kInset + 5, (LibraryListColumns::kRowHeight - 22) / 2);
}

void LibraryStandardRow::paintLeading(QPainter& painter, const QRect& box) {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(box), 6, 6);
  // The rounded clip is needed for the picture only. restore() lifts it before the outline, which
  // would otherwise lose the outer half of its stroke.
  painter.save();
  painter.fillPath(shape, Palette::backgroundDeep());
  painter.setClipPath(shape);
  const double scale = devicePixelRatioF();
  // Asks for the picture in device pixels: a box of 32 at a scale of 2 needs 64 by 64 to look
  // sharp.
  const QSize pixels = (QSizeF(box.size()) * scale).toSize();
  // A picture or a movie whose file is gone shows so, whatever poster it had.
  const std::optional<QUrl> file = existingFileURL(m_options.item);
  const bool missing =
      (m_options.item.kind == LibraryItem::Kind::image || m_options.item.kind == LibraryItem::Kind::video) && !file;
  QImage picture;
  // The sources go by rank: the running video's current frame, then the image file itself, then a
  // video's poster. Other kinds leave the picture null and get their symbol.
  if (isVideoPlaying() && service().videoPreviewer().player()) {
    picture = service().videoPreviewer().player()->frame();
  } else if (m_options.item.kind == LibraryItem::Kind::image && file) {
    picture = m_picture.of(file->toLocalFile(), pixels);
  } else if (m_options.item.kind == LibraryItem::Kind::video && file) {
    if (const std::optional<QUrl> poster = existingThumbnailURL(m_options.item)) {
      picture = m_picture.of(poster->toLocalFile(), pixels);
    }
  }
  // The warning needs both a missing file and no picture, so a frame from a running player still
  // shows. A file that exists but yields no picture falls to the plain symbol of its kind instead.
  if (missing && picture.isNull()) {
    LibraryPaint::symbol(painter, QStringLiteral("exclamationmark.triangle"), 14, Palette::warning(),
                         QRectF(box).center());
  } else if (picture.isNull()) {
    LibraryPaint::symbol(painter, LibraryItemText::placeholderSymbol(m_options.item.kind), 14, Palette::textTertiary(),
                         QRectF(box).center());
  } else {
    LibraryPaint::fittedImage(painter, picture, QRectF(box));
  }
  painter.restore();
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.4), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

}  // namespace vorn
