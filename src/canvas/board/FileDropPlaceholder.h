#pragma once

#include "canvas/layers/CanvasExternalFileDrop.h"

#include <QWidget>

namespace vorn {

// The card-sized stand-in for files dragged over the canvas: what the drop would create, at the canvas
// zoom, and whether it can be imported. It takes no pointer input.
class FileDropPlaceholder : public QWidget {
 public:
  explicit FileDropPlaceholder(QWidget* parent = nullptr);

  void setDrop(bool isSupported, const CanvasExternalFileDrop::Preview& preview, double viewportZoom);
  bool isSupported() const { return m_isSupported; }
  QString kindLabel() const;
  QString statusText() const {
    return m_isSupported ? QStringLiteral("DROP TO IMPORT") : QStringLiteral("NOT SUPPORTED");
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_isSupported = true;
  CanvasExternalFileDrop::Preview m_preview;
};

}  // namespace vorn
