#pragma once

#include "agent/AgentToolProvider.h"
#include "model/Clip.h"
#include "model/Modifier.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

namespace vorn {

class ModifierDescriptor;
struct ModifierParameterSpec;

// The tools that list the modifier kinds and read and edit the modifier stacks of timeline clips.
// They reach only clips on the live timeline; canvas cards keep their modifiers out of an agent's
// reach here. Every edit is one replacement of the clip's stack, so one call is one undo step.
class ModifierTools : public AgentToolProvider {
 public:
  QList<AgentTool> tools() const override;

  // The modifier in its project-file coding, with "clipID" and "displayName" (the kind id when the
  // kind is not registered). internalError "modifier encoding failed" when it does not code to an object.
  static QJsonObject modifierObject(const Modifier& modifier, const Clip& clip);
  // modifierObject with the clip's "clipStartTime" and "clipDuration".
  static QJsonObject extendedModifierObject(const Modifier& modifier, const Clip& clip);

  // One kind as the catalog lists it, and one of its parameters.
  static QJsonObject catalogEntry(const ModifierDescriptor& descriptor);
  static QJsonObject parameterEntry(const ModifierParameterSpec& parameter);

  // The kinds whose "speed" parameter retimes the clip.
  static const QSet<QString>& speedGoverningKindIDs();

 private:
  static AgentTool catalog();
  static AgentTool modifiersGet();
  static AgentTool modifierAdd();
  static AgentTool modifierUpdate();
  static AgentTool modifierRemove();
  static AgentTool modifierReorder();
};

}  // namespace vorn
