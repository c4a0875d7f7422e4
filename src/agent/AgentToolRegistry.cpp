#include "agent/AgentToolRegistry.h"

#include "agent/AgentHost.h"
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolProvider.h"
#include "agent/tools/AgentEditorLookup.h"
#include "editor/EditingMode.h"
#include "editor/EditorState.h"
#include "platform/MainThread.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// Whether `error` is a call's cancellation, which says in its own words why (captions the quit stopped).
bool isCancellation(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AgentToolError& failure) {
    return failure.kind() == AgentToolError::Kind::cancelled;
  } catch (...) {
  }
  return false;
}

}  // namespace

AgentToolRegistry::AgentToolRegistry(const QList<const AgentToolProvider*>& providers, QObject* parent)
    : QObject(parent) {
  assertMainThread();
  for (const AgentToolProvider* provider : providers) {
    for (const AgentTool& tool : provider->tools()) {
      if (m_toolsByName.contains(tool.name)) qFatal("agent tool registered twice: %s", qPrintable(tool.name));
      m_toolsByName.insert(tool.name, tool);
      m_orderedNames.append(tool.name);
    }
  }
}

AgentToolRegistry::~AgentToolRegistry() = default;

QList<AgentTool> AgentToolRegistry::orderedTools() const {
  QList<AgentTool> tools;
  tools.reserve(m_orderedNames.size());
  for (const QString& name : m_orderedNames) tools.append(m_toolsByName.value(name));
  return tools;
}

QString AgentToolRegistry::readOnlyRefusalText() {
  return QStringLiteral(
      "This project is read-only: another computer holds its edit lease. Use “Take Back Editing” in Vorn Studio to "
      "make "
      "changes.");
}

QString AgentToolRegistry::readOnlyRefusalText(const EditingMode& mode) {
  if (!mode.anotherAccounts) return readOnlyRefusalText();
  if (mode.ownerUnanswered) {
    return QStringLiteral(
        "This project is read-only here: the cloud couldn't be asked whether it is the signed-in account's. Use “Save "
        "a Copy” in Vorn Studio to edit a copy of your own, or open it again once the cloud answers.");
  }
  if (mode.ownerUnknown) {
    return QStringLiteral(
        "This project is read-only here: it isn't in the cloud of the account signed in. Use “Save a Copy” in Vorn "
        "Studio to edit a copy of your own.");
  }
  return QStringLiteral(
      "This project is read-only here: it is another account's cloud project. Use “Save a Copy” in Vorn Studio to "
      "edit a copy of your own.");
}

void AgentToolRegistry::call(const QString& name, const QJsonValue& arguments, const AgentToolContext& context,
                             AgentToolReply reply) {
  assertMainThread();
  const auto it = m_toolsByName.constFind(name);
  if (it == m_toolsByName.constEnd()) {
    reply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::toolNotFound(name))));
    return;
  }
  if (m_cancelledBecause) {
    reply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::cancelled(*m_cancelledBecause))));
    return;
  }
  m_waiting.push_back(PendingCall{*it, arguments, context, std::move(reply)});
  startNext();
}

void AgentToolRegistry::startNext() {
  while (!m_waiting.empty()) {
    // The first waiting call holds back every call behind it, so calls start in arrival order.
    if (m_editRunning || (!m_waiting.front().tool.readOnly && m_runningCalls > 0)) return;
    PendingCall next = std::move(m_waiting.front());
    m_waiting.pop_front();
    run(std::move(next));
  }
}

void AgentToolRegistry::run(PendingCall call) {
  const bool isEdit = !call.tool.readOnly;
  ++m_runningCalls;
  m_editRunning = isEdit;
  const auto refuse = [this, &call](std::exception_ptr error) {
    --m_runningCalls;
    m_editRunning = false;
    call.reply(AgentToolOutcome::failure(std::move(error)));
  };

  // A misspelt or mistyped argument is refused rather than read as absent, which would quietly apply a
  // default the agent did not ask for. Absent arguments are an empty object.
  if (call.arguments.isUndefined()) call.arguments = QJsonObject();
  try {
    checkArgumentsAgainstSchema(call.tool.inputSchema, call.arguments);
  } catch (...) {
    refuse(std::current_exception());
    return;
  }

  // The gate and the label are decided now, when the call actually starts, not when it arrived.
  std::shared_ptr<AgentEditorAccess> labelled;
  if (!call.tool.readOnly && call.context.appState) {
    std::shared_ptr<AgentEditorAccess> editor = call.context.appState->activeEditor();
    // A project still loading is no open project yet: the tool itself says so, not the lease gate.
    if (editor && editor->editorState() && !holdsOpenProject(*editor->editorState())) editor.reset();
    const EditorState* state = editor ? editor->editorState() : nullptr;
    const bool othersProjectLeftAsItIs = call.tool.leavesProjectAsItIs && state && state->editingMode().anotherAccounts;
    if (editor && !editor->isEditable() && !othersProjectLeftAsItIs) {
      refuse(std::make_exception_ptr(
          AgentToolError::gated(state ? readOnlyRefusalText(state->editingMode()) : readOnlyRefusalText())));
      return;
    }
    if (editor) {
      editor->setAgentUndoLabel(QStringLiteral("Agent: ") + call.tool.name);
      labelled = std::move(editor);
    }
  }

  auto replied = std::make_shared<bool>(false);
  QPointer<AgentToolRegistry> self(this);
  const quint64 serial = m_nextRunning++;
  AgentToolReply finish = [self, replied, labelled, isEdit, serial,
                           reply = std::move(call.reply)](AgentToolOutcome outcome) {
    if (*replied) return;  // a handler answers once; a stray second answer is dropped
    *replied = true;
    if (self && self->m_failuresCancelledBecause && !outcome.ok() && !isCancellation(outcome.error)) {
      outcome = AgentToolOutcome::failure(
          std::make_exception_ptr(AgentToolError::cancelled(*self->m_failuresCancelledBecause)));
    }
    if (labelled) labelled->setAgentUndoLabel(std::nullopt);
    if (self) {
      --self->m_runningCalls;
      if (isEdit) self->m_editRunning = false;
      self->m_running.erase(serial);
    }
    reply(std::move(outcome));
    // The next call starts from the event loop so a long queue of quick tools does not nest.
    if (self)
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (self) self->startNext();
          },
          Qt::QueuedConnection);
  };

  m_running.emplace(serial, finish);
  try {
    call.tool.handler(call.context, call.arguments, finish);
  } catch (...) {
    finish(AgentToolOutcome::failure(std::current_exception()));
  }
}

void AgentToolRegistry::failAsCancelled(const QString& reason) {
  assertMainThread();
  m_failuresCancelledBecause = reason;
}

void AgentToolRegistry::cancelAll(const QString& reason) {
  assertMainThread();
  m_cancelledBecause = reason;
  const auto cancelled = [&reason] {
    return AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::cancelled(reason)));
  };
  // Taken out first: an answer may call into the registry again.
  std::deque<PendingCall> waiting = std::exchange(m_waiting, {});
  std::vector<AgentToolReply> running;
  for (const auto& [serial, finish] : m_running) running.push_back(finish);
  for (const AgentToolReply& finish : running) finish(cancelled());
  for (PendingCall& call : waiting) call.reply(cancelled());
}

}  // namespace vorn
