/*
 * Paints the two faces of a generation card, running and failed, directly with QPainter. A face
 * sums the heights of its parts, centres the stack vertically and then walks a running y down it,
 * so the sum and the walk have to count the same parts and gaps. Animation keeps no state between
 * frames: the timer asks for repaints, and the painting code derives angles, scales and colours
 * from one clock reading. The canvas environment is read when the timer is managed and again while
 * painting, so a repaint during a pan or zoom gives the still drawing. The failed face draws its
 * button itself and lays an unpainted widget over the same rectangle to receive clicks.
 */
#include "canvas/cards/GenerationFaces.h"

#include "canvas/cards/CardFaceText.h"
#include "design/foundation/VornIcon.h"
#include "editor/CanvasEnvironment.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// Multiplies the base measures of both faces: a side margin of 8 becomes 20 and a font size of 9
// becomes 22.5.
constexpr double kLayoutScale = 2.5;
constexpr int kSparkleCount = 12;
// Seconds from the Unix epoch to 1 January 2001 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

double fraction(double x) { return x - std::floor(x); }

const QColor& cardSurfaceColor() {
  static const QColor color = QColor::fromRgbF(0.176f, 0.169f, 0.161f);
  return color;
}
const QColor& mutedTextColor() {
  static const QColor color = QColor::fromRgbF(0.51f, 0.478f, 0.447f);
  return color;
}
const QColor& lightTextColor() {
  static const QColor color = QColor::fromRgbF(0.725f, 0.694f, 0.655f);
  return color;
}

// Scales the alpha the colour already has instead of replacing it, so an alpha of 0.5 with opacity
// 0.5 ends at 0.25.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// Adds the turn to the hue and wraps it, keeping saturation, value and alpha: hue 0.9 turned by
// 180 degrees gives 1.4, which wraps to 0.4.
QColor hueRotated(const QColor& color, double degrees) {
  if (degrees == 0) return color;
  float h = 0, s = 0, v = 0, a = 0;
  color.getHsvF(&h, &s, &v, &a);
  // Qt reports a negative hue for greys and white, which have none to turn. The white halo of the
  // sparkle symbol leaves here unchanged.
  if (h < 0) return color;
  return QColor::fromHsvF(static_cast<float>(fraction(h + degrees / 360.0)), s, v, a);
}

// The symbol drawn into its own image and coloured by `brush`, so gradients can fill its shape.
void drawSymbolWithBrush(QPainter& painter, const QString& name, double size, const QBrush& brush,
                         const QPointF& centre, double scale, double opacity) {
  const QSizeF box = VornIcon::boxSize(size);
  // Renders at twice the device's pixel ratio, and at least at 2, because the image may be
  // enlarged when drawn; the halo reaches 1.8 times its size.
  const double ratio = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * 2;
  QImage image((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image is drawn below. SourceIn keeps the brush
    // only where the white symbol left alpha, and it needs a separate image because on the card
    // itself it would act on what is already painted there.
    QPainter symbol(&image);
    symbol.scale(ratio, ratio);
    VornIcon(name, size, Qt::white).paint(symbol, QPointF(box.width() / 2, box.height() / 2));
    symbol.setCompositionMode(QPainter::CompositionMode_SourceIn);
    symbol.fillRect(QRectF(QPointF(0, 0), box), brush);
  }
  painter.save();
  // Multiplies into the painter's current opacity, so a caller that fades the whole face fades the
  // symbol as well.
  painter.setOpacity(painter.opacity() * opacity);
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.drawImage(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box), image);
  painter.restore();
}

// Two layers share one centre: a faint white halo below and a gradient core above. The gradient
// runs corner to corner of the symbol's own box, in the coordinates of the temporary image, so it
// moves and scales with the symbol.
void paintSparkleSymbol(QPainter& painter, const QPointF& centre, const SparklePulse& pulse) {
  const QColor halo = hueRotated(withOpacity(Qt::white, 0.15), pulse.hueDegrees);
  drawSymbolWithBrush(painter, QStringLiteral("sparkle"), 55, halo, centre, pulse.haloScale, pulse.haloOpacity);
  const QSizeF box = VornIcon::boxSize(50);
  QLinearGradient gradient(QPointF(0, 0), QPointF(box.width(), box.height()));
  gradient.setColorAt(0, hueRotated(QColor::fromRgbF(0.55f, 0.4f, 0.9f), pulse.hueDegrees));
  gradient.setColorAt(0.5, hueRotated(QColor::fromRgbF(0.8f, 0.35f, 0.75f), pulse.hueDegrees));
  gradient.setColorAt(1, hueRotated(QColor::fromRgbF(0.95f, 0.55f, 0.25f), pulse.hueDegrees));
  drawSymbolWithBrush(painter, QStringLiteral("sparkle"), 50, gradient, centre, pulse.coreScale, pulse.coreOpacity);
}

void paintRainbowWash(QPainter& painter, const QRectF& frame, double t) {
  // The platform's angular gradients run clockwise from 3 o'clock; Qt's run counter-clockwise, so the stops are
  // laid out in reverse from the mirrored start angle.
  QConicalGradient gradient(frame.center(), -rainbowWashAngle(t));
  const QList<QColor>& rainbow = generationRainbow();
  // Eight colours make seven intervals, so colour i sits at 1 - i/7: the first at 1, the second at
  // about 0.857, the last at 0. Both ends meet at the start angle, which is why the first and last
  // colours must be equal.
  const auto last = static_cast<double>(rainbow.size() - 1);
  for (int i = 0; i < rainbow.size(); ++i) gradient.setColorAt(1.0 - i / last, rainbow.at(i));
  painter.save();
  painter.setOpacity(painter.opacity() * 0.04);
  painter.fillRect(frame, gradient);
  painter.restore();
}

void paintSparkleField(QPainter& painter, const QRectF& frame, double t) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kSparkleCount; ++i) {
    // Positions come back relative to the field, so the frame's corner is added below. The index
    // picks the sparkle's fixed traits, which lets twelve of them differ without any stored state.
    const FieldSparkle sparkle = fieldSparkle(i, t, frame.width(), frame.height());
    if (!sparkle.visible) continue;
    const QPointF c = frame.topLeft() + sparkle.centre;
    QColor color = QColor::fromHsvF(static_cast<float>(sparkle.hue), 0.6f, 1.0f);
    color.setAlphaF(static_cast<float>(std::clamp(sparkle.opacity, 0.0, 1.0)));
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(c - QPointF(0, sparkle.armLength), c + QPointF(0, sparkle.armLength));
    painter.drawLine(c - QPointF(sparkle.armLength, 0), c + QPointF(sparkle.armLength, 0));
    // The dot is filled without an outline; the 2-wide pen of the arms would otherwise enlarge it
    // beyond its diameter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double r = sparkle.dotDiameter / 2;
    painter.drawEllipse(c, r, r);
  }
  painter.restore();
}

// The height of `text` wrapped to `width` and cut to three lines, with the lines it shows.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  // A word longer than the line is broken inside instead of running past the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A width of zero, as in a face narrower than its margins, is raised to 1.
    line.setLineWidth(std::max(1.0, width));
    // A wrapped line can keep the space it was broken at; trimming it stops that space from
    // shifting the centred text.
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  // The last line allowed takes all the remaining text and is elided to the width. With five lines
  // and a limit of three, lines three to five are joined by spaces and shortened into one.
  if (lines.size() > maxLines) {
    QString rest = lines.mid(maxLines - 1).join(QLatin1Char(' '));
    lines = lines.mid(0, maxLines - 1);
    lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
  }
  return lines;
}

// Steps by the font's metrics height, the same value the faces use to reserve room, so the block
// fills exactly the height they counted when there is at least one line.
double paintCentredLines(QPainter& painter, const QStringList& lines, const QFont& font, const QColor& color,
                         double top, double left, double width) {
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  double y = top;
  for (const QString& line : lines) {
    painter.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += metrics.height();
  }
  painter.restore();
  return y - top;
}

// An invisible hit area over the painted button, which also gives it an accessible name and
// keyboard focus by Tab. A click does not move focus to it.
class GenerationRetryButton : public QAbstractButton {
 public:
  explicit GenerationRetryButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("canvas.generation.retry"));
    setAccessibleName(QStringLiteral("Retry generation"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The face draws the button; this widget only takes the clicks.
  void paintEvent(QPaintEvent*) override {}
};

QFont retryFont(VornTypography::Weight weight) { return cardFaceFont(9 * kLayoutScale, weight); }

// Measures symbol, gap and label, with 20 units of padding at the sides and 10 above and below.
// The taller of symbol and text sets the height. Font, symbol size and gaps must match those used
// when the failed face draws the button.
QSizeF retryButtonSize() {
  const double s = kLayoutScale;
  const double textWidth =
      QFontMetricsF(retryFont(VornTypography::Weight::medium)).horizontalAdvance(QStringLiteral("Retry"));
  const QSizeF symbol = VornIcon::boxSize(9 * s);
  const double height = std::max(symbol.height(), QFontMetricsF(retryFont(VornTypography::Weight::medium)).height());
  return QSizeF(8 * s + symbol.width() + 4 * s + textWidth + 8 * s, 4 * s + height + 4 * s);
}

}  // namespace

const QList<QColor>& generationRainbow() {
  static const QList<QColor> rainbow = {QColor::fromRgbF(0.95f, 0.3f, 0.35f), QColor::fromRgbF(0.95f, 0.55f, 0.25f),
                                        QColor::fromRgbF(0.95f, 0.8f, 0.25f), QColor::fromRgbF(0.35f, 0.8f, 0.45f),
                                        QColor::fromRgbF(0.3f, 0.7f, 0.9f),   QColor::fromRgbF(0.55f, 0.4f, 0.9f),
                                        QColor::fromRgbF(0.8f, 0.35f, 0.75f), QColor::fromRgbF(0.95f, 0.3f, 0.35f)};
  return rainbow;
}

QString generationCreditLabel(qint64 credits) {
  // Just the value 1 takes the singular, so -1 reads "-1 credits".
  return QString::number(credits) + (credits == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits"));
}

// Reads the wall clock, so changing the system time makes the decorations jump to another phase;
// nothing has to be reset, since no frame depends on the one before.
double generationDecorationTime() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// At t = 1.5 a quarter of the turn is done, giving 90 degrees, and t = 7.5 gives 90 again.
double rainbowWashAngle(double t) { return std::fmod(t, 6.0) / 6.0 * 360.0; }

// A raised cosine moves the pulse smoothly from 0 to 1 and back. At t = 0 the halo has scale 1 and
// opacity 0.5; at t = 1.8 the pulse is 1, so the halo has grown to 1.8 and faded to 0 while the
// core stands at scale 1.1 and opacity 0.9. The hue turns on its own period, so breath and colour
// drift against each other.
SparklePulse sparklePulse(double t) {
  SparklePulse pulse;
  pulse.pulse = (1 - std::cos(std::fmod(t, 3.6) / 3.6 * 2 * std::numbers::pi)) * 0.5;
  pulse.hueDegrees = std::fmod(t, 4.0) / 4.0 * 360.0;
  pulse.haloScale = 1 + 0.8 * pulse.pulse;
  pulse.haloOpacity = 0.5 - 0.5 * pulse.pulse;
  pulse.coreScale = 0.9 + 0.2 * pulse.pulse;
  pulse.coreOpacity = 0.5 + 0.4 * pulse.pulse;
  return pulse;
}

// The struct's defaults equal sparklePulse(0); changing the formulas there means changing the
// defaults too.
SparklePulse staticSparklePulse() { return SparklePulse{}; }

// Multiplying the index by different constants and keeping the fraction scatters period, phase,
// place, size and hue in a repeatable way. For index 1 at t = 0 the period is about 3.78 s and the
// phase 0.3917, which falls in the steady part, so the envelope is 1, the arm about 7.8 long and
// the opacity about 0.32.
FieldSparkle fieldSparkle(int index, double t, double width, double height) {
  const double f = index;
  const double period = fraction(0.7123 * f) * 2.5 + 2;
  // The phase within the sparkle's life: it fades in up to 0.15, holds to 0.45, fades out to 0.65
  // and stays hidden for the rest.
  const double g = std::fmod(t + fraction(0.3917 * f) * period, period) / period;
  double e = 0;
  if (g < 0.15) {
    e = g / 0.15;
  } else if (g < 0.45) {
    e = 1;
  } else if (g < 0.65) {
    e = 1 - (g - 0.45) / 0.2;
  } else {
    return {};
  }
  // Drops sparkles too faint to see. A negative time can give a negative phase and so a negative
  // envelope, which ends here as well.
  if (!(e > 0.01)) return {};
  FieldSparkle sparkle;
  sparkle.visible = true;
  sparkle.envelope = e;
  // The sine moves the sparkle up to 7.5 units above or below its base height; x stays fixed for a
  // given width.
  sparkle.centre = QPointF(width * fraction(0.6473 * f),
                           height * fraction(0.8291 * f) + std::sin(0.6 * t + 2 * f) * 3 * kLayoutScale);
  // Size shrinks to 0.3 of full at the faint end of the envelope, while opacity follows it all the
  // way down.
  const double v = 0.7 * e + 0.3;
  sparkle.armLength = (fraction(0.4519 * f) * 2.5 + 2) * v * kLayoutScale;
  sparkle.dotDiameter = kLayoutScale * v * 1.4;
  sparkle.hue = fraction(0.15 * t + 0.1337 * f);
  sparkle.opacity = (fraction(0.2137 * f) * 0.35 + 0.25) * e;
  return sparkle;
}

// Padding of 7k at both ends and 4k between symbol and text. Painting repeats these measures, so
// both have to change together. At k = 2.5 the pill is 45 high.
QSizeF generationCreditPillSize(const QString& label, double k) {
  const QFont font = cardFaceFont(8.5 * k, VornTypography::Weight::semibold);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
  return QSizeF(7 * k + VornIcon::boxSize(8 * k).width() + 4 * k + textWidth + 7 * k, 18 * k);
}

void paintGenerationCreditPill(QPainter& painter, const QPointF& centre, const QString& label, double k) {
  static const QColor fill = QColor::fromRgbF(0.231f, 0.22f, 0.208f, 0.78f);
  static const QColor border = QColor::fromRgbF(0.706f, 0.416f, 0.796f, 0.34f);
  const QSizeF size = generationCreditPillSize(label, k);
  const QRectF pill(centre - QPointF(size.width() / 2, size.height() / 2), size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const double w = 0.5 * k;
  painter.setPen(QPen(border, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // A stroke is centred on its path, so moving the path in by half the pen width keeps the border
  // inside the pill: at k = 2.5 the pen is 1.25 wide and the inset 0.625.
  const QRectF inset = pill.adjusted(w / 2, w / 2, -w / 2, -w / 2);
  painter.drawRoundedRect(inset, inset.height() / 2, inset.height() / 2);
  const QSizeF symbol = VornIcon::boxSize(8 * k);
  VornIcon(QStringLiteral("sparkles"), 8 * k, lightTextColor())
      .paint(painter, QPointF(pill.left() + 7 * k + symbol.width() / 2, pill.center().y()));
  painter.setFont(cardFaceFont(8.5 * k, VornTypography::Weight::semibold));
  painter.setPen(lightTextColor());
  const double textLeft = pill.left() + 7 * k + symbol.width() + 4 * k;
  // The text box is one unit wider than the measured label, which leaves room for rounding.
  painter.drawText(QRectF(textLeft, pill.top(), pill.right() - 7 * k - textLeft + 1, pill.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  painter.restore();
}

GenerationContentView::GenerationContentView(std::optional<QString> prompt, std::optional<qint64> estimatedCredits,
                                             QWidget* parent)
    : QWidget(parent),
      m_prompt(std::move(prompt)),
      m_estimatedCredits(estimatedCredits),
      m_clock(&generationDecorationTime),
      m_timer(new QTimer(this)) {
  // Integer division gives 33, plus 1 makes 34 ms, or about 29 frames a second; 33 ms would go
  // slightly over 30.
  m_timer->setInterval(1000 / 30 + 1);
  connect(m_timer, &QTimer::timeout, this, [this] {
    // Checking on each tick stops the timer within one interval when a pan starts without a call
    // from the host. Once stopped it cannot notice the end of the pan, so restarting needs a show
    // event, a property change on this widget or a call to refreshAnimation.
    refreshAnimation();
    update();
  });
  if (m_estimatedCredits) {
    setAccessibleDescription(QStringLiteral("Generation cost: ") + generationCreditLabel(*m_estimatedCredits));
  }
}

void GenerationContentView::setClock(std::function<double()> clock) {
  // An empty function falls back to the real clock, because painting calls m_clock unchecked and
  // calling an empty std::function throws.
  m_clock = clock ? std::move(clock) : std::function<double()>(&generationDecorationTime);
  update();
}

// Acts just on a change of state, so repeated calls cost no repaint. Both changes ask for one,
// since the still and the moving drawing differ.
void GenerationContentView::refreshAnimation() {
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  const bool animate = isVisible() && !environment.canvasIsPanning && !environment.canvasIsZooming;
  if (animate && !m_timer->isActive()) {
    m_timer->start();
    update();
  } else if (!animate && m_timer->isActive()) {
    m_timer->stop();
    update();
  }
}

bool GenerationContentView::isAnimating() const { return m_timer->isActive(); }

void GenerationContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshAnimation();
}

void GenerationContentView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stops directly, without asking the environment or requesting a repaint, as a hidden face has
  // nothing to show.
  m_timer->stop();
}

bool GenerationContentView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Installing canvas values on the face itself arrives as a property change.
  if (event->type() == QEvent::DynamicPropertyChange) refreshAnimation();
  return handled;
}

void GenerationContentView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void GenerationContentView::paintFace(QPainter& painter, const QRectF& frame) const {
  const CanvasEnvironment environment = CanvasEnvironment::of(this);
  // While the canvas moves, the wash stays at angle 0, the sparkle field is left out and the
  // symbol uses its fixed pulse, so repaints at the same size look the same whatever the clock
  // says.
  const bool still = environment.canvasIsPanning || environment.canvasIsZooming;
  const double t = m_clock();
  const double s = kLayoutScale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(frame, cardSurfaceColor());
  paintRainbowWash(painter, frame, still ? 0.0 : t);
  if (environment.canvasLOD == CanvasLOD::detail && !still) paintSparkleField(painter, frame, t);

  const double iconHeight = VornIcon::boxSize(55).height();
  const QFont promptFont = cardFaceFont(9 * s, VornTypography::Weight::medium, true);
  const double textWidth = std::max(0.0, frame.width() - 16 * s);
  const QStringList lines = m_prompt ? wrappedLines(*m_prompt, promptFont, textWidth, 3) : QStringList();
  // A prompt that is present but yields no lines still reserves one line; a missing prompt takes
  // neither height nor gap.
  const double promptHeight = m_prompt ? std::max<qsizetype>(1, lines.size()) * QFontMetricsF(promptFont).height() : 0;
  const QString credit = m_estimatedCredits ? generationCreditLabel(*m_estimatedCredits) : QString();
  const double pillHeight = m_estimatedCredits ? 18 * s : 0;
  // With a two-line prompt and a cost, the total is the icon, 20, two line heights, 20 and 45. The
  // steps of y below must add the same amounts or the stack drifts off centre.
  double total = iconHeight;
  if (m_prompt) total += 8 * s + promptHeight;
  if (m_estimatedCredits) total += 8 * s + pillHeight;
  double y = frame.center().y() - total / 2;
  // Layout reserves the unscaled halo box. A growing halo spills past it, and the prompt and pill
  // painted afterwards lie on top.
  paintSparkleSymbol(painter, QPointF(frame.center().x(), y + iconHeight / 2),
                     still ? staticSparklePulse() : sparklePulse(t));
  y += iconHeight;
  if (m_prompt) {
    y += 8 * s;
    paintCentredLines(painter, lines, promptFont, mutedTextColor(), y, frame.left() + 8 * s, textWidth);
    y += promptHeight;
  }
  if (m_estimatedCredits) {
    y += 8 * s;
    paintGenerationCreditPill(painter, QPointF(frame.center().x(), y + pillHeight / 2), credit, s);
  }
  painter.restore();
}

GenerationFailedView::GenerationFailedView(QString message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_onRetry(std::move(onRetry)) {
  // Without an action no button widget exists, and layout and painting leave out its space as
  // well. The widget gets its place from resizeEvent.
  if (m_onRetry) {
    auto* button = new GenerationRetryButton(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (m_onRetry) m_onRetry();
    });
    m_retryButton = button;
  }
}

// Repeats the layout of paintFace with the button included. Fonts, gaps and the three-line limit
// must stay equal in both, or the message would overlap the button or sit too far from it.
QRectF GenerationFailedView::retryButtonRect(const QRectF& frame) const {
  if (!m_onRetry) return {};
  const double s = kLayoutScale;
  const QFont messageFont = cardFaceFont(9 * s, VornTypography::Weight::regular, true);
  const double textWidth = std::max(0.0, frame.width() - 16 * s);
  const QStringList lines = wrappedLines(m_message, messageFont, textWidth, 3);
  const double messageHeight = std::max<qsizetype>(1, lines.size()) * QFontMetricsF(messageFont).height();
  const double iconHeight = VornIcon::boxSize(14 * s).height();
  const QSizeF button = retryButtonSize();
  const double total = iconHeight + 8 * s + messageHeight + 8 * s + button.height();
  const double top = frame.center().y() - total / 2 + iconHeight + 8 * s + messageHeight + 8 * s;
  return QRectF(frame.center().x() - button.width() / 2, top, button.width(), button.height());
}

void GenerationFailedView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rounds outwards so the click area covers the whole drawn button: a span from 10.4 to 60.7
  // becomes 10 to 61. The widget follows rect(), so it matches the painting when the face is drawn
  // into that same frame.
  if (m_retryButton) m_retryButton->setGeometry(retryButtonRect(QRectF(rect())).toAlignedRect());
}

void GenerationFailedView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFace(painter, QRectF(rect()));
}

void GenerationFailedView::paintFace(QPainter& painter, const QRectF& frame) const {
  static const QColor warning = QColor::fromRgbF(0.843f, 0.345f, 0.31f);
  static const QColor buttonFill = QColor::fromRgbF(0.145f, 0.141f, 0.137f);
  const double s = kLayoutScale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(frame, cardSurfaceColor());
  const QFont messageFont = cardFaceFont(9 * s, VornTypography::Weight::regular, true);
  const double textWidth = std::max(0.0, frame.width() - 16 * s);
  const QStringList lines = wrappedLines(m_message, messageFont, textWidth, 3);
  const double messageHeight = std::max<qsizetype>(1, lines.size()) * QFontMetricsF(messageFont).height();
  const double iconHeight = VornIcon::boxSize(14 * s).height();
  double total = iconHeight + 8 * s + messageHeight;
  // The gap and the button count just when there is an action, so a message without one is centred
  // with its icon alone.
  if (m_onRetry) total += 8 * s + retryButtonSize().height();
  double y = frame.center().y() - total / 2;
  VornIcon(QStringLiteral("exclamationmark.triangle"), 14 * s, warning)
      .paint(painter, QPointF(frame.center().x(), y + iconHeight / 2));
  y += iconHeight + 8 * s;
  paintCentredLines(painter, lines, messageFont, mutedTextColor(), y, frame.left() + 8 * s, textWidth);
  if (m_onRetry) {
    const QRectF button = retryButtonRect(frame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(buttonFill);
    painter.drawRoundedRect(button, 6, 6);
    const QSizeF symbol = VornIcon::boxSize(9 * s);
    VornIcon(QStringLiteral("arrow.clockwise"), 9 * s, lightTextColor())
        .paint(painter, QPointF(button.left() + 8 * s + symbol.width() / 2, button.center().y()));
    painter.setFont(retryFont(VornTypography::Weight::medium));
    painter.setPen(lightTextColor());
    const double textLeft = button.left() + 8 * s + symbol.width() + 4 * s;
    // The box runs to the button's right edge, so the padding there gives the label spare width.
    painter.drawText(QRectF(textLeft, button.top(), button.right() - textLeft, button.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("Retry"));
  }
  painter.restore();
}

}  // namespace vorn
