#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/TimelineTransition.h"
#include "platform/image/Image.h"
#include "render/frame/AssetFingerprint.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// The name a transition of this kind goes by on the timeline and in a composition's steps.
QString transitionKindTitle(TimelineTransitionKind kind);

// Draws one frame of a video transition from its outgoing and incoming pictures for every kind of
// transition, and makes the still endpoint pictures (last frame out, first frame in) those pictures
// fall back to. The frame functions only build recipes and are pure, for the compositor's thread
// and the frame renderer alike; the endpoint loader decodes a file, on whichever thread first
// needs the picture.
class TransitionFrameRenderer {
 public:
  // The mix `top` × alpha + `bottom` × (1 − alpha) of the premultiplied pictures, cropped to `rect`;
  // the inputs themselves at an alpha of 0 or below (bottom) and 1 or above (top).
  static Image blendImages(const Image& top, const Image& bottom, double alpha, const ImageRect& rect);
  // The transition's picture at `time`: dissolves, dips through black or white with their hold, and
  // the wipe that reveals the incoming picture from the left edge. Never fails.
  static Image renderTransitionFrame(const Image& outgoing, const Image& incoming, const TimelineTransition& transition,
                                     const MediaTime& time, double cutTime, const QSizeF& renderSize);

  // The source time of the clip's first (`atStart`) or last frame.
  static double endpointSeconds(const Clip& clip, bool atStart);
  // A picture file as its header told it: which file it is and its upright size.
  struct StillFile {
    FileIdentity file;
    QSizeF natural;
  };
  // A still file (when `still` says it reads as one) held to the size `clip` shows it at, as the shared still cache
  // holds it, else the movie frame shown at `sourceSeconds`, fitted into the render size.
  static std::optional<Image> loadEndpointImage(const QString& path, const std::optional<StillFile>& still,
                                                double sourceSeconds, const QSizeF& renderSize, const Clip& clip);
  // Uniform scale that shows the whole picture, centred, cropped to the frame.
  static Image fitImage(const Image& image, const QSizeF& renderSize);
};

}  // namespace vorn
