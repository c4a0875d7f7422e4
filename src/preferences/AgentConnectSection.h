#pragma once

#include "agent/AgentClient.h"
#include "agent/AgentConfigEditOutcome.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class Popup;
}

// The part of the General pane in which the user connects an agent app to the bridge program: the
// connected apps with their menus (reveal the configuration, copy the removal command, disconnect
// Claude Desktop), one status line, the set-up detail of a command-line app or of any other client,
// and the picker of apps. Claude Desktop's configuration is edited here; the command-line apps get a
// command to run. The connected apps are detected anew each time the section appears. Shown while
// Agent Access is on; its state starts afresh whenever it is made. Main thread.
class AgentConnectSection : public QWidget {
  Q_OBJECT
 public:
  struct Detail {
    enum class Kind { command, manual };
    Kind kind = Kind::manual;
    std::optional<AgentClient> client;  // for command
    friend bool operator==(const Detail&, const Detail&) = default;
  };

  explicit AgentConnectSection(QWidget* parent = nullptr);

  QList<AgentClient> connectedClients() const { return m_connected; }
  const std::optional<QString>& statusMessage() const { return m_statusMessage; }
  const std::optional<Detail>& detail() const { return m_detail; }
  bool isPickerPresented() const { return m_isPickerPresented; }
  std::optional<AgentClient> rowMenuClient() const { return m_rowMenuClient; }

  void refreshConnected();
  void connectClient(AgentClient client);
  void disconnectClient(AgentClient client);
  void showManualDetail();
  void copyRemoveCommand(AgentClient client);
  void setPickerPresented(bool presented);
  void setRowMenuClient(std::optional<AgentClient> client);

  static QString displayName(AgentClient client);
  // The status line a connect or disconnect of Claude Desktop ends with.
  static QString connectStatus(AgentClient client, const AgentConfigEditOutcome& outcome);
  static QString disconnectStatus(AgentClient client, const AgentConfigEditOutcome& outcome);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setStatus(std::optional<QString> message);
  void setDetail(std::optional<Detail> detail);
  void copy(const QString& text, const QString& status);
  void revealConfig(AgentClient client);
  void rebuildRows();
  void rebuildDetail();
  QWidget* makeRow(AgentClient client);
  QWidget* makeRowMenu(AgentClient client);
  QWidget* makePicker();
  QWidget* makeCodeBox(const QString& text, const QString& suffix);

  QList<AgentClient> m_connected;
  std::optional<QString> m_statusMessage;
  std::optional<Detail> m_detail;
  bool m_isPickerPresented = false;
  std::optional<AgentClient> m_rowMenuClient;

  QWidget* m_rows;
  QVBoxLayout* m_rowsLayout;
  QList<VornFoundation::Popup*> m_rowMenus;
  QLabel* m_status;
  QWidget* m_detailBox;
  QVBoxLayout* m_detailLayout;
  QAbstractButton* m_addButton;
  VornFoundation::Popup* m_picker;
};

}  // namespace vorn
