// The cloud sync details overlay in every situation of an open project (synced with room and full, changes
// pending, uploading, offline, retrying with its countdown, over quota, signed out, paused, each failure, moving to
// the cloud, read-only), the toolbar's cloud glyph in each of its looks, and the detach and fork banners (wide and
// cut short).
#include "DesignGallery.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "cloud/views/CloudSyncOverlay.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "design/tokens/Palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn {
namespace {

// Declared as a 64-bit value so that products such as 12 * kSyncGalleryGB don't overflow.
constexpr std::int64_t kSyncGalleryGB = 1000LL * 1000 * 1000;
// All times in these pictures are offsets from this moment, so texts such as a countdown come out
// the same on every run. It must stay above the registration at the end: constants in one file are
// initialised in order, and the entries read this one as they are made.
const QDateTime kSyncGalleryNow(QDate(2026, 12, 18), QTime(15, 4), Qt::UTC);

// The overlay's popup surface, as the portal draws it.
class CloudSyncGallerySurface final : public QWidget {
 public:
  explicit CloudSyncGallerySurface(const QString& name) { setObjectName(name); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Palette::border());
    painter.setBrush(Palette::surface());
    // The half-pixel inset centres the one-pixel border on whole pixels, so it is drawn sharp and
    // isn't clipped. A surface 100 wide gets its outline from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// Serves one value fixed at construction and never replaces it, so a view on this source stays in
// a single state.
class CloudSyncGallerySource final : public CloudSyncPresentationSource {
 public:
  CloudSyncGallerySource(CloudSyncPresentation value, QObject* parent)
      : CloudSyncPresentationSource(parent), m_value(std::move(value)) {}
  CloudSyncPresentation presentation() const override { return m_value; }

 private:
  CloudSyncPresentation m_value;
};

// The common starting point for the overlay pictures: a 2 GB project in an account using 6 of 10
// GB, synced and pushed at 14:57, seven minutes before the fixed time. Callers change only what
// their situation needs, so a new default here shows up in all overlay entries.
CloudSyncPresentation galleryPresentation(std::optional<SyncState> state) {
  CloudSyncPresentation p;
  p.state = std::move(state);
  p.projectBytesUsed = 2 * kSyncGalleryGB;
  p.accountBytesUsed = 6 * kSyncGalleryGB;
  p.storageLimitBytes = 10 * kSyncGalleryGB;
  p.lastSyncedAt = kSyncGalleryNow.addSecs(-7 * 60);
  p.lastPushedFromHereAt = kSyncGalleryNow.addSecs(-7 * 60);
  return p;
}

std::function<QWidget*()> overlay(CloudSyncPresentation presentation) {
  return [presentation]() -> QWidget* {
    auto* surface = new CloudSyncGallerySurface(QStringLiteral("editor.cloud-overlay"));
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    // The overlay gets the state from the same presentation, so the two arguments can't disagree,
    // and a clock that returns the fixed time. It has no parent until addWidget places it under
    // the surface.
    layout->addWidget(new CloudSyncOverlay(presentation, presentation.state, [] { return kSyncGalleryNow; }));
    surface->adjustSize();
    return surface;
  };
}

// The adjustment runs while the entry is being made, not when the picture is built. The builder
// then holds the finished copy, so building it twice gives the same overlay.
std::function<QWidget*()> overlayIn(std::optional<SyncState> state,
                                    std::function<void(CloudSyncPresentation&)> adjust = {}) {
  CloudSyncPresentation p = galleryPresentation(std::move(state));
  // The default is an empty function, and calling that would throw.
  if (adjust) adjust(p);
  return overlay(p);
}

QWidget* glyphRow() {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("editor.toolbar.cloud"));
  // Filling the background and setting the Window colour work together: without the fill, the
  // colour would not be painted behind the glyphs.
  host->setAutoFillBackground(true);
  QPalette palette = host->palette();
  palette.setColor(QPalette::Window, Palette::backgroundDeep());
  host->setPalette(palette);
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(12, 11, 12, 11);
  layout->setSpacing(6);
  // Starts from a default presentation and not from galleryPresentation, so a glyph depends only
  // on the three values given. The arguments are the state, the upload fraction and the move
  // fraction, in that order.
  const auto add = [host, layout](std::optional<SyncState> state, std::optional<double> upload,
                                  std::optional<double> move) {
    CloudSyncPresentation p;
    p.state = std::move(state);
    p.uploadFraction = upload;
    p.pendingMoveFraction = move;
    // The source is a child of host, so it lives as long as the view that reads it.
    layout->addWidget(new CloudSyncStatusView(new CloudSyncGallerySource(p, host), {}, host));
  };
  add(std::nullopt, {}, {});
  // Has no sync state, like the glyph before; the move fraction alone makes the difference.
  add(std::nullopt, {}, 0.35);
  add(SyncState::syncing, 0.7, {});
  add(SyncState::idle, {}, {});
  add(SyncState::offlinePending, {}, {});
  add(SyncState::retrying, {}, {});
  add(SyncState::overQuota, {}, {});
  add(SyncState::pausedByUser, {}, {});
  add(SyncState::failed(SyncFailure::diverged()), {}, {});
  // Another account's project, read-only here: the read-only banner's Save a Copy.
  CloudSyncPresentation copyOnly;
  // Built by hand because add has no argument for this flag.
  copyOnly.offersOnlyACopy = true;
  layout->addWidget(new CloudSyncStatusView(new CloudSyncGallerySource(copyOnly, host), {}, host));
  host->adjustSize();
  return host;
}

// The banner across a window `width` wide, as the editor's shell lays it out.
std::function<QWidget*()> banner(bool fork, int width) {
  return [fork, width]() -> QWidget* {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // A fork notice takes two callbacks and a detach notice one, so the fork banner has one more
    // action to fit into its width.
    CloudNoticeBanner* shown =
        fork ? new CloudNoticeBanner(
                   CloudForkNotice::separateCopy(
                       QStringLiteral("Harbour at dusk (conflicted copy)"),
                       QUuid::fromString(QStringLiteral("f0f0f0f0-0000-4000-8000-000000000001"))),
                   [] {}, [] {}, host)
             : new CloudNoticeBanner(
                   CloudDetachNotice::removedElsewhere(QStringLiteral("Harbour at dusk")), [] {}, host);
    layout->addWidget(shown);
    // The host takes over the banner's own object name, so the two kinds of banner give
    // differently named pictures.
    host->setObjectName(shown->objectName());
    // The height comes from the banner's hint and doesn't depend on width, so a narrow host gives
    // the text less room without growing taller.
    host->setFixedSize(width, shown->sizeHint().height());
    return host;
  };
}

void addCloudSync(QList<DesignGallery::Entry>& list) {
  const QString control = QStringLiteral("CloudSyncOverlay");
  list.append({control, QStringLiteral("synced"), overlayIn(SyncState::idle), {}});
  // Removing the limit leaves the 6 GB of account use in place, so the overlay has a used figure
  // but nothing to measure it against.
  list.append({control,
               QStringLiteral("synced-without-limit"),
               overlayIn(SyncState::idle, [](CloudSyncPresentation& p) { p.storageLimitBytes.reset(); }),
               {}});
  list.append({control,
               QStringLiteral("changes-pending"),
               overlayIn(SyncState::idle, [](CloudSyncPresentation& p) { p.hasPendingChanges = true; }),
               {}});
  list.append({control,
               QStringLiteral("uploading"),
               overlayIn(SyncState::syncing,
                         [](CloudSyncPresentation& p) {
                           // The three figures have to agree: 480,000,000 of 1,200,000,000 bytes
                           // is 0.4.
                           p.uploadFraction = 0.4;
                           p.uploadedBytes = 480000000;
                           p.totalUploadBytes = 1200000000;
                         }),
               {}});
  // The same state as the entry above but with no fraction or byte counts, which is the stage
  // before an upload has figures to show.
  list.append({control, QStringLiteral("uploading-preparing"), overlayIn(SyncState::syncing), {}});
  list.append({control, QStringLiteral("offline"), overlayIn(SyncState::offlinePending), {}});
  list.append({control,
               QStringLiteral("retrying"),
               overlayIn(SyncState::retrying,
                         [](CloudSyncPresentation& p) {
                           p.retryAttempt = 3;
                           // 95 seconds after the fixed time is 15:05:35, so the countdown spans
                           // more than a minute and stands still.
                           p.nextRetryAt = kSyncGalleryNow.addSecs(95);
                           p.pendingUploadBytes = 35000000;
                         }),
               {}});
  // Raises only the account's use to 12 of 10 GB; the project itself stays at 2 GB.
  list.append(
      {control,
       QStringLiteral("over-quota"),
       overlayIn(SyncState::overQuota, [](CloudSyncPresentation& p) { p.accountBytesUsed = 12 * kSyncGalleryGB; }),
       {}});
  list.append({control, QStringLiteral("signed-out"), overlayIn(SyncState::signedOut), {}});
  list.append({control,
               QStringLiteral("paused"),
               overlayIn(SyncState::pausedByUser, [](CloudSyncPresentation& p) { p.pendingUploadBytes = 820000000; }),
               {}});
  list.append({control,
               QStringLiteral("missing-file"),
               overlayIn(SyncState::failed(SyncFailure::missingFile(QStringLiteral("media/Harbour wide.mov")))),
               {}});
  list.append({control,
               QStringLiteral("forked"),
               overlayIn(SyncState::failed(SyncFailure::conflictForked(
                   QUuid::fromString(QStringLiteral("f0f0f0f0-0000-4000-8000-000000000001")),
                   QStringLiteral("Harbour at dusk (conflicted copy)")))),
               {}});
  list.append({control,
               QStringLiteral("server-failure"),
               overlayIn(SyncState::failed(SyncFailure::server(QStringLiteral("E503")))),
               {}});
  list.append({control, QStringLiteral("diverged"), overlayIn(SyncState::failed(SyncFailure::diverged())), {}});
  list.append({control, QStringLiteral("too-large"), overlayIn(SyncState::failed(SyncFailure::tooLarge())), {}});
  // An empty state with a move fraction is a project that isn't synced yet but is on its way to
  // the cloud.
  list.append({control,
               QStringLiteral("moving-to-cloud"),
               overlayIn(std::nullopt, [](CloudSyncPresentation& p) { p.pendingMoveFraction = 0.42; }),
               {}});
  list.append({control,
               QStringLiteral("read-only"),
               overlayIn(SyncState::idle,
                         [](CloudSyncPresentation& p) {
                           // The state stays idle, so it is the holder alone that makes this
                           // overlay read-only.
                           p.readOnlyHolder = LeaseHolder{QStringLiteral("device-2"), QStringLiteral("Edit Bay"), {}};
                         }),
               {}});
  list.append({control,
               QStringLiteral("read-only-unpushed"),
               overlayIn(SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_LEASE_HELD"))),
                         [](CloudSyncPresentation& p) {
                           p.readOnlyHolder = LeaseHolder{QStringLiteral("device-2"), QStringLiteral("Edit Bay"), {}};
                           p.hasPendingChanges = true;
                           // Here the two times part: the last sync is 8 seconds old, at 15:03:52,
                           // while the last push from this device is 40 minutes old, at 14:24.
                           // Together with the pending changes this shows a copy that still
                           // receives but can't send.
                           p.lastSyncedAt = kSyncGalleryNow.addSecs(-8);
                           p.lastPushedFromHereAt = kSyncGalleryNow.addSecs(-40 * 60);
                         }),
               {}});
  list.append({QStringLiteral("CloudSyncStatusView"), QStringLiteral("states"), &glyphRow, {}});
  // The width is the only difference between a wide and a narrow entry, so each pair shows the
  // same notice with and without enough room.
  list.append({QStringLiteral("CloudNoticeBanner"), QStringLiteral("detached"), banner(false, 1100), {}});
  list.append({QStringLiteral("CloudNoticeBanner"), QStringLiteral("detached-narrow"), banner(false, 420), {}});
  list.append({QStringLiteral("CloudNoticeBanner"), QStringLiteral("forked"), banner(true, 1100), {}});
  list.append({QStringLiteral("CloudNoticeBanner"), QStringLiteral("forked-narrow"), banner(true, 520), {}});
}

// Comes last in the file, after the constants its function reads, and its value isn't used again
// here.
const bool cloudSyncRegistered = DesignGallery::addSection(QStringLiteral("67-cloud-sync"), &addCloudSync);

}  // namespace
}  // namespace vorn
