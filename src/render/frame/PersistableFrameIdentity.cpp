/*
 * Derives keys for rendered frames from content, so that they still match in a later run.
 * rebuild() takes in a plan: it fingerprints the assets, digests the clips around each transition
 * and replaces the shared state in one locked step. persistableKey() then checks a segment against
 * that state and joins its digest with frame index, rate, tier, size and colour space. Public
 * methods lock m_mutex once and call the Locked variants, which expect it held, because std::mutex
 * cannot be locked twice by one thread.
 */
#include "render/frame/PersistableFrameIdentity.h"

#include "render/frame/AssetFingerprint.h"
#include "render/plan/RenderPlanInterpreter.h"

#include <QtEndian>

#include <limits>

namespace vorn {

namespace {

// The length prefix keeps neighbouring tokens apart: without it "ab" and "c" would give the same
// bytes as "a" and "bc". The fixed byte order makes the digest the same on every machine.
void appendToken(QByteArray& out, const QString& token) {
  const QByteArray utf8 = token.toUtf8();
  char length[4];
  qToLittleEndian<std::uint32_t>(std::uint32_t(utf8.size()), length);
  out.append(length, 4);
  out.append(utf8);
}

// The comparisons are negated so that NaN, which fails both, is rejected too. The range check has
// to come before the cast, which is undefined for values that do not fit. Fractions are cut off:
// 960.5 gives 960.
std::optional<std::int32_t> toInt32(double value) {
  if (!(value >= double(std::numeric_limits<std::int32_t>::min())) ||
      !(value <= double(std::numeric_limits<std::int32_t>::max()))) {
    return std::nullopt;
  }
  return std::int32_t(value);
}

}  // namespace

QString colorSpaceToken(const ImageColorSpace& colorSpace) {
  if (!colorSpace.name.isEmpty()) return QStringLiteral("n:") + colorSpace.name;
  return QStringLiteral("m:%1:%2").arg(colorSpace.model).arg(colorSpace.componentCount);
}

PersistableFrameIdentity::PersistableFrameIdentity(Fingerprint fingerprint)
    : m_fingerprint(std::move(fingerprint)) {}

void PersistableFrameIdentity::rebuild(const RenderPlan& plan, const FrameSourceIndex& sources,
                                       const ImageColorSpace& workingColorSpace) {
  // The new maps are built before the lock is taken, so other threads are not held up while asset
  // files are read.
  QHash<QUuid, QString> identities;
  AssetFingerprintBatch files;
  for (auto it = sources.assetURLs.cbegin(); it != sources.assetURLs.cend(); ++it) {
    const std::optional<QString> identity = m_fingerprint ? m_fingerprint(it.value()) : files.of(it.value());
    // An asset without a fingerprint stays in the URL map but not here, and that difference is
    // what marks its segments as not persistable.
    if (identity) identities.insert(it.key(), *identity);
  }
  QHash<QUuid, QString> neighbors =
      makeTransitionNeighborContent(plan.segments, sources.clips, sources.assetURLs, identities);
  std::lock_guard lock(m_mutex);
  m_assetIdentities = std::move(identities);
  m_transitionNeighborContent = std::move(neighbors);
  // Memoized digests contain the old asset and transition identities, so they must go in the same
  // locked step as those maps.
  m_digestMemo.clear();
  m_assetURLs = sources.assetURLs;
  m_fps = plan.fps;
  m_renderSize = plan.renderSize;
  if (!m_colorSpaceToken) m_colorSpaceToken = colorSpaceToken(workingColorSpace);
}

QHash<QUuid, QString> PersistableFrameIdentity::makeTransitionNeighborContent(const QList<RenderSegment>& segments,
                                                                              const QHash<QUuid, Clip>& clips,
                                                                              const QHash<QUuid, QUrl>& assetURLs,
                                                                              const QHash<QUuid, QString>& identities) {
  QHash<QUuid, QString> result;
  for (const RenderSegment& segment : segments) {
    for (const RenderLayer& layer : segment.layers) {
      const auto* source = layer.source().asTransition();
      if (!source) continue;
      const TimelineTransition& transition = source->desc.transition;
      // A transition can appear in several layers or segments; its clips are digested once.
      if (result.contains(transition.id)) continue;
      const auto from = clips.constFind(transition.fromClipID);
      const auto to = clips.constFind(transition.toClipID);
      // A transition left out of the result makes every segment that draws it unpersistable, see
      // isPersistableLocked().
      if (from == clips.constEnd() || to == clips.constEnd()) continue;
      // Only an asset that has a URL but no identity blocks the transition. A clip whose asset has
      // no URL is digested without an identity.
      const auto unidentifiable = [&](const Clip& clip) {
        return assetURLs.contains(clip.assetID) && !identities.contains(clip.assetID);
      };
      if (unidentifiable(*from) || unidentifiable(*to)) continue;
      const auto identityOf = [&](const Clip& clip) -> std::optional<QString> {
        const auto found = identities.constFind(clip.assetID);
        if (found == identities.constEnd()) return std::nullopt;
        return *found;
      };
      QByteArray bytes("TXN1", 4);
      appendToken(bytes, RenderPlanInterpreter::clipContentDigest(*from, identityOf(*from)));
      // The outgoing clip is written before the incoming one, so swapping the two changes the
      // digest.
      appendToken(bytes, RenderPlanInterpreter::clipContentDigest(*to, identityOf(*to)));
      result.insert(transition.id, RenderPlanInterpreter::sha256Hex(bytes));
    }
  }
  return result;
}

bool PersistableFrameIdentity::isPersistable(const RenderSegment& segment) const {
  std::lock_guard lock(m_mutex);
  return isPersistableLocked(segment);
}

bool PersistableFrameIdentity::isPersistableLocked(const RenderSegment& segment) const {
  for (const RenderLayer& layer : segment.layers) {
    const QUuid assetID = layer.clip().assetID;
    if (m_assetURLs.contains(assetID) && !m_assetIdentities.contains(assetID)) return false;
    if (const auto* transition = layer.source().asTransition()) {
      if (!m_transitionNeighborContent.contains(transition->desc.transition.id)) return false;
    }
  }
  return true;
}

QString PersistableFrameIdentity::segmentDigest(const RenderSegment& segment) {
  std::lock_guard lock(m_mutex);
  return segmentDigestLocked(segment);
}

// Needs m_mutex held, as it reads the identity maps and writes the memo. A segment asked for again
// before the next rebuild() is answered from the memo without hashing its layers.
QString PersistableFrameIdentity::segmentDigestLocked(const RenderSegment& segment) {
  const std::size_t hash = qHash(segment);
  if (const auto memo = m_digestMemo.constFind(hash); memo != m_digestMemo.constEnd()) return *memo;
  QByteArray bytes;
  RenderPlanInterpreter::appendSegmentDigestBytes(segment.layers, m_assetIdentities, m_transitionNeighborContent,
                                                  bytes);
  const QString digest = RenderPlanInterpreter::sha256Hex(bytes);
  m_digestMemo.insert(hash, digest);
  return digest;
}

std::optional<std::pair<PersistableRenderFrameKey, QString>> PersistableFrameIdentity::persistableKey(
    const RenderSegment& segment, std::int64_t frameIndex, PreviewQuality quality, bool hasDiskCache) {
  // One lock covers the check, the digest and the size, so a rebuild() on another thread cannot
  // mix two plans in one key.
  std::lock_guard lock(m_mutex);
  if (!hasDiskCache || !m_colorSpaceToken || !isPersistableLocked(segment)) return std::nullopt;
  const QSizeF size = renderSizeAt(m_renderSize, quality);
  const std::optional<std::int32_t> width = toInt32(size.width());
  const std::optional<std::int32_t> height = toInt32(size.height());
  // A size that does not fit the key cannot name a frame on disk.
  if (!width || !height) return std::nullopt;
  PersistableRenderFrameKey key;
  key.segmentDigest = segmentDigestLocked(segment);
  key.frameIndex = frameIndex;
  key.fps = m_fps;
  key.quality = quality;
  key.renderWidth = *width;
  key.renderHeight = *height;
  key.colorSpaceToken = *m_colorSpaceToken;
  return std::make_pair(key, *m_colorSpaceToken);
}

QHash<QUuid, QString> PersistableFrameIdentity::assetIdentities() const {
  std::lock_guard lock(m_mutex);
  return m_assetIdentities;
}

}  // namespace vorn
