// The project list standalone: its cards, its rows, a search that matches nothing, the empty state and the
// confirmation before a project goes to the Trash.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "projects/ProjectListView.h"

#include <QCoreApplication>

namespace vorn {
namespace {

ProjectStub galleryListProject(const QString& name, Project::ProjectTone tone) {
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

QWidget* galleryProjectList(bool withProjects, ProjectListState::ViewMode mode, const QString& search) {
  QList<ProjectStub> projects;
  if (withProjects) {
    projects = {galleryListProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak),
                galleryListProject(QStringLiteral("Rough Cut"), Project::ProjectTone::ember),
                galleryListProject(QStringLiteral("Trailer"), Project::ProjectTone::grove)};
  }
  auto* state = new ProjectListState(ProjectListState::Actions{}, nullptr, projects);
  state->setViewMode(mode);
  ProjectListView::Options options;
  options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  auto* view = new ProjectListView(state, std::move(options));
  state->setParent(view);
  view->setSearchText(search);
  view->setMinimumSize(720, 640);
  return view;
}

// A list is a window's picture: shown off screen, so its layouts settle and its results are built for the region
// that is shown, as on screen.
void settleProjectList(QWidget* view) {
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
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("no-match"),
                  [] { return galleryProjectList(true, Mode::grid, QStringLiteral(" zebra ")); }, &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("empty"),
                  [] { return galleryProjectList(false, Mode::grid, {}); }, &settleProjectList});
  entries.append({QStringLiteral("project-list-root"), QStringLiteral("delete-confirmation"),
                  [] { return galleryProjectList(true, Mode::grid, {}); },
                  [](QWidget* view) {
                    settleProjectList(view);
                    auto* list = static_cast<ProjectListView*>(view);
                    list->requestDelete(list->listState()->projects().at(1));
                    QCoreApplication::sendPostedEvents();
                  }});
}

const bool projectListRegistered = DesignGallery::addSection(QStringLiteral("66-project-list"), &addProjectList);

}  // namespace
}  // namespace vorn
