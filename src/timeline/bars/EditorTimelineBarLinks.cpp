// The editor's side of its timeline bars, kept apart so the bars' services need no more of the editor than its
// playback.
#include "timeline/bars/TimelineBarServices.h"

#include "editor/EditorState.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineVoiceOverSession.h"
#include "platform/WorkActivityRegistry.h"

namespace vorn {

EditorTimelineBarLinks editorTimelineBarLinks(EditorState& editor) {
  EditorTimelineBarLinks links;
  links.voiceOverSession = &editor.voiceOverSession();
  links.workActivity = &editor.workActivity();
  links.generateCaptions = [state = QPointer<EditorState>(&editor)](const QString& locale,
                                                                    std::function<void()> finished) {
    if (!state) {
      if (finished) finished();
      return;
    }
    GenerateCaptionsCommand::generateForSelection(locale, *state, std::move(finished));
  };
  return links;
}

}  // namespace vorn
