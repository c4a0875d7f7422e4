/*
 * Exercises how AgentClient locates, edits and checks the config files of agent apps, using real
 * files under a temporary home folder. The fixture points AgentClient's static overrides at that
 * folder and at a stub bridge, so paths, snippets and edits all derive from them. The Claude
 * Desktop tests call connect or disconnect, then read the config and its ".vorn-backup" sibling
 * back from disk. Steps inside a test build on the files left by earlier steps, so their order
 * matters.
 */
#include "agent/AgentClient.h"

#include "support/TempDir.h"
#include "support/Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorn {
namespace {

// Masking with 07777 drops the file type bits, so a regular file compares directly with 0600. The
// stat result is ignored; info starts zeroed, so a missing file gives mode 0, which fails such a
// comparison.
mode_t modeOf(const QString& path) {
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty bytes, so a missing file shows up as a mismatch in
// the caller's comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

struct AgentClientFixture : ::testing::Test {
  test::TempDir home;
  QString bridge;

  void SetUp() override {
    AgentClient::setHomeFolderOverride(home.path());
    bridge = home.write("app/vorn-mcp", "#!/bin/sh\n");
    // Adds the execute bit to whatever permissions the file already has, so that the stub can pass
    // for a runnable bridge.
    QFile::setPermissions(bridge, QFile::permissions(bridge) | QFileDevice::ExeOwner);
    AgentClient::setBridgeExecutableOverride(bridge);
  }
  // The overrides are static and outlive the fixture object. Without this reset, later tests in
  // the same process would keep using this test's temporary paths.
  void TearDown() override {
    AgentClient::setHomeFolderOverride(std::nullopt);
    AgentClient::setBridgeExecutableOverride(std::nullopt);
  }

  // Asked afresh on each call, so the path follows the home override and is only meaningful after
  // SetUp.
  QString config() const { return AgentClient(AgentClient::Case::claudeDesktop).configFileURL(); }
  QString appFolder() const { return QFileInfo(config()).absolutePath(); }
  // Bytes that don't parse, or that hold no object, give an empty object. An equality check
  // against a filled object therefore also proves that the file is valid JSON.
  QJsonObject configObject() const { return QJsonDocument::fromJson(readAll(config())).object(); }
};

TEST_F(AgentClientFixture, LocationsCommandLinesAndSnippet) {
  EXPECT_EQ(config(), home.path() + "/.config/Claude/claude_desktop_config.json");
  EXPECT_EQ(AgentClient(AgentClient::Case::claudeCode).configFileURL(), home.path() + "/.claude.json");
  EXPECT_EQ(AgentClient(AgentClient::Case::codex).configFileURL(), home.path() + "/.codex/config.toml");
  const auto code = AgentClient(AgentClient::Case::claudeCode).commandLines();
  // Must be an ASSERT: the lines below dereference the optional.
  ASSERT_TRUE(code);
  EXPECT_EQ(code->add, "claude mcp add -s user vorn-studio \"" + bridge + "\"");
  EXPECT_EQ(code->remove, "claude mcp remove -s user vorn-studio");
  EXPECT_EQ(AgentClient(AgentClient::Case::codex).commandLines()->add,
            "codex mcp add vorn-studio -- \"" + bridge + "\"");
  EXPECT_FALSE(AgentClient(AgentClient::Case::claudeDesktop).commandLines());
  EXPECT_EQ(AgentClient::claudeDesktopConfigSnippet(),
            "{\n  \"mcpServers\": {\n    \"vorn-studio\": {\n      \"command\": \"" + bridge + "\"\n    }\n  }\n}");
}

// The user pastes the command line into a shell: whatever the bridge path holds, it must reach the
// agent app as one word, and the manual entry must stay valid JSON naming that path.
TEST_F(AgentClientFixture, BridgePathStaysOneShellWordAndOneJsonString) {
  // Between them these paths hold a space, both kinds of quote, a variable, both forms of command
  // substitution, a backslash, an exclamation mark and a semicolon, each of which a shell may
  // treat specially.
  const QStringList paths = {
      QStringLiteral("/Applications/Vorn Studio/vorn-mcp"),
      QStringLiteral("/tmp/say \"hi\"/vorn-mcp"),
      QStringLiteral("/tmp/it's $HOME `id` $(id)/vorn-mcp"),
      QStringLiteral("/tmp/back\\slash!/vorn-mcp; rm -rf x"),
  };
  const QString prefix = QStringLiteral("codex mcp add vorn-studio -- ");
  for (const QString& path : paths) {
    AgentClient::setBridgeExecutableOverride(path);
    const QString add = AgentClient(AgentClient::Case::codex).commandLines()->add;
    ASSERT_TRUE(add.startsWith(prefix)) << add.toStdString();
    QProcess shell;
    // printf repeats its format for each argument, so the number of bars shows the number of
    // words. If the first path went in unquoted, the output would be
    // "/Applications/Vorn|Studio/vorn-mcp|" instead of the whole path followed by one bar.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + add.mid(prefix.size())});
    ASSERT_TRUE(shell.waitForFinished(test::kHangMilliseconds));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), path + QLatin1Char('|')) << add.toStdString();

    // Parsing the snippet undoes the JSON escaping, so quotes and backslashes must come back
    // exactly as they were in the path.
    const QJsonObject snippet = QJsonDocument::fromJson(AgentClient::claudeDesktopConfigSnippet().toUtf8()).object();
    EXPECT_EQ(snippet.value("mcpServers").toObject().value("vorn-studio").toObject().value("command").toString(), path);
  }
}

TEST_F(AgentClientFixture, PresenceFollowsTheConfigFolderOrTheDesktopEntry) {
  EXPECT_TRUE(AgentClient(AgentClient::Case::claudeCode).isInstalled());
  // Both variables point into the temporary home, so desktop entries installed on the machine
  // running the test cannot affect the result.
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path("data")));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path("none")));
  EXPECT_FALSE(AgentClient(AgentClient::Case::codex).isInstalled());
  // Only the folder matters here: the file has an arbitrary name and no config.toml exists.
  home.write(".codex/keep", "");
  EXPECT_TRUE(AgentClient(AgentClient::Case::codex).isInstalled());
  EXPECT_FALSE(AgentClient(AgentClient::Case::claudeDesktop).isInstalled());
  // Claude Desktop's config folder still doesn't exist at this point, so the desktop entry alone
  // makes the app count as installed.
  home.write("data/applications/com.anthropic.claude.desktop", "[Desktop Entry]\nName=Claude\nIcon=claude\n");
  EXPECT_TRUE(AgentClient(AgentClient::Case::claudeDesktop).isInstalled());
  // The environment belongs to the whole process. The checks above are EXPECTs, which carry on
  // after a failure, so these lines still run and later tests don't inherit the variables.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
}

TEST_F(AgentClientFixture, ConnectCreatesRewritesAndLeavesBrokenFilesAlone) {
  EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()), AgentConfigEditOutcome::notInstalled());

  // Creates the app's folder but no config. That turns the outcome from notInstalled into updated,
  // and connect writes the file itself.
  home.write(".config/Claude/.keep", "");
  EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()), AgentConfigEditOutcome::updated());
  EXPECT_EQ(configObject(),
            (QJsonObject{{"mcpServers", QJsonObject{{"vorn-studio", QJsonObject{{"command", bridge}}}}}}));
  // There was no earlier file, hence nothing to back up.
  EXPECT_FALSE(QFileInfo::exists(config() + ".vorn-backup"));
  EXPECT_TRUE(AgentClient::configRegistersBridge(config()));
  EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()), AgentConfigEditOutcome::unchanged());

  // An entry with extra members is rewritten without them; other servers and members stay.
  const QByteArray edited =
      QJsonDocument(
          QJsonObject{{"theme", "dark"},
                      {"mcpServers",
                       QJsonObject{{"vorn-studio", QJsonObject{{"command", bridge}, {"env", QJsonObject{{"A", "1"}}}}},
                                   {"other", QJsonObject{{"command", "/bin/other"}}}}}})
          .toJson();
  home.write(".config/Claude/claude_desktop_config.json", edited);
  EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()), AgentConfigEditOutcome::updated());
  EXPECT_EQ(configObject(),
            (QJsonObject{{"theme", "dark"},
                         {"mcpServers", QJsonObject{{"vorn-studio", QJsonObject{{"command", bridge}}},
                                                    {"other", QJsonObject{{"command", "/bin/other"}}}}}}));
  // The backup must match the earlier file byte for byte, not merely as equivalent JSON.
  EXPECT_EQ(readAll(config() + ".vorn-backup"), edited);

  // The first is valid JSON but an array rather than an object, the second is cut off. Both get
  // the same message.
  for (const QByteArray& broken : {QByteArray("[1,2]"), QByteArray("{\"mcpServers\":")}) {
    home.write(".config/Claude/claude_desktop_config.json", broken);
    EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()),
              AgentConfigEditOutcome::failed("That config isn't valid JSON, so it was left untouched. Fix or move " +
                                             config() + ", then try again."));
    EXPECT_EQ(readAll(config()), broken);
  }

  // The config still holds the cut-off JSON from the loop, yet the expected message is about the
  // bridge: a missing bridge is reported ahead of a broken config.
  AgentClient::setBridgeExecutableOverride(home.path("app/missing"));
  EXPECT_EQ(AgentClient::connectClaudeDesktop(config(), appFolder()),
            AgentConfigEditOutcome::failed("The bridge (vorn-mcp) is missing from the app bundle."));
}

// A config that exists but cannot be read (here: a folder in its place) is reported, never replaced.
TEST_F(AgentClientFixture, UnreadableConfigIsNeverReplaced) {
  // Writing a file beneath the config's own path turns that path into a folder.
  home.write(".config/Claude/claude_desktop_config.json/inside", "x");
  const AgentConfigEditOutcome outcome = AgentClient::connectClaudeDesktop(config(), appFolder());
  EXPECT_EQ(outcome.kind, AgentConfigEditOutcome::Kind::failed);
  // Only the start of the message is checked, leaving the wording of the cause open.
  EXPECT_TRUE(outcome.message.startsWith("Could not read that config: "));
  EXPECT_TRUE(QFileInfo(config()).isDir());
}

TEST_F(AgentClientFixture, DisconnectKeepsEverythingElseAndTheFileMode) {
  // No config exists yet, and disconnecting from nothing counts as unchanged, not as a failure.
  EXPECT_EQ(AgentClient::disconnectClaudeDesktop(config()), AgentConfigEditOutcome::unchanged());
  const QByteArray original =
      QJsonDocument(
          QJsonObject{{"top", 1},
                      {"mcpServers", QJsonObject{{"vorn-studio", QJsonObject{{"command", bridge}}},
                                                 {"other", QJsonObject{{"command", "/x"},
                                                                       {"env", QJsonObject{{"KEY", "secret"}}}}}}}})
          .toJson();
  home.write(".config/Claude/claude_desktop_config.json", original);
  ::chmod(QFile::encodeName(config()).constData(), 0600);

  EXPECT_EQ(AgentClient::disconnectClaudeDesktop(config()), AgentConfigEditOutcome::updated());
  EXPECT_EQ(
      configObject(),
      (QJsonObject{{"top", 1},
                   {"mcpServers",
                    QJsonObject{{"other", QJsonObject{{"command", "/x"}, {"env", QJsonObject{{"KEY", "secret"}}}}}}}}));
  EXPECT_FALSE(AgentClient::configRegistersBridge(config()));
  EXPECT_EQ(readAll(config() + ".vorn-backup"), original);
  // The backup carries the same env values as the config, so it must be as private as the 0600
  // file it was copied from.
  EXPECT_EQ(modeOf(config() + ".vorn-backup"), 0600u);
  EXPECT_EQ(modeOf(config()), 0600u);
  EXPECT_EQ(AgentClient::disconnectClaudeDesktop(config()), AgentConfigEditOutcome::unchanged());

  home.write(".config/Claude/claude_desktop_config.json", "not json");
  EXPECT_EQ(AgentClient::disconnectClaudeDesktop(config()),
            AgentConfigEditOutcome::failed("That config isn't valid JSON, so it was left untouched."));
}

TEST_F(AgentClientFixture, CodexRegistrationCountsOnlyInItsOwnSection) {
  struct Case {
    QByteArray toml;
    bool registered;
  };
  const QByteArray path = bridge.toUtf8();
  // In the third case the command sits under another server and our section is empty; in the
  // fourth, [x] ends our section before the command. The second shows that indentation, a quoted
  // key and a trailing tab are accepted.
  for (const Case& c : {Case{"[mcp_servers.vorn-studio]\ncommand = \"" + path + "\"\n", true},
                        Case{"  [mcp_servers.\"vorn-studio\"]\t\n  command = \"" + path + "\"\n", true},
                        Case{"[mcp_servers.other]\ncommand = \"" + path + "\"\n[mcp_servers.vorn-studio]\n", false},
                        Case{"[mcp_servers.vorn-studio]\n[x]\ncommand = \"" + path + "\"\n", false}, Case{"", false}}) {
    home.write(".codex/config.toml", c.toml);
    // The check takes no path and finds the file through the home override, so the write above
    // must go to .codex/config.toml.
    EXPECT_EQ(AgentClient::codexConfigRegistersBridge(), c.registered) << c.toml.constData();
  }
}

}  // namespace
}  // namespace vorn
