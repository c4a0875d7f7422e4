#pragma once

#include "app/DismissalScheduler.h"
#include "app/QuitUploadPromptModel.h"
#include "app/VornAppDelegate.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class ProjectSyncEngineRegistry;

// Answers the request to quit. The answer is always "later" at first; the real one follows through
// `reply`. With nothing uploading it goes straight to the final flush; while cloud projects upload it
// publishes a question as `stage`, which the window shows as the quit-while-uploading dialog: the user
// quits anyway, waits for the uploads (polled every 0.2 s, without a time limit; the application then
// quits by itself) or cancels. Before every positive answer the edit leases are given back without
// waiting and the open project's pending save gets up to 5 s; each request is answered exactly once.
// One per process, main thread only.
class QuitUploadCoordinator : public QObject {
  Q_OBJECT
 public:
  using Upload = QuitUploadPromptModel::Upload;
  // The open project's pending save, if there is one to wait for.
  using FlushPendingSaves = std::function<std::optional<QFuture<void>>()>;
  // true lets the application terminate; false keeps it running.
  using Reply = std::function<void(bool terminate)>;

  struct Stage {
    enum class Kind { confirm, finishing };
    Kind kind = Kind::confirm;
    // The question, while confirming.
    QuitUploadPromptModel prompt;

    static Stage confirm(QuitUploadPromptModel prompt) { return {Kind::confirm, std::move(prompt)}; }
    static Stage finishing() { return {Kind::finishing, {}}; }
    friend bool operator==(const Stage&, const Stage&) = default;
  };

  static constexpr double kFlushDeadlineSeconds = 5.0;
  static constexpr double kDrainPollSeconds = 0.2;

  QuitUploadCoordinator(ProjectSyncEngineRegistry* registry, FlushPendingSaves flushPendingSaves, Reply reply,
                        std::unique_ptr<DismissalScheduler> scheduler = makeBootClockDismissalScheduler(),
                        QObject* parent = nullptr);
  ~QuitUploadCoordinator() override;

  const std::optional<Stage>& stage() const { return m_stage; }
  const QList<Upload>& uploads() const { return m_uploads; }
  bool isDeciding() const { return m_isDeciding; }
  bool hasReplied() const { return m_hasReplied; }
  bool isDraining() const { return m_drainTask != nullptr; }

  // The delegate's termination guard. A request while another is being decided changes nothing.
  VornAppDelegate::TerminateReply handleTerminateRequest();
  // The dialog's buttons and its dismissal.
  void finishUploading();
  void quitAnyway();
  void cancelQuit();

  // For a quit that never asked (a termination signal): flushes and waits at most the deadline with
  // the event loop running. Does nothing when a decision already flushed.
  void flushBeforeExit(std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

 Q_SIGNALS:
  void stageChanged();
  void uploadsChanged();

 private:
  QList<Upload> currentUploads() const;
  void setStage(std::optional<Stage> stage);
  void setUploads(QList<Upload> uploads);
  void drainStep();
  void stopDraining();
  void finish(bool terminate);
  void sendReply(bool terminate);

  ProjectSyncEngineRegistry* m_registry;
  FlushPendingSaves m_flushPendingSaves;
  Reply m_reply;
  std::unique_ptr<DismissalScheduler> m_scheduler;
  std::optional<Stage> m_stage;
  QList<Upload> m_uploads;
  bool m_hasReplied = false;
  bool m_isDeciding = false;
  bool m_hasFlushed = false;
  // Tells the answers of one request from a late end of an earlier one.
  std::uint64_t m_request = 0;
  std::unique_ptr<DismissalCountdown> m_finishTask;
  std::unique_ptr<DismissalCountdown> m_drainTask;
  std::unique_ptr<DismissalCountdown> m_deadlineTask;
};

}  // namespace vorn
