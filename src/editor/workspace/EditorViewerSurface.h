#pragma once

#include "model/CanvasCard.h"
#include "model/Modifier.h"
#include "model/ProjectResolution.h"
#include "render/frame/PreviewSurfaceID.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CardPlayerView;
class FloatingPreviewCardSession;
namespace VornFoundation {
class LivePreviewLayerHost;
class LivePreviewLayerView;
}  // namespace VornFoundation
class PlayerController;
class PreviewPlayerLayer;

// What the program monitor's picture shows: the card soloed in the monitor, or the timeline.
enum class ViewerSource { selection, timeline };

// The picture area of the program monitor. It frames the picture at the display aspect ratio on a black screen
// with a soft shadow over a warm grey backdrop, reports the rectangle it chose (for the gizmo) and, while it shows
// the timeline, its pixel width to the preview frame service. The timeline shows through the player's own layer,
// black while the playhead stands in a gap and the live frame above both; a soloed card plays through the shared
// card session: its still is loaded once per card, kind and file (a newer card's load supersedes an older one's),
// filtered again when the card, the loaded still or the modifiers change, and a modifier change re-applies the
// modifiers to the session's player without reloading. Main thread.
class EditorViewerSurface : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    ViewerSource source = ViewerSource::timeline;
    std::optional<CanvasCard> card;
    std::optional<QUrl> cardURL;
    QPointer<PlayerController> playerController;
    std::optional<QImage> livePreviewFrame;
    ProjectResolution projectResolution;
    bool isInGap = false;
    bool isOnMissingMedia = false;
  };
  // Reports the surface's pixel width (none: no width) for a preview surface.
  using WidthReporter = std::function<void(const PreviewSurfaceID&, std::optional<double>)>;

  EditorViewerSurface(FloatingPreviewCardSession& cardSession,
                      std::shared_ptr<VornFoundation::LivePreviewLayerHost> livePreviewHost,
                      WidthReporter widthReporter, QWidget* parent = nullptr);
  ~EditorViewerSurface() override;

  // Brings the surface up to date with new inputs; restarts the still load or filter only when their keys change.
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return m_inputs; }

  // The ratio at which the picture of these inputs is framed.
  static double displayAspectRatio(ViewerSource source, const std::optional<CanvasCard>& card,
                                   const ProjectResolution& projectResolution);
  double displayAspectRatio() const;
  // The picture's rectangle in this surface's coordinates.
  QRectF pictureRect() const;
  // The last width reported; none when no width is reported.
  const std::optional<double>& reportedWidth() const { return m_reportedWidth; }

  PreviewPlayerLayer* playerLayer() const { return m_playerLayer; }
  CardPlayerView* cardPlayerView() const { return m_cardPlayerView; }
  VornFoundation::LivePreviewLayerView* livePreviewView() const { return m_liveView; }
  // What the picture shows now: "player", "building", "gap", "empty", "image", "photo", "audio", "music", "video",
  // "play".
  QString contentName() const;

 Q_SIGNALS:
  // The picture rectangle changed (none while the surface has no size).
  void fittedRectChanged(std::optional<QRectF> rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct LoadKey {
    std::optional<QUuid> cardID;
    std::optional<CardKind> kind;
    std::optional<QUrl> url;
    friend bool operator==(const LoadKey&, const LoadKey&) = default;
  };
  struct FilterKey {
    std::optional<QUuid> cardID;
    std::uint64_t source = 0;
    QList<Modifier> modifiers;
    friend bool operator==(const FilterKey&, const FilterKey&) = default;
  };

  void runTasks();
  void sessionDidChange();
  void relayout();
  // Lays the surface out again when this player draws a picture (none: no player is watched).
  void watchFirstPicture(PlayerController* player);
  void reportGeometry();

  FloatingPreviewCardSession& m_session;
  std::shared_ptr<VornFoundation::LivePreviewLayerHost> m_liveHost;
  WidthReporter m_widthReporter;
  Inputs m_inputs;
  bool m_hasInputs = false;
  std::optional<LoadKey> m_loadKey;
  std::optional<FilterKey> m_filterKey;
  std::optional<QRectF> m_reportedRect;
  std::optional<double> m_reportedWidth;
  bool m_widthReported = false;
  PreviewPlayerLayer* m_playerLayer = nullptr;
  // The timeline player whose first picture, drawn while its first build runs, the surface waits for.
  QPointer<PlayerController> m_watchedPlayer;
  QMetaObject::Connection m_firstPictureConnection;
  CardPlayerView* m_cardPlayerView = nullptr;
  VornFoundation::LivePreviewLayerView* m_liveView = nullptr;
  QWidget* m_gapCover = nullptr;
  // Over the picture while everything the timeline shows at the playhead is of files gone from disk.
  QWidget* m_missingCover = nullptr;
};

}  // namespace vorn
