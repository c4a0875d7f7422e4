#pragma once

// The session's header needs its editor's class complete wherever it is compiled.
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"

#include "design/foundation/EasedValue.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace vorn {

class CanvasState;

// Marks, over the canvas, the card-sized spot where the recorder will place its audio card: a dashed blue outline
// while armed or reviewing, a solid red one while a take is counted in, recorded or finished. It follows the
// canvas viewport, fades and scales in and out as the session opens and closes, and takes no mouse input.
class CanvasRecorderPlaceholderOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMarkerWidth = 440;
  static constexpr double kMarkerHeight = 142;

  CanvasRecorderPlaceholderOverlay(CanvasVoiceRecordingSession* session, CanvasState* canvasState,
                                   QWidget* parent = nullptr);

  // Where the marker sits in the overlay at the current viewport, before any entrance scale.
  QRectF markerRect() const;
  // 0 hidden, 1 fully shown; eases over the slide duration as the session opens and closes, and in from 0 when
  // the overlay first comes on screen over an open session.
  double presence() const;
  // "Counting in", "Recording", "Finishing" or "Waiting".
  static QString accessibilityValue(CanvasVoiceRecordingSession::Phase phase);
  static QString caption(CanvasVoiceRecordingSession::Phase phase);
  static bool isCapturing(CanvasVoiceRecordingSession::Phase phase);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void phaseChanged();

  QPointer<CanvasVoiceRecordingSession> m_session;
  QPointer<CanvasState> m_canvasState;
  CanvasVoiceRecordingSession::Phase m_shownPhase = CanvasVoiceRecordingSession::Phase::idle;
  VornFoundation::EasedValue* m_presence = nullptr;
};

}  // namespace vorn
