#pragma once

#include "model/Modifier.h"
#include "render/preview/AudioEffectTapConfiguration.h"
#include "timeline/monitor/PlayerItem.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vorn {

// The player item of one canvas card's media file, for the floating preview's player: the file's
// pictures from time 0 through the card's live playback modifiers (no clip: start 0, duration 0),
// and its first sound stream at the card's mix volume through its audio environment. Immutable;
// the decode threads share it.
class CardPlayerItem : public PlayerItem {
 public:
  // How the card's modifiers shape the item; worked out by the card session.
  struct Processing {
    QList<Modifier> videoModifiers;
    float mixVolume = 1;
    std::optional<AudioEffectTapConfiguration> audioTap;
  };

  // What the file holds, read once.
  struct Media {
    QString path;
    double duration = 0;
    double frameRate = 30;
    bool hasVideo = false;
    int audioStreamIndex = -1;
    int audioChannelCount = 0;
    double audioDuration = 0;
  };

  // Reads what the file holds (off the main thread: it opens the file); the error text when it
  // cannot be opened.
  static std::variant<Media, QString> probe(const QString& path);

  CardPlayerItem(Media media, Processing processing);

  const Media& media() const { return m_media; }
  const Processing& processing() const { return m_processing; }

  double duration() const override { return m_media.duration; }
  double frameRate() const override { return m_media.frameRate; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override;
  std::unique_ptr<AudioMixReader> makeAudioReader(int sampleRate) const override;

 private:
  Media m_media;
  Processing m_processing;
};

}  // namespace vorn
