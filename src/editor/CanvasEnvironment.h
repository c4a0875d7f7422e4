#pragma once

#include "editor/CanvasCardFidelity.h"
#include "editor/CanvasLOD.h"
#include "editor/ImageZoomBucket.h"
#include "model/Asset.h"
#include "model/CardKind.h"

#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace vorn {

class CanvasPerfMonitor;
class HardwareProfile;
class ImageThumbnailCache;

// Canvas facts, actions and resolvers handed down to card faces and the chrome around them, wherever
// those are built: live on the canvas, off screen for snapshots, or inside panels such as search
// results. A host installs values on a widget (usually a copy of what it inherited, with its own
// changes); every widget below reads the nearest installed values, or the defaults when none were.
// An empty action means the host offers no such action.
struct CanvasEnvironment {
  using CardAction = std::function<void(const QUuid& cardID)>;

  CardAction canvasContextSaveToLibraryAction;
  QSet<QUuid> missingAssetIDs;
  std::function<void(const QUuid&)> missingMediaLocateAction;
  std::function<std::optional<Asset>(const QUuid&)> assetResolver = [](const QUuid&) { return std::optional<Asset>(); };
  std::function<std::optional<QUrl>(const QUuid&)> assetURLResolver = [](const QUuid&) {
    return std::optional<QUrl>();
  };
  CanvasPerfMonitor* canvasPerfMonitor = nullptr;
  CardAction canvasCardRetryAction;
  CardAction canvasMediaOpenInPlaybackAction;
  CardAction canvasContextRetryAction;
  std::function<void(const QUuid&, CardKind)> canvasContextAttachToAction;
  // Gives the keyboard back to the canvas, on the card, when an editor in the card's face is left with the keys.
  CardAction canvasCardKeyboardReturnAction;
  CanvasLOD canvasLOD = CanvasLOD::detail;
  bool canvasIsPanning = false;
  bool canvasIsZooming = false;
  bool canvasCardIsDragging = false;
  ImageZoomBucket canvasImageZoomBucket = ImageZoomBucket::standard;
  bool canvasShowCaptions = true;
  double canvasCardRenderScale = renderScale(CanvasCardFidelity::standard);
  bool canvasSuppressSnapshotChrome = false;
  double canvasZoom = 1.0;
  CanvasCardFidelity canvasCardFidelity = CanvasCardFidelity::standard;
  // The machine the card faces lower their media quality by and the cache image faces decode through, as the
  // editor has them; none: the process's.
  HardwareProfile* hardwareProfile = nullptr;
  ImageThumbnailCache* imageThumbnails = nullptr;

  // The values in effect at `object`: the nearest installed on it or an ancestor, else the defaults.
  static CanvasEnvironment of(const QObject* object);
  // Installs values for `host` and everything below it, replacing what `host` had installed.
  static void install(QObject* host, const CanvasEnvironment& environment);
};

}  // namespace vorn
