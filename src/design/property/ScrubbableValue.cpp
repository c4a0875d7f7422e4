/*
 * Turns horizontal dragging into changes of a bound number and paints the result as a pill. The
 * mouse handlers measure the distance from the press and pass it to dragChanged and dragEnded,
 * which work from an anchor value taken at the start of the scrub. m_draft supplies the number
 * shown and writes to the binding, while m_scrubbing brackets the editing callbacks. Disabling or
 * hiding the widget goes through endEdit, which ends a scrub without a final commit. After the
 * handlers have run, event() passes the scrub and hover flags to the eased looks that paintEvent
 * reads.
 */
#include "design/property/ScrubbableValue.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

constexpr VornTypography::Role kScrubNumberRole{
    VornTypography::Family::systemMonospaced, 12,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::callout,       false, true};
constexpr double kScrubHeight = 26.0;
constexpr double kScrubRadius = 5.0;

}  // namespace

ScrubbableValue::ScrubbableValue(ScrubbableValueOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Slider));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setOptions(std::move(options));
}

// The options are stored first, because the binding and the accessibility texts below are read
// from m_options.
void ScrubbableValue::setOptions(ScrubbableValueOptions options) {
  m_options = std::move(options);
  m_draft.setBinding(m_options.value);
  setAccessibility(
      this,
      accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-scrubbable-value-"),
                              m_options.accessibilityLabel),
      m_options.accessibilityLabel, QCoreApplication::translate("ScrubbableValue", "Drag horizontally to change"));
  changed();
}

void ScrubbableValue::refresh() {
  // m_draft.refresh() stands on the left so that it runs during a scrub too; the draft itself is
  // kept then, so an outside change does not replace the number under the user's pointer.
  if (m_draft.refresh() && !m_scrubbing) m_draft.clearDraft();
  changed();
}

// The geometry is updated as well as the picture, since the size hint follows the width of the
// number's text.
void ScrubbableValue::changed() {
  updateGeometry();
  update();
  Q_EMIT accessibilityChanged();
}

QString ScrubbableValue::numberText() const { return PropertySupport::numberText(currentValue(), m_options.decimals); }

QString ScrubbableValue::accessibilityValue() const {
  return m_options.unit ? numberText() + u' ' + *m_options.unit : numberText();
}

void ScrubbableValue::applyDraft(double candidate) {
  const double x = PropertySupport::clampToRange(candidate, m_options.lower, m_options.upper);
  // Dragging on past a limit keeps giving the same clamped value, so this stops repeated writes
  // and notifications there.
  if (!PropertySupport::differs(x, currentValue())) return;
  m_draft.setDraft(x);
  if (m_options.commitsContinuously) m_draft.commit(x);
  changed();
}

void ScrubbableValue::commit(double candidate) {
  const double x = PropertySupport::clampToRange(candidate, m_options.lower, m_options.upper);
  // Compared with the binding, not with the shown value: without continuous commits the draft
  // already equals x while the binding still holds the old number, and a test against the draft
  // would lose the write.
  if (PropertySupport::differs(x, m_options.value.get())) m_draft.commit(x);
  m_draft.clearDraft();
  changed();
}

// Runs for each move of a scrub; the first one announces the edit and fixes the anchor. With
// sensitivity 0.01, anchor 0.9 and upper 1, a translation of 30 gives 1.2, clamped to 1, and
// moving back to 5 gives 0.95.
void ScrubbableValue::dragChanged(double translation) {
  if (!isEnabled()) return;
  if (!m_scrubbing) PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
  if (!m_anchor) m_anchor = currentValue();
  m_scrubbing = true;
  m_draft.beginDrag();
  applyDraft(*m_anchor + translation * m_options.sensitivity);
  // applyDraft returns early when the value is unchanged, so the scrub state asks for its own
  // repaint.
  update();
}

void ScrubbableValue::dragEnded(double translation) {
  if (!isEnabled()) {
    endEdit();
    return;
  }
  const double start = m_anchor.value_or(currentValue());
  // The value is written before the scrub flags are cleared and the ended callback runs, so a
  // listener finds the final value in place.
  commit(start + translation * m_options.sensitivity);
  m_anchor.reset();
  m_scrubbing = false;
  m_draft.endDrag();
  PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  changed();
}

// Cancels rather than commits: the draft is dropped, though values already written by continuous
// commits stay. It is also called when nothing is being scrubbed, so the ended callback depends on
// the earlier flag and stays paired with the began callback.
void ScrubbableValue::endEdit() {
  const bool was = m_scrubbing;
  m_scrubbing = false;
  m_draft.endDrag();
  m_draft.clearDraft();
  m_anchor.reset();
  if (was) PropertySupport::callEnvironment(this, Environment::valueEditingEnded);
  changed();
}

void ScrubbableValue::accessibilityIncrement() {
  // One hundredth of the range, but at least 0.001: a range of 1 moves by 0.01, while a range of
  // 0.05 moves by 0.001 instead of 0.0005. The commit clamps the result.
  commit(currentValue() + std::max((m_options.upper - m_options.lower) / 100, 0.001));
}

void ScrubbableValue::accessibilityDecrement() {
  commit(currentValue() - std::max((m_options.upper - m_options.lower) / 100, 0.001));
}

void ScrubbableValue::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A press records its position and changes no value; a set m_pressX is what tells the move and
  // release handlers that a left press is under way.
  m_pressX = event->position().x();
  m_pressPoint = event->position();
  m_gestureStarted = false;
}

void ScrubbableValue::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressX) return;
  const double translation = event->position().x() - *m_pressX;
  // The drag starts once the pointer has moved 1 point from the press, in either direction.
  if (!m_gestureStarted && QLineF(m_pressPoint, event->position()).length() < 1.0) return;
  // Once set, the distance is not tested again, so returning to the press point continues the
  // scrub and restores the anchor value. The threshold counts vertical movement too, so a purely
  // vertical drag starts a scrub with translation 0.
  m_gestureStarted = true;
  dragChanged(translation);
}

void ScrubbableValue::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressX || event->button() != Qt::LeftButton) return;
  const double translation = event->position().x() - *m_pressX;
  m_pressX.reset();
  // The flag is cleared as it is read, and a click that never became a drag ends here without a
  // commit or callback.
  if (std::exchange(m_gestureStarted, false)) dragEnded(translation);
}

void ScrubbableValue::handleHover(bool inside) {
  m_hovered = inside && isEnabled();
  if (m_hovered) {
    m_cursor.push(QCursor(Qt::SizeHorCursor));
  } else {
    m_cursor.pop();
  }
  update();
}

void ScrubbableValue::enterEvent(QEnterEvent* event) {
  handleHover(true);
  QWidget::enterEvent(event);
}

void ScrubbableValue::leaveEvent(QEvent* event) {
  handleHover(false);
  QWidget::leaveEvent(event);
}

void ScrubbableValue::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      // The cursor is the hover handler's: a disabled pill is no longer hovered.
      handleHover(false);
      // Forgetting the press keeps later moves of a button that is still held from starting
      // another scrub.
      m_gestureStarted = false;
      m_pressX.reset();
      endEdit();
    }
    update();
  }
  QWidget::changeEvent(event);
}

// The leave or release that would normally tidy up may not arrive once the widget is hidden, so
// cursor, hover, press and scrub are all reset here.
void ScrubbableValue::hideEvent(QHideEvent* event) {
  m_cursor.pop();
  m_hovered = false;
  m_pressX.reset();
  m_gestureStarted = false;
  endEdit();
  QWidget::hideEvent(event);
}

QSize ScrubbableValue::sizeHint() const {
  // The 16 is the 8 points that paintEvent leaves before the text, on both sides, and the 2 is its
  // gap before the unit; these have to change together.
  double width = QFontMetricsF(kScrubNumberRole.font()).horizontalAdvance(numberText());
  if (m_options.unit)
    width += 2 + QFontMetricsF(VornTypography::system10Medium.font()).horizontalAdvance(*m_options.unit);
  return QSize(int(std::ceil(width + 16)), int(kScrubHeight));
}

bool ScrubbableValue::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // Besides skipping needless work, this keeps events that arrive during construction away from
  // the looks, which are the last members to be built.
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // Scrub and hover change only while events are handled; the looks start easing when the handling is done.
  m_scrubLook.set(m_scrubbing);
  m_hoverLook.set(m_hovered);
  return handled;
}

void ScrubbableValue::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.5, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(rect());
    static ShapeRasterCache shapes;
    const double scrub = m_scrubLook.level();
    // The inner mix gives the hover opacity and the outer one moves it towards 0.85 with the
    // scrub: fully hovered and half scrubbed is 0.6 + 0.25 × 0.5 = 0.725.
    const double pillOpacity = m_scrubLook.mix(m_hoverLook.mix(0.0, 0.6), 0.85);
    if (pillOpacity > 0) {
      const QColor pillColour = withOpacity(controlFill(), pillOpacity);
      // The cache is shared by every ScrubbableValue, so the key carries size and colour, with 0
      // for the fill and 1 for the outline.
      shapes.paint(p, pill, ShapeRasterCache::Key{0, pill.width(), pill.height()} << pillColour, [&](QPainter& q) {
        QPainterPath shape;
        shape.addRoundedRect(pill, kScrubRadius, kScrubRadius);
        q.fillPath(shape, pillColour);
      });
    }
    const double underlineHeight = m_scrubLook.mix(1.0, 1.5);
    const QColor resting = withOpacity(textQuaternary(), m_hoverLook.mix(0.5, 0.9));
    QColor underline =
        !enabled ? withOpacity(border(), 0.3) : PropertySupport::mixColors(resting, withOpacity(accent(), 0.9), scrub);
    p.fillRect(QRectF(6, pill.height() - underlineHeight, std::max(pill.width() - 12, 0.0), underlineHeight),
               underline);
    if (scrub > 0) {
      const QColor outline = withOpacity(accent(), 0.6 * scrub);
      shapes.paint(p, pill, ShapeRasterCache::Key{1, pill.width(), pill.height()} << outline, [&](QPainter& q) {
        q.setBrush(Qt::NoBrush);
        q.setPen(QPen(outline, 1));
        // Half a point of inset keeps the one-point stroke inside the widget, and the smaller
        // radius keeps it parallel to the pill's edge.
        q.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), kScrubRadius - 0.5, kScrubRadius - 0.5);
      });
    }
    const QFont numberFont = kScrubNumberRole.font();
    const QFontMetricsF numberMetrics(numberFont);
    const QString number = numberText();
    // Centres the number's ascent and descent in the pill: at height 26 with ascent 11 and descent
    // 3, the baseline is 13 + 4 = 17. The unit uses the same baseline despite its own font.
    const double baseline = pill.center().y() + (numberMetrics.ascent() - numberMetrics.descent()) / 2;
    double x = 8;
    p.setFont(numberFont);
    p.setPen(!enabled ? textTertiary() : PropertySupport::mixColors(textSecondary(), textPrimary(), scrub));
    p.drawText(QPointF(x, baseline), number);
    if (m_options.unit) {
      x += numberMetrics.horizontalAdvance(number) + 2;
      p.setFont(VornTypography::system10Medium.font());
      p.setPen(textTertiary());
      p.drawText(QPointF(x, baseline), *m_options.unit);
    }
  });
}

}  // namespace vorn::VornFoundation::Property
