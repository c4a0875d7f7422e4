#include "editor/EditorState.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineVoiceOverSession.h"
#include "platform/WorkActivityRegistry.h"
#include "timeline/bars/TimelineBarServices.h"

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
