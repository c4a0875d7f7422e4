/*
 * The drawn pieces shared by the sign-in views: artwork from the built-in SVG resources, coloured
 * labels, the two-font wordmark, a banner with its own accessibility label, the blurred backdrop
 * and an underlined text button. The backdrop takes its picture from authArtwork(), blurs it and
 * caches the result by size. The wordmark and the button measure in sizeHint() and draw in
 * paintEvent() with the same fonts and gaps, so the two methods must change together.
 */
#include "backend/views/AuthViewPieces.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/Banner.h"
#include "design/tokens/Palette.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at global scope.
static void initAuthArtworkResources() { Q_INIT_RESOURCE(auth_artwork); }

namespace vorn {
namespace {

constexpr double kWordmarkGap = 6.0;

}  // namespace

QImage authArtwork(const QString& name, const QSize& size) {
  // The static's initialiser registers the resources once, before the first renderer looks for a
  // file in them.
  static const bool initialised = [] {
    initAuthArtworkResources();
    return true;
  }();
  (void)initialised;
  // At least one pixel each way, since a painter cannot open an empty image: 10 by 0 becomes 10 by
  // 1.
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/auth/%1.svg").arg(name));
  // An unknown name gives a transparent image of the requested size, not a null one.
  if (!renderer.isValid()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The drawing is stretched to the whole image, so keeping its proportions is up to the size the
  // caller passes.
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  return image;
}

QLabel* authLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  // A copy of the label's palette with only WindowText changed, the role QLabel draws its text in.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

BrandWordmark::BrandWordmark(VornTypography::Role upright, VornTypography::Role italic, QWidget* parent)
    : QWidget(parent), m_upright(upright), m_italic(italic) {
  setAccessibleName(QStringLiteral("Vorn Studio"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BrandWordmark::sizeHint() const {
  const QFontMetricsF upright(m_upright.font());
  const QFontMetricsF italic(m_italic.font());
  // The extra 2 covers the one-pixel inset at which paintEvent() starts, and one pixel at the
  // right.
  const double width = upright.horizontalAdvance(QStringLiteral("Vorn")) + kWordmarkGap +
                       italic.horizontalAdvance(QStringLiteral("Studio")) + 2;
  return QSize(static_cast<int>(std::ceil(width)),
               static_cast<int>(std::ceil(std::max(upright.height(), italic.height()))));
}

void BrandWordmark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont uprightFont = m_upright.font();
  const QFont italicFont = m_italic.font();
  const QFontMetricsF upright(uprightFont);
  const QFontMetricsF italic(italicFont);
  const double ascent = std::max(upright.ascent(), italic.ascent());
  // One baseline for both words, taken from the taller font. With heights 20 and 24, ascents 16
  // and 18 and a widget 30 high, it is (30 - 24) / 2 + 18 = 21.
  const double baseline = (height() - std::max(upright.height(), italic.height())) / 2 + ascent;
  painter.setFont(uprightFont);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QPointF(1, baseline), QStringLiteral("Vorn"));
  painter.setFont(italicFont);
  painter.setPen(Palette::textSecondary());
  painter.drawText(QPointF(1 + upright.horizontalAdvance(QStringLiteral("Vorn")) + kWordmarkGap, baseline),
                   QStringLiteral("Studio"));
}

AnnouncedBanner::AnnouncedBanner(bool isError, const QString& message, const QString& identifier, const QString& label,
                                 QWidget* parent)
    : QWidget(parent), m_message(message) {
  VornFoundation::installAccessibilityFactory();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  VornFoundation::Surface::BannerOptions options;
  options.kind = isError ? VornFoundation::Surface::FeedbackKind::error : VornFoundation::Surface::FeedbackKind::info;
  options.message = message;
  auto* banner = new VornFoundation::Surface::Banner(options, this);
  // The wrapper carries the identifier and label, so the inner banner is hidden to keep assistive
  // technology from meeting the message twice.
  VornFoundation::setAccessibilityHidden(banner, true);
  layout->addWidget(banner);
  VornFoundation::setAccessibility(this, identifier, label);
}

QImage AuthBackdrop::blurredLanding(const QSize& size, double radius) {
  if (size.isEmpty()) return {};
  // Scale to fill: the artwork's aspect kept, the overflow cropped evenly.
  const QSizeF art(1600, 1000);
  // The larger ratio makes both sides cover the area. For 800 by 800 it is 0.8, which draws 1280
  // by 800 and crops 240 from the left and right.
  const double scale = std::max(size.width() / art.width(), size.height() / art.height());
  const QSize drawn(static_cast<int>(std::ceil(art.width() * scale)),
                    static_cast<int>(std::ceil(art.height() * scale)));
  const QImage full = authArtwork(QStringLiteral("landing"), drawn);
  const QImage cropped =
      full.copy((drawn.width() - size.width()) / 2, (drawn.height() - size.height()) / 2, size.width(), size.height());
  // Returns before the divisions by the radius below.
  if (radius <= 0) return cropped;
  // Shrinking by the radius and growing back with smooth filtering spreads each point over about that distance.
  const QSize small(std::max(1, static_cast<int>(size.width() / radius)),
                    std::max(1, static_cast<int>(size.height() / radius)));
  // At radius 8, 800 by 600 shrinks to 100 by 75 and grows back. The minimum of 1 above keeps a
  // side shorter than the radius from becoming zero, which would leave nothing to enlarge.
  return cropped.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void AuthBackdrop::paint(QPainter& painter, const QRectF& area, const Shade& shade) {
  painter.fillRect(area, Palette::backgroundDeep());
  const QSize size = area.size().toSize();
  // Rendering and blurring are costly, so they run only when the size changes. The radius is fixed
  // here; if it varied, it would have to be part of the cache check.
  if (m_cached.size() != size) m_cached = blurredLanding(size, 8);
  // An empty area yields a null image, which is skipped.
  if (!m_cached.isNull()) painter.drawImage(area.topLeft(), m_cached);
  QRadialGradient gradient(area.center(), shade.radius);
  gradient.setColorAt(0, Palette::withOpacity(Palette::backgroundDeep(), shade.innerOpacity));
  gradient.setColorAt(0.5, Palette::withOpacity(Palette::backgroundDeep(), shade.middleOpacity));
  // Past its radius a gradient goes on with its last stop, so full transparency here leaves the
  // artwork outside the circle unshaded.
  gradient.setColorAt(1, Palette::withOpacity(Palette::backgroundDeep(), 0));
  painter.fillRect(area, gradient);
}

UnderlinedTextButton::UnderlinedTextButton(const QString& title, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), m_color(color) {
  setText(title);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UnderlinedTextButton::sizeHint() const {
  const QFontMetricsF metrics(VornTypography::system12.font());
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
               static_cast<int>(std::ceil(metrics.height() + 2 * kVerticalPadding)));
}

void UnderlinedTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The painter's opacity applies to both the text and the line drawn below, so they dim together
  // while pressed.
  if (isDown()) painter.setOpacity(0.7);
  const QFont font = VornTypography::system12.font();
  const QFontMetricsF metrics(font);
  // Measured from the top edge with the padding sizeHint() adds, not centred; it fits because the
  // size policy is fixed.
  const double baseline = kVerticalPadding + metrics.ascent();
  painter.setFont(font);
  painter.setPen(m_color);
  painter.drawText(QPointF(1, baseline), text());
  // Drawn by hand, since a font underline would take the text's full colour. It stays at least one
  // pixel below the baseline: a font position of 0.6 becomes 1.
  const double underline = baseline + std::max(1.0, metrics.underlinePos());
  painter.setPen(QPen(Palette::withOpacity(m_color, 0.4), 1));
  painter.drawLine(QPointF(1, underline), QPointF(1 + metrics.horizontalAdvance(text()), underline));
}

}  // namespace vorn
