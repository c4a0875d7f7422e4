/*
 * Draws and drives the full-screen preview's seek bar, play button, transport row and close
 * button. The seek bar and the transport row each keep a copy of one target, which reads and
 * steers either a card session or the timeline, and a set card decides for the session. User input
 * goes to that source, whose change signals then bring the widgets up to date. A scrub has to be
 * opened before its seeks and closed after them, which the seek bar does for drags, keys and
 * accessibility requests alike.
 */
#include "canvas/preview/FloatingPreviewFullscreenControls.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewGeometry.h"
#include "canvas/preview/FloatingPreviewIconButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "timeline/monitor/PlayerController.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

// --- Values ---

double FloatingPreviewFullscreenTarget::currentTime() const {
  // A set card without a session reads as 0 and never falls through to the timeline, whose
  // playhead belongs to something else; duration() and isPlaying() keep the same rule.
  if (card) return session ? session->currentTime() : 0;
  return timelineState ? timelineState->playheadTime() : 0;
}

double FloatingPreviewFullscreenTarget::duration() const {
  if (card) return session ? session->duration() : 0;
  return timelineState ? timelineState->timeline().duration() : 0;
}

// The played share of the length, within 0 to 1: 3 s of 12 s gives 0.25, and a playhead at 13 s
// gives 1. The negated test turns away a NaN length as well as zero and negative ones, so the
// division has a positive divisor.
double FloatingPreviewFullscreenTarget::progress() const {
  const double length = duration();
  if (!(length > 0)) return 0;
  return std::max(0.0, std::min(currentTime() / length, 1.0));
}

bool FloatingPreviewFullscreenTarget::isPlaying() const {
  if (card) return session && session->isPlaying();
  return timelineState && timelineState->isPlaying();
}

namespace {

// Redraws `widget` on every change of what the target reads.
void followTarget(QWidget* widget, const FloatingPreviewFullscreenTarget& target, std::function<void()> refresh) {
  // Both sources are followed whichever mode is on, because the transport row takes its loop and
  // mute state from the session even while it shows the timeline. The widget is the connections'
  // context object, so they end with it and a late signal can't reach a deleted widget.
  if (target.session) QObject::connect(target.session, &FloatingPreviewCardSession::changed, widget, refresh);
  if (target.timelineState) {
    QObject::connect(target.timelineState, &TimelineState::playheadTimeChanged, widget, refresh);
    QObject::connect(target.timelineState, &TimelineState::isPlayingChanged, widget, refresh);
    QObject::connect(target.timelineState, &TimelineState::timelineChanged, widget, refresh);
  }
}

// A label draws its text in the WindowText role. Starting from the label's own palette leaves its
// other roles as they were.
void setLabelColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

// --- Seek bar ---

FloatingPreviewFullscreenSeekBar::FloatingPreviewFullscreenSeekBar(FloatingPreviewFullscreenTarget target,
                                                                   QWidget* parent)
    : QWidget(parent), m_target(std::move(target)) {
  // Qt keeps the accessible interface first made for an object, so the factory goes in before
  // anything below can cause one to be made.
  VornFoundation::installAccessibilityFactory();
  // Before the name, whose announcement makes the accessible element: a screen reader hears a slider.
  setProperty("accessibilityRole", int(QAccessible::Slider));
  setObjectName(QStringLiteral("floatingPreview.fullscreen.seekBar"));
  setAccessibleName(tr("Seek"));
  // Reached by Tab; a click seeks and leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setProperty(VornFoundation::kFocusRingRadiusProperty, 8.0);
  setFixedHeight(28);
  setCursor(Qt::PointingHandCursor);
  followTarget(this, m_target, [this] {
    setAccessibleDescription(accessibilityValue());
    update();
  });
}

void FloatingPreviewFullscreenSeekBar::setHovered(bool hovered) {
  if (m_hovered == hovered) return;
  m_hovered = hovered;
  update();
}

// At least 1, so that scrubTo() doesn't divide by zero or a negative width while the widget is
// narrower than its two insets.
double FloatingPreviewFullscreenSeekBar::trackWidth() const { return std::max(width() - 2 * kTrackInset, 1.0); }

// The reverse of the sum in scrubTo(): with a 200 pixel track and a progress of 0.25 the knob
// stands 50 pixels right of the inset, and a click there gives 0.25 again.
double FloatingPreviewFullscreenSeekBar::knobCentre() const { return kTrackInset + m_target.progress() * trackWidth(); }

QString FloatingPreviewFullscreenSeekBar::accessibilityValue() const {
  return playbackTimeString(m_target.currentTime());
}

// Expects a fraction already within 0 to 1; 0.25 of 12 s seeks to 3 s. In card mode the session is
// marked as seeking first, so that its playhead stops following the player. The mark stays until
// endScrub(), which every caller has to reach in the end.
void FloatingPreviewFullscreenSeekBar::seekToFraction(double fraction) {
  const double target = fraction * m_target.duration();
  if (m_target.isCardMode()) {
    if (!m_target.session) return;
    m_target.session->setSeeking(true);
    m_target.session->seek(target);
  } else if (m_target.timelineState) {
    m_target.timelineState->seek(target, false);
  }
}

void FloatingPreviewFullscreenSeekBar::scrubTo(double x) {
  assertMainThread();
  // Runs for the press and for each move of a drag, so the check opens the timeline's scrub just
  // once.
  if (!m_target.isCardMode() && m_target.timelineState && !m_target.timelineState->isScrubbingPlayhead()) {
    m_target.timelineState->setScrubbingPlayhead(true);
  }
  double fraction = (x - kTrackInset) / trackWidth();
  // Qt keeps sending moves to the pressed widget after the pointer has left it, so x can lie
  // beyond either end of the track: left of it gives 0, right of it gives 1.
  fraction = std::max(0.0, std::min(fraction, 1.0));
  if (std::isnan(fraction)) fraction = 0;
  seekToFraction(fraction);
}

// Closes what scrubTo(), adjust() and seekToFraction() opened. Left out, the session would stay
// marked as seeking, or the timeline as scrubbing, after the pointer is released.
void FloatingPreviewFullscreenSeekBar::endScrub() {
  assertMainThread();
  if (!m_target.isCardMode() && m_target.timelineState) m_target.timelineState->endPlayheadScrub();
  if (m_target.session) m_target.session->setSeeking(false);
}

// A whole scrub in one call: open, seek, close. A step past an end stops there, so 1.02 becomes 1.
// As it also closes a scrub already under way, keyPressEvent() doesn't call it during a drag.
void FloatingPreviewFullscreenSeekBar::adjust(double fraction) {
  if (!m_target.isCardMode() && m_target.timelineState && !m_target.timelineState->isScrubbingPlayhead()) {
    m_target.timelineState->setScrubbingPlayhead(true);
  }
  seekToFraction(std::max(0.0, std::min(fraction, 1.0)));
  endScrub();
}

// The top of the slider's range in seconds. A zero, negative or non-finite duration gives 0, which
// makes setAccessibilityNumericValue() ignore requests.
double FloatingPreviewFullscreenSeekBar::accessibilityMaximum() const {
  const double duration = m_target.duration();
  return std::isfinite(duration) && duration > 0 ? duration : 0.0;
}

// Seconds on the same scale as accessibilityMaximum(): a progress of 0.25 in 12 s gives 3. Going
// through progress() keeps the value inside the range even when the playhead is past the end.
double FloatingPreviewFullscreenSeekBar::accessibilityNumericValue() const {
  return std::clamp(m_target.progress(), 0.0, 1.0) * accessibilityMaximum();
}

void FloatingPreviewFullscreenSeekBar::accessibilityIncrement() { adjust(m_target.progress() + kKeyStep); }

void FloatingPreviewFullscreenSeekBar::accessibilityDecrement() { adjust(m_target.progress() - kKeyStep); }

// Takes seconds, while adjust() wants a fraction: 3 of 12 s becomes 0.25, and 20 s becomes 1 after
// its clamp.
void FloatingPreviewFullscreenSeekBar::setAccessibilityNumericValue(double seconds) {
  const double duration = accessibilityMaximum();
  if (std::isfinite(seconds) && duration > 0) adjust(seconds / duration);
}

// The first of two steps for a slider key. Once the override is claimed, Qt delivers the key as an
// ordinary press, and keyPressEvent() turns that into a seek with the same progress and range.
bool FloatingPreviewFullscreenSeekBar::event(QEvent* event) {
  // Its keys go to it before the window's shortcuts for them while it has the focus.
  // Only a shortcut check reads the position (never a tear-down's events).
  if (event->type() == QEvent::ShortcutOverride &&
      VornFoundation::SliderKeys::claimShortcut(event, m_target.progress(), keyRange(), isEnabled())) {
    return true;
  }
  return QWidget::event(event);
}

void FloatingPreviewFullscreenSeekBar::keyPressEvent(QKeyEvent* event) {
  const std::optional<double> target = isEnabled() && !m_dragging
                                           ? VornFoundation::SliderKeys::target(*event, m_target.progress(), keyRange())
                                           : std::nullopt;
  // No target means a disabled bar, a drag under way or a key that isn't the slider's. The base
  // class ignores such a press, so it can travel on to the parent.
  if (!target) {
    QWidget::keyPressEvent(event);
    return;
  }
  adjust(*target);
  event->accept();
}

void FloatingPreviewFullscreenSeekBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press itself seeks, so a plain click jumps to its place without any move.
  m_dragging = true;
  scrubTo(event->position().x());
}

void FloatingPreviewFullscreenSeekBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves made with only another button held are left out, as m_dragging is set by the left one
  // alone.
  if (m_dragging) scrubTo(event->position().x());
}

void FloatingPreviewFullscreenSeekBar::mouseReleaseEvent(QMouseEvent* event) {
  // A release that had no press here doesn't close a scrub that something else may have opened.
  if (event->button() != Qt::LeftButton || !m_dragging) return;
  m_dragging = false;
  endScrub();
}

void FloatingPreviewFullscreenSeekBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = trackWidth();
  const double middle = height() / 2.0;
  painter.fillRect(QRectF(kTrackInset, middle - 3, w, 6), Palette::surfaceHighlight());
  // Starts at the same inset and uses the same width as knobCentre(), so the filled part ends
  // under the middle of the knob.
  painter.fillRect(QRectF(kTrackInset, middle - 3, m_target.progress() * w, 6), Palette::tintBlue());
  const double k = knobDiameter();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::tintBlue());
  painter.drawEllipse(QRectF(knobCentre() - k / 2, middle - k / 2, k, k));
}

// --- Play button ---

FloatingPreviewFullscreenPlayButton::FloatingPreviewFullscreenPlayButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("floatingPreview.fullscreen.playPause"));
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(46, 46);
  // Gives the button its tooltip and accessible name from the start, before the owner first
  // reports a state.
  setPlaying(false);
}

// Applies an unchanged value too, which the constructor relies on. Tooltip and name tell what a
// click will do, so a playing state reads "Pause".
void FloatingPreviewFullscreenPlayButton::setPlaying(bool playing) {
  m_playing = playing;
  const QString help = playing ? tr("Pause") : tr("Play");
  setToolTip(help);
  setAccessibleName(help);
  update();
}

QString FloatingPreviewFullscreenPlayButton::symbol() const {
  return m_playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

void FloatingPreviewFullscreenPlayButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the disc and the icon are drawn, so that both fade while the button is held down.
  if (isDown()) painter.setOpacity(0.7);
  const QPointF centre = QRectF(rect()).center();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::tintBlue());
  painter.drawEllipse(centre, 19, 19);
  // The play triangle sits a point right so it looks centred.
  const QPointF shift(m_playing ? 0 : 1, 0);
  VornIcon(symbol(), VornTypography::system14Medium.size, Palette::paper()).paint(painter, centre + shift);
}

// --- Transport row ---

FloatingPreviewFullscreenTransportControls::FloatingPreviewFullscreenTransportControls(
    FloatingPreviewFullscreenTarget target, QWidget* parent)
    : QWidget(parent), m_target(std::move(target)) {
  setObjectName(QStringLiteral("floatingPreview.fullscreen.transport"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(12);
  const QFont timeFont = VornTypography::technicalLarge.font();
  m_current = new QLabel(this);
  m_current->setFont(timeFont);
  // A fixed width keeps the row from shifting as the digits change; the duration label has the
  // same.
  m_current->setFixedWidth(64);
  m_current->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setLabelColor(m_current, Palette::textSecondary());
  row->addWidget(m_current);
  // This stretch and the equal one after the main buttons share the spare width, which puts those
  // buttons midway between the two outer groups.
  row->addStretch(1);

  auto* main = new QHBoxLayout;
  main->setSpacing(8);
  // The lambdas below capture t by value, which copies the whole target rather than this
  // reference. They keep the target as it is now, so a later change of m_target wouldn't reach
  // them.
  const FloatingPreviewFullscreenTarget& t = m_target;
  FloatingPreviewIconButton* previous =
      addButton(QStringLiteral("backward.frame"), QStringLiteral("previousFrame"), tr("Previous frame"));
  FloatingPreviewIconButton* back =
      addButton(QStringLiteral("gobackward.5"), QStringLiteral("skipBack"), tr("Back 5s"));
  // Made between its neighbours because Qt's default Tab order follows the order of creation; this
  // way it runs from left to right like the row.
  m_play = new FloatingPreviewFullscreenPlayButton(this);
  FloatingPreviewIconButton* forward =
      addButton(QStringLiteral("goforward.5"), QStringLiteral("skipForward"), tr("Forward 5s"));
  FloatingPreviewIconButton* next =
      addButton(QStringLiteral("forward.frame"), QStringLiteral("nextFrame"), tr("Next frame"));
  for (QWidget* widget : std::initializer_list<QWidget*>{previous, back, m_play, forward, next})
    main->addWidget(widget);
  row->addLayout(main);
  row->addStretch(1);

  auto* end = new QHBoxLayout;
  end->setSpacing(4);
  m_loop = addButton(QStringLiteral("repeat"), QStringLiteral("loop"), tr("Loop"));
  m_mute = addButton(QStringLiteral("speaker.wave.2"), QStringLiteral("mute"), tr("Volume"));
  m_duration = new QLabel(this);
  m_duration->setFont(timeFont);
  m_duration->setFixedWidth(64);
  m_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setLabelColor(m_duration, Palette::textTertiary());
  end->addWidget(m_loop);
  end->addWidget(m_mute);
  end->addWidget(m_duration);
  row->addLayout(end);

  auto step = [t](int frames) {
    if (t.isCardMode()) {
      if (t.session) t.session->step(frames);
    } else if (t.timelineState) {
      t.timelineState->stepPlayhead(frames);
    }
  };
  // The sum may fall outside the card: at 3 s a skip back asks for -2 s, which the session's seek
  // clamps to 0.
  auto skip = [t](double delta) {
    if (t.isCardMode()) {
      if (t.session) t.session->seek(t.session->currentTime() + delta);
    } else if (t.timelineState) {
      t.timelineState->jumpPlayhead(delta);
    }
  };
  connect(previous, &QAbstractButton::clicked, this, [step] { step(-1); });
  connect(next, &QAbstractButton::clicked, this, [step] { step(1); });
  connect(back, &QAbstractButton::clicked, this, [skip] { skip(-5); });
  connect(forward, &QAbstractButton::clicked, this, [skip] { skip(5); });
  // Asks the source for its state at the moment of the click instead of trusting the symbol shown.
  // For a card the session decides whether to start or pause.
  connect(m_play, &QAbstractButton::clicked, this, [t] {
    if (t.isCardMode()) {
      if (t.session) t.session->togglePlayPause(t.card);
    } else if (t.timelineState) {
      if (t.timelineState->isPlaying()) {
        t.timelineState->pause();
      } else {
        t.timelineState->play();
      }
    }
  });
  // Looping is the session's in both modes, so without a session the click does nothing.
  connect(m_loop, &QAbstractButton::clicked, this, [t] {
    if (t.session) t.session->setLooping(!t.session->isLooping());
  });
  connect(m_mute, &QAbstractButton::clicked, this, [t] {
    if (!t.session) return;
    // The new state comes from the session in both modes, and the timeline's player is set to that
    // value instead of being toggled, so the two can't drift into opposite states.
    const bool muted = !t.session->isMuted();
    // The timeline's player only in timeline mode; a card leaves it as it is.
    if (!t.isCardMode() && t.playerController) t.playerController->setMuted(muted);
    t.session->setMuted(muted);
  });
  followTarget(this, m_target, [this] { refresh(); });
  // The signals report later changes only, so the first texts and symbols are filled in here, once
  // all the labels and buttons exist.
  refresh();
}

// Makes the button a child of the row but leaves placing it to the caller. The name is only the
// suffix of the object name: "loop" becomes "floatingPreview.fullscreen.loop".
FloatingPreviewIconButton* FloatingPreviewFullscreenTransportControls::addButton(const QString& symbol,
                                                                                 const QString& name,
                                                                                 const QString& help) {
  auto* button = new FloatingPreviewIconButton(symbol, 12, this);
  button->setObjectName(QStringLiteral("floatingPreview.fullscreen.") + name);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}

// Wants the full object name, prefix included, and gives nullptr when no icon button has it. The
// play button is of another type and isn't found this way.
FloatingPreviewIconButton* FloatingPreviewFullscreenTransportControls::button(const QString& objectName) const {
  return findChild<FloatingPreviewIconButton*>(objectName);
}

QString FloatingPreviewFullscreenTransportControls::currentTimeText() const { return m_current->text(); }
QString FloatingPreviewFullscreenTransportControls::durationText() const { return m_duration->text(); }

// Reads everything anew from the target, so it doesn't matter which signal called it. Without a
// session both looping and muted show as off.
void FloatingPreviewFullscreenTransportControls::refresh() {
  m_current->setText(playbackTimeString(m_target.currentTime()));
  m_duration->setText(playbackTimeString(m_target.duration()));
  m_play->setPlaying(m_target.isPlaying());
  const bool looping = m_target.session && m_target.session->isLooping();
  const bool muted = m_target.session && m_target.session->isMuted();
  m_loop->setSymbol(looping ? QStringLiteral("repeat") : QStringLiteral("repeat.circle"));
  m_mute->setSymbol(muted ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2"));
  // The symbol shows the present state while the name tells the action, so a muted session has the
  // crossed speaker and the name "Unmute".
  m_mute->setAccessibleName(muted ? tr("Unmute") : tr("Mute"));
}

void FloatingPreviewFullscreenTransportControls::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::withOpacity(Palette::surfaceHighlight(), 0.66));
}

// --- Close button ---

FloatingPreviewFullscreenCloseButton::FloatingPreviewFullscreenCloseButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("floatingPreview.fullscreenClose"));
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(34, 34);
  setToolTip(tr("Exit fullscreen preview"));
  setAccessibleName(tr("Exit fullscreen preview"));
}

void FloatingPreviewFullscreenCloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown()) painter.setOpacity(0.7);
  const QRectF bounds = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(Palette::backgroundDeep(), 0.9));
  painter.drawEllipse(bounds);
  VornIcon(QStringLiteral("arrow.down.right.and.arrow.up.left"), VornTypography::system13Semibold.size,
           Palette::textPrimary())
      .paint(painter, bounds.center());
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.4), 0.75));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the outline is drawn in by half its 0.75 width; on the
  // widget's edge its outer half would be cut off.
  painter.drawEllipse(bounds.adjusted(0.375, 0.375, -0.375, -0.375));
}

}  // namespace vorn
