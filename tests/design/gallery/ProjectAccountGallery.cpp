// The project list's account parts: the account strip in its three layouts and its storage states, the account
// button and the plan prompt, the launcher over the entry canvas for a free and a paid account, and the
// confirmation before a project leaves the cloud.
#include "DesignGallery.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectListHost.h"
#include "projects/ProjectListView.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace vorn {
namespace {

QWidget* accountGalleryFrame(QWidget* content, int width) {
  auto* frame = new QWidget;
  // Pictured under the name of what it frames.
  frame->setObjectName(content->objectName());
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, QColor(0x1c, 0x1a, 0x19));
  frame->setPalette(palette);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(content);
  frame->setFixedWidth(width);
  return frame;
}

AccountColumnModel galleryCredits(bool loading) {
  return ProjectAccountText::creditsColumn(QStringLiteral("1,200"), QStringLiteral("Renews Apr 1"), loading, {});
}

QWidget* galleryStrip(std::optional<AccountColumnModel> credits, std::optional<AccountColumnModel> storage,
                      int width) {
  return accountGalleryFrame(new ProjectAccountRow(std::move(credits), std::move(storage)), width);
}

UserDTO galleryAccountUser() {
  UserDTO user;
  user.id = QStringLiteral("usr_gallery");
  user.email = QStringLiteral("ada@example.com");
  user.displayName = QStringLiteral("Ada Lovelace");
  UserTierDTO tier;
  tier.key = QStringLiteral("pro");
  tier.displayName = QStringLiteral("Pro");
  user.tier = tier;
  return user;
}

QWidget* galleryTrigger(bool signedIn) {
  ProjectAccountSummaryHeader::Inputs inputs;
  if (signedIn) inputs.currentUser = galleryAccountUser();
  inputs.isAccountPopoverPresented = VornFoundation::Binding<bool>::stored(false);
  auto* header = new ProjectAccountSummaryHeader(std::move(inputs), [] { return 0.0; });
  auto* frame = accountGalleryFrame(header, 280);
  return frame;
}

// An account as the launcher reads it, with the projects of the gallery's other launchers.
class GalleryAccountHost final : public ProjectListHost {
 public:
  GalleryAccountHost(ProjectListAccount account, QObject* parent) : ProjectListHost(parent), m_account(account) {}
  std::optional<QString> currentUserID() const override { return QStringLiteral("usr_gallery"); }
  bool canSubmitFeedback() const override { return true; }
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
    if (done) done();
  }
  bool isDownloading(const QUuid&) const override { return false; }
  void downloadProject(const ProjectStub&, DownloadDone) override {}
  void cancelDownload(const QUuid&) override {}
  ProjectListAccount account() const override { return m_account; }
  double effectsIntensity() const override { return 0; }

 private:
  ProjectListAccount m_account;
};

ProjectStub accountGalleryProject(const QString& name, Project::ProjectTone tone) {
  ProjectStub stub;
  stub.id = QUuid::createUuidV5(QUuid(), name);
  stub.name = name;
  stub.lastOpened = QStringLiteral("MAR 05");
  stub.resolution = {1920, 1080};
  stub.tone = tone;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(name));
  stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
  return stub;
}

QWidget* galleryAccountLauncher(bool paid) {
  const QList<ProjectStub> projects = {
      accountGalleryProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak),
      accountGalleryProject(QStringLiteral("Rough Cut"), Project::ProjectTone::ember),
      accountGalleryProject(QStringLiteral("Trailer"), Project::ProjectTone::grove)};
  ProjectListState::Actions actions;
  actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
  actions.listProjects = [projects](ProjectListState::Listed done) { done(projects); };
  auto* state = new ProjectListState(std::move(actions), nullptr, projects);
  ProjectListAccount account;
  account.user = galleryAccountUser();
  account.hasPaidPlan = paid;
  account.creditBalanceText = paid ? std::optional<QString>(QStringLiteral("1,200")) : std::nullopt;
  account.cloudProjectCount = paid ? 4 : 0;
  account.cloudBytesUsed = paid ? 3'400'000'000 : 0;
  account.storageLimitBytes = paid ? std::optional<std::int64_t>(50'000'000'000) : std::optional<std::int64_t>(0);
  if (!paid) account.user->tier->displayName = QStringLiteral("Free");
  ProjectListView::Options options;
  options.presentation = ProjectListPresentation::entryCanvas;
  options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  options.host = new GalleryAccountHost(account, state);
  auto* view = new ProjectListView(state, std::move(options));
  state->setParent(view);
  auto* container = new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, view);
  container->setObjectName(QStringLiteral("project-launcher-entry-canvas"));
  container->setMinimumSize(1200, 860);
  container->resize(1200, 860);
  return container;
}

void settleAccountGallery(QWidget* widget) {
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

void addProjectAccount(QList<DesignGallery::Entry>& entries) {
  const auto storage = [](std::int64_t projects, std::int64_t used, std::optional<std::int64_t> limit) {
    return ProjectAccountText::storageColumn(projects, used, limit, {}, {});
  };
  const std::int64_t gb = 1'000'000'000;
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("side-by-side"),
                  [=] { return galleryStrip(galleryCredits(false), storage(4, 3 * gb, 50 * gb), 980); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("symbols-only"),
                  [=] { return galleryStrip(galleryCredits(false), storage(4, 3 * gb, 50 * gb), 600); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("stacked"),
                  [=] { return galleryStrip(galleryCredits(false), storage(4, 3 * gb, 50 * gb), 380); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("credits-loading-plans"),
                  [=] { return galleryStrip(galleryCredits(true), storage(1, 0, std::nullopt), 980); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("storage-full"),
                  [=] { return galleryStrip(std::nullopt, storage(6, 52 * gb, 50 * gb), 520); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-row"), QStringLiteral("no-storage-still-held"),
                  [=] { return galleryStrip(std::nullopt, storage(2, 1'500'000, 0), 640); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-settings-button"), QStringLiteral("signed-in"),
                  [] { return galleryTrigger(true); }, &settleAccountGallery});
  entries.append({QStringLiteral("project-account-settings-button"), QStringLiteral("signed-out"),
                  [] { return galleryTrigger(false); }, &settleAccountGallery});
  entries.append({QStringLiteral("project-account-choose-plan-button"), QStringLiteral("idle"),
                  [] { return accountGalleryFrame(new ProjectGetPlanCTA(false, {}, [] { return 0.0; }), 700); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-account-choose-plan-button"), QStringLiteral("loading"),
                  [] { return accountGalleryFrame(new ProjectGetPlanCTA(true, {}, [] { return 0.0; }), 700); },
                  &settleAccountGallery});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("account-free"),
                  [] { return galleryAccountLauncher(false); }, &settleAccountGallery});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("account-paid"),
                  [] { return galleryAccountLauncher(true); }, &settleAccountGallery});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("delete-from-cloud-confirmation"),
                  [] { return galleryAccountLauncher(true); },
                  [](QWidget* container) {
                    settleAccountGallery(container);
                    auto* list = container->findChild<ProjectListView*>();
                    list->requestDeleteFromCloud(list->listState()->projects().at(0));
                    QCoreApplication::sendPostedEvents();
                  }});
}

const bool projectAccountRegistered = DesignGallery::addSection(QStringLiteral("66-project-account"), &addProjectAccount);

}  // namespace
}  // namespace vorn
