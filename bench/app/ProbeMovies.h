#pragma once

// The movies the large-project probes put on disk: the first `present` video assets of the project, four of them
// encoded (320 x 180, 30 s at 30 fps with sound) and the rest hard links to those four, as a project whose other
// media is missing, as when it comes from another machine.
#include "mediasupport/TestClip.h"
#include "model/Project.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vorn::bench {

// False, having said why on stderr, when a movie could not be written.
inline bool writeProbeMovies(const Project& project, int present) {
  constexpr int kSources = 4;
  for (int a = 0; a < std::min(present, static_cast<int>(project.assets.size())); ++a) {
    const QString path = project.assets[a].url->toLocalFile();
    if (a < kSources) {
      test::TestClipRecipe recipe;
      recipe.codec = QStringLiteral("libx264");
      recipe.size = QSize(320, 180);
      recipe.framesPerSecond = 30;
      recipe.frameCount = 30 * 30;
      recipe.keyframeInterval = 60;
      recipe.withAudio = true;
      if (const QString failure = test::writeTestClip(path, recipe); !failure.isEmpty()) {
        std::fprintf(stderr, "encoding failed: %s\n", qPrintable(failure));
        return false;
      }
    } else if (::link(QFile::encodeName(project.assets[a % kSources].url->toLocalFile()).constData(),
                      QFile::encodeName(path).constData()) != 0) {
      std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}

}  // namespace vorn::bench
