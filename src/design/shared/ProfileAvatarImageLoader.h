#pragma once

#include "design/shared/Avatar.h"

namespace vorn {
class ProfileImageLoader;
}

namespace vorn::VornFoundation {

// Avatars' pictures from the back end's profile image loader: a failed load answers with a null image, so the
// avatar keeps its initials.
class ProfileAvatarImageLoader final : public AvatarImageLoader {
 public:
  explicit ProfileAvatarImageLoader(ProfileImageLoader& loader) : m_loader(loader) {}
  // Over the process's shared profile image loader.
  static ProfileAvatarImageLoader& shared();

  std::function<void()> load(const QUrl& url, int maxPixelSize, std::function<void(const QImage&)> done) override;
  quint64 pictureGeneration(const QUrl& url) const override;

 private:
  ProfileImageLoader& m_loader;
};

}  // namespace vorn::VornFoundation
