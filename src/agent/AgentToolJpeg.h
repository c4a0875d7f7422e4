#pragma once

#include "agent/AgentTool.h"

#include <QImage>
#include <QString>

namespace vorn {

// An encoded image with the pixel size of what was encoded.
struct AgentToolJpeg {
  AgentToolImage image;
  int width = 0;
  int height = 0;
};

// Turn images into inline tool results. All run synchronously on the caller's thread and throw
// AgentToolError::internalError on failure.
AgentToolJpeg encodeJPEG(const QImage& image);
AgentToolJpeg downscaledJPEG(const QImage& image, int maxLongEdge);
// The picture in the file, read as every part of the editor reads one. A file the application wrote itself for
// one read (render_frame's frame) passes `sharesDecode` false, so that its pixels are not kept for other readers.
AgentToolJpeg jpegThumbnail(const QString& filePath, int maxPixelSize, bool sharesDecode = true);

}  // namespace vorn
