/*
 * Works out whether a project fits the account's cloud storage, shows the answer in a modal and
 * starts the upload once confirmed. Service signals, the finished measurement and the loading and
 * committing flags lead to refresh(), which recomputes the projection, rebuilds the shell only
 * when its variant changes, and then updates the widgets in place. Measuring and moving are static
 * coroutines holding their own copies and guarded pointers, so neither needs the dialog to survive
 * a suspension. A move reports its result first, then refreshes the service, then reloads the
 * project list.
 */
#include "cloud/views/MoveToCloudDialog.h"

#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/PoolTask.h"
#include "cloud/ProjectListState.h"
#include "cloud/views/CloudViewPieces.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "platform/ByteCountText.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SharedFlight.h"
#include "storage/ProjectDocumentIO.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonRole;

const VornTypography::Role& moveLabelFont() { return VornTypography::system11; }
const VornTypography::Role& moveValueFont() { return VornTypography::system11Medium; }

// Adds without signed overflow, which would be undefined behaviour: a sum past the 64-bit maximum
// stays at the maximum, so a huge project still counts as over the limit instead of wrapping to a
// negative size that fits.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  return sum;
}

// The footer row spans the card, so the flexible space after "Manage storage" can set it apart from the others.
class MoveFooterRow final : public QWidget {
 public:
  // Widens the natural hint to the parent's width less its layout margins: in a parent 400 wide
  // with margins of 20 on both sides the row asks for 360. Without this the row could stay as
  // narrow as its buttons and the stretch would have nothing to fill. Without a parent the natural
  // hint stands.
  QSize sizeHint() const override {
    QSize hint = QWidget::sizeHint();
    if (parentWidget()) {
      const QMargins margins = parentWidget()->layout() ? parentWidget()->layout()->contentsMargins() : QMargins();
      hint.setWidth(std::max(hint.width(), parentWidget()->width() - margins.left() - margins.right()));
    }
    return hint;
  }
};

// The stretch pushes the value to the right edge. The returned layout has no parent yet, so the
// caller must add it to another layout.
QHBoxLayout* labelledRow(const QString& label, QLabel* value, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(cloudViewLine(label, moveLabelFont(), Palette::textSecondary(), parent));
  row->addStretch(1);
  row->addWidget(value);
  return row;
}

}  // namespace

// Negative inputs count as 0, and a held figure larger than the usage leaves 0 rather than a
// negative remainder. With 80 used, 20 of them held for this project, and a size of 50, the result
// is 60 + 50 = 110.
std::int64_t StorageProjection::projectedUsage(std::int64_t accountBytesUsed, std::int64_t projectSizeBytes,
                                               std::int64_t heldForProject) {
  // What the account already holds for this project is replaced by the upload, not added to.
  const std::int64_t others = std::max<std::int64_t>(0, accountBytesUsed - std::max<std::int64_t>(0, heldForProject));
  return saturatingAdd(others, std::max<std::int64_t>(0, projectSizeBytes));
}

// No limit gives no projection, which callers treat as "not over". Filling the plan exactly still
// fits: a projection of 100 against a limit of 100 is fits, while 110 is over with an excess of
// 10. A limit below 1 is over even when the projection is 0, and a negative one is stored as 0.
std::optional<StorageProjection> StorageProjection::make(std::optional<std::int64_t> storageLimitBytes,
                                                         std::int64_t accountBytesUsed, std::int64_t projectSizeBytes,
                                                         std::int64_t heldForProject) {
  if (!storageLimitBytes) return std::nullopt;
  StorageProjection projection;
  projection.projectedBytes = projectedUsage(accountBytesUsed, projectSizeBytes, heldForProject);
  projection.limit = std::max<std::int64_t>(0, *storageLimitBytes);
  if (*storageLimitBytes >= 1 && projection.projectedBytes <= projection.limit) {
    projection.kind = Kind::fits;
  } else {
    projection.kind = Kind::over;
    projection.excess = std::max<std::int64_t>(0, projection.projectedBytes - projection.limit);
  }
  return projection;
}

// Touches no dialog state, so the default measurement can run it on a pool thread.
std::int64_t MoveToCloudDialog::measureBundle(const QString& bundlePath) {
  try {
    return CloudProjectsService::uploadSizeBytes(
        ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath));
  } catch (...) {
    // An unreadable project measures nothing; the move itself reports why it cannot go.
    return 0;
  }
}

// m_service is initialised from m_options, not from the moved-from parameter, which relies on
// m_options being declared first in the class.
MoveToCloudDialog::MoveToCloudDialog(MoveToCloudDialogOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_service(m_options.cloudProjects) {
  assertMainThread();
  VornFoundation::setAccessibility(this, QStringLiteral("move-to-cloud-dialog"), QStringLiteral("Move to Cloud"));
  if (!m_options.measureProject) {
    m_options.measureProject = [](ProjectStub stub) -> QCoro::Task<std::int64_t> {
      // The path is taken out before the hop to the pool, so the worker holds only its own string.
      // Dereferencing url is valid because the constructor starts a measurement only for a stub
      // that has one.
      const QString path = stub.url->toLocalFile();
      QCoro::Task<std::int64_t> measuring = runOnPool<std::int64_t>([path] { return measureBundle(path); });
      co_return co_await measuring;
    };
  }
  if (!m_options.schedule) {
    m_options.schedule = [](std::chrono::milliseconds delay, std::function<void()> action) {
      // The application object is the timer's context, not the dialog, so the action still runs if
      // the dialog is destroyed during the delay.
      QTimer::singleShot(delay, QCoreApplication::instance(), std::move(action));
    };
  }
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  if (m_service) {
    // A change of limit, usage or remote projects can each turn a fitting move into one that is
    // over, or back, so all three lead to a full refresh.
    connect(m_service, &CloudProjectsService::storageLimitBytesChanged, this, &MoveToCloudDialog::refresh);
    connect(m_service, &CloudProjectsService::accountBytesUsedChanged, this, &MoveToCloudDialog::refresh);
    connect(m_service, &CloudProjectsService::remoteProjectsChanged, this, &MoveToCloudDialog::refresh);
  }
  // Builds the first shell before the measurement starts, so the dialog has content and shows
  // "Measuring…" while the bundle is read.
  refresh();
  if (!m_options.stub.url) {
    setProjectSize(0);
  } else {
    measure(QPointer<MoveToCloudDialog>(this), m_options.measureProject, m_options.stub);
  }
}

MoveToCloudDialog::~MoveToCloudDialog() = default;

// Static, with its arguments taken by value, because the dialog may be gone when the co_await
// resumes. The copies live in the coroutine frame and the QPointer turns null with the dialog.
QCoro::Task<void> MoveToCloudDialog::measure(QPointer<MoveToCloudDialog> self,
                                             std::function<QCoro::Task<std::int64_t>(ProjectStub)> measureProject,
                                             ProjectStub stub) {
  QCoro::Task<std::int64_t> measuring = measureProject(std::move(stub));
  const std::int64_t bytes = co_await measuring;
  // A dialog closed meanwhile drops the figure.
  if (self) self->setProjectSize(bytes);
}

// The widgets are updated before the signal goes out, so a listener finds the dialog already
// showing the new size.
void MoveToCloudDialog::setProjectSize(std::int64_t bytes) {
  m_projectSizeBytes = bytes;
  refresh();
  Q_EMIT projectSizeBytesChanged();
}

// Matches by project id. The result is 0 when the service is gone or the account has no entry for
// this project, which makes the whole upload count as new.
std::int64_t MoveToCloudDialog::heldForProject() const {
  if (!m_service) return 0;
  for (const CloudProjectDTO& project : m_service->remoteProjects()) {
    if (project.id == m_options.stub.id) return project.bytesUsed;
  }
  return 0;
}

// Until the size is measured it counts as 0, so the dialog can already be over at that point if
// the account's other projects alone exceed the limit.
std::optional<StorageProjection> MoveToCloudDialog::projection() const {
  if (!m_service) return std::nullopt;
  return StorageProjection::make(m_service->storageLimitBytes(), m_service->accountBytesUsed(),
                                 m_projectSizeBytes.value_or(0), heldForProject());
}

// An unknown limit is not equal to 0, so it keeps the move variant, only without a meter.
bool MoveToCloudDialog::showsNoStorageVariant() const {
  return m_service && m_service->storageLimitBytes() == std::optional<std::int64_t>(0);
}

void MoveToCloudDialog::setPlansLoading(bool loading) {
  if (m_options.isPlansLoading == loading) return;
  m_options.isPlansLoading = loading;
  refresh();
}

// The key is compared first because a rebuild replaces the very widgets that the later steps write
// to. With a limit of 100 and a project of 30, usage rising from 60 to 80 moves the projection
// from 90 to 110, flips `over` and rebuilds; a rise from 60 to 65 only changes texts and meter.
void MoveToCloudDialog::refresh() {
  const std::optional<StorageProjection> current = projection();
  const ShellKey key{showsNoStorageVariant(), current && current->isOver()};
  if (!m_shellKey || *m_shellKey != key) buildShell(key);
  if (m_viewPlans) {
    VornFoundation::ActionButtonOptions plans = m_viewPlans->options();
    plans.isLoading = m_options.isPlansLoading;
    m_viewPlans->setOptions(std::move(plans));
  }
  if (!key.noStorage) updateMoveContent();
}

void MoveToCloudDialog::buildShell(const ShellKey& key) {
  if (m_shell) {
    // Taken out of the tree at once, so nothing finds the old buttons; deleted once its own events are done.
    m_shell->hide();
    m_shell->setParent(nullptr);
    m_shell->deleteLater();
  }
  m_shellKey = key;
  // These point into the shell just discarded. Each variant sets only the ones it creates, and
  // refresh() and updateMoveContent() rely on null to tell that a widget does not exist in the
  // current variant.
  m_sizeText = m_afterText = m_warningText = nullptr;
  m_meter = nullptr;
  m_warning = nullptr;
  m_cancel = m_confirm = m_viewPlans = nullptr;
  // Button and backdrop handlers capture this guarded pointer or copies of the callbacks, never a
  // bare `this`.
  QPointer<MoveToCloudDialog> self(this);
  const QString name = m_options.stub.name;
  const std::function<void()> onDismiss = m_options.onDismiss;
  auto dismiss = [onDismiss] {
    if (onDismiss) onDismiss();
  };

  auto* footer = new MoveFooterRow;
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  footerLayout->setSpacing(8);
  VornFoundation::Surface::ModalShellOptions shell;
  shell.dismissOnBackdropTap = true;
  shell.maxWidth = 400;
  QWidget* content = nullptr;

  if (key.noStorage) {
    shell.title = QStringLiteral("Your plan reports no cloud storage");
    shell.subtitle = quotedProjectName(name) +
                     QStringLiteral(" stays exactly where it is on this computer and keeps opening, editing, and "
                                    "exporting normally. Cloud storage keeps a copy on the server so a project "
                                    "survives this machine.");
    shell.onDismiss = dismiss;
    footerLayout->addStretch(1);
    footerLayout->addWidget(cloudViewButton(QStringLiteral("Not now"), ActionButtonRole::ghost, std::nullopt,
                                            QStringLiteral("move-to-cloud-not-now-button"), dismiss));
    // The minimum width is applied afterwards through options(), since cloudViewButton() takes no
    // width. refresh() later changes isLoading the same way and so keeps the 120.
    m_viewPlans = cloudViewButton(QStringLiteral("View plans"), ActionButtonRole::primary, std::nullopt,
                                  QStringLiteral("move-to-cloud-view-plans-button"),
                                  [dismiss, onOpenPlans = m_options.onOpenPlans] {
                                    dismiss();
                                    if (onOpenPlans) onOpenPlans();
                                  });
    VornFoundation::ActionButtonOptions plans = m_viewPlans->options();
    plans.minimumWidth = 120;
    m_viewPlans->setOptions(std::move(plans));
    footerLayout->addWidget(m_viewPlans);
  } else {
    shell.title = QStringLiteral("Move ") + quotedProjectName(name) + QStringLiteral(" to cloud?");
    shell.subtitle = key.over ? QStringLiteral("Its bundle uploads in the background. You can keep editing while it "
                                               "runs.")
                              : QStringLiteral("Its bundle uploads in the background. You can keep editing while it "
                                               "runs, and the first push is the only slow one.");
    // No dismissal from the backdrop once a move is starting.
    shell.onDismiss = [self, dismiss] {
      if (self && !self->m_isCommitting) dismiss();
    };

    content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The texts start empty; refresh() calls updateMoveContent() right after this build and fills
    // them in.
    m_sizeText = cloudViewLine(QString(), moveValueFont(), Palette::textPrimary(), content);
    m_sizeText->setObjectName(QStringLiteral("move-to-cloud-project-size"));
    column->addLayout(labelledRow(QStringLiteral("This project"), m_sizeText, content));
    m_meter = new QuotaMeterBar({}, content);
    m_meter->setObjectName(QStringLiteral("move-to-cloud-meter"));
    column->addWidget(m_meter);
    m_afterText = cloudViewLine(QString(), moveValueFont(), Palette::textPrimary(), content);
    m_afterText->setObjectName(QStringLiteral("move-to-cloud-after-upload"));
    column->addLayout(labelledRow(QStringLiteral("Cloud storage after upload"), m_afterText, content));
    m_warningText = cloudViewText(QString(), moveLabelFont(), Palette::textSecondary());
    m_warningText->setObjectName(QStringLiteral("move-to-cloud-warning-text"));
    m_warning = cloudViewWarningRow(m_warningText, content);
    m_warning->setObjectName(QStringLiteral("move-to-cloud-warning"));
    column->addWidget(m_warning);

    // This button exists only when the move is over the limit, which is why `over` is part of the
    // shell key and not just a visibility switch.
    if (key.over) {
      footerLayout->addWidget(cloudViewButton(QStringLiteral("Manage storage"), ActionButtonRole::text, std::nullopt,
                                              QStringLiteral("move-to-cloud-manage-storage-button"),
                                              [dismiss, onManageStorage = m_options.onManageStorage] {
                                                dismiss();
                                                if (onManageStorage) onManageStorage();
                                              }));
      footerLayout->addSpacing(8);
    }
    footerLayout->addStretch(1);
    // Uses the plain dismiss without the committing check, because updateMoveContent() disables
    // this button while a move is starting.
    m_cancel = cloudViewButton(QStringLiteral("Cancel"), ActionButtonRole::ghost, std::nullopt,
                               QStringLiteral("move-to-cloud-cancel-button"), dismiss);
    footerLayout->addWidget(m_cancel);
    m_confirm = cloudViewButton(QStringLiteral("Move to Cloud"), ActionButtonRole::primary, std::nullopt,
                                QStringLiteral("move-to-cloud-confirm-button"), [self] {
                                  if (self) self->confirm();
                                });
    footerLayout->addWidget(m_confirm);
  }
  m_shell = new VornFoundation::Surface::ModalShell(std::move(shell), content, footer, this);
  m_shell->show();
}

void MoveToCloudDialog::updateMoveContent() {
  // Null when the no-storage variant is shown.
  if (!m_sizeText) return;
  const std::optional<StorageProjection> current = projection();
  const bool over = current && current->isOver();
  // A missing size means the measurement is still running, whereas a measured 0 is shown as a byte
  // count.
  m_sizeText->setText(m_projectSizeBytes ? byteCountText(*m_projectSizeBytes) : QStringLiteral("Measuring\u2026"));

  m_meter->setVisible(current.has_value());
  if (current) {
    const double limit = double(current->limit);
    // A projection exists only while m_service is alive, so it is dereferenced here without a
    // check. With 60 used, 10 held, a size of 30 and a limit of 100, the segments are 0.5 and 0.3,
    // matching a projection of 80. The limit test below avoids dividing by zero.
    const std::int64_t others = StorageProjection::projectedUsage(m_service->accountBytesUsed(), 0, heldForProject());
    // The meter shows the usage the projection starts from, so its two segments add up to the after-upload figure.
    m_meter->setOptions({current->limit >= 1 ? double(others) / limit : 0.0,
                         current->limit >= 1 ? double(m_projectSizeBytes.value_or(0)) / limit : 0.0, over});
  }

  // Without a limit the figure is still computed, and shown without the " of …" part.
  const std::int64_t projected =
      current ? current->projectedBytes
              : StorageProjection::projectedUsage(m_service ? m_service->accountBytesUsed() : 0,
                                                  m_projectSizeBytes.value_or(0), heldForProject());
  QString after = byteCountText(projected);
  if (current) after += QStringLiteral(" of ") + byteCountText(current->limit);
  m_afterText->setText(after);
  setCloudViewTextColor(m_afterText, over ? Palette::warning() : Palette::textPrimary());

  m_warning->setVisible(over);
  if (over) {
    m_warningText->setText(byteCountText(current->excess) +
                           QStringLiteral(" over your plan's storage. Free space by making a cloud project local, or "
                                          "move to a larger plan."));
  }

  // Options are read, changed and written back whole, so the fields not named here keep their
  // values. This also restores the committing state on buttons that a rebuild has just created.
  VornFoundation::ActionButtonOptions cancel = m_cancel->options();
  cancel.isEnabled = !m_isCommitting;
  m_cancel->setOptions(std::move(cancel));
  VornFoundation::ActionButtonOptions confirm = m_confirm->options();
  confirm.title = m_isCommitting ? QStringLiteral("Starting\u2026") : QStringLiteral("Move to Cloud");
  confirm.isEnabled = !m_isCommitting && !over;
  confirm.isLoading = m_isCommitting;
  confirm.minimumWidth = m_isCommitting ? 120 : 0;
  m_confirm->setOptions(std::move(confirm));
}

// Repeats the checks behind the button's enabled state, because it is public and can be called
// directly. Nothing resets m_isCommitting afterwards, so one dialog starts at most one move.
void MoveToCloudDialog::confirm() {
  assertMainThread();
  const std::optional<StorageProjection> current = projection();
  if (m_isCommitting || (current && current->isOver()) || showsNoStorageVariant()) return;
  m_isCommitting = true;
  refresh();
  // Must come before runMove(): that coroutine can fail without suspending, for instance when the
  // service is gone, and clearing afterwards would erase the failure it had just recorded.
  if (m_options.listState) m_options.listState->clearCloudPushFailure(m_options.stub.id);
  runMove(m_service, QPointer<ProjectListState>(m_options.listState), m_options.stub, m_options.onFinished);
  // The dialog closes a moment after confirming, whether the move has finished or not.
  m_options.schedule(kDismissDelay, [onDismiss = m_options.onDismiss] {
    if (onDismiss) onDismiss();
  });
}

// Static and fed with copies, since it normally outlasts the dialog. Service and list are guarded
// pointers that are tested again after a suspension, as either may have been destroyed meanwhile.
QCoro::Task<void> MoveToCloudDialog::runMove(QPointer<CloudProjectsService> service,
                                             QPointer<ProjectListState> listState, ProjectStub stub,
                                             std::function<void(MoveToCloudOutcome)> onFinished) {
  // Holds either a thrown error or the missing-service error, so both take the same path below,
  // outside the catch block, where co_await would not be allowed.
  std::exception_ptr failure;
  if (service) {
    try {
      QCoro::Task<void> moving = service->moveToCloud(stub);
      co_await moving;
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    failure = std::make_exception_ptr(CloudProjectsServiceError::bundleUnavailable());
  }
  if (!failure) {
    // The list's failure mark is settled before onFinished runs, here and in the failure branch,
    // so the callback sees it up to date.
    if (listState) listState->clearCloudPushFailure(stub.id);
    if (onFinished) onFinished(MoveToCloudOutcome::succeeded());
  } else {
    logNonFatal(logLibrary(), QStringLiteral("Move to Cloud failed for ") + stub.name, describeError(failure));
    if (listState) listState->recordCloudPushFailure(stub.id);
    bool endedBySignOut = false;
    try {
      // An exception_ptr cannot be inspected directly, so it is rethrown to reach the error's
      // kind. Errors of another type leave endedBySignOut false.
      std::rethrow_exception(failure);
    } catch (const CloudProjectsServiceError& error) {
      endedBySignOut = error.kind() == CloudProjectsServiceError::Kind::endedBySignOut;
    } catch (...) {
    }
    if (onFinished)
      onFinished(MoveToCloudOutcome::failed(CloudProjectsService::moveFailureMessage(failure), endedBySignOut));
  }
  // Runs after success and failure alike, and finishes before the list reload begins.
  if (service) {
    QCoro::Task<bool> refreshing = service->refresh();
    co_await refreshing;
  }
  if (listState) {
    // Bridges the callback-style reload to co_await. The callback shares ownership of the flight,
    // so finish() has a live object whenever it is called.
    const auto reloaded = std::make_shared<SharedFlight>();
    listState->reload([reloaded] { reloaded->finish(); });
    SharedFlightAwaiter waiting{reloaded};
    co_await waiting;
  }
}

// Keeps the dialog covering its parent. The comparison ignores a former parent, whose filter stays
// installed after a reparent, and the event is passed on rather than consumed.
bool MoveToCloudDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// Qt sends ParentChange after the switch, so parentWidget() is already the new parent. The
// constructor does the same for the first parent, because this override is not reached while the
// QWidget base is being built.
bool MoveToCloudDialog::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange && parentWidget()) {
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
  }
  return QWidget::event(event);
}

}  // namespace vorn
