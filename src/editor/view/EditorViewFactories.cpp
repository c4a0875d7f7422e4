/*
 * Reports which optional hooks of the editor view were left unfilled, as lists of names, and logs
 * a piece that can't be shown. The three list overloads work alike: each tests its slots in turn
 * without running them and appends the name of an empty one, so a fully wired struct gives an
 * empty list. The names are typed by hand, so a slot added to a struct goes unreported until it
 * gets its own line here.
 */
#include "editor/view/EditorViewFactories.h"

#include "platform/Logging.h"

namespace vorn {

// Warns on every call, so a caller that wants one line per piece has to remember what it has
// already logged.
void logMissingEditorPiece(const QString& name) {
  qCWarning(logEditor).noquote() << QStringLiteral("The editor has no %1 to show").arg(name);
}

// The "cloud." prefix is part of each name, which lets the factories' list take this result
// unchanged.
QStringList emptyEditorSlots(const EditorCloudServices& cloud) {
  QStringList empty;
  const auto note = [&empty](bool set, const char* name) {
    if (!set) empty.append(QString::fromLatin1(name));
  };
  note(bool(cloud.isSignedIn), "cloud.isSignedIn");
  note(bool(cloud.observeSignedIn), "cloud.observeSignedIn");
  note(bool(cloud.cloudProjects), "cloud.cloudProjects");
  note(bool(cloud.requestMoveToCloud), "cloud.requestMoveToCloud");
  note(bool(cloud.requestDeleteFromCloud), "cloud.requestDeleteFromCloud");
  note(bool(cloud.requestReplaceCloudCopy), "cloud.requestReplaceCloudCopy");
  note(bool(cloud.openCloudStoragePanel), "cloud.openCloudStoragePanel");
  note(bool(cloud.openPlans), "cloud.openPlans");
  note(bool(cloud.signIn), "cloud.signIn");
  note(bool(cloud.showProjectList), "cloud.showProjectList");
  note(bool(cloud.revealFile), "cloud.revealFile");
  return empty;
}

QStringList emptyEditorSlots(const EditorViewFactories& factories) {
  QStringList empty;
  const auto note = [&empty](bool set, const char* name) {
    if (!set) empty.append(QString::fromLatin1(name));
  };
  note(bool(factories.toolbar), "toolbar");
  note(bool(factories.canvasSection), "canvasSection");
  note(bool(factories.assemblyWorkspace), "assemblyWorkspace");
  note(bool(factories.feedbackDialog), "feedbackDialog");
  note(bool(factories.creditsDialog), "creditsDialog");
  note(bool(factories.exportDialog), "exportDialog");
  note(bool(factories.exportProgress), "exportProgress");
  note(bool(factories.generationGate), "generationGate");
  // The nested slots come last, as the member does in its struct: without a toolbar and
  // cloud.openPlans the result is "toolbar", "cloud.openPlans".
  empty.append(emptyEditorSlots(factories.cloud));
  return empty;
}

// A filled slot counts as set whatever it would return, so a makeLeaseControl that yields null for
// a local project isn't listed.
QStringList emptyEditorSlots(const EditorViewServices& services) {
  QStringList empty;
  const auto note = [&empty](bool set, const char* name) {
    if (!set) empty.append(QString::fromLatin1(name));
  };
  note(bool(services.makeEditorState), "makeEditorState");
  note(bool(services.defaults), "defaults");
  note(bool(services.activateEditor), "activateEditor");
  note(bool(services.deactivateEditor), "deactivateEditor");
  note(bool(services.hasPaidPlan), "hasPaidPlan");
  note(bool(services.canSubmitFeedback), "canSubmitFeedback");
  note(bool(services.openPlansDialog), "openPlansDialog");
  note(bool(services.isPlansDialogOpen), "isPlansDialogOpen");
  note(bool(services.isLoadingPlans), "isLoadingPlans");
  note(bool(services.feedbackRequested), "feedbackRequested");
  note(bool(services.resetFeedbackRequest), "resetFeedbackRequest");
  note(bool(services.makeLeaseControl), "makeLeaseControl");
  note(bool(services.resumeInterruptedGenerations), "resumeInterruptedGenerations");
  note(bool(services.effectsIntensity), "effectsIntensity");
  note(bool(services.scheduler), "scheduler");
  return empty;
}

}  // namespace vorn
