/*
 * Paints the pieces of a recorder panel: a round button, time readout, count-in digit, setting
 * rows, take waveform, level meter with its scale, and two rings. Signals of the session's
 * recorder or of the take player make a widget refresh, and it then reads the current value from
 * that object instead of keeping a copy. The level arc differs, as it stores a smoothed value
 * between readings. Meter, scale and level arc share the mapping in RecorderLevelScale, so one
 * level lies at the same fraction in each. Constructors accept a null session or player and then
 * show zero or nothing.
 */
#include "media/views/CanvasRecorderDeck.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"
#include "editor/TimecodeText.h"
#include "editor/WaveformCache.h"
#include "media/recording/CanvasRecorderTakePlayer.h"
#include "media/recording/VoiceRecorderController.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The level at the meter's left end. position() and segmentColor() use its negative as the length
// of the scale, so it must stay below zero.
constexpr double kMeterFloorDBFS = -48.0;

QFont deckMonospacedFont(double size, QFont::Weight weight) {
  QFont font = VornTypography::Role{VornTypography::Family::systemMonospaced, size,  VornTypography::Weight::regular,
                                    VornTypography::TextStyle::title,         false, true}
                   .font();
  // The role is built with regular weight, and the wanted weight is put on the finished font.
  font.setWeight(weight);
  return font;
}

// A peak of the envelope as drawn: inside 0…1, NaN as silence.
double deckClampedPeak(float value) {
  // The negated test also catches NaN, for which each ordering comparison is false; `value <= 0`
  // would let it through.
  if (!(value > 0)) return 0;
  return std::min(1.0, static_cast<double>(value));
}

}  // namespace

// ---- Level scale ---------------------------------------------------------------------------------------------

namespace RecorderLevelScale {

// Full scale 1.0 gives 0, 0.5 about -6.02 and 0.1 gives -20; an amplitude above 1 gives a positive
// level. Zero, negative and NaN input is turned away before the logarithm, and a level at or below
// kSilenceDBFS also counts as none.
std::optional<double> dbfs(double amplitude) {
  if (!(amplitude > 0)) return std::nullopt;
  const double level = 20.0 * std::log10(amplitude);
  if (level <= kSilenceDBFS) return std::nullopt;
  return level;
}

// Linear in decibels from 0 at the floor to 1 at full scale: -24 gives 0.5, -12 gives 0.75. No
// level, or one at or below the floor, gives 0, and levels above 0 dBFS stay at 1.
double position(std::optional<double> level) {
  if (!level || *level <= kMeterFloorDBFS) return 0;
  return std::min((*level - kMeterFloorDBFS) / -kMeterFloorDBFS, 1.0);
}

double amplitudePosition(double amplitude) { return position(dbfs(amplitude)); }

// Rounded to the nearest segment, so a level just above the floor may light none. The result stays
// within 0 and kSegmentCount because the position does.
int litSegmentCount(double rms) { return static_cast<int>(std::round(amplitudePosition(rms) * kSegmentCount)); }

// There is one gap fewer than segments. The minimum of 1 keeps segments visible in a very narrow
// meter, where the row then runs past the right edge.
double segmentWidth(double width) { return std::max((width - kSegmentGap * (kSegmentCount - 1)) / kSegmentCount, 1.0); }

// The colour belongs to the segment's place, not to the current level. The middle of the segment
// is turned back into decibels: 0.75 of the way along is -12, where the warning colour begins, and
// 0.875 is -6, where danger begins.
const QColor& segmentColor(int index) {
  const double centre = (index + 0.5) / kSegmentCount * -kMeterFloorDBFS + kMeterFloorDBFS;
  if (centre >= -6) return Palette::danger();
  if (centre >= -12) return Palette::warning();
  return Palette::success();
}

// Left edge of the marker, which is 2 wide. It is held inside the meter, so a full-scale peak in a
// width of 240 gives 238, not 240. A peak at or below the floor has no marker.
std::optional<double> peakMarkerX(double peak, double width) {
  const double p = amplitudePosition(peak);
  if (!(p > 0)) return std::nullopt;
  return std::max(0.0, std::min(width - 2.0, width * std::min(p, 1.0)));
}

// An rms of 0.5 is read as "-6 dBFS". One of 0.98 is about -0.18 dB, which the format rounds to
// "-0" and the correction below turns into "0 dBFS".
QString accessibilityValue(double rms) {
  const std::optional<double> level = dbfs(rms);
  if (!level) return QStringLiteral("silent");
  QString text = QString::asprintf("%.0f dBFS", *level);
  // printf writes a level that rounds to zero from below as "-0".
  if (text == QStringLiteral("-0 dBFS")) text = QStringLiteral("0 dBFS");
  return text;
}

// Rises at once and falls by 28% of the remaining gap on each call. From 0.8 with silence after it
// the value goes to 0.576, then to about 0.415. The fall is counted in calls, not in time, so it
// slows when readings come less often.
double levelArcStep(double current, double rms) {
  const double target = amplitudePosition(rms);
  if (target < current) return current + (target - current) * 0.28;
  return target;
}

}  // namespace RecorderLevelScale

// Draws clockwise from the top; a fraction of 0.25 spans 1440 sixteenths, a quarter turn. NaN
// counts as 0 and draws nothing, and values outside the range are clamped, so callers may pass raw
// progress.
void paintRecorderArc(QPainter& painter, const QRectF& bounds, double fraction, double lineWidth, const QColor& color) {
  const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
  if (f <= 0) return;
  const double side = std::min(bounds.width(), bounds.height());
  // The circle is centred in the bounds and inset by half the line on each side, so the stroke
  // stays inside: a side of 100 with a line of 4 gives a diameter of 96.
  const QRectF circle(bounds.center().x() - side / 2 + lineWidth / 2, bounds.center().y() - side / 2 + lineWidth / 2,
                      side - lineWidth, side - lineWidth);
  QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A full ring is drawn as a closed ellipse, which leaves no round caps meeting at the top.
  if (f >= 1) {
    painter.drawEllipse(circle);
  } else {
    // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(circle, 90 * 16, -static_cast<int>(std::round(f * 360 * 16)));
  }
}

// ---- Hub -----------------------------------------------------------------------------------------------------

CanvasRecorderHub::CanvasRecorderHub(Kind kind, bool isEnabled, double diameter, const QString& label,
                                     const QString& identifier, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_diameter(diameter) {
  // Reached with the Tab key; a click does not take the keyboard focus from another widget.
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(static_cast<int>(std::ceil(diameter)), static_cast<int>(std::ceil(diameter)));
  // Has to exist before configure(), where setEnabled() can send an EnabledChange that
  // changeEvent() handles through this animation.
  m_fade = VornFoundation::makeEaseOutAnimation(this);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_opacity = value.toDouble();
    update();
  });
  configure(kind, isEnabled, label, identifier);
  m_opacity = isEnabled ? 1.0 : kDisabledOpacity;
}

// One button can be switched between kinds while it is shown. The glyph changes with the next
// paint, and only a change of the enabled state fades. The object name changes too, so a lookup by
// name needs the current identifier.
void CanvasRecorderHub::configure(Kind kind, bool isEnabled, const QString& label, const QString& identifier) {
  m_kind = kind;
  setObjectName(identifier);
  setAccessibleName(label);
  setEnabled(isEnabled);
  update();
}

// The play triangle is moved right by 3% of the diameter, 1.8 for a diameter of 60, because a
// triangle centred by its box looks too far left.
QPointF CanvasRecorderHub::glyphOffset(Kind kind, double diameter) {
  return kind == Kind::play ? QPointF(diameter * 0.03, 0) : QPointF(0, 0);
}

QSize CanvasRecorderHub::sizeHint() const {
  const int side = static_cast<int>(std::ceil(m_diameter));
  return {side, side};
}

// Only the round face takes clicks, not the corners of the square widget. The half added to each
// coordinate tests the pixel's centre: with a diameter of 60, pixel (0, 0) lies 29.5 off on both
// axes, and 1740.5 is more than 900, so it misses.
bool CanvasRecorderHub::hitButton(const QPoint& pos) const {
  const QPointF centre(m_diameter / 2, m_diameter / 2);
  const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
  return d.x() * d.x() + d.y() * d.y() <= (m_diameter / 2) * (m_diameter / 2);
}

void CanvasRecorderHub::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  const double target = isEnabled() ? 1.0 : kDisabledOpacity;
  m_fade->stop();
  const int ms = VornFoundation::effectsScaledMilliseconds();
  // A duration of zero or less means no animation, so the target opacity is taken at once.
  if (ms <= 0) {
    m_opacity = target;
    update();
    return;
  }
  m_fade->setDuration(ms);
  // Starts from the opacity now on screen, so a button switched back in mid-fade turns round
  // without a jump.
  m_fade->setStartValue(m_opacity);
  m_fade->setEndValue(target);
  m_fade->start();
}

void CanvasRecorderHub::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_opacity);
  const double d = m_diameter;
  const QColor& tint = (m_kind == Kind::record || m_kind == Kind::stop) ? Palette::danger() : Palette::infoLight();
  const QRectF face(0, 0, d, d);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(tint, 0.14));
  painter.drawEllipse(face);
  painter.setPen(QPen(Palette::withOpacity(tint, 0.55), 1));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the line width, which keeps the 1-wide ring within the face.
  painter.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));

  const QPointF centre = face.center() + glyphOffset(m_kind, d);
  painter.setPen(Qt::NoPen);
  // This fill serves the record dot and the stop square; the play and pause symbols are given
  // their own colour below.
  painter.setBrush(Palette::danger());
  switch (m_kind) {
    case Kind::record: {
      const double s = d * 0.34;
      painter.drawEllipse(QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s));
      break;
    }
    case Kind::stop: {
      const double s = d * 0.28;
      painter.drawRoundedRect(QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), 4, 4);
      break;
    }
    case Kind::play:
    case Kind::pause: {
      const double s = d * 0.31;
      SymbolImage::draw(painter, m_kind == Kind::play ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"),
                        QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), Palette::infoLight());
      break;
    }
  }
}

// ---- Timecode ------------------------------------------------------------------------------------------------

CanvasRecorderTimecode::Texts CanvasRecorderTimecode::texts(double total, double progress, bool isReviewing) {
  // Outside review the total is the time shown. In review it is the playback position: 80 seconds
  // at a progress of 0.25 shows 20 seconds, followed by "/ " and the total.
  double shown = total;
  if (isReviewing) {
    // The minimum keeps the position from passing the total when progress goes above 1, and a
    // total that is not positive shows zero.
    shown = total > 0 ? std::min(total * progress, total) : 0;
  }
  Texts texts;
  texts.shown = formatMinutesSeconds(shown);
  texts.accessibilityValue = texts.shown;
  if (isReviewing) {
    texts.total = QStringLiteral("/ ") + formatMinutesSeconds(total);
    texts.accessibilityValue = texts.shown + QStringLiteral(" / ") + formatMinutesSeconds(total);
  }
  return texts;
}

CanvasRecorderTimecode::CanvasRecorderTimecode(CanvasVoiceRecordingSession* session, CanvasRecorderTakePlayer* player,
                                               bool isReviewing, bool isLive, QWidget* parent)
    : QWidget(parent), m_session(session), m_player(player), m_isReviewing(isReviewing), m_isLive(isLive) {
  setObjectName(QStringLiteral("canvas-recorder-elapsed"));
  setAccessibleName(QStringLiteral("Elapsed"));
  if (session != nullptr) {
    connect(&session->recorder(), &VoiceRecorderController::elapsedChanged, this, &CanvasRecorderTimecode::refresh);
    connect(session, &CanvasVoiceRecordingSession::phaseChanged, this, &CanvasRecorderTimecode::refresh);
    connect(session, &CanvasVoiceRecordingSession::takeChanged, this, &CanvasRecorderTimecode::refresh);
  }
  if (player != nullptr) {
    connect(player, &CanvasRecorderTakePlayer::progressChanged, this, &CanvasRecorderTimecode::refresh);
  }
  refresh();
}

// `isReviewing` decides which texts appear; `isLive` changes only the colour of the large time.
void CanvasRecorderTimecode::setModes(bool isReviewing, bool isLive) {
  m_isReviewing = isReviewing;
  m_isLive = isLive;
  refresh();
}

CanvasRecorderTimecode::Texts CanvasRecorderTimecode::currentTexts() const {
  return texts(m_session ? m_session->elapsed() : 0, m_player ? m_player->progress() : 0, m_isReviewing);
}

// Each signal ends here. The accessible text is renewed along with the picture, and the layout is
// told because a longer time needs more width.
void CanvasRecorderTimecode::refresh() {
  setAccessibleDescription(currentTexts().accessibilityValue);
  updateGeometry();
  update();
}

QSize CanvasRecorderTimecode::sizeHint() const {
  const Texts t = currentTexts();
  const QFontMetricsF big(deckMonospacedFont(32, QFont::DemiBold));
  double width = big.horizontalAdvance(t.shown);
  // The gap of 6 before the total appears again in paintEvent(); the two must stay equal, or the
  // centred text no longer fits its hint.
  if (!t.total.isEmpty()) width += 6 + QFontMetricsF(deckMonospacedFont(18, QFont::Medium)).horizontalAdvance(t.total);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(big.height()))};
}

void CanvasRecorderTimecode::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const Texts t = currentTexts();
  const QFont big = deckMonospacedFont(32, QFont::DemiBold);
  const QFont small = deckMonospacedFont(18, QFont::Medium);
  const QFontMetricsF bigMetrics(big);
  const double bigWidth = bigMetrics.horizontalAdvance(t.shown);
  const double smallWidth = t.total.isEmpty() ? 0 : 6 + QFontMetricsF(small).horizontalAdvance(t.total);
  // Both texts are centred as one group and share the large font's baseline, so the smaller total
  // stands on the same line.
  double x = (width() - bigWidth - smallWidth) / 2;
  const double baseline = (height() - bigMetrics.height()) / 2 + bigMetrics.ascent();
  painter.setFont(big);
  painter.setPen(m_isLive ? Palette::textPrimary() : Palette::textTertiary());
  painter.drawText(QPointF(x, baseline), t.shown);
  if (!t.total.isEmpty()) {
    x += bigWidth + 6;
    painter.setFont(small);
    painter.setPen(Palette::textTertiary());
    painter.drawText(QPointF(x, baseline), t.total);
  }
}

// ---- Count-in digit ------------------------------------------------------------------------------------------

CanvasRecorderCountInDigit::CanvasRecorderCountInDigit(CanvasVoiceRecordingSession* session, QWidget* parent)
    : QWidget(parent), m_session(session) {
  setObjectName(QStringLiteral("canvas-recorder-count-in"));
  setAccessibleName(QStringLiteral("Count-in"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (session != nullptr) {
    connect(&session->recorder(), &VoiceRecorderController::countdownChanged, this,
            &CanvasRecorderCountInDigit::refresh);
  }
  refresh();
}

std::optional<int> CanvasRecorderCountInDigit::countdown() const {
  return m_session ? m_session->recorder().countdown() : std::nullopt;
}

void CanvasRecorderCountInDigit::refresh() {
  const std::optional<int> n = countdown();
  // Counting down, the digit that goes drops away as it fades over the next one.
  if (n && m_shownCount && *n != *m_shownCount) {
    VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fromBottom(height() / 3.0),
                              VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  }
  m_shownCount = n;
  setAccessibleDescription(n ? QString::number(*n) : QString());
  update();
}

QSize CanvasRecorderCountInDigit::sizeHint() const {
  const QFontMetricsF metrics(deckMonospacedFont(30, QFont::DemiBold));
  // Room for two digits is kept whatever is shown, so going from 10 to 9 does not move the
  // neighbours.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("00")))),
          static_cast<int>(std::ceil(metrics.height()))};
}

void CanvasRecorderCountInDigit::paintEvent(QPaintEvent*) {
  const std::optional<int> n = countdown();
  if (!n) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(deckMonospacedFont(30, QFont::DemiBold));
  painter.setPen(Palette::danger());
  painter.drawText(rect(), Qt::AlignCenter, QString::number(*n));
}

// ---- Setting row ---------------------------------------------------------------------------------------------

CanvasRecorderSettingRow::CanvasRecorderSettingRow(const QString& systemImage, const QString& label, QWidget* trailing,
                                                   QWidget* parent)
    : QWidget(parent), m_systemImage(systemImage), m_label(label), m_trailing(trailing) {
  setMinimumHeight(34);
  setAccessibleName(label);
  if (trailing != nullptr) {
    trailing->setParent(this);
  }
  // Puts the control 8 from the right edge and centres it vertically, with its hinted size held
  // within its own minimum and maximum. In a row 240 wide, a control of 60 starts at 172.
  auto place = [this] {
    if (m_trailing == nullptr) return;
    QSize hint = m_trailing->sizeHint().expandedTo(m_trailing->minimumSize()).boundedTo(m_trailing->maximumSize());
    if (!hint.isValid()) hint = m_trailing->size();
    m_trailing->setGeometry(width() - 8 - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
  };
  // Re-place the trailing control whenever the row's size changes.
  class RowResizeWatch : public QObject {
   public:
    RowResizeWatch(QObject* parent, std::function<void()> place) : QObject(parent), m_place(std::move(place)) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) m_place();
      // The events are only watched; returning false lets them go on to their widget.
      return false;
    }

   private:
    std::function<void()> m_place;
  };
  installEventFilter(new RowResizeWatch(this, place));
  // The control is watched as well, because its hint may change while the row keeps its size.
  // Placing it sends it another resize, but with the hint unchanged the second placement sets the
  // same geometry and the exchange stops.
  if (trailing != nullptr) trailing->installEventFilter(new RowResizeWatch(this, place));
  place();
}

void CanvasRecorderSettingRow::setLabel(const QString& label) {
  m_label = label;
  setAccessibleName(label);
  update();
}

// The left edge is a margin of 8, an icon slot of 14 and a gap of 12, so 34. A row of 240 with a
// control of 60 leaves the label 34 to 164, or 130. A row too narrow for both gives a width of 0,
// not a negative one.
QRectF CanvasRecorderSettingRow::labelRect() const {
  const double left = 8 + 14 + 12;
  const double trailingWidth = m_trailing ? m_trailing->width() : 0;
  const double right = width() - 8 - trailingWidth - 8;
  return {left, 0, std::max(0.0, right - left), static_cast<double>(height())};
}

// Shortened in the middle, so the start and end of a long name stay readable. The font must be the
// one paintEvent() sets, or the measured text will not fit.
QString CanvasRecorderSettingRow::shownLabel() const {
  const QFontMetricsF metrics(VornTypography::system12.font());
  return metrics.elidedText(m_label, Qt::ElideMiddle, labelRect().width());
}

void CanvasRecorderSettingRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double symbol = 11;
  // The 11-wide symbol is centred in its slot of 14 and so starts at 9.5.
  SymbolImage::draw(painter, m_systemImage, QRectF(8 + (14 - symbol) / 2, (height() - symbol) / 2, symbol, symbol),
                    Palette::textTertiary());
  painter.setFont(VornTypography::system12.font());
  painter.setPen(Palette::textPrimary());
  painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
}

// ---- Take waveform -------------------------------------------------------------------------------------------

QList<QRectF> CanvasRecorderTakeWaveform::bars(const WaveformEnvelope& envelope, QSizeF size) {
  QList<QRectF> result;
  const double width = size.width();
  const double height = size.height();
  const qsizetype n = envelope.maxPeaks.size();
  // The negated comparisons also turn away a NaN size, and an envelope without peaks gives no
  // bars.
  if (n == 0 || !(width > 0) || !(height > 0)) return result;
  // The audio card's columns: one per point of width, at most 400, each the loudest peaks of its span.
  const int count = width >= 400 ? 400 : std::max(1, static_cast<int>(std::floor(width)));
  // A width of 250.7 gives 250 columns slightly wider than 1, and 800 gives 400 columns of 2.
  // Below a width of 1 there is still one column, 1 wide.
  const double columnWidth = std::max(width / count, 1.0);
  const qsizetype minCount = envelope.minPeaks.size();
  for (int i = 0; i < count; ++i) {
    const double f = static_cast<double>(i) / count;
    // Rounding the start down and the end up lets neighbouring spans share a peak, so none is
    // skipped. With 1000 peaks in 400 columns, column 0 reads peaks 0 to 2 and column 1 reads 2 to
    // 4.
    const auto start = static_cast<qsizetype>(std::floor(f * static_cast<double>(n)));
    const auto end = static_cast<qsizetype>(std::ceil(static_cast<double>(i + 1) / count * static_cast<double>(n)));
    const qsizetype lo = std::clamp<qsizetype>(start, 0, n - 1);
    // Each column reads at least one peak. With fewer peaks than columns, several columns repeat
    // the same one.
    const qsizetype hi = std::max(std::min(n, end), lo + 1);
    double top = 0;
    double bottom = 0;
    for (qsizetype k = lo; k < hi; ++k) {
      top = std::max(top, deckClampedPeak(envelope.maxPeaks.at(k)));
      // minPeaks may be shorter than maxPeaks; columns past its end have no lower half. Its values
      // are read as positive heights below the middle line.
      if (k < minCount) bottom = std::max(bottom, deckClampedPeak(envelope.minPeaks.at(k)));
    }
    const double reach = height * 0.46;
    // A peak of 1 reaches 0.46 x 0.96, about 0.44 of the height on each side, which leaves a
    // margin above and below. The exponent lowers middle values a little: 0.5 becomes about 0.48.
    const double topHeight = reach * std::pow(top, 1.05) * 0.96;
    const double bottomHeight = reach * std::pow(bottom, 1.05) * 0.96;
    // Columns of near silence are left out, so the result may hold fewer bars than columns and its
    // indexes are not column numbers.
    if (topHeight + bottomHeight <= 0.5) continue;
    result.append(QRectF(width * f, height / 2 - topHeight, columnWidth, topHeight + bottomHeight));
  }
  return result;
}

CanvasRecorderTakeWaveform::CanvasRecorderTakeWaveform(const QUrl& url, double height,
                                                       std::shared_ptr<WaveformCache> cache, QWidget* parent)
    : QWidget(parent), m_height(height), m_cache(std::move(cache)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(static_cast<int>(std::ceil(height)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (m_cache) {
    connect(m_cache.get(), &WaveformCache::envelopesChanged, this, qOverload<>(&QWidget::update));
  }
  setUrl(url);
}

void CanvasRecorderTakeWaveform::setUrl(const QUrl& url) {
  // The first call has no load context yet and goes through even for an empty URL. After that the
  // same URL is not requested again.
  if (url == m_url && m_loadContext != nullptr) return;
  m_url = url;
  load();
  update();
}

void CanvasRecorderTakeWaveform::load() {
  // A new context per URL: an answer for the URL shown before is dropped with it.
  delete m_loadContext;
  m_loadContext = new QObject(this);
  if (!m_cache || m_url.isEmpty()) return;
  // The cache keeps the envelope and says so through envelopesChanged; the answer itself is not needed.
  m_cache->envelope(m_url, kTargetCount, m_loadContext, [](std::optional<WaveformEnvelope>) {});
}

// Only looks the envelope up and never starts a load, so painting may call it freely. None means
// the cache holds nothing for this URL at the moment.
std::optional<WaveformEnvelope> CanvasRecorderTakeWaveform::envelope() const {
  if (!m_cache) return std::nullopt;
  const auto it = m_cache->envelopes().constFind(m_url);
  if (it == m_cache->envelopes().constEnd()) return std::nullopt;
  return *it;
}

QSize CanvasRecorderTakeWaveform::sizeHint() const { return {240, static_cast<int>(std::ceil(m_height))}; }

void CanvasRecorderTakeWaveform::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), height());
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  // The clip makes the first and last bars follow the rounded corners.
  painter.setClipPath(clip);
  painter.fillPath(clip, Palette::infoDeep());

  const std::optional<WaveformEnvelope> env = envelope();
  if (env && env->hasPeaks()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::infoLight(), 0.85));
    for (const QRectF& bar : bars(*env, box.size())) painter.drawRect(bar);
    return;
  }
  // A faint middle line stands in while the envelope is loading, and equally when it holds no
  // peaks.
  painter.setPen(QPen(Palette::withOpacity(Palette::infoLight(), 0.35), 1));
  painter.drawLine(QPointF(0, box.height() / 2), QPointF(box.width(), box.height() / 2));
}

// ---- Segment meter and scale ---------------------------------------------------------------------------------

CanvasRecorderSegmentMeter::CanvasRecorderSegmentMeter(CanvasVoiceRecordingSession* session, QWidget* parent)
    : QWidget(parent), m_session(session) {
  setObjectName(QStringLiteral("canvas-recorder-level-meter"));
  setAccessibleName(QStringLiteral("Input level"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (session != nullptr) {
    connect(&session->recorder(), &VoiceRecorderController::levelChanged, this, &CanvasRecorderSegmentMeter::refresh);
  }
  refresh();
}

AudioInputLevels CanvasRecorderSegmentMeter::level() const {
  return m_session ? m_session->recorder().level() : AudioInputLevels{};
}

void CanvasRecorderSegmentMeter::refresh() {
  // The spoken level is the rms, the same value that lights the segments; the peak appears only as
  // the painted marker.
  setAccessibleDescription(RecorderLevelScale::accessibilityValue(level().rms));
  update();
}

QSize CanvasRecorderSegmentMeter::sizeHint() const { return {240, 8}; }

void CanvasRecorderSegmentMeter::paintEvent(QPaintEvent*) {
  using namespace RecorderLevelScale;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Read once, so the segments and the marker come from the same reading.
  const AudioInputLevels levels = level();
  const double w = segmentWidth(width());
  const int lit = litSegmentCount(levels.rms);
  for (int i = 0; i < kSegmentCount; ++i) {
    // Unlit segments are painted as well, which keeps the full length of the meter visible in
    // silence.
    painter.setBrush(i < lit ? segmentColor(i) : Palette::elevated());
    painter.drawRoundedRect(QRectF(i * (w + kSegmentGap), 0, w, height()), 1, 1);
  }
  // Painted last so that it lies over the segments.
  if (const std::optional<double> x = peakMarkerX(levels.peak, width())) {
    painter.setBrush(Palette::textSecondary());
    painter.drawRect(QRectF(*x, 0, 2, height()));
  }
}

CanvasRecorderTickStrip::CanvasRecorderTickStrip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(11);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The values are placed through position(), so the first label has to follow the meter's floor if
// that changes. In a strip 240 wide, -24 stands at 120 and -12 at 180.
const QList<CanvasRecorderTickStrip::Label>& CanvasRecorderTickStrip::labels() {
  static const QList<Label> list = {
      {-48, QStringLiteral("\u221248"), Qt::AlignLeft | Qt::AlignTop},
      {-24, QStringLiteral("\u221224"), Qt::AlignHCenter | Qt::AlignTop},
      {-12, QStringLiteral("\u221212"), Qt::AlignHCenter | Qt::AlignTop},
      {0, QStringLiteral("0 dBFS"), Qt::AlignRight | Qt::AlignTop},
  };
  return list;
}

QSize CanvasRecorderTickStrip::sizeHint() const { return {240, 11}; }

void CanvasRecorderTickStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::regular,
                                          VornTypography::TextStyle::caption2, false, false}
                         .font();
  painter.setFont(font);
  painter.setPen(Palette::textFaint());
  const QFontMetricsF metrics(font);
  for (const Label& label : labels()) {
    const double x = width() * RecorderLevelScale::position(label.db);
    const double textWidth = metrics.horizontalAdvance(label.text);
    // Left-anchored text starts at its mark. The others move back by half or all of their width,
    // which keeps "0 dBFS" from running past the right edge.
    double left = x;
    if (label.anchor & Qt::AlignHCenter) left = x - textWidth / 2;
    if (label.anchor & Qt::AlignRight) left = x - textWidth;
    painter.drawText(QPointF(left, metrics.ascent()), label.text);
  }
}

// ---- Rings ---------------------------------------------------------------------------------------------------

CanvasRecorderLevelArc::CanvasRecorderLevelArc(CanvasVoiceRecordingSession* session, double lineWidth, QWidget* parent)
    : QWidget(parent), m_session(session), m_lineWidth(lineWidth) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_ease = new QVariantAnimation(this);
  // Longer than the recorder's 33 ms between readings, so while the level moves an ease is often
  // replaced before it ends.
  m_ease->setDuration(50);
  m_ease->setEasingCurve(QEasingCurve::Linear);
  connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_drawn = v.toDouble();
    update();
  });
  if (session != nullptr) {
    connect(&session->recorder(), &VoiceRecorderController::levelChanged, this,
            [this] { levelChanged(m_session ? m_session->recorder().level().rms : 0); });
    // Takes up the present level now, since the signal comes only with the next change.
    levelChanged(session->recorder().level().rms);
  }
}

// m_value is the smoothed goal and m_drawn is what the screen shows. The step is taken from
// m_value, so an unfinished ease does not alter the rate of fall.
void CanvasRecorderLevelArc::levelChanged(double rms) {
  const double next = RecorderLevelScale::levelArcStep(m_value, rms);
  if (next == m_value) return;
  m_value = next;
  m_ease->stop();
  // The new ease begins where the arc is drawn now, not at the old goal, so replacing a running
  // one causes no jump.
  m_ease->setStartValue(m_drawn);
  m_ease->setEndValue(next);
  m_ease->start();
}

void CanvasRecorderLevelArc::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintRecorderArc(painter, rect(), m_drawn, m_lineWidth, Palette::danger());
}

// Unlike the level arc this one is not eased: each progress signal asks for a repaint, which reads
// the player's current position.
CanvasRecorderProgressArc::CanvasRecorderProgressArc(CanvasRecorderTakePlayer* player, double lineWidth,
                                                     QWidget* parent)
    : QWidget(parent), m_player(player), m_lineWidth(lineWidth) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (player != nullptr) {
    connect(player, &CanvasRecorderTakePlayer::progressChanged, this, qOverload<>(&QWidget::update));
  }
}

double CanvasRecorderProgressArc::progress() const { return m_player ? m_player->progress() : 0; }

void CanvasRecorderProgressArc::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintRecorderArc(painter, rect(), progress(), m_lineWidth, Palette::infoLight());
}

}  // namespace vorn
