// Writes a large project bundle for timing the application by hand: 5,000 canvas cards, 20 video tracks
// of 1,000 clips each (20,000 clips) with a dissolve at every tenth cut (2,000 dissolves), over 2,000
// assets. The assets are real movies with sound (320x180 unless told otherwise: at 1080p the endpoint
// pictures an eager build decodes for 2,000 dissolves would not fit in memory); a few are encoded and the
// rest are hard links to them, so every asset has its own path without the bundle growing. With
// --modified-first-clip, the first clip of the first track draws through two modifiers (opacity 0.6 and a
// brightness of -0.2), so that its first picture is one only the modifier stack draws.
//
//   vorn_large_project_bundle <bundle path>.vornproj [asset count] [source count] [WIDTHxHEIGHT]
//                             [--modified-first-clip]

#include "EditedProject.h"
#include "mediasupport/TestClip.h"
#include "model/Clip.h"
#include "model/Modifier.h"
#include "model/Project.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <unistd.h>

#include <cstdio>

namespace vorn {
namespace {

constexpr int kTracks = 20;
constexpr int kClipsPerTrack = 1000;
constexpr int kDissolveEvery = 10;
constexpr int kCards = 5000;
constexpr double kClipLength = 2.5;
constexpr double kAssetSeconds = 30;
constexpr double kFirstClipOpacity = 0.6;
constexpr double kFirstClipBrightness = -0.2;

void modify(Clip& clip) {
  Clip::setBaseModifierValue(clip.modifiers, Clip::kOpacityKindID, Clip::kOpacityParameter, kFirstClipOpacity);
  Modifier adjust;
  adjust.id = QUuid::createUuid();
  adjust.kindID = QStringLiteral("image.brightnessContrast");
  adjust.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(kFirstClipBrightness));
  clip.modifiers.append(adjust);
}

Project largeProject(const QString& bundlePath, int assetCount, QSize frameSize, bool modifiedFirstClip) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Large Project");
  project.shortID = QStringLiteral("L-0001");
  project.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.timeline.settings.frameRate = FrameRate::fps30;

  const QDir assets(QDir(bundlePath).filePath(QString::fromLatin1(BundleFiles::kAssetsFolderName)));
  for (int a = 0; a < assetCount; ++a) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("clip-%1.mov").arg(a);
    asset.url = QUrl::fromLocalFile(assets.filePath(asset.name));
    asset.duration = kAssetSeconds;
    asset.width = frameSize.width();
    asset.height = frameSize.height();
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
  }

  for (int t = 0; t < kTracks; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Video %1").arg(t + 1);
    track.type = Track::TrackType::video;
    for (int c = 0; c < kClipsPerTrack; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = project.assets[(t * kClipsPerTrack + c) % project.assets.size()].id;
      clip.mediaKind = CardKind::video;
      clip.startTime = c * kClipLength;
      clip.duration = kClipLength;
      clip.sourceStartTime = 1.25;
      clip.sourceDuration = kClipLength;
      clip.name = QStringLiteral("Shot %1").arg(c);
      track.clips.append(clip);
    }
    for (int c = 0; c + 1 < kClipsPerTrack; c += kDissolveEvery) {
      TimelineTransition transition;
      transition.id = QUuid::createUuid();
      transition.fromClipID = track.clips[c].id;
      transition.toClipID = track.clips[c + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }
  if (modifiedFirstClip) modify(project.timeline.tracks.first().clips.first());

  bench::addCanvasCards(project, kCards, frameSize);
  return project;
}

int run(QStringList arguments) {
  QTextStream err(stderr);
  const bool modifiedFirstClip = arguments.removeAll(QStringLiteral("--modified-first-clip")) > 0;
  if (arguments.size() < 2) {
    err << "usage: vorn_large_project_bundle <bundle>.vornproj [asset count] [source count] [WIDTHxHEIGHT] [--modified-first-clip]\n";
    return 2;
  }
  const QString bundle = QDir::cleanPath(QDir::current().absoluteFilePath(arguments.at(1)));
  const int assetCount = arguments.size() > 2 ? arguments.at(2).toInt() : 2000;
  const int sourceCount = arguments.size() > 3 ? arguments.at(3).toInt() : 4;
  const QStringList size = (arguments.size() > 4 ? arguments.at(4) : QStringLiteral("320x180")).split(QLatin1Char('x'));
  const QSize frameSize(size.value(0).toInt(), size.value(1).toInt());
  if (assetCount < 1 || sourceCount < 1 || frameSize.isEmpty()) return 2;

  ProjectDocumentIO::writeNewBundle(largeProject(bundle, assetCount, frameSize, modifiedFirstClip), bundle);
  const QDir assets(QDir(bundle).filePath(QString::fromLatin1(BundleFiles::kAssetsFolderName)));
  QDir().mkpath(assets.path());
  for (int s = 0; s < sourceCount && s < assetCount; ++s) {
    test::TestClipRecipe spec;
    spec.codec = QStringLiteral("libx264");
    spec.size = frameSize;
    spec.framesPerSecond = 30;
    spec.frameCount = static_cast<int>(kAssetSeconds) * spec.framesPerSecond;
    spec.keyframeInterval = 60;
    spec.withAudio = true;
    const QString path = assets.filePath(QStringLiteral("clip-%1.mov").arg(s));
    if (const QString failure = test::writeTestClip(path, spec); !failure.isEmpty()) {
      err << "encoding failed: " << failure << "\n";
      return 1;
    }
  }
  for (int a = sourceCount; a < assetCount; ++a) {
    const QByteArray source = QFile::encodeName(assets.filePath(QStringLiteral("clip-%1.mov").arg(a % sourceCount)));
    const QByteArray link = QFile::encodeName(assets.filePath(QStringLiteral("clip-%1.mov").arg(a)));
    if (::link(source.constData(), link.constData()) != 0) {
      err << "cannot link " << link << "\n";
      return 1;
    }
  }
  QTextStream(stdout) << bundle << "\n";
  return 0;
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return vorn::run(QCoreApplication::arguments());
}
