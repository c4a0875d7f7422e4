// The canvas's render surface: the background and its dot grid in each palette, at rest and zoomed in.
#include "DesignGallery.h"
#include "canvas/renderer/CanvasCARenderView.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace vorn {
namespace {

// Settings of the gallery's own, so the pictures never depend on this machine's defaults.
QSettings* gallerySettings(bool warmLinen) {
  static QTemporaryDir folder;
  static std::unique_ptr<QSettings> studio, linen;
  std::unique_ptr<QSettings>& settings = warmLinen ? linen : studio;
  if (!settings) {
    settings = std::make_unique<QSettings>(
        folder.filePath(warmLinen ? QStringLiteral("linen.ini") : QStringLiteral("studio.ini")), QSettings::IniFormat);
    settings->setValue(QStringLiteral("DebugCanvasAppearance.warmLinenCanvasEnabled"), warmLinen);
  }
  return settings.get();
}

QWidget* buildSurface(bool warmLinen, double zoom) {
  auto* view = new CanvasCARenderView;
  view->setObjectName(QStringLiteral("vorn-canvas-render-surface"));
  view->setDefaults(gallerySettings(warmLinen));
  view->resize(480, 270);
  view->setMinimumSize(480, 270);
  view->applyCamera(zoom, QPointF(0, 0), QSizeF(480, 270));
  return view;
}

void addCanvasSurface(QList<DesignGallery::Entry>& entries) {
  const struct {
    const char* state;
    bool warmLinen;
    double zoom;
  } cases[] = {
      {"studio", false, 1.0},
      {"studio-zoomed-in", false, 2.5},
      {"studio-zoomed-out", false, 0.18},
      {"warm-linen", true, 1.0},
  };
  for (const auto& c : cases) {
    const bool warmLinen = c.warmLinen;
    const double zoom = c.zoom;
    entries.append({QStringLiteral("Canvas surface"),
                    QString::fromLatin1(c.state),
                    [warmLinen, zoom] { return buildSurface(warmLinen, zoom); },
                    {}});
  }
}

const bool canvasSurfaceRegistered = DesignGallery::addSection(QStringLiteral("50-canvas-surface"), &addCanvasSurface);

}  // namespace
}  // namespace vorn
