#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "render/export/ActiveVideoClip.h"
#include "render/plan/RenderLayer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// Resolves render plan segments for drawing. activeVideoClips() turns the layers of one frame, with
// the pictures the caller decoded for them, into the clips the compositor draws. Its content digest gives each segment
// (or clip) a stable SHA-256 key over a canonical byte string ("RSEG" version 4) of everything that decides its pixels,
// so the disk frame cache can reuse frames across runs. Any change to what is encoded, or how, must raise the version.
class RenderPlanInterpreter {
 public:
  // A layer with the picture decoded for it at one frame: the source frame of a media layer, the
  // picture of a still layer, the rendered frame of a transition layer; none when none was obtained.
  struct ResolvedLayer {
    RenderLayer layer;
    std::optional<Image> raw;
  };

  // The clips to draw at one frame, in the order of the layers (bottom first). Media and still
  // pictures are fitted to the render size by the layer's conform mode, then run through the
  // layer's transform and then its crop modifier; adjustment layers always take part, with an
  // empty picture; transition pictures pass through untouched. Media, still and transition layers
  // without a picture are left out. `pixelScale` is the frame's pixels per pixel of the project's frame, as
  // activeClipPicture takes it. Pure; runs on any thread.
  static QList<ActiveVideoClip> activeVideoClips(const QList<ResolvedLayer>& resolved, const MediaTime& time,
                                                 const QSizeF& renderSize, double pixelScale = 1);

  // One side of a transition from the picture decoded for its clip: exactly what that clip's own
  // layer lays over the frame outside the transition (fitted, transformed and cropped by its
  // geometry, then through its remaining modifiers and its opacity), at `pixelScale` of the project's
  // pixels as activeClipPicture draws, for an output holding colours beyond SDR's range with `keepsBeyondSdr`
  // (VideoModifierKernelContext::keepsBeyondSdr). Pure; runs on any thread.
  static Image transitionSidePicture(const RenderTransitionSide& side, const Image& raw, const MediaTime& time,
                                     const QSizeF& renderSize, double pixelScale = 1, bool keepsBeyondSdr = false);

  static constexpr std::uint32_t kDigestFormatVersion = 4;

  // Appends the encoding of a segment's layers. assetIdentities maps an asset id to the caller's
  // identity text for that asset; transitionNeighborContent maps a transition id to the caller's
  // text for the content of its two clips. Missing entries are encoded as absent.
  static void appendSegmentDigestBytes(const QList<RenderLayer>& layers, const QHash<QUuid, QString>& assetIdentities,
                                       const QHash<QUuid, QString>& transitionNeighborContent, QByteArray& into);
  // SHA-256 of the bytes as 64 lower-case hexadecimal characters.
  static QString sha256Hex(const QByteArray& bytes);
  // The digest of one clip's content: header, clip and its asset identity.
  static QString clipContentDigest(const Clip& clip, const std::optional<QString>& assetIdentity);
  // One number in the canonical 8-byte form: every NaN alike, both zeros alike.
  static void appendCanonicalNumber(double value, QByteArray& into);
};

}  // namespace vorn
