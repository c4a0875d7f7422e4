/*
 * Lets the user pick one of several segments, with an indicator that slides to the chosen one. A
 * click goes to choose(), which writes the segment's value to the selection binding; refresh()
 * then reads the binding back and selectionChanged() moves the indicator. The control paints the
 * track and the indicator, while a child button per segment paints its label on top. Segment
 * buttons are rebuilt on every setOptions(), so their segment data stays fixed for as long as they
 * live. Sizes come from segmentWidth(), which indicator and buttons share so that they stay
 * aligned.
 */
#include "design/controls/SegmentedControl.h"

#include "design/controls/FadedPaint.h"
#include "design/controls/FoundationButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn::VornFoundation {
namespace {

constexpr double kSegmentCornerRadius = 5.0;
constexpr double kSegmentLabelPadding = 8.0;
constexpr double kSegmentLabelPaddingNarrowest = 4.0;
constexpr double kSegmentSymbolSpacing = 6.0;
constexpr double kSegmentPressedOpacity = 0.72;

// One option's button: its label, tooltip, accessibility and selected state. The control paints what lies behind.
class SegmentedControlSegmentButton final : public FoundationButton {
 public:
  // The scale of 1.0 means that a pressed segment only dims; shrinking would move the label
  // against the indicator behind it.
  SegmentedControlSegmentButton(Segment segment, QWidget* control)
      : FoundationButton(1.0, kSegmentPressedOpacity, control), m_segment(std::move(segment)) {
    setAccessibility(this, QStringLiteral("vorn-foundation-segment-") + accessibilitySlug(m_segment.label),
                     m_segment.label,
                     m_segment.isDisabled ? QCoreApplication::translate("SegmentedControl", "Disabled") : QString());
    setToolTip(m_segment.isDisabled ? QStringLiteral("Not available") : m_segment.help.value_or(m_segment.label));
    setEnabled(!m_segment.isDisabled);
    settleLook();
  }

  void setSelected(bool selected) {
    // Callers pass the state to each button on every change; this return keeps the signal to the
    // buttons whose state really changed.
    if (selected == m_selected) return;
    m_selected = selected;
    lookChanged();
    Q_EMIT accessibilityChanged();
  }
  bool accessibilitySelected() const override { return m_selected; }

 protected:
  bool acceptsHover() const override { return false; }

  FaceLook targetLook() const override {
    FaceLook look;
    look.fill = QColor(Qt::transparent);
    look.border = QColor(Qt::transparent);
    look.highlight = QColor(Qt::transparent);
    look.shadow = QColor(Qt::transparent);
    // isEnabled() is false both for a disabled segment and inside a disabled control.
    look.foreground = !isEnabled() ? Palette::textTertiary()
                      : m_selected ? Palette::textPrimary()
                                   : Palette::textSecondary();
    const bool controlEnabled = !parentWidget() || parentWidget()->isEnabled();
    // The factors multiply: a disabled segment inside a disabled control is drawn at 0.5 × 0.56 =
    // 0.28.
    look.opacity = (m_segment.isDisabled ? 0.5 : 1.0) * (controlEnabled ? 1.0 : 0.56);
    return look;
  }

  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override {
    const VornTypography::Role& role = m_selected ? VornTypography::system12Semibold : VornTypography::system12Medium;
    const bool hasSymbol = m_segment.systemImage.has_value();
    const double symbolWidth = hasSymbol ? VornIcon::boxSize(VornTypography::system10Semibold.size).width() : 0.0;
    // The symbol's width and its gap are reserved before the label is fitted, so shrinking affects
    // the text alone.
    const double symbolSpace = hasSymbol ? symbolWidth + kSegmentSymbolSpacing : 0.0;
    // Fitting the label measures it several times: the fit is kept while the selection and the width stay.
    if (!m_fit || m_fit->selected != m_selected || m_fit->width != face.width()) {
      const SegmentedControl::LabelFit fit = SegmentedControl::fitLabel(m_segment.label, m_selected, face.width(),
                                                                        symbolSpace);
      const QFont font = role.font(role.size * fit.scale);
      const QFontMetricsF metrics(font);
      // Label and symbol are missing from the test above because m_segment is set only in the
      // constructor. If it could change later, this stored fit would have to be reset. Selection
      // is part of the test because it switches the font weight and with it the text's width.
      m_fit = LabelFit{m_selected,
                       face.width(),
                       font,
                       fit.text,
                       symbolSpace + metrics.horizontalAdvance(fit.text),
                       (metrics.ascent() - metrics.descent()) / 2};
    }
    const QRectF area = face;
    // Symbol and text are centred as one group, then drawn from its left edge.
    double x = area.center().x() - m_fit->content / 2;
    if (hasSymbol) {
      VornIcon(*m_segment.systemImage, VornTypography::system10Semibold.size, look.foreground)
          .paint(painter, QPointF(x + symbolWidth / 2, face.center().y()));
      x += symbolSpace;
    }
    painter.setFont(m_fit->font);
    painter.setPen(look.foreground);
    painter.drawText(QPointF(x, face.center().y() + m_fit->baseline), m_fit->text);
  }

 private:
  struct LabelFit {
    bool selected;
    double width;
    QFont font;
    QString text;
    double content;   // symbol and text
    double baseline;  // below the face's centre
  };
  Segment m_segment;
  bool m_selected = false;
  std::optional<LabelFit> m_fit;
};

}  // namespace

// Fits in up to three stages: shrink the text, give up padding, cut with an ellipsis. For a label
// 60 wide on a face of 64 without a symbol, room is 48, so the scale stops at 0.85 and the text is
// about 51 wide. The padding drops to (64 - 51) / 2 = 6.5 and the label shows whole. On a face of
// 50 the padding stops at 4, room is 42, and the label is cut.
SegmentedControl::LabelFit SegmentedControl::fitLabel(const QString& label, bool selected, double faceWidth,
                                                      double symbolSpace) {
  const VornTypography::Role& role = selected ? VornTypography::system12Semibold : VornTypography::system12Medium;
  const double natural = QFontMetricsF(role.font()).horizontalAdvance(label);
  LabelFit fit;
  fit.padding = kSegmentLabelPadding;
  double room = faceWidth - 2 * fit.padding - symbolSpace;
  // An empty label has width 0; the first test keeps it out of the division below even when room
  // is negative.
  if (natural > 0 && natural > room) {
    // The label may shrink to 0.85 of its size; what still does not fit takes some of the padding
    // ("Custom" in a five-way control of a narrow column) before it is cut.
    fit.scale = std::max(0.85, room / natural);
    // Measured again rather than multiplied, because text width need not scale exactly with font
    // size.
    const double shrunk = QFontMetricsF(role.font(role.size * fit.scale)).horizontalAdvance(label);
    if (shrunk > room) {
      fit.padding = std::max(kSegmentLabelPaddingNarrowest, (faceWidth - symbolSpace - shrunk) / 2);
      room = faceWidth - 2 * fit.padding - symbolSpace;
    }
  }
  const QFontMetricsF metrics(role.font(role.size * fit.scale));
  // A symbol wider than the face can make room negative, hence the floor at 0.
  fit.text = metrics.elidedText(label, Qt::ElideRight, std::max(0.0, room));
  return fit;
}

SegmentedControl::SegmentedControl(SegmentedControlOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_slide(makeEaseOutAnimation(this)),
      m_fade(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Grouping));
  connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_indicatorX = value.toDouble();
    update();
  });
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_enabledLook = value.toDouble();
    update();
  });
  // Comes last because setOptions() stops m_slide, which must exist by then. The argument is built
  // from m_options before the body runs and is moved back there, so the options end up whole.
  setOptions(std::move(m_options));
}

void SegmentedControl::setOptions(SegmentedControlOptions options) {
  m_options = std::move(options);
  setObjectName(m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-segmented-control")));
  rebuildSegments();
  applySize();
  m_selectedIndex = matchingIndex();
  // A slide still running would overwrite m_indicatorX on its next step. New options place the
  // indicator at once instead of sliding it.
  m_slide->stop();
  m_indicatorX = m_selectedIndex;
  for (int i = 0; i < m_buttons.size(); ++i) {
    static_cast<SegmentedControlSegmentButton*>(m_buttons[i])->setSelected(i == m_selectedIndex);
  }
  // Needed even though resizeEvent() does the same: if the size stays equal no resize comes, and
  // the new buttons would have no geometry.
  layoutSegments();
  update();
}

// Compares indexes, not values: when the selection changes but still resolves to the same segment,
// nothing moves.
void SegmentedControl::refresh() {
  const int index = matchingIndex();
  if (index == m_selectedIndex) return;
  m_selectedIndex = index;
  selectionChanged();
}

// At least 1, so an empty segment list neither divides by zero in segmentWidth() nor collapses the
// control's width.
int SegmentedControl::segmentCount() const { return std::max<int>(1, int(m_options.segments.size())); }

// Of several segments with equal values the first one wins. A selection that matches none shows
// the first segment as selected but leaves the binding untouched, so clicking that segment still
// writes its value.
int SegmentedControl::matchingIndex() const {
  const QVariant selection = m_options.selection.get();
  for (int i = 0; i < m_options.segments.size(); ++i) {
    if (m_options.segments[i].value == selection) return i;
  }
  return 0;
}

// In fill mode the width inside the insets is split evenly, with minSegmentWidth as the floor;
// applySize() sets a minimum width that agrees with that floor.
double SegmentedControl::segmentWidth() const {
  if (!m_options.fillWidth) return m_options.segmentWidth;
  return std::max(m_options.minSegmentWidth, (width() - 2 * kInset) / segmentCount());
}

// The resting place of a segment's indicator, whatever a slide is doing; indicatorRect() gives the
// place drawn now. With m_indicatorX at 1.5 the latter lies halfway between segments 1 and 2.
QRectF SegmentedControl::indicatorRectFor(int index) const {
  const double w = segmentWidth();
  return QRectF(w * index + kInset, kInset, w, m_options.height - 2 * kInset);
}

QRectF SegmentedControl::indicatorRect() const {
  // m_indicatorX is a fractional segment index, so a resize mid-slide keeps the indicator on its way.
  const double w = segmentWidth();
  return QRectF(w * m_indicatorX + kInset, kInset, w, m_options.height - 2 * kInset);
}

QList<QAbstractButton*> SegmentedControl::segmentButtons() const { return m_buttons; }

void SegmentedControl::rebuildSegments() {
  qDeleteAll(m_buttons);
  // Follows the deletion directly, as the list would otherwise hold dangling pointers.
  m_buttons.clear();
  for (int i = 0; i < m_options.segments.size(); ++i) {
    auto* button = new SegmentedControlSegmentButton(m_options.segments[i], this);
    // The captured index stays valid because a new segment list also brings new buttons.
    connect(button, &QAbstractButton::clicked, this, [this, i] { choose(i); });
    // Qt leaves a child hidden when it is added to a parent that is already visible.
    button->show();
    m_buttons.append(button);
  }
}

void SegmentedControl::applySize() {
  const int n = segmentCount();
  const int height = int(std::ceil(m_options.height));
  if (m_options.fillWidth) {
    setMinimumSize(int(std::ceil(m_options.minSegmentWidth * n + 2 * kInset)), height);
    // The open maximum lifts a width that an earlier setFixedSize() may have pinned when the
    // options switch to fill mode.
    setMaximumSize(QWIDGETSIZE_MAX, height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedSize(int(std::ceil(m_options.segmentWidth * n + 2 * kInset)), height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  updateGeometry();
}

QSize SegmentedControl::sizeHint() const { return minimumSizeHint(); }

QSize SegmentedControl::minimumSizeHint() const {
  const int n = segmentCount();
  const double w = m_options.fillWidth ? m_options.minSegmentWidth : m_options.segmentWidth;
  return QSize(int(std::ceil(w * n + 2 * kInset)), int(std::ceil(m_options.height)));
}

void SegmentedControl::layoutSegments() {
  const double w = segmentWidth();
  for (int i = 0; i < m_buttons.size(); ++i) {
    // Both edges are rounded from the same formula, so one button's right edge is the next one's
    // left edge. Segments 33.4 wide become 33 or 34 pixels, with no gap or overlap.
    const int left = int(std::lround(kInset + w * i));
    const int right = int(std::lround(kInset + w * (i + 1)));
    m_buttons[i]->setGeometry(left, 0, right - left, int(std::ceil(m_options.height)));
  }
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
  layoutSegments();
  QWidget::resizeEvent(event);
}

void SegmentedControl::choose(int index) {
  if (index < 0 || index >= m_options.segments.size() || !isEnabled()) return;
  const Segment& segment = m_options.segments[index];
  // Compares with the binding rather than m_selectedIndex, since the shown index may be only the
  // fallback for an unmatched selection.
  if (segment.isDisabled || segment.value == m_options.selection.get()) return;
  m_options.selection.set(segment.value);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  // Reads the binding back instead of trusting the index, so the indicator follows what the
  // binding really holds after the write.
  refresh();
}

void SegmentedControl::selectionChanged() {
  // The labels change at once; only the indicator takes time.
  for (int i = 0; i < m_buttons.size(); ++i) {
    static_cast<SegmentedControlSegmentButton*>(m_buttons[i])->setSelected(i == m_selectedIndex);
  }
  const int ms = effectsScaledMilliseconds(kSlideAnimationSeconds);
  m_slide->stop();
  // Without a duration, or while hidden, the indicator goes straight to its place.
  if (ms <= 0 || !isVisible()) {
    m_indicatorX = m_selectedIndex;
    update();
    return;
  }
  // Starts from where the indicator is now. A slide from 0 to 2 that is interrupted at 1.3 turns
  // back from 1.3 without a jump.
  m_slide->setStartValue(m_indicatorX);
  // The conversion keeps both end values doubles; QVariantAnimation interpolates only between
  // values of the same type.
  m_slide->setEndValue(double(m_selectedIndex));
  m_slide->setDuration(ms);
  m_slide->start();
}

void SegmentedControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    const double target = isEnabled() ? 1.0 : 0.0;
    const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
    // Stopped first so that an unfinished fade cannot overwrite the value set below; the new fade
    // continues from the look reached so far.
    m_fade->stop();
    if (ms <= 0 || !isVisible()) {
      m_enabledLook = target;
      update();
    } else {
      m_fade->setStartValue(m_enabledLook);
      m_fade->setEndValue(target);
      m_fade->setDuration(ms);
      m_fade->start();
    }
  }
  QWidget::changeEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const double e = m_enabledLook;
  // Blends from the disabled value at 0 to the enabled one at 1: mix(1.0, 0.56) gives 0.78 halfway
  // through.
  const auto mix = [e](double enabled, double disabled) { return disabled + (enabled - disabled) * e; };
  QPainter painter(this);
  paintFaded(painter, *this, mix(1.0, 0.56), [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The track and the indicator repeat on every paint: each is kept as a stored shape, shared by every control.
    static ShapeRasterCache shapes(32);
    // Uses the exact height from the options, while the widget's height is rounded up: at 30.5 the
    // widget is 31 high and the track 30.5.
    const QRectF track(0, 0, width(), m_options.height);
    const QColor trackFill = withOpacity(panel(), mix(0.96, 0.6));
    // The leading number tells the four shapes apart; rectangle and colour are the other inputs
    // that vary. Anything new that a drawing function reads must join its key, or a stored shape
    // with an outdated look could be reused. Radii and pen widths are constants and can stay out.
    shapes.paint(p, track, ShapeRasterCache::Key{0} << track << trackFill, [&](QPainter& q) {
      QPainterPath trackShape;
      trackShape.addRoundedRect(track, kSegmentCornerRadius, kSegmentCornerRadius);
      q.fillPath(trackShape, trackFill);
    });
    const QColor trackLine = withOpacity(border(), 0.42);
    shapes.paint(p, track, ShapeRasterCache::Key{1} << track << trackLine, [&](QPainter& q) {
      q.setPen(QPen(trackLine, 0.75));
      q.drawRoundedRect(track.adjusted(0.375, 0.375, -0.375, -0.375), kSegmentCornerRadius - 0.375,
                        kSegmentCornerRadius - 0.375);
    });

    const QRectF indicator = indicatorRect();
    // Drawn after the track and before the indicator's fill, so the shadow falls on the track and
    // stays behind the indicator.
    SoftShadow::paint(p, indicator, kSegmentCornerRadius, withOpacity(QColor(Qt::black), 0.26), 5.0, QPointF(0, 2));
    const QColor indicatorFill = withOpacity(elevated(), mix(0.95, 0.55));
    shapes.paint(p, indicator, ShapeRasterCache::Key{2} << indicator << indicatorFill, [&](QPainter& q) {
      QPainterPath indicatorShape;
      indicatorShape.addRoundedRect(indicator, kSegmentCornerRadius, kSegmentCornerRadius);
      q.fillPath(indicatorShape, indicatorFill);
    });
    const QColor indicatorLine = withOpacity(accent(), mix(0.58, 0.22));
    shapes.paint(p, indicator, ShapeRasterCache::Key{3} << indicator << indicatorLine, [&](QPainter& q) {
      q.setPen(QPen(indicatorLine, 1.0));
      q.drawRoundedRect(indicator.adjusted(0.5, 0.5, -0.5, -0.5), kSegmentCornerRadius - 0.5,
                        kSegmentCornerRadius - 0.5);
    });
  });
}

}  // namespace vorn::VornFoundation
