/*
 * Shows an ease curve in a square plot and turns pointer and key input into edits of its anchors.
 * A drag changes only m_draft; commitCurve() writes the result to the bound curve and drops the
 * draft, and displayedCurve() chooses between the two for painting, hit testing and readout alike.
 * State changes end in changed(), which brings the highlights, child widgets and accessibility
 * clients up to date. The full form adds a selector, a reset button and a readout, which
 * rebuildParts() creates or deletes. m_activeIndex tells whether a drag has reported its beginning
 * and still owes the environment its end.
 */
#include "design/property/CurveEditor.h"

#include "design/controls/FoundationButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/VornIcon.h"
#include "design/property/CurveChannelSelector.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

// NaN becomes 0, as do negative values; 1.3 becomes 1. anchorAt() divides by the plot's side, and
// a 0/0 there must not end up in an anchor.
double unitClamp(double v) { return std::isnan(v) || v < 0 ? 0.0 : std::min(v, 1.0); }

// Finds an anchor again after EaseCurve was built from a list, where its index may differ from the
// one passed in. The coordinates are compared exactly, because QPointF's own == is fuzzy and could
// match a close neighbour. Of two identical anchors the first wins; no match gives an empty
// result.
std::optional<int> positionOf(const EaseCurve& curve, const QPointF& point) {
  const QList<QPointF>& anchors = curve.anchors();
  for (int i = 0; i < anchors.size(); ++i)
    if (anchors[i].x() == point.x() && anchors[i].y() == point.y()) return i;
  return std::nullopt;
}

// Maps 0 to 1 onto the levels 0 to 255: 0.5 is 127.5 and rounds to 128. Values above 1 give 255;
// negative values and NaN fail the test and give 0.
int curveLevel(double v) { return v >= 0 ? int(std::round(std::min(v, 1.0) * 255)) : 0; }

constexpr VornTypography::Role kCurveReadoutValueRole{
    VornTypography::Family::system,      9,     VornTypography::Weight::medium,
    VornTypography::TextStyle::caption2, false, true};
constexpr double kCurvePairSpacing = 4.0;
constexpr double kCurveReadoutSpacing = 12.0;
constexpr double kCurveResetPadding = 8.0;
constexpr double kCurveResetHeight = 28.0;

}  // namespace

// The full editor's reset button: a small symbol and "Reset", blue while the curve differs from the straight line
// and grey (and disabled) while it is straight. Pressed, it shrinks and fades like the channel segments.
class CurveResetButton final : public FoundationButton {
 public:
  explicit CurveResetButton(QWidget* parent) : FoundationButton(0.98, 0.72, parent) {
    setAccessibility(this, QStringLiteral("vorn-foundation-curve-reset"), tr("Reset channel"));
    setToolTip(tr("Reset this channel to a straight line"));
    settleLook();
  }

  void setStraight(bool straight) {
    // Set before the early return: m_straight starts out true while a new button starts enabled,
    // so a first call with true must still disable it.
    setEnabled(!straight);
    if (straight == m_straight) return;
    m_straight = straight;
    lookChanged();
  }
  bool isStraight() const { return m_straight; }

  QSize sizeHint() const override {
    // Must measure with the same font, icon size and spacing that paintFace() draws with, or the
    // content no longer fits between the paddings.
    const double text = QFontMetricsF(VornTypography::system9Medium.font()).horizontalAdvance(label());
    const double width = 2 * kCurveResetPadding + VornIcon::boxSize(9).width() + kCurvePairSpacing + text;
    return QSize(int(std::ceil(width)), int(kCurveResetHeight));
  }

 protected:
  FaceLook targetLook() const override {
    FaceLook look;
    look.foreground = m_straight ? Palette::textQuaternary() : Palette::tintBlue();
    return look;
  }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override {
    const QFontMetricsF metrics(VornTypography::system9Medium.font());
    const double icon = VornIcon::boxSize(9).width();
    const double content = icon + kCurvePairSpacing + metrics.horizontalAdvance(label());
    // Icon and text are centred as one block; x starts at the block's left edge and then moves
    // past the icon to the text.
    double x = face.center().x() - content / 2;
    VornIcon(QStringLiteral("arrow.counterclockwise"), 9, look.foreground)
        .paint(painter, QPointF(x + icon / 2, face.center().y()));
    x += icon + kCurvePairSpacing;
    painter.setFont(VornTypography::system9Medium.font());
    painter.setPen(look.foreground);
    painter.drawText(QRectF(x, face.top(), face.right() - x, face.height()), Qt::AlignLeft | Qt::AlignVCenter, label());
  }

 private:
  static QString label() { return tr("Reset"); }

  bool m_straight = true;
};

CurveReadout::CurveReadout(QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  // Pointer events over the readout go to the editor beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setProperty("accessibilityRole", int(QAccessible::StaticText));
  setAccessibility(this, QStringLiteral("vorn-foundation-curve-readout"), {});
}

void CurveReadout::setLevels(std::optional<int> input, std::optional<int> output, double opacity) {
  // Half a pair counts as none, so the comparison below and paintEvent() know a single empty
  // state.
  if (!input || !output) {
    input.reset();
    output.reset();
  }
  const bool textChanged = input != m_input || output != m_output;
  // While a highlight eases, this is called on each tick with the same levels and another opacity.
  // That repaints, but does not announce unchanged text to accessibility clients again.
  if (!textChanged && opacity == m_opacity) return;
  m_input = input;
  m_output = output;
  m_opacity = opacity;
  update();
  if (textChanged) Q_EMIT accessibilityChanged();
}

QString CurveReadout::accessibilityValue() const {
  if (!m_input || !m_output) return {};
  // Levels 128 and 64 read "Input 128, Output 64" before translation.
  return tr("Input") + QLatin1Char(' ') + QString::asprintf("%lld", static_cast<long long>(*m_input)) +
         QStringLiteral(", ") + tr("Output") + QLatin1Char(' ') +
         QString::asprintf("%lld", static_cast<long long>(*m_output));
}

QSize CurveReadout::sizeHint() const { return QSize(CurveEditor::kMinimumFullWidth, CurveEditor::kReadoutHeight); }

void CurveReadout::paintEvent(QPaintEvent*) {
  if (!m_input || !m_output) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setOpacity(m_opacity);
  const QFont labelFont = VornTypography::system9Medium.font();
  const QFont valueFont = kCurveReadoutValueRole.font();
  const QFontMetricsF labelMetrics(labelFont);
  const QFontMetricsF valueMetrics(valueFont);
  double x = 0;
  // Draws a label and its number at x and leaves x where the next pair starts, so the order of the
  // two calls below is the order on screen.
  const auto pair = [&](const QString& label, int value, const QColor& valueColor) {
    p.setFont(labelFont);
    p.setPen(Palette::textTertiary());
    const double labelWidth = labelMetrics.horizontalAdvance(label);
    p.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelWidth + kCurvePairSpacing;
    const QString number = QString::asprintf("%lld", static_cast<long long>(value));
    p.setFont(valueFont);
    p.setPen(valueColor);
    const double valueWidth = valueMetrics.horizontalAdvance(number);
    p.drawText(QRectF(x, 0, valueWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, number);
    x += valueWidth + kCurveReadoutSpacing;
  };
  pair(tr("Input"), *m_input, Palette::textPrimary());
  pair(tr("Output"), *m_output, Palette::tintBlue());
}

CurveEditor::CurveEditor(CurveEditorOptions options, QWidget* parent)
    : QWidget(parent), m_highlightAnimation(makeEaseOutAnimation(this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  // Out of focus on a click, as the pointer drags its anchors; reached by Tab for the keys.
  setFocusPolicy(Qt::TabFocus);
  // The shared ring follows the plot's rounded square.
  setProperty(kFocusRingRadiusProperty, 5.0);
  setMouseTracking(true);
  m_highlightAnimation->setStartValue(0.0);
  m_highlightAnimation->setEndValue(1.0);
  // A tick changes only looks, so it updates the readout's opacity and repaints without going
  // through changed(), which would signal accessibility clients on every frame. The compact form
  // has no readout, hence the null test.
  connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this] {
    if (m_readout)
      m_readout->setLevels(inputLevel(), outputLevel(), m_selectedIndex ? highlightAmount(*m_selectedIndex) : 1.0);
    update();
  });
  setOptions(std::move(options));
}

// The tick handler uses this class's members, so the animation stops while they still exist.
CurveEditor::~CurveEditor() { m_highlightAnimation->stop(); }

// Builds options for the channel selected at the time of the call. The curve binding stays tied to
// that channel and the background curves are copies, so after a change of the selection or of
// another channel's curve the owner has to call this again and pass the result to setOptions().
CurveEditorOptions CurveEditor::channelOptions(const Binding<CurveChannels>& channels,
                                               const Binding<CurveChannel>& channel, double size,
                                               std::optional<QString> accessibilityIdentifier) {
  const CurveChannel edited = channel.get();
  const CurveChannels now = channels.get();
  QList<CurveEditorBackgroundCurve> others;
  for (CurveChannel other : allCurveChannels())
    if (other != edited) others.append({other, now.curve(other), channelTint(other)});
  Binding<EaseCurve> curve([channels, edited] { return channels.get().curve(edited); },
                           [channels, edited](const EaseCurve& next) {
                             // The whole set is read at the moment of writing and only one curve
                             // in it replaced, so changes made to the other channels since the
                             // options were built are kept.
                             CurveChannels all = channels.get();
                             all.setCurve(next, edited);
                             channels.set(all);
                           });
  return {curve, channelTint(edited), others, channel, size, std::move(accessibilityIdentifier)};
}

void CurveEditor::setOptions(CurveEditorOptions options) {
  m_options = std::move(options);
  setAccessibility(this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-curve-editor")),
                   tr("Easing curve"),
                   tr("Click empty space to add an anchor, drag to move, double-click an anchor to remove"));
  // The parts come first, as refresh() goes on to fill the reset button and the readout.
  rebuildParts();
  refresh();
}

void CurveEditor::rebuildParts() {
  if (!isFullForm()) {
    // The member is null before the child is destroyed, so nothing that runs during the
    // destruction finds a stale pointer. Deleting null, when the form was already compact, does
    // nothing.
    delete std::exchange(m_channelSelector, nullptr);
    delete std::exchange(m_resetButton, nullptr);
    delete std::exchange(m_readout, nullptr);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In this form sizeHint() is the square of the size option, so a new size takes effect with
    // each setOptions().
    setFixedSize(sizeHint());
    return;
  }
  // The parts are created once and kept while the form stays full, so a selector whose click leads
  // the owner to set new full-form options is still the same object when that call returns.
  if (!m_channelSelector) {
    // The selector reads and writes whatever channel binding the options hold when it acts, so an owner that
    // rebuilds the options from inside the write does not pull the binding from under the running call.
    Binding<CurveChannel> selection(
        [this] { return m_options.channelSelection ? m_options.channelSelection->get() : CurveChannel::all; },
        [this](const CurveChannel& channel) {
          if (!m_options.channelSelection) return;
          const Binding<CurveChannel> target = *m_options.channelSelection;
          target.set(channel);
          channelSelectionChanged();
        });
    m_channelSelector = new CurveChannelSelector({selection, 44, 3, kHeaderHeight}, this);
    m_resetButton = new CurveResetButton(this);
    connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetChannel(); });
    m_readout = new CurveReadout(this);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so each part
    // is shown explicitly.
    m_channelSelector->show();
    m_resetButton->show();
    m_readout->show();
    // Set when the full form appears, so later option changes keep whatever size the caller gave.
    setMinimumSize(0, 0);
    // Together with the line before, this lifts the fixed size that the compact form may have set
    // as both minimum and maximum.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Needs the selector and the reset button to exist, as minimumSizeHint() adds up their widths.
    setMinimumWidth(minimumSizeHint().width());
  }
  // The selector's own binding object stays the same when the options behind it change, so it has
  // to be told to read it again.
  m_channelSelector->refresh();
  updateGeometry();
  layoutParts();
}

void CurveEditor::layoutParts() {
  // The three parts are created and deleted together, so testing the selector covers the other
  // two.
  if (!isFullForm() || !m_channelSelector) return;
  const int w = width();
  const QSize reset = m_resetButton->sizeHint();
  m_resetButton->setGeometry(w - reset.width(), int((kHeaderHeight - reset.height()) / 2), reset.width(),
                             reset.height());
  // The selector gets what the reset button leaves of the header, and a width of 0 rather than a
  // negative one when nothing is left.
  m_channelSelector->setGeometry(0, 0, std::max(w - reset.width() - int(kRowSpacing), 0), int(kHeaderHeight));
  // Measured from the plot's side, not from the widget's bottom, so the readout stays right below
  // the plot even if the widget is taller than heightForWidth() asks.
  const int readoutTop = int(std::round(plotOrigin().y() + editorSide() + kRowSpacing));
  m_readout->setGeometry(0, readoutTop, w, int(kReadoutHeight));
}

// The plot is a square as wide as the widget, so the height is the width plus two fixed rows and
// two gaps; 20 more in width means 20 more in height. The sum has to follow the arrangement in
// plotOrigin() and layoutParts().
int CurveEditor::heightForWidth(int width) const {
  if (!isFullForm()) return sizeHint().height();
  return int(std::ceil(kHeaderHeight + kRowSpacing + std::max(width, 1) + kRowSpacing + kReadoutHeight));
}

void CurveEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

QAbstractButton* CurveEditor::resetButton() const { return m_resetButton; }

void CurveEditor::channelSelectionChanged() {
  // Both belong to the previous channel's anchors: a kept index would mark an unrelated anchor,
  // and a kept draft would go on showing the old curve.
  m_selectedIndex.reset();
  m_draft.reset();
  changed();
}

void CurveEditor::refresh() {
  const EaseCurve bound = m_options.curve.get();
  // A bound curve unlike the last one seen was changed from outside, which makes an idle draft
  // stale. During a drag the draft stays, so the anchor does not jump away from the pointer; the
  // release then commits it.
  if (!(bound == m_lastSeen)) {
    m_lastSeen = bound;
    if (!m_activeIndex) m_draft.reset();
  }
  // Runs even for an equal curve, since new options can bring another tint, size or background
  // curve.
  changed();
}

void CurveEditor::changed() {
  // Comes first, because the readout's opacity below is read through highlightAmount() and must
  // already follow the new targets.
  highlightTargetsChanged();
  if (m_resetButton) m_resetButton->setStraight(displayedCurve() == EaseCurve::straightLine());
  if (m_readout)
    m_readout->setLevels(inputLevel(), outputLevel(), m_selectedIndex ? highlightAmount(*m_selectedIndex) : 1.0);
  update();
  Q_EMIT accessibilityChanged();
}

// A dragged handle is highlighted in both forms, a selected one only in the full form.
double CurveEditor::targetHighlight(int index, std::optional<int> active, std::optional<int> selected) const {
  return active == index || (isFullForm() && selected == index) ? 1.0 : 0.0;
}

double CurveEditor::shownHighlight(int index, std::optional<int> active, std::optional<int> selected) const {
  const double target = targetHighlight(index, active, selected);
  // Without a running easing the target shows at once. Otherwise the value lies between the stored
  // start and the target: from 0.6 towards 0, halfway through, it is 0.3. A handle with no stored
  // start begins at 0.
  if (m_highlightAnimation->state() != QAbstractAnimation::Running) return target;
  const double from = m_highlightFrom.value(index, 0.0);
  return from + (target - from) * m_highlightAnimation->currentValue().toDouble();
}

double CurveEditor::highlightAmount(int index) const {
  // Uses the pair that highlightTargetsChanged() last took over, not the live indices, because
  // m_highlightFrom was recorded for that pair.
  return shownHighlight(index, m_highlightActive, m_highlightSelected);
}

bool CurveEditor::isHighlightAnimating() const { return m_highlightAnimation->state() == QAbstractAnimation::Running; }

int CurveEditor::highlightAnimationMilliseconds() const { return effectsScaledMilliseconds(kStateAnimationSeconds); }

void CurveEditor::highlightTargetsChanged() {
  // changed() runs on every mouse move. Restarting the easing with unchanged targets would hold it
  // near its beginning for as long as the drag goes on.
  if (m_activeIndex == m_highlightActive && m_selectedIndex == m_highlightSelected) return;
  // Every handle eases from what it shows now, so a change in the middle of an easing does not jump.
  QHash<int, double> from;
  // The earlier keys are included because a handle may still be easing out from a change before
  // the last one, and is then neither an old nor a new target. An index listed twice is just
  // stored twice with the same value.
  QList<int> indices = m_highlightFrom.keys();
  for (const std::optional<int>& i : {m_highlightActive, m_highlightSelected, m_activeIndex, m_selectedIndex})
    if (i) indices.append(*i);
  // Filled in a separate map, since shownHighlight() still reads m_highlightFrom and the running
  // animation; both are replaced only after this loop.
  for (int i : indices) from.insert(i, shownHighlight(i, m_highlightActive, m_highlightSelected));
  m_highlightFrom = std::move(from);
  m_highlightActive = m_activeIndex;
  m_highlightSelected = m_selectedIndex;
  m_highlightAnimation->stop();
  const int duration = highlightAnimationMilliseconds();
  // With a duration of 0 or a hidden widget the animation stays stopped, and shownHighlight() then
  // returns the final values directly.
  if (duration > 0 && isVisible()) {
    m_highlightAnimation->setDuration(duration);
    m_highlightAnimation->start();
  }
}

EaseCurve CurveEditor::displayedCurve() const { return m_draft ? *m_draft : m_options.curve.get(); }

std::optional<int> CurveEditor::inputLevel() const {
  const EaseCurve curve = displayedCurve();
  // The selection can outlive its anchor, for example when the bound curve is replaced by one with
  // fewer anchors, so the index is checked wherever it is used.
  if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= curve.anchors().size()) return std::nullopt;
  return curveLevel(curve.anchors()[*m_selectedIndex].x());
}

std::optional<int> CurveEditor::outputLevel() const {
  const EaseCurve curve = displayedCurve();
  if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= curve.anchors().size()) return std::nullopt;
  return curveLevel(curve.anchors()[*m_selectedIndex].y());
}

double CurveEditor::editorSide() const {
  // The full form follows the widget's width and the compact one the size option, each at least 1.
  return isFullForm() ? std::max(double(width()), 1.0) : std::max(m_options.size, 1.0);
}

double CurveEditor::plotSide() const { return editorSide() - 2 * kInset; }

QPointF CurveEditor::plotOrigin() const {
  return isFullForm() ? QPointF(0, kHeaderHeight + kRowSpacing) : QPointF(0, 0);
}

QPointF CurveEditor::pointFor(const QPointF& anchor) const {
  const double s = plotSide();
  // Anchor y grows upwards and widget y downwards, hence 1 - y. With a plot side of 200, the
  // anchor (0.25, 0.75) lies 50 to the right of the plot area's top left corner and 50 below it.
  return plotOrigin() + QPointF(kInset + anchor.x() * s, kInset + (1 - anchor.y()) * s);
}

// The inverse of pointFor(), with the result clamped: a pointer dragged out of the plot area holds
// the anchor at its edge.
QPointF CurveEditor::anchorAt(const QPointF& location) const {
  const double s = plotSide();
  const QPointF local = location - plotOrigin();
  return QPointF(unitClamp((local.x() - kInset) / s), unitClamp(1 - (local.y() - kInset) / s));
}

// Returns an empty path for no anchors, a bare start point for one, a straight line for two, and
// from three on a smooth curve through every anchor. The points are in widget coordinates.
QPainterPath CurveEditor::curvePath(const QList<QPointF>& anchors) const {
  QPainterPath path;
  const int n = int(anchors.size());
  if (n == 0) return path;
  QList<QPointF> p;
  for (const QPointF& a : anchors) p.append(pointFor(a));
  path.moveTo(p[0]);
  if (n == 2) path.lineTo(p[1]);
  if (n < 3) return path;
  // Past either end the end point is repeated, which gives the first and last segments the
  // neighbour they lack.
  auto at = [&](int i) { return p[std::clamp(i, 0, n - 1)]; };
  // A uniform Catmull-Rom spline written as cubic Béziers: each control point lies a sixth of the
  // distance between an anchor's two neighbours away from it, so the direction does not break at
  // an anchor. For x positions 0, 60 and 120 the first segment's control points are at 0 + 60 / 6
  // = 10 and 60 - 120 / 6 = 40.
  for (int k = 0; k <= n - 2; ++k)
    path.cubicTo(at(k) + (at(k + 1) - at(k - 1)) / 6, at(k + 1) - (at(k + 2) - at(k)) / 6, at(k + 1));
  return path;
}

QString CurveEditor::accessibilityValue() const {
  return QString::asprintf("%lld", static_cast<long long>(displayedCurve().anchors().size())) + tr(" anchors");
}

QRectF CurveEditor::focusRingRect() const { return QRectF(plotOrigin(), QSizeF(editorSide(), editorSide())); }

QSize CurveEditor::sizeHint() const {
  if (isFullForm()) {
    const int w = minimumSizeHint().width();
    return QSize(w, heightForWidth(w));
  }
  const int side = int(std::ceil(std::max(m_options.size, 1.0)));
  return QSize(side, side);
}

QSize CurveEditor::minimumSizeHint() const {
  // The two size hints call each other, each in one form only; the form tests at their tops keep
  // them from recursing endlessly.
  if (!isFullForm()) return sizeHint();
  // The selector's segments and the reset button must fit the header.
  int w = int(kMinimumFullWidth);
  if (m_channelSelector)
    w = std::max(w,
                 m_channelSelector->minimumSizeHint().width() + int(kRowSpacing) + m_resetButton->sizeHint().width());
  return QSize(w, heightForWidth(w));
}

std::optional<int> CurveEditor::handleAt(const QPointF& location) const {
  // The last handle is drawn on top, so it wins where handles overlap.
  const QList<QPointF> anchors = displayedCurve().anchors();
  // The handle's radius plus 9, so a handle can be grabbed a little outside its disc; a radius of
  // 4 would reach 13.
  const double reach = (2 * kHandleRadius + 18) / 2;
  for (int i = int(anchors.size()) - 1; i >= 0; --i)
    if (QLineF(pointFor(anchors[i]), location).length() <= reach) return i;
  return std::nullopt;
}

// Computes the result of a move without storing anything. The clamped anchor is returned beside
// the curve because callers need its exact coordinates to find it again with positionOf(). An
// index that no longer exists gives an empty result.
std::optional<CurveEditor::Move> CurveEditor::movedAnchors(int index, const QPointF& location) const {
  QList<QPointF> anchors = displayedCurve().anchors();
  if (index < 0 || index >= anchors.size()) return std::nullopt;
  const QPointF a = anchorAt(location);
  anchors[index] = a;
  return Move{EaseCurve(anchors), a};
}

void CurveEditor::commitCurve(const EaseCurve& curve) {
  if (!(m_options.curve.get() == curve)) {
    m_options.curve.set(curve);
    // Read back instead of copied from the argument: if the owner stores an adjusted curve, the
    // next refresh() does not take that for a change from outside.
    m_lastSeen = m_options.curve.get();
  }
  // Dropped after the write, so a finished drag never falls back to the old curve in between.
  m_draft.reset();
}

void CurveEditor::addAnchor(const QPointF& location) {
  const QPointF a = anchorAt(location);
  QList<QPointF> anchors = displayedCurve().anchors();
  anchors.append(a);
  const EaseCurve curve(anchors);
  commitCurve(curve);
  // Selects the new anchor at whatever index the curve gave it, or nothing if the curve holds no
  // anchor with these coordinates.
  m_selectedIndex = positionOf(curve, a);
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::removeAnchor(int index) {
  QList<QPointF> anchors = displayedCurve().anchors();
  // A curve keeps at least two anchors: of three one can go, of two none.
  if (anchors.size() < 3 || index < 0 || index >= anchors.size()) return;
  anchors.removeAt(index);
  commitCurve(EaseCurve(anchors));
  m_activeIndex.reset();
  m_selectedIndex.reset();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::resetChannel() {
  if (!isEnabled() || displayedCurve() == EaseCurve::straightLine()) return;
  // A reset is an edit of its own, so the begin and end calls enclose its single write.
  PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  commitCurve(EaseCurve::straightLine());
  PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  m_selectedIndex.reset();
  m_activeIndex.reset();
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  changed();
}

void CurveEditor::anchorDragChanged(int index, const QPointF& location) {
  if (!isEnabled()) return;
  // m_activeIndex is empty only at the first step of a drag, so the beginning is reported once
  // however many moves follow.
  if (!m_activeIndex) PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  m_activeIndex = index;
  if (const auto moved = movedAnchors(index, location)) {
    // Only the draft changes here; the binding is written once, when the drag ends.
    m_draft = moved->curve;
    if (const auto j = positionOf(moved->curve, moved->anchor)) {
      m_activeIndex = *j;
      m_selectedIndex = *j;
    }
  }
  changed();
}

void CurveEditor::anchorDragEnded(int index, const QPointF& location) {
  if (!isEnabled()) {
    abandonDrag();
    return;
  }
  if (const auto moved = movedAnchors(index, location)) {
    commitCurve(moved->curve);
    m_selectedIndex = positionOf(moved->curve, moved->anchor);
  } else {
    m_draft.reset();
  }
  // Noted before the index is cleared, so the end is reported only if a beginning was. The commit
  // above comes earlier, which puts the write inside the edit.
  const bool wasActive = m_activeIndex.has_value();
  m_activeIndex.reset();
  if (wasActive) PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  changed();
}

void CurveEditor::abandonDrag() {
  // This also runs with no drag in progress, for instance whenever the widget is hidden, and then
  // there is no edit to end.
  if (m_activeIndex) PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  // Nothing is committed, so the bound curve is shown again as it stands.
  m_draft.reset();
  m_activeIndex.reset();
  m_pressedHandle.reset();
  m_backgroundPress.reset();
  changed();
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPointF location = event->position();
  m_pressedHandle = handleAt(location);
  if (m_pressedHandle) {
    // The press already counts as the first step of the drag, so the anchor moves to the pointer
    // at once.
    anchorDragChanged(*m_pressedHandle, location);
  } else if (QRectF(plotOrigin(), QSizeF(editorSide(), editorSide())).contains(location)) {
    // Only remembered for now; the release adds the anchor if the pointer has stayed closer than
    // kAddSlop.
    m_backgroundPress = location;
  } else {
    // Between the full form's rows: not the plot's.
    event->ignore();
  }
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
  // The drag keeps the position it started with, even after its anchor passed a neighbour.
  if (m_pressedHandle) anchorDragChanged(*m_pressedHandle, event->position());
}

void CurveEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF location = event->position();
  // The press is cleared before the edit is finished, so code called from there no longer sees a
  // pointer drag.
  if (const auto handle = std::exchange(m_pressedHandle, std::nullopt)) {
    anchorDragEnded(*handle, location);
    return;
  }
  if (const auto press = std::exchange(m_backgroundPress, std::nullopt)) {
    if (isEnabled() && QLineF(*press, location).length() < kAddSlop) addAnchor(location);
  }
}

void CurveEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const auto handle = handleAt(event->position());
  if (!handle) {
    // Qt sends the double click in place of the second press. Away from the handles it is treated
    // as that press, or the second of two quick clicks would be lost.
    mousePressEvent(event);
    return;
  }
  if (isEnabled() && displayedCurve().anchors().size() > 2) removeAnchor(*handle);
}

// Asked by both event() and keyPressEvent(), so the keys claimed ahead of the window's shortcuts
// are the same ones the editor acts on.
bool CurveEditor::isEditingKey(const QKeyEvent& event) {
  // Shift passes because it enlarges the arrow steps, and the keypad flag because it only tells
  // where a key sits. Any other modifier leaves the key to someone else.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (modifiers != Qt::NoModifier) return false;
  switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      return true;
    default:
      return false;
  }
}

void CurveEditor::keyPressEvent(QKeyEvent* event) {
  const QList<QPointF> anchors = displayedCurve().anchors();
  // Keys are also passed on during a pointer drag, which holds an index that adding or removing an
  // anchor would shift.
  if (!isEnabled() || m_pressedHandle || !isEditingKey(*event) || anchors.isEmpty()) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int count = int(anchors.size());
  const std::optional<int> selected =
      m_selectedIndex && *m_selectedIndex >= 0 && *m_selectedIndex < count ? m_selectedIndex : std::nullopt;
  const int key = event->key();
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || !selected) {
    // The first key without a selection selects the first anchor, whatever it is.
    const int step = key == Qt::Key_PageUp ? -1 : 1;
    // Stops at the ends instead of wrapping: with three anchors Page Down goes from 0 to 1 to 2
    // and stays there.
    m_selectedIndex = selected ? std::clamp(*selected + step, 0, count - 1) : 0;
    changed();
    event->accept();
    return;
  }
  const QPointF anchor = anchors[*selected];
  switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      removeAnchor(*selected);
      break;
    case Qt::Key_Insert: {
      // Splits the gap to the next anchor, or at the last anchor the gap before it: (0, 0) and (1,
      // 1) give (0.5, 0.5). A lone anchor has no neighbour, so next becomes -1 and nothing is
      // added.
      const int next = *selected + 1 < count ? *selected + 1 : *selected - 1;
      if (next < 0) break;
      addAnchor(pointFor((anchor + anchors[next]) / 2.0));
      break;
    }
    default: {
      // One level of the 0-255 readout, ten with Shift.
      const double level = (event->modifiers() & Qt::ShiftModifier ? 10.0 : 1.0) / 255.0;
      // From x = 0.2, level 51, Right leads to level 52 and Shift with Right to 61.
      QPointF moved = anchor;
      if (key == Qt::Key_Left) moved.rx() -= level;
      if (key == Qt::Key_Right) moved.rx() += level;
      if (key == Qt::Key_Up) moved.ry() += level;
      if (key == Qt::Key_Down) moved.ry() -= level;
      moved = QPointF(std::clamp(moved.x(), 0.0, 1.0), std::clamp(moved.y(), 0.0, 1.0));
      // An anchor already at the edge does not move, and then no edit begins and nothing is
      // written.
      if (moved == anchor) break;
      // As a drag of one step: the edit begins and ends around it.
      anchorDragChanged(*selected, pointFor(moved));
      anchorDragEnded(*selected, pointFor(moved));
      break;
    }
  }
  event->accept();
}

void CurveEditor::changeEvent(QEvent* event) {
  // A disabled widget gets no mouse events, so the release that would end the drag might never
  // arrive.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) abandonDrag();
  QWidget::changeEvent(event);
}

void CurveEditor::hideEvent(QHideEvent* event) {
  // A hidden widget cannot count on the release either, so the edit is ended here.
  abandonDrag();
  QWidget::hideEvent(event);
}

bool CurveEditor::event(QEvent* event) {
  // The arrows and Page keys reach the focused curve before the window's shortcuts for them (the playhead's).
  if (event->type() == QEvent::ShortcutOverride && isEnabled() && isEditingKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (handleAt(help->pos())) {
      // The same limit as in removeAnchor(), so the hint mentions removal only where it is
      // possible.
      const bool removable = displayedCurve().anchors().size() >= 3;
      QToolTip::showText(help->globalPos(),
                         removable ? tr("Drag to move · double-click to remove") : tr("Drag to move"), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void CurveEditor::paintAxisBars(QPainter& p) const {
  using namespace Palette;
  const double s = plotSide();
  const QColor tint = withOpacity(m_options.activeTint, isEnabled() ? 0.9 : 0.4);
  const QColor shade = withOpacity(Qt::black, 0.85);
  // The bars multiply their 0.75 into the opacity the painter came with, and the old value is put
  // back at the end.
  const double opacity = p.opacity();
  p.setOpacity(opacity * 0.75);
  p.setPen(Qt::NoPen);
  // Input runs dark to bright along the bottom, output bright to dark down the left side.
  const QRectF across(kInset, kInset + s + 4 - 1.5, s, 3);
  QLinearGradient inputRamp(across.topLeft(), across.topRight());
  inputRamp.setColorAt(0, shade);
  inputRamp.setColorAt(1, tint);
  p.setBrush(inputRamp);
  p.drawRoundedRect(across, 1.5, 1.5);
  // Each bar is 3 thick and centred 4 outside the plot area, here to its left; the 1.5 is half the
  // thickness.
  const QRectF down(kInset - 4 - 1.5, kInset, 3, s);
  QLinearGradient outputRamp(down.topLeft(), down.bottomLeft());
  outputRamp.setColorAt(0, tint);
  outputRamp.setColorAt(1, shade);
  p.setBrush(outputRamp);
  p.drawRoundedRect(down, 1.5, 1.5);
  p.setOpacity(opacity);
}

void CurveEditor::paintGuides(QPainter& p, const EaseCurve& curve) const {
  if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= curve.anchors().size()) return;
  const double s = plotSide();
  // The painter is already moved to the plot's corner, so the origin is taken out of the widget
  // coordinates again.
  const QPointF anchor = pointFor(curve.anchors()[*m_selectedIndex]) - plotOrigin();
  QPen guide(Palette::withOpacity(m_options.activeTint, 0.4 * highlightAmount(*m_selectedIndex)), 0.75, Qt::SolidLine,
             Qt::FlatCap, Qt::MiterJoin);
  // Qt counts dash lengths in pen widths, so dividing by the 0.75 width gives dashes and gaps of 2
  // points.
  guide.setDashPattern({2 / 0.75, 2 / 0.75});
  p.setPen(guide);
  p.setBrush(Qt::NoBrush);
  p.drawLine(anchor, QPointF(anchor.x(), kInset + s));
  p.drawLine(anchor, QPointF(kInset, anchor.y()));
}

void CurveEditor::paintHandle(QPainter& p, const QPointF& centre, double highlight) const {
  // From highlight 0 to 1 the disc grows by 3 and its ring, below, thickens from 1.25 to 2.
  const double diameter = 2 * kHandleRadius + 3 * highlight;
  const QRectF disc(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
  SoftShadow::paint(p, disc, diameter / 2, Palette::withOpacity(Qt::black, 0.3), 3, QPointF(0, 1));
  p.setPen(Qt::NoPen);
  p.setBrush(Palette::surfaceRaised());
  p.drawEllipse(disc);
  const double line = 1.25 + 0.75 * highlight;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Palette::withOpacity(m_options.activeTint, 0.95), line));
  // Moved in by half the ring's width, so the ring's outer edge falls on the disc's edge.
  p.drawEllipse(disc.adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

// The result refers to an entry of m_layers, and a later call may remove or move that entry, so it
// has to be used before the next call.
const QImage& CurveEditor::cachedLayer(LayerKind kind, double highlight, qreal ratio) {
  // Each stroke or ellipse costs the raster engine a full path fill, and the grid, the axis bars and the handles
  // look the same frame after frame: they are drawn once into pictures and copied.
  const double e = editorSide();
  // The key has to hold whatever changes the picture. Something new that paintHandle() or
  // paintStaticLayers() comes to depend on must be added here, or an old picture would go on being
  // shown.
  const LayerKey key{kind, highlight, ratio, e, isEnabled(), isFullForm(), m_options.activeTint.rgba64()};
  for (const auto& [cachedKey, image] : m_layers)
    if (cachedKey == key) return image;
  // The oldest picture goes first. One state of the editor needs three, the plot and the handle at
  // highlight 0 and 1, so four are enough to avoid redrawing them on each frame.
  if (m_layers.size() >= 4) m_layers.removeFirst();
  const double pad = kind == LayerKind::handle ? 8.0 : 0.0;
  // The handle's picture has room for the largest disc at any highlight, plus a margin for the
  // shadow that reaches past it, and the disc sits in its middle.
  const double side = kind == LayerKind::handle ? 2 * kHandleRadius + 3 + 2 * pad : e;
  QImage image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))), QImage::Format_ARGB32_Premultiplied);
  // Set before painting, so drawing goes on in points while the image holds more pixels: a side of
  // 40 at ratio 2 is 80 pixels wide.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == LayerKind::handle) {
    paintHandle(p, QPointF(side / 2, side / 2), highlight);
  } else {
    paintStaticLayers(p);
  }
  p.end();
  m_layers.append({key, image});
  return m_layers.last().second;
}

// Draws with the plot square's corner at (0, 0), as the picture contains nothing but that square.
void CurveEditor::paintStaticLayers(QPainter& p) const {
  using namespace Palette;
  const bool enabled = isEnabled();
  const double e = editorSide();
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0, 0, e, e), 5, 5);
  p.fillPath(frame, withOpacity(background(), enabled ? 0.7 : 0.4));
  const double s = plotSide();
  p.setPen(QPen(withOpacity(border(), 0.2), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  // Each fraction gives one vertical and one horizontal line, the outer ones on the borders of the
  // plot area.
  for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    p.drawLine(QPointF(kInset + f * s, kInset), QPointF(kInset + f * s, kInset + s));
    p.drawLine(QPointF(kInset, kInset + f * s), QPointF(kInset + s, kInset + f * s));
  }
  QPen diagonal(withOpacity(textQuaternary(), 0.35), 0.75);
  diagonal.setDashPattern({3 / 0.75, 3 / 0.75});
  p.setPen(diagonal);
  // Runs from anchor position (0, 0) to (1, 1), where the straight line lies, as a reference for
  // the curve.
  p.drawLine(QPointF(kInset, kInset + s), QPointF(kInset + s, kInset));
  if (isFullForm()) paintAxisBars(p);
}

void CurveEditor::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The density of the device actually painted on: a render() into a denser image redirects the painter there.
  const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
  // Everything below is drawn in the coordinates of the plot's square.
  p.translate(plotOrigin());
  const double e = editorSide();
  const QRectF square(0, 0, e, e);
  // Applies to everything up to the reset near the end, so a disabled editor is dimmed as a whole.
  p.setOpacity(enabled ? 1.0 : 0.5);
  // A rectangular clip: a rounded one would push every later stroke through a clip mask, and nothing drawn
  // inside reaches the 5-point corners (the plot area lies 12 points in).
  p.setClipRect(square);
  p.drawImage(QPointF(0, 0), cachedLayer(LayerKind::plot, 0, ratio));

  const EaseCurve curve = displayedCurve();
  if (isFullForm()) paintGuides(p, curve);

  // The paths come in widget coordinates; the painter already stands at the square's corner.
  const QPointF origin = plotOrigin();
  p.setBrush(Qt::NoBrush);
  // Painted before the edited curve, so that curve and its handles lie on top.
  for (const CurveEditorBackgroundCurve& back : m_options.backgroundCurves) {
    p.setPen(QPen(withOpacity(back.tint, enabled ? 0.28 : 0.16), 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curvePath(back.curve.anchors()).translated(-origin));
  }
  p.setPen(
      QPen(withOpacity(m_options.activeTint, enabled ? 0.95 : 0.4), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(curvePath(curve.anchors()).translated(-origin));

  for (int i = 0; i < curve.anchors().size(); ++i) {
    const double highlight = highlightAmount(i);
    const QPointF centre = pointFor(curve.anchors()[i]) - origin;
    // Only the two resting looks are cached. Each in-between size is used for about one frame, and
    // storing them would push out the pictures that are needed again.
    if (highlight == 0 || highlight == 1) {
      const QImage& sprite = cachedLayer(LayerKind::handle, highlight, ratio);
      // The sprite's size is in pixels, so it is divided by the ratio to get points, and halved to
      // put its middle on the anchor: 80 pixels at ratio 2 start 20 points left of and above it.
      p.drawImage(centre - QPointF(sprite.width(), sprite.height()) / (2 * ratio), sprite);
    } else {
      // Mid-easing sizes are drawn as they come.
      paintHandle(p, centre, highlight);
    }
  }
  // The border is drawn last, outside the clip and at full opacity, so it looks the same whether
  // the editor is enabled or not.
  p.setClipping(false);
  p.setOpacity(1);
  QPainterPath edge;
  edge.addRoundedRect(square.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
  p.strokePath(edge, QPen(withOpacity(border(), 0.36), 0.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

}  // namespace vorn::VornFoundation::Property
