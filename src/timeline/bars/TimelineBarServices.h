#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace vorn {

class EditorPlayback;
class EditorState;
class PlayerController;
class PreviewQualityService;
class TimelineVoiceOverSession;
class WorkActivityRegistry;

// What the timeline's bars need from the open editor: the voice-over session, the running work, the preview
// player and quality service, play/pause as the editor sees it and the caption command. The bars talk to this
// instead of the editor so they can be driven by a stand-in in tests and the gallery. Every member is optional:
// the defaults are what a panel without an editor has. Main thread only.
class TimelineBarServices : public QObject {
  Q_OBJECT

 public:
  using LanguageChosen = std::function<void(const QString& locale)>;

  explicit TimelineBarServices(QObject* parent = nullptr) : QObject(parent) {}
  ~TimelineBarServices() override = default;

  virtual TimelineVoiceOverSession* voiceOverSession() { return nullptr; }
  virtual WorkActivityRegistry* workActivity() { return nullptr; }
  virtual PlayerController* player() { return nullptr; }
  virtual PreviewQualityService* previewQualityService() { return nullptr; }

  // Whether an editor drives play/pause; without one the transport toggles the timeline itself.
  virtual bool hasEditorTransport() const { return false; }
  // The editor's playing state (a soloed card's while the program monitor plays one alone).
  virtual bool isTransportPlaying() const { return false; }
  virtual void toggleTransportPlayback() {}

  // Transcribes the selection in the language; `finished` runs on the main thread when the command has ended,
  // failure included.
  virtual void generateCaptions(const QString& locale, std::function<void()> finished);
  // The caption language popup's content.
  virtual QWidget* makeCaptionLanguageChooser(LanguageChosen onGenerate, std::function<void()> onCancel);

 Q_SIGNALS:
  void transportPlayingChanged();
};

// What the bars of an open editor use of it besides its playback.
struct EditorTimelineBarLinks {
  QPointer<TimelineVoiceOverSession> voiceOverSession;
  QPointer<WorkActivityRegistry> workActivity;
  // Transcribes the editor's selection in the language; `finished` runs on the main thread when the command has
  // ended, failure included.
  std::function<void(const QString& locale, std::function<void()> finished)> generateCaptions;
};

// The editor's voice-over session, running work and caption command; the command finishes at once once the editor
// is gone.
EditorTimelineBarLinks editorTimelineBarLinks(EditorState& editor);

// The services of an open editor: the transport is its playback's, with the player and quality service its host
// made for it.
class EditorTimelineBarServices final : public TimelineBarServices {
  Q_OBJECT

 public:
  EditorTimelineBarServices(EditorPlayback& playback, EditorTimelineBarLinks links, PlayerController* player,
                            PreviewQualityService* quality, QObject* parent = nullptr);

  TimelineVoiceOverSession* voiceOverSession() override;
  WorkActivityRegistry* workActivity() override;
  PlayerController* player() override;
  PreviewQualityService* previewQualityService() override;
  bool hasEditorTransport() const override { return !m_playback.isNull(); }
  bool isTransportPlaying() const override;
  void toggleTransportPlayback() override;
  void generateCaptions(const QString& locale, std::function<void()> finished) override;

 private:
  QPointer<EditorPlayback> m_playback;
  EditorTimelineBarLinks m_links;
  QPointer<PlayerController> m_player;
  QPointer<PreviewQualityService> m_quality;
};

}  // namespace vorn
