#pragma once

#include "editor/EditorInterfaceFlags.h"
#include "model/CanvasCard.h"
#include "model/Modifier.h"
#include "model/ProjectResolution.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class FloatingPreviewCardSession;
class FloatingPreviewIconButton;
class FloatingPreviewTransportBar;
class PlayerController;

// What the editor's movable preview container hands the pane each time it lays it out.
struct FloatingPreviewPaneOptions {
  std::optional<CanvasCard> card;  // none: the pane shows the timeline
  std::optional<QUrl> cardURL;
  PlayerController* playerController = nullptr;  // the timeline's player
  std::optional<QImage> livePreviewFrame;        // drawn over the timeline player
  ProjectResolution projectResolution;
  bool isInGap = false;  // the timeline has no picture at the playhead: black over the player
  double width = 360;
  std::optional<double> height;  // none: the pane takes the height its media's shape asks for
  EditorInterfaceFlags::CanvasPreviewSize previewSize = EditorInterfaceFlags::CanvasPreviewSize::small;
  std::function<void()> onToggleSize;
  std::function<void()> onClose;
};

// The small player panel floating over the canvas: a header with the card's kind and label (or
// "Preview"), a size toggle and a close button; the media area showing the chosen card through the
// shared card session, or the timeline's player without a card; and, for cards that play, the
// transport bar. It drives the session in the owners' fixed order (configure, load the still,
// rebuild the filtered still, re-apply modifiers) and reports only its two button presses.
class FloatingPreviewPane : public QWidget {
  Q_OBJECT

 public:
  enum class Face { timeline, image, placeholder, audio, player };

  static constexpr double kHeaderHeight = 36;

  FloatingPreviewPane(FloatingPreviewPaneOptions options, FloatingPreviewCardSession* session,
                      QWidget* parent = nullptr);
  ~FloatingPreviewPane() override;

  const FloatingPreviewPaneOptions& options() const { return m_options; }
  void setOptions(FloatingPreviewPaneOptions options);

  Face face() const { return m_face; }
  double aspectRatio() const;
  QString titleText() const;
  QString titleSymbol() const;
  QColor titleAccent() const;
  // The symbol (and text) drawn in place of media, empty while media shows.
  QString placeholderSymbol() const;
  QString placeholderText() const;
  FloatingPreviewTransportBar* transportBar() const { return m_transportBar; }
  FloatingPreviewIconButton* sizeToggle() const { return m_sizeToggle; }
  FloatingPreviewIconButton* closeButton() const { return m_closeButton; }
  QWidget* mediaArea() const { return m_mediaArea; }
  // The height the pane takes when none is given.
  double naturalHeight() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct ImageLoadKey {
    std::optional<QUuid> cardID;
    std::optional<CardKind> kind;
    std::optional<QUrl> url;
    friend bool operator==(const ImageLoadKey&, const ImageLoadKey&) = default;
  };
  struct FilterRebuildKey {
    std::optional<QUuid> cardID;
    qint64 sourceIdentity = 0;
    QList<Modifier> modifiers;
    friend bool operator==(const FilterRebuildKey&, const FilterRebuildKey&) = default;
  };

  ImageLoadKey imageLoadKey() const;
  FilterRebuildKey filterRebuildKey() const;
  void driveSession();
  void sessionChanged();
  void rebuildMedia();
  void updateHeader();
  void placeChildren();

  FloatingPreviewPaneOptions m_options;
  QPointer<FloatingPreviewCardSession> m_session;
  Face m_face = Face::timeline;
  QWidget* m_header = nullptr;
  FloatingPreviewIconButton* m_sizeToggle = nullptr;
  FloatingPreviewIconButton* m_closeButton = nullptr;
  QWidget* m_mediaArea = nullptr;
  FloatingPreviewTransportBar* m_transportBar = nullptr;
  QWidget* m_frame = nullptr;
  bool m_appeared = false;
  std::optional<ImageLoadKey> m_imageLoadKey;
  std::optional<FilterRebuildKey> m_filterKey;
  // What the media area was built for, so a session change that alters none of it rebuilds nothing.
  PlayerController* m_shownPlayer = nullptr;
  qint64 m_shownImage = 0;
  bool m_shownReady = false;
  QMetaObject::Connection m_readyConnection;
};

}  // namespace vorn
