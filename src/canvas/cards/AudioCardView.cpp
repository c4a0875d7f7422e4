/*
 * Draws the face of audio and music cards, either whole or as the waveform alone. Both widgets own
 * an AudioEnvelopeFeed, which answers with a fixed snapshot envelope or looks the file up in the
 * waveform cache, and both repaint when it signals a change. Painting just reads that lookup; the
 * request for the file goes out from showEvent(), or from setWaveformCache() if the widget is
 * already visible. Both widgets end in paintWaveform(), which turns peaks into columns with
 * waveformColumns() and draws a plain line when there are no peaks.
 */
#include "canvas/cards/AudioCardView.h"

#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/CardLayoutFade.h"
#include "editor/CanvasEnvironment.h"
#include "editor/WaveformCache.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr int kWaveformTargetPeaks = 2000;
// With an envelope of 2000 peaks, the widest drawing puts five peaks into each of its 400 columns.
constexpr int kMaximumColumns = 400;

const QColor& audioTitleColor() {
  static const QColor color = QColor::fromRgbF(0.969f, 0.961f, 0.949f, 0.94f);
  return color;
}

double clampedPeak(float value) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also counts
  // as silence.
  if (!(value > 0)) return 0;
  return std::min(1.0, static_cast<double>(value));
}

}  // namespace

AudioCardPalette AudioCardPalette::forKind(CardKind kind) {
  if (kind == CardKind::music) {
    return {QColor::fromRgbF(0.937f, 0.722f, 0.443f), QColor::fromRgbF(0.29f, 0.173f, 0.09f),
            QColor::fromRgbF(0.353f, 0.208f, 0.106f), 0.42};
  }
  return {QColor::fromRgbF(0.616f, 0.776f, 0.906f), QColor::fromRgbF(0.125f, 0.22f, 0.294f),
          QColor::fromRgbF(0.157f, 0.278f, 0.38f), 0.4};
}

AudioEnvelopeFeed::AudioEnvelopeFeed(QUuid assetID, std::optional<WaveformEnvelope> snapshotEnvelope, QObject* parent)
    : QObject(parent), m_assetID(assetID), m_snapshotEnvelope(std::move(snapshotEnvelope)) {}

void AudioEnvelopeFeed::setWaveformCache(WaveformCache* cache) {
  // Setting the same cache again must not reset m_loadStarted, or the file would be requested a
  // second time.
  if (m_cache == cache) return;
  QObject::disconnect(m_connection);
  m_cache = cache;
  // The new cache has not been asked for the file yet, so load() may run once more.
  m_loadStarted = false;
  if (cache) m_connection = connect(cache, &WaveformCache::envelopesChanged, this, &AudioEnvelopeFeed::changed);
  // Emitted for a null cache as well, so the owner repaints and drops a waveform that came from
  // the old one.
  Q_EMIT changed();
}

std::optional<WaveformEnvelope> AudioEnvelopeFeed::envelope(
    const std::function<std::optional<QUrl>(const QUuid&)>& resolveURL) const {
  // A snapshot wins even when it holds no peaks; the card then shows the placeholder line whatever
  // the cache contains.
  if (m_snapshotEnvelope) return m_snapshotEnvelope;
  if (!m_cache || !resolveURL) return std::nullopt;
  const std::optional<QUrl> url = resolveURL(m_assetID);
  if (!url) return std::nullopt;
  // A pure lookup that requests nothing: until the cache has an entry under this URL, the answer
  // is no envelope.
  const auto found = m_cache->envelopes().constFind(*url);
  if (found == m_cache->envelopes().constEnd()) return std::nullopt;
  return *found;
}

void AudioEnvelopeFeed::load(const std::function<std::optional<QUrl>(const QUuid&)>& resolveURL) {
  if (m_loadStarted || !m_cache || !resolveURL) return;
  const std::optional<QUrl> url = resolveURL(m_assetID);
  if (!url) return;
  // Set only once the URL is known, so a call made too early can be repeated at the next show.
  // After this point the file is not requested again, even if loading fails, until another cache
  // is set.
  m_loadStarted = true;
  // The result reaches the drawing through the cache's table (and its change signal), not through this reply.
  m_cache->envelope(*url, kWaveformTargetPeaks, this, [](std::optional<WaveformEnvelope>) {});
}

QList<AudioCardMediaSurface::WaveformColumn> AudioCardMediaSurface::waveformColumns(const WaveformEnvelope& envelope,
                                                                                    double width, double height) {
  QList<WaveformColumn> columns;
  const qsizetype n = envelope.maxPeaks.size();
  // The negated comparisons also turn away a NaN width or height.
  if (n == 0 || !(width > 0) || !(height > 0)) return columns;
  // One column per whole unit of width, between 1 and 400: 250.7 gives 250, 0.5 gives 1 and 900
  // gives 400. Testing the upper limit first keeps a huge width out of the cast to int.
  int count = 1;
  if (width >= kMaximumColumns) {
    count = kMaximumColumns;
  } else if (width >= 1) {
    count = static_cast<int>(std::floor(width));
  }
  const qsizetype minCount = envelope.minPeaks.size();
  columns.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double f = static_cast<double>(i) / count;
    // The start is rounded down and the end up, so no peak falls between two columns, though
    // neighbours may share one. With 10 peaks in 4 columns, column 0 covers peaks 0 to 2 and
    // column 1 covers 2 to 4.
    const auto start = static_cast<qsizetype>(std::floor(f * static_cast<double>(n)));
    const auto end = static_cast<qsizetype>(std::ceil((static_cast<double>(i + 1) / count) * static_cast<double>(n)));
    const qsizetype lo = std::clamp<qsizetype>(start, 0, n - 1);
    // At least one peak is read per column, and since lo is at most n - 1, hi never passes n and
    // at() stays in range.
    const qsizetype hi = std::max(std::min(n, end), lo + 1);
    double top = 0;
    // Minimum peaks are read as positive depths below the middle; a negative value would be
    // clamped to zero.
    double bottom = 0;
    for (qsizetype k = lo; k < hi; ++k) {
      top = std::max(top, clampedPeak(envelope.maxPeaks.at(k)));
      // A damaged envelope may carry fewer minimum peaks; the missing ones are silence.
      if (k < minCount) bottom = std::max(bottom, clampedPeak(envelope.minPeaks.at(k)));
    }
    // A full peak reaches 0.46 * 0.96 = 0.4416 of the height to either side of the middle, 44.16
    // units in an area 100 high. The exponent lowers quieter peaks a little: 0.5 becomes about
    // 0.483.
    const double reach = height * 0.46;
    columns.append({width * f, reach * std::pow(top, 1.05) * 0.96, reach * std::pow(bottom, 1.05) * 0.96, 0.55});
  }
  return columns;
}

void AudioCardMediaSurface::paintWaveform(QPainter& painter, const QRectF& area,
                                          const std::optional<WaveformEnvelope>& envelope,
                                          const AudioCardPalette& palette, double renderScale) {
  // Paired with restore() at the end, so the caller gets back its own transform, pen and render
  // hints.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(area.topLeft());
  const double width = area.width();
  const double height = area.height();
  const double mid = height * 0.5;
  QColor line = palette.accent;
  line.setAlphaF(static_cast<float>(palette.lineOpacity));
  if (envelope && !envelope->maxPeaks.isEmpty()) {
    // The lower limit keeps the middle line visible on small cards: at scale 0.5 it is 0.75 wide,
    // not 0.55.
    painter.setPen(QPen(line, std::max(1.1 * renderScale, 0.75), Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(0, mid), QPointF(width, mid));
    const QList<WaveformColumn> columns = waveformColumns(*envelope, width, height);
    if (!columns.isEmpty()) {
      // A width of 900 with 400 columns gives 2.25 each, so the columns touch. The minimum of 1
      // matters for an area narrower than one unit, which has a single column.
      const double columnWidth = std::max(width / static_cast<double>(std::max<qsizetype>(columns.size(), 1)), 1.0);
      painter.setPen(Qt::NoPen);
      for (const WaveformColumn& column : columns) {
        const double t = column.topHeight > 0 ? column.topHeight : 0;
        const double b = column.bottomHeight > 0 ? column.bottomHeight : 0;
        // Near-silent columns are left out, and the middle line alone stands for them.
        if (t + b <= 0.5) continue;
        QColor fill = palette.accent;
        fill.setAlphaF(static_cast<float>(std::min(1.0, column.opacity + 0.09)));
        // One rectangle covers both halves; two translucent ones overlapping at the middle would
        // show a darker seam.
        painter.fillRect(QRectF(column.x, mid - t, columnWidth, t + b), fill);
      }
    }
  } else {
    // The placeholder line stops four scaled units short of both ends, unlike the middle line of a
    // real waveform, which runs the full width.
    painter.setPen(QPen(line, renderScale, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(4 * renderScale, mid), QPointF(width - 4 * renderScale, mid));
  }
  painter.restore();
}

// The feed reads its asset ID from m_card, which works because m_card is declared before m_feed
// and so is already initialised. Keep that order in the class.
AudioCardMediaSurface::AudioCardMediaSurface(CanvasCard card, std::optional<WaveformEnvelope> snapshotEnvelope,
                                             QWidget* parent)
    : QWidget(parent),
      m_card(std::move(card)),
      m_feed(new AudioEnvelopeFeed(m_card.assetID, std::move(snapshotEnvelope), this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(m_feed, &AudioEnvelopeFeed::changed, this, qOverload<>(&QWidget::update));
}

void AudioCardMediaSurface::setWaveformCache(WaveformCache* cache) {
  m_feed->setWaveformCache(cache);
  // A hidden surface does not load yet; showEvent() does it later.
  if (isVisible()) m_feed->load(CanvasEnvironment::of(this).assetURLResolver);
}

std::optional<WaveformEnvelope> AudioCardMediaSurface::currentEnvelope() const {
  return m_feed->envelope(CanvasEnvironment::of(this).assetURLResolver);
}

void AudioCardMediaSurface::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_feed->load(CanvasEnvironment::of(this).assetURLResolver);
}

void AudioCardMediaSurface::paintEvent(QPaintEvent*) {
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  QPainter painter(this);
  paintWaveform(painter, QRectF(rect()), m_feed->envelope(environment.assetURLResolver),
                AudioCardPalette::forKind(m_card.kind), environment.canvasCardRenderScale);
}

// The feed and the fade are children of the view and are deleted with it. The feed's arguments
// come from m_options, which therefore has to stay declared first.
AudioCardView::AudioCardView(AudioCardFaceOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_feed(new AudioEnvelopeFeed(m_options.card.assetID, m_options.snapshotEnvelope, this)),
      m_fade(new CardLayoutFade(this)) {
  connect(m_feed, &AudioEnvelopeFeed::changed, this, qOverload<>(&QWidget::update));
}

void AudioCardView::setWaveformCache(WaveformCache* cache) {
  m_feed->setWaveformCache(cache);
  if (isVisible()) m_feed->load(CanvasEnvironment::of(this).assetURLResolver);
}

QString AudioCardView::title() const {
  if (!m_options.card.label.isEmpty()) return m_options.card.label;
  if (const auto asset = CanvasEnvironment::of(this).assetResolver(m_options.card.assetID)) return asset->name;
  return QString();
}

void AudioCardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  m_feed->load(CanvasEnvironment::of(this).assetURLResolver);
}

void AudioCardView::paintEvent(QPaintEvent*) {
  // The fade is given the current caption setting before paintFace() asks it for the opacity, so a
  // change of the setting is picked up by the next repaint.
  m_fade->sync(CanvasEnvironment::of(this).canvasShowCaptions);
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

// Gathers the texts, colours and envelope first, then leaves the order of painting to
// paintCardChrome(), which calls the content function below within the card's clip and at the
// fade's opacity.
void AudioCardView::paintFace(QPainter& painter, const QRectF& card) const {
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const double s = environment.canvasCardRenderScale;
  const std::optional<Asset> asset = environment.assetResolver(m_options.card.assetID);
  const AudioCardPalette palette = AudioCardPalette::forKind(m_options.card.kind);
  QString durationText;
  for (const CanvasCardDetail& row : CanvasCardDetail::rows(m_options.card, asset)) {
    // The row is found by its label, which must match the text that CanvasCardDetail::rows()
    // writes; if the two differ, the length disappears from the header without an error.
    if (row.label == QLatin1String("Duration")) {
      durationText = row.value;
      break;
    }
  }
  const QString titleText = title();
  const std::optional<WaveformEnvelope> envelope = m_feed->envelope(environment.assetURLResolver);

  CardChromeStyle style;
  style.isSelected = m_options.isSelected;
  style.isHovered = m_options.isHovered;
  style.drawsSelectionChrome = m_options.drawsSelectionChrome;
  style.cornerRadius = 16;
  style.selectionColor = m_options.selectionColor;
  style.hoverColor = palette.accent;
  style.fill = palette.fill;
  style.hoverFill = palette.hoverFill;
  style.ringInside = true;

  // Capturing by reference is fine because paintCardChrome() calls this before it returns; it must
  // not be kept for later.
  const auto content = [&](QPainter& p) {
    const QRectF inner = card.adjusted(11 * s, 11 * s, -11 * s, -11 * s);
    const QRectF header(inner.left(), inner.top(), inner.width(), 24 * s);
    const QRectF symbolFrame(header.left(), header.center().y() - 10 * s, 20 * s, 20 * s);
    drawCardSymbol(p, QStringLiteral("waveform"), 16 * s, palette.accent, symbolFrame.center());
    // The title may run to the right edge of the header unless a length is drawn, which moves this
    // limit to nine scaled units left of it.
    double titleRight = header.right();
    if (!durationText.isEmpty()) {
      const QFont durationFont = cardFaceFont(12 * s, VornTypography::Weight::bold, true);
      const double durationWidth = QFontMetricsF(durationFont).horizontalAdvance(durationText);
      const QRectF durationRect(header.right() - durationWidth, header.top(), durationWidth, header.height());
      p.setFont(durationFont);
      p.setPen(palette.accent);
      p.drawText(durationRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, durationText);
      titleRight = durationRect.left() - 9 * s;
    }
    const double titleLeft = symbolFrame.right() + 9 * s;
    // On a narrow card the symbol and the length can leave no room; the width then stops at zero
    // instead of turning negative.
    drawMiddleElidedText(p, QRectF(titleLeft, header.top(), std::max(0.0, titleRight - titleLeft), header.height()),
                         titleText, cardFaceFont(14 * s, VornTypography::Weight::semibold), audioTitleColor());
    // The waveform gets the height left under the header. For a card 100 high at scale 1, the
    // inner area runs from 11 to 89 and the header ends at 35, so the waveform spans 45 to 89. A
    // card too short for that gets a height of zero and no columns.
    const QRectF waveform(inner.left(), header.bottom() + 10 * s, inner.width(),
                          std::max(0.0, inner.bottom() - header.bottom() - 10 * s));
    AudioCardMediaSurface::paintWaveform(p, waveform, envelope, palette, s);
  };
  paintCardChrome(painter, card, style, s, environment.canvasSuppressSnapshotChrome, content,
                  m_fade->opacity(environment.canvasShowCaptions));
}

}  // namespace vorn
