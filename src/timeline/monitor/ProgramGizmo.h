#pragma once

#include "modifiers/visual/TransformModifier.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace vorn {

class EditorState;

// The program monitor's transform gizmo state: the move drag of one timeline clip's picture. A drag pauses
// playback, takes the clip's first transform (switching it on) or appends a new one, and writes every movement
// through the timeline state's modifier edit; the whole drag is one undo step. One controller per workspace.
// Main thread only.
class ProgramGizmoController : public QObject {
  Q_OBJECT

 public:
  static inline const QString kTransformKindID = QStringLiteral("transform.2d");

  ProgramGizmoController(QObject* parent = nullptr);
  // A drag cut short by the controller going away still closes its undo step.
  ~ProgramGizmoController() override;

  bool isDragging() const { return m_clipID.has_value(); }
  const std::optional<QUuid>& draggedClipID() const { return m_clipID; }

  // Starts moving the clip: pauses, makes sure it has an enabled transform and remembers its values. False (and
  // nothing changed) when the clip is gone or the edit is refused.
  bool beginMove(EditorState& state, const QUuid& clipID);
  // The pointer has moved by `translation` points since the drag began, over a picture of `pictureSize` points.
  void moveTo(const QPointF& translation, const QSizeF& pictureSize);
  void endMove();

 Q_SIGNALS:
  void draggingChanged();

 private:
  bool writeTransform(const TransformModifier::TransformValues& values, bool enableOrAppend);

  QPointer<EditorState> m_state;
  std::optional<QUuid> m_clipID;
  TransformModifier::TransformValues m_startValues;
  bool m_coalescing = false;
  bool m_restoreSuppress = false;
};

// The gizmo over the program monitor's picture: the frame label in a monospaced face beside a lock symbol under
// the picture, and, while exactly one clip of a visual track is selected, an outline of the picture that moves
// that clip when dragged. Lies over the whole picture area; `fittedRect` is the picture in its coordinates.
class ProgramGizmoLayer : public QWidget {
  Q_OBJECT

 public:
  ProgramGizmoLayer(EditorState& state, ProgramGizmoController& controller, const QRectF& fittedRect,
                    const QString& frameLabel, QWidget* parent = nullptr);

  const QRectF& fittedRect() const { return m_fittedRect; }
  void setFittedRect(const QRectF& rect);
  const QString& frameLabel() const { return m_frameLabel; }
  void setFrameLabel(const QString& label);
  // The clip a drag on the picture would move: the one selected clip, when it lies on a visual track.
  std::optional<QUuid> movableClipID() const;
  // Where the frame label and its lock symbol are drawn.
  QRectF frameLabelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<EditorState> m_state;
  ProgramGizmoController& m_controller;
  QRectF m_fittedRect;
  QString m_frameLabel;
  std::optional<QPointF> m_pressPoint;
};

}  // namespace vorn
