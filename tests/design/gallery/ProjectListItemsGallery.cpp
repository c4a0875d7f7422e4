// The project list's cards and rows for one project, in their cloud and opening states.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectRow.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>

namespace vorn {
namespace {

// Shows the list's rows and cards for one fixed project across its cloud, lease, focus and opening
// states. Tables of states are turned into item inputs while the entries are registered, and each
// factory captures its inputs by value to build a row or a card later. A loader answers at once
// with a painted cover or a null image. Since the widgets are not shown, a show event is sent to
// each so that it asks the loader for its cover.
QImage listItemCover() {
  QImage image(320, 180, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 180);
  sky.setColorAt(0, Palette::srgb(0.30, 0.42, 0.55));
  sky.setColorAt(1, Palette::srgb(0.85, 0.58, 0.40));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(Palette::srgb(0.16, 0.2, 0.18));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(100, 200), 170, 80);
  return image;
}

// One table line. cloudOnly and leaseHolder decide which parts of the project stub are filled in,
// while badge is set separately, so a line has to keep the two consistent itself.
struct ListItemState {
  const char* state;
  ProjectCloudBadge badge;
  bool cloudOnly;
  bool cover;
  bool focused;
  bool opening;
  std::optional<QString> leaseHolder;
  Project::ProjectTone tone;
};

ProjectItemInputs listItemInputs(const ListItemState& s) {
  ProjectItemInputs item;
  // The id is the same for all items, which works because each one is rendered by itself and never
  // sits in a list with the others.
  item.project.id = QUuid(QStringLiteral("{3b241101-e2bb-4255-8caf-4136c566a962}"));
  item.project.name = QStringLiteral("Harbour at Dusk");
  item.project.lastOpened = QStringLiteral("MAR 05");
  item.project.resolution = {1920, 1080};
  item.project.tone = s.tone;
  // A cloud-only project has no local bundle, so its URL stays empty.
  if (!s.cloudOnly) item.project.url = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj"));
  // Doubles as the signal for galleryCoverLoader, which tests whether the URL is present and never
  // opens the file.
  if (s.cover) item.project.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj/t.jpg"));
  // A lease is stored inside the remote summary, so a leased local project needs one as well.
  // "local-leased" therefore has both a URL and a remote, "in-cloud" a remote alone, and "local"
  // just a URL.
  if (s.cloudOnly || s.leaseHolder) item.project.remote = RemoteProjectSummary{};
  // Tests that a holder is present, not that the name has text, so the two spaces of
  // "in-cloud-leased" still produce a lease. The remote summary is filled by the line above, as
  // the same condition is part of its test.
  if (s.leaseHolder) {
    // The expiry is counted from the current time instead of a fixed date, so the lease has not
    // run out whenever the gallery is run.
    item.project.remote->lease =
        ProjectLeaseHolder{QStringLiteral("other"), *s.leaseHolder, QDateTime::currentDateTimeUtc().addDays(1)};
  }
  item.isKeyboardFocused = s.focused;
  item.isOpening = s.opening;
  // Copied because s refers to a table local to addProjectListItems, while the badge source is
  // called as long as the widget lives.
  const ProjectCloudBadge badge = s.badge;
  item.cloudBadgeSource = [badge] { return badge; };
  return item;
}

ProjectThumbnailLoader galleryCoverLoader() {
  return [](const ProjectStub& project, std::function<void(QImage)> done) {
    // Calls back before returning. A null image is the answer for a project without a cover, so
    // the callback runs in either case.
    done(project.thumbnailURL ? listItemCover() : QImage());
  };
}

// The gallery renders without showing; the show event starts the (immediate) cover load.
void showListItem(QWidget* widget) {
  // Sent straight to the widget, which stays hidden: its show handler runs, but no window opens.
  QShowEvent event;
  QCoreApplication::sendEvent(widget, &event);
}

void addProjectListItems(QList<DesignGallery::Entry>& entries) {
  using Kind = ProjectCloudBadge::Kind;
  const auto ember = Project::ProjectTone::ember;
  const auto vorn = Project::ProjectTone::vorn;
  const ListItemState rows[] = {
      {"local", ProjectCloudBadge::of(Kind::local), false, true, false, false, std::nullopt, vorn},
      {"local-leased", ProjectCloudBadge::of(Kind::synced), false, true, false, false, QStringLiteral("Studio iMac"),
       vorn},
      {"syncing", ProjectCloudBadge::of(Kind::syncing, 0.5), false, false, false, false, std::nullopt, ember},
      {"offline-pending", ProjectCloudBadge::of(Kind::offlinePending), false, true, false, false, std::nullopt, vorn},
      {"over-quota", ProjectCloudBadge::of(Kind::overQuota), false, true, false, false, std::nullopt, vorn},
      {"sync-failed", ProjectCloudBadge::of(Kind::failed), false, false, false, false, std::nullopt, ember},
      {"in-cloud", ProjectCloudBadge::of(Kind::notDownloaded), true, false, false, false, std::nullopt, ember},
      {"in-cloud-leased", ProjectCloudBadge::of(Kind::notDownloaded), true, false, false, false, QStringLiteral("  "),
       ember},
      {"downloading", ProjectCloudBadge::of(Kind::downloading, 0.3), true, false, false, false, std::nullopt, vorn},
      {"download-failed", ProjectCloudBadge::of(Kind::downloadFailed), true, false, false, false, std::nullopt, vorn},
      {"focused", ProjectCloudBadge::of(Kind::local), false, true, true, false, std::nullopt, vorn},
      {"opening", ProjectCloudBadge::of(Kind::local), false, true, false, true, std::nullopt, vorn},
  };
  for (const ListItemState& s : rows) {
    // Built during registration and not inside the factory, so the lease's one-day term starts
    // here.
    const ProjectItemInputs inputs = listItemInputs(s);
    entries.append({QStringLiteral("Project row"), QString::fromLatin1(s.state),
                    [inputs] {
                      auto* row = new ProjectRow(inputs, galleryCoverLoader(), 0);
                      // No parent layout sizes the row, so it gets a width here and its height
                      // from the row's own constant.
                      row->resize(520, ProjectRow::kHeight);
                      return row;
                    },
                    &showListItem});
  }
  const ListItemState cards[] = {
      {"local", ProjectCloudBadge::of(Kind::synced), false, true, false, false, std::nullopt, vorn},
      {"in-cloud", ProjectCloudBadge::of(Kind::notDownloaded), true, false, false, false, std::nullopt, ember},
      {"opening", ProjectCloudBadge::of(Kind::local), false, true, false, true, std::nullopt, vorn},
  };
  for (const ListItemState& s : cards) {
    const ProjectItemInputs inputs = listItemInputs(s);
    entries.append({QStringLiteral("Project list card"), QString::fromLatin1(s.state),
                    [inputs] {
                      // The local tone constant named vorn does not get in the way: a name
                      // followed by :: is looked up among namespaces and types, not variables.
                      auto* card = new vorn::ProjectCard(inputs, galleryCoverLoader());
                      card->resize(280, vorn::ProjectCard::kHeight);
                      return card;
                    },
                    &showListItem});
  }
}

// Static initialisation of this constant adds the section, so linking this code into the gallery
// is enough.
const bool projectListItemsRegistered =
    DesignGallery::addSection(QStringLiteral("65-project-list-items"), &addProjectListItems);

}  // namespace
}  // namespace vorn
