// Writes a project bundle whose audio track holds one clip of all of a recording, for driving the application from
// outside (quit_during_work.py captions the clip, edits the project and asks the agent for frames while it quits;
// close_during_work.py captions it while it closes the project).
//
//   vorn_spoken_project_bundle <bundle path>.vornproj <recording> <seconds>

#include "model/Clip.h"
#include "model/Project.h"
#include "storage/ProjectDocumentIO.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  bool isNumber = false;
  const double seconds = arguments.size() == 4 ? arguments.at(3).toDouble(&isNumber) : 0;
  if (!isNumber || seconds <= 0) {
    std::fprintf(stderr, "usage: vorn_spoken_project_bundle <bundle>.vornproj <recording> <seconds>\n");
    return 2;
  }
  using namespace vorn;
  const QString recording = QFileInfo(arguments.at(2)).absoluteFilePath();
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Speech");
  project.shortID = QStringLiteral("SP-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  project.modifiedAt = project.createdAt;
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = Asset::AssetType::audio;
  asset.name = QFileInfo(recording).fileName();
  asset.url = QUrl::fromLocalFile(recording);
  asset.duration = seconds;
  asset.createdAt = project.createdAt;
  project.assets.append(asset);
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::audio;
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::audio;
  clip.duration = seconds;
  clip.sourceDuration = seconds;
  clip.name = asset.name;
  track.clips.append(clip);
  project.timeline.tracks.append(track);
  try {
    ProjectDocumentIO::writeNewBundle(project, arguments.at(1));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "could not write the bundle: %s\n", error.what());
    return 1;
  }
  // The clip's id, for the captions call.
  std::printf("%s\n", qPrintable(clip.id.toString(QUuid::WithoutBraces)));
  return 0;
}
