#pragma once

#include "canvas/preview/FloatingPreviewFullscreenPresentation.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class FloatingPreviewCardSession;
class FloatingPreviewFullscreenCloseButton;
class FloatingPreviewFullscreenSeekBar;
class FloatingPreviewFullscreenTransportControls;
class WaveformCache;

namespace VornFoundation {
class BlockingInteractionLayer;
}

// One canvas card's media shown large over the whole editor window (or the timeline, for a
// presentation without a card): a dark shield that swallows the window's clicks and scrolls, and a
// framed preview sized to the window with the seek bar, the transport row and a close button. It binds
// the shared card session to the card and starts playing when it appears or the card changes, closes
// on Escape, the close button or a click on the shield, and pauses the card when it closes. The owner
// removes it from its close callback. It fills its parent and follows its size.
class FloatingPreviewFullscreenOverlay : public QWidget {
  Q_OBJECT

 public:
  enum class Face { timeline, image, placeholder, audio, player };

  FloatingPreviewFullscreenOverlay(FloatingPreviewFullscreenPresentation presentation,
                                   FloatingPreviewCardSession* session, std::function<void()> onClose, QWidget* parent,
                                   WaveformCache* waveformCache = nullptr);
  ~FloatingPreviewFullscreenOverlay() override;

  const FloatingPreviewFullscreenPresentation& presentation() const { return m_presentation; }
  // A record for another card or URL binds the session again.
  void setPresentation(FloatingPreviewFullscreenPresentation presentation);

  // Close requests after the first are ignored.
  void dismiss();
  bool isDismissing() const { return m_isDismissing; }
  bool isHovered() const { return m_isHovered; }

  Face face() const { return m_face; }
  double aspectRatio() const;
  QSizeF previewSize() const;
  QString placeholderSymbol() const;

  VornFoundation::BlockingInteractionLayer* layer() const { return m_layer; }
  QWidget* framedPreview() const { return m_framed; }
  QWidget* mediaArea() const { return m_media; }
  FloatingPreviewFullscreenSeekBar* seekBar() const { return m_seekBar; }
  FloatingPreviewFullscreenTransportControls* transportControls() const { return m_controls; }
  FloatingPreviewFullscreenCloseButton* closeButton() const { return m_close; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct SessionKey {
    std::optional<QUuid> cardID;
    std::optional<CardKind> kind;
    std::optional<QUrl> url;
    friend bool operator==(const SessionKey&, const SessionKey&) = default;
  };

  SessionKey sessionKey() const;
  void runSessionTask();
  void rebuild();
  void rebuildMedia();
  void placeMedia();
  void placeStage();
  void setHovered(bool hovered);

  FloatingPreviewFullscreenPresentation m_presentation;
  QPointer<FloatingPreviewCardSession> m_session;
  std::function<void()> m_onClose;
  QPointer<WaveformCache> m_waveformCache;
  bool m_isHovered = false;
  bool m_isDismissing = false;
  bool m_appeared = false;
  std::optional<SessionKey> m_sessionKey;
  Face m_face = Face::timeline;
  VornFoundation::BlockingInteractionLayer* m_layer = nullptr;
  QWidget* m_surface = nullptr;
  QWidget* m_framed = nullptr;
  QWidget* m_media = nullptr;
  FloatingPreviewFullscreenSeekBar* m_seekBar = nullptr;
  FloatingPreviewFullscreenTransportControls* m_controls = nullptr;
  FloatingPreviewFullscreenCloseButton* m_close = nullptr;
  // What the media area was built for.
  QObject* m_shownPlayer = nullptr;
  qint64 m_shownImage = -1;
  bool m_shownReady = false;
};

}  // namespace vorn
