#pragma once

#include "platform/image/ImageColorSpace.h"
#include "render/frame/FrameSourceIndex.h"
#include "render/frame/PersistableRenderFrameKey.h"
#include "render/plan/RenderPlan.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn {

// The token naming a colour space in persistable frame keys and entry files: "n:" and the name of
// a named colour space, else "m:<model>:<component count>".
QString colorSpaceToken(const ImageColorSpace& colorSpace);

// What makes a frame's identity outlive the process, for the frame server's current plan: the
// fingerprint of every asset file, the digest of the two clips each transition joins, and the
// digests of segments already asked for. A segment that draws an asset whose file cannot be
// fingerprinted, or a transition whose clips cannot be identified, is never persisted. Rebuilt at
// every plan swap. Thread-safe.
class PersistableFrameIdentity {
 public:
  using Fingerprint = std::function<std::optional<QString>(const QUrl& url)>;

  // `fingerprint` absent uses the asset file fingerprint (read through an AssetFingerprintBatch at each rebuild).
  explicit PersistableFrameIdentity(Fingerprint fingerprint = {});

  // The colour-space token is fixed at the first swap and kept afterwards.
  void rebuild(const RenderPlan& plan, const FrameSourceIndex& sources, const ImageColorSpace& workingColorSpace);

  static QHash<QUuid, QString> makeTransitionNeighborContent(const QList<RenderSegment>& segments,
                                                             const QHash<QUuid, Clip>& clips,
                                                             const QHash<QUuid, QUrl>& assetURLs,
                                                             const QHash<QUuid, QString>& identities);
  bool isPersistable(const RenderSegment& segment) const;
  QString segmentDigest(const RenderSegment& segment);
  // The key of a frame and its colour-space token; nothing before the first swap, without a disk
  // cache, or for a segment that may not be persisted.
  std::optional<std::pair<PersistableRenderFrameKey, QString>> persistableKey(const RenderSegment& segment,
                                                                              std::int64_t frameIndex,
                                                                              PreviewQuality quality,
                                                                              bool hasDiskCache);

  QHash<QUuid, QString> assetIdentities() const;

 private:
  bool isPersistableLocked(const RenderSegment& segment) const;
  QString segmentDigestLocked(const RenderSegment& segment);

  const Fingerprint m_fingerprint;
  mutable std::mutex m_mutex;
  QHash<QUuid, QString> m_assetIdentities;
  QHash<QUuid, QString> m_transitionNeighborContent;
  QHash<std::size_t, QString> m_digestMemo;
  QHash<QUuid, QUrl> m_assetURLs;
  std::optional<QString> m_colorSpaceToken;
  double m_fps = 0;
  QSizeF m_renderSize;
};

}  // namespace vorn
