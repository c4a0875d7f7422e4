/*
 * Connects a seek bar and its extra controls to the card session. User input goes from the bar's
 * callbacks and the buttons to the session, and the session's change signal leads back to refresh,
 * which copies time, loop, mute and speed into the widgets. rebuild makes the bar anew, at
 * construction and when the pane's width calls for another layout; the controls it gets depend on
 * the layout stored beforehand. The session and the timeline player are held by guarded pointers,
 * so either may be destroyed first.
 */
#include "canvas/preview/FloatingPreviewTransportBar.h"

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/controls/GlyphButton.h"
#include "design/playback/SeekTransportBar.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"
#include "timeline/monitor/PlayerController.h"

#include <QHBoxLayout>
#include <QPainter>

#include <utility>

namespace vorn {

using VornFoundation::GlyphButton;
using VornFoundation::GlyphButtonOptions;
using VornFoundation::PopupOption;
using VornFoundation::PopupPicker;
using VornFoundation::PopupPickerOptions;
using VornFoundation::Playback::SeekTransportBar;
using VornFoundation::Playback::SeekTransportBarOptions;
using VornFoundation::Playback::SeekTransportStyle;

namespace {

GlyphButtonOptions transportGlyph(const QString& symbol, const QString& label, bool active,
                                  std::function<void()> action) {
  GlyphButtonOptions options;
  options.systemImage = symbol;
  options.size = 34;
  options.glyphSize = 10;
  options.weight = VornTypography::Weight::medium;
  options.role = VornFoundation::GlyphButtonRole::standard;
  options.isEnabled = true;
  options.isActive = active;
  options.activeTint = Palette::accent();
  options.accessibilityLabel = label;
  options.action = std::move(action);
  return options;
}

}  // namespace

// The layout is worked out in the initialiser list because rebuild already needs it to choose the
// controls. rebuild ends in a refresh, so the bar shows the session's state before the first
// change signal.
FloatingPreviewTransportBar::FloatingPreviewTransportBar(CanvasCard card, FloatingPreviewCardSession* session,
                                                         PlayerController* timelinePlayer, double width,
                                                         QWidget* parent)
    : QWidget(parent),
      m_card(std::move(card)),
      m_session(session),
      m_timelinePlayer(timelinePlayer),
      m_layout(floatingPreviewTransportLayout(width)) {
  setObjectName(QStringLiteral("floatingPreview.transportBar"));
  rebuild();
  connect(session, &FloatingPreviewCardSession::changed, this, &FloatingPreviewTransportBar::refresh);
}

const QList<PopupOption>& FloatingPreviewTransportBar::speedOptions() {
  static const QList<PopupOption> options = [] {
    QList<PopupOption> made;
    // The number's shortest form is used as text, so 1.0 reads "1x" and 0.5 reads "0.5x".
    for (const float speed : {0.5f, 1.0f, 1.5f, 2.0f}) {
      made.append(VornFoundation::popupOption(speed, QString::number(speed) + QLatin1Char('x')));
    }
    return made;
  }();
  return options;
}

// A resize within one layout keeps the present bar; only crossing into another layout deletes and
// remakes it.
void FloatingPreviewTransportBar::setPaneWidth(double width) {
  const FloatingPreviewTransportLayout layout = floatingPreviewTransportLayout(width);
  if (layout == m_layout) return;
  m_layout = layout;
  rebuild();
}

void FloatingPreviewTransportBar::chooseSpeed(float speed) {
  assertMainThread();
  if (!m_session) return;
  // Stored before the playing test, so a speed picked while paused is kept by the session although
  // no player's rate is touched.
  m_session->setPlaybackSpeed(speed);
  if (!m_session->isPlaying()) return;
  // Only the timeline's speed: a rate on a paused timeline player would start it behind its
  // controller's back, and the two players would sound together.
  if (m_timelinePlayer) m_timelinePlayer->setSpeed(speed);
  m_session->applyRate(m_card);
}

void FloatingPreviewTransportBar::seekFromBar(double seconds) {
  if (!m_session) return;
  // Each bar move arrives as one call, so the flag is raised and lowered around the seek here and
  // the bar's scrub callbacks can stay empty.
  m_session->setSeeking(true);
  m_session->seek(seconds);
  m_session->setSeeking(false);
}

void FloatingPreviewTransportBar::toggleMute() {
  assertMainThread();
  if (!m_session) return;
  // The new state is the opposite of the session's and is assigned to both, so a timeline player
  // whose own mute differed falls into line.
  const bool muted = !m_session->isMuted();
  if (m_timelinePlayer) m_timelinePlayer->setMuted(muted);
  m_session->setMuted(muted);
}

QWidget* FloatingPreviewTransportBar::makeSecondaryControls() {
  // Cleared first, so that no pointer to an earlier row's control survives; in the minimal layout
  // they all stay null, and refresh tests each before use.
  m_previousFrame = m_nextFrame = m_loop = m_volume = nullptr;
  m_speed = nullptr;
  if (m_layout == FloatingPreviewTransportLayout::minimal) return nullptr;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // The button actions copy this guarded pointer and do nothing once the session is gone.
  const QPointer<FloatingPreviewCardSession> session = m_session;
  auto addButton = [&](const QString& symbol, const QString& label, bool active, std::function<void()> action) {
    auto* button = new GlyphButton(transportGlyph(symbol, label, active, std::move(action)), row);
    button->setToolTip(label);
    layout->addWidget(button);
    return button;
  };
  // The four buttons belong to the full layout alone, while the speed picker below appears in
  // every layout but the minimal one.
  if (m_layout == FloatingPreviewTransportLayout::full) {
    m_previousFrame = addButton(QStringLiteral("backward.frame"), tr("Previous frame"), false, [session] {
      if (session) session->step(-1);
    });
    m_nextFrame = addButton(QStringLiteral("forward.frame"), tr("Next frame"), false, [session] {
      if (session) session->step(1);
    });
    m_loop = addButton(QStringLiteral("repeat"), tr("Loop"), true, [session] {
      if (session) session->setLooping(!session->isLooping());
    });
    m_volume = addButton(QStringLiteral("speaker.wave.2"), tr("Volume"), false, [this] { toggleMute(); });
  }
  PopupPickerOptions picker;
  picker.label = tr("Speed");
  picker.options = speedOptions();
  // The getter reads the session each time and falls back to normal speed without one. Writes go
  // through chooseSpeed, so the picker also reaches the timeline player while the card plays.
  picker.selection = VornFoundation::Binding<QVariant>(
      [session] { return QVariant::fromValue(session ? session->playbackSpeed() : 1.0f); },
      [this](const QVariant& value) { chooseSpeed(value.value<float>()); });
  picker.showsLabel = false;
  picker.width = 72;
  m_speed = new PopupPicker(picker, row);
  m_speed->setFixedWidth(58);
  layout->addWidget(m_speed);
  return row;
}

void FloatingPreviewTransportBar::rebuild() {
  // Deleting null on the first call does nothing. Until the new bar is assigned below, m_bar must
  // not be used, which also holds for makeSecondaryControls if the bar asks for its controls while
  // being constructed.
  delete m_bar;
  SeekTransportBarOptions options;
  options.style = SeekTransportStyle::floatingPreview;
  options.accessibilityPrefix = QStringLiteral("floatingPreview.transport");
  // The bar's callbacks run from inside the bar, and the session's change they cause hands the bar new
  // options, replacing these very callbacks: each copies what it needs before acting.
  options.onSeek = [self = this](double seconds) {
    FloatingPreviewTransportBar* bar = self;
    bar->seekFromBar(seconds);
  };
  options.onScrubBegan = [] {};
  options.onScrubEnded = [] {};
  options.onPlayPause = [self = this] {
    FloatingPreviewTransportBar* bar = self;
    if (bar->m_session) bar->m_session->togglePlayPause(bar->m_card);
  };
  options.onSkipBack = [self = this] {
    FloatingPreviewTransportBar* bar = self;
    if (bar->m_session) bar->m_session->seek(bar->m_session->currentTime() - 5);
  };
  options.onSkipForward = [self = this] {
    FloatingPreviewTransportBar* bar = self;
    if (bar->m_session) bar->m_session->seek(bar->m_session->currentTime() + 5);
  };
  options.secondaryControls = [this] { return makeSecondaryControls(); };
  m_bar = new SeekTransportBar(options, this);
  // The strip's top pixel row is left to the hairline; resizeEvent repeats this inset and sizeHint
  // adds the pixel back.
  m_bar->setGeometry(rect().adjusted(0, 1, 0, 0));
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  m_bar->show();
  refresh();
  // Another set of controls can change the size hint, so the parent's layout is told to ask again.
  updateGeometry();
}

// Starts from the bar's own options and changes only the three playback fields, so the style and
// callbacks set in rebuild are kept.
void FloatingPreviewTransportBar::refresh() {
  if (!m_session || !m_bar) return;
  SeekTransportBarOptions options = m_bar->options();
  options.currentTime = m_session->currentTime();
  options.duration = m_session->duration();
  options.isPlaying = m_session->isPlaying();
  m_bar->setOptions(options);
  // The symbols and active flags given at creation are only starting values; the session's state
  // replaces them here.
  if (m_loop) {
    GlyphButtonOptions loop = m_loop->options();
    loop.systemImage = m_session->isLooping() ? QStringLiteral("repeat") : QStringLiteral("repeat.circle");
    loop.isActive = m_session->isLooping();
    m_loop->setOptions(loop);
  }
  if (m_volume) {
    GlyphButtonOptions volume = m_volume->options();
    volume.systemImage = m_session->isMuted() ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2");
    volume.isActive = m_session->isMuted();
    m_volume->setOptions(volume);
  }
  // The picker needs no new options, since its binding reads the speed from the session.
  if (m_speed) m_speed->refresh();
}

QSize FloatingPreviewTransportBar::sizeHint() const {
  const QSize bar = m_bar ? m_bar->sizeHint() : QSize(0, 0);
  return {bar.width(), bar.height() + 1};
}

void FloatingPreviewTransportBar::resizeEvent(QResizeEvent*) {
  if (m_bar) m_bar->setGeometry(rect().adjusted(0, 1, 0, 0));
}

void FloatingPreviewTransportBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::background());
  // The hairline along the top edge, above the strip's controls.
  painter.fillRect(QRectF(0, 0, width(), 0.5), Palette::withOpacity(Palette::border(), 0.36));
}

}  // namespace vorn
