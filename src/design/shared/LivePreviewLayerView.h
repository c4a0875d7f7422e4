#pragma once

#include "design/foundation/ControlConventions.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace vorn::VornFoundation {

class LivePreviewLayerView;

// Remembers, without owning it, the view that shows the live preview now, so that the frame path can write each
// frame straight into it instead of going through the widget tree. One per editor.
class LivePreviewLayerHost {
 public:
  LivePreviewLayerView* view() const { return m_view.data(); }
  void setView(LivePreviewLayerView* view) { m_view = view; }

  // Shows `frame` in the registered view at once; does nothing when there is no view (any more).
  void showFrame(const QImage& frame);

 private:
  QPointer<LivePreviewLayerView> m_view;
};

namespace Environment {
// The editor's live preview host; absent outside an editor.
inline const EnvironmentKey<std::shared_ptr<LivePreviewLayerHost>> livePreviewLayerHost{"livePreviewLayerHost", {}};
}  // namespace Environment

// Shows one frame letterboxed in its bounds, never faded. Registers itself with its host when made and on every
// new frame, so that the host always points at the newest view.
class LivePreviewLayerView : public QWidget {
  Q_OBJECT

 public:
  explicit LivePreviewLayerView(const QImage& image, std::shared_ptr<LivePreviewLayerHost> host,
                                QWidget* parent = nullptr);

  // The widget tree's update: re-registers and shows `image`.
  void refresh(const QImage& image);
  // The frame path's write: only replaces the frame; the caller repaints.
  void setImage(const QImage& image);
  const QImage& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  std::shared_ptr<LivePreviewLayerHost> m_host;
};

}  // namespace vorn::VornFoundation
