#pragma once

#include "preferences/PreferencesServices.h"

#include <QObject>

#include <memory>

namespace vorn {

class DiskFrameCache;

// The preview cache control over the process's DiskFrameCache: the cache's calls run on the thread
// pool (a clear deletes every entry file) and their results come back to the main thread, unless this
// object is gone by then.
class DiskFrameCacheControl : public QObject, public PreviewCacheControl {
 public:
  explicit DiskFrameCacheControl(std::shared_ptr<DiskFrameCache> cache, QObject* parent = nullptr);

  void measure(Done done) override;
  void setCapBytes(std::int64_t capBytes, Done done) override;
  void clear(Done done) override;

 private:
  void run(std::function<void(DiskFrameCache&)> work, Done done);

  std::shared_ptr<DiskFrameCache> m_cache;
};

}  // namespace vorn
