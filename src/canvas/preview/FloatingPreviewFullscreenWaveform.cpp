/*
 * Draws a sound card's waveform from the shared cache and shades it by playback position. The
 * constructor asks the cache for the envelope, and from then on changes of the cache or the
 * session only schedule a repaint. Each paint looks up the envelope and progress afresh, then lets
 * the static bars function turn them into rectangles.
 */
#include "canvas/preview/FloatingPreviewFullscreenWaveform.h"

#include "canvas/cards/AudioCardView.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "design/tokens/Palette.h"
#include "editor/WaveformCache.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace vorn {

FloatingPreviewFullscreenWaveform::FloatingPreviewFullscreenWaveform(std::optional<QUrl> url, QColor accent,
                                                                     FloatingPreviewCardSession* session,
                                                                     WaveformCache* cache, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_accent(std::move(accent)), m_session(session), m_cache(cache) {
  setObjectName(QStringLiteral("floatingPreview.fullscreen.waveform"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (session) connect(session, &FloatingPreviewCardSession::changed, this, qOverload<>(&QWidget::update));
  if (m_cache) {
    connect(m_cache, &WaveformCache::envelopesChanged, this, qOverload<>(&QWidget::update));
    // The answer lands in the cache, whose change redraws this view.
    if (m_url) m_cache->envelope(*m_url, kTargetPeakCount, this, [](std::optional<WaveformEnvelope>) {});
  }
}

// Only looks in the cache and requests nothing. Without a URL, a cache or an entry for the URL,
// the view draws its centre line alone.
std::optional<WaveformEnvelope> FloatingPreviewFullscreenWaveform::envelope() const {
  if (!m_url || !m_cache) return std::nullopt;
  const auto it = m_cache->envelopes().constFind(*m_url);
  if (it == m_cache->envelopes().cend()) return std::nullopt;
  return *it;
}

double FloatingPreviewFullscreenWaveform::progress() const {
  // The negated test also catches a NaN duration, so the division below has a divisor above 0. At
  // 30 s of 120 s the result is 0.25.
  if (!m_session || !(m_session->duration() > 0)) return 0;
  return std::max(0.0, std::min(m_session->currentTime() / m_session->duration(), 1.0));
}

QList<FloatingPreviewFullscreenWaveform::Bar> FloatingPreviewFullscreenWaveform::bars(const WaveformEnvelope& envelope,
                                                                                      double width, double height,
                                                                                      double progress) {
  QList<Bar> made;
  if (width <= 0 || height <= 0 || envelope.maxPeaks.empty()) return made;
  const QList<AudioCardMediaSurface::WaveformColumn> columns =
      AudioCardMediaSurface::waveformColumns(envelope, width, height);
  // The inner floor avoids dividing by zero when there are no columns, and the outer one keeps
  // each bar at least 1 point wide. A width of 400 with 100 columns gives bars of 4.
  const double barWidth = std::max(width / std::max<double>(columns.size(), 1), 1.0);
  const double middle = height * 0.5;
  const double played = width * progress;
  for (const auto& column : columns) {
    const double top = std::max(column.topHeight, 0.0);
    const double bottom = std::max(column.bottomHeight, 0.0);
    if (!(top + bottom > 0.5)) continue;
    // At width 400 and progress 0.5 the played width is 200. A 4 point bar at x 196 ends at 200
    // and is bright, while one at 198 ends at 202 and stays dim.
    made.append({QRectF(column.x, middle - top, barWidth, top + bottom), column.x + barWidth <= played ? 0.92 : 0.38});
  }
  return made;
}

void FloatingPreviewFullscreenWaveform::paintEvent(QPaintEvent*) {
  if (width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double middle = height() * 0.5;
  painter.setPen(QPen(Palette::withOpacity(m_accent, 0.28), 1));
  painter.drawLine(QPointF(0, middle), QPointF(width(), middle));
  if (const std::optional<WaveformEnvelope> found = envelope()) {
    for (const Bar& bar : bars(*found, width(), height(), progress())) {
      painter.fillRect(bar.rect, Palette::withOpacity(m_accent, bar.opacity));
    }
  }
}

}  // namespace vorn
