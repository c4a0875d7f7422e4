/*
 * Keeps a preset picker and one bitrate field in step with a selection owned by the caller. A pick
 * goes through a wrapped binding that writes the caller's selection and then calls rebuildField(),
 * which swaps between stepper and readout and lays the children out again. An outside change takes
 * the same path through refresh(). The side-by-side or stacked choice depends on the width alone,
 * and heightForWidth() uses the same threshold as the layout so that the two agree.
 */
#include "design/selection/QualityControl.h"

#include "design/controls/NumberStepper.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr VornTypography::Role kQualityReadoutRole{
    VornTypography::Family::system,     11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption, false, true};
constexpr double kQualityReadoutHeight = 24.0;

}  // namespace

QString formattedMbps(double mbps) {
  return mbps < 10 ? QString::asprintf("%.1f Mbps", mbps) : QString::asprintf("%.0f Mbps", mbps);
}

QualityReadout::QualityReadout(QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::StaticText));
  setAccessibility(this, QStringLiteral("vorn-quality-control.mbps-readout"), tr("Projected bitrate"));
}

void QualityReadout::setMbps(double mbps) {
  const QString text = formattedMbps(mbps);
  // Compares the formatted text, not the number: 150.2 and 150.4 both read "150 Mbps", so moving
  // between them causes no relayout, repaint or notification.
  if (text == m_text) return;
  m_text = text;
  updateGeometry();
  update();
  Q_EMIT accessibilityChanged();
}

QSize QualityReadout::sizeHint() const {
  // The 16 points are the 8-point margins that paintEvent() takes off each side; change them
  // together or the text is elided at its own preferred size.
  const double w = std::ceil(QFontMetricsF(kQualityReadoutRole.font()).horizontalAdvance(m_text)) + 16;
  return QSize(int(w), int(kQualityReadoutHeight));
}

void QualityReadout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  p.fillPath(shape, Palette::withOpacity(Palette::background(), 0.6));
  QPainterPath edge;
  // The inset is half the 0.5 pen, so the stroke stays inside the widget, and the radius shrinks
  // with it.
  edge.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
  p.strokePath(edge, QPen(Palette::withOpacity(Palette::border(), 0.3), 0.5));
  p.setFont(kQualityReadoutRole.font());
  p.setPen(Palette::textSecondary());
  const QRectF textBox = box.adjusted(8, 0, -8, 0);
  p.drawText(textBox, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(m_text, Qt::ElideRight, textBox.width()));
}

QualityControl::QualityControl(QualityControlOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The picker has to exist before setOptions(), which dereferences it. The plain selection
  // binding given here is replaced there at once by the wrapped one.
  m_picker = new SegmentedControl({m_options.segments, m_options.selection, 76, true, 34, 48, std::nullopt}, this);
  setOptions(m_options);
}

void QualityControl::setOptions(QualityControlOptions options) {
  m_options = std::move(options);
  setAccessibility(this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-quality-control")), {});
  // The picker's own writes re-read the selection so the field follows at once.
  Binding<QVariant> selection = m_options.selection;
  m_picker->setOptions({m_options.segments,
                        Binding<QVariant>([selection] { return selection.get(); },
                                          [this, selection](const QVariant& value) {
                                            selection.set(value);
                                            rebuildField();
                                          }),
                        76, true, 34, 48, std::nullopt});
  rebuildField();
}

// Re-reads what sits behind the bindings. The projected bitrate is a plain number in m_options, so
// a new one has to come through setOptions().
void QualityControl::refresh() {
  m_picker->refresh();
  rebuildField();
}

// At least one, so an empty segment list still yields a usable width of 58 + 6 = 64.
int QualityControl::presetCount() const { return std::max(int(m_options.segments.size()), 1); }

bool QualityControl::customSelected() const { return m_options.selection.get() == m_options.customValue; }

double QualityControl::stackedMinimumWidth() const { return presetCount() * kSegmentMinimum + 6; }

// Three presets need 3 * 58 + 6 = 180 stacked and 180 + 8 + 86 = 274 side by side, so a width of
// 273 stacks and 274 does not.
double QualityControl::sideBySideMinimumWidth() const { return stackedMinimumWidth() + kSpacing + kFieldMinimum; }

bool QualityControl::isStacked() const { return width() < sideBySideMinimumWidth(); }

QWidget* QualityControl::field() const {
  if (m_stepper) return m_stepper;
  return m_readout;
}

double QualityControl::fieldHeight() const { return m_stepper ? NumberStepper::kHeight : kQualityReadoutHeight; }

// Leaves exactly one of the two fields alive. Both are raw pointers that field() and fieldHeight()
// test, so the deleted one must be nulled before the layout runs.
void QualityControl::rebuildField() {
  if (customSelected()) {
    delete m_readout;
    m_readout = nullptr;
    NumberStepperOptions stepper{
        tr("Custom bitrate (Mbps)"),
        m_options.customMbps,
        m_options.customMinimum,
        m_options.customMaximum,
        1,
        QStringLiteral("Mbps"),
        [](double value) { return value < 10 ? QString::asprintf("%.1f", value) : QString::asprintf("%.0f", value); },
        QStringLiteral("vorn-quality-control.custom-mbps")};
    if (m_stepper) {
      // An existing stepper is updated in place, since this runs after every pick and refresh and
      // a new widget would lose focus and any input in progress.
      m_stepper->setOptions(std::move(stepper));
    } else {
      m_stepper = new NumberStepper(std::move(stepper), this);
      // Qt leaves a child hidden when it is added to a parent that is already visible, hence the
      // explicit show().
      m_stepper->show();
    }
  } else {
    delete m_stepper;
    m_stepper = nullptr;
    if (!m_readout) {
      m_readout = new QualityReadout(this);
      m_readout->show();
    }
    m_readout->setMbps(m_options.projectedMbps);
  }
  // The two fields can differ in height and heightForWidth() depends on it, so the parent layout
  // must ask again. The children are placed directly as well, because no resize event comes if the
  // widget's own size stays the same.
  updateGeometry();
  layoutChildren();
}

// Needs a field, so rebuildField() must have run first. Side by side, the picker takes what the
// field leaves but not less than its minimum, and the field sits at the right edge. With three
// presets, width 400 and a field hint of 100, the picker gets 292 and the field starts at 300. At
// width 274 the picker holds its 180 and the field is cut to 86.
void QualityControl::layoutChildren() {
  QWidget* f = field();
  const QSize fieldHint = f->sizeHint();
  const double w = width();
  if (!isStacked()) {
    const double fieldWidth = std::max(kFieldMinimum, double(fieldHint.width()));
    const double pickerWidth = std::max(w - kSpacing - fieldWidth, stackedMinimumWidth());
    m_picker->setGeometry(0, 0, int(pickerWidth), 34);
    const double fieldArea = std::max(w - pickerWidth - kSpacing, kFieldMinimum);
    const double shownWidth = std::min(double(fieldHint.width()), fieldArea);
    f->setGeometry(int(std::round(w - shownWidth)), int(std::round((34 - fieldHeight()) / 2)), int(shownWidth),
                   int(fieldHeight()));
  } else {
    // Below the stacked minimum the picker keeps that minimum width instead of squeezing its
    // segments.
    m_picker->setGeometry(0, 0, int(std::max(w, stackedMinimumWidth())), 34);
    const double shownWidth = std::min(double(fieldHint.width()), std::max(w, kFieldMinimum));
    f->setGeometry(int(std::round(std::max(w, kFieldMinimum) - shownWidth)), int(34 + kSpacing), int(shownWidth),
                   int(fieldHeight()));
  }
}

QSize QualityControl::sizeHint() const { return QSize(int(std::ceil(sideBySideMinimumWidth())), 34); }

// Judges the width passed in, not the current one, because layouts ask before they resize. With
// the readout the stacked height is 34 + 8 + 24 = 66.
int QualityControl::heightForWidth(int width) const {
  return width < sideBySideMinimumWidth() ? int(34 + kSpacing + fieldHeight()) : 34;
}

QSize QualityControl::minimumSizeHint() const {
  return QSize(int(std::ceil(stackedMinimumWidth())), int(34 + kSpacing + fieldHeight()));
}

void QualityControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

}  // namespace vorn::VornFoundation
