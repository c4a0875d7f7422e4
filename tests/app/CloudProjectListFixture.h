#pragma once

// The project list as the application builds it over a projects library in a temporary folder, with the cloud
// projects service talking to the fake back end for the signed-in account of the account flows' fixture.
#include "AccountFlowFixture.h"
#include "app/AppProjectListHost.h"
#include "app/AppState.h"
#include "app/NetworkConnectivityMonitor.h"
#include "app/ProjectsLibraryAccess.h"
#include "cloud/CloudProjectsService.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSettings>
#include <QTest>

#include <memory>

namespace vorn::test {

// The recent list only; nothing here loads through it.
class CloudListRecents : public ProjectsLibraryAccess {
 public:
  void loadProject(const QUrl&, LoadDone done) override { done(std::nullopt, QStringLiteral("not readable")); }
  void recordRecentProject(const QUrl& url) override { recent.append(url); }
  QString locationKey(const QUrl& url) const override { return url.path(); }
  QList<QUrl> recent;
};

struct CloudListFixture : AccountFlowFixture {
  test::TempDir dir;
  QString libraryRoot = dir.path(QStringLiteral("Projects"));
  std::unique_ptr<ProjectsLibrary> library;
  CloudListRecents recents;
  // Online until the test reports a loss; a loss counts at once.
  NetworkConnectivityMonitor connectivity{0.0, nullptr};
  std::unique_ptr<ProjectListView> view;

  CloudListFixture() {
    QDir().mkpath(libraryRoot);
    library = std::make_unique<ProjectsLibrary>(
        std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat), libraryRoot,
        dir.path(QStringLiteral("scratch")));
    makeCloudProjects = [this] {
      return std::make_unique<CloudProjectsService>(
          CloudProjectsService::Exchanges::live(
              *library, [this] { return session.authorizedClient(); },
              []() -> QCoro::Task<QString> { co_return QStringLiteral("Test computer"); }),
          CloudLinkageRepairJournal(dir.path(QStringLiteral("Data/cloud-linkage-repair.json"))));
    };
  }
  ~CloudListFixture() {
    view.reset();
    state.reset();
  }

  static Project project(const QUuid& id, const QString& name) {
    Project made = ProjectsLibrary::makeNewProject(name, Project::ProjectTone::vorn, ProjectResolution{});
    made.id = id;
    return made;
  }
  void showList() {
    state->setProjectsLibrary(&recents);
    state->navigate(AppRoute::projectList());
    ApplicationProjectListParts parts;
    parts.listState = new ProjectListState(ProjectListState::libraryActions(*library), library.get(), {});
    parts.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
    parts.connectivity = &connectivity;
    view.reset(makeApplicationProjectList(state.get(), nullptr, std::move(parts)));
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  ProjectCard* card(const QUuid& id) const {
    for (ProjectCard* found : view->findChildren<ProjectCard*>()) {
      if (found->isVisibleTo(view.get()) && found->inputs().project.id == id) return found;
    }
    return nullptr;
  }
};

}  // namespace vorn::test
