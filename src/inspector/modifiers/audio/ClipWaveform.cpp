/*
 * Supplies the part of a clip's waveform that is played, and draws it as bars scaled by a gain or
 * level. The feed watches the environment for the source and the cache, asks the cache for the
 * file's envelope and reports changes through a callback, after which the owner reads envelope().
 * The strip knows nothing of the feed: it is given an envelope, a factor and a mute state. From
 * these, bars() works out the rectangles and paint() draws them by kind.
 */
#include "inspector/modifiers/audio/ClipWaveform.h"

#include "canvas/cards/AudioCardView.h"
#include "design/tokens/Palette.h"
#include "editor/WaveformCache.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::EnvironmentValue;

struct ClipWaveformFeed::Watches {
  EnvironmentValue<std::optional<EditingClipAudioSource>> source;
  EnvironmentValue<QPointer<WaveformCache>> cache;
};

ClipWaveformFeed::ClipWaveformFeed(QWidget* owner, std::function<void()> onChange)
    : QObject(owner), m_owner(owner), m_onChange(std::move(onChange)) {
  // reconnect() goes first because a changed cache clears m_requestedURL; only then does request()
  // ask the new cache for a file already requested from the old one. A hidden owner makes no
  // request here, as its next show event does that.
  const auto changed = [this] {
    reconnect();
    if (m_owner->isVisible()) request();
    if (m_onChange) m_onChange();
  };
  m_watches.reset(new Watches{{owner, InspectorEnvironment::editingClipAudioSource, changed},
                              {owner, InspectorEnvironment::waveformCache, changed}});
  owner->installEventFilter(this);
  reconnect();
}

// Defined here because std::unique_ptr needs the complete Watches type to delete it, and the
// header only declares it.
ClipWaveformFeed::~ClipWaveformFeed() = default;

// Gives nothing when the source or cache is missing, or when the file has no cached entry with
// peaks. Otherwise it cuts the file's envelope to the clip's start and duration, so trimming a
// clip needs no new request.
std::optional<WaveformEnvelope> ClipWaveformFeed::envelope() const {
  const std::optional<EditingClipAudioSource>& source = m_watches->source.get();
  const QPointer<WaveformCache>& cache = m_watches->cache.get();
  if (!source || !cache) return std::nullopt;
  const auto found = cache->envelopes().constFind(source->url);
  if (found == cache->envelopes().constEnd() || !found->hasPeaks()) return std::nullopt;
  return found->slice(source->sourceStart, source->sourceDuration);
}

bool ClipWaveformFeed::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_owner && event->type() == QEvent::Show) request();
  // Forgetting the file on hide lets the next show ask for it again, for example when the cache
  // has no entry for it by then.
  if (watched == m_owner && event->type() == QEvent::Hide) m_requestedURL.clear();
  // The events are only observed; returning false lets the owner handle them as usual.
  return false;
}

// Moves the change signal over to the current cache. The old connection is dropped first, so a
// replaced cache can no longer trigger the callback. On the first run there is no connection yet,
// and disconnecting an empty one does nothing.
void ClipWaveformFeed::reconnect() {
  const QPointer<WaveformCache>& cache = m_watches->cache.get();
  if (cache == m_connectedCache) return;
  QObject::disconnect(m_cacheConnection);
  m_connectedCache = cache;
  m_requestedURL.clear();
  if (cache)
    m_cacheConnection = connect(cache.data(), &WaveformCache::envelopesChanged, this, [this] {
      if (m_onChange) m_onChange();
    });
}

void ClipWaveformFeed::request() {
  const std::optional<EditingClipAudioSource>& source = m_watches->source.get();
  const QPointer<WaveformCache>& cache = m_watches->cache.get();
  // A file already asked for is not requested again until the owner is hidden or the cache
  // changes.
  if (!source || !cache || source->url == m_requestedURL) return;
  m_requestedURL = source->url;
  // The answer arrives through the cache's change signal; the reply itself is not needed.
  cache->envelope(source->url, kTargetCount, this, [](std::optional<WaveformEnvelope>) {});
}

namespace {

// The share of the strip's height from the centre line to full scale, about 0.44: at a height of
// 58 that is roughly 25.6 points above and below.
constexpr double kFullScaleShare = 0.46 * 0.96;
constexpr double kPieceHeight = 12.0;

QColor stripAccent() { return Palette::tintBlue(); }
QColor stripRed() { return Palette::danger(); }

}  // namespace

AudioWaveformStrip::AudioWaveformStrip(Style style, QWidget* parent) : QWidget(parent), m_style(style) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(58);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AudioWaveformStrip::setEnvelope(std::optional<WaveformEnvelope> envelope) {
  // Editors pass in all their values on every refresh, so unchanged ones return here, and in the
  // other setters, without a repaint.
  if (envelope == m_envelope) return;
  m_envelope = std::move(envelope);
  update();
}

void AudioWaveformStrip::setFactor(double factor) {
  if (factor == m_factor) return;
  m_factor = factor;
  update();
}

void AudioWaveformStrip::setMuted(bool muted) {
  if (muted == m_muted) return;
  m_muted = muted;
  update();
}

// Turns the envelope into rectangles around the centre line, reaching up by a column's topHeight
// and down by its bottomHeight. Bars of half a point or less in total are left out. It depends
// only on the size and the strip's state, so it can be called without painting.
QList<AudioWaveformStrip::Bar> AudioWaveformStrip::bars(const QSizeF& size) const {
  QList<Bar> result;
  if (!m_envelope || !m_envelope->hasPeaks()) return result;
  if (m_style == Style::volume && m_muted) return result;
  const double w = size.width();
  const double h = size.height();
  const QList<AudioCardMediaSurface::WaveformColumn> columns =
      AudioCardMediaSurface::waveformColumns(*m_envelope, w, h);
  if (columns.isEmpty()) return result;
  const double mid = h / 2;
  // The columns share the width evenly but never get thinner than 1: at a width of 240, 120
  // columns are 2 wide and 300 columns are 1 wide.
  const double barWidth = std::max(w / double(columns.size()), 1.0);
  if (m_style == Style::gain) {
    const double fs = h * kFullScaleShare;
    const double t = (std::isnan(m_factor) || m_factor < 0) ? 0.0 : m_factor;
    // Near a factor of 1 the scaled bars would cover the unscaled ones almost exactly, so the
    // faint set is left out.
    if (std::abs(t - 1) > 0.01) {
      for (const auto& column : columns) {
        const double a = std::min(fs, column.topHeight);
        const double b = std::min(fs, column.bottomHeight);
        if (a + b > 0.5) result.append({QRectF(column.x, mid - a, barWidth, a + b), BarKind::ghost});
      }
    }
    for (const auto& column : columns) {
      const double top = t * column.topHeight;
      const double bottom = t * column.bottomHeight;
      const double a = std::min(fs, top);
      const double b = std::min(fs, bottom);
      if (a + b <= 0.5) continue;
      // Compares the height before it was limited. With full scale at 25.6, a column of 15 at
      // factor 2 wants 30, so it is drawn 25.6 high and marked as clipped. The extra 0.5 keeps a
      // column that just touches full scale from being marked.
      const bool clipped = top > fs + 0.5 || bottom > fs + 0.5;
      result.append({QRectF(column.x, mid - a, barWidth, a + b), clipped ? BarKind::clipped : BarKind::level});
    }
    return result;
  }
  const double level = m_factor;
  // Limits the level to 0 to 1, with NaN as 0, so volume bars never grow past the unscaled sound.
  // At 0.25, a column of 20 up and 20 down gives a faint bar 40 high and a level bar 10 high.
  const double e = level >= 1 ? 1.0 : (level < 0 || std::isnan(level)) ? 0.0 : level;
  // Written as a negation so that NaN, which fails every comparison, still gets the faint bars.
  if (!(level >= 0.999)) {
    for (const auto& column : columns)
      if (column.topHeight + column.bottomHeight > 0.5)
        result.append({QRectF(column.x, mid - column.topHeight, barWidth, column.topHeight + column.bottomHeight),
                       BarKind::ghost});
  }
  for (const auto& column : columns) {
    const double t = e * column.topHeight;
    const double b = e * column.bottomHeight;
    if (t + b > 0.5) result.append({QRectF(column.x, mid - t, barWidth, t + b), BarKind::level});
  }
  return result;
}

void AudioWaveformStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QSizeF(width(), height()));
}

void AudioWaveformStrip::paint(QPainter& painter, const QSizeF& size) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(QPointF(0, 0), size);
  QLinearGradient ground(0, 0, 0, bounds.height());
  ground.setColorAt(0, Palette::backgroundDeep());
  ground.setColorAt(1, Palette::background());
  painter.setPen(Qt::NoPen);
  painter.setBrush(ground);
  painter.drawRoundedRect(bounds, 8, 8);

  const double w = bounds.width();
  const double h = bounds.height();
  const double mid = h / 2;
  painter.setPen(QPen(Palette::withOpacity(Palette::textQuaternary(), 0.5), 1.0));
  painter.drawLine(QPointF(0, mid), QPointF(w, mid));
  if (m_style == Style::gain) {
    const double fs = h * kFullScaleShare;
    QPen dashed(Palette::withOpacity(stripRed(), 0.45), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are multiples of the pen width, so with a pen of 1 these are 3 drawn and 3
    // skipped.
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.drawLine(QPointF(0, mid - fs), QPointF(w, mid - fs));
    painter.drawLine(QPointF(0, mid + fs), QPointF(w, mid + fs));
  } else if (m_muted) {
    painter.setPen(QPen(Palette::withOpacity(Palette::textTertiary(), 0.55), 1.5));
    painter.drawLine(QPointF(6, mid), QPointF(w - 6, mid));
  }

  // Bars stay inside the full-scale band, which clears the rounded corners, so they need no clip path; one
  // drawRects() per colour keeps the painter's state changes to three. Each bar is filled in pieces cut at every
  // kPieceHeight points from the centre line (whole pixel rows at any integer strip height and pixel ratio): the
  // raster engine hands an antialiased fill of more than about thirty pixel rows to its thread pool, and that
  // hand-off costs many times what a thin bar does.
  QList<QRectF> ghost;
  QList<QRectF> level;
  QList<QRectF> clipped;
  for (const Bar& bar : bars(bounds.size())) {
    QList<QRectF>& into = bar.kind == BarKind::ghost ? ghost : bar.kind == BarKind::level ? level : clipped;
    const QRectF& rect = bar.rect;
    double top = rect.top();
    while (top < rect.bottom()) {
      // Finds the next cut below `top`. With the centre at 29, a bar from 10 to 48 is cut at 17,
      // 29 and 41, giving four pieces. The + 1 matters when `top` lies exactly on a cut: without
      // it the piece would be empty and the loop would not advance.
      const double cut = mid + kPieceHeight * (std::floor((top - mid) / kPieceHeight) + 1);
      const double bottom = std::min(cut, rect.bottom());
      into.append(QRectF(rect.left(), top, rect.width(), bottom - top));
      top = bottom;
    }
  }
  painter.setPen(Qt::NoPen);
  const auto fill = [&painter](const QList<QRectF>& rects, const QColor& color) {
    if (rects.isEmpty()) return;
    painter.setBrush(color);
    painter.drawRects(rects.constData(), int(rects.size()));
  };
  // Faint bars are filled first, so the level bars lie on top of them and leave only the lost
  // height showing faintly.
  fill(ghost, Palette::withOpacity(stripAccent(), 0.16));
  fill(level, Palette::withOpacity(stripAccent(), 0.9));
  fill(clipped, Palette::withOpacity(stripRed(), 0.95));

  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.55), 1.0));
  painter.setBrush(Qt::NoBrush);
  // Drawn last so the outline stays visible over the guide lines, which run to the edges. The
  // inset of 0.5 keeps the 1 wide pen inside the panel, and the radius shrinks from 8 to 7.5 to
  // match.
  painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
}

}  // namespace vorn::inspector
