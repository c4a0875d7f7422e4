/*
 * Shows a project as a clickable card: a picture, an info strip with title and status, and a bar
 * of buttons that appears while the card is active. `setOptions` runs `applyOptions`, which renews
 * the badge ring and the bar's buttons; hover and menu changes go straight to `updateBar`. The
 * card and its popup share one flag for the open menu, and that flag also keeps the bar up.
 * Painting tries a cached picture of the ground first and draws the labels fresh over it; when the
 * cache does not apply, the hover lift paints the whole card.
 */
#include "design/editor/ProjectCard.h"

#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/HoverLift.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QCache>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Editor {
namespace {

// `infoStripHeight`, `layoutChildren` and `paintLabels` each work out positions from these values,
// so the painted text and the ring child stay aligned only while all three use them alike.
constexpr int kCardStripLeading = 12;
constexpr int kCardStripTop = 8;
constexpr int kCardStripBottom = 32;
constexpr int kCardBadgeSide = 14;
constexpr int kCardBarPadding = 8;
constexpr int kCardBarSpacing = 4;

// What the drawn ground of a card at rest depends on.
struct CardGroundKey {
  QSize size;
  QRgb ground;
  qint64 thumbnail;
  // Holds -1 when there is a thumbnail, so that cards with the same picture but different tones
  // still share an entry.
  int placeholderTone;
  bool isOpening;
  bool isKeyboardFocused;
  bool isHovered;

  // Compares every field. Whatever else `paintGround` or `paintBorder` comes to depend on has to
  // join the key, or a card would be given another state's picture.
  friend bool operator==(const CardGroundKey&, const CardGroundKey&) = default;
};

size_t qHash(const CardGroundKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.size.width(), key.size.height(), key.ground, key.thumbnail, key.placeholderTone,
                    key.isOpening, key.isKeyboardFocused, key.isHovered);
}

// The grounds of the cards drawn lately, by what they depend on; cards that look alike share one. Painting happens
// on the main thread only, so the cache needs no lock.
QCache<CardGroundKey, QImage>& keptCardGrounds() {
  // The limit is in bytes, matching the cost given on insertion. A 260 × 200 picture at four bytes
  // a pixel costs 208,000, so about 241 of that size fit before the least recently used are
  // dropped.
  static QCache<CardGroundKey, QImage> cache(48 * 1024 * 1024);
  return cache;
}

// One outline serves both the painting clip and `hitButton`, so the area that reacts is the area
// that shows.
QPainterPath projectCardShape(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, ProjectCard::kCornerRadius, ProjectCard::kCornerRadius);
  return path;
}

// The rounded plate behind each bar button, so the buttons read over any thumbnail.
class BarButtonChrome : public QWidget {
 public:
  BarButtonChrome(GlyphButtonOptions options, QWidget* parent) : QWidget(parent) {
    setFixedSize(ProjectCard::kBarButtonSize, ProjectCard::kBarButtonSize);
    // Copied before `options` is moved into the button, because the tooltip needs it afterwards.
    const QString label = options.accessibilityLabel;
    m_button = new GlyphButton(std::move(options), this);
    m_button->setGeometry(rect());
    m_button->setToolTip(label);
  }
  GlyphButton* button() const { return m_button; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5-point pen, so the plate's outline stays inside the widget.
    const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.52), 0.5));
    painter.setBrush(Palette::withOpacity(Palette::controlFill(), 0.94));
    painter.drawRoundedRect(plate, 5, 5);
  }

 private:
  GlyphButton* m_button;
};

// The symbol, label and identifier given here are also what `rebuildBarButtons` compares when it
// decides whether a shown button can stay.
GlyphButtonOptions barButtonOptions(const QString& symbol, const QString& label, std::optional<QString> identifier,
                                    std::function<void()> action) {
  GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = ProjectCard::kBarButtonSize;
  options.glyphSize = 12;
  options.weight = VornTypography::Weight::medium;
  options.role = GlyphButtonRole::standard;
  options.activeTint = Palette::accent();
  options.accessibilityLabel = label;
  options.accessibilityIdentifier = std::move(identifier);
  options.action = std::move(action);
  return options;
}

}  // namespace

ProjectCard::ProjectCard(ProjectCardOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  // The card takes no Qt focus of its own; the keyboard highlight comes in through
  // `isKeyboardFocused`.
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, moves would arrive just while a button is held, and the hover could not
  // follow the rounded corners.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_lift = new HoverLift(this);

  m_bar = new QWidget(this);
  m_bar->setObjectName(QStringLiteral("vorn-foundation-project-card-bar"));
  m_barLayout = new QHBoxLayout(m_bar);
  m_barLayout->setContentsMargins(0, 0, 0, 0);
  m_barLayout->setSpacing(kCardBarSpacing);
  // The callbacks below may run after the card is gone; the guarded pointer is then null and they
  // do nothing to it.
  QPointer<ProjectCard> self(this);
  auto* moreChrome =
      new BarButtonChrome(barButtonOptions(QStringLiteral("ellipsis"), QStringLiteral("More Actions"), std::nullopt,
                                           [self] {
                                             if (self) self->setMoreActionsPresented(!self->isMoreActionsPresented());
                                           }),
                          m_bar);
  m_moreButton = moreChrome->button();
  // Goes in first and stays last: `rebuildBarButtons` inserts its buttons at positions counted
  // from 0, ahead of this one.
  m_barLayout->addWidget(moreChrome);

  // The popup's binding works on the same flag as the card, so a change made by either side is
  // seen by both. The write path also calls `updateBar`, since a closing menu may leave the card
  // inactive.
  auto presented = m_moreActionsPresented;
  m_popup = Popup::attach(m_moreButton, {Binding<bool>([presented] { return *presented; },
                                                       [self, presented](const bool& value) {
                                                         *presented = value;
                                                         if (self) self->updateBar();
                                                       }),
                                         Qt::AlignRight | Qt::AlignBottom,
                                         QSizeF(0, -36),
                                         {},
                                         false,
                                         std::nullopt,
                                         false,
                                         [self]() -> QWidget* { return self ? self->buildMenu() : new QWidget; }});
  // The options are read at the moment of the click, so a callback replaced by `setOptions` takes
  // effect without a new connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!m_options.isOpening && m_options.onOpen) m_options.onOpen();
  });
  // Comes last because it reaches into the bar, its layout and the More button, all created above.
  applyOptions();
}

ProjectCard::~ProjectCard() = default;

void ProjectCard::setOptions(ProjectCardOptions options) {
  m_options = std::move(options);
  applyOptions();
}

// The name of a lease holder takes the place of the date or "In cloud", but transfers, failures
// and a full cloud take precedence over it. A progress of 0.426 while syncing is rounded to 43 and
// reads "Syncing 43%".
QString ProjectCard::statusText(const ProjectCardCloudContext& cloud, const QString& date) {
  const auto percent = [&cloud] {
    // NaN counts as 0 and anything past either end as that end, so the text stays a percentage.
    return QString::number(std::lround(Surface::ActivityRing::clampedValue(cloud.badge.progress()) * 100));
  };
  switch (cloud.badge.kind()) {
    case ProjectSyncBadge::Kind::Syncing:
      return QStringLiteral("Syncing ") + percent() + QLatin1Char('%');
    case ProjectSyncBadge::Kind::Downloading:
      return QStringLiteral("Downloading ") + percent() + QLatin1Char('%');
    case ProjectSyncBadge::Kind::Local:
    case ProjectSyncBadge::Kind::Synced:
    case ProjectSyncBadge::Kind::OfflinePending:
      return cloud.leaseHolderName ? QStringLiteral("Open on ") + *cloud.leaseHolderName : date;
    case ProjectSyncBadge::Kind::OverQuota:
      return QStringLiteral("Cloud full");
    case ProjectSyncBadge::Kind::Failed:
      return QStringLiteral("Sync failed");
    case ProjectSyncBadge::Kind::NotDownloaded:
      return cloud.leaseHolderName ? QStringLiteral("Open on ") + *cloud.leaseHolderName : QStringLiteral("In cloud");
    case ProjectSyncBadge::Kind::DownloadFailed:
      return QStringLiteral("Download failed");
  }
  // Reached when the kind matches none of the cases, so the caller still gets a text.
  return date;
}

// A kind not listed here falls to the quiet default colour, so a new failure state has to be added
// by hand.
QColor ProjectCard::statusColor(const ProjectSyncBadge& badge) {
  switch (badge.kind()) {
    case ProjectSyncBadge::Kind::Failed:
    case ProjectSyncBadge::Kind::DownloadFailed:
      return Palette::danger();
    case ProjectSyncBadge::Kind::OverQuota:
      return Palette::warning();
    default:
      return Palette::textTertiary();
  }
}

// Space kept free at the right of the text. An active card's bar holds at most three buttons when
// downloaded (Rename, Reveal, More) and at most two otherwise (Download or Stop, and More), hence
// the two larger values.
int ProjectCard::trailingPadding(bool isOpening, bool isActive, bool isDownloaded) {
  if (isOpening || !isActive) return 12;
  return isDownloaded ? 116 : 80;
}

// The first state that applies wins: opening, then keyboard focus, then hover. A focused card
// under the pointer therefore keeps its focus colour.
ProjectCard::Border ProjectCard::border(bool isOpening, bool isKeyboardFocused, bool isHovered) {
  if (isOpening) return {Palette::accent(), 1};
  if (isKeyboardFocused) return {Palette::withOpacity(Palette::info(), 0.85), 1};
  if (isHovered) return {Palette::withOpacity(Palette::textSecondary(), 0.78), 1};
  return {Palette::withOpacity(Palette::border(), 0.55), 0.5};
}

QString ProjectCard::slug() const { return accessibilitySlug(m_options.title); }

// The default comes from the title's slug, so cards with equal titles get equal identifiers unless
// one is given.
QString ProjectCard::identifier() const {
  return m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-project-card-") + slug());
}

QString ProjectCard::deleteIdentifier() const {
  return m_options.deleteAccessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-project-card-delete-") +
                                                          slug());
}

QString ProjectCard::accessibilityValue() const { return m_options.accessibilityValue.value_or(m_options.date); }

// The open menu counts as activity so that the bar, and with it the popup's anchor, stays while
// the pointer is away from the card.
bool ProjectCard::isActive() const { return m_hovered || m_options.isKeyboardFocused || *m_moreActionsPresented; }

bool ProjectCard::isBarShown() const { return !m_options.isOpening && isActive(); }

// Lists the buttons from left to right as laid out, and is empty while the bar is hidden. The
// casts hold because `rebuildBarButtons` puts nothing but `BarButtonChrome` objects in the list.
QList<GlyphButton*> ProjectCard::barButtons() const {
  QList<GlyphButton*> buttons;
  if (!isBarShown()) return buttons;
  for (QWidget* chrome : m_barButtonChromes) buttons.append(static_cast<BarButtonChrome*>(chrome)->button());
  if (!m_options.cloud.isAnotherAccounts) buttons.append(m_moreButton);
  return buttons;
}

void ProjectCard::setMoreActionsPresented(bool presented) {
  // Lets callers close the menu without asking whether it is open. Past this point the flag is
  // written before the bar and popup are told, since `updateBar` reads it.
  if (*m_moreActionsPresented == presented) return;
  *m_moreActionsPresented = presented;
  updateBar();
  m_popup->refresh();
}

void ProjectCard::applyOptions() {
  setAccessibility(this, identifier(),
                   m_options.accessibilityLabel.value_or(QStringLiteral("Open ") + m_options.title));
  // Rounds a fractional width up, so 219.2 becomes 220; `sizeHint` and `minimumSizeHint` round the
  // same way.
  if (m_options.width) {
    setFixedWidth(static_cast<int>(std::ceil(*m_options.width)));
  } else {
    // A fixed width sets both the minimum and the maximum, so both must be released when new
    // options carry no width.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  }
  setFixedHeight(kHeight);
  // An opening card takes no clicks and shows no bar; its lift rests.
  setEnabled(!m_options.isOpening);

  // The ring exists just while the badge is a transfer. Progress ticks renew the options of the
  // existing ring instead of building another.
  if (m_options.cloud.badge.isTransfer()) {
    if (!m_ring) {
      m_ring = new Surface::ActivityRing({0, false, kCardBadgeSide, 1.5, false}, this);
      // A click on the ring has to reach the card and open it.
      m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_ring->setOptions({m_options.cloud.badge.progress(), false, kCardBadgeSide, 1.5, false});
    // A child added to a parent already on screen stays hidden until it is shown.
    m_ring->show();
  } else if (m_ring) {
    // The member becomes null together with the deletion, because `layoutChildren` tests it
    // further down.
    delete std::exchange(m_ring, nullptr);
  }

  // Starts from the current options so that the pressed look and the action survive; just the
  // identifier is new.
  GlyphButtonOptions more = m_moreButton->options();
  more.accessibilityIdentifier = m_options.moreAccessibilityIdentifier;
  m_moreButton->setOptions(more);
  // Another account's project has no more actions to offer: its menu would be empty.
  m_moreButton->parentWidget()->setHidden(m_options.cloud.isAnotherAccounts);
  // A card reused for another account's project may still have its menu open. Closing it here also
  // clears the flag that would keep the bar up.
  if (m_options.cloud.isAnotherAccounts) setMoreActionsPresented(false);
  // The buttons are settled before the bar is placed, since its position is computed from their
  // combined size.
  rebuildBarButtons();
  updateBar();
  layoutChildren();
  update();
}

void ProjectCard::rebuildBarButtons() {
  const ProjectCardCloudContext& cloud = m_options.cloud;
  QList<GlyphButtonOptions> buttons;
  QPointer<ProjectCard> self(this);
  // Each button reads the callbacks at click time, so a card whose options change keeps working.
  const auto call = [self](std::function<void()> ProjectCardOptions::*member) {
    return [self, member] {
      if (self && self->m_options.*member) (self->m_options.*member)();
    };
  };
  const auto callCloud = [self](std::function<void()> ProjectCardCloudContext::*member) {
    return [self, member] {
      if (self && self->m_options.cloud.*member) (self->m_options.cloud.*member)();
    };
  };
  // Being downloaded is tested before the badge, so a project that is on disk keeps its local
  // buttons even if its badge says Downloading.
  if (cloud.isDownloaded) {
    // Another account's project is its owner's to rename.
    if (!cloud.isAnotherAccounts) {
      buttons.append(barButtonOptions(QStringLiteral("pencil"), QStringLiteral("Rename"),
                                      m_options.renameAccessibilityIdentifier, call(&ProjectCardOptions::onEdit)));
    }
    buttons.append(barButtonOptions(QStringLiteral("folder"),
                                    QStringLiteral("Reveal in ") + PlatformText::fileManager(),
                                    m_options.revealAccessibilityIdentifier, call(&ProjectCardOptions::onReveal)));
  } else if (cloud.badge.kind() == ProjectSyncBadge::Kind::Downloading) {
    buttons.append(barButtonOptions(QStringLiteral("stop.circle"), QStringLiteral("Stop Downloading"),
                                    cloud.downloadAccessibilityIdentifier,
                                    callCloud(&ProjectCardCloudContext::onCancelDownload)));
  } else {
    buttons.append(barButtonOptions(QStringLiteral("arrow.down.circle"), QStringLiteral("Download"),
                                    cloud.downloadAccessibilityIdentifier,
                                    callCloud(&ProjectCardCloudContext::onDownload)));
  }
  // A list that refreshes a card (a transfer's progress ticks) must not swap the buttons under the pointer: the
  // same buttons are kept and only their options renewed, and a press on one still ends on it. A card handed to
  // another project (a scrolling list reuses its cards) keeps buttons of the same kind too, unless a mouse button
  // is held: a press that began on one project's button never ends on another's.
  const bool pressing = QGuiApplication::mouseButtons() != Qt::NoButton;
  // Equal counts come first, so the loop can index both lists with `i`. A finished download
  // usually goes from one button to two and fails right here.
  bool same = buttons.size() == m_barButtonChromes.size();
  for (int i = 0; same && i < buttons.size(); ++i) {
    const GlyphButtonOptions& shown = static_cast<BarButtonChrome*>(m_barButtonChromes.at(i))->button()->options();
    // An identifier that differs is tolerated while no mouse button is held, and the new one
    // arrives with `setOptions` below. With a button held it forces new buttons.
    same = shown.systemImage == buttons.at(i).systemImage &&
           shown.accessibilityLabel == buttons.at(i).accessibilityLabel &&
           (shown.accessibilityIdentifier == buttons.at(i).accessibilityIdentifier || !pressing);
  }
  if (same) {
    for (int i = 0; i < buttons.size(); ++i)
      static_cast<BarButtonChrome*>(m_barButtonChromes.at(i))->button()->setOptions(buttons.at(i));
    return;
  }
  qDeleteAll(m_barButtonChromes);
  m_barButtonChromes.clear();
  for (int i = 0; i < buttons.size(); ++i) {
    auto* chrome = new BarButtonChrome(buttons.at(i), m_bar);
    m_barLayout->insertWidget(i, chrome);
    m_barButtonChromes.append(chrome);
  }
}

void ProjectCard::updateBar() {
  const bool shown = isBarShown();
  // `isVisibleTo` answers for the bar itself even while the card is not on screen yet, where
  // `isVisible` would be false and the comparison would mislead.
  if (m_bar->isVisibleTo(this) != shown) m_bar->setVisible(shown);
  if (m_moreButton->options().isActive != *m_moreActionsPresented) {
    GlyphButtonOptions more = m_moreButton->options();
    more.isActive = *m_moreActionsPresented;
    m_moreButton->setOptions(std::move(more));
  }
  layoutChildren();
  // The card repaints as well, because the chevron and the room for the text depend on whether it
  // is active.
  update();
}

void ProjectCard::setHovered(bool hovered) {
  // Mouse moves call this at each step, so an unchanged state must cost nothing.
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  updateBar();
}

// Returns a menu without a parent, for the popup to take over. It is built from the options as
// they stand at the call.
QWidget* ProjectCard::buildMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("vorn-foundation-project-card-menu"));
  menu->setFixedWidth(kMenuWidth);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  QPointer<ProjectCard> self(this);
  const auto dismiss = [self] {
    if (self) self->setMoreActionsPresented(false);
  };
  layout->addWidget(new ProjectCloudActionRows(m_options.cloud, slug(), dismiss, menu));
  // Delete, with its divider, is offered for a downloaded project of the user's own; otherwise the
  // menu holds just the cloud rows.
  if (m_options.cloud.isDownloaded && !m_options.cloud.isAnotherAccounts) {
    auto* divider = new QWidget(menu);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, Palette::withOpacity(Palette::textTertiary(), 0.32));
    divider->setPalette(palette);
    // The line has a fixed height of 1, so its margins come from a row wrapped round it.
    auto* dividerRow = new QWidget(menu);
    auto* dividerLayout = new QVBoxLayout(dividerRow);
    dividerLayout->setContentsMargins(8, 4, 8, 4);
    dividerLayout->addWidget(divider);
    layout->addWidget(dividerRow);
    Surface::PopupRowOptions remove;
    remove.title = QStringLiteral("Delete Project");
    remove.systemImage = QStringLiteral("trash");
    remove.isDestructive = true;
    remove.action = [self] {
      if (!self) return;
      // The menu closes before the callback runs, and the pointer is tested again in between
      // because closing may have side effects. The callback comes last, so nothing touches the
      // card after a deletion that removes it.
      self->setMoreActionsPresented(false);
      if (self && self->m_options.onDelete) self->m_options.onDelete();
    };
    auto* row = new Surface::PopupRow(std::move(remove), menu);
    row->setObjectName(deleteIdentifier());
    layout->addWidget(row);
  }
  return menu;
}

// Adds up the top padding, title, gap, status row and bottom padding. With a title 16.3 high and a
// caption 13.1 high that is 8 + 17 + 2 + 14 + 32 = 73; the badge's 14 is the floor for the status
// row.
int ProjectCard::infoStripHeight() const {
  const QFontMetricsF title(VornTypography::body.font());
  const QFontMetricsF status(VornTypography::caption.font());
  return kCardStripTop + static_cast<int>(std::ceil(title.height())) + 2 +
         std::max(kCardBadgeSide, static_cast<int>(std::ceil(status.height()))) + kCardStripBottom;
}

void ProjectCard::layoutChildren() {
  const QSize barSize = m_bar->sizeHint();
  // Anchors the bar 8 points from the bottom right corner. A bar 100 wide in a card 260 wide
  // starts at x = 152.
  m_bar->setGeometry(width() - kCardBarPadding - barSize.width(), height() - kCardBarPadding - barSize.height(),
                     barSize.width(), barSize.height());
  // Repeats the row arithmetic of `paintLabels` so that the ring lies in the slot where a badge
  // glyph would be painted. In a row 16 high it sits 1 point down.
  if (m_ring) {
    const int stripTop = height() - infoStripHeight();
    const int titleHeight = static_cast<int>(std::ceil(QFontMetricsF(VornTypography::body.font()).height()));
    const int rowTop = stripTop + kCardStripTop + titleHeight + 2;
    const int rowHeight =
        std::max(kCardBadgeSide, static_cast<int>(std::ceil(QFontMetricsF(VornTypography::caption.font()).height())));
    m_ring->setGeometry(kCardStripLeading, rowTop + (rowHeight - kCardBadgeSide) / 2, kCardBadgeSide, kCardBadgeSide);
  }
}

QSize ProjectCard::sizeHint() const {
  return {m_options.width ? static_cast<int>(std::ceil(*m_options.width)) : 260, kHeight};
}

QSize ProjectCard::minimumSizeHint() const {
  return {m_options.width ? static_cast<int>(std::ceil(*m_options.width)) : 0, kHeight};
}

void ProjectCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  layoutChildren();
}

// `QAbstractButton` asks this before it accepts a press, so a click in the cut-off corners does
// not open the card.
bool ProjectCard::hitButton(const QPoint& pos) const { return projectCardShape(QRectF(rect())).contains(QPointF(pos)); }

void ProjectCard::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // The pointer enters at the widget's rectangle, which may be outside the rounded shape;
  // `mouseMoveEvent` repeats the test as it travels on.
  setHovered(isEnabled() && hitButton(event->position().toPoint()));
}

void ProjectCard::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void ProjectCard::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  setHovered(isEnabled() && hitButton(event->position().toPoint()));
}

void ProjectCard::paintEvent(QPaintEvent*) {
  m_lift->setOptions({m_hovered, !m_options.isOpening, 1.022, kCornerRadius, false});
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QRectF face(rect());
  // The labels are drawn live over the kept picture because title, status and their widths are not
  // in its key. Progress ticks thus reuse the ground.
  if (paintKeptGround(painter)) {
    paintLabels(painter, face);
    return;
  }
  m_lift->paint(painter, face, [this, &face](QPainter& p) {
    p.save();
    p.setClipPath(projectCardShape(face));
    paintGround(p, face);
    paintLabels(p, face);
    p.restore();
    // Drawn after the clip is undone, so the clip does not soften the border's outer edge a second
    // time.
    paintBorder(p, face);
  });
}

bool ProjectCard::paintKeptGround(QPainter& painter) const {
  // The kept picture is opaque, corners included, so it needs a solid colour of the owner to stand
  // in for what lies behind. It also shows the card at rest, so a lift in progress rules it out.
  if (!m_options.opaqueGround || m_options.opaqueGround->alpha() != 255 || m_lift->progress() != 0) return false;
  // Whole-pixel moves keep every pixel of the picture where a direct paint would put it.
  const QTransform device = painter.deviceTransform();
  // Accepts nothing beyond a plain shift: an offset of (10, 20) passes, while (10.5, 20), a scale
  // or a rotation goes to the direct paint.
  if (device.type() > QTransform::TxTranslate || device.dx() != std::round(device.dx()) ||
      device.dy() != std::round(device.dy())) {
    return false;
  }
  const CardGroundKey key{size(),
                          m_options.opaqueGround->rgba(),
                          m_options.thumbnail.cacheKey(),
                          m_options.thumbnail.isNull() ? int(m_options.tone) : -1,
                          m_options.isOpening,
                          m_options.isKeyboardFocused,
                          m_hovered};
  QCache<CardGroundKey, QImage>& kept = keptCardGrounds();
  // The cache owns this image and may drop it at a later insertion, so the pointer is used at once
  // and not stored.
  if (const QImage* ground = kept.object(key)) {
    painter.drawImage(QPointF(0, 0), *ground);
    return true;
  }
  // Drawn at rest over the ground colour, exactly as a direct paint draws over the owner's fill.
  QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
  // Also gives the area outside the rounded corners its colour, which the new image would
  // otherwise leave undefined.
  picture.fill(*m_options.opaqueGround);
  {
    QPainter p(&picture);
    p.setRenderHints(painter.renderHints());
    const QRectF face(rect());
    HoverLift::paint(p, face, m_lift->options(), 0, [this, &face](QPainter& q) {
      q.save();
      q.setClipPath(projectCardShape(face));
      paintGround(q, face);
      q.restore();
      paintBorder(q, face);
    });
  }
  // Opaque throughout, so the copy is a plain blit.
  picture.convertTo(QImage::Format_RGB32);
  painter.drawImage(QPointF(0, 0), picture);
  // The cache takes ownership and deletes at once an entry that costs more than its whole limit.
  // That is why the drawing above uses the local image and not the inserted one.
  kept.insert(key, new QImage(picture), picture.sizeInBytes());
  return true;
}

void ProjectCard::paintBorder(QPainter& painter, const QRectF& face) const {
  const Border line = border(m_options.isOpening, m_options.isKeyboardFocused, m_hovered);
  QPen pen(line.color, line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Moves the line inside the face by half its width and tightens the radius to match, 0.5 for the
  // 1-point states and 0.25 at rest.
  const double inset = line.width / 2;
  painter.drawRoundedRect(face.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
}

void ProjectCard::paintGround(QPainter& painter, const QRectF& face) const {
  // The picture: the thumbnail scaled to fill and cropped evenly, or the tone's placeholder.
  if (!m_options.thumbnail.isNull()) {
    // The larger of the two ratios decides. A 1600 × 900 thumbnail on a 260 × 200 face becomes
    // about 356 × 200, with some 48 points cut off on each side by the caller's clip.
    const QSizeF filled = QSizeF(m_options.thumbnail.size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(face.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                      m_options.thumbnail);
  } else {
    painter.fillRect(face, Palette::panel());
    painter.fillRect(face, projectToneGradient(m_options.tone, face));
    const VornIcon symbol(QStringLiteral("film.stack"), 18, Palette::withOpacity(Palette::textPrimary(), 0.6));
    const QSizeF box = symbol.sizeHint();
    // The point passed is the middle of the symbol's box, so adding half its size makes the box
    // begin 12 points in from the top left corner.
    symbol.paint(painter, face.topLeft() + QPointF(12 + box.width() / 2, 12 + box.height() / 2));
  }

  if (m_options.isOpening) {
    const QFont statusFont = VornTypography::caption.font();
    const QFontMetricsF statusMetrics(statusFont);
    const QString opening = tr("Opening");
    // The tint goes over the picture and under the pill, which keeps its own fill colour.
    painter.fillRect(face, Palette::withOpacity(Palette::accent(), 0.14));
    const QSizeF pill(statusMetrics.horizontalAdvance(opening) + 16, statusMetrics.height() + 8);
    const QRectF pillRect(face.center() - QPointF(pill.width() / 2, pill.height() / 2), pill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::controlFill());
    painter.drawRoundedRect(pillRect, 5, 5);
    painter.setFont(statusFont);
    painter.setPen(Palette::accent());
    painter.drawText(pillRect, Qt::AlignCenter, opening);
  }

  // Covers the lowest 96 points. The strip is painted over its lower part, so above a strip of 73
  // the fade appears by itself for 23 points.
  QLinearGradient scrim(0, face.bottom() - 96, 0, face.bottom());
  scrim.setColorAt(0, Palette::withOpacity(Palette::backgroundDeep(), 0));
  scrim.setColorAt(1, Palette::withOpacity(Palette::backgroundDeep(), 0.62));
  painter.fillRect(QRectF(face.left(), face.bottom() - 96, face.width(), 96), scrim);

  // The info strip.
  const double stripHeight = infoStripHeight();
  painter.fillRect(QRectF(face.left(), face.bottom() - stripHeight, face.width(), stripHeight),
                   Palette::backgroundDeep());
}

// Works from the right edge inwards: first the space kept for the bar, then the accessory, and the
// title and status share what remains.
void ProjectCard::paintLabels(QPainter& painter, const QRectF& face) const {
  const QFont statusFont = VornTypography::caption.font();
  const QFontMetricsF statusMetrics(statusFont);
  const QString opening = tr("Opening");
  const double stripHeight = infoStripHeight();
  const QRectF strip(face.left(), face.bottom() - stripHeight, face.width(), stripHeight);
  const double trailing = trailingPadding(m_options.isOpening, isActive(), m_options.cloud.isDownloaded);
  const QFont titleFont = VornTypography::body.font();
  const QFontMetricsF titleMetrics(titleFont);
  double accessoryWidth = 0;
  const double rowsTop = strip.top() + kCardStripTop;
  const double rowsHeight = stripHeight - kCardStripTop - kCardStripBottom;
  const double right = strip.right() - trailing;
  // The accessory is the word "Opening" or, on a card at rest, a chevron. An active card has
  // neither, as its bar takes that place.
  if (m_options.isOpening) {
    accessoryWidth = statusMetrics.horizontalAdvance(opening);
    painter.setFont(statusFont);
    painter.setPen(Palette::accent());
    painter.drawText(QRectF(right - accessoryWidth, rowsTop, accessoryWidth, rowsHeight), Qt::AlignCenter, opening);
  } else if (!isActive()) {
    const VornIcon chevron(QStringLiteral("chevron.right"), 10, Palette::textFaint());
    accessoryWidth = chevron.sizeHint().width();
    chevron.paint(painter, QPointF(right - accessoryWidth / 2, rowsTop + rowsHeight / 2));
  }
  const double textLeft = strip.left() + kCardStripLeading;
  // In a card 260 wide at rest with a chevron 10 wide, the right edge is 248 and the column ends
  // at 230, leaving 218 for the title. Active and downloaded, the edge moves to 144 and the title
  // gets 132.
  const double columnRight = right - (accessoryWidth > 0 ? accessoryWidth + 8 : 0);
  const double titleHeight = std::ceil(titleMetrics.height());
  painter.setFont(titleFont);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(textLeft, rowsTop, std::max(0.0, columnRight - textLeft), titleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_options.title, Qt::ElideRight, std::max(0.0, columnRight - textLeft)));
  const double statusTop = rowsTop + titleHeight + 2;
  const double statusHeight = std::max<double>(kCardBadgeSide, std::ceil(statusMetrics.height()));
  if (const auto glyph = m_options.cloud.badge.glyph()) {
    VornIcon(glyph->symbol, glyph->pointSize, glyph->color)
        .paint(painter, QPointF(textLeft + kCardBadgeSide / 2.0, statusTop + statusHeight / 2));
  }
  // Counts the badge's slot even when there is no glyph, so the status text starts at 34 in each
  // state and does not jump when a badge comes or goes.
  const double statusLeft = textLeft + kCardBadgeSide + 8;
  // A very narrow card can push the column's end left of the text; the width then stays at 0
  // instead of turning negative.
  const double statusWidth = std::max(0.0, columnRight - statusLeft);
  painter.setFont(statusFont);
  painter.setPen(statusColor(m_options.cloud.badge));
  painter.drawText(QRectF(statusLeft, statusTop, statusWidth, statusHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   statusMetrics.elidedText(statusText(m_options.cloud, m_options.date), Qt::ElideRight, statusWidth));
}

}  // namespace vorn::VornFoundation::Editor
