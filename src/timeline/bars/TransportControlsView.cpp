/*
 * Lays out a row of playback buttons, a speed picker and a timecode readout, and keeps them in
 * step with the timeline state, the editor transport and the player. The row is built whole for
 * one of two layouts; changing layout throws the old widgets away and builds new ones. Clicks do
 * not repaint anything themselves: they change the state, services or player, whose change signals
 * lead back to a single refresh that reads everything afresh. The compact layout moves the less
 * used actions into a popup menu. The shuttle badge belongs to the view and not to the row, so it
 * must exist before the first build and survives each later one.
 */
#include "timeline/bars/TransportControlsView.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"
#include "timeline/bars/PlaybackSpeedPicker.h"
#include "timeline/bars/TimecodeReadout.h"
#include "timeline/bars/TimelineBarServices.h"
#include "timeline/monitor/PlayerController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

QColor transportAccent() { return Palette::accent(); }
QColor transportBorder(double opacity) { return Palette::withOpacity(Palette::border(), opacity); }

// A glyph button whose accessibility value is the transport's own ("Playing", "Muted", "Open").
class TransportGlyph final : public VornFoundation::GlyphButton {
 public:
  using VornFoundation::GlyphButton::GlyphButton;
  // Read at each query, so the answer follows live state without being copied into the button's
  // options. When left empty, as on the step and jump buttons, the base class's value is used.
  std::function<QString()> value;
  QString accessibilityValue() const override {
    // A loading button reports the base class's value even when it has one of its own.
    if (options().isLoading || !value) return VornFoundation::GlyphButton::accessibilityValue();
    return value();
  }
};

// The 0.5-point rule between groups, 18 high, with 8 points either side.
class TransportDivider final : public QWidget {
 public:
  // 8 points, the 0.5-point rule and 8 more come to 16.5, rounded up to a whole width of 17.
  explicit TransportDivider(QWidget* parent) : QWidget(parent) { setFixedSize(17, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(8, 0, 0.5, height()), transportBorder(0.3));
  }
};

// The shuttle rate over the play button: a small outlined pill that lets clicks through to the button.
class TransportShuttleBadge final : public QLabel {
 public:
  explicit TransportShuttleBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("timeline-transport-shuttle-badge"));
    // The badge may overlap the play button; without this it would swallow clicks meant for the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(VornTypography::Role{VornTypography::Family::systemMonospaced, 8, VornTypography::Weight::medium,
                                 VornTypography::TextStyle::caption2, false, true}
                .font());
    // The margins count towards the label's size hint, so adjustSize() in placeBadge() leaves room
    // for the pill around the text.
    setContentsMargins(4, 2, 4, 2);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Palette::textPrimary());
    setPalette(colours);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before QLabel::paintEvent() opens its own, since a
      // widget can have only one active painter at a time. The pill has to come first so that the
      // text lands on top of it.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      // A 0.5-point stroke is centred on its path, so an inset of half that, 0.25, keeps the whole
      // outline inside the widget.
      const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
      QPainterPath path;
      path.addRoundedRect(box, 4, 4);
      painter.fillPath(path, Palette::surfaceRaised());
      painter.setPen(QPen(transportBorder(0.5), 0.5));
      painter.drawPath(path);
    }
    QLabel::paintEvent(event);
  }
};

}  // namespace

TransportControlsView::TransportControlsView(TimelineState& state, TimelineBarServices* services, Options options,
                                             QWidget* parent)
    : QWidget(parent), m_state(state), m_services(services), m_options(options) {
  assertMainThread();
  setObjectName(QStringLiteral("timeline-transport-controls"));
  // Has to be set before rebuild(), which hands the player to the speed picker and reads the mute
  // state. It stays null without services, and the mute button is then disabled.
  m_player = services ? services->player() : nullptr;
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // A child of the view rather than of the row, and made before rebuild(), whose closing refresh()
  // uses it without a null check.
  m_badge = new TransportShuttleBadge(this);
  m_badge->hide();
  // When the view waits for its presentation, there is no row until the first setPresentation().
  // Until then refresh() skips the missing buttons and placeBadge() returns early.
  if (!m_options.waitsForPresentation) rebuild();

  connect(&state, &TimelineState::isPlayingChanged, this, &TransportControlsView::refresh);
  connect(&state, &TimelineState::isLoopingChanged, this, &TransportControlsView::refresh);
  connect(&state, &TimelineState::shuttleSpeedChanged, this, &TransportControlsView::refresh);
  connect(&state, &TimelineState::shuttleBadgeVisibleChanged, this, &TransportControlsView::refresh);
  if (services) connect(services, &TimelineBarServices::transportPlayingChanged, this, &TransportControlsView::refresh);
  if (m_player) connect(m_player, &PlayerController::isMutedChanged, this, &TransportControlsView::refresh);
}

TransportControlsView::~TransportControlsView() = default;

// Zero gives two bars, a negative speed points left and a positive one right. The fraction is cut
// off, not rounded: -2.5 has magnitude 2.5, truncated to 2, and reads as a left mark with 2×.
QString TransportControlsView::shuttleBadgeLabel(double shuttleSpeed) {
  if (shuttleSpeed == 0) return QStringLiteral("\u2590\u2590");
  const QString mark = shuttleSpeed < 0 ? QStringLiteral("\u25C0") : QStringLiteral("\u25B6");
  const double magnitude = std::abs(shuttleSpeed);
  if (magnitude == 1) return mark + QStringLiteral(" 1\u00D7");
  return mark + QStringLiteral(" %1\u00D7").arg(static_cast<long long>(std::trunc(magnitude)));
}

// Returns true when the row was rebuilt, which invalidates pointers to the earlier buttons. The
// check on the content lets the first call build a row even when the requested presentation equals
// the one in the options.
bool TransportControlsView::setPresentation(TransportControlsPresentation presentation) {
  if (m_content && m_options.presentation == presentation) return false;
  m_options.presentation = presentation;
  rebuild();
  return true;
}

// The editor transport takes precedence over the timeline state when there is one.
// togglePlayPause() makes the same test, so the icon shows the state of whichever transport the
// button will toggle.
bool TransportControlsView::isPlaying() const {
  if (m_services && m_services->hasEditorTransport()) return m_services->isTransportPlaying();
  return m_state.isPlaying();
}

bool TransportControlsView::isMuted() const { return m_player && m_player->isMuted(); }

// Each button is parented to the current row, so the row must exist before this is called and
// deleting it deletes the button. Glyphs above size 12 get the medium weight: 13 is medium, 12 is
// regular. The result is always a TransportGlyph, which the casts in rebuild() rely on.
VornFoundation::GlyphButton* TransportControlsView::glyph(const QString& symbol, double glyphSize, const QString& label,
                                                          std::function<void()> action) {
  VornFoundation::GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = m_options.controlHeight;
  options.glyphSize = glyphSize;
  options.weight = glyphSize > 12 ? VornTypography::Weight::medium : VornTypography::Weight::regular;
  options.activeTint = transportAccent();
  options.accessibilityLabel = label;
  options.action = std::move(action);
  auto* button = new TransportGlyph(std::move(options), m_content);
  button->setToolTip(label);
  return button;
}

void TransportControlsView::rebuild() {
  // Deleting the row takes its buttons with it. The pointers are cleared next because the compact
  // layout makes no loop button and the regular one no overflow button, and refresh() tells by
  // null which to skip.
  delete m_content;
  m_playPause = m_loop = m_mute = m_overflow = nullptr;
  m_overflowPopup = nullptr;
  m_content = new QWidget(this);
  layout()->addWidget(m_content);
  auto* row = new QHBoxLayout(m_content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const bool regular = m_options.presentation == TransportControlsPresentation::regular;

  auto* group = new QHBoxLayout;
  group->setSpacing(1);
  if (regular)
    group->addWidget(
        glyph(QStringLiteral("backward.end.fill"), 12,
              QStringLiteral("Previous clip \u2014 J / ") + PlatformText::shortcut(Qt::AltModifier | Qt::Key_Left),
              [this] { goToBeginning(); }));
  group->addWidget(glyph(QStringLiteral("backward.frame.fill"), 12, QStringLiteral("Previous frame \u2014 \u2190"),
                         [this] { m_state.stepPlayhead(-1); }));
  if (regular)
    group->addWidget(glyph(QStringLiteral("gobackward.5"), 12, QStringLiteral("Back 5 seconds"),
                           [this] { m_state.jumpPlayhead(-5); }));
  m_playPause = glyph(QStringLiteral("play.fill"), 13, QStringLiteral("Play"), [this] { togglePlayPause(); });
  m_playPause->setObjectName(QStringLiteral("timeline-transport-play-pause"));
  m_playPause->setToolTip(QStringLiteral("Play / Pause (Space) \u2014 J/K/L shuttle"));
  // Safe as a static cast because glyph() creates nothing but TransportGlyph.
  static_cast<TransportGlyph*>(m_playPause)->value = [this] {
    return isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
  };
  group->addWidget(m_playPause);
  group->addWidget(glyph(QStringLiteral("forward.frame.fill"), 12, QStringLiteral("Next frame \u2014 \u2192"),
                         [this] { m_state.stepPlayhead(1); }));
  if (regular) {
    group->addWidget(glyph(QStringLiteral("goforward.5"), 12, QStringLiteral("Forward 5 seconds"),
                           [this] { m_state.jumpPlayhead(5); }));
    group->addWidget(
        glyph(QStringLiteral("forward.end.fill"), 12,
              QStringLiteral("Next clip \u2014 L / ") + PlatformText::shortcut(Qt::AltModifier | Qt::Key_Right),
              [this] { goToEnd(); }));
  }
  row->addLayout(group);
  row->addWidget(new TransportDivider(m_content));

  if (regular) {
    m_loop = glyph(QStringLiteral("repeat"), 13, QStringLiteral("Loop"), [this] { toggleLoop(); });
    row->addWidget(m_loop);
  }
  m_mute = glyph(QStringLiteral("speaker.wave.2"), 13, QStringLiteral("Mute Preview"), [this] { toggleMute(); });
  m_mute->setObjectName(QStringLiteral("timeline-transport-mute-preview"));
  static_cast<TransportGlyph*>(m_mute)->value = [this] {
    return isMuted() ? QStringLiteral("Muted") : QStringLiteral("Audible");
  };
  row->addWidget(m_mute);
  m_speed = new PlaybackSpeedPicker(m_player, m_options.playbackSpeedTriggerWidth, m_options.controlHeight,
                                    m_options.playbackSpeedPopupWidth, m_content);
  row->addWidget(m_speed);
  row->addWidget(new TransportDivider(m_content));
  m_readout = new TimecodeReadout(m_state, m_content);
  row->addWidget(m_readout);

  // This menu holds just what the regular row has and the compact row lacks: both ends, the two
  // five-second jumps and looping.
  if (!regular) {
    row->addWidget(new TransportDivider(m_content));
    m_overflow = glyph(QStringLiteral("ellipsis"), 13, QStringLiteral("Show transport options"),
                       [this] { setOverflowPresented(!m_isOverflowPresented); });
    m_overflow->setObjectName(QStringLiteral("timeline-transport-overflow"));
    m_overflow->setToolTip(QStringLiteral("More transport controls"));
    static_cast<TransportGlyph*>(m_overflow)->value = [this] {
      return m_isOverflowPresented ? QStringLiteral("Open") : QStringLiteral("Closed");
    };
    row->addWidget(m_overflow);
    VornFoundation::PopupOptions popup;
    // The popup reads and writes the view's own flag through this binding, so a dismissal by the
    // popup and a click on the button both go through setOverflowPresented().
    popup.isPresented = VornFoundation::Binding<bool>([this] { return m_isOverflowPresented; },
                                                      [this](const bool& shown) { setOverflowPresented(shown); });
    popup.alignment = Qt::AlignRight | Qt::AlignTop;
    // The button's height plus a 4-point gap: a control height of 36 gives an offset of 40.
    popup.popupOffset = QSizeF(0, m_options.controlHeight + 4);
    popup.content = [this] { return makeOverflowMenu(); };
    m_overflowPopup = VornFoundation::Popup::attach(m_overflow, std::move(popup));
  }
  m_playWrapper = m_playPause;
  // A new row is stacked above its older siblings, so the badge has to be lifted back over it.
  m_badge->raise();
  // The buttons were made with fixed starting looks, such as the play symbol; this brings them to
  // the current state.
  refresh();
}

QWidget* TransportControlsView::makeOverflowMenu() {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("timeline-transport-overflow-menu"));
  menu->setFixedWidth(220);
  auto* rows = new QVBoxLayout(menu);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  // The rows check this before acting, so a row triggered after the view is gone does nothing.
  QPointer<TransportControlsView> self(this);
  const auto add = [&](const char* title, const char* symbol, bool selected, std::function<void()> action) {
    VornFoundation::Surface::PopupRowOptions row;
    row.title = QString::fromUtf8(title);
    row.systemImage = QString::fromLatin1(symbol);
    row.isSelected = selected;
    row.action = [self, action = std::move(action)] {
      if (!self) return;
      action();
      self->setOverflowPresented(false);
    };
    rows->addWidget(new VornFoundation::Surface::PopupRow(std::move(row), menu));
  };
  add("Go to Beginning", "backward.end.fill", false, [this] { goToBeginning(); });
  add("Back 5 Seconds", "gobackward.5", false, [this] { m_state.jumpPlayhead(-5); });
  add("Forward 5 Seconds", "goforward.5", false, [this] { m_state.jumpPlayhead(5); });
  add("Go to End", "forward.end.fill", false, [this] { goToEnd(); });
  // The selected mark is taken when the menu is built; choosing any row closes the menu.
  add("Loop Playback", "repeat", m_state.isLooping(), [this] { toggleLoop(); });
  return menu;
}

// The early return on an unchanged value stops the popup's binding and this setter from calling
// each other in circles. The flag is set before the popup refreshes, because the popup reads it
// through that binding.
void TransportControlsView::setOverflowPresented(bool presented) {
  if (m_isOverflowPresented == presented) return;
  m_isOverflowPresented = presented;
  if (m_overflowPopup) m_overflowPopup->refresh();
  refresh();
}

void TransportControlsView::togglePlayPause() {
  // The shuttle is reset first, whichever transport is then toggled, so a press of play or pause
  // does not keep an earlier shuttle rate.
  m_state.setShuttleSpeed(0);
  if (m_services && m_services->hasEditorTransport()) {
    m_services->toggleTransportPlayback();
  } else if (m_state.isPlaying()) {
    m_state.pause();
  } else {
    m_state.play();
  }
}

void TransportControlsView::goToBeginning() {
  m_state.pause();
  m_state.seek(0, false);
}

// Pauses before seeking, like goToBeginning(), so playback does not go on from the new position.
void TransportControlsView::goToEnd() {
  m_state.pause();
  m_state.seek(m_state.timeline().duration(), false);
}

void TransportControlsView::toggleMute() {
  if (m_player) m_player->setMuted(!m_player->isMuted());
}

void TransportControlsView::toggleLoop() { m_state.setLooping(!m_state.isLooping()); }

// Searches nested widgets too and returns the first match, or null. Labels follow the state, so
// the play button is found under "Pause" while playing, and a short prefix such as "Previous" can
// fit two buttons in the regular layout.
VornFoundation::GlyphButton* TransportControlsView::button(const QString& accessibilityLabelPrefix) const {
  if (!m_content) return nullptr;
  for (auto* glyph : m_content->findChildren<VornFoundation::GlyphButton*>()) {
    if (glyph->options().accessibilityLabel.startsWith(accessibilityLabelPrefix)) return glyph;
  }
  return nullptr;
}

// Safe to call at any time after the badge exists, since buttons the current layout lacks are
// skipped. It recomputes everything, so it does not matter which signal led here or in what order
// several arrive.
void TransportControlsView::refresh() {
  const auto update = [](VornFoundation::GlyphButton* button,
                         const std::function<void(VornFoundation::GlyphButtonOptions&)>& change) {
    if (!button) return;
    VornFoundation::GlyphButtonOptions options = button->options();
    change(options);
    button->setOptions(std::move(options));
    // The spoken value may come from a function outside the options, so the change is announced
    // explicitly.
    Q_EMIT button->accessibilityChanged();
  };
  const bool playing = isPlaying();
  update(m_playPause, [playing](VornFoundation::GlyphButtonOptions& options) {
    options.systemImage = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    options.accessibilityLabel = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    options.accessibilityIdentifier = QStringLiteral("timeline-transport-play-pause");
    options.isActive = playing;
  });
  const bool looping = m_state.isLooping();
  update(m_loop, [looping](VornFoundation::GlyphButtonOptions& options) { options.isActive = looping; });
  const bool muted = isMuted();
  const bool hasPlayer = m_player != nullptr;
  update(m_mute, [muted, hasPlayer](VornFoundation::GlyphButtonOptions& options) {
    options.systemImage = muted ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2");
    options.accessibilityLabel = muted ? QStringLiteral("Unmute Preview") : QStringLiteral("Mute Preview");
    options.accessibilityIdentifier = QStringLiteral("timeline-transport-mute-preview");
    options.isActive = muted;
    // toggleMute() does nothing without a player, and the button shows as much by being disabled.
    options.isEnabled = hasPlayer;
  });
  // glyph() set the tooltip once from the first label, so it has to be updated as the label
  // switches. The play and overflow buttons keep the fixed tooltips given in rebuild().
  if (m_mute) m_mute->setToolTip(m_mute->options().accessibilityLabel);
  const bool open = m_isOverflowPresented;
  update(m_overflow, [open](VornFoundation::GlyphButtonOptions& options) {
    options.accessibilityLabel =
        open ? QStringLiteral("Hide transport options") : QStringLiteral("Show transport options");
    options.accessibilityIdentifier = QStringLiteral("timeline-transport-overflow");
    options.isActive = open;
  });
  // The text is set before placeBadge(), which sizes the badge to it.
  m_badge->setText(shuttleBadgeLabel(m_state.shuttleSpeed()));
  // The badge fades in and out.
  VornFoundation::setPresent(m_badge, m_state.shuttleBadgeVisible(), VornFoundation::PresenceTransition::fade(),
                             VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  placeBadge();
}

void TransportControlsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBadge();
}

void TransportControlsView::placeBadge() {
  if (!m_playPause) return;
  // Sized first, because both coordinates below depend on the badge's width and height. With the
  // button's centre at 40 and a badge 14 high, the top is 40 - 20 - 7 = 13; with the centre at 17
  // it would be -10 and is held at 0.
  m_badge->adjustSize();
  // The button sits inside the row while the badge is a child of the view, so the centre is mapped
  // into the view's coordinates.
  const QPoint centre = m_playPause->mapTo(this, m_playPause->rect().center());
  // Lifted 20 points over the button's centre, kept inside the bar so it is never cut off.
  const int y = std::max(centre.y() - 20 - m_badge->height() / 2, 0);
  m_badge->move(centre.x() - m_badge->width() / 2, y);
  m_badge->raise();
}

}  // namespace vorn
