#pragma once

#include "agent/AgentConfigEditOutcome.h"

#include <QByteArray>
#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// The agent apps the bridge can be registered with, and what the preferences screen needs to connect
// them: where each keeps its configuration, whether it is present, whether the bridge is registered,
// the command lines to copy, and the edit of Claude Desktop's configuration file. Carries no state:
// every query reads the file system anew. Main thread.
class AgentClient {
 public:
  enum class Case { claudeDesktop, claudeCode, codex };

  struct CommandLines {
    QString add;
    QString remove;
  };

  // The name under which the bridge is registered everywhere.
  static constexpr char kServerName[] = "vorn-studio";

  constexpr AgentClient(Case value) : m_case(value) {}  // NOLINT: a client is its case
  static QList<AgentClient> allCases();

  Case value() const { return m_case; }
  QString rawValue() const;
  QString id() const { return rawValue(); }

  // Every "URL" here is a file-system path.
  // The app's configuration file below the home folder.
  QString configFileURL() const;
  // Desktop-entry ids (the apps' reverse-domain identifiers) tried in order to find the app.
  QStringList applicationIds() const;
  // The app's desktop entry, found in the applications folders of the data folders.
  std::optional<QString> applicationURL() const;
  bool isInstalled() const;
  std::optional<QIcon> appIcon() const;
  std::optional<CommandLines> commandLines() const;

  // The bridge program beside the application executable.
  static QString bridgeExecutableURL();
  static QString claudeDesktopConfigSnippet();
  static bool configRegistersBridge(const QString& configPath);
  static bool codexConfigRegistersBridge();
  static AgentConfigEditOutcome connectClaudeDesktop(const QString& configPath, const QString& appFolder);
  static AgentConfigEditOutcome disconnectClaudeDesktop(const QString& configPath);
  static AgentConfigEditOutcome writeAgentConfig(const QJsonObject& config, const QString& configPath,
                                                 const std::optional<QByteArray>& previous);

  // Process-wide folders used instead of the user's home folder and the bridge beside the application;
  // unset by default and never set by the application itself.
  static void setHomeFolderOverride(const std::optional<QString>& folder);
  static void setBridgeExecutableOverride(const std::optional<QString>& path);
  static QString homeFolder();

  friend bool operator==(AgentClient a, AgentClient b) { return a.m_case == b.m_case; }

 private:
  Case m_case;
};

}  // namespace vorn
