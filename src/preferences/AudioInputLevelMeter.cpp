/*
 * Keeps one RMS level, one held peak and a live flag, and paints them as a horizontal bar with a
 * labelled scale below. setLevels stores new values and schedules a repaint; paintEvent later
 * reads them back and asks the static helpers where the marker and the labels go. Those helpers
 * work from their arguments alone, so positions and texts can be checked without a widget. Levels
 * are in dBFS, so a linear amplitude has to pass through dbfs first.
 */
#include "preferences/AudioInputLevelMeter.h"

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "media/recording/AudioLevelMeterScale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kCornerRadius = 2;
constexpr double kMarkerWidth = 2;
constexpr double kTickBoxWidth = 28;
constexpr double kCeilingLabelInset = 34;

// Zero, negative, infinite and NaN widths become 1, so the position arithmetic and the gradient
// get a positive, finite length.
double usableWidth(double width) { return std::isfinite(width) && width > 0 ? width : 1.0; }

}  // namespace

AudioInputLevelMeter::AudioInputLevelMeter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("audio-prefs-input-level"));
  setAccessibleName(QStringLiteral("Input level"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // 8 + 3 + 11 gives 22 pixels: the track, the gap and the label row.
  setFixedHeight(static_cast<int>(kTrackHeight + kSpacing + kScaleHeight));
  setAccessibleDescription(accessibilityValue());
}

void AudioInputLevelMeter::setLevels(float rmsDBFS, float peakDBFS, bool isLive) {
  // Unchanged values cost no repaint. NaN compares unequal to itself, so a NaN level goes on to
  // the update each time.
  if (rmsDBFS == m_rmsDBFS && peakDBFS == m_peakDBFS && isLive == m_isLive) return;
  m_rmsDBFS = rmsDBFS;
  m_peakDBFS = peakDBFS;
  m_isLive = isLive;
  setAccessibleDescription(accessibilityValue());
  update();
}

float AudioInputLevelMeter::dbfs(float amplitude) {
  // The negated comparison catches NaN as well as zero and negative amplitudes, none of which has
  // a usable logarithm.
  if (!(amplitude > 0)) return kSilenceDBFS;
  // An amplitude of 0.5 gives about -6 dBFS; 0.0000001 would give -140 and is raised to -120.
  return std::max(kSilenceDBFS, 20.0f * std::log10(amplitude));
}

QString AudioInputLevelMeter::accessibilityValue(float rmsDBFS, bool isLive) {
  if (!isLive) return QStringLiteral("Not monitoring");
  // Written as a negated comparison so that NaN also reads as silent and does not reach the
  // rounding.
  if (!(rmsDBFS > AudioLevelMeterScale::kFloorDBFS)) return QStringLiteral("Silent");
  // std::round takes halves away from zero: -20.5 reads -21.
  return QString::number(static_cast<long>(std::round(rmsDBFS))) + QStringLiteral(" dBFS");
}

std::optional<double> AudioInputLevelMeter::peakMarkerX(float peakDBFS, bool isLive, double width) {
  if (!isLive || !std::isfinite(peakDBFS)) return std::nullopt;
  const double w = usableWidth(width);
  // With a floor of -48 and a ceiling of 0, a peak of -12 gives (-12 + 48) / 48 = 0.75, which is x
  // = 150 on a bar 200 wide.
  const double fraction = (static_cast<double>(peakDBFS) - AudioLevelMeterScale::kFloorDBFS) /
                          (AudioLevelMeterScale::kCeilingDBFS - AudioLevelMeterScale::kFloorDBFS);
  if (!(fraction > 0)) return std::nullopt;
  const double x = fraction < 1 ? w * fraction : w;
  // A peak at or over the ceiling would start at the right edge and be clipped away; on a bar 200
  // wide it starts at 198.
  return std::min(x, w - kMarkerWidth);
}

QString AudioInputLevelMeter::tickText(float tickDBFS) {
  if (tickDBFS >= AudioLevelMeterScale::kCeilingDBFS) return QStringLiteral("0 dBFS");
  return QString::number(static_cast<long>(std::lround(tickDBFS)));
}

double AudioInputLevelMeter::tickLabelX(float tickDBFS, double width) {
  const double w = usableWidth(width);
  const double t = AudioLevelMeterScale::normalized(tickDBFS);
  if (t <= 0) return 0;
  if (t >= 1) return std::max(0.0, w - kCeilingLabelInset);
  // Moves the box left by half its width to centre it on the tick: halfway along a bar of 200 it
  // starts at 100 - 14 = 86.
  return w * t - kTickBoxWidth / 2;
}

QSize AudioInputLevelMeter::sizeHint() const {
  return {200, static_cast<int>(kTrackHeight + kSpacing + kScaleHeight)};
}

QSize AudioInputLevelMeter::minimumSizeHint() const {
  return {60, static_cast<int>(kTrackHeight + kSpacing + kScaleHeight)};
}

void AudioInputLevelMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = usableWidth(width());
  const QRectF track(0, 0, w, kTrackHeight);
  QPainterPath clip;
  clip.addRoundedRect(track, kCornerRadius, kCornerRadius);
  // The clip rounds the square ends of the fill and marker. It must be undone by the restore
  // before the labels are drawn, because they lie wholly below the track.
  painter.save();
  painter.setClipPath(clip);
  painter.fillPath(clip, Palette::background());
  painter.setPen(QPen(Palette::borderSoft(), 1));
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

  // Hard bands fixed to their places on the scale; the level only uncovers them.
  QLinearGradient bands(0, 0, w, 0);
  bands.setColorAt(0, Palette::success());
  bands.setColorAt(AudioLevelMeterScale::kWarningFraction, Palette::success());
  // The next representable position after the boundary makes the colour change abrupt. A second
  // stop at the very same position would replace the first and blend the bands.
  bands.setColorAt(std::nextafter(AudioLevelMeterScale::kWarningFraction, 1.0), Palette::warning());
  bands.setColorAt(AudioLevelMeterScale::kHotFraction, Palette::warning());
  bands.setColorAt(std::nextafter(AudioLevelMeterScale::kHotFraction, 1.0), Palette::danger());
  bands.setColorAt(1, Palette::danger());
  const double fraction = std::clamp(AudioLevelMeterScale::normalized(m_rmsDBFS), 0.0, 1.0);
  painter.setOpacity(m_isLive ? 1.0 : kDimmedOpacity);
  painter.fillRect(QRectF(0, 0, w * fraction, kTrackHeight), bands);
  painter.setOpacity(1.0);
  if (const auto x = peakMarkerX(m_peakDBFS, m_isLive, w)) {
    painter.fillRect(QRectF(*x, 0, kMarkerWidth, kTrackHeight), Palette::textSecondary());
  }
  painter.restore();

  painter.setFont(VornTypography::mono8Medium.font());
  painter.setPen(Palette::textTertiary());
  const double top = kTrackHeight + kSpacing;
  for (const float tick : AudioLevelMeterScale::kTickDBFS) {
    const double x = tickLabelX(tick, w);
    const double t = AudioLevelMeterScale::normalized(tick);
    const bool centred = t > 0 && t < 1;
    // The end labels are left-aligned from their x, so their box width does not affect where the
    // text starts.
    const QRectF box(x, top, centred ? kTickBoxWidth : w, kScaleHeight);
    painter.drawText(box, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip,
                     tickText(tick));
  }
}

}  // namespace vorn
