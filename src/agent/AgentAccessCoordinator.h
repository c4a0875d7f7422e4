#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class AgentHost;
class AgentMCPServer;
class AgentToolRegistry;

// The Agent Access switch. Keeps the setting "vorn.agent.mcpEnabled" and, while it is on, one running
// MCP endpoint with a fresh tool registry: every start builds both anew, so the port and the token
// change each time. Stays inert in a test or preview host. Created by the application state, which
// calls startIfNeeded() as the last step of its start-up and shutdown() when the application quits.
// Main thread only.
class AgentAccessCoordinator : public QObject {
 public:
  static constexpr char kEnabledKey[] = "vorn.agent.mcpEnabled";

  using RegistryFactory = std::function<std::unique_ptr<AgentToolRegistry>()>;

  AgentAccessCoordinator(AgentHost* appState, QSettings* defaults, bool suppressedForTestHost,
                         RegistryFactory makeRegistry, QObject* parent = nullptr);
  ~AgentAccessCoordinator() override;

  bool isEnabled() const;
  // Called by the preferences toggle.
  void setEnabled(bool enabled);
  // Starts the endpoint when the setting is on and none runs yet.
  void startIfNeeded();
  // The termination hook: the running endpoint takes no more calls, every call it has not answered yet is answered
  // as cancelled with `reason` (and the answer written), then it stops (removing its discovery file), its thread
  // ends, and it is forgotten.
  void shutdown(const QString& reason);
  // The application's work is ending, before its end comes to shut the endpoint down: every call that fails from
  // now on (what the end stopped) is answered as cancelled with `reason` (AgentToolRegistry::failAsCancelled).
  void workEnding(const QString& reason);

  // Why calls still running are cancelled when the person turns Agent Access off.
  static QString turnedOffReason();

  AgentMCPServer* server() const { return m_server.get(); }
  bool suppressedForTestHost() const { return m_suppressedForTestHost; }

 private:
  // Cancels the calls not yet answered, stops the endpoint and forgets it.
  void endServer(const QString& reason);
  void dropServer();

  AgentHost* m_appState;
  QSettings* m_defaults;
  const bool m_suppressedForTestHost;
  RegistryFactory m_makeRegistry;
  // The registry outlives the server that calls into it.
  std::unique_ptr<AgentToolRegistry> m_registry;
  std::unique_ptr<AgentMCPServer> m_server;
  // Why failures are answered as cancelled, for a registry made from now on too.
  std::optional<QString> m_workEndingBecause;
};

}  // namespace vorn
