/*
 * Lets the user drag the program monitor's picture to move the selected clip, and draws the
 * outline and frame label. The layer turns mouse events into beginMove, moveTo and endMove calls
 * on the controller, which writes the clip's transform through the timeline state. Each movement
 * is computed from the values stored at the press, not from the previous movement. The first write
 * that changes something opens undo coalescing, and endMove must run to close it. The controller's
 * draggingChanged signal repaints the layer.
 */
#include "timeline/monitor/ProgramGizmo.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/TimelineTypes.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include <utility>

namespace vorn {

namespace {

// The frame label's face: fixed-pitch, so the numbers line up like a readout.
constexpr VornTypography::Role kFrameLabelRole{
    VornTypography::Family::systemMonospaced, 10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2,      false, true};

}  // namespace

ProgramGizmoController::ProgramGizmoController(QObject* parent) : QObject(parent) {}

ProgramGizmoController::~ProgramGizmoController() { endMove(); }

bool ProgramGizmoController::beginMove(EditorState& state, const QUuid& clipID) {
  // A drag still open is closed first, so that its undo step does not take in the edits of the new
  // one.
  endMove();
  const std::optional<Clip> clip = state.clip(clipID);
  if (!clip) return false;
  m_state = &state;
  state.timelineState().pause();
  m_startValues = {};
  for (const Modifier& modifier : clip->modifiers) {
    if (modifier.kindID == kTransformKindID) {
      m_startValues = TransformModifier::read(modifier);
      break;
    }
  }
  // The ID must be set before the write, because writeTransform dereferences it.
  m_clipID = clipID;
  // Writing the unchanged start values is what appends or enables the transform. If the clip
  // already has an enabled one holding these values, no edit is made and the drag still starts.
  if (!writeTransform(m_startValues, true)) {
    m_clipID.reset();
    if (m_coalescing) {
      m_coalescing = false;
      state.endUndoCoalescing(m_restoreSuppress);
    }
    return false;
  }
  Q_EMIT draggingChanged();
  return true;
}

// The translation is the total since the press, so repeated calls do not add up. Moving 96 right
// and 54 up over a 960 by 540 picture gives (96, -54), which adds 0.1 to both offsets. The negated
// size tests also turn away NaN and keep zero out of the divisions.
void ProgramGizmoController::moveTo(const QPointF& translation, const QSizeF& pictureSize) {
  if (!m_clipID || !m_state || !(pictureSize.width() > 0) || !(pictureSize.height() > 0)) return;
  TransformModifier::TransformValues values = m_startValues;
  // Offsets are fractions of the frame; the picture's y axis points down, the transform's up.
  values.offsetX += translation.x() / pictureSize.width();
  values.offsetY -= translation.y() / pictureSize.height();
  writeTransform(values, false);
}

// May be called with no drag open, in which case it emits nothing. The clip ID is cleared before
// the signal goes out, so listeners already see isDragging() as false.
void ProgramGizmoController::endMove() {
  const bool wasDragging = m_clipID.has_value();
  m_clipID.reset();
  if (m_coalescing) {
    m_coalescing = false;
    if (m_state) m_state->endUndoCoalescing(m_restoreSuppress);
  }
  if (wasDragging) Q_EMIT draggingChanged();
}

// Edits a copy of the clip's modifiers and hands the whole list back to the timeline state. True
// means the clip now holds the values, whether or not an edit was needed. The caller must have set
// m_state and m_clipID.
bool ProgramGizmoController::writeTransform(const TransformModifier::TransformValues& values, bool enableOrAppend) {
  const std::optional<Clip> clip = m_state->clip(*m_clipID);
  if (!clip) return false;
  ModifierList modifiers = clip->modifiers;
  auto found = std::find_if(modifiers.begin(), modifiers.end(),
                            [](const Modifier& modifier) { return modifier.kindID == kTransformKindID; });
  if (found == modifiers.end()) {
    // During a drag a missing transform is not appended again, so one removed meanwhile stays
    // removed.
    if (!enableOrAppend) return false;
    Modifier transform;
    transform.id = QUuid::createUuid();
    transform.kindID = kTransformKindID;
    transform.isEnabled = true;
    transform.parameters = TransformModifier::shared().defaultParameters();
    modifiers.append(transform);
    found = std::prev(modifiers.end());
  }
  found->isEnabled = true;
  TransformModifier::write(values, found->parameters);
  // An equal list makes no edit, so a press without movement on an enabled transform leaves no
  // undo step.
  if (modifiers == clip->modifiers) return true;
  // The first write of a drag records the undo step; the rest of the drag joins it.
  m_state->timelineState().setModifiers(std::move(modifiers), *m_clipID);
  // The clip is read back because a refused edit shows only as modifiers that did not change.
  const std::optional<Clip> after = m_state->clip(*m_clipID);
  if (!after || after->modifiers == clip->modifiers) return false;
  if (!m_coalescing) {
    // The value returned here must be handed back to endUndoCoalescing when the drag ends.
    m_restoreSuppress = m_state->beginUndoCoalescing();
    m_coalescing = true;
  }
  return true;
}

ProgramGizmoLayer::ProgramGizmoLayer(EditorState& state, ProgramGizmoController& controller, const QRectF& fittedRect,
                                     const QString& frameLabel, QWidget* parent)
    : QWidget(parent), m_state(&state), m_controller(controller), m_fittedRect(fittedRect), m_frameLabel(frameLabel) {
  setObjectName(QStringLiteral("editor.programMonitor.gizmo"));
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&state.timelineState(), &TimelineState::selectedClipIDsChanged, this, [this] { update(); });
  connect(&controller, &ProgramGizmoController::draggingChanged, this, [this] { update(); });
}

void ProgramGizmoLayer::setFittedRect(const QRectF& rect) {
  if (rect == m_fittedRect) return;
  m_fittedRect = rect;
  update();
}

void ProgramGizmoLayer::setFrameLabel(const QString& label) {
  if (label == m_frameLabel) return;
  m_frameLabel = label;
  update();
}

std::optional<QUuid> ProgramGizmoLayer::movableClipID() const {
  if (!m_state) return std::nullopt;
  const QSet<QUuid>& selected = m_state->timelineState().selectedClipIDs();
  if (selected.size() != 1) return std::nullopt;
  const QUuid id = *selected.begin();
  // The selection holds just IDs, so the tracks are searched for the clip; a selected ID that no
  // track contains gives none.
  for (const Track& track : m_state->timelineState().timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.id == id) return track.isVisual() ? std::optional(id) : std::nullopt;
    }
  }
  return std::nullopt;
}

QRectF ProgramGizmoLayer::frameLabelRect() const {
  const QFontMetricsF metrics(kFrameLabelRole.font());
  // Ten for the lock symbol and four for the gap; paintEvent shifts the text by the same 14, so
  // the two must change together.
  const double width = 10 + 4 + metrics.horizontalAdvance(m_frameLabel);
  return QRectF(m_fittedRect.left(), m_fittedRect.bottom() + 8, width, 14);
}

void ProgramGizmoLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (movableClipID()) {
    QColor outline = Palette::accent();
    outline.setAlphaF(m_controller.isDragging() ? 1.0 : 0.7);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-wide line, which is centred on its path, inside the
    // picture.
    painter.drawRect(m_fittedRect.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  const QRectF label = frameLabelRect();
  SymbolImage::draw(painter, QStringLiteral("lock"), QRectF(label.left(), label.center().y() - 5, 10, 10),
                    Palette::textTertiary());
  painter.setFont(kFrameLabelRole.font());
  painter.setPen(Palette::textTertiary());
  painter.drawText(label.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_frameLabel);
}

void ProgramGizmoLayer::mousePressEvent(QMouseEvent* event) {
  const std::optional<QUuid> clipID = movableClipID();
  // beginMove stands last because it has effects: it pauses playback and may edit the clip, so the
  // other conditions must hold first. An ignored press goes on to the parent widget.
  if (event->button() != Qt::LeftButton || !clipID || !m_fittedRect.contains(event->position()) || !m_state ||
      !m_controller.beginMove(*m_state, *clipID)) {
    event->ignore();
    return;
  }
  m_pressPoint = event->position();
  event->accept();
}

void ProgramGizmoLayer::mouseMoveEvent(QMouseEvent* event) {
  // The drag can end while the button is still down, for instance through another endMove call, so
  // the press point alone is not enough.
  if (!m_pressPoint || !m_controller.isDragging()) return event->ignore();
  m_controller.moveTo(event->position() - *m_pressPoint, m_fittedRect.size());
}

void ProgramGizmoLayer::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressPoint) return event->ignore();
  // The release position is written before endMove, so the last movement belongs to the same undo
  // step.
  if (m_controller.isDragging()) m_controller.moveTo(event->position() - *m_pressPoint, m_fittedRect.size());
  m_pressPoint.reset();
  m_controller.endMove();
}

}  // namespace vorn
