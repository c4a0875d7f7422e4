#pragma once

#include "model/CanvasCard.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "timeline/monitor/PlayerController.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vorn {

class CardPlaybackActivityRegistry;

// Plays one canvas card outside the timeline for the floating preview pane, its full-screen overlay
// and the export screen's card preview: a player of the card's media file with the card's modifiers
// applied live (pictures through the playback modifiers, sound at the card's gain through its audio
// environment, audio and music sped up by their speed modifier), looping, speed, mute and exact seeks
// that coalesce while the user scrubs; for an image card the decoded still and its filtered copy. The card's file is
// followed on disk (MediaFileWatch): once it changed, the still is decoded again and the player is handed the file
// as it is now, keeping its place, the earlier picture shown until the new one is there.
// Observable state confined to the main thread: every change of a field emits changed().
class FloatingPreviewCardSession : public QObject {
  Q_OBJECT

 public:
  using ItemResult = std::variant<std::shared_ptr<const PlayerItem>, QString>;
  using ItemLoader = std::function<ItemResult(const QString& path, const CanvasCard& card)>;

  struct Options {
    // The players' clock and audio output (their item builder is not used).
    PlayerController::Options player;
    // Makes the item of a card's file; runs off the main thread. Default: a CardPlayerItem.
    ItemLoader itemLoader;
    // Default: the shared registry.
    CardPlaybackActivityRegistry* registry = nullptr;
  };

  // The playhead follows the player at this interval while no seek bar moves it.
  static constexpr int kTickIntervalMs = 33;
  static constexpr double kFramesPerSecond = 30;
  // A play from this close to the end starts again from the beginning.
  static constexpr double kRewindMargin = 0.05;
  static constexpr double kMaximumMixVolume = 63.09573444801933;

  FloatingPreviewCardSession();
  explicit FloatingPreviewCardSession(Options options, QObject* parent = nullptr);
  ~FloatingPreviewCardSession() override;

  // --- Observable fields ---
  PlayerController* player() const { return m_player.get(); }
  bool isPlaying() const { return m_isPlaying; }
  double currentTime() const { return m_currentTime; }
  double duration() const { return m_duration; }
  bool isSeeking() const { return m_isSeeking; }
  void setSeeking(bool seeking);
  bool isLooping() const { return m_isLooping; }
  void setLooping(bool looping);
  float playbackSpeed() const { return m_playbackSpeed; }
  // Stores the speed only; whoever changes it while playing also sets the player's rate (setRate).
  void setPlaybackSpeed(float speed);
  bool isMuted() const { return m_isMuted; }
  const std::optional<QImage>& cardImageSource() const { return m_cardImageSource; }
  // Changes whenever the source still is replaced (cleared, or a new decode arrives), even by one of
  // the same size and pixels; an image's address cannot serve, as a freed one may come back.
  std::uint64_t cardImageSourceGeneration() const { return m_cardImageSourceGeneration; }
  // The state of the file the still was read from, which its filtered copy is keyed by (filterKey).
  std::uint64_t cardImageSourceState() const { return m_cardImageSourceState; }
  const std::optional<QImage>& filteredCardImage() const { return m_filteredCardImage; }
  const std::optional<ModifierPreviewPipeline::Key>& lastCardImageFilterKey() const { return m_lastFilterKey; }
  const std::optional<QUuid>& configuredCardID() const { return m_configuredCardID; }
  const std::optional<QUrl>& configuredURL() const { return m_configuredURL; }
  const std::optional<double>& pendingSeekTime() const { return m_pendingSeekTime; }
  bool isSeekInFlight() const { return m_isSeekInFlight; }

  // --- Operations, in the order the owners call them ---
  // Binds the session to a card: the same playable card and URL keep the player and its position;
  // another card or URL starts from a fresh paused player at 0; an image card gets no player.
  void configure(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url);
  // Decodes an image card's still off the main thread; `done` runs on the main thread when it is
  // applied. A later call (or cancelImageWork) discards the result of an earlier one.
  void loadCardImage(const std::optional<CanvasCard>& card, const std::optional<QUrl>& url,
                     std::function<void()> done = {});
  // Renders the filtered still when it is out of date; superseded like loadCardImage.
  void rebuildFilteredImage(const std::optional<CanvasCard>& card, std::function<void()> done = {});
  // Drops the results of still loads and renders under way (an owner leaving the screen).
  void cancelImageWork();
  // The filtered still when it matches the card's key, else the shared cache's, else the source.
  QImage displayedImage(const QImage& source, const std::optional<CanvasCard>& card) const;
  // Re-applies the card's modifiers, mute and rate to the existing player, keeping position and play state.
  void applyCardModifiers(const std::optional<CanvasCard>& card);
  void play(const std::optional<CanvasCard>& card);
  void pause();
  // Unlike play, starts where the playhead stands, even at the end.
  void togglePlayPause(const std::optional<CanvasCard>& card);
  // Clamps to [0, duration] (to 0 only while the duration is unknown) and moves the playhead at once.
  void seek(double seconds);
  // Pauses and moves by whole frames at 30 frames per second.
  void step(int frames);
  void setMuted(bool muted);
  // Sets the player's rate to playbackSpeed × the card's factor, when it plays.
  void applyRate(const std::optional<CanvasCard>& card);
  // Stops and drops the player; the loop, speed and mute choices stay.
  void teardown();

  // --- Rules of the card's modifiers ---
  // 1 unless an audio or music card has an enabled speed modifier: its speed within [0.05, 8].
  static float cardRateFactor(const std::optional<CanvasCard>& card);
  // The linear gain of the card's enabled gain modifier within [0, +36 dB]; 1 without one.
  static float audioMixVolume(const CanvasCard& card);
  // The key a filtered still of `card` with a source of this size is kept under; `sourceState`, the state of the
  // file the source was read from (MediaFileWatch::changesOf; 0 when not known), so that the filtered still of a
  // file's earlier state is never taken for the new one's.
  static ModifierPreviewPipeline::Key filterKey(const CanvasCard& card, const QSize& sourceSize,
                                                std::uint64_t sourceState = 0);

 Q_SIGNALS:
  void changed();

 private:
  void makePlayer(const CanvasCard& card, const QUrl& url);
  void itemDidLoad(std::uint64_t generation, const CanvasCard& card, ItemResult result);
  void endOfItem(const CanvasCard& card);
  void finishSeek();
  void tick();
  void setPlayingState(bool playing);
  void setCurrentTime(double seconds);
  void setDuration(double seconds);
  void setCardImageSource(std::optional<QImage> image, std::uint64_t state = 0);
  void setFilteredImage(std::optional<QImage> image, std::optional<ModifierPreviewPipeline::Key> key);
  void clearStills();
  void fileChanged(const QString& path);
  // Opens the card's file off the main thread for the player of `generation`.
  void loadItem(std::uint64_t generation, const CanvasCard& card, const QUrl& url);
  float rateFor(const std::optional<CanvasCard>& card) const;

  Options m_options;
  CardPlaybackActivityRegistry* m_registry = nullptr;
  std::unique_ptr<PlayerController> m_player;
  std::shared_ptr<const PlayerItem> m_item;
  // Counts players made, so a load or end of a player that is gone changes nothing.
  std::uint64_t m_playerGeneration = 0;
  QTimer m_tick;

  bool m_isPlaying = false;
  double m_currentTime = 0;
  double m_duration = 0;
  bool m_isSeeking = false;
  bool m_isLooping = true;
  float m_playbackSpeed = 1.0f;
  bool m_isMuted = false;
  std::optional<QImage> m_cardImageSource;
  std::uint64_t m_cardImageSourceGeneration = 0;
  // The state of the file the still was read from (MediaFileWatch::changesOf); 0 when not known.
  std::uint64_t m_cardImageSourceState = 0;
  std::optional<QImage> m_filteredCardImage;
  std::optional<ModifierPreviewPipeline::Key> m_lastFilterKey;
  std::optional<QUuid> m_configuredCardID;
  // The card the player plays, as last configured or given its modifiers.
  std::optional<CanvasCard> m_playedCard;
  // The still's last load, made again once its file changed; none once its work was cancelled.
  std::optional<CanvasCard> m_stillCard;
  std::optional<QUrl> m_stillURL;
  std::optional<QUrl> m_configuredURL;
  std::optional<double> m_pendingSeekTime;
  bool m_isSeekInFlight = false;
  std::uint64_t m_imageLoadToken = 0;
  std::uint64_t m_filterToken = 0;
};

}  // namespace vorn
