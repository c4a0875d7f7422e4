// The voice-over heads-up panel and its level meter at the readings that change their look.
#include "DesignGallery.h"
#include "design/tokens/Palette.h"
#include "editor/EditorState.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/recording/SyntheticAudioSource.h"
#include "timeline/VoiceOverRecordHUD.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vorn {
namespace {

// A dark card the size of the panel's popup, so the meter and the panel show on the surface they sit on.
QWidget* voiceOverCard(const QString& name, int width) {
  // The card has no parent, so whoever calls the function owns it. What the builders below put on
  // it is created with the card as parent.
  auto* card = new QWidget;
  card->setObjectName(name);
  // A plain child widget does not paint its palette's Window colour unless this is on, so the card
  // would lose its dark surface when placed inside another widget.
  card->setAutoFillBackground(true);
  QPalette palette = card->palette();
  palette.setColor(QPalette::Window, Palette::srgb(0.145, 0.141, 0.137));
  card->setPalette(palette);
  card->setFixedWidth(width);
  return card;
}

// The margins leave the meter at most 224 - 12 - 12 = 200 pixels of width.
QWidget* meterAt(float rms, float peak) {
  QWidget* card = voiceOverCard(QStringLiteral("voice-over-level-meter"), 224);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 12, 12, 12);
  auto* meter = new VoiceOverLevelMeter(card);
  AudioInputLevels level;
  level.rms = rms;
  level.peak = peak;
  meter->setLevel(level);
  column->addWidget(meter);
  return card;
}

void addVoiceOver(QList<DesignGallery::Entry>& entries) {
  // The readings are captured by value because the builder runs after this function has returned.
  const auto meter = [&entries](const char* state, float rms, float peak) {
    // The state ends the entry's file name, and checkEntries fails on a file name it has met
    // before, so each state of the meter needs its own text.
    entries.append({QStringLiteral("voice-over-level-meter"),
                    QString::fromLatin1(state),
                    [rms, peak] { return meterAt(rms, peak); },
                    {}});
  };
  meter("full-scale", 1.0F, 1.0F);
  meter("loud", 0.5F, 0.7F);
  meter("speech", 0.1F, 0.3F);
  meter("quiet", 0.0005F, 0.002F);
  meter("silent", 0.0F, 0.0F);
  entries.append({QStringLiteral("voice-over-record-hud"),
                  QStringLiteral("idle"),
                  [] {
                    // The card takes the panel's own width and no margins, so the panel fills it
                    // from edge to edge.
                    QWidget* card = voiceOverCard(QStringLiteral("voice-over-record-hud"), VoiceOverRecordHUD::kWidth);
                    auto* column = new QVBoxLayout(card);
                    column->setContentsMargins(0, 0, 0, 0);
                    // The factory below shares ownership of the source, which therefore outlives
                    // this function, and each call of the factory hands out the same one.
                    auto source = std::make_shared<SyntheticAudioSource>(48000.0, 1);
                    auto* session =
                        new TimelineVoiceOverSession(std::make_unique<VoiceRecorderController>(
                                                         [source] { return source; }, MicrophoneAuthorization::live(),
                                                         VoiceRecorderController::Environment::standard()),
                                                     card);
                    column->addWidget(new VoiceOverRecordHUD(
                        *session, [] {}, card));
                    return card;
                  },
                  {}});
}

// Initialising this constant registers the section at start-up. Nothing else refers to it, so a
// linker may drop the object file, and the section with it, if it is taken from a static library.
const bool voiceOverRegistered = DesignGallery::addSection(QStringLiteral("47-voice-over"), &addVoiceOver);

}  // namespace
}  // namespace vorn
