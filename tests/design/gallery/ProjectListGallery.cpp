// The project list standalone: its cards, its rows, a search that matches nothing, the empty state, the
// confirmation before a project goes to the Trash, and the account's cloud projects merged in with their badges.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "projects/ProjectListHost.h"
#include "projects/ProjectListView.h"

#include <QCoreApplication>

namespace vorn {
namespace {

// Shows the project list with local projects and with cloud projects merged in. The plain entries
// build a state from fixed stubs and hand it to a view, while the cloud entry adds a fake host
// that reports an account, its cloud projects and one running download. Ids are computed from
// names, which is how the cloud copy of a project and its local stub come to share an id. Each
// view is shown off screen before its picture is taken, and the delete confirmation is requested
// after that.
ProjectStub galleryListProject(const QString& name, Project::ProjectTone tone) {
  ProjectStub stub;
  stub.id = QUuid::createUuidV5(QUuid(), name);
  stub.name = name;
  stub.lastOpened = QStringLiteral("MAR 05");
  stub.resolution = {1920, 1080};
  stub.tone = tone;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(name));
  // Depends on the id and the URL, so it comes after both are set.
  stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
  return stub;
}

QWidget* galleryProjectList(bool withProjects, ProjectListState::ViewMode mode, const QString& search) {
  QList<ProjectStub> projects;
  // When false the list stays empty, which gives the "empty" entry.
  if (withProjects) {
    projects = {galleryListProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak),
                galleryListProject(QStringLiteral("Rough Cut"), Project::ProjectTone::ember),
                galleryListProject(QStringLiteral("Trailer"), Project::ProjectTone::grove)};
  }
  auto* state = new ProjectListState(ProjectListState::Actions{}, nullptr, projects);
  state->setViewMode(mode);
  ProjectListView::Options options;
  // Drops its callback, so no cover is ever delivered and the pictures do not depend on loading.
  options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  auto* view = new ProjectListView(state, std::move(options));
  // Gives the state an owner, so it is deleted together with the view.
  state->setParent(view);
  view->setSearchText(search);
  view->setMinimumSize(720, 640);
  return view;
}

// The account's side of the cloud entry: a project only in the cloud, one downloading, and the cloud copy of the
// local "Harbour at Dusk", which is linked to it.
class GalleryCloudListHost final : public ProjectListHost {
 public:
  explicit GalleryCloudListHost(QObject* parent) : ProjectListHost(parent) {}
  // Having a user id makes the host report a signed-in account.
  std::optional<QString> currentUserID() const override { return QStringLiteral("usr_gallery"); }
  bool canSubmitFeedback() const override { return false; }
  bool showNewProjectSheet() const override { return false; }
  void setShowNewProjectSheet(bool) override {}
  bool feedbackRequested() const override { return false; }
  void setFeedbackRequested(bool) override {}
  bool isEntryRevealed() const override { return true; }
  void openProject(const ProjectStub&) override {}
  void openLibrary() override {}
  void presentOpenPanel() override {}
  void presentNewProjectForm() override {}
  void presentFeedbackForm() override {}
  void refreshCloudProjects(std::function<void()> done) override {
    // Completes before returning, so a caller waiting for the refresh is not left hanging; an
    // empty callback is skipped because calling it would throw.
    if (done) done();
  }
  // True for a single id, the one that also has an entry in downloadProgress. Both use
  // downloadingID(), so the flag and the progress value cannot drift apart.
  bool isDownloading(const QUuid& id) const override { return id == downloadingID(); }
  void downloadProject(const ProjectStub&, DownloadDone) override {}
  void cancelDownload(const QUuid&) override {}
  QList<CloudProjectDTO> cloudProjects() const override {
    // The first row takes its id from galleryListProject, so it equals the id of the local
    // "Harbour at Dusk". The other two match no local project and exist just in the cloud.
    return {
        cloudRow(galleryListProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak).id,
                 QStringLiteral("Harbour at Dusk")),
        cloudRow(QUuid::createUuidV5(QUuid(), QStringLiteral("Festival Teaser")), QStringLiteral("Festival Teaser")),
        cloudRow(downloadingID(), QStringLiteral("Interview B-Roll"))};
  }
  CloudBadgeInputs cloudBadgeInputs() const override {
    CloudBadgeInputs inputs;
    // 50 GiB, or 53,687,091,200 bytes. The operand is widened first because the shift would
    // overflow a 32-bit int.
    inputs.storageLimitBytes = qint64(50) << 30;
    // Progress is a fraction, so 0.4 stands for 40 percent.
    inputs.downloadProgress.insert(downloadingID(), 0.4);
    return inputs;
  }

 private:
  // Computed from the name on each call, so it gives the same id every time without being stored.
  static QUuid downloadingID() { return QUuid::createUuidV5(QUuid(), QStringLiteral("Interview B-Roll")); }
  static CloudProjectDTO cloudRow(const QUuid& id, const QString& name) {
    CloudProjectDTO row;
    row.id = id;
    row.name = name;
    // 1 << 20 is 1,048,576 bytes, one MiB, far below the storage limit above.
    row.bytesUsed = 1 << 20;
    // Uses the row's id as namespace, so rows get different revisions. galleryCloudProjectList
    // derives the linked project's revision by the same formula, and the two must stay alike for
    // local and cloud to agree.
    row.headRevisionId = QUuid::createUuidV5(id, QStringLiteral("head"));
    row.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
    row.resolution = QStringLiteral("1920x1080");
    return row;
  }
};

QWidget* galleryCloudProjectList() {
  ProjectStub linked = galleryListProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak);
  // Ties the local stub to the cloud row with the same id and names the row's head revision, so
  // the local copy is level with the cloud. "Rough Cut" below gets no linkage and stays purely
  // local.
  linked.cloudLinkage = CloudLinkage{linked.id, QUuid::createUuidV5(linked.id, QStringLiteral("head")), std::nullopt};
  const QList<ProjectStub> local{linked, galleryListProject(QStringLiteral("Rough Cut"), Project::ProjectTone::ember)};
  // A list with a host starts its state, which seeds and lists: here nothing to seed and the same two bundles.
  ProjectListState::Actions actions;
  // Each action calls done before it returns, so the start-up chain can run through without a disk
  // or a thread. An action that never called done would leave its caller waiting.
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  // Captures the list by value, since the action may be called after this function has returned.
  // It repeats the projects the state was built with, so listing changes nothing.
  actions.listProjects = [local](ProjectListState::Listed done) { done(local); };
  auto* state = new ProjectListState(std::move(actions), nullptr, local);
  ProjectListView::Options options;
  options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  // The host is a child of the state, and the state becomes a child of the view below, so deleting
  // the view frees all three.
  options.host = new GalleryCloudListHost(state);
  auto* view = new ProjectListView(state, std::move(options));
  state->setParent(view);
  view->setMinimumSize(720, 640);
  return view;
}

// A list is a window's picture: shown off screen, so its layouts settle and its results are built for the region
// that is shown, as on screen.
void settleProjectList(QWidget* view) {
  // Set ahead of show() so that no window appears on the desktop while Qt still treats the view as
  // visible.
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->show();
  QCoreApplication::sendPostedEvents();
}

void addProjectList(QList<DesignGallery::Entry>& entries) {
  using Mode = ProjectListState::ViewMode;
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("grid"),
                  [] { return galleryProjectList(true, Mode::grid, {}); }, &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("list"),
                  [] { return galleryProjectList(true, Mode::list, {}); }, &settleProjectList});
  // The padded search word occurs in none of the three names, with or without its spaces.
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("no-match"),
                  [] { return galleryProjectList(true, Mode::grid, QStringLiteral(" zebra ")); }, &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("empty"),
                  [] { return galleryProjectList(false, Mode::grid, {}); }, &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("with-cloud"), &galleryCloudProjectList,
                  &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("delete-confirmation"),
                  [] { return galleryProjectList(true, Mode::grid, {}); },
                  [](QWidget* view) {
                    // The confirmation is requested on a list that is already shown and laid out,
                    // so settling comes first.
                    settleProjectList(view);
                    // The cast is unchecked and holds because this entry's factory returns a
                    // ProjectListView; changing the factory means changing this too.
                    auto* list = static_cast<ProjectListView*>(view);
                    // Index 1 needs at least two projects in the state; galleryProjectList(true,
                    // ...) supplies three.
                    list->requestDelete(list->listState()->projects().at(1));
                    QCoreApplication::sendPostedEvents();
                  }});
}

// The initialiser does the registering; the stored bool merely gives it a place to run.
const bool projectListRegistered = DesignGallery::addSection(QStringLiteral("66-project-list"), &addProjectList);

}  // namespace
}  // namespace vorn
