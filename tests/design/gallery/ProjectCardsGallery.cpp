// The project browser's card in its states.
#include "DesignGallery.h"
#include "design/editor/ProjectCard.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>

namespace vorn {
namespace {

using VornFoundation::Editor::ProjectCard;
using VornFoundation::Editor::ProjectCardCloudContext;
using VornFoundation::Editor::ProjectCardOptions;
using VornFoundation::Editor::ProjectSyncBadge;
using VornFoundation::Editor::ProjectTone;

// Builds one gallery entry per row of a state table, each showing a project card in a different
// condition. A row is first turned into card options, which the entry's factory captures by value,
// so the card can be built long after the registering loop has ended. A second callback receives
// the built widget and sends a pointer-enter event when the row asks for hover. The cover is
// painted in memory as a vertical gradient with two ellipses centred below the 180-pixel bottom
// edge, so just their tops show as hills.
QImage sampleThumbnail() {
  QImage image(320, 180, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 180);
  sky.setColorAt(0, Palette::srgb(0.36, 0.45, 0.58));
  sky.setColorAt(1, Palette::srgb(0.82, 0.62, 0.44));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(Palette::srgb(0.2, 0.24, 0.2));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(90, 200), 170, 80);
  painter.drawEllipse(QPointF(260, 210), 150, 70);
  return image;
}

struct CardState {
  const char* state;
  bool thumbnail;
  ProjectSyncBadge badge;
  bool downloaded;
  bool focused;
  bool opening;
  bool hovered;
  std::optional<QString> leaseHolder;
};

void addProjectCards(QList<DesignGallery::Entry>& entries) {
  const CardState states[] = {
      {"resting", true, ProjectSyncBadge::local(), true, false, false, false, std::nullopt},
      {"hovered", true, ProjectSyncBadge::synced(), true, false, false, true, std::nullopt},
      {"focused-placeholder", false, ProjectSyncBadge::local(), true, true, false, false, QStringLiteral("Office Mac")},
      {"not-downloaded-hovered", false, ProjectSyncBadge::notDownloaded(), false, false, false, true, std::nullopt},
      {"opening", true, ProjectSyncBadge::local(), true, false, true, false, std::nullopt},
      {"syncing", false, ProjectSyncBadge::syncing(0.456), true, false, false, false, std::nullopt},
      {"download-failed", false, ProjectSyncBadge::downloadFailed(), false, false, false, false, std::nullopt},
  };
  for (const CardState& s : states) {
    // The callbacks may run after this function has returned, when the local table is gone, so the
    // flag is copied here and captured by value rather than read through s.
    const bool hovered = s.hovered;
    ProjectCardOptions options;
    options.title = QStringLiteral("Harbour at Dusk");
    options.date = QStringLiteral("Edited 12 Mar 2026");
    if (s.thumbnail) options.thumbnail = sampleThumbnail();
    // Tone varies with the picture, so the rows without a thumbnail show Oak and the others Vorn.
    options.tone = s.thumbnail ? ProjectTone::Vorn : ProjectTone::Oak;
    options.width = 280;
    options.isKeyboardFocused = s.focused;
    options.isOpening = s.opening;
    ProjectCardCloudContext cloud;
    cloud.badge = s.badge;
    cloud.isDownloaded = s.downloaded;
    // Derived as the inverse of the downloaded flag: "not-downloaded-hovered" and
    // "download-failed" become linked, while "hovered" stays unlinked here even though its badge
    // is synced.
    cloud.isCloudLinked = !s.downloaded;
    cloud.leaseHolderName = s.leaseHolder;
    options.cloud = cloud;
    entries.append({QStringLiteral("Project card"), QString::fromLatin1(s.state),
                    [options] { return new ProjectCard(options); },
                    [hovered](QWidget* widget) {
                      if (!hovered) return;
                      // Local, scene and global positions are the same point, halfway across the
                      // 280-pixel card.
                      QEnterEvent event(QPointF(140, 60), QPointF(140, 60), QPointF(140, 60));
                      QCoreApplication::sendEvent(widget, &event);
                    }});
  }
}

// Initialising this constant is what runs addSection, so the section registers during static
// initialisation without any call from elsewhere.
const bool projectCardsRegistered = DesignGallery::addSection(QStringLiteral("63-project-cards"), &addProjectCards);

}  // namespace
}  // namespace vorn
