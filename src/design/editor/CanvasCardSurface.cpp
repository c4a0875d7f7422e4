/*
 * Draws the frame of a canvas card from a plain value: `resolve` turns the options and the canvas
 * state into a `Chrome`, `paintBody` lays down shadow, glow and fill, and `paintChrome` adds the
 * border or the spectrum ring on top. The static `paint` runs both halves round a content
 * callback. The widget splits them instead: its own `paintEvent` draws the body, the content child
 * covers that, and a `ChromeLayer` child above both draws the chrome. Changed options and
 * environment values meet in `refresh`, which starts or stops the ring's timer, lays out the
 * children again and asks for repaints.
 */
#include "design/editor/CanvasCardSurface.h"

#include "design/tokens/Palette.h"

#include <QConicalGradient>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::VornFoundation::Editor {

namespace {

QPainterPath surfaceRoundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Strokes a rounded rectangle inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width) {
  // The pen is centred on its path, so the path moves in by half the width and its radius shrinks
  // by as much. A 3-point stroke at radius 12 follows a path 1.5 points in at radius 10.5, and its
  // outer edge lands exactly on `rect`.
  const double half = width / 2;
  QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(surfaceRoundedPath(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
}

// One box pass along the rows (or columns) of a premultiplied ARGB image, every channel alike; three passes each way
// come close to a Gaussian.
void boxBlurColour(QImage& image, int boxRadius, bool horizontal) {
  auto* pixels = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype rowStride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  const int lines = horizontal ? image.height() : image.width();
  const int length = horizontal ? image.width() : image.height();
  const qsizetype lineStep = horizontal ? rowStride : 1;
  const qsizetype step = horizontal ? 1 : rowStride;
  // The divisor stays the full window even at the ends of a line, so pixels beyond the image count
  // as transparent. The caller's padding keeps the stroke clear of that fade.
  const int window = 2 * boxRadius + 1;
  // The results overwrite the line in place while later steps still subtract the old values, so
  // the sums read from this copy.
  std::vector<QRgb> source(static_cast<size_t>(length));
  for (int line = 0; line < lines; ++line) {
    QRgb* first = pixels + line * lineStep;
    for (int i = 0; i < length; ++i) source[size_t(i)] = first[i * step];
    int a = 0, r = 0, g = 0, b = 0;
    const auto add = [&](QRgb c) {
      a += qAlpha(c);
      r += qRed(c);
      g += qGreen(c);
      b += qBlue(c);
    };
    const auto remove = [&](QRgb c) {
      a -= qAlpha(c);
      r -= qRed(c);
      g -= qGreen(c);
      b -= qBlue(c);
    };
    // Fills the window for pixel 0. With a box radius of 2 that is pixels 0, 1 and 2 out of a
    // window of 5.
    for (int i = 0; i <= boxRadius && i < length; ++i) add(source[size_t(i)]);
    for (int i = 0; i < length; ++i) {
      // Alpha and colours are divided by the same number and rounded down, so no colour can exceed
      // its alpha and the pixels stay valid premultiplied values.
      first[i * step] = qRgba(r / window, g / window, b / window, a / window);
      // Slides the window on by one pixel. At i = 2 with a box radius of 2 the sums cover 0 to 4;
      // pixel 0 leaves and pixel 5 enters, ready for i = 3.
      const int leaving = i - boxRadius;
      const int entering = i + boxRadius + 1;
      if (leaving >= 0) remove(source[size_t(leaving)]);
      if (entering < length) add(source[size_t(entering)]);
    }
  }
}

// Strokes a rounded rectangle inside its edge and blurs the stroke by `blurRadius` points (read like a shadow's
// radius: a Gaussian of half that deviation). The blur is worked at no more than one pixel per third of the radius
// (half a pixel per point for the halo) whatever the painter's resolution: the blur hides the coarser grid, and a
// large card's snapshot stays cheap.
void strokeInsideBlurred(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width,
                         double blurRadius) {
  const QTransform device = painter.deviceTransform();
  // The square root of the determinant is the painter's scale in pixels per point. For a blur of 6
  // on a painter at scale 2 the cap wins: 3 / 6 = 0.5.
  const double scale = std::min(std::sqrt(std::abs(device.determinant())), 3.0 / blurRadius);
  const double sigma = blurRadius * scale / 2.0;
  // Picks the box whose three passes match the deviation. Blur 6 at scale 0.5 gives sigma 1.5,
  // then sqrt(12 × 2.25 / 3 + 1) = 3.16, and half of that rounds to a box radius of 2.
  const int box = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
  // Each of the three passes spreads colour by `box` pixels; two more are slack. A box radius of 2
  // gives 8 pixels on each side.
  const int padding = 3 * box + 2;
  const QSize pixels(int(std::ceil(rect.width() * scale)) + 2 * padding,
                     int(std::ceil(rect.height() * scale)) + 2 * padding);
  // A halo beyond any card the canvas draws is left sharp rather than blurred at great cost.
  constexpr qint64 kLargestBlurredHalo = 4096LL * 4096LL;
  // Written as a negation so that a NaN scale also takes the sharp path, along with the zero scale
  // of a collapsed transform. The widening to 64 bits comes before the product, which could
  // overflow an int.
  if (!(scale > 0) || qint64(pixels.width()) * pixels.height() > kLargestBlurredHalo) {
    strokeInside(painter, rect, radius, brush, width);
    return;
  }
  QImage halo(pixels, QImage::Format_ARGB32_Premultiplied);
  halo.fill(Qt::transparent);
  {
    // The enclosing braces end this painter before the blur starts writing to the image's pixels
    // directly.
    QPainter haloPainter(&halo);
    haloPainter.setRenderHint(QPainter::Antialiasing);
    // Together the three transforms put the rectangle's top left corner at pixel (padding,
    // padding). The brush passes through them too, so a gradient centred on the card stays centred
    // in the halo.
    haloPainter.translate(padding, padding);
    haloPainter.scale(scale, scale);
    haloPainter.translate(-rect.topLeft());
    strokeInside(haloPainter, rect, radius, brush, width);
  }
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurColour(halo, box, true);
    boxBlurColour(halo, box, false);
  }
  // Takes the padding back out in the painter's own units: 8 pixels at scale 0.5 are 16 points up
  // and to the left.
  const QPointF origin = rect.topLeft() - QPointF(padding, padding) / scale;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(origin, QSizeF(pixels) / scale), halo);
  painter.restore();
}

}  // namespace

// Sits above the content widget so that border and ring are not hidden by it. It lets mouse events
// through to what lies beneath, and holds no state: the chrome is resolved afresh at each paint.
class CanvasCardSurface::ChromeLayer : public QWidget {
 public:
  explicit ChromeLayer(CanvasCardSurface* surface) : QWidget(surface), m_surface(surface) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Chrome chrome = m_surface->chrome();
    if (chrome.kind == Chrome::Kind::None) return;
    QPainter painter(this);
    // The clock is read just while the ring turns. During a zoom or pan the ring is drawn still,
    // at angle 0.
    const double angle = chrome.ringAnimates ? ringAngle(m_surface->m_clock()) : 0;
    paintChrome(painter, m_surface->cardRect(), chrome, angle, m_surface->canvasContext().renderScale);
  }

 private:
  CanvasCardSurface* m_surface;
};

// Generating wins over selected, and selected over hovered. The corner radius follows the render
// scale, while the glow radii and the 3-point selection border do not.
CanvasCardSurface::Chrome CanvasCardSurface::resolve(const Options& options, const CanvasContext& canvas) {
  const double s = canvas.renderScale;
  Chrome chrome;
  chrome.cornerRadius = options.cornerRadius * s;
  const QColor selection = options.selectionColor.value_or(Palette::selection());
  if (options.isGenerating) {
    chrome.glowColor = Palette::withOpacity(Palette::orchid(), 0.16);
    chrome.glowRadius = 10;
  } else if (options.isSelected) {
    chrome.glowColor = Palette::withOpacity(selection, 0.3);
    chrome.glowRadius = 12;
  } else {
    chrome.glowColor = Qt::transparent;
    chrome.glowRadius = 12;
  }
  // Leaves after the glow and radius are set but before a kind is chosen. A snapshot therefore
  // still gets its body, shadow and glow from `paintBody`, and `paintChrome` draws nothing.
  if (canvas.suppressSnapshotChrome) return chrome;
  if (options.isGenerating) {
    chrome.kind = Chrome::Kind::Ring;
    chrome.ringAnimates = !(canvas.isZooming || canvas.isPanning);
    return chrome;
  }
  chrome.kind = Chrome::Kind::Border;
  if (options.isSelected) {
    chrome.borderColor = selection;
    chrome.borderWidth = 3;
  } else {
    chrome.borderColor = options.isHovered ? Palette::withOpacity(options.hoverColor, 0.62)
                                           : Palette::withOpacity(Palette::border(), 0.85);
    // Grows with the scale but never thins below 1.5: scale 2 gives 3, scale 0.5 stays at 1.5. The
    // hairline below keeps to a floor of 0.5 in the same way.
    chrome.borderWidth = std::max(1.5 * s, 1.5);
  }
  chrome.hairlineColor = Palette::withOpacity(Palette::accent(), 0.14);
  chrome.hairlineWidth = std::max(0.5 * s, 0.5);
  return chrome;
}

void CanvasCardSurface::paintBody(QPainter& painter, const QRectF& card, const Chrome& chrome) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Shadow and glow go down before the fill, which then covers whatever part of them falls under
  // the card.
  SoftShadow::paint(painter, card, chrome.cornerRadius, Palette::withOpacity(Palette::backgroundDeep(), 0.22), 6,
                    QPointF(0, 2));
  if (chrome.glowColor.alpha() > 0)
    SoftShadow::paint(painter, card, chrome.cornerRadius, chrome.glowColor, chrome.glowRadius, QPointF());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::controlFill());
  painter.drawPath(surfaceRoundedPath(card, chrome.cornerRadius));
  painter.restore();
}

void CanvasCardSurface::paintChrome(QPainter& painter, const QRectF& card, const Chrome& chrome, double ringAngle,
                                    double renderScale) {
  if (chrome.kind == Chrome::Kind::None) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double r = chrome.cornerRadius;
  if (chrome.kind == Chrome::Kind::Border) {
    strokeInside(painter, card, r, chrome.borderColor, chrome.borderWidth);
    // Both strokes start at the card's edge, so the hairline tints the outermost part of the
    // border already drawn.
    strokeInside(painter, card, r, chrome.hairlineColor, chrome.hairlineWidth);
    painter.restore();
    return;
  }
  // Angular gradients here run clockwise from 3 o'clock; Qt's run counter-clockwise, so the stops are laid out in
  // reverse from the mirrored start angle.
  QConicalGradient gradient(card.center(), -ringAngle);
  const QVector<QColor>& colors = spectrumColors();
  // A double, so that `i / last` is a fraction and not an integer division. With eight colours the
  // first lands at stop 1, the second at 1 - 1/7 = 0.857 and the last at 0.
  const auto last = static_cast<double>(colors.size() - 1);
  for (int i = 0; i < colors.size(); ++i) gradient.setColorAt(1.0 - i / last, colors[i]);
  // `setOpacity` replaces the current value, so the caller's opacity is read first and multiplied
  // into both strokes.
  const double opacity = painter.opacity();
  painter.setOpacity(opacity * 0.7);
  strokeInside(painter, card, r, gradient, 1.5);
  // The soft halo: a wider, fainter stroke on a slightly rounder outline, blurred.
  painter.setOpacity(opacity * 0.25);
  strokeInsideBlurred(painter, card, r + 2 * renderScale, gradient, 4, 6);
  painter.restore();
}

void CanvasCardSurface::paint(QPainter& painter, const QRectF& card, const Options& options,
                              const CanvasContext& canvas, std::optional<double> clockSeconds,
                              const std::function<void(QPainter&)>& content) {
  const Chrome chrome = resolve(options, canvas);
  paintBody(painter, card, chrome);
  if (content) {
    // The clip must end with the content, or it would also cut the chrome drawn afterwards.
    // Intersecting keeps a clip the caller had already set.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(surfaceRoundedPath(card, chrome.cornerRadius), Qt::IntersectClip);
    content(painter);
    painter.restore();
  }
  const double angle = chrome.ringAnimates && clockSeconds ? ringAngle(*clockSeconds) : 0;
  paintChrome(painter, card, chrome, angle, canvas.renderScale);
}

// At 3.5 seconds the remainder is 1.5, three quarters of a turn, so the angle is 270.
double CanvasCardSurface::ringAngle(double seconds) { return std::fmod(seconds, 2.0) / 2.0 * 360.0; }

const QVector<QColor>& CanvasCardSurface::spectrumColors() {
  static const QVector<QColor> colors{Palette::srgb(0.95, 0.30, 0.35), Palette::srgb(0.95, 0.55, 0.25),
                                      Palette::srgb(0.95, 0.80, 0.25), Palette::srgb(0.35, 0.80, 0.45),
                                      Palette::srgb(0.30, 0.70, 0.90), Palette::srgb(0.55, 0.40, 0.90),
                                      Palette::srgb(0.80, 0.35, 0.75), Palette::srgb(0.95, 0.30, 0.35)};
  return colors;
}

// Setting the parent hands the content over to this widget, which deletes it along with itself.
// The chrome layer, the timer and the four environment values must all exist before the closing
// `refresh()`, which uses each of them.
CanvasCardSurface::CanvasCardSurface(Options options, QWidget* content, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_content(content), m_ringTimer(new QTimer(this)), m_clock([] {
        return QDateTime::currentMSecsSinceEpoch() / 1000.0;
      }) {
  if (m_content) m_content->setParent(this);
  m_chromeLayer = new ChromeLayer(this);
  m_ringTimer->setInterval(1000 / 30);
  connect(m_ringTimer, &QTimer::timeout, m_chromeLayer, qOverload<>(&QWidget::update));
  const auto reread = [this] { refresh(); };
  m_zooming = new EnvironmentValue<bool>(this, Environment::canvasIsZooming, reread);
  m_panning = new EnvironmentValue<bool>(this, Environment::canvasIsPanning, reread);
  m_scale = new EnvironmentValue<double>(this, Environment::canvasRenderScale, reread);
  m_suppress = new EnvironmentValue<bool>(this, Environment::suppressSnapshotChrome, reread);
  refresh();
}

void CanvasCardSurface::setOptions(const Options& options) {
  m_options = options;
  refresh();
}

// The braces fill `CanvasContext` by position, so this order must follow the order of its fields.
CanvasCardSurface::CanvasContext CanvasCardSurface::canvasContext() const {
  return {m_zooming->get(), m_panning->get(), m_scale->get(), m_suppress->get()};
}

bool CanvasCardSurface::isRingTimerActive() const { return m_ringTimer->isActive(); }

// The clock must be callable: the chrome layer calls it without a check while the ring turns.
void CanvasCardSurface::setClock(std::function<double()> clock) {
  m_clock = std::move(clock);
  m_chromeLayer->update();
}

void CanvasCardSurface::refresh() {
  const Chrome current = chrome();
  if (current.kind == Chrome::Kind::Ring && current.ringAnimates) {
    // Starting a running timer would begin its interval again, so frequent refreshes could hold
    // back the next frame.
    if (!m_ringTimer->isActive()) m_ringTimer->start();
  } else {
    m_ringTimer->stop();
  }
  // Called directly because a new corner radius or scale changes the content's mask without
  // changing the widget's size. The handler ignores its event, so null is fine here.
  resizeEvent(nullptr);
  update();
  m_chromeLayer->update();
}

QRectF CanvasCardSurface::cardRect() const {
  return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void CanvasCardSurface::resizeEvent(QResizeEvent*) {
  const QRect card = cardRect().toRect();
  // The chrome covers the margin too: the ring's blurred halo reaches a little past the card's edge.
  m_chromeLayer->setGeometry(rect());
  // The content shares this parent, so the layer is put back on top each time the children are
  // laid out.
  m_chromeLayer->raise();
  if (m_content) {
    m_content->setGeometry(card);
    const double r = chrome().cornerRadius;
    // A child widget is not clipped by its parent's rounded outline, so it gets a mask of its own,
    // in its own coordinates starting at (0, 0).
    m_content->setMask(
        QRegion(surfaceRoundedPath(QRectF(0, 0, card.width(), card.height()), r).toFillPolygon().toPolygon()));
  }
}

// Draws just the part beneath the children; the content and the chrome layer then paint themselves
// over it.
void CanvasCardSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBody(painter, cardRect(), chrome());
}

}  // namespace vorn::VornFoundation::Editor
