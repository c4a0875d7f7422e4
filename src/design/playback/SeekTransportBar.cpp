/*
 * Combines a seek bar with a row holding the elapsed time, skip back, play/pause, skip forward,
 * the total time and optional extra controls. The constructor builds the children once; after
 * that, apply() pushes the current options into them and lays them out again. The children's
 * callbacks read m_options when they fire, and the seek bar's progress is computed from
 * currentTime and duration. The two times are not widgets: paintEvent draws them in rectangles
 * that layoutChildren also uses to place the buttons, so text and buttons line up.
 */
#include "design/playback/SeekTransportBar.h"

#include "design/controls/GlyphButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/playback/PlayPauseButton.h"
#include "design/playback/SeekBar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::VornFoundation::Playback {
namespace {

constexpr VornTypography::Role kTransportReadoutRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption,       false, true};
constexpr double kTransportSpacing = 8.0;
constexpr double kSkipButtonSize = 28.0;
constexpr double kPlayPauseSize = 34.0;
// Beyond 2^53 seconds a double no longer holds whole seconds; larger times stop there so the conversion to an
// integer stays defined.
constexpr double kLargestTransportSeconds = 9007199254740992.0;

// The values are matched to the fields of GlyphButtonOptions by position, so a change to that
// struct's field order must be repeated here.
GlyphButtonOptions skipOptions(const QString& symbol, const QString& label, const QString& identifier,
                               std::function<void()> action) {
  return {symbol,
          kSkipButtonSize,
          13,
          VornTypography::Weight::regular,
          GlyphButtonRole::standard,
          true,
          false,
          false,
          std::nullopt,
          Palette::accent(),
          label,
          identifier,
          std::move(action)};
}

}  // namespace

QString formattedTransportTime(double seconds) {
  if (!std::isfinite(seconds)) return QStringLiteral("--:--");
  // Clamps before the cast, as an out-of-range conversion would be undefined. Negative times
  // become 0.
  const auto s = std::int64_t(std::floor(std::clamp(seconds, 0.0, kLargestTransportSeconds)));
  const auto minutes = static_cast<long long>((s % 3600) / 60);
  const auto secs = static_cast<long long>(s % 60);
  if (s < 3600) return QString::asprintf("%02lld:%02lld", minutes, secs);
  // Hours are not padded, unlike in the seek bar's label: 3661 seconds reads "1:01:01" here and
  // "01:01:01" there.
  return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600), minutes, secs);
}

SeekTransportBar::SeekTransportBar(SeekTransportBarOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The children call through `this`, so they always reach the callbacks of the latest options.
  m_seekBar = new SeekBar({Binding<double>(
                               [this] {
                                 const double d = m_options.duration;
                                 // The negated test also catches a NaN duration, and it keeps the
                                 // division below from dividing by zero.
                                 if (!(d > 0)) return 0.0;
                                 // The knob follows currentTime: 30 of 120 seconds gives 0.25. A
                                 // scrub only reports a time, so the knob's lasting position
                                 // depends on the currentTime the owner passes back through
                                 // setOptions.
                                 const double f = m_options.currentTime / d;
                                 return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
                               },
                               {}),
                           1.0, 0.0, 0.02, QStringLiteral("Seek"), std::nullopt,
                           [this](double f) {
                             if (m_options.onScrubBegan) m_options.onScrubBegan();
                             // Turns the fraction into seconds: 0.25 of 120 gives 30. With an
                             // unknown duration each seek reports 0.
                             const double d = m_options.duration > 0 ? m_options.duration : 0.0;
                             if (m_options.onSeek) m_options.onSeek(f * d);
                           },
                           [this] {
                             if (m_options.onScrubEnded) m_options.onScrubEnded();
                           }},
                          this);
  // The skip buttons start without identifiers; apply() sets them from the prefix at the end of
  // the constructor.
  m_skipBack = new GlyphButton(skipOptions(QStringLiteral("gobackward.5"), tr("Skip back 5 seconds"), {},
                                           [this] {
                                             if (m_options.onSkipBack) m_options.onSkipBack();
                                           }),
                               this);
  m_playPause = new PlayPauseButton({QStringLiteral("play.fill"), kPlayPauseSize, 13, std::nullopt, std::nullopt,
                                     [this] {
                                       if (m_options.onPlayPause) m_options.onPlayPause();
                                       HapticFeedback::perform(HapticFeedback::Pattern::generic);
                                     }},
                                    this);
  m_skipForward = new GlyphButton(skipOptions(QStringLiteral("goforward.5"), tr("Skip forward 5 seconds"), {},
                                              [this] {
                                                if (m_options.onSkipForward) m_options.onSkipForward();
                                              }),
                                  this);
  // The maker is called here and not in apply(), so later options change neither the extra
  // controls nor their number. Setting the parent hands ownership of the widget to this bar.
  if (m_options.secondaryControls) {
    m_secondary = m_options.secondaryControls();
    if (m_secondary) m_secondary->setParent(this);
  }
  // Must follow the creation of the children, because it uses each of them without a null check.
  apply();
}

void SeekTransportBar::setOptions(SeekTransportBarOptions options) {
  m_options = std::move(options);
  apply();
}

void SeekTransportBar::apply() {
  const QString& prefix = m_options.accessibilityPrefix;
  setAccessibility(this, prefix + QStringLiteral(".bar"), {});
  // Each child's options are copied, changed in a few fields and handed back, which keeps the
  // callbacks and symbols given at construction.
  SeekBarOptions seek = m_seekBar->options();
  seek.duration = m_options.duration;
  seek.accessibilityIdentifier = prefix + QStringLiteral(".seekBar");
  m_seekBar->setOptions(std::move(seek));
  GlyphButtonOptions back = m_skipBack->options();
  back.accessibilityIdentifier = prefix + QStringLiteral(".skipBack");
  m_skipBack->setOptions(std::move(back));
  GlyphButtonOptions forward = m_skipForward->options();
  forward.accessibilityIdentifier = prefix + QStringLiteral(".skipForward");
  m_skipForward->setOptions(std::move(forward));
  PlayPauseButtonOptions play = m_playPause->options();
  // Symbol and spoken label are chosen from the same flag, so what is seen and what is read aloud
  // agree.
  play.systemImage = m_options.isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
  play.accessibilityLabel = m_options.isPlaying ? tr("Pause") : tr("Play");
  play.accessibilityIdentifier = prefix + QStringLiteral(".playPause");
  m_playPause->setOptions(std::move(play));
  // New times or another style can change the minimum width and the height, so a surrounding
  // layout has to ask for the hints again.
  updateGeometry();
  layoutChildren();
  update();
}

QString SeekTransportBar::currentTimeText() const { return formattedTransportTime(m_options.currentTime); }

QString SeekTransportBar::durationText() const { return formattedTransportTime(m_options.duration); }

QSizeF SeekTransportBar::padding() const {
  return m_options.style == SeekTransportStyle::exportDialog ? QSizeF(12, 8) : QSizeF(8, 5);
}

double SeekTransportBar::readoutWidth(const QString& text) const {
  // Rounded up so that the text is never wider than the rectangle it is drawn in.
  return std::ceil(QFontMetricsF(kTransportReadoutRole.font()).horizontalAdvance(text));
}

double SeekTransportBar::rowHeight() const {
  // The play button sets the least height, 34; a taller font or taller extra controls raise it.
  double h = std::max(kPlayPauseSize, std::ceil(QFontMetricsF(kTransportReadoutRole.font()).height()));
  if (m_secondary) h = std::max(h, double(secondarySize().height()));
  return h;
}

QRectF SeekTransportBar::currentTimeRect() const {
  const QSizeF pad = padding();
  // With the smaller padding the row starts at 5 + 28 + 8 = 41, and in the export dialog style at
  // 8 + 28 + 8 = 44.
  const double rowTop = pad.height() + SeekBar::kHitHeight + kTransportSpacing;
  // The buttons and the four gaps take 56 + 34 + 32 = 122 points, to which the two text widths are
  // added. With readouts 35 wide the cluster is 192, so in a bar 420 wide it starts at 114.
  const double cluster = readoutWidth(currentTimeText()) + readoutWidth(durationText()) + 2 * kSkipButtonSize +
                         kPlayPauseSize + 4 * kTransportSpacing;
  double left = (width() - cluster) / 2;
  // Centred, unless that would run into the extra controls at the row's right end: then it moves left
  // (never past the padding) so the two never overlap.
  if (m_secondary) {
    const double secondaryLeft = width() - pad.width() - secondarySize().width();
    // With that cluster, a padding of 8 and extra controls 150 wide, their left edge is at 262, so
    // the cluster moves from 114 to 262 - 8 - 192 = 62. The outer max comes last so that the
    // padding wins when space runs out.
    left = std::max(std::min(left, secondaryLeft - kTransportSpacing - cluster), pad.width());
  }
  return QRectF(left, rowTop, readoutWidth(currentTimeText()), rowHeight());
}

QRectF SeekTransportBar::durationRect() const {
  const QRectF current = currentTimeRect();
  // Skips the same three buttons and four gaps that layoutChildren steps through; a change to the
  // spacing or order there must be made here too.
  const double left = current.right() + 2 * kSkipButtonSize + kPlayPauseSize + 4 * kTransportSpacing;
  return QRectF(left, current.top(), readoutWidth(durationText()), current.height());
}

void SeekTransportBar::layoutChildren() {
  const QSizeF pad = padding();
  // Keeps the seek bar at least 1 wide when the padding takes up the whole width.
  m_seekBar->setGeometry(int(pad.width()), int(pad.height()), std::max(int(width() - 2 * pad.width()), 1),
                         int(SeekBar::kHitHeight));
  const QRectF current = currentTimeRect();
  // The skip buttons are 28 tall and the play button 34, so each is placed from this shared middle
  // line, not from a common top.
  const double mid = current.center().y();
  // Walks to the right from the elapsed time. If that ends at 149, the buttons go to 157, 193 and
  // 235, and the total time starts at 271.
  double x = current.right() + kTransportSpacing;
  m_skipBack->move(int(std::round(x)), int(std::round(mid - kSkipButtonSize / 2)));
  x += kSkipButtonSize + kTransportSpacing;
  m_playPause->move(int(std::round(x)), int(std::round(mid - kPlayPauseSize / 2)));
  x += kPlayPauseSize + kTransportSpacing;
  m_skipForward->move(int(std::round(x)), int(std::round(mid - kSkipButtonSize / 2)));
  if (m_secondary) {
    const QSize hint = secondarySize();
    // Placed from the right edge, so the controls end at the padding whatever their width.
    m_secondary->setGeometry(int(width() - pad.width()) - hint.width(), int(std::round(mid - hint.height() / 2.0)),
                             hint.width(), hint.height());
    // In a bar too narrow for everything, the extra controls stay above the transport buttons.
    m_secondary->raise();
  }
}

QSize SeekTransportBar::secondarySize() const {
  if (!m_secondary) return {};
  // A widget without a layout has no size hint; it keeps the size its maker gave it.
  const QSize hint = m_secondary->sizeHint();
  // A valid hint is still raised to the widget's minimum size, so controls with a fixed minimum
  // are not squeezed.
  return hint.isValid() ? hint.expandedTo(m_secondary->minimumSize()) : m_secondary->size();
}

QSize SeekTransportBar::sizeHint() const {
  const QSizeF pad = padding();
  // With the smaller padding and a row 34 high this is 10 + 28 + 8 + 34 = 80.
  const double height = 2 * pad.height() + SeekBar::kHitHeight + kTransportSpacing + rowHeight();
  return QSize(420, int(std::ceil(height)));
}

QSize SeekTransportBar::minimumSizeHint() const {
  // Depends on the texts shown, so it grows when a time gains an hour part.
  const double cluster = readoutWidth(currentTimeText()) + readoutWidth(durationText()) + 2 * kSkipButtonSize +
                         kPlayPauseSize + 4 * kTransportSpacing;
  return QSize(int(std::ceil(cluster + 2 * padding().width())), sizeHint().height());
}

void SeekTransportBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cluster is centred and the extra controls are right-aligned, so a new width moves them
  // all.
  layoutChildren();
}

void SeekTransportBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(kTransportReadoutRole.font());
  p.setPen(Palette::textSecondary());
  p.drawText(currentTimeRect(), Qt::AlignCenter, currentTimeText());
  p.drawText(durationRect(), Qt::AlignCenter, durationText());
}

}  // namespace vorn::VornFoundation::Playback
