#pragma once

#include "generation/textstudio/TextStudioScope.h"

#include <QString>

namespace vorn {

// The texts of a Text Studio rewrite: what the model is told, how a run is titled, and how its answer and its model
// are shown. Pure; any thread.
namespace TextStudioText {

// The fixed system prompt of every rewrite: return the passage alone, in the document's voice (529 ASCII bytes).
const QString& rewriteSystemPrompt();
// The passage between the document text before and after it (each block only when that context is not empty),
// then "Instruction: " and the instruction, the blocks one blank line apart. Nothing is escaped or trimmed.
QString rewritePrompt(const TextStudioScope& scope, const QString& instruction);
// "Rewrite — " and the trimmed instruction ("rewrite" when blank), cut to 63 characters and "…" beyond 64.
QString rewriteSummary(const QString& instruction);
// The model's answer as it goes into the card: trimmed, out of a code fence, and out of one pair of outer double
// quotes when the passage did not start with one and no quote is left inside.
QString cleanRewriteOutput(const QString& output, const QString& passage);
// The part of a model id after its last ":"; the id itself when nothing is left.
QString modelShortName(const QString& modelID);

}  // namespace TextStudioText

}  // namespace vorn
