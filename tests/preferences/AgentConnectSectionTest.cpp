/*
 * Exercises the preferences section that connects agent apps to the bridge program, working on
 * real config files in a temporary home. The fixture points AgentClient and the desktop entry
 * folders at that home, so the apps found depend on what a test writes there. A test writes the
 * configs it starts from before open(), then clicks buttons and popup rows, and checks the status
 * text, the clipboard, the listed clients and the files on disk.
 */
#include "preferences/AgentConnectSection.h"

#include "design/controls/ActionButton.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/PopupRow.h"
#include "support/TempDir.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::PopupPortal;
using VornFoundation::PopupPortalContainer;
using VornFoundation::Surface::PopupRow;

// A missing file and an empty one both read as empty, so tests that care about the difference ask
// QFile::exists.
QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct AgentConnectFixture : ::testing::Test {
  test::TempDir home;
  QString bridge;
  std::unique_ptr<QWidget> window;
  // Both this and container live in the widget tree of window, so the pointers hold only until
  // window is reset or open() runs again.
  AgentConnectSection* section = nullptr;
  PopupPortalContainer* container = nullptr;

  void SetUp() override {
    AgentClient::setHomeFolderOverride(home.path());
    bridge = home.write(QStringLiteral("app/vorn-mcp"), "#!/bin/sh\n");
    // Adds the execute bit to whatever permissions the file was written with, so that the bridge
    // is a program and not just a file.
    QFile::setPermissions(bridge, QFile::permissions(bridge) | QFileDevice::ExeOwner);
    AgentClient::setBridgeExecutableOverride(bridge);
    // No desktop entries of the machine count.
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path(QStringLiteral("data"))));
    // Points at a folder nobody creates. Leaving the variable unset would not do, since the XDG
    // rules then fall back to the system's shared data folders.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path(QStringLiteral("none"))));
  }
  void TearDown() override {
    // The window goes first, while the overrides still hold, so nothing in the section can look at
    // the real home folder on its way out.
    window.reset();
    AgentClient::setHomeFolderOverride(std::nullopt);
    AgentClient::setBridgeExecutableOverride(std::nullopt);
    qputenv("XDG_DATA_HOME", savedDataHome);
    qunsetenv("XDG_DATA_DIRS");
  }
  QByteArray savedDataHome;

  // Assigning a new window destroys the one before it, so a test may call this again to get a
  // fresh section that reads the files as they are now.
  void open() {
    window = std::make_unique<QWidget>();
    window->resize(480, 520);
    section = new AgentConnectSection;
    // The section is the container's content, and its popups appear in the container's host, which
    // is where popupContent looks for them.
    container = new PopupPortalContainer(new PopupPortal, section, window.get());
    container->setGeometry(window->rect());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QString desktopConfig() const { return AgentClient(AgentClient::Case::claudeDesktop).configFileURL(); }
  // The member "other" lets tests see that the rest of the file survives a change. extra is pasted
  // straight after the command value, so it must be empty or start with a comma. Both values go
  // into a single arg call, so a percent sign in the path is not taken for a placeholder.
  QString entryFor(const QString& command, const QString& extra = {}) const {
    return QStringLiteral(R"({"other": 1, "mcpServers": {"vorn-studio": {"command": "%1"%2}}})").arg(command, extra);
  }
  template <typename T = QWidget>
  T* named(const QString& name) const {
    return window->findChild<T*>(name);
  }
  QAbstractButton* button(const QString& name) const { return named<QAbstractButton>(name); }
  QWidget* popupContent() const { return container->host() ? container->host()->content() : nullptr; }
  // Null means either that no popup is open or that it has no row with exactly this title. A test
  // that expects a row to be absent should therefore first check that another row of the same
  // popup is present.
  PopupRow* popupRow(const QString& title) const {
    if (!popupContent()) return nullptr;
    for (PopupRow* row : popupContent()->findChildren<PopupRow*>()) {
      if (row->options().title == title) return row;
    }
    return nullptr;
  }
  // Goes the whole way from the add button to the chosen row and expects the choice to close the
  // picker. A failed ASSERT_TRUE leaves only this helper.
  void pick(const QString& title) {
    QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.add")), Qt::LeftButton);
    ASSERT_TRUE(section->isPickerPresented());
    PopupRow* row = popupRow(title);
    ASSERT_TRUE(row) << title.toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(section->isPickerPresented());
  }
  QStringList rowIds() const {
    QStringList ids;
    for (const AgentClient client : section->connectedClients()) ids << client.rawValue();
    return ids;
  }
};

TEST_F(AgentConnectFixture, WithNothingConfiguredShowsOnlyTheIntroductionAndTheButton) {
  open();
  EXPECT_TRUE(section->connectedClients().isEmpty());
  EXPECT_FALSE(named(QStringLiteral("preferences.general.agent-connect.row.claudeCode")));
  EXPECT_FALSE(section->statusMessage());
  // The label is there from the start and only hidden, unlike the client rows, which do not exist
  // until a client is connected.
  EXPECT_FALSE(named<QLabel>(QStringLiteral("preferences.general.agent-connect.status"))->isVisible());
  EXPECT_FALSE(section->detail());
  EXPECT_TRUE(button(QStringLiteral("preferences.general.agent-connect.add"))->isVisible());
  // Screen readers learn from this property whether the picker is open; the picker test checks the
  // other value.
  EXPECT_EQ(button(QStringLiteral("preferences.general.agent-connect.add"))->property("accessibilityValue"),
            QStringLiteral("Collapsed"));
}

TEST_F(AgentConnectFixture, ConnectingClaudeDesktopRewritesExtraMembersAndOtherwiseLeavesTheFileAlone) {
  struct Case {
    const char* name;
    QString extra;
    QString status;
    bool written;
  };
  const QList<Case> cases = {
      {"with args", QStringLiteral(R"(, "args": [])"),
       QStringLiteral("Connected. Restart Claude Desktop to pick it up."), true},
      {"with env", QStringLiteral(R"(, "env": {})"), QStringLiteral("Connected. Restart Claude Desktop to pick it up."),
       true},
      {"command alone", QString(), QStringLiteral("Claude Desktop is already connected."), false},
  };
  for (const Case& c : cases) {
    const QByteArray before = entryFor(bridge, c.extra).toUtf8();
    home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), before);
    // The first two cases leave a backup behind, and without this the last case would find it and
    // fail its check that none was made.
    QFile::remove(desktopConfig() + QStringLiteral(".vorn-backup"));
    open();
    // The client is listed before anything is picked: a matching command is enough to count as
    // connected, whatever other members the entry has.
    EXPECT_EQ(rowIds(), QStringList{"claudeDesktop"}) << c.name;
    pick(QStringLiteral("Claude Desktop"));
    EXPECT_EQ(section->statusMessage(), c.status) << c.name;
    EXPECT_FALSE(section->detail());
    if (c.written) {
      const QJsonObject entry = QJsonDocument::fromJson(contentsOf(desktopConfig()))
                                    .object()["mcpServers"]
                                    .toObject()["vorn-studio"]
                                    .toObject();
      // Compares the whole entry, so args or env left over from before would fail, not just a
      // wrong command.
      EXPECT_EQ(entry, QJsonObject({{"command", bridge}})) << c.name;
      EXPECT_EQ(contentsOf(desktopConfig() + QStringLiteral(".vorn-backup")), before) << c.name;
    } else {
      // Compared byte for byte, because parsing and writing the same JSON again could already
      // change its layout.
      EXPECT_EQ(contentsOf(desktopConfig()), before) << c.name;
      EXPECT_FALSE(QFile::exists(desktopConfig() + QStringLiteral(".vorn-backup"))) << c.name;
    }
    EXPECT_EQ(rowIds(), QStringList{"claudeDesktop"});
  }
}

TEST_F(AgentConnectFixture, EmptyConfigIsWrittenWithoutBackupAndInvalidJsonIsLeftAlone) {
  home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), "");
  open();
  pick(QStringLiteral("Claude Desktop"));
  EXPECT_EQ(section->statusMessage(), QStringLiteral("Connected. Restart Claude Desktop to pick it up."));
  EXPECT_EQ(QJsonDocument::fromJson(contentsOf(desktopConfig())).object().keys(), QStringList{"mcpServers"});
  // An empty file holds nothing worth keeping, so unlike the rewrites above it gets no backup.
  EXPECT_FALSE(QFile::exists(desktopConfig() + QStringLiteral(".vorn-backup")));
  EXPECT_EQ(rowIds(), QStringList{"claudeDesktop"});

  // Replaced while the section is open, so the second pick only gives the right message if it
  // reads the file again.
  home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), "{not json");
  pick(QStringLiteral("Claude Desktop"));
  EXPECT_EQ(section->statusMessage(),
            QStringLiteral("That config isn't valid JSON, so it was left untouched. Fix or move ") + desktopConfig() +
                QStringLiteral(", then try again."));
  EXPECT_EQ(contentsOf(desktopConfig()), "{not json");
  // The client was listed a moment ago. A config that cannot be parsed no longer counts as
  // connected, so its row goes.
  EXPECT_TRUE(section->connectedClients().isEmpty());
}

TEST_F(AgentConnectFixture, DisconnectRemovesTheEntryFromItsRowMenu) {
  home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), entryFor(bridge).toUtf8());
  open();
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.menu.claudeDesktop")), Qt::LeftButton);
  ASSERT_EQ(section->rowMenuClient(), AgentClient(AgentClient::Case::claudeDesktop));
  ASSERT_TRUE(popupRow(QStringLiteral("Disconnect")));
  EXPECT_TRUE(popupRow(QStringLiteral("Disconnect"))->options().isDestructive);
  // Claude Desktop's entry is removed by editing its file, so its menu offers Disconnect;
  // command-line apps get a command to copy instead.
  EXPECT_FALSE(popupRow(QStringLiteral("Copy remove command")));
  QTest::mouseClick(popupRow(QStringLiteral("Disconnect")), Qt::LeftButton);
  EXPECT_FALSE(section->rowMenuClient());
  EXPECT_EQ(section->statusMessage(), QStringLiteral("Disconnected Claude Desktop."));
  EXPECT_TRUE(section->connectedClients().isEmpty());
  // Only the server's entry is taken out; the unrelated member is still in the file.
  EXPECT_EQ(QJsonDocument::fromJson(contentsOf(desktopConfig())).object()["other"].toInt(), 1);
}

TEST_F(AgentConnectFixture, CommandLineAppsShowTheirCommandAndCopyTheRemovalCommandExactly) {
  home.write(QStringLiteral(".claude.json"), entryFor(bridge).toUtf8());
  // Under a sub-table of the server's table the path does not count.
  home.write(
      QStringLiteral(".codex/config.toml"),
      (QStringLiteral("[mcp_servers.vorn-studio.env]\ncommand = \"") + bridge + QStringLiteral("\"\n")).toUtf8());
  open();
  EXPECT_EQ(rowIds(), QStringList{"claudeCode"});

  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.menu.claudeCode")), Qt::LeftButton);
  ASSERT_TRUE(popupRow(QStringLiteral("Copy remove command")));
  EXPECT_FALSE(popupRow(QStringLiteral("Disconnect")));
  QTest::mouseClick(popupRow(QStringLiteral("Copy remove command")), Qt::LeftButton);
  // The section only copies the command and does not touch the app's config, so the entry is still
  // there until the user runs it.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("claude mcp remove -s user vorn-studio"));
  EXPECT_EQ(section->statusMessage(), QStringLiteral("Copied. Run it, then reopen Settings."));
  EXPECT_EQ(rowIds(), QStringList{"claudeCode"}) << "the row stays until the next refresh";

  pick(QStringLiteral("Codex"));
  // Picking an app that needs a command clears the earlier status and opens the detail with that
  // command.
  EXPECT_FALSE(section->statusMessage());
  ASSERT_TRUE(section->detail());
  EXPECT_EQ(section->detail()->client, AgentClient(AgentClient::Case::codex));
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.copy.command.codex")), Qt::LeftButton);
  // The path is put in quotes so that a shell takes it as one argument even when it contains
  // spaces.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("codex mcp add vorn-studio -- \"") + bridge + "\"");
  EXPECT_EQ(section->statusMessage(), QStringLiteral("Copied."));
}

TEST_F(AgentConnectFixture, OtherClientShowsThePathAndEntryAndOnlyOneRowMenuOpensAtATime) {
  home.write(QStringLiteral(".claude.json"), entryFor(bridge).toUtf8());
  home.write(QStringLiteral(".config/Claude/claude_desktop_config.json"), entryFor(bridge).toUtf8());
  open();
  pick(QStringLiteral("Other client…"));
  // The manual detail belongs to no particular app, so its client is empty.
  EXPECT_EQ(section->detail(), (AgentConnectSection::Detail{AgentConnectSection::Detail::Kind::manual, std::nullopt}));
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.copy.manual.path")), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), bridge);
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.copy.manual.snippet")), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), AgentClient::claudeDesktopConfigSnippet());

  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.menu.claudeDesktop")), Qt::LeftButton);
  // Clicked while the first menu is still open. QTest sends the click straight to the button, so
  // the open popup cannot swallow it, and the section has to switch from one menu to the other.
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.menu.claudeCode")), Qt::LeftButton);
  EXPECT_EQ(section->rowMenuClient(), AgentClient(AgentClient::Case::claudeCode));
  EXPECT_TRUE(popupRow(QStringLiteral("Copy remove command")));
  EXPECT_FALSE(popupRow(QStringLiteral("Disconnect")));
}

TEST_F(AgentConnectFixture, ThePickerMarksConnectedAndMissingApps) {
  home.write(QStringLiteral(".claude.json"), entryFor(bridge).toUtf8());
  open();
  QTest::mouseClick(button(QStringLiteral("preferences.general.agent-connect.add")), Qt::LeftButton);
  ASSERT_TRUE(popupRow(QStringLiteral("Claude Code")));
  // A connected app is marked as selected in the picker.
  EXPECT_TRUE(popupRow(QStringLiteral("Claude Code"))->options().isSelected);
  EXPECT_EQ(popupRow(QStringLiteral("Claude Code"))->options().trailingText, QStringLiteral("CLI"));
  // Only .claude.json was written, so nothing in the temporary home points to Codex or Claude
  // Desktop. In the command-line test a .codex folder exists, and there Codex can be picked
  // although it is not connected.
  EXPECT_TRUE(popupRow(QStringLiteral("Codex"))->options().isDisabled);
  EXPECT_EQ(popupRow(QStringLiteral("Codex"))->options().trailingText, QStringLiteral("not installed"));
  EXPECT_TRUE(popupRow(QStringLiteral("Claude Desktop"))->options().isDisabled);
  EXPECT_EQ(button(QStringLiteral("preferences.general.agent-connect.add"))->property("accessibilityValue"),
            QStringLiteral("Expanded"));
}

}  // namespace
}  // namespace vorn
