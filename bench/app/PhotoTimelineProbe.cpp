// What a timeline of camera photos costs the running application: the large edited project of
// bench::editedProject (15,600 clips, about 28 MB of JSON) with `photos` pictures used by 605 of its clips, opened
// the way a person opens it. It prints, side by side with their peers:
//   - the CPU seconds from the start of the opening to rest (the monitor built and the process quiet for a
//     second), against a bare decode of the distinct photos in this process;
//   - the resident memory at rest (run it once with "large" photos, once with "small" ones, and compare);
//   - the CPU seconds of every thread over the window of each one-clip edit, against the same window with no edit.
//
//   vorn_photo_timeline_probe [large|small] [edits] [spacing ms] [photos]
//
// "large" photos are 4000 x 3000 JPEGs, as a camera writes them; "small" ones 320 x 180 PNGs. The first hundred
// movie assets are on disk (four encoded movies and links to them), the rest are missing, as in the one-clip edit
// probe.
#include "BenchEventLoop.h"
#include "ProbeHome.h"
#include "ProbeMedia.h"
#include "ProbePhotos.h"
#include "ProcessCpuTime.h"
#include "ProcessMemory.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vorn;

namespace {

constexpr int kPhotoClips = 605;
constexpr int kMoviesOnDisk = 100;

double residentMegabytes() { return double(bench::processStatusKiB("VmRSS:")) * 1024.0 / 1e6; }

// The photo assets, and 605 clips spread over every track that show them, as photos are cut in among the shots.
void addPhotos(Project& project, const QDir& assets, int photos, bool large) {
  const QString suffix = bench::photoSuffix(large);
  QList<QUuid> ids;
  for (int p = 0; p < photos; ++p) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::image;
    asset.name = QStringLiteral("photo-%1.%2").arg(p).arg(suffix);
    asset.url = QUrl::fromLocalFile(assets.filePath(asset.name));
    asset.width = bench::photoSize(large).width();
    asset.height = bench::photoSize(large).height();
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
    ids.append(asset.id);
  }
  // Every 25th clip of each track, the tracks taken in turn.
  for (int clips = 0; clips < kPhotoClips; ++clips) {
    Track& track = project.timeline.tracks[clips % project.timeline.tracks.size()];
    Clip& clip = track.clips[(12 + 25 * (clips / project.timeline.tracks.size())) % track.clips.size()];
    clip.assetID = ids[clips % ids.size()];
    clip.mediaKind = CardKind::image;
    clip.name = QStringLiteral("Photo %1").arg(clips);
  }
}

bool writePhotos(const Project& project, bool large) {
  int n = 0;
  for (const Asset& asset : project.assets) {
    if (asset.type != Asset::AssetType::image) continue;
    if (!bench::writePhoto(asset.url->toLocalFile(), large, n++)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bool large = argc <= 1 || std::string(argv[1]) != "small";
  const int edits = argc > 2 ? std::atoi(argv[2]) : 6;
  const int spacing = argc > 3 ? std::atoi(argv[3]) : 3000;
  const int photos = argc > 4 ? std::atoi(argv[4]) : 90;

  bench::ProbeHome probe;
  const QDir assets(probe.bundle + QStringLiteral("/assets"));
  addPhotos(probe.project, assets, photos, large);
  // The bundle made again with the photos in it.
  QDir(probe.bundle).removeRecursively();
  ProjectDocumentIO::writeNewBundle(probe.project, probe.bundle);
  QDir().mkpath(assets.path());
  if (const QString failure = bench::writePresentAssets(probe.project, kMoviesOnDisk); !failure.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(failure));
    return 1;
  }
  if (!writePhotos(probe.project, large)) {
    std::fprintf(stderr, "the photos could not be written\n");
    return 1;
  }

  // The peer: every distinct photo decoded once, whole, as a viewer decodes it.
  double before = bench::processCpuSeconds();
  for (const Asset& asset : probe.project.assets) {
    if (asset.type != Asset::AssetType::image) continue;
    QImageReader reader(asset.url->toLocalFile());
    reader.setAutoTransform(true);
    if (reader.read().isNull()) std::fprintf(stderr, "%s does not decode\n", qPrintable(asset.name));
  }
  const double bareDecode = bench::processCpuSeconds() - before;
  const double restingBeforeOpen = residentMegabytes();

  before = bench::processCpuSeconds();
  Application app(probe.launchInputs());
  bench::showMainWindow(app);
  EditorState* editor = bench::openedInMontage(app, probe.project.name);
  if (!editor) return 1;
  bench::settle(1000, 0.05, 600);
  const double openToRest = bench::processCpuSeconds() - before;
  const double resting = residentMegabytes();

  // One-clip edits, alternating with windows without one; every other edit trims a photo's clip.
  std::vector<double> quiet, edited;
  for (int e = 0; e < edits; ++e) {
    before = bench::processCpuSeconds();
    bench::turnFor(spacing);
    quiet.push_back(bench::processCpuSeconds() - before);
    const Track& track = editor->timelineState().timeline().tracks[e % 6];
    QUuid clipID = track.clips[(e * 797 + 5) % track.clips.size()].id;
    if (e % 2 == 0) {
      for (const Clip& clip : track.clips) {
        if (clip.mediaKind == CardKind::image) {
          clipID = clip.id;
          break;
        }
      }
    }
    before = bench::processCpuSeconds();
    editor->timelineState().updateClip(clipID, [](Clip& clip) {
      clip.duration -= 0.1;
      clip.sourceDuration -= 0.1;
    });
    bench::turnFor(spacing);
    edited.push_back(bench::processCpuSeconds() - before);
  }
  const double afterEdits = residentMegabytes();

  std::printf("%s photos: %d pictures used by %d clips; %d edits %d ms apart\n", large ? "large" : "small", photos,
              kPhotoClips, edits, spacing);
  std::printf("bare decode of the photos: %.2f CPU s\n", bareDecode);
  std::printf("open to rest: %.2f CPU s (%.2f x the bare decode)\n", openToRest,
              bareDecode > 0 ? openToRest / bareDecode : 0.0);
  std::printf("resident: %.0f MB at rest (%.0f MB before opening), %.0f MB after the edits\n", resting,
              restingBeforeOpen, afterEdits);
  std::printf("CPU s per window: with an edit median %.3f (min %.3f, max %.3f); without median %.3f\n",
              bench::median(edited), *std::min_element(edited.begin(), edited.end()),
              *std::max_element(edited.begin(), edited.end()), bench::median(quiet));
  std::printf("each edit window:");
  for (const double cpu : edited) std::printf(" %.3f", cpu);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}
