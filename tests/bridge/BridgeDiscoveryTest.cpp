/*
 * Checks which discovery file the bridge looks for and when it believes what the file says. Most
 * tests write a file, start a real bridge process, send it an initialize request and look in the
 * answer for the instructions text planted in the file. Finding that text proves the file was
 * located and accepted, so those tests need no endpoint listening on the port they name. The one
 * exception forwards a ping to a fake endpoint, because there the instructions themselves are
 * unusable.
 */
#include "bridge/BridgeProcess.h"
#include "bridge/FakeEndpoint.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::test {
namespace {

// A marker text: an answer carrying exactly this can only have taken it from the file the test
// wrote.
const QString kFileInstructions = QStringLiteral("from the discovery file");

// The handshake shows whether the bridge took the file as valid: only then are its instructions used.
std::optional<QString> instructionsAfterInitialize(BridgeProcess& bridge, int id) {
  bridge.sendLine(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"initialize"})");
  const std::optional<QJsonObject> answer = bridge.readObject();
  if (!answer) return std::nullopt;
  // A missing member ends up as an empty string, not as nullopt, so callers can tell "answered
  // without the file's instructions" from "did not answer".
  return answer->value("result").toObject().value("instructions").toString();
}

// Gives a pid that was real a moment ago and no longer belongs to a running process. If the
// command cannot be started the result is 0, which the caller's assertion catches.
qint64 pidOfAFinishedProcess() {
  QProcess process;
  process.start(QStringLiteral("true"), {});
  process.waitForStarted();
  // Must be read while QProcess still counts the process as running; after waitForFinished() it
  // would be 0.
  const qint64 pid = process.processId();
  process.waitForFinished();
  return pid;
}

// Only a file naming a live process, a port in range and a token counts; any other file means the
// application is not there.
TEST(BridgeDiscovery, ValidityOfTheFile) {
  const qint64 deadPid = pidOfAFinishedProcess();
  ASSERT_GT(deadPid, 0);
  const QJsonObject valid = QJsonDocument::fromJson(discoveryJson(4000, "tok", kFileInstructions)).object();
  // Copies the valid object and changes one member, so a rejected case can be blamed on that
  // member alone. Passing Undefined drops the key.
  const auto with = [&](const char* key, QJsonValue value) {
    QJsonObject object = valid;
    if (value.isUndefined()) {
      object.remove(key);
    } else {
      object.insert(key, value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
  };
  // The limits are tried from both sides: port 65535 passes while 65536 and 0 fail, and pid
  // 2147483648 is one above the largest signed 32-bit value. The text pid is this test's own live
  // one, so only its type can disqualify it. The 4000.0 case is written by hand because
  // QJsonDocument would print that number as 4000.
  const struct {
    const char* name;
    QByteArray file;
    bool present;
  } cases[] = {
      {"valid", with("port", 4000), true},
      {"largest port", with("port", 65535), true},
      {"port written with a fraction of zero",
       R"({"port":4000.0,"token":"tok","pid":1,"instructions":")" + kFileInstructions.toUtf8() + "\"}", true},
      {"pid of another user's process", with("pid", 1), true},
      {"crashed application", with("pid", deadPid), false},
      {"no pid", with("pid", QJsonValue::Undefined), false},
      {"pid 0", with("pid", 0), false},
      {"negative pid", with("pid", -4), false},
      {"pid beyond 32 bits", with("pid", 2147483648.0), false},
      {"pid as text", with("pid", QString::number(QCoreApplication::applicationPid())), false},
      {"fractional pid", with("pid", 1.5), false},
      {"port 0", with("port", 0), false},
      {"port -1", with("port", -1), false},
      {"port 65536", with("port", 65536), false},
      {"port as text", with("port", "8080"), false},
      {"fractional port", with("port", 4000.5), false},
      {"port true", with("port", true), false},
      {"no port", with("port", QJsonValue::Undefined), false},
      {"empty token", with("token", ""), false},
      {"numeric token", with("token", 5), false},
      {"no token", with("token", QJsonValue::Undefined), false},
      {"top-level array", "[" + with("port", 4000) + "]", false},
      {"not JSON", "port=4000", false},
      {"empty file", "", false},
  };
  // One process serves all cases, so the file has to be read afresh for each initialize:
  // instructions remembered from the valid cases would fail the invalid ones after them.
  BridgeProcess bridge;
  ASSERT_TRUE(bridge.start());
  int id = 0;
  for (const auto& c : cases) {
    bridge.writeDiscovery(c.file);
    const std::optional<QString> instructions = instructionsAfterInitialize(bridge, ++id);
    // No answer at all ends the test, while a wrong verdict below is recorded and the remaining
    // cases still run.
    ASSERT_TRUE(instructions) << c.name;
    EXPECT_EQ(*instructions == kFileInstructions, c.present) << c.name;
  }
  bridge.removeDiscovery();
  EXPECT_NE(instructionsAfterInitialize(bridge, ++id), kFileInstructions) << "missing file";
  EXPECT_EQ(bridge.closeInput(), 0);
}

// Instructions of another type do not spoil an otherwise valid file: requests still go through.
TEST(BridgeDiscovery, InstructionsOfAnotherTypeAreIgnored) {
  FakeEndpoint endpoint;
  const QByteArray answer = R"({"jsonrpc":"2.0","id":1,"result":{"ok":1}})";
  endpoint.setHandler([&](const FakeEndpoint::Request&) { return FakeEndpoint::Response{200, answer}; });
  BridgeProcess bridge;
  QJsonObject file = QJsonDocument::fromJson(discoveryJson(endpoint.port(), "tok")).object();
  // A number where text is expected; port, token and pid stay valid.
  file.insert("instructions", 42);
  bridge.writeDiscovery(QJsonDocument(file).toJson());
  ASSERT_TRUE(bridge.start());
  bridge.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  EXPECT_EQ(bridge.readLine(), answer);
  EXPECT_EQ(bridge.closeInput(), 0);
}

// Without the override the file is where the application writes it: the XDG data folder, or
// ~/.local/share when XDG_DATA_HOME is unset or relative.
TEST(BridgeDiscovery, DefaultLocationFollowsTheXdgDataFolder) {
  const struct {
    const char* name;
    std::function<void(BridgeProcess&)> setUp;
  } cases[] = {
      {"XDG_DATA_HOME",
       [](BridgeProcess& bridge) {
         bridge.dir().write("data/Vorn Studio/agent/mcp.json", discoveryJson(4000, "tok", kFileInstructions));
       }},
      {"unset XDG_DATA_HOME",
       [](BridgeProcess& bridge) {
         bridge.environment().remove("XDG_DATA_HOME");
         bridge.dir().write("home/.local/share/Vorn Studio/agent/mcp.json",
                            discoveryJson(4000, "tok", kFileInstructions));
       }},
      {"relative XDG_DATA_HOME",
       [](BridgeProcess& bridge) {
         // The file is placed only under home, so it is found only if the relative value is passed
         // over.
         bridge.environment().insert("XDG_DATA_HOME", "data");
         bridge.dir().write("home/.local/share/Vorn Studio/agent/mcp.json",
                            discoveryJson(4000, "tok", kFileInstructions));
       }},
  };
  for (const auto& c : cases) {
    // A process gets its environment when it starts, so each case needs its own bridge, set up
    // before start().
    BridgeProcess bridge;
    bridge.environment().remove("VORN_MCP_DISCOVERY_FILE");
    c.setUp(bridge);
    ASSERT_TRUE(bridge.start()) << c.name;
    EXPECT_EQ(instructionsAfterInitialize(bridge, 1), kFileInstructions) << c.name;
    EXPECT_EQ(bridge.closeInput(), 0) << c.name;
  }
}

// The override is used as it stands, even naming a missing file or empty; the default is not tried.
TEST(BridgeDiscovery, OverrideIsNeverCombinedWithTheDefault) {
  for (const QString& path : {QStringLiteral("missing/mcp.json"), QString()}) {
    BridgeProcess bridge;
    // A valid file waits at the default location, so any fall back to it would show up as its
    // instructions in the answer.
    bridge.dir().write("data/Vorn Studio/agent/mcp.json", discoveryJson(4000, "tok", kFileInstructions));
    // The empty path is passed on unchanged, leaving the variable set but empty instead of turning
    // it into a path inside the test folder.
    bridge.environment().insert("VORN_MCP_DISCOVERY_FILE", path.isEmpty() ? path : bridge.dir().path(path));
    ASSERT_TRUE(bridge.start());
    const std::optional<QString> instructions = instructionsAfterInitialize(bridge, 1);
    // Without this, a bridge that never answered would also count as not using the default file.
    ASSERT_TRUE(instructions);
    EXPECT_NE(*instructions, kFileInstructions) << "override '" << path.toStdString() << "'";
    EXPECT_EQ(bridge.closeInput(), 0);
  }
}

}  // namespace
}  // namespace vorn::test
