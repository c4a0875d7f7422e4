#pragma once

#include "cloud/MoveToCloudOutcome.h"
#include "storage/ProjectStub.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace vorn {

class CloudProjectsService;
class ProjectListState;
class QuotaMeterBar;

namespace VornFoundation {
class ActionButton;
namespace Surface {
class ModalShell;
}
}  // namespace VornFoundation

// The move dialog's judgement of an upload against the plan: it fits within the limit, or it is over by `excess`
// (always over when the plan holds no storage). Absent when the plan reports no limit.
struct StorageProjection {
  enum class Kind { fits, over };
  Kind kind = Kind::fits;
  std::int64_t limit = 0;   // never below 0
  std::int64_t excess = 0;  // over only; never below 0
  // The account's bytes once the project is uploaded.
  std::int64_t projectedBytes = 0;

  bool isOver() const { return kind == Kind::over; }
  friend bool operator==(const StorageProjection&, const StorageProjection&) = default;

  // The account's usage without the bytes it already holds for this project (a reservation whose upload never
  // finished, or an earlier copy, which the move reuses), plus the project's size.
  static std::int64_t projectedUsage(std::int64_t accountBytesUsed, std::int64_t projectSizeBytes,
                                     std::int64_t heldForProject);
  static std::optional<StorageProjection> make(std::optional<std::int64_t> storageLimitBytes,
                                               std::int64_t accountBytesUsed, std::int64_t projectSizeBytes,
                                               std::int64_t heldForProject);
};

// Fields of a MoveToCloudDialog, in order.
struct MoveToCloudDialogOptions {
  // The project to move; its id, name and bundle folder are used.
  ProjectStub stub;
  // Observed for the limit, the usage and the account's projects; performs the move. Must outlive the dialog.
  CloudProjectsService* cloudProjects = nullptr;
  // The project list's model when the list opened the dialog: its push failures are recorded and it reloads.
  ProjectListState* listState = nullptr;
  bool isPlansLoading = false;
  std::function<void()> onDismiss;
  std::function<void()> onOpenPlans;
  std::function<void()> onManageStorage;
  // The result of the started move, exactly once.
  std::function<void(MoveToCloudOutcome)> onFinished;

  // Measures the bytes the project uploads; by default reads the bundle off the main thread (0 without a bundle or
  // for a project that cannot be read).
  std::function<QCoro::Task<std::int64_t>(ProjectStub)> measureProject;
  // Runs `action` after `delay`, whatever becomes of the dialog; a single-shot timer by default.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> action)> schedule;
};

// The modal that confirms moving one local project to the cloud. It measures what the project will upload,
// projects the account's storage after the upload against the plan and shows both with a quota meter; a move that
// would not fit is refused with a way to manage storage, and a plan without cloud storage gets a short explanation
// with a way to the plans instead. Confirming starts the move, which runs on after the dialog, and asks to close
// 0.22 s later. Fills its parent; named "move-to-cloud-dialog". Main thread.
class MoveToCloudDialog : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDismissDelay{220};

  MoveToCloudDialog(MoveToCloudDialogOptions options, QWidget* parent);
  ~MoveToCloudDialog() override;

  // The measured upload size; none while measuring.
  std::optional<std::int64_t> projectSizeBytes() const { return m_projectSizeBytes; }
  bool isCommitting() const { return m_isCommitting; }
  // Recomputed from the service's current values on every call.
  std::optional<StorageProjection> projection() const;
  // The plan holds no cloud storage at all (a limit of exactly 0).
  bool showsNoStorageVariant() const;

  void setPlansLoading(bool loading);
  // The confirm button's action: starts the move once, unless it would not fit.
  void confirm();

  // The default measurement: the upload size of the project in `bundlePath`, 0 when it cannot be read. Blocking.
  static std::int64_t measureBundle(const QString& bundlePath);

  VornFoundation::Surface::ModalShell* shell() const { return m_shell; }

 Q_SIGNALS:
  void projectSizeBytesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct ShellKey {
    bool noStorage = false;
    bool over = false;
    friend bool operator==(const ShellKey&, const ShellKey&) = default;
  };
  static QCoro::Task<void> measure(QPointer<MoveToCloudDialog> self,
                                   std::function<QCoro::Task<std::int64_t>(ProjectStub)> measureProject,
                                   ProjectStub stub);
  static QCoro::Task<void> runMove(QPointer<CloudProjectsService> service, QPointer<ProjectListState> listState,
                                   ProjectStub stub, std::function<void(MoveToCloudOutcome)> onFinished);
  std::int64_t heldForProject() const;
  void setProjectSize(std::int64_t bytes);
  void refresh();
  void buildShell(const ShellKey& key);
  void updateMoveContent();

  MoveToCloudDialogOptions m_options;
  QPointer<CloudProjectsService> m_service;
  std::optional<std::int64_t> m_projectSizeBytes;
  bool m_isCommitting = false;
  std::optional<ShellKey> m_shellKey;
  VornFoundation::Surface::ModalShell* m_shell = nullptr;
  QLabel* m_sizeText = nullptr;
  QuotaMeterBar* m_meter = nullptr;
  QLabel* m_afterText = nullptr;
  QWidget* m_warning = nullptr;
  QLabel* m_warningText = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
  VornFoundation::ActionButton* m_confirm = nullptr;
  VornFoundation::ActionButton* m_viewPlans = nullptr;
};

}  // namespace vorn
