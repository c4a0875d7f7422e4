#pragma once

#include "model/CanvasCard.h"
#include "render/export/ExportOptions.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class EditorPlayer;

// What the export screen needs of the floating preview's session for the card being exported: its
// playback, the still an image card shows and a view of its player. The session belongs to the
// dialog; the screen only reads it and asks it to play, pause and seek.
class ExportCardPreviewSource {
 public:
  virtual ~ExportCardPreviewSource() = default;

  virtual bool hasPlayer() const = 0;
  virtual double currentTime() const = 0;
  virtual double duration() const = 0;
  virtual bool isPlaying() const = 0;
  // Clamps to the card's length and to 0 itself.
  virtual void seek(double seconds) = 0;
  virtual void togglePlayback(const CanvasCard& card) = 0;
  virtual void pause() = 0;
  // The still an image card shows: the filtered one once it is ready, else the decoded source; none
  // before the source is decoded.
  virtual std::optional<QImage> displayImage(const CanvasCard& card) const = 0;
  // A new view showing the session's player, owned by `parent`; null while there is no player.
  virtual QWidget* makePlayerView(QWidget* parent) = 0;
  // The screen shows `card`, whose media is at `url` (none without a card): called when the screen
  // appears and whenever the card changes; the session loads and filters its media to match.
  virtual void follow(const std::optional<CanvasCard>& /*card*/, const std::optional<QUrl>& /*url*/) {}
  // The screen went away: loads and filtering under way for it are dropped.
  virtual void stopFollowing() {}

  // Set by the screen: the session calls it after anything above changed.
  std::function<void()> onChange;
};

// The aspect and range the preview heading names, e.g. "16:9 Landscape, full timeline".
QString exportPreviewSubtitle(ExportAspectRatio aspect, ExportRangeKind range);
// The largest rectangle of the pixel size's shape that fits centred in `space`; empty when either
// size is empty or not finite.
QRectF exportFittedFrame(const QSizeF& space, const QSizeF& pixels);
// Where the backdrop grid draws its lines along an edge `extent` long: 0, 48, 96… up to the extent.
QList<double> exportGridLinePositions(double extent);

// The 48-point grid laid over the preview's placeholder.
class ExportGridBackdrop final : public QWidget {
 public:
  explicit ExportGridBackdrop(QWidget* parent = nullptr);
  // Draws the grid's lines over `area` in the given colour.
  static void paintGrid(QPainter& painter, const QRectF& area, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The exported card as the preview frame shows it: its player, still, audio label or kind symbol on
// the backdrop colour.
class ExportCardPreview final : public QWidget {
  Q_OBJECT

 public:
  ExportCardPreview(CanvasCard card, ExportCardPreviewSource* source, QWidget* parent = nullptr);

  // Follows the session: a player or still that arrived replaces the placeholder.
  void refresh();
  // The symbol drawn instead of the card's media; empty while its media shows.
  QString placeholderSymbol() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CanvasCard m_card;
  ExportCardPreviewSource* m_source;
  QWidget* m_playerView = nullptr;
  std::optional<QImage> m_still;
};

// The preview stage: the panel with a frame of the output's shape fitted into it, showing the card,
// the timeline's live picture or a placeholder.
class ExportPreviewStage final : public QWidget {
  Q_OBJECT

 public:
  enum class Content { placeholder, live, card };
  static constexpr int kStageHeight = 420;
  // The height it may give way to in a short column, so that the transport under it stays in view.
  static constexpr int kMinimumStageHeight = 240;

  explicit ExportPreviewStage(QWidget* parent = nullptr);

  void setOutputPixelSize(const QSizeF& pixels);
  // The card wins over the timeline; without a card, a ready player shows the live picture.
  void setSource(const std::optional<CanvasCard>& card, ExportCardPreviewSource* cardSource, EditorPlayer* player,
                 const QImage& liveFrame);
  // The card session or the player changed.
  void refresh();

  Content content() const { return m_content; }
  QRectF frameRect() const { return m_frame; }
  ExportCardPreview* cardPreview() const { return m_cardPreview; }

  QSize sizeHint() const override { return {480, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void rebuild();

  QSizeF m_pixels{1920, 1080};
  std::optional<CanvasCard> m_card;
  ExportCardPreviewSource* m_cardSource = nullptr;
  EditorPlayer* m_player = nullptr;
  QImage m_liveFrame;
  Content m_content = Content::placeholder;
  QRectF m_frame;
  QWidget* m_holder = nullptr;
  ExportCardPreview* m_cardPreview = nullptr;
  QWidget* m_playerLayer = nullptr;
};

}  // namespace vorn
