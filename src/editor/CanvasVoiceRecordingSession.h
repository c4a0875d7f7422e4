#pragma once

#include "media/recording/AudioRecordingEngine.h"
#include "media/recording/VoiceRecorderController.h"
#include "model/WorldGeometry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorn {

class EditorState;

// The canvas voice recorder of one editor: it arms at a canvas point, records one take into the project's
// assets folder through its voice recorder, holds the take for review and places it as one audio asset and
// one audio card in a single undo step. The recorder panel drives it; the editor cancels it when it closes.
// Every asynchronous answer is tied to the generation it started in, so a late answer after a cancel,
// a re-open or a placement only cleans up. Main thread only.
class CanvasVoiceRecordingSession : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, armed, permissionDenied, countingIn, recording, finishing, reviewing };

  static constexpr WorldSize kCardSize{440, 142};
  static constexpr std::chrono::milliseconds kMessageTime{4000};

  explicit CanvasVoiceRecordingSession(std::unique_ptr<VoiceRecorderController> recorder, QObject* parent = nullptr);
  ~CanvasVoiceRecordingSession() override;

  // The owning editor; every operation that needs it does nothing once it is gone.
  void setEditorState(EditorState* editor) { m_editorState = editor; }

  Phase phase() const { return m_phase; }
  VoiceRecorderController& recorder() { return *m_recorder; }
  const VoiceRecorderController& recorder() const { return *m_recorder; }
  const WorldPoint& worldPosition() const { return m_worldPosition; }
  const std::optional<RecordedAudio>& take() const { return m_take; }
  // Counting in, recording or finishing.
  bool isBusy() const;
  // Busy, or holding a take that is not placed yet: no other recording may start.
  bool isOccupied() const { return isBusy() || m_phase == Phase::reviewing; }
  // The held take's length while reviewing, the recorder's running time otherwise.
  double elapsed() const;

  // Arms at the point, ending whatever ran before; false when another recording runs or the project was
  // never saved.
  bool open(const WorldPoint& at);
  // From armed or a refused permission: counts in (whole seconds) and records.
  void start(int countIn);
  // While recording: finishes the take and holds it for review, or re-arms when nothing was captured.
  void stop();
  // While reviewing: throws the take away and re-arms at the same point.
  void retake();
  // While reviewing: the new card's id, or none when nothing was placed (then the take is still held).
  std::optional<QUuid> placeTake();
  // Abandons everything and closes; a held take's file is deleted.
  void cancel();

 Q_SIGNALS:
  void phaseChanged();
  void worldPositionChanged();
  void takeChanged();

 private:
  // Tells the start under way from a later one.
  struct StartTask {};

  void setPhase(Phase phase);
  void setWorldPosition(const WorldPoint& point);
  void setTake(const std::optional<RecordedAudio>& take);
  void cancelStartTask();
  void startFinished(std::uint64_t generation, const std::optional<QString>& takePath);
  void stopFinished(std::uint64_t generation, const std::optional<RecordedAudio>& take);
  void showWarning(const QString& text) const;
  // The bundle's assets folder, created when missing; none (with the toast shown) when it cannot be.
  std::optional<QString> prepareAssetsFolder() const;

  Phase m_phase = Phase::idle;
  std::unique_ptr<VoiceRecorderController> m_recorder;
  WorldPoint m_worldPosition{0, 0};
  std::optional<RecordedAudio> m_take;
  QPointer<EditorState> m_editorState;
  std::shared_ptr<StartTask> m_startTask;
  std::uint64_t m_generation = 0;
};

}  // namespace vorn
