// The cloud dialogs of the project list and the shell: the download failure dialog with each set of offers, the
// cloud storage panel in each limit situation (with reservations and a scrolling list), the move-to-cloud dialog
// fitting, over the plan, without a limit, while measuring, while starting and for a plan without storage, the
// quota meter, and the delete-from-cloud and replace-cloud-copy confirmations.
#include "DesignGallery.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/views/CloudDownloadFailureDialog.h"
#include "cloud/views/CloudStoragePanel.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/tokens/Palette.h"
#include "platform/SharedFlight.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/ReplaceCloudCopyConfirmationModal.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace vorn {
namespace {

// The 64-bit type matters once the constant is multiplied: 11 * kCloudGalleryGB is 11,000,000,000,
// far beyond a 32-bit integer.
constexpr qint64 kCloudGalleryGB = 1000LL * 1000 * 1000;

// A window's worth of dimmed list behind a modal.
class CloudGalleryWindow final : public QWidget {
 public:
  // The fixed size keeps the picture the same whatever the modal inside asks for, so each caller
  // must choose a size with room for its modal.
  CloudGalleryWindow(const QString& name, QSize size) {
    setObjectName(name);
    setFixedSize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::background());
    // Rows start 52 pixels apart, at 24, 76 and so on up to 388 for the last. A window 320 high
    // therefore shows six rows, the sixth starting at 284 and cut at the bottom edge, and the rest
    // fall outside. The lighter bar grows by 20 per row, from 80 to 220, like names of different
    // lengths.
    for (int row = 0; row < 8; ++row) {
      painter.fillRect(QRectF(20, 24 + row * 52, width() - 40, 38), Palette::surfaceRaised());
      painter.fillRect(QRectF(32, 36 + row * 52, 80 + row * 20, 14), Palette::surfaceHighlight());
    }
  }
};

// n fills the last digit of the id, so it must stay between 0 and 9: a second digit would make the
// final group too long, and ids would no longer be distinct. Projects in one list need different
// n.
CloudProjectDTO galleryCloudProject(int n, const char* name, qint64 bytes, bool uploaded = true) {
  CloudProjectDTO dto;
  dto.id = QUuid::fromString(QStringLiteral("c10d0000-0000-4000-8000-00000000000%1").arg(n));
  dto.name = QString::fromUtf8(name);
  dto.bytesUsed = bytes;
  // The "a" before the digit keeps revision ids apart from project ids with the same n. Without an
  // upload the revision stays unset, which is how a reservation looks.
  if (uploaded) dto.headRevisionId = QUuid::fromString(QStringLiteral("c10d0000-0000-4000-8000-0000000000a%1").arg(n));
  return dto;
}

std::function<QWidget*()> failureDialog(ProjectDownloadFailure failure) {
  return [failure]() -> QWidget* {
    auto* window = new CloudGalleryWindow(QStringLiteral("cloud-download-failure-modal"), QSize(560, 320));
    CloudDownloadFailureDialogOptions options;
    options.projectName = QStringLiteral("Harbour at dusk");
    // The result is dereferenced directly, so failure has to be a kind for which make returns a
    // copy.
    options.copy = *CloudDownloadFailureDialog::Copy::make(failure, options.projectName);
    // Handlers are set only where the copy offers the action, so texts and available actions
    // agree. They do nothing, as the picture needs only their presence.
    if (options.copy.offersRetry) options.onRetry = [] {};
    if (options.copy.offersRemoveFromCloud) options.onRemoveFromCloud = [] {};
    options.onDismiss = [] {};
    // The window is passed along and the pointer is not kept, so from here on the dialog is
    // reached and released through the window.
    new CloudDownloadFailureDialog(std::move(options), window);
    return window;
  };
}

// The limit has three meanings: empty is no limit, 0 is a plan without storage, and a positive
// number is the quota in bytes. The used figure is passed separately and isn't computed from the
// projects, so a caller who wants them to agree must add them up.
std::function<QWidget*()> storagePanel(QList<CloudProjectDTO> projects, qint64 used, std::optional<qint64> limit) {
  return [projects, used, limit]() -> QWidget* {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("cloud-storage-panel-content"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(20, 20, 20, 20);
    CloudStoragePanelOptions options;
    options.remoteProjects = projects;
    options.accountBytesUsed = used;
    options.storageLimitBytes = limit;
    options.onDeleteFromCloud = [](const CloudProjectDTO&) {};
    options.onViewPlans = [] {};
    options.onDismiss = [] {};
    layout->addWidget(new CloudStoragePanel(std::move(options), host));
    // Runs after the panel is in the layout, because the host takes its size from its content.
    host->adjustSize();
    return host;
  };
}

// What a move dialog picture shows: the account, the measured size (none: still measuring) and whether the user
// has just confirmed.
struct MoveGalleryScript {
  QList<CloudProjectDTO> account;
  // Empty means no limit, while 0 stands for a plan without storage; the two give different
  // pictures and must not be merged.
  std::optional<qint64> limit;
  std::optional<qint64> size;
  bool confirmed = false;
  bool plansLoading = false;
};

std::function<QWidget*()> moveDialog(MoveGalleryScript script) {
  return [script]() -> QWidget* {
    auto* window = new CloudGalleryWindow(QStringLiteral("move-to-cloud-dialog"), QSize(600, 420));
    // Shared, because the folder must outlast this function: the journal path points into it. The
    // closure given to afterChildren below keeps it alive.
    auto folder = std::make_shared<QTemporaryDir>();
    // Starts with all exchanges unavailable and then replaces only the listing, which answers at
    // once with the scripted account.
    CloudProjectsService::Exchanges exchanges = CloudProjectsService::Exchanges::unavailable();
    exchanges.list = [account = script.account]() -> QCoro::Task<QList<CloudProjectDTO>> { co_return account; };
    auto* service = new CloudProjectsService(
        exchanges, CloudLinkageRepairJournal(folder->filePath(QStringLiteral("journal.json"))), window);
    // The limit is set and the listing requested before the dialog is created, so the dialog
    // starts on a service that already has its script.
    service->setStorageLimitBytes(script.limit);
    service->refresh();
    // A measurement or a move that never ends on its own: released with the picture.
    auto held = std::make_shared<SharedFlight>();
    MoveToCloudDialogOptions options;
    options.stub.id = QUuid::fromString(QStringLiteral("c10d0000-0000-4000-8000-000000000001"));
    options.stub.name = QStringLiteral("Harbour at dusk");
    // No project is written at this path. The size comes from measureProject below, so the script
    // decides it and not the disk.
    options.stub.url = QUrl::fromLocalFile(folder->filePath(QStringLiteral("Harbour.vornproj")));
    options.cloudProjects = service;
    options.isPlansLoading = script.plansLoading;
    options.onDismiss = [] {};
    options.onOpenPlans = [] {};
    options.onManageStorage = [] {};
    options.onFinished = [](MoveToCloudOutcome) {};
    // With a size it returns immediately. Without one it waits on the held flight, which keeps the
    // dialog in its measuring state; the 0 after the wait is only there to complete the coroutine.
    // The awaiter is a local of the coroutine, and nothing after the wait reads a capture.
    options.measureProject = [size = script.size, held](ProjectStub) -> QCoro::Task<std::int64_t> {
      if (!size) {
        SharedFlightAwaiter waiting{held};
        co_await waiting;
        co_return 0;
      }
      co_return *size;
    };
    // Drops the callback, so no delayed step can change the dialog while its picture is taken.
    options.schedule = [](std::chrono::milliseconds, std::function<void()>) {};
    auto* dialog = new MoveToCloudDialog(std::move(options), window);
    // The move itself fails at once (the gallery has no cloud); the picture is of the moment after confirming.
    if (script.confirmed) dialog->confirm();
    // Finishing the flight lets a waiting measurement end instead of staying suspended. The
    // closure also owns a share of folder, so the temporary directory isn't removed before the
    // closure is released.
    DesignGallery::afterChildren(window, [held, folder] { held->finish(); });
    return window;
  };
}

QWidget* quotaMeters() {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("quota-meter-bar"));
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);
  // The flag is true exactly where the two fractions add up to more than 1: 0.45 + 0.2 is 0.65 and
  // fits, 0.7 + 0.5 is 1.2, the third is over by its first value alone, and the last is an empty
  // bar.
  for (QuotaMeterBarOptions options : {QuotaMeterBarOptions{0.45, 0.2, false}, QuotaMeterBarOptions{0.7, 0.5, true},
                                       QuotaMeterBarOptions{1.2, 0.3, true}, QuotaMeterBarOptions{0, 0, false}}) {
    auto* bar = new QuotaMeterBar(options, host);
    bar->setFixedWidth(280);
    layout->addWidget(bar);
  }
  host->adjustSize();
  return host;
}

// An empty bytes value is an unknown size and differs from 0, which is a known size of nothing;
// the entries below use both.
std::function<QWidget*()> deleteConfirmation(DeleteFromCloudConfirmationOptions::Subject subject, bool local,
                                             std::optional<std::int64_t> bytes) {
  return [subject, local, bytes]() -> QWidget* {
    auto* window = new CloudGalleryWindow(QStringLiteral("delete-from-cloud-confirmation-modal"), QSize(520, 300));
    new DeleteFromCloudConfirmationModal({QStringLiteral("Harbour at dusk"), subject, local, bytes, [] {}, [] {}},
                                         window);
    return window;
  };
}

QWidget* replaceConfirmation() {
  auto* window = new CloudGalleryWindow(QStringLiteral("replace-cloud-copy-confirmation-modal"), QSize(520, 280));
  ProjectStub project;
  project.name = QStringLiteral("Harbour at dusk");
  new ReplaceCloudCopyConfirmationModal({project, [] {}, [] {}}, window);
  return window;
}

// The entries leave their last member empty, since these builders already return widgets of a
// fixed or adjusted size.
void addCloudDialogs(QList<DesignGallery::Entry>& list) {
  using Failure = ProjectDownloadFailure;
  const QString failure = QStringLiteral("CloudDownloadFailureDialog");
  list.append({failure, QStringLiteral("retry-disk-space"),
               failureDialog(Failure::insufficientDiskSpace(4200000000LL, 1300000000LL)), {}});
  list.append({failure, QStringLiteral("retry-bundle-busy"),
               failureDialog(Failure::bundleBusy(QUrl::fromLocalFile(QStringLiteral("/p/Harbour.vornproj")))),
               {}});
  list.append({failure, QStringLiteral("remove-no-cloud-copy"),
               failureDialog(Failure::of(Failure::Kind::noCloudCopy)), {}});
  list.append({failure, QStringLiteral("close-only-newer-version"),
               failureDialog(Failure::documentUnreadable(4)), {}});

  const QString panel = QStringLiteral("CloudStoragePanel");
  // The sizes are 3, 1 and 1.5 GB, which add up to the 5,500,000,000 bytes passed as used below.
  // The second is a reservation and has a name long enough to test the row's width.
  const QList<CloudProjectDTO> projects = {
      galleryCloudProject(1, "Harbour at dusk", 3 * kCloudGalleryGB),
      galleryCloudProject(2, "Interview selects, second day, wide and close cameras with room tone", kCloudGalleryGB,
                          false),
      galleryCloudProject(3, "Dunes", 1500000000LL)};
  list.append({panel, QStringLiteral("no-limit-empty"), storagePanel({}, 0, std::nullopt), {}});
  list.append({panel, QStringLiteral("no-limit-projects"), storagePanel(projects, 5500000000LL, std::nullopt), {}});
  list.append({panel, QStringLiteral("no-storage-empty"), storagePanel({}, 0, 0), {}});
  list.append({panel, QStringLiteral("no-storage-projects"), storagePanel(projects, 5500000000LL, 0), {}});
  list.append(
      {panel, QStringLiteral("under-limit"), storagePanel(projects, 5500000000LL, 10 * kCloudGalleryGB), {}});
  list.append({panel, QStringLiteral("under-limit-empty"), storagePanel({}, 0, 10 * kCloudGalleryGB), {}});
  // Only the used figure is raised, to 11 of 10 GB; the listed projects still add up to 5.5 GB.
  list.append({panel, QStringLiteral("over-quota"),
               storagePanel(projects, 11 * kCloudGalleryGB, 10 * kCloudGalleryGB), {}});
  QList<CloudProjectDTO> many;
  // Sizes fall from 3.6 GB for n = 1 to 0.4 GB for n = 9 and add up to 18 GB, the used figure
  // below. The fourth is a reservation. Nine is also the most galleryCloudProject can number with
  // one digit.
  for (int n = 1; n <= 9; ++n)
    many.append(galleryCloudProject(n, "Weekly recap", (10 - n) * 400000000LL, n != 4));
  list.append({panel, QStringLiteral("many-projects-scrolling"), storagePanel(many, 18 * kCloudGalleryGB,
                                                                               50 * kCloudGalleryGB),
               {}});

  const QString move = QStringLiteral("MoveToCloudDialog");
  // Against a limit of 10 GB and a project of 3 GB, seven gives exactly 10 and is the edge case
  // that still fits, while nine gives 12 and goes over. Both use id 5, so the project being moved,
  // with id 1, isn't in the account yet.
  const QList<CloudProjectDTO> seven = {galleryCloudProject(5, "Dunes", 7 * kCloudGalleryGB)};
  const QList<CloudProjectDTO> nine = {galleryCloudProject(5, "Dunes", 9 * kCloudGalleryGB)};
  list.append({move, QStringLiteral("fits"), moveDialog({seven, 10 * kCloudGalleryGB, 3 * kCloudGalleryGB}), {}});
  list.append({move, QStringLiteral("over-plan"), moveDialog({nine, 10 * kCloudGalleryGB, 3 * kCloudGalleryGB}), {}});
  list.append({move, QStringLiteral("measuring"), moveDialog({seven, 10 * kCloudGalleryGB, std::nullopt}), {}});
  list.append({move, QStringLiteral("no-limit"), moveDialog({seven, std::nullopt, 3 * kCloudGalleryGB}), {}});
  // The fourth value confirms the dialog straight after it is built. The project is 2 GB here, so
  // 7 + 2 leaves room and the move can start.
  list.append({move, QStringLiteral("starting"),
               moveDialog({seven, 10 * kCloudGalleryGB, 2 * kCloudGalleryGB, true}), {}});
  list.append({move, QStringLiteral("no-storage"), moveDialog({seven, 0, 3 * kCloudGalleryGB}), {}});
  // The members are filled by position, so confirmed has to be written out as false to reach
  // plansLoading.
  list.append({move, QStringLiteral("no-storage-plans-loading"),
               moveDialog({seven, 0, 3 * kCloudGalleryGB, false, true}), {}});

  list.append({QStringLiteral("QuotaMeterBar"), QStringLiteral("states"), &quotaMeters, {}});

  using Subject = DeleteFromCloudConfirmationOptions::Subject;
  const QString confirm = QStringLiteral("DeleteFromCloudConfirmationModal");
  list.append({confirm, QStringLiteral("remove-local"), deleteConfirmation(Subject::cloudCopy, true, 1200000000LL),
               {}});
  list.append({confirm, QStringLiteral("delete-cloud-only"), deleteConfirmation(Subject::cloudCopy, false,
                                                                                 std::nullopt),
               {}});
  list.append({confirm, QStringLiteral("free-reservation-local"),
               deleteConfirmation(Subject::strandedReservation, true, 800000000LL), {}});
  // Passes a size of 0, unlike the cloud-only deletion above, which has no size at all.
  list.append({confirm, QStringLiteral("free-reservation-cloud-only"),
               deleteConfirmation(Subject::strandedReservation, false, 0), {}});
  list.append({QStringLiteral("ReplaceCloudCopyConfirmationModal"), QStringLiteral("standard"), &replaceConfirmation,
               {}});
}

// The builders run later than this initialiser: filling the list only stores functions, so no
// widget is needed at registration.
const bool cloudDialogsRegistered = DesignGallery::addSection(QStringLiteral("66-cloud-dialogs"), &addCloudDialogs);

}  // namespace
}  // namespace vorn
