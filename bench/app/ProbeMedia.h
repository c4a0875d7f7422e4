#pragma once

// The media of the edited project's first `present` assets, for the application probes that play or show it: four
// 30 s 320x180 movies with sound, and every other present asset a hard link to one of them, so that each asset has
// a file of its own without the bundle growing.
#include "mediasupport/TestClip.h"
#include "model/Project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

namespace vorn::bench {

// An empty text when every file was written, else what failed.
inline QString writePresentAssets(const Project& project, int present) {
  constexpr int kSources = 4;
  for (int a = 0; a < std::min(present, static_cast<int>(project.assets.size())); ++a) {
    const QString path = project.assets[a].url->toLocalFile();
    QDir().mkpath(QFileInfo(path).path());
    if (a < kSources) {
      test::TestClipRecipe recipe;
      recipe.codec = QStringLiteral("libx264");
      recipe.size = QSize(320, 180);
      recipe.framesPerSecond = 30;
      recipe.frameCount = 30 * 30;
      recipe.keyframeInterval = 60;
      recipe.withAudio = true;
      if (const QString failure = test::writeTestClip(path, recipe); !failure.isEmpty()) {
        return QStringLiteral("encoding failed: ") + failure;
      }
    } else if (::link(QFile::encodeName(project.assets[a % kSources].url->toLocalFile()).constData(),
                      QFile::encodeName(path).constData()) != 0) {
      return QStringLiteral("cannot link ") + path;
    }
  }
  return {};
}

}  // namespace vorn::bench
