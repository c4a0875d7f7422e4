#pragma once

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace vorn {

class CreditBalanceService;
class EditorState;
class ModelCatalogService;
class OutlivingExport;

// The open project's editor as the agent server needs it. The application hands out one of these per
// call; it must stay safe to use after the editor has closed (its members then do nothing and report an
// editable project), because a tool call may outlive the editor it started on.
class AgentEditorAccess {
 public:
  virtual ~AgentEditorAccess() = default;

  // False while the editor is read-only: another device holds the project's edit lease, or it is another account's
  // cloud project.
  virtual bool isEditable() const = 0;
  // The label every history record carries while it is set; nullopt restores the default "Edit".
  virtual void setAgentUndoLabel(const std::optional<QString>& label) = 0;
  // The editor's whole state, through which the tools read and change the project; null when the
  // application cannot reach it (the editor has closed, or the host offers no editor state).
  virtual EditorState* editorState() const { return nullptr; }
};

// The application as the agent server sees it. The application state implements it and hands it to the
// registry and the endpoint through their constructors; the agent library never includes the
// application's own headers, so tests drive it with a fake.
class AgentHost {
 public:
  virtual ~AgentHost() = default;

  // The editor of the open project, or null when no project is open. Main thread only.
  virtual std::shared_ptr<AgentEditorAccess> activeEditor() const = 0;
  // Whether the application runs as a test or preview host, where tools must not reach real devices.
  virtual bool isTestOrPreviewHost() const { return false; }
  // The application's generation model catalog, as already loaded (tools never start a fetch); null when the host
  // has none. Main thread only.
  virtual const ModelCatalogService* modelCatalog() const { return nullptr; }
  // The account's credit balance as last fetched (tools never start a fetch); null when the host has none.
  virtual const CreditBalanceService* creditBalance() const { return nullptr; }
  // The bytes the cloud project `projectID` uses, as the application's cloud project list last listed it (tools
  // never start a fetch); none when the list has no such project or the host has no list. Main thread only.
  virtual std::optional<qint64> cloudProjectBytesUsed(const QUuid& projectID) const {
    Q_UNUSED(projectID);
    return std::nullopt;
  }
  // Whether an account is signed in; generation needs one. Main thread only.
  virtual bool isSignedIn() const { return true; }
  // The export the agent started last once its editor no longer shows it (its progress was put away, or the editor
  // closed): while it runs and after its end, for as long as the account signed in is the one it belongs to; null
  // otherwise. Main thread only.
  virtual std::shared_ptr<const OutlivingExport> agentsExport() const { return nullptr; }
  // The agent starts an export in the open project: the one it started before is no longer the one it follows.
  virtual void agentStartsExport() {}
};

}  // namespace vorn
