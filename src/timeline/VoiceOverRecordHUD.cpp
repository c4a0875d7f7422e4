/*
 * Builds and updates the panel shown during a voice-over take, along with its level meter and
 * count-in badge. The constructor creates the rows for all phases once; after that refresh() only
 * shows or hides them and copies in the current values. Signals from the session and from its
 * recorder lead to refresh(), which reads the state afresh instead of taking it from the signal.
 * Because the session can switch to another recorder, watchRecorder() moves the recorder
 * connections over before refreshing. The meter and badge keep the last value they were given and
 * repaint only when it changes.
 */
#include "timeline/VoiceOverRecordHUD.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "editor/TimecodeText.h"
#include "editor/TimelineVoiceOverSession.h"
#include "editor/voiceover/VoiceOverReadout.h"
#include "media/recording/VoiceRecorderController.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vorn {

namespace {

using Phase = TimelineVoiceOverSession::Phase;

QColor hudRed(double opacity = 1) { return Palette::withOpacity(Palette::danger(), opacity); }
QColor hudAmber() { return Palette::warning(); }
QColor hudGreen() { return Palette::tintGreen(); }
QColor hudPrimaryText() { return Palette::textPrimary(); }
QColor hudSecondaryText() { return Palette::textSecondary(); }
QColor hudTertiaryText() { return Palette::textTertiary(); }

QFont hudFont(double size, QFont::Weight weight, bool monospacedDigits = false) {
  // Numbers that change in place, the countdown and the elapsed time, ask for the technical role;
  // other text uses the body role.
  const VornTypography::Role role = monospacedDigits ? VornTypography::technical : VornTypography::body;
  QFont font = role.font(size);
  font.setWeight(weight);
  return font;
}

QLabel* hudLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  // QLabel draws its text in the palette's WindowText colour, so this tints one label without a
  // style sheet. Colours set inside rich text take precedence over it.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A symbol in a fixed square, in a colour its owner changes.
class HudSymbol final : public QWidget {
 public:
  HudSymbol(QString name, double size, QWidget* parent) : QWidget(parent), m_icon(std::move(name), size, {}) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(const QColor& color) {
    // refresh() sets the colour on every level or time update, so an unchanged colour must not
    // cause a repaint.
    if (m_icon.color() == color) return;
    m_icon.setColor(color);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

// A filled circle.
class HudDot final : public QWidget {
 public:
  explicit HudDot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hudRed());
    painter.drawEllipse(QRectF(rect()));
  }
};

}  // namespace

void openMicrophonePrivacySettings() {
  qCInfo(logMedia).noquote() << QStringLiteral("Microphone privacy settings have no page to open on this desktop");
}

// ---- Meter ---------------------------------------------------------------------------------------------------

VoiceOverLevelMeter::VoiceOverLevelMeter(QWidget* parent) : QWidget(parent) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-record-hud-level-meter"),
                                   QStringLiteral("Input level"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VoiceOverLevelMeter::setLevel(const AudioInputLevels& level) {
  // The panel passes the level on at every refresh, including those caused by the clock or the
  // countdown, so equal levels are dropped here.
  if (level == m_level) return;
  m_level = level;
  update();
}

QString VoiceOverLevelMeter::accessibilityValue() const {
  return VoiceOverLevelReadout::accessibilityValue(m_level.rms);
}

QRectF VoiceOverLevelMeter::barRect() const {
  // The bar grows from the left edge: a fraction of 0.5 on a meter 236 points wide gives 118
  // points. The lower bound keeps a negative fraction from producing a rectangle of negative
  // width.
  return {0, 0, std::max(0.0, width() * VoiceOverLevelReadout::fraction(m_level.rms)), static_cast<double>(height())};
}

QColor VoiceOverLevelMeter::barColor() const {
  switch (VoiceOverLevelReadout::tone(m_level.rms)) {
    case VoiceOverLevelReadout::Tone::red:
      return hudRed();
    case VoiceOverLevelReadout::Tone::amber:
      return hudAmber();
    case VoiceOverLevelReadout::Tone::green:
      // Green leaves the switch for the return below it, so the function also has a result for a
      // value that matches no case.
      break;
  }
  return hudGreen();
}

std::optional<QRectF> VoiceOverLevelMeter::peakRect() const {
  const double x = VoiceOverLevelReadout::peakMarkerX(m_level.peak, width());
  if (x < 0) return std::nullopt;
  return QRectF(x, 0, 2, height());
}

void VoiceOverLevelMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Painted from back to front: the track, its outline, the level bar, then the peak marker, so
  // that the marker stays visible where it lies over the bar.
  const QRectF track = rect();
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 2, 2);
  painter.fillPath(trackPath, Palette::backgroundDeep());
  painter.setPen(QPen(Palette::borderSoft(), 1));
  painter.setBrush(Qt::NoBrush);
  // A 1-point pen is centred on its path, so the outline is inset by half a point to stay inside
  // the widget. The corner radius shrinks by the same half point, from 2 to 1.5, to remain
  // concentric with the track.
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
  const QRectF bar = barRect();
  if (bar.width() > 0) {
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 1, 1);
    painter.fillPath(barPath, barColor());
  }
  if (const std::optional<QRectF> peak = peakRect()) painter.fillRect(*peak, hudSecondaryText());
}

// ---- Count-in badge --------------------------------------------------------------------------------------------

VoiceOverCountInBadge::VoiceOverCountInBadge(QWidget* parent) : QWidget(parent) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-record-hud-count-in"), QStringLiteral("Count-in"));
  setFixedSize(30, 30);
}

void VoiceOverCountInBadge::setCountdown(std::optional<int> countdown) {
  // Comparing the optionals also treats two missing countdowns as equal, so repeated refreshes
  // outside a count-in don't repaint the badge.
  if (countdown == m_countdown) return;
  m_countdown = countdown;
  update();
}

QString VoiceOverCountInBadge::text() const {
  return m_countdown ? QString::number(*m_countdown) : QStringLiteral("\u2022");
}

QString VoiceOverCountInBadge::accessibilityValue() const {
  // Unlike text(), this is empty without a countdown, so that assistive tools don't get the bullet
  // as if it were a value.
  return m_countdown ? QString::number(*m_countdown) : QString();
}

void VoiceOverCountInBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF face = rect();
  QPainterPath path;
  path.addRoundedRect(face, 5, 5);
  painter.fillPath(path, hudRed(0.15));
  painter.setPen(QPen(hudRed(0.5), 1));
  // The painter still has its default empty brush, so this adds only the border and leaves the
  // translucent fill as it is.
  painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
  painter.setPen(hudRed());
  painter.setFont(hudFont(16, QFont::DemiBold, true));
  painter.drawText(face, Qt::AlignCenter, text());
}

// ---- Panel -----------------------------------------------------------------------------------------------------

VoiceOverRecordHUD::VoiceOverRecordHUD(TimelineVoiceOverSession& session, std::function<void()> onStop, QWidget* parent)
    : QWidget(parent), m_session(session), m_onStop(std::move(onStop)) {
  assertMainThread();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-record-hud"), QStringLiteral("Voice-over recorder"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  // The layout holds the panel at its size hint, so the height follows whichever rows are visible.
  // This governs the width as well, which is why the contents below are sized to 236 points: with
  // the two 12-point margins they add up to kWidth.
  column->setSizeConstraint(QLayout::SetFixedSize);

  // Device row.
  auto* device = new QWidget(this);
  device->setObjectName(QStringLiteral("timeline-record-hud-device"));
  auto* deviceRow = new QHBoxLayout(device);
  deviceRow->setContentsMargins(0, 0, 0, 0);
  deviceRow->setSpacing(8);
  // Held as a plain QWidget pointer because HudSymbol is local to this file. refresh() casts it
  // back, so nothing but a HudSymbol may be stored here.
  m_deviceIcon = new HudSymbol(QStringLiteral("mic"), 11, device);
  m_deviceLabel = hudLabel({}, hudFont(12, QFont::Medium), hudPrimaryText(), device);
  m_deviceLabel->setObjectName(QStringLiteral("timeline-record-hud-device-name"));
  // What remains after the margins, the icon and the gap: 260 - 24 - 16 - 8 = 212 points. The
  // fixed width also gives refresh() a known length to shorten the device name to.
  m_deviceLabel->setFixedWidth(kWidth - 24 - 16 - 8);
  deviceRow->addWidget(m_deviceIcon, 0, Qt::AlignVCenter);
  deviceRow->addWidget(m_deviceLabel, 1);
  column->addWidget(device);

  // Level meter, 8 points below; its padding goes with it when it is hidden.
  m_meterRow = new QWidget(this);
  auto* meterRow = new QVBoxLayout(m_meterRow);
  meterRow->setContentsMargins(0, 8, 0, 0);
  m_meter = new VoiceOverLevelMeter(m_meterRow);
  m_meter->setFixedWidth(kWidth - 24);
  meterRow->addWidget(m_meter);
  column->addWidget(m_meterRow);

  // Phase rows, each 12 points below.
  m_deniedRow = new QWidget(this);
  auto* denied = new QVBoxLayout(m_deniedRow);
  denied->setContentsMargins(0, 12, 0, 0);
  denied->setSpacing(8);
  QLabel* explanation =
      hudLabel(tr("Vorn Studio can't reach the microphone. Allow it under Privacy & Security \u25B8 Microphone, then "
                  "try again."),
               hudFont(11, QFont::Normal), hudSecondaryText(), m_deniedRow);
  explanation->setWordWrap(true);
  // A wrapping label needs a definite width to work out its height; without one the text could
  // widen the panel.
  explanation->setFixedWidth(kWidth - 24);
  denied->addWidget(explanation);
  VornFoundation::ActionButtonOptions settings;
  settings.title = QStringLiteral("Open System Settings");
  settings.role = VornFoundation::ActionButtonRole::secondary;
  settings.size = VornFoundation::ActionButtonSize::compact;
  settings.accessibilityIdentifier = QStringLiteral("timeline-record-hud-open-settings-button");
  settings.action = [] { openMicrophonePrivacySettings(); };
  denied->addWidget(new VornFoundation::ActionButton(std::move(settings), m_deniedRow), 0, Qt::AlignLeft);
  column->addWidget(m_deniedRow);

  m_countInRow = new QWidget(this);
  auto* countIn = new QHBoxLayout(m_countInRow);
  countIn->setContentsMargins(0, 12, 0, 0);
  countIn->setSpacing(8);
  m_badge = new VoiceOverCountInBadge(m_countInRow);
  countIn->addWidget(m_badge);
  QLabel* hint =
      hudLabel(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                   .arg(hudSecondaryText().name(), tr("Playback rolls when the count ends. ").toHtmlEscaped(),
                        hudTertiaryText().name(), tr("Esc cancels.").toHtmlEscaped()),
               hudFont(11, QFont::Normal), hudSecondaryText(), m_countInRow);
  hint->setObjectName(QStringLiteral("timeline-record-hud-count-in-hint"));
  hint->setTextFormat(Qt::RichText);
  hint->setWordWrap(true);
  countIn->addWidget(hint, 1);
  column->addWidget(m_countInRow);

  m_recordingRow = new QWidget(this);
  auto* recording = new QHBoxLayout(m_recordingRow);
  recording->setContentsMargins(0, 12, 0, 0);
  recording->setSpacing(8);
  recording->addWidget(new HudDot(m_recordingRow), 0, Qt::AlignVCenter);
  m_elapsed = hudLabel({}, hudFont(12, QFont::DemiBold, true), hudRed(), m_recordingRow);
  VornFoundation::setAccessibility(m_elapsed, QStringLiteral("timeline-record-hud-elapsed"), QStringLiteral("Elapsed"));
  recording->addWidget(m_elapsed);
  recording->addWidget(hudLabel(tr("Esc cancels."), hudFont(11, QFont::Normal), hudTertiaryText(), m_recordingRow), 1);
  VornFoundation::ActionButtonOptions stop;
  stop.title = QStringLiteral("Stop");
  stop.role = VornFoundation::ActionButtonRole::destructive;
  stop.size = VornFoundation::ActionButtonSize::compact;
  stop.accessibilityIdentifier = QStringLiteral("timeline-record-hud-stop-button");
  // Capturing this is sound because the button is a descendant of the panel and is destroyed with
  // it. The click only calls the callback, which may be empty; the rows change when the session or
  // recorder reports something new.
  stop.action = [this] {
    if (m_onStop) m_onStop();
  };
  recording->addWidget(new VornFoundation::ActionButton(std::move(stop), m_recordingRow));
  column->addWidget(m_recordingRow);

  connect(&m_session, &TimelineVoiceOverSession::phaseChanged, this, &VoiceOverRecordHUD::refresh);
  connect(&m_session, &TimelineVoiceOverSession::recorderChanged, this, &VoiceOverRecordHUD::watchRecorder);
  // This must come last: it runs refresh(), which uses the row, label, meter and badge pointers,
  // and those have no value until the code above has set them.
  watchRecorder();
}

void VoiceOverRecordHUD::watchRecorder() {
  // Drops every connection from the previous recorder to this panel. Without it, a second call for
  // the same recorder would double the refreshes, and a replaced recorder that is still alive
  // would keep triggering them. The guarded pointer is null on the first call and after the
  // recorder has been destroyed.
  if (m_watched) disconnect(m_watched, nullptr, this, nullptr);
  m_watched = &m_session.recorder();
  const auto redraw = [this] { refresh(); };
  connect(m_watched, &VoiceRecorderController::levelChanged, this, redraw);
  connect(m_watched, &VoiceRecorderController::elapsedChanged, this, redraw);
  connect(m_watched, &VoiceRecorderController::countdownChanged, this, redraw);
  // The device name is looked up only when the engine or the recorder changes, and then cached, so
  // the frequent level and time updates don't query it. It has to be stored before refresh(),
  // which displays it.
  connect(m_watched, &VoiceRecorderController::engineChanged, this, [this] {
    m_deviceName = m_session.recorder().inputDisplayName();
    refresh();
  });
  m_deviceName = m_session.recorder().inputDisplayName();
  refresh();
}

QString VoiceOverRecordHUD::deviceText() const {
  // A refused permission takes precedence over the cached name, which stays stored and shows again
  // once the phase changes.
  return m_session.phase() == Phase::permissionDenied ? QStringLiteral("Microphone access denied") : m_deviceName;
}

// Returns what the label shows, which is the time as of the last refresh rather than a fresh
// reading from the recorder.
QString VoiceOverRecordHUD::elapsedText() const { return m_elapsed->text(); }

void VoiceOverRecordHUD::refresh() {
  // Every update goes through here in full, hidden rows included, so a row already holds current
  // values when it appears. In a phase that none of the conditions below name, only the device and
  // meter rows remain.
  const Phase phase = m_session.phase();
  VoiceRecorderController& recorder = m_session.recorder();
  const bool denied = phase == Phase::permissionDenied;
  static_cast<HudSymbol*>(m_deviceIcon)->setColor(denied ? hudRed() : hudSecondaryText());
  const QString device = deviceText();
  // A long name loses its middle, keeping both its beginning and its end readable. The tooltip and
  // the accessible name carry it in full.
  m_deviceLabel->setText(m_deviceLabel->fontMetrics().elidedText(device, Qt::ElideMiddle, m_deviceLabel->width()));
  m_deviceLabel->setToolTip(device);
  m_deviceLabel->setAccessibleName(device);
  m_meterRow->setVisible(!denied);
  m_meter->setLevel(recorder.level());
  m_deniedRow->setVisible(denied);
  m_countInRow->setVisible(phase == Phase::countingIn);
  m_badge->setCountdown(recorder.countdown());
  // The row stays up while the take is finishing, so the elapsed time doesn't vanish as soon as
  // recording ends.
  m_recordingRow->setVisible(phase == Phase::recording || phase == Phase::finishing);
  const QString elapsed = formatMinutesSeconds(recorder.elapsed());
  m_elapsed->setText(elapsed);
  // The accessible name is left as the fixed label "Elapsed", so the changing time goes into the
  // description.
  m_elapsed->setAccessibleDescription(elapsed);
}

}  // namespace vorn
