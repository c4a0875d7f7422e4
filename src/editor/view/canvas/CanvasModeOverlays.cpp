/*
 * Builds the shortcuts of the canvas modes and the widgets that carry them while a mode runs. A
 * shortcut lives as a child of its row or layer, so it ends with that widget. The chip row is
 * positioned by place(), brought in by appear() and sent off by dismiss(); place() also feeds the
 * distance the slide covers, so it is called again whenever the area changes. Chip and placeholder
 * content may be null throughout.
 */
#include "editor/view/canvas/CanvasModeOverlays.h"

#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "editor/view/canvas/CanvasAreaRules.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace CanvasModeShortcuts {

namespace {
VornFoundation::HotkeyOptions modeShortcut(VornFoundation::KeyEquivalent key, std::int64_t priority,
                                           const QString& label, const QString& context, std::function<void()> action) {
  VornFoundation::HotkeyOptions options;
  options.key = key;
  options.priority = priority;
  // Set here for all four shortcuts, so that Escape and Return reach the mode even while the user
  // is typing in a field.
  options.bypassTypingContext = true;
  options.label = label;
  options.context = context;
  options.action = std::move(action);
  return options;
}
}  // namespace

VornFoundation::HotkeyOptions cancelInputSelection(std::function<void()> action) {
  // Three modes listen for Escape, and the priority decides between them: with an input selection
  // open over a generation draft, 100 goes before 80, so the selection is cancelled first.
  return modeShortcut(VornFoundation::Keys::escape, kInputSelectionPriority, QStringLiteral("Cancel input selection"),
                      QStringLiteral("Input Selection"), std::move(action));
}

VornFoundation::HotkeyOptions confirmInputSelection(std::function<void()> action) {
  return modeShortcut(VornFoundation::Keys::returnKey, kInputSelectionPriority,
                      QStringLiteral("Confirm input selection"), QStringLiteral("Input Selection"), std::move(action));
}

VornFoundation::HotkeyOptions cancelGeneration(std::function<void()> action) {
  return modeShortcut(VornFoundation::Keys::escape, kGenerationPriority, QStringLiteral("Cancel generation"),
                      QStringLiteral("Generation"), std::move(action));
}

VornFoundation::HotkeyOptions cancelRecording(std::function<void()> action) {
  return modeShortcut(VornFoundation::Keys::escape, kRecordingPriority, QStringLiteral("Cancel recording"),
                      QStringLiteral("Recording"), std::move(action));
}

}  // namespace CanvasModeShortcuts

InputSelectionBorder::InputSelectionBorder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("editor.canvas.inputSelection.border"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void InputSelectionBorder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Palette::accent(), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 12, 12);
}

InputSelectionChipRow::InputSelectionChipRow(QWidget* chip, std::function<void()> onCancel,
                                             std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent), m_chip(chip) {
  setObjectName(QStringLiteral("editor.canvas.inputSelection.chipRow"));
  setAttribute(Qt::WA_NoSystemBackground);
  // The chip may arrive without a parent; from here on the row owns it and deletes it along with
  // itself.
  if (m_chip) m_chip->setParent(this);
  VornFoundation::Hotkey::attach(this, CanvasModeShortcuts::cancelInputSelection(std::move(onCancel)));
  VornFoundation::Hotkey::attach(this, CanvasModeShortcuts::confirmInputSelection(std::move(onConfirm)));
}

void InputSelectionChipRow::place(double areaWidth, double areaHeight, double trailingInset, double bottomInset) {
  // The larger of the hint and the minimum size in each direction. Without a chip the row is laid
  // out with no height.
  const QSize chipSize = m_chip ? m_chip->sizeHint().expandedTo(m_chip->minimumSize()) : QSize(0, 0);
  const double rowWidth = CanvasAreaRules::chipRowWidth(areaWidth, trailingInset);
  // An area 900 high with a bottom inset of 200 and a chip 40 high puts the top at 900 - 200 - 20
  // - 40 = 640.
  const double top = areaHeight - bottomInset - kBottomGap - chipSize.height();
  m_placed = QRectF(0, top, rowWidth, chipSize.height());
  m_areaHeight = areaHeight;
  setGeometry(m_placed.toAlignedRect());
  // A row on its way keeps coming from (or going to) the area's bottom edge where that edge now is.
  if (VornFoundation::PresenceEffect* effect = VornFoundation::presenceEffect(this)) {
    effect->setTransition(transition());
  }
  if (m_chip) {
    // Relative to the row: a chip 200 wide in a row of 678 starts at 239. One wider than the row
    // gets a negative start and sticks out equally on both sides.
    m_chip->setGeometry(int(std::lround((rowWidth - chipSize.width()) / 2)), 0, chipSize.width(), chipSize.height());
  }
}

VornFoundation::PresenceTransition InputSelectionChipRow::transition() const {
  // Slid down by the whole distance to the area's bottom edge, so it starts just out of sight.
  return VornFoundation::PresenceTransition::fromBottom(std::max(0.0, m_areaHeight - m_placed.top()));
}

double InputSelectionChipRow::presence() const { return VornFoundation::presenceProgress(this); }

bool InputSelectionChipRow::isAnimating() const { return VornFoundation::isPresenceAnimating(this); }

void InputSelectionChipRow::appear() {
  hide();
  VornFoundation::setPresent(this, true, transition(),
                             VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
}

// The row deletes itself once it is out of sight, so the caller must let go of its pointer after
// this call.
void InputSelectionChipRow::dismiss() {
  // The selection is over: its keys and the chip's buttons stop at once, whatever is still on screen.
  const QObjectList attached = children();
  for (QObject* child : attached) {
    if (auto* hotkey = dynamic_cast<VornFoundation::Hotkey*>(child)) delete hotkey;
  }
  VornFoundation::dismissPresence(this, transition(),
                                  VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
}

CanvasModeLayer::CanvasModeLayer(QWidget* content, VornFoundation::HotkeyOptions escape, QWidget* parent)
    : QWidget(parent), m_content(content) {
  setAttribute(Qt::WA_NoSystemBackground);
  // The placeholders mark a spot on the canvas; the canvas below keeps the pointer.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (m_content) m_content->setParent(this);
  // Attached even when there is no content, so the mode can still be left with Escape.
  VornFoundation::Hotkey::attach(this, std::move(escape));
}

void CanvasModeLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The content gets its size only here, so the layer has to be given a geometry before the
  // placeholder fills it.
  if (m_content) m_content->setGeometry(rect());
}

}  // namespace vorn
