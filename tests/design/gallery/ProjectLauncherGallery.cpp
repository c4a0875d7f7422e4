// The project launcher's header, sort menu and open-error line, standalone and over the entry canvas.
#include "DesignGallery.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectSortMenu.h"

#include <QCoreApplication>

namespace vorn {
namespace {

// Renders the project launcher at several window sizes, standalone and on the entry canvas, from
// four fixed projects. Each entry's factory builds a list state and view, applies the search text
// and error line, and wraps the view in a popup portal container of the wanted size. The container
// is then shown off screen and events are processed until the layouts settle. The sort menu is
// opened after that step, because its panel is placed from the settled size.
ProjectStub launcherGalleryProject(const QString& name, Project::ProjectTone tone, int day) {
  ProjectStub stub;
  // A version 5 UUID is computed from the name, so the same name gives the same id on each run;
  // two projects with one name would share an id.
  stub.id = QUuid::createUuidV5(QUuid(), name);
  stub.name = name;
  // Pads to two digits in base 10, so day 5 reads "MAR 05".
  stub.lastOpened = QStringLiteral("MAR %1").arg(day, 2, 10, QLatin1Char('0'));
  stub.resolution = {1920, 1080};
  stub.tone = tone;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(name));
  // Made from the id and the URL, so both must be set before this line.
  stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
  return stub;
}

// The defaults describe a plain standalone launcher; an absent openError means no error line,
// which differs from an error with empty text.
struct LauncherGalleryState {
  ProjectListPresentation presentation = ProjectListPresentation::standalone;
  QSize size = QSize(960, 720);
  std::optional<QString> openError;
  QString search;
};

// The list inside a popup portal, as the window holds it, so its sort menu can open.
QWidget* launcherGallery(const LauncherGalleryState& galleryState) {
  const QList<ProjectStub> projects = {
      launcherGalleryProject(QStringLiteral("Harbour at Dusk"), Project::ProjectTone::oak, 5),
      launcherGalleryProject(QStringLiteral("Rough Cut"), Project::ProjectTone::ember, 4),
      launcherGalleryProject(QStringLiteral("Trailer"), Project::ProjectTone::grove, 3),
      launcherGalleryProject(QStringLiteral("Winter Reel"), Project::ProjectTone::smoke, 2)};
  // The state has to exist before the view that shows it, so it starts without a parent and is
  // handed to the view further down. From then on deleting the view deletes the state too.
  auto* state = new ProjectListState(ProjectListState::Actions{}, nullptr, projects);
  ProjectListView::Options options;
  options.presentation = galleryState.presentation;
  // Never calls its callback, so no cover arrives and the cards keep the look they have without a
  // picture.
  options.thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
  auto* view = new ProjectListView(state, std::move(options));
  state->setParent(view);
  view->setSearchText(galleryState.search);
  view->setOpenErrorMessage(galleryState.openError);
  auto* container = new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, view);
  // The object name follows the presentation and matches the component name used by the entries
  // below.
  container->setObjectName(galleryState.presentation == ProjectListPresentation::standalone
                               ? QStringLiteral("project-launcher-standalone")
                               : QStringLiteral("project-launcher-entry-canvas"));
  // The minimum keeps a later layout pass from shrinking the container below the size the entry
  // asks for; the resize then sets that size now.
  container->setMinimumSize(galleryState.size);
  container->resize(galleryState.size);
  return container;
}

// A launcher is a window's picture: shown off screen, so its layouts settle as they do on screen.
void settleLauncher(QWidget* container) {
  // Has to be set before show(), or a real window would appear. With it the widget counts as
  // visible, so layouts and show events run as usual.
  container->setAttribute(Qt::WA_DontShowOnScreen);
  container->show();
  // Layout requests and the resizes they cause come in waves: the panel is placed from the launcher's size.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

void openSortMenu(QWidget* container) {
  // Settling comes first: a panel opened earlier would be placed from a launcher that has not
  // reached its final size.
  settleLauncher(container);
  if (auto* view = container->findChild<ProjectListView*>()) view->setSortMenuPresented(true);
  // Delivers what opening the menu has posted, so the panel is in place before the picture is
  // taken.
  QCoreApplication::sendPostedEvents();
}

void addProjectLauncher(QList<DesignGallery::Entry>& entries) {
  const auto standalone = ProjectListPresentation::standalone;
  const auto entryCanvas = ProjectListPresentation::entryCanvas;
  const QString openError = QStringLiteral("Could not open this project.");
  // The factories capture by value, since the presentation constants and the error text are locals
  // that end with this function.
  entries.append({QStringLiteral("project-launcher-standalone"), QStringLiteral("header"),
                  [=] {
                    return launcherGallery({standalone, QSize(960, 720), std::nullopt, {}});
                  },
                  &settleLauncher});
  entries.append({QStringLiteral("project-launcher-standalone"), QStringLiteral("searching-with-open-error"),
                  [=] {
                    // Each of the four names contains an "r", though in "Rough Cut" it is just the
                    // capital, so that project stays in the results only if case is ignored.
                    return launcherGallery({standalone, QSize(960, 720), openError, QStringLiteral("r")});
                  },
                  &settleLauncher});
  entries.append({QStringLiteral("project-launcher-standalone"), QStringLiteral("sort-menu-open"),
                  [=] {
                    return launcherGallery({standalone, QSize(960, 720), std::nullopt, {}});
                  },
                  &openSortMenu});
  // A laptop window, as the application opens on it.
  entries.append({QStringLiteral("project-launcher-standalone"), QStringLiteral("1440x900"),
                  [=] {
                    return launcherGallery({standalone, QSize(1440, 900), std::nullopt, {}});
                  },
                  &settleLauncher});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("1440x900"),
                  [=] {
                    return launcherGallery({entryCanvas, QSize(1440, 900), std::nullopt, {}});
                  },
                  &settleLauncher});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("1000x700"),
                  [=] {
                    return launcherGallery({entryCanvas, QSize(1000, 700), openError, {}});
                  },
                  &settleLauncher});
  entries.append({QStringLiteral("project-launcher-entry-canvas"), QStringLiteral("narrow-toolbar-wraps"),
                  [=] {
                    // At 700 pixels this is the narrowest launcher in the section, which is what
                    // forces the toolbar to wrap.
                    return launcherGallery({entryCanvas, QSize(700, 640), std::nullopt, {}});
                  },
                  &settleLauncher});
}

// Registration happens as a side effect of initialising this constant; nothing else has to call
// addProjectLauncher by hand.
const bool projectLauncherRegistered =
    DesignGallery::addSection(QStringLiteral("67-project-launcher"), &addProjectLauncher);

}  // namespace
}  // namespace vorn
