/*
 * Draws one Library item as a card with a thumbnail, a title bar and small buttons, and turns
 * mouse input into taps, drags and menu actions. State lives in the options and a few hover,
 * selection and press fields; whatever changes it ends in refreshControls, which updates the
 * buttons and the accessibility description and asks for a repaint. paintEvent then reads that
 * state without changing it. Signals of the Library service and its shared video previewer feed
 * the same path. The actions menu is a separate overlay on the window, so the card has to close it
 * when it is reused or destroyed.
 */
#include "library/views/LibraryItemCard.h"

#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "library/service/LibraryPreviewers.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryViewParts.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vorn {
namespace {

constexpr double kCardAnimationSeconds = 0.14;
constexpr int kMenuWidth = 200;
// Meant to exceed the window; setShowsActions cuts the shield to the window's rectangle.
constexpr int kShieldReach = 5000;

// Takes every click around an open card menu and closes it, nothing else.
class LibraryCardShield final : public QWidget {
 public:
  LibraryCardShield(QWidget* parent, std::function<void()> dismiss) : QWidget(parent), m_dismiss(std::move(dismiss)) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  // Accepting the press keeps it from passing on to the parent widget and makes the shield the
  // receiver of the release.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // The callback hides the shield and schedules its deletion, so it is queued to run after this
    // handler has returned. It is copied into the call and does not depend on the member.
    if (m_dismiss)
      QMetaObject::invokeMethod(
          this, [dismiss = m_dismiss] { dismiss(); }, Qt::QueuedConnection);
  }

 private:
  std::function<void()> m_dismiss;
};

class LibraryCardMenu final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The insets equal the layout margins set in setShowsActions: the panel lies exactly behind
    // the rows and the rest of the widget is room for the shadow. Change both together.
    const QRectF panel = QRectF(rect()).adjusted(14, 0, -14, -22);
    VornFoundation::SoftShadow::paint(painter, panel, 8, QColor(0, 0, 0, int(255 * 0.3)), 14, QPointF(0, 6));
    QPainterPath shape;
    shape.addRoundedRect(panel, 8, 8);
    painter.fillPath(shape, Palette::surface());
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.5));
    painter.drawPath(shape);
  }
};

class LibraryCardMenuRow final : public QAbstractButton {
 public:
  LibraryCardMenuRow(const LibraryItemCard::MenuEntry& entry, QWidget* parent) : QAbstractButton(parent) {
    m_entry = entry;
    // A divider is a row too, one pixel high and disabled below, so that it takes neither clicks
    // nor keyboard focus.
    setFixedSize(kMenuWidth, entry.isDivider ? 1 : 30);
    setFocusPolicy(Qt::TabFocus);
    setText(entry.title);
    // remove() edits the string in place, so the spoken name without its ellipsis is made from a
    // copy and the painted title keeps it.
    QString spoken = entry.title;
    setAccessibleName(spoken.remove(QChar(0x2026)));
    if (entry.isDivider) setEnabled(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_entry.isDivider) {
      painter.fillRect(QRectF(0, 0, width(), 0.5), Palette::withOpacity(Palette::border(), 0.4));
      return;
    }
    const QColor color = m_entry.isDestructive ? Palette::danger() : Palette::textPrimary();
    LibraryPaint::symbol(painter, m_entry.symbol, 12, color, QPointF(10 + 8, height() / 2.0));
    painter.setPen(color);
    painter.setFont(VornTypography::system12.font());
    // The text starts at 34, past the symbol centred at 18, and stops 10 short of the right edge:
    // a 200 px row gives it 156 px, from 34 to 190.
    painter.drawText(QRectF(10 + 16 + 8, 0, width() - 44, height()), Qt::AlignLeft | Qt::AlignVCenter, m_entry.title);
  }

 private:
  LibraryItemCard::MenuEntry m_entry;
};

// Makes a stopped animation that hands each value to `apply`. The parent owns it and is also the
// connection's context, so `apply` may capture the parent and is not called once that is gone.
QVariantAnimation* makeCardAnimation(QObject* parent, std::function<void(double)> apply) {
  auto* animation = new QVariantAnimation(parent);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                   [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
  return animation;
}

// The thumbnail's clip: round at the top like the tile, square at the bottom where the title bar
// goes on. Qt's angles run counter-clockwise from three o'clock, so each arc's sweep of -90 turns
// clockwise, first from left to top, then from top to right.
QPainterPath topRoundedRect(const QRectF& area, double radius) {
  QPainterPath path;
  path.moveTo(area.left(), area.bottom());
  path.lineTo(area.left(), area.top() + radius);
  path.arcTo(QRectF(area.left(), area.top(), radius * 2, radius * 2), 180, -90);
  path.lineTo(area.right() - radius, area.top());
  path.arcTo(QRectF(area.right() - radius * 2, area.top(), radius * 2, radius * 2), 90, -90);
  path.lineTo(area.right(), area.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

LibraryItemCard::LibraryItemCard(Options options, QWidget* parent)
    : LibraryAccessibleItem(parent),
      m_options(std::move(options)),
      m_service(m_options.service ? m_options.service : &LibraryService::shared()) {
  setAttribute(Qt::WA_Hover);
  // Without tracking, moves arrive only while a button is down, and mouseMoveEvent could not
  // notice the pointer crossing between margin and tile.
  setMouseTracking(true);
  // The item is passed as a function, so that after setItem or reuse the one looked up is the
  // card's present item.
  LibraryThumbnails::repaintWhenFilesChange(this, [this]() -> const LibraryItem& { return m_options.item; });
  setFixedHeight(kHeight + 2 * kMargin);
  // Set directly, so a card made for a selected item appears selected without animating.
  m_selectAmount = m_options.isSelected ? 1 : 0;
  m_hoverAnimation = makeCardAnimation(this, [this](double value) {
    m_hoverAmount = value;
    update();
  });
  m_selectAnimation = makeCardAnimation(this, [this](double value) {
    m_selectAmount = value;
    update();
  });
  m_actions = new LibraryGlyphButton(QSize(22, 22), this);
  m_favorite = new LibraryGlyphButton(QSize(22, 22), this);
  connect(m_actions, &QAbstractButton::clicked, this, [this] { setShowsActions(!showsActions()); });
  connect(m_favorite, &QAbstractButton::clicked, this, &LibraryItemCard::toggleFavorite);
  connect(m_service, &LibraryService::favoriteIDsChanged, this, &LibraryItemCard::refreshControls);
  LibraryVideoPreviewer& previewer = m_service->videoPreviewer();
  // The previewer is shared, so the signal reaches every card. The test is for having a play
  // button, not for playing: the card whose video has just stopped must change its glyph too.
  connect(&previewer, &LibraryVideoPreviewer::playingItemIDChanged, this, [this] {
    if (m_videoPreview) refreshControls();
  });
  connect(&previewer, &LibraryVideoPreviewer::progressChanged, this, [this] {
    if (isVideoPlaying()) update();
  });
  // Frames are signalled by the player object, not by the previewer, so each new player needs a
  // connection of its own. Whether this card's video is playing is tested at each frame, since the
  // card may show another item by then.
  connect(&previewer, &LibraryVideoPreviewer::playerChanged, this, [this] {
    auto* player = m_service->videoPreviewer().player();
    if (!player || !m_videoPreview) return;
    connect(player, &LibraryVideoPlayback::frameChanged, this, [this] {
      if (isVideoPlaying()) update();
    });
  });
  // The play button must exist before refreshControls, which gives it its look and its
  // description.
  makeKindControls();
  refreshControls();
}

// Makes the play button exist exactly when the item is a video, and does nothing when that already
// holds. The rest of the class takes a null m_videoPreview to mean that the item is no video.
void LibraryItemCard::makeKindControls() {
  const bool video = m_options.item.kind == LibraryItem::Kind::video;
  if (video && !m_videoPreview) {
    m_videoPreview = new LibraryGlyphButton(QSize(40, 40), this);
    connect(m_videoPreview, &QAbstractButton::clicked, this, &LibraryItemCard::toggleVideoPreview);
    // A child made after its parent was shown stays hidden until it is shown itself, which is the
    // case when a card is reused.
    m_videoPreview->show();
  } else if (!video && m_videoPreview) {
    delete m_videoPreview;
    m_videoPreview = nullptr;
  }
}

// Turns the card over to another item, leaving nothing of the last one: menu, hover, press or
// half-run animation. The menu goes first, while m_options still holds the item it was opened for.
void LibraryItemCard::reuse(Options options) {
  setShowsActions(false);
  // A running animation would go on writing its old values over the amounts reset below.
  m_hoverAnimation->stop();
  m_selectAnimation->stop();
  m_pressAt.reset();
  m_isHovered = false;
  m_hoverAmount = 0;
  // The constructor connected the card to m_service, so the card stays with that service whatever
  // the new options name.
  options.service = m_service;
  m_options = std::move(options);
  m_selectAmount = m_options.isSelected ? 1 : 0;
  makeKindControls();
  // A card reused at the same size gets no resize event, and a play button made just now would
  // stay in the corner.
  placeChildren();
  refreshControls();
}

// The overlay belongs to the window, so it would outlive the card. The pointer is null when the
// window has already deleted it.
LibraryItemCard::~LibraryItemCard() {
  if (m_overlay) delete m_overlay.data();
}

// Takes a newer state of the same item: callbacks, hover, selection and an open menu stay as they
// are. Another item goes through reuse.
void LibraryItemCard::setItem(const LibraryItem& item) {
  m_options.item = item;
  refreshControls();
}

// Starts from the amount shown now, not from the far end, so a change of direction does not jump:
// a pointer leaving at a hover amount of 0.6 fades from 0.6 to 0.
void LibraryItemCard::animateTo(QVariantAnimation* animation, double target) {
  const double from = animation == m_hoverAnimation ? m_hoverAmount : m_selectAmount;
  animation->stop();
  const int duration = VornFoundation::effectsScaledMilliseconds(kCardAnimationSeconds);
  // With no duration there is nothing to run, so the amount takes its target at once.
  if (duration <= 0) {
    (animation == m_hoverAnimation ? m_hoverAmount : m_selectAmount) = target;
    update();
    return;
  }
  animation->setStartValue(from);
  animation->setEndValue(target);
  animation->setDuration(duration);
  animation->start();
}

void LibraryItemCard::setSelected(bool selected) {
  // The grid calls this for its built cards on each selection change and for the kept ones on each
  // scroll, so an unchanged state must cost nothing and restart no animation.
  if (m_options.isSelected == selected) return;
  m_options.isSelected = selected;
  animateTo(m_selectAnimation, selected ? 1 : 0);
  refreshControls();
}

void LibraryItemCard::setHovered(bool hovered) {
  if (m_isHovered == hovered) return;
  m_isHovered = hovered;
  animateTo(m_hoverAnimation, hovered ? 1 : 0);
  refreshControls();
}

// Opens or closes the actions menu; asking for the present state does nothing. Opening builds the
// shield and the menu afresh as children of the window, where neither the card nor the grid's
// viewport clips them.
void LibraryItemCard::setShowsActions(bool shown) {
  if (shown == showsActions()) return;
  if (!shown) {
    // The menu closes from inside a click on one of its own entries, so it goes once that click is done.
    m_overlay->hide();
    m_overlay->deleteLater();
    // Cleared at once, so shield() and menu() give null while the deletion is still pending and
    // the menu can be opened again.
    m_overlay.clear();
    refreshControls();
    return;
  }
  QWidget* host = window();
  const QRectF tile = tileRect();
  const QPoint corner = mapTo(host, QPoint(int(tile.right()), int(tile.top())));
  // The shield reaches left of and below the card's top-right corner, like the card's own overlay would.
  const QRect reach = QRect(corner.x() - kShieldReach, corner.y(), kShieldReach, kShieldReach) & host->rect();
  // The shield's call is queued and may run when the card is gone, hence the guarded pointer.
  auto* shield = new LibraryCardShield(host, [self = QPointer<LibraryItemCard>(this)] {
    if (self) self->setShowsActions(false);
  });
  shield->setObjectName(identifierPrefix() + QStringLiteral(".shield"));
  shield->setAccessibleName(QStringLiteral("Dismiss Library item actions"));
  // With the corner at (900, 120) in a 1200 by 800 window, the shield covers x from 0, y from 120,
  // 900 wide and 680 high.
  shield->setGeometry(reach);

  auto* menu = new LibraryCardMenu(shield);
  menu->setObjectName(identifierPrefix() + QStringLiteral(".menu"));
  menu->setAccessibleName(QStringLiteral("Actions for ") + m_options.item.name);
  auto* layout = new QVBoxLayout(menu);
  // Room for the menu's shadow on the sides and below.
  layout->setContentsMargins(14, 0, 14, 22);
  layout->setSpacing(0);
  for (const MenuEntry& entry : menuEntries()) {
    auto* row = new LibraryCardMenuRow(entry, menu);
    if (!entry.isDivider) {
      // The action is copied into the connection, because the list of entries lives no longer than
      // this loop.
      connect(row, &QAbstractButton::clicked, this, [this, action = entry.action] { runMenuAction(action); });
    }
    layout->addWidget(row);
  }
  menu->adjustSize();
  // The rows end 6 px inside the tile's right edge and start 32 px below its top, just under the
  // actions button, which ends at 30. For a corner at x 900 the rows span 694 to 894, and the
  // widget starts 14 further left, at 680, for its shadow margin.
  const QPoint menuCorner = shield->mapFrom(host, corner + QPoint(-6, 32));
  menu->move(menuCorner.x() - kMenuWidth - 14, menuCorner.y());
  // Set before refreshControls, which reads it to keep the actions button visible and describe it
  // as expanded.
  m_overlay = shield;
  shield->show();
  shield->raise();
  refreshControls();
}

QWidget* LibraryItemCard::shield() const { return m_overlay.data(); }

QWidget* LibraryItemCard::menu() const {
  return m_overlay ? m_overlay->findChild<QWidget*>(identifierPrefix() + QStringLiteral(".menu")) : nullptr;
}

// Built at each opening, so the first entry matches the favourite state of that moment. A preset
// gets neither the divider nor Delete.
std::vector<LibraryItemCard::MenuEntry> LibraryItemCard::menuEntries() {
  const bool favorite = isFavorite();
  std::vector<MenuEntry> entries{
      {favorite ? QStringLiteral("heart.slash") : QStringLiteral("heart"),
       favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"), false, false,
       [this] { toggleFavorite(); }},
      {QStringLiteral("arrow.up.forward.square"), QStringLiteral("Open"), false, false, [this] { openItem(); }},
      // The Library has no renaming; the entry only closes the menu.
      {QStringLiteral("pencil"), QStringLiteral("Rename\u2026"), false, false, {}},
      {QStringLiteral("square.and.arrow.down"), QStringLiteral("Save copy to disk\u2026"), false, false,
       [this] { saveCopyToDisk(); }},
  };
  if (!isPreset()) {
    entries.push_back({{}, {}, false, true, {}});
    entries.push_back({QStringLiteral("trash"), QStringLiteral("Delete"), true, false, [this] {
                         if (m_options.onRequestDelete) m_options.onRequestDelete(m_options.item);
                       }});
  }
  return entries;
}

void LibraryItemCard::runMenuAction(const std::function<void()>& action) {
  // The action may be what removes this card (Delete), so it runs after the menu is gone and on a copy.
  const std::function<void()> run = action;
  setShowsActions(false);
  // Nothing may touch the card after this call, since the action may have removed it.
  if (run) run();
}

void LibraryItemCard::handleTap() {
  if (m_options.onTap) m_options.onTap(currentLibraryTapEvent());
}

void LibraryItemCard::openItem() { LibraryItemFile::open(m_options.item); }

void LibraryItemCard::toggleFavorite() { m_service->toggleFavorite(m_options.item); }

void LibraryItemCard::toggleVideoPreview() { m_service->videoPreviewer().toggle(m_options.item); }

void LibraryItemCard::saveCopyToDisk() { LibraryItemFile::saveCopy(this, m_options.item, m_chooser); }

bool LibraryItemCard::isFavorite() const { return m_service->favoriteIDs().contains(m_options.item.id); }

// The previewer plays one item for the whole Library, so the card compares ids and keeps no
// playing state that could go stale.
bool LibraryItemCard::isVideoPlaying() const {
  return m_options.item.kind == LibraryItem::Kind::video &&
         m_service->videoPreviewer().playingItemID() == m_options.item.id;
}

QString LibraryItemCard::identifierPrefix() const {
  return QStringLiteral("library.grid.item.") + LibraryItemText::identifier(m_options.item.id);
}

// The widget is larger than the visible tile by kMargin on each side, room for the shadow and the
// hover growth. Painting, child positions and mouse tests all go by this rectangle, so the margin
// does not react to the pointer.
QRectF LibraryItemCard::tileRect() const { return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin); }

QRectF LibraryItemCard::thumbnailRect() const {
  const QRectF tile = tileRect();
  return QRectF(tile.topLeft(), QSizeF(tile.width(), kThumbnailHeight));
}

// Selection changes the colour at once, while the width grows from 1 to 2 with the animation.
// Unselected, the opacity goes from 0.4 to 0.7 with the hover.
QColor LibraryItemCard::borderColor() const {
  if (m_options.isSelected) return Palette::accent();
  return Palette::withOpacity(Palette::border(), 0.4 + 0.3 * m_hoverAmount);
}

double LibraryItemCard::borderWidth() const { return 1 + m_selectAmount; }
double LibraryItemCard::liftScale() const { return 1 + 0.01 * m_hoverAmount; }
double LibraryItemCard::shadowOpacity() const { return 0.08 + 0.08 * m_hoverAmount; }

// Brings the buttons, their accessible texts and the row's description into line with the present
// state. It can be called at any time and is needed after each change of item, selection, hover,
// menu, favourite or playback.
void LibraryItemCard::refreshControls() {
  const QString prefix = identifierPrefix();
  const QString& name = m_options.item.name;
  const bool open = showsActions();
  m_actions->setLook({QStringLiteral("ellipsis"), 11, Palette::textPrimary(),
                      Palette::withOpacity(Palette::surfaceRaised(), 0.9),
                      Palette::withOpacity(Palette::border(), 0.5)});
  m_actions->describe(prefix + QStringLiteral(".actions"), QStringLiteral("Show actions for ") + name,
                      open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
  // The button stays while the menu is open, although the pointer has then moved to the overlay
  // and the card is no longer hovered.
  m_actions->setVisible(m_isHovered || open);

  const bool favorite = isFavorite();
  m_favorite->setLook({favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"), 12,
                       favorite ? Palette::accent() : Palette::textTertiary(), Qt::transparent, Qt::transparent});
  // The label says what a click will do, the value what holds now: a favourite reads "Unfavorite"
  // and the name, with the value "Favorite". The play button follows the same pattern.
  m_favorite->describe(prefix + QStringLiteral(".favorite"),
                       (favorite ? QStringLiteral("Unfavorite ") : QStringLiteral("Favorite ")) + name,
                       favorite ? QStringLiteral("Favorite") : QStringLiteral("Not favorite"));

  if (m_videoPreview) {
    const bool playing = isVideoPlaying();
    LibraryGlyphButton::Look disc{playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 14,
                                  Palette::textPrimary(), Palette::withOpacity(Palette::surfaceRaised(), 0.88),
                                  Palette::withOpacity(Palette::border(), 0.55)};
    disc.opacity = (m_isHovered || playing) ? 1 : 0.92;
    m_videoPreview->setLook(disc);
    m_videoPreview->describe(prefix + QStringLiteral(".videoPreview"),
                             (playing ? QStringLiteral("Pause ") : QStringLiteral("Play ")) + name,
                             playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
  }
  refreshRowAccessibility();
  update();
}

void LibraryItemCard::refreshRowAccessibility() {
  LibraryRowAccessibility description;
  description.identifier = identifierPrefix();
  description.label = m_options.item.name + QStringLiteral(", ") + LibraryItemText::kindWord(m_options.item.kind);
  QStringList value{m_options.isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected"),
                    isFavorite() ? QStringLiteral("Favorite") : QStringLiteral("Not favorite")};
  if (isPreset()) value.append(QStringLiteral("Vorn preset"));
  description.value = value.join(QStringLiteral(", "));
  description.isSelected = m_options.isSelected;
  // These give assistive technology what the mouse reaches through taps, buttons and the menu.
  // They capture the card, not the item, so they act on whatever item it holds when called.
  description.actions = {
      {QStringLiteral("Select"), [this] { handleTap(); }},
      {QStringLiteral("Open"), [this] { openItem(); }},
      {QStringLiteral("Toggle Favorite"), [this] { toggleFavorite(); }},
      {QStringLiteral("Show Actions"), [this] { setShowsActions(true); }},
      {QStringLiteral("Delete"),
       [this] {
         // Delete is listed for presets as well, so the check that spares them is made here, when
         // the action runs.
         if (!isPreset() && m_options.onRequestDelete) m_options.onRequestDelete(m_options.item);
       }},
  };
  setRowAccessibility(std::move(description));
}

void LibraryItemCard::placeChildren() {
  const QRectF thumbnail = thumbnailRect();
  m_actions->move(int(thumbnail.right()) - 8 - 22, int(thumbnail.top()) + 8);
  const QRectF tile = tileRect();
  // Centres the 22 px button in the 36 px title bar, 7 px from its top. paintTitleBar leaves the
  // same 10 and 22 px free at the right, so the two must change together.
  m_favorite->move(int(tile.right()) - 10 - 22, int(tile.top()) + kThumbnailHeight + (36 - 22) / 2);
  if (m_videoPreview) m_videoPreview->move((thumbnail.center() - QPointF(20, 20)).toPoint());
}

void LibraryItemCard::resizeEvent(QResizeEvent*) { placeChildren(); }

// Breaks the preview text into at most four lines as wide as the area paintKindContent draws them
// in. Empty text gives no lines.
QStringList LibraryItemCard::textPreviewLines() const {
  const QString text = LibraryItemText::textPreview(m_options.item.textBody);
  if (text.isEmpty()) return {};
  const QFont font = VornTypography::system10.font();
  // The 20 px are the two insets of 10 in paintKindContent; the lower bound keeps the width
  // positive on a card not yet laid out.
  const double width = std::max(1.0, tileRect().width() - 20);
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides where the line breaks, so it has to be set before the line's length is
    // read.
    line.setLineWidth(width);
    if (lines.size() == 3) {
      // The fourth line takes the rest and ends in an ellipsis when it does not fit.
      lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
      break;
    }
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// Fills the thumbnail according to the item's kind. A file that is gone shows the "Missing" sign,
// while one that is there but gives no picture shows a placeholder symbol, so the two cases stay
// apart.
void LibraryItemCard::paintKindContent(QPainter& painter, const QRectF& area) {
  painter.fillRect(area, Palette::backgroundDeep());
  const double scale = devicePixelRatioF();
  // Pictures are asked for in device pixels to stay sharp: at a ratio of 2, an area 200 wide asks
  // for 400.
  const QSize pixels = (area.size() * scale).toSize();
  auto placeholder = [&](const QString& symbol) {
    LibraryPaint::symbol(painter, symbol, 36, Palette::textTertiary(), area.center());
  };
  auto missing = [&] {
    LibraryPaint::symbol(painter, QStringLiteral("exclamationmark.triangle"), 18, Palette::warning(),
                         area.center() - QPointF(0, 9));
    painter.setPen(Palette::textSecondary());
    painter.setFont(VornTypography::system10Medium.font());
    painter.drawText(QRectF(area.left(), area.center().y() + 4, area.width(), 14), Qt::AlignCenter,
                     QStringLiteral("Missing"));
  };
  switch (m_options.item.kind) {
    case LibraryItem::Kind::image: {
      const std::optional<QUrl> file = existingFileURL(m_options.item);
      if (!file) {
        missing();
        return;
      }
      const QImage image = m_picture.of(file->toLocalFile(), pixels);
      if (image.isNull()) {
        placeholder(QStringLiteral("exclamationmark.triangle"));
      } else {
        LibraryPaint::fittedImage(painter, image, area);
      }
      return;
    }
    case LibraryItem::Kind::video: {
      QImage picture;
      // A movie gone shows so, whatever poster it had.
      if (!existingFileURL(m_options.item) && !isVideoPlaying()) {
        missing();
        return;
      }
      // The live frame takes precedence over the poster while this item plays and the previewer
      // has a player.
      if (isVideoPlaying() && m_service->videoPreviewer().player()) {
        painter.fillRect(area, Qt::black);
        picture = m_service->videoPreviewer().player()->frame();
      } else if (const std::optional<QUrl> poster = existingThumbnailURL(m_options.item)) {
        picture = m_picture.of(poster->toLocalFile(), pixels);
        if (picture.isNull()) placeholder(QStringLiteral("film"));
      } else {
        placeholder(QStringLiteral("film"));
      }
      LibraryPaint::fittedImage(painter, picture, area);
      if (isVideoPlaying()) {
        const QRectF track(area.left(), area.bottom() - 3, area.width(), 3);
        painter.fillRect(track, QColor(255, 255, 255, int(255 * 0.18)));
        // Clamped so the bar cannot leave its track; at 0.25 a track 200 wide is filled for 50.
        const double progress = std::clamp(m_service->videoPreviewer().progress(), 0.0, 1.0);
        painter.fillRect(QRectF(track.topLeft(), QSizeF(track.width() * progress, 3)), Palette::accent());
      }
      return;
    }
    case LibraryItem::Kind::audio:
    case LibraryItem::Kind::music:
      placeholder(LibraryItemText::placeholderSymbol(m_options.item.kind));
      return;
    case LibraryItem::Kind::text: {
      const QRectF inner = area.adjusted(10, 10, -10, -10);
      LibraryPaint::symbol(painter, QStringLiteral("text.alignleft"), 18, Palette::textTertiary(),
                           inner.topLeft() + QPointF(11, 11));
      painter.setPen(Palette::textSecondary());
      painter.setFont(VornTypography::system10.font());
      const double lineHeight = QFontMetricsF(painter.font()).lineSpacing();
      // The text begins below the 22 px box that holds the symbol, with a gap of 6.
      double y = inner.top() + 22 + 6;
      for (const QString& line : textPreviewLines()) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
      }
      return;
    }
  }
}

// Laid out from the right: the favourite button's 22 px, a gap of 8, the badge, another gap of 8,
// and the name gets what is left. On a tile from 0 to 200 with a badge text 30 wide, the badge
// spans 118 to 160 and the name 10 to 110.
void LibraryItemCard::paintTitleBar(QPainter& painter, const QRectF& bar) {
  const QRectF inner = bar.adjusted(10, 0, -10, 0);
  const QString badge = LibraryItemText::badge(m_options.item.kind);
  painter.setFont(VornTypography::system9Semibold.font());
  const double badgeWidth = QFontMetricsF(painter.font()).horizontalAdvance(badge) + 12;
  const QRectF badgeRect(inner.right() - 22 - 8 - badgeWidth, bar.center().y() - 7, badgeWidth, 14);
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.5), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(badgeRect, 7, 7);
  painter.setPen(Palette::textSecondary());
  painter.drawText(badgeRect, Qt::AlignCenter, badge);

  painter.setPen(Palette::textPrimary());
  painter.setFont(VornTypography::system12Medium.font());
  LibraryPaint::middleElided(painter, m_options.item.name,
                             QRectF(inner.left(), bar.top(), badgeRect.left() - 8 - inner.left(), bar.height()),
                             Qt::AlignLeft);
}

void LibraryItemCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile = tileRect();
  // Scales about the tile's centre rather than the widget's corner, so the card grows evenly: 200
  // px become 202 at full hover, one more on each side. The buttons are widgets of their own and
  // do not scale.
  painter.translate(tile.center());
  painter.scale(liftScale(), liftScale());
  painter.translate(-tile.center());

  VornFoundation::SoftShadow::paint(painter, tile, 12, QColor(0, 0, 0, int(255 * shadowOpacity())), 6, QPointF(0, 2));
  QPainterPath shape;
  shape.addRoundedRect(tile, 12, 12);
  painter.fillPath(shape, Palette::surface());

  const QRectF thumbnail = thumbnailRect();
  // The clip must end with the thumbnail, or the title bar and the border would be cut off;
  // restore() lifts it.
  painter.save();
  painter.setClipPath(topRoundedRect(thumbnail, 12));
  paintKindContent(painter, thumbnail);
  if (isPreset()) {
    painter.setFont(VornTypography::system9Semibold.font());
    const QString vorn = QStringLiteral("Vorn");
    const double width = QFontMetricsF(painter.font()).horizontalAdvance(vorn) + 12;
    const QRectF badge(thumbnail.left() + 8, thumbnail.top() + 8, width, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accent());
    painter.drawRoundedRect(badge, 7.5, 7.5);
    painter.setPen(Palette::ivory());
    painter.drawText(badge, Qt::AlignCenter, vorn);
  }
  painter.restore();

  paintTitleBar(painter, QRectF(tile.left(), thumbnail.bottom(), tile.width(), 36));

  // The border comes last, because the thumbnail would otherwise paint over its inner half.
  painter.setPen(QPen(borderColor(), borderWidth()));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

// Entering the widget may mean entering only its margin, so the hover depends on the tile.
void LibraryItemCard::enterEvent(QEnterEvent* event) { setHovered(tileRect().contains(event->position())); }

void LibraryItemCard::leaveEvent(QEvent*) { setHovered(false); }

void LibraryItemCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !tileRect().contains(event->position())) {
    // An ignored press goes on to the parent, so a click in the margin counts as one beside the
    // card.
    event->ignore();
    return;
  }
  m_pressAt = event->position().toPoint();
}

void LibraryItemCard::mouseMoveEvent(QMouseEvent* event) {
  // Crossing between margin and tile brings no enter or leave event, so each move tests again.
  setHovered(tileRect().contains(event->position()));
  if (!m_pressAt || !(event->buttons() & Qt::LeftButton)) return;
  // Small movements within the system's drag distance still count as a click.
  if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag starts, so the release that ends it is not taken for a tap.
  m_pressAt.reset();
  LibraryItemFile::startDrag(this, m_options.item);
}

void LibraryItemCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressAt) {
    event->ignore();
    return;
  }
  m_pressAt.reset();
  // Letting go outside the tile cancels the tap. The press is already forgotten by then, so
  // handleTap can change the selection or the card freely.
  if (tileRect().contains(event->position())) handleTap();
}

}  // namespace vorn
