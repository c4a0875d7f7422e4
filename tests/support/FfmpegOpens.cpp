/*
 * Keeps a count per path from FFmpeg's input hook, under a mutex shared with the readers.
 */
#include "support/FfmpegOpens.h"

#include "platform/media/FfmpegSupport.h"

namespace vorn::test {

FfmpegOpens::FfmpegOpens() {
  ffmpeg::setInputOpenedHook([this](const QString& path) {
    const std::lock_guard lock(m_mutex);
    ++m_opens[path];
  });
}

// The hook captures `this`, so it must be cleared before the counts and the mutex are destroyed.
FfmpegOpens::~FfmpegOpens() { ffmpeg::setInputOpenedHook(nullptr); }

int FfmpegOpens::of(const QString& path) const {
  const std::lock_guard lock(m_mutex);
  return m_opens.value(path);
}

int FfmpegOpens::endingWith(const QString& suffix) const {
  const std::lock_guard lock(m_mutex);
  int opens = 0;
  for (auto opened = m_opens.cbegin(); opened != m_opens.cend(); ++opened) {
    if (opened.key().endsWith(suffix, Qt::CaseInsensitive)) opens += opened.value();
  }
  return opens;
}

}  // namespace vorn::test
