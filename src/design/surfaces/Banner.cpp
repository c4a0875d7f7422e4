/*
 * Builds an inline message box once from its options and paints a tinted rounded box behind it.
 * Symbol, texts and optional button sit in one row, and the wrapping labels make the banner's
 * height depend on its width. Unlike a card with a shadow, the box fills the whole widget, so the
 * outline is drawn just inside the edge. The button holds its own title, tint and callback and
 * runs the callback on a click.
 */
#include "design/surfaces/Banner.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::VornFoundation::Surface {
namespace {

constexpr double kBannerButtonPadding = 8.0;

QLabel* makeBannerLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Text is shown exactly as given; without this QLabel may detect markup in it and render it as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The fresh policy replaces the label's own, so height-for-width has to be set on it; otherwise
  // layouts would not ask how tall the wrapped text is at its real width.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

}  // namespace

Banner::Banner(BannerOptions options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::StaticText));
  setAccessibility(this, QStringLiteral("vorn-foundation-banner-") + accessibilitySlug(m_options.message),
                   accessibilityLabel(m_options.kind, m_options.title, m_options.message));

  const bool hasTitle = m_options.title.has_value();
  const Qt::Alignment itemAlignment = hasTitle ? Qt::AlignTop : Qt::AlignVCenter;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  row->setSpacing(12);
  row->addWidget(new FeedbackSymbol(m_options.kind, VornTypography::system13.size, this), 0, itemAlignment);

  auto* texts = new QWidget(this);
  texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  if (hasTitle) {
    m_title = makeBannerLabel(*m_options.title, VornTypography::control12Medium, Palette::textPrimary(), texts);
    column->addWidget(m_title);
  }
  m_message = makeBannerLabel(m_options.message, VornTypography::control11, Palette::textSecondary(), texts);
  column->addWidget(m_message);
  // The alignment is vertical only, so the texts still fill the width that the stretch of 1 gives
  // them.
  row->addWidget(texts, 1, itemAlignment);
  // The texts take the spare width; the gap after them never drops below 8 points.
  row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  if (m_options.action) {
    m_action = new BannerActionButton(m_options.action->title, tint(m_options.kind), m_options.action->perform, this);
    row->addWidget(m_action, 0, itemAlignment);
  }
  // No height-for-width flag is needed here: a widget with a layout takes that from the layout,
  // and so from the labels.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// With the title "Offline" and the message "Retrying", the kind's name is followed by ". Offline.
// Retrying"; without a title, by ". Retrying".
QString Banner::accessibilityLabel(FeedbackKind kind, const std::optional<QString>& title, const QString& message) {
  QString label = accessibilityName(kind) + QStringLiteral(". ");
  if (title) label += *title + QStringLiteral(". ");
  return label + message;
}

void Banner::paintEvent(QPaintEvent*) {
  const QColor& kindTint = tint(m_options.kind);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
  // A banner in a panel's flow skips this coat, and its tint then lies on whatever the panel
  // painted.
  if (m_options.floats) painter.fillPath(shape, Palette::surface());
  painter.fillPath(shape, Palette::withOpacity(kindTint, 0.1));
  // Half the pen width, 0.625: on the bare edge the outer half of the stroke would fall outside
  // the widget and be clipped. The radius drops to 7.375 to match.
  const double inset = 1.25 / 2;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(kindTint, 0.3), 1.25));
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
}

BannerActionButton::BannerActionButton(QString title, QColor tint, std::function<void()> perform, QWidget* parent)
    : FoundationButton(1.0, 1.0, parent),
      m_title(std::move(title)),
      m_tint(std::move(tint)),
      m_perform(std::move(perform)) {
  // Reads m_title because the `title` parameter has already been moved from.
  setAccessibility(this, QStringLiteral("vorn-foundation-banner-action-") + accessibilitySlug(m_title), m_title);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A button without a callback still shows and can be clicked, with no effect.
    if (m_perform) m_perform();
  });
  setFixedSize(sizeHint());
  settleLook();
}

QSize BannerActionButton::sizeHint() const {
  const double text = QFontMetricsF(VornTypography::control12Medium.font()).horizontalAdvance(m_title);
  // For 30.4 points of text the width is 30.4 + 16 = 46.4, rounded up to 47; the height does not
  // depend on the font.
  return QSize(int(std::ceil(text + 2 * kBannerButtonPadding)), int(kHeight));
}

FaceLook BannerActionButton::targetLook() const {
  FaceLook look;
  // The resting pill is the tint at opacity 0, so hovering changes its opacity and not its hue.
  look.fill = Palette::withOpacity(m_tint, isHovered() ? 0.16 : 0.0);
  look.border = QColor(Qt::transparent);
  look.highlight = QColor(Qt::transparent);
  look.shadow = QColor(Qt::transparent);
  look.foreground = isHovered() ? Palette::textPrimary() : m_tint;
  return look;
}

void BannerActionButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  paintRoundedFace(painter, face, 5.0, look);
  // Keep this the same font as in sizeHint(), which fixed the button's width.
  painter.setFont(VornTypography::control12Medium.font());
  painter.setPen(look.foreground);
  // TextSingleLine keeps a title containing a line break on one line, as the fixed height
  // requires.
  painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

}  // namespace vorn::VornFoundation::Surface
