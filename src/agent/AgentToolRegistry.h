#pragma once

#include "agent/AgentTool.h"
#include "agent/AgentToolContext.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>

namespace vorn {

struct EditingMode;

class AgentToolProvider;

// Every agent tool under its unique name, in registration order, and the only way a tool runs.
// Calls start in arrival order. A tool that may change the project starts only once every earlier call
// has finished, and nothing starts while it runs, even when its handler waits for something, so two
// edits never interleave; a read-only tool waits only for the edits before it, so reads still answer
// while a read-only call waits (a frame render, a network look-up). Arguments that do not fit the
// tool's input schema are refused before its handler runs; a tool that may change the project is
// refused while the project is read-only, and otherwise runs with the editor's undo label set to
// "Agent: " + its name. Every call is answered once: by its tool, or as cancelled when the registry ends its calls.
// Lives and is used on the main thread.
class AgentToolRegistry : public QObject {
 public:
  // Registers every tool of every provider, in order. A duplicate name is a programming error.
  explicit AgentToolRegistry(const QList<const AgentToolProvider*>& providers, QObject* parent = nullptr);
  ~AgentToolRegistry() override;

  QList<AgentTool> orderedTools() const;

  // Runs the named tool once the calls it waits for have finished and delivers its outcome through
  // `reply` on the main thread. An unregistered name fails at once with toolNotFound, without waiting.
  void call(const QString& name, const QJsonValue& arguments, const AgentToolContext& context, AgentToolReply reply);

  // The end of the registry's calls (the application quitting, Agent Access turned off): every call not yet answered,
  // running or waiting its turn, is answered now as cancelled with `reason`, and every later call is refused so at
  // once. What a tool still answers afterwards is dropped.
  void cancelAll(const QString& reason);

  // The application's work is ending (a termination signal, the quit decided, the display gone), before the calls are
  // cancelled: what it stops (a look's drawing, a picture's decode) fails meanwhile, and a call that fails from now on
  // is answered as cancelled with `reason`, as every call the end stops is, never as a failure of its media (one
  // cancelled already keeps its own words).
  void failAsCancelled(const QString& reason);

  // The text of the refusal of a mutating tool on a read-only project: another computer holds its edit lease, or
  // (with `mode`) it is another account's cloud project, or one the signed-in account's cloud does not hold.
  static QString readOnlyRefusalText();
  static QString readOnlyRefusalText(const EditingMode& mode);

 private:
  struct PendingCall {
    AgentTool tool;
    QJsonValue arguments;
    AgentToolContext context;
    AgentToolReply reply;
  };

  void startNext();
  void run(PendingCall call);

  QHash<QString, AgentTool> m_toolsByName;
  QStringList m_orderedNames;
  std::deque<PendingCall> m_waiting;
  // How each running call is answered, by the order it started in; an answer takes its own out.
  std::map<quint64, AgentToolReply> m_running;
  quint64 m_nextRunning = 0;
  // Why calls are refused from now on; none while the registry takes calls.
  std::optional<QString> m_cancelledBecause;
  // Why a call that fails is answered as cancelled; none until the work is ending.
  std::optional<QString> m_failuresCancelledBecause;
  int m_runningCalls = 0;
  bool m_editRunning = false;
};

}  // namespace vorn
