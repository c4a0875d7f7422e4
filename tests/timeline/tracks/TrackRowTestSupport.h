#pragma once

#include "editor/TimelineState.h"
#include "support/ModelBuilders.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QHash>
#include <QImage>
#include <QPointer>

#include <deque>
#include <memory>

namespace vorn::test {

// Project services whose caches answer only when the test says so.
class FakeTrackRowServices final : public TrackRowServices {
 public:
  struct FramesRequest {
    QUrl url;
    double localTime = 0;
    // Becomes null by itself when the object is destroyed, which is how the answer functions
    // notice that the requester has gone.
    QPointer<QObject> context;
    FramesReply reply;
  };
  struct EnvelopeRequest {
    QUrl url;
    int targetCount = 0;
    QPointer<QObject> context;
    EnvelopeReply reply;
  };

  QHash<QUuid, QUrl> urls;
  QHash<QUuid, Asset> assets;
  QSet<QUuid> missing;
  // In the order of asking, so index 0 is the oldest request still open.
  std::deque<FramesRequest> framesRequests;
  std::deque<EnvelopeRequest> envelopeRequests;
  QList<QUuid> soloedClips;
  int inspectorShown = 0;
  QList<ExportScope> exportRequests;

  void soloClipInProgramMonitor(const QUuid& clipID) override { soloedClips.append(clipID); }
  void showInspector() override { ++inspectorShown; }
  void requestExportDialog(const ExportScope& scope) override { exportRequests.append(scope); }

  std::optional<QUrl> assetURL(const QUuid& assetID) override {
    const auto it = urls.constFind(assetID);
    return it == urls.constEnd() ? std::nullopt : std::optional<QUrl>(*it);
  }
  // The pointer leads into the hash, so it must not be kept across a change to `assets`.
  const Asset* asset(const QUuid& assetID) const override {
    const auto it = assets.constFind(assetID);
    return it == assets.constEnd() ? nullptr : &*it;
  }
  bool isAssetMissing(const QUuid& assetID) const override { return missing.contains(assetID); }
  void requestEnvelope(const QUrl& url, int targetCount, QObject* context, EnvelopeReply reply) override {
    envelopeRequests.push_back({url, targetCount, context, std::move(reply)});
  }
  // Only the url and the local time are recorded; the three unnamed values cannot be checked by a
  // test.
  void requestFrames(const QUrl& url, double, double, double localTime, QObject* context, FramesReply reply) override {
    framesRequests.push_back({url, localTime, context, std::move(reply)});
  }

  // Answers the oldest pending request (or the one at `index`), as a cache does: never to a dead context.
  void answerFrames(std::optional<ClipFrames> frames, std::size_t index = 0) {
    // Taken out of the queue before replying, because the reply may at once add the loader's next
    // request. An index that is out of range throws.
    FramesRequest request = std::move(framesRequests.at(index));
    framesRequests.erase(framesRequests.begin() + static_cast<std::ptrdiff_t>(index));
    if (request.context) request.reply(std::move(frames));
  }
  void answerEnvelope(std::optional<WaveformEnvelope> envelope, std::size_t index = 0) {
    EnvelopeRequest request = std::move(envelopeRequests.at(index));
    envelopeRequests.erase(envelopeRequests.begin() + static_cast<std::ptrdiff_t>(index));
    if (request.context) request.reply(std::move(envelope));
  }
  // Loops until both queues are empty, since an answer can bring on the next request. It would not
  // return if every answer led to another one.
  void answerEverything() {
    while (!framesRequests.empty() || !envelopeRequests.empty()) {
      if (!framesRequests.empty()) answerFrames(ClipFrames{{solidFrame(Qt::gray)}, 0, 1});
      if (!envelopeRequests.empty()) answerEnvelope(WaveformEnvelope{});
    }
  }

  // A media clip whose asset has a file.
  Clip mediaClip(const QString& name, double start, double duration) {
    // Each call makes a new asset id, so two clips never share a file entry even under the same
    // name.
    Clip clip = clipAt(start, duration).withAsset(QUuid::createUuid()).named(name);
    urls.insert(clip.assetID, QUrl::fromLocalFile(QStringLiteral("/media/%1.mov").arg(name)));
    Asset asset;
    asset.id = clip.assetID;
    asset.type = Asset::AssetType::video;
    // The asset is exactly as long as the clip, so there is no spare footage until a test raises
    // this value.
    asset.duration = duration;
    assets.insert(asset.id, asset);
    return clip;
  }

  static QImage solidFrame(const QColor& color) {
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(color);
    return image;
  }
};

inline Track makeTrack(Track::TrackType type, TrackLaneRole role = TrackLaneRole::media) {
  return trackOf(type).inRole(role);
}

// The offset and scale are set before the state is handed out, so views built on it start from
// known positions: 100 points per second unless the test asks otherwise.
inline std::unique_ptr<TimelineState> makeState(QList<Track> tracks, double pixelsPerSecond = 100) {
  Timeline timeline;
  timeline.tracks = std::move(tracks);
  auto state = std::make_unique<TimelineState>(timeline);
  state->layout().setPixelsPerSecond(pixelsPerSecond);
  state->layout().setScrollOffset(0);
  return state;
}

}  // namespace vorn::test
