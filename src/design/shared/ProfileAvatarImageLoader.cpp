/*
 * Forwards avatar picture requests to the back end's loader, passing the callable it returns
 * straight through and reducing each result to its image.
 */
#include "design/shared/ProfileAvatarImageLoader.h"

#include "backend/ProfileImageLoader.h"

namespace vorn::VornFoundation {

ProfileAvatarImageLoader& ProfileAvatarImageLoader::shared() {
  static ProfileAvatarImageLoader loader(ProfileImageLoader::shared());
  return loader;
}

std::function<void()> ProfileAvatarImageLoader::load(const QUrl& url, int maxPixelSize,
                                                     std::function<void(const QImage&)> done) {
  return m_loader.image(url, maxPixelSize, [done = std::move(done)](const ProfileImageLoader::Result& result) {
    // An empty `done` is accepted; calling it unchecked would throw std::bad_function_call.
    if (done) done(result.image);
  });
}

quint64 ProfileAvatarImageLoader::pictureGeneration(const QUrl& url) const { return m_loader.forgetCount(url); }

}  // namespace vorn::VornFoundation
