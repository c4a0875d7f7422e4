#pragma once

#include "render/kernels/VideoModifierKernel.h"

#include <QSet>
#include <QString>

namespace vorn {

// The one table from modifier kind to kernel, built once on first use. Everything that draws a
// modified picture applies modifiers through apply() here, so a disabled modifier or a kind
// without a kernel leaves the picture unchanged everywhere alike.
class VideoModifierKernelRegistry {
 public:
  // The kernel of a kind, or nullptr; it lives as long as the process.
  static const VideoModifierKernel* kernel(const QString& kindID);
  // context.image unchanged for a disabled modifier or a kind without a kernel.
  static Image apply(const Modifier& modifier, const VideoModifierKernelContext& context);
  // Kinds applied to canvas card stills, and to the floating preview's live playback; computed
  // from the kernels' capabilities at each call.
  static QSet<QString> stillKindIDs();
  static QSet<QString> livePlaybackKindIDs();
  // All kinds that have a kernel.
  static QSet<QString> kindIDs();
};

}  // namespace vorn
