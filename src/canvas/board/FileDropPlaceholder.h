#pragma once

#include "canvas/layers/CanvasExternalFileDrop.h"

#include <QWidget>

class QVariantAnimation;

namespace vorn {

// The card-sized stand-in for files dragged over the canvas: what the drop would create, at the canvas
// zoom, and whether it can be imported. It takes no pointer input.
class FileDropPlaceholder : public QWidget {
 public:
  static constexpr double kLookChangeSeconds = 0.12;

  explicit FileDropPlaceholder(QWidget* parent = nullptr);

  void setDrop(bool isSupported, const CanvasExternalFileDrop::Preview& preview, double viewportZoom);
  // Fades in on the first drag update and out when the drag leaves or drops, in 0.12 s whatever the
  // effects budget; hidden once faded out.
  void setPresented(bool presented);
  bool isPresented() const { return m_isPresented; }
  double presentedOpacity() const { return m_opacity; }
  QVariantAnimation* fadeAnimation() const { return m_fade; }
  bool isSupported() const { return m_isSupported; }
  QString kindLabel() const;
  QString statusText() const {
    return m_isSupported ? QStringLiteral("DROP TO IMPORT") : QStringLiteral("NOT SUPPORTED");
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_isSupported = true;
  bool m_isPresented = false;
  double m_opacity = 0;
  QVariantAnimation* m_fade = nullptr;
  CanvasExternalFileDrop::Preview m_preview;
};

}  // namespace vorn
