#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/Clip.h"
#include "model/Modifier.h"
#include "model/Project.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vorn::bench {

// A project as a long edit leaves it: `tracks` video tracks of `clipsPerTrack` clips end to end, each clip
// with the base modifiers the editor gives every clip it places, a dissolve at every `dissolveEvery`th cut,
// over `assetCount` video assets in the bundle's "assets" folder (whether their files are there is up to
// the caller). Each clip also carries a switched-off equaliser of twelve bands, as a clip whose sound was
// once shaped keeps it, so the clips weigh what a worked edit's do: six tracks of 2,600 clips make 15,600
// clips and about 27.5 MB of compact JSON.
inline Project editedProject(const QString& bundlePath, int tracks = 6, int clipsPerTrack = 2600, int assetCount = 2000,
                             int dissolveEvery = 10) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Long edit");
  project.shortID = QStringLiteral("L-0002");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.timeline.settings.frameRate = FrameRate::fps30;

  const QDir assets(QDir(bundlePath).filePath(QStringLiteral("assets")));
  for (int a = 0; a < assetCount; ++a) {
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("clip-%1.mov").arg(a);
    asset.url = QUrl::fromLocalFile(assets.filePath(asset.name));
    asset.duration = 30;
    asset.width = 320;
    asset.height = 180;
    asset.createdAt = project.createdAt;
    project.assets.append(asset);
  }
  for (int t = 0; t < tracks; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Video %1").arg(t + 1);
    track.type = Track::TrackType::video;
    for (int c = 0; c < clipsPerTrack; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = project.assets[(t * clipsPerTrack + c) % project.assets.size()].id;
      clip.mediaKind = CardKind::video;
      clip.startTime = c * 2.5;
      clip.duration = 2.5;
      clip.sourceStartTime = 1.25;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Shot %1 of the harbour at dawn").arg(c);
      Modifier equaliser;
      equaliser.id = QUuid::createUuid();
      equaliser.kindID = QStringLiteral("audio.eq");
      equaliser.isEnabled = false;
      for (int band = 0; band < 12; ++band) {
        equaliser.parameters.setValue(QStringLiteral("band%1Gain").arg(band),
                                      ModifierValue::makeDouble(0.25 * band - 2));
        equaliser.parameters.setValue(QStringLiteral("band%1Frequency").arg(band),
                                      ModifierValue::makeDouble(31.25 * (1 << (band / 2))));
        equaliser.parameters.setValue(QStringLiteral("band%1Width").arg(band), ModifierValue::makeDouble(0.7071));
      }
      clip.modifiers.append(equaliser);
      track.clips.append(Clip::make(clip, SpatialConformMode::fit, 1.0, 1.0));
    }
    for (int c = 0; dissolveEvery > 0 && c + 1 < clipsPerTrack; c += dissolveEvery) {
      TimelineTransition transition;
      transition.id = QUuid::createUuid();
      transition.fromClipID = track.clips[c].id;
      transition.toClipID = track.clips[c + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }
  return project;
}

// Adds a canvas of `count` cards laid out on a grid, as a long project's planning leaves it: every fifth a text
// card with a line of script, the others video cards of the project's assets in turn (`frameSize` their pictures).
inline void addCanvasCards(Project& project, int count, QSize frameSize = QSize(320, 180)) {
  for (int i = 0; i < count; ++i) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.kind = i % 5 == 0 ? CardKind::text : CardKind::video;
    card.worldPosition = {static_cast<double>(i % 100) * 500.0, static_cast<double>(i / 100) * 400.0};
    card.label = QStringLiteral("Card %1").arg(i);
    if (card.kind == CardKind::text || project.assets.isEmpty()) {
      card.kind = CardKind::text;
      card.worldSize = CanvasCard::defaultWorldSize(CardKind::text);
      card.metadata.scriptText = QStringLiteral("Scene %1: the harbour at dawn.").arg(i);
    } else {
      const Asset& asset = project.assets[i % project.assets.size()];
      card.assetID = asset.id;
      card.worldSize = CanvasCard::defaultWorldSize(CardKind::video,
                                                    WorldSize{double(frameSize.width()), double(frameSize.height())});
      card.metadata.resolution = QStringLiteral("%1 \u00d7 %2").arg(frameSize.width()).arg(frameSize.height());
      card.metadata.resourceName = QFileInfo(asset.name).completeBaseName();
      card.metadata.resourceExtension = QFileInfo(asset.name).suffix();
    }
    project.canvas.cards.append(card);
  }
}

}  // namespace vorn::bench
