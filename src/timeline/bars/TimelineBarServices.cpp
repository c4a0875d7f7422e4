#include "timeline/bars/TimelineBarServices.h"

#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/views/CaptionLanguageChooserView.h"
#include "render/frame/PreviewQuality.h"
#include "timeline/monitor/PlayerController.h"

namespace vorn {

void TimelineBarServices::generateCaptions(const QString& locale, std::function<void()> finished) {
  Q_UNUSED(locale);
  if (finished) finished();
}

QWidget* TimelineBarServices::makeCaptionLanguageChooser(LanguageChosen onGenerate, std::function<void()> onCancel) {
  return new CaptionLanguageChooserView(std::move(onGenerate), std::move(onCancel));
}

EditorTimelineBarServices::EditorTimelineBarServices(EditorState& editor, PlayerController* player,
                                                     PreviewQualityService* quality, QObject* parent)
    : TimelineBarServices(parent), m_editor(&editor), m_player(player), m_quality(quality) {
  connect(&editor.playback(), &EditorPlayback::transportPlayingChanged, this,
          &TimelineBarServices::transportPlayingChanged);
}

TimelineVoiceOverSession* EditorTimelineBarServices::voiceOverSession() {
  return m_editor ? &m_editor->voiceOverSession() : nullptr;
}

WorkActivityRegistry* EditorTimelineBarServices::workActivity() {
  return m_editor ? &m_editor->workActivity() : nullptr;
}

PlayerController* EditorTimelineBarServices::player() { return m_player; }

PreviewQualityService* EditorTimelineBarServices::previewQualityService() { return m_quality; }

bool EditorTimelineBarServices::isTransportPlaying() const {
  return m_editor && m_editor->playback().isTransportPlaying();
}

void EditorTimelineBarServices::toggleTransportPlayback() {
  if (m_editor) m_editor->playback().toggleTransportPlayback();
}

void EditorTimelineBarServices::generateCaptions(const QString& locale, std::function<void()> finished) {
  if (!m_editor) {
    if (finished) finished();
    return;
  }
  GenerateCaptionsCommand::generateForSelection(locale, *m_editor, std::move(finished));
}

}  // namespace vorn
