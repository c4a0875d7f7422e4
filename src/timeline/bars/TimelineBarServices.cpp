/*
 * Supplies the timeline's bars with the editor's playback, player, voice-over session and caption
 * command. The base class answers as if there were no editor, while the editor version forwards to
 * objects it doesn't own. It holds them through guarded pointers, so a destroyed one reads as
 * null.
 */
#include "timeline/bars/TimelineBarServices.h"

#include "editor/EditorPlayback.h"
#include "editor/TimelineVoiceOverSession.h"
#include "media/views/CaptionLanguageChooserView.h"
#include "platform/WorkActivityRegistry.h"
#include "render/frame/PreviewQuality.h"
#include "timeline/monitor/PlayerController.h"

namespace vorn {

void TimelineBarServices::generateCaptions(const QString& locale, std::function<void()> finished) {
  Q_UNUSED(locale);
  // Nothing is transcribed, but the callback still runs, so a caller waiting for the end isn't
  // left hanging.
  if (finished) finished();
}

QWidget* TimelineBarServices::makeCaptionLanguageChooser(LanguageChosen onGenerate, std::function<void()> onCancel) {
  // Created without a parent, so the caller has to give it one or delete it.
  return new CaptionLanguageChooserView(std::move(onGenerate), std::move(onCancel));
}

EditorTimelineBarServices::EditorTimelineBarServices(EditorPlayback& playback, EditorTimelineBarLinks links,
                                                     PlayerController* player, PreviewQualityService* quality,
                                                     QObject* parent)
    : TimelineBarServices(parent),
      m_playback(&playback),
      m_links(std::move(links)),
      m_player(player),
      m_quality(quality) {
  // Passes the playback's signal straight on as the services' own, so listeners need not know the
  // playback object.
  connect(&playback, &EditorPlayback::transportPlayingChanged, this, &TimelineBarServices::transportPlayingChanged);
}

TimelineVoiceOverSession* EditorTimelineBarServices::voiceOverSession() { return m_links.voiceOverSession; }

WorkActivityRegistry* EditorTimelineBarServices::workActivity() { return m_links.workActivity; }

PlayerController* EditorTimelineBarServices::player() { return m_player; }

PreviewQualityService* EditorTimelineBarServices::previewQualityService() { return m_quality; }

bool EditorTimelineBarServices::isTransportPlaying() const { return m_playback && m_playback->isTransportPlaying(); }

void EditorTimelineBarServices::toggleTransportPlayback() {
  if (m_playback) m_playback->toggleTransportPlayback();
}

void EditorTimelineBarServices::generateCaptions(const QString& locale, std::function<void()> finished) {
  // Calling an empty std::function throws, so a missing command counts as finished at once.
  if (!m_links.generateCaptions) {
    if (finished) finished();
    return;
  }
  m_links.generateCaptions(locale, std::move(finished));
}

}  // namespace vorn
