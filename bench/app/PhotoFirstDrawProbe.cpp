// What the first draw of a camera photo costs the running application: a 1080p timeline of `photos` clips, each
// showing a photo of its own, opened the way a person opens it; the playhead is moved onto each photo in turn, as a
// person steps through them, and the CPU seconds of every thread from the move until the monitor shows the photo
// and the process is quiet again are taken. The peer, in the same run and alternating with it photo by photo: a
// plain decode of the same file, whole and upright, as a viewer decodes it.
//
//   vorn_photo_first_draw_probe [large|small] [photos]
//
// "large" photos are 4000 x 3000 JPEGs, as a camera writes them; "small" ones 320 x 180 PNGs.
#include "BenchEventLoop.h"
#include "EditedProject.h"
#include "ProbeHome.h"
#include "ProbePhotos.h"
#include "ProcessCpuTime.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "render/frame/StillPictureCache.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vorn;

namespace {

// The project: one track of photo clips end to end over a 1080p frame, each photo its own file.
Project photoProject(const QString& bundle, int photos, bool large) {
  Project project = bench::editedProject(bundle, 1, photos, photos, 0);
  project.resolution = {1920, 1080};
  project.timeline.settings.resolution = {1920, 1080};
  for (Asset& asset : project.assets) {
    asset.type = Asset::AssetType::image;
    asset.name = QFileInfo(asset.name).completeBaseName() + QStringLiteral(".") + bench::photoSuffix(large);
    asset.url = QUrl::fromLocalFile(QDir(bundle).filePath(QStringLiteral("assets/") + asset.name));
    asset.duration = 0;
    asset.width = bench::photoSize(large).width();
    asset.height = bench::photoSize(large).height();
  }
  for (Clip& clip : project.timeline.tracks[0].clips) {
    clip.mediaKind = CardKind::image;
    clip.sourceStartTime = 0;
  }
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const bool large = argc <= 1 || std::string(argv[1]) != "small";
  const int photos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;

  bench::ProbeHome probe([&](const QString& bundle) { return photoProject(bundle, photos, large); });
  QDir().mkpath(QDir(probe.bundle).filePath(QStringLiteral("assets")));
  for (int p = 0; p < photos; ++p) {
    if (!bench::writePhoto(probe.project.assets[p].url->toLocalFile(), large, p)) {
      std::fprintf(stderr, "the photos could not be written\n");
      return 1;
    }
  }

  double before = bench::processCpuSeconds();
  Application app(probe.launchInputs());
  bench::showMainWindow(app);
  EditorState* editor = bench::openedInMontage(app, probe.project.name);
  if (!editor) return 1;
  bench::settle(250, 0.01, 2400);
  const double openToRest = bench::processCpuSeconds() - before;

  int shown = 0;
  QObject::connect(&editor->playback(), &EditorPlayback::livePreviewFrameChanged, [&] {
    if (editor->playback().livePreviewFrame() && !editor->playback().livePreviewFrame()->isNull()) ++shown;
  });
  std::vector<double> plain, drawn;
  // The first clip is under the playhead from the start and drawn while the project opens: the others are drawn
  // first when the playhead comes to them.
  const QList<Clip>& clips = editor->timelineState().timeline().tracks[0].clips;
  for (int p = 1; p < photos; ++p) {
    const Clip& clip = clips[p];
    QString path;
    for (const Asset& asset : probe.project.assets) {
      if (asset.id == clip.assetID) path = asset.url->toLocalFile();
    }
    before = bench::processCpuSeconds();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (reader.read().isNull()) std::fprintf(stderr, "%s does not decode\n", qPrintable(path));
    plain.push_back(bench::processCpuSeconds() - before);

    const int shownBefore = shown;
    before = bench::processCpuSeconds();
    editor->timelineState().seek(clip.startTime + clip.duration / 2, false);
    bench::spinUntil([&] { return shown > shownBefore; }, 120'000);
    if (shown == shownBefore) std::fprintf(stderr, "photo %d was never shown\n", p);
    bench::settle(250, 0.01, 2400);
    drawn.push_back(bench::processCpuSeconds() - before);
  }

  std::printf("%s photos (%s), %d clips on a 1080p timeline\n", large ? "large" : "small",
              large ? "4000 x 3000 JPEG" : "320 x 180 PNG", photos);
  std::printf("open to rest: %.2f CPU s\n", openToRest);
  std::printf("plain decode: median %.3f CPU s (min %.3f, max %.3f)\n", bench::median(plain),
              *std::min_element(plain.begin(), plain.end()), *std::max_element(plain.begin(), plain.end()));
  std::printf("first draw: median %.3f CPU s (min %.3f, max %.3f), %.2f x the plain decode\n", bench::median(drawn),
              *std::min_element(drawn.begin(), drawn.end()), *std::max_element(drawn.begin(), drawn.end()),
              bench::median(plain) > 0 ? bench::median(drawn) / bench::median(plain) : 0.0);
  std::printf("still decodes: %lld for %d photos\n",
              static_cast<long long>(StillPictureCache::shared().counters().decodes), photos);
  std::printf("each first draw:");
  for (const double cpu : drawn) std::printf(" %.3f", cpu);
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}
