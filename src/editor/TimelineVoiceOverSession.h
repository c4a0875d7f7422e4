#pragma once

#include "editor/TimelineEditingRecords.h"
#include "media/recording/AudioRecordingEngine.h"
#include "media/recording/VoiceRecorderController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class EditorState;

// The timeline's voice-over recorder of one editor: it records a take at the playhead onto a "Voice Over"
// audio lane and commits it as one audio asset and one clip in a single undo step. The lane a take needs
// is put on the timeline while the take runs without entering the history, and taken away again when the
// take is cancelled or placed, so only the commit is undoable. Main thread only.
class TimelineVoiceOverSession : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, permissionDenied, countingIn, recording, finishing };

  static inline const QString kLaneName = QStringLiteral("Voice Over");
  static constexpr std::chrono::milliseconds kMessageTime{4000};

  explicit TimelineVoiceOverSession(std::unique_ptr<VoiceRecorderController> recorder, QObject* parent = nullptr);
  ~TimelineVoiceOverSession() override;

  void setEditorState(EditorState* editor) { m_editorState = editor; }

  Phase phase() const { return m_phase; }
  VoiceRecorderController& recorder() { return *m_recorder; }
  // Only while idle or refused; a recorder running a take is never swapped.
  void setRecorder(std::unique_ptr<VoiceRecorderController> recorder);
  double recordStartTime() const { return m_recordStartTime; }
  // Whether a start is still under way (counting in, waiting for permission or for the engine).
  bool hasPendingStart() const { return static_cast<bool>(m_startTask); }
  // Counting in, recording or finishing.
  bool isActive() const;

  // From idle or a refused permission: prepares a take at the playhead and starts it; `started` runs once the
  // start has ended, whatever came of it (at once when the call does nothing).
  void beginTake(int countIn, std::function<void()> started = {});
  // While recording: ends the take and commits it; `done` gets the new clip's id, none when nothing was placed.
  void finish(std::function<void(std::optional<QUuid> clipID)> done);
  // Abandons the take, its file and its lane.
  void cancel();

 Q_SIGNALS:
  void phaseChanged();
  void recorderChanged();

 private:
  struct StartTask {
    std::function<void()> started;
  };

  void setPhase(Phase phase);
  // The take on the timeline, which the timeline draws while it runs.
  const std::optional<VoiceOverRecordingIndicator>& recording() const;
  void setRecording(const std::optional<VoiceOverRecordingIndicator>& recording);
  void endStartTask(const std::shared_ptr<StartTask>& task);
  void startFinished(std::uint64_t generation, const std::optional<QString>& takePath);
  void finishFinished(std::uint64_t generation, const std::optional<RecordedAudio>& take,
                      const std::function<void(std::optional<QUuid>)>& done);
  std::optional<QUuid> placeTake(const RecordedAudio& take);
  // The lane the take records onto: the first unlocked "Voice Over" audio lane, else a new one put on the
  // timeline outside the history. None when the timeline takes no lane now.
  std::optional<QUuid> prepareLane();
  void removeProvisionalLane();
  void resetAfterTake();
  void showMessage(const QString& text, bool isError) const;

  Phase m_phase = Phase::idle;
  std::unique_ptr<VoiceRecorderController> m_recorder;
  double m_recordStartTime = 0;
  QPointer<EditorState> m_editorState;
  std::shared_ptr<StartTask> m_startTask;
  // The lane this take added, while it is on the timeline only for the take.
  std::optional<QUuid> m_provisionalLaneID;
  QMetaObject::Connection m_growth;
  std::uint64_t m_generation = 0;
};

}  // namespace vorn
