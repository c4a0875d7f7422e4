/*
 * Builds a notification card from one set of options: the constructor lays out a header row of
 * symbol, texts and action buttons, with an optional meter below. There is no setter, so different
 * content means a new widget. paintEvent() draws the shadow, fills and outline behind those
 * children. The layout's margins and cardRect() both derive from shadowMargins(), which keeps the
 * content inside the painted card. The action buttons measure themselves once and derive their
 * colours from role, tint and hover.
 */
#include "design/surfaces/ActivityToast.h"

#include "design/controls/LimitedText.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/MeterBar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Surface {
namespace {

constexpr int kToastHorizontalPadding = 12;
constexpr int kToastVerticalPadding = 8;
constexpr double kToastButtonPadding = 8.0;
// The bar lines up with the text: the 18-point symbol and the 8 points after it.
constexpr int kToastMeterIndent = 26;

}  // namespace

ActivityToast::ActivityToast(ActivityToastOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Grouping));
  setAccessibility(this, QStringLiteral("vorn-foundation-activity-toast"), tr("Notification"));

  const QMargins shadow = shadowMargins();
  // The limits apply to the card, so the shadow's 16 points on either side are added: the widget
  // itself is 352 to 552 wide.
  setMinimumWidth(kMinimumCardWidth + shadow.left() + shadow.right());
  setMaximumWidth(kMaximumCardWidth + shadow.left() + shadow.right());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  auto* stack = new QVBoxLayout(this);
  // Shadow plus padding: the content starts 16 + 12 = 28 points from the left and 8 + 8 = 16 from
  // the top, and ends 24 + 8 = 32 above the bottom.
  stack->setContentsMargins(shadow + QMargins(kToastHorizontalPadding, kToastVerticalPadding, kToastHorizontalPadding,
                                              kToastVerticalPadding));
  stack->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new FeedbackSymbol(m_options.kind, VornTypography::system12.size, this), 0, Qt::AlignVCenter);

  m_textBlock = new QWidget(this);
  m_textBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* texts = new QVBoxLayout(m_textBlock);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  const bool hasTitle = m_options.title.has_value();
  if (hasTitle) {
    m_title = new QLabel(*m_options.title, m_textBlock);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(VornTypography::control12Medium.font());
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Palette::textPrimary());
    m_title->setPalette(palette);
    texts->addWidget(m_title);
  }
  // With no title above it, the message takes over the title's font and primary colour.
  m_message = new LimitedText(m_options.message,
                              hasTitle ? VornTypography::control11.font() : VornTypography::control12Medium.font(),
                              hasTitle ? Palette::textSecondary() : Palette::textPrimary(), kMessageLines, m_textBlock);
  texts->addWidget(m_message);
  QString spoken = accessibilityName(m_options.kind) + QStringLiteral(". ");
  if (hasTitle) spoken += *m_options.title + QStringLiteral(". ");
  // Uses the full message, so words cut from view by kMessageLines are still announced.
  m_textBlock->setAccessibleName(spoken + m_options.message);
  header->addWidget(m_textBlock, 1, Qt::AlignVCenter);
  header->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

  if (!m_options.actions.isEmpty()) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (const FeedbackAction& action : m_options.actions) {
      auto* button = new ActivityToastActionButton(action, tint(m_options.kind), this);
      buttons->addWidget(button, 0, Qt::AlignVCenter);
      m_buttons.append(button);
    }
    header->addLayout(buttons);
  }
  stack->addLayout(header);

  if (m_options.progress) {
    const ToastProgress progress = *m_options.progress;
    // Running work passes 0 whatever fraction came with it; a known fraction goes through
    // shownFraction() first.
    m_meter = new MeterBar({progress.indeterminate ? 0.0 : shownFraction(progress.fraction), progress.indeterminate, 4},
                           this);
    // This row exists for its left margin, which starts the bar 28 + 26 = 54 points from the
    // widget's left edge.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kToastMeterIndent, 0, 0, 0);
    bar->addWidget(m_meter);
    stack->addLayout(bar);
  }
}

double ActivityToast::shownFraction(double fraction) {
  // NaN has to be caught before the clamp, where every comparison with it is false and it would
  // pass through. Infinity also gives 0, not a full bar, while 1.4 becomes 1.0 and -0.2 becomes
  // 0.0.
  if (!std::isfinite(fraction)) return 0.0;
  return std::clamp(fraction, 0.0, 1.0);
}

QRectF ActivityToast::cardRect() const { return QRectF(rect().marginsRemoved(shadowMargins())); }

void ActivityToast::paintEvent(QPaintEvent*) {
  const QColor& kindTint = tint(m_options.kind);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  // Painted first so that the card covers its middle. The 16 and the downward offset of 8
  // correspond to shadowMargins(): 16 at the sides, 16 - 8 = 8 above, 16 + 8 = 24 below. Change
  // them together.
  SoftShadow::paint(painter, card, kCornerRadius, Palette::withOpacity(QColor(Qt::black), 0.4), 16.0, QPointF(0, 8));
  QPainterPath shape;
  shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
  // Order matters: the tint at 0.18 only colours the coat beneath it, and alone would let the
  // shadow show through.
  painter.fillPath(shape, Palette::surfaceHighlight());
  painter.fillPath(shape, Palette::withOpacity(kindTint, 0.18));
  // Half the 0.75 pen width. A stroke is centred on its path, so this keeps its outer edge on the
  // card's edge; the radius shrinks to 7.625 to keep the curves concentric.
  const double inset = 0.375;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(kindTint, 0.42), 0.75));
  painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);
}

ActivityToastActionButton::ActivityToastActionButton(FeedbackAction action, QColor tint, QWidget* parent)
    : FoundationButton(1.0, 1.0, parent), m_action(std::move(action)), m_tint(std::move(tint)) {
  setAccessibility(this, QStringLiteral("vorn-foundation-activity-toast-action-") + accessibilitySlug(m_action.title),
                   m_action.title);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_action.perform) m_action.perform();
  });
  // Must follow the initialisation of m_action, whose title sizeHint() measures.
  setFixedSize(sizeHint());
  settleLook();
}

QSize ActivityToastActionButton::sizeHint() const {
  const QFontMetricsF metrics(VornTypography::control12Medium.font());
  // Rounded up so that a fractional width does not squeeze the title: 41.3 points of text give
  // 41.3 + 16 = 57.3, hence 58.
  return QSize(int(std::ceil(metrics.horizontalAdvance(m_action.title) + 2 * kToastButtonPadding)),
               int(std::ceil(std::max(kMinimumHeight, metrics.height()))));
}

FaceLook ActivityToastActionButton::lookFor(FeedbackAction::Role role, const QColor& tint, bool hovered) {
  using namespace Palette;
  FaceLook look;
  look.border = QColor(Qt::transparent);
  look.highlight = QColor(Qt::transparent);
  look.shadow = QColor(Qt::transparent);
  if (role == FeedbackAction::Role::primary) {
    look.foreground = hovered ? textPrimary() : tint;
    look.fill = withOpacity(tint, hovered ? 0.16 : 0.1);
  } else {
    look.foreground = hovered ? textPrimary() : textSecondary();
    // At rest the pill is present but fully transparent; hovering only raises its opacity.
    look.fill = withOpacity(textPrimary(), hovered ? 0.1 : 0.0);
  }
  return look;
}

void ActivityToastActionButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  paintRoundedFace(painter, face, 5.0, look);
  // Has to be the font sizeHint() measures, or the title no longer matches the fixed width.
  painter.setFont(VornTypography::control12Medium.font());
  painter.setPen(look.foreground);
  painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, m_action.title);
}

}  // namespace vorn::VornFoundation::Surface
