/*
 * Drives the tool registry against a fake host and editor to pin down when calls run, how they are
 * answered and which label the editor carries meanwhile. A call with a known name and fitting
 * arguments runs in its turn, with the label set if it may edit, and answers through a callback.
 * Handlers log to one list and answers go to another, so the order of both can be compared. A
 * reply that a test holds back stands for slow work, and the tests turn the event loop so that
 * waiting calls can go on.
 */
#include "agent/AgentToolError.h"
#include "agent/AgentToolRegistry.h"
#include "agent/AgentToolSchema.h"
#include "agent/AgentUsageTopics.h"
#include "agent/tools/CanvasTools.h"
#include "agent/tools/GenerationTools.h"
#include "agent/tools/MetaTools.h"
#include "agent/tools/ProjectTools.h"
#include "agent/tools/TimelineTools.h"
#include "agent/tools/TransportTools.h"

#include "AgentToolTesting.h"
#include "FakeAgentHost.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeAgentHost;
using test::FakeEditor;
using test::ListProvider;
using test::makeTool;

// Turns an outcome into one comparable string. The error is held as an exception pointer, so it is
// rethrown to reach its text; an exception that is neither of the two types caught leaves this
// function.
QString errorMessage(const AgentToolOutcome& outcome) {
  if (outcome.ok()) return QStringLiteral("<success>");
  try {
    std::rethrow_exception(outcome.error);
  } catch (const AgentToolError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// The test framework builds a fresh fixture for each test, so the log and the held reply start
// empty. The handlers capture this, so a registry must not run them once the fixture is gone.
struct RegistryFixture : ::testing::Test {
  FakeAgentHost host;
  QList<QString> events;
  // The unanswered reply of slow_edit, set only once its handler has run. The call stays open
  // until a test invokes it or cancels the registry's calls.
  AgentToolReply pendingSlowReply;

  // Both providers are locals that end with this function while the registry goes on, so the
  // registry can use their pointers only during construction.
  std::unique_ptr<AgentToolRegistry> makeRegistry() {
    ListProvider first(
        {makeTool("slow_edit", false,
                  [this](const AgentToolContext&, const QJsonValue&, AgentToolReply reply) {
                    events.append("slow started");
                    pendingSlowReply = std::move(reply);
                  }),
         makeTool("read", true, AgentTool::synchronous([this](const AgentToolContext&, const QJsonValue& a) {
                    events.append("read ran");
                    return AgentToolOutput{a, {}};
                  }))});
    ListProvider second(
        {makeTool("edit", false, AgentTool::synchronous([this](const AgentToolContext& c, const QJsonValue&) {
                    auto editor = c.appState->activeEditor();
                    // Logged before the check for an editor, so a run without a project still
                    // leaves a trace.
                    events.append("edit ran");
                    if (!editor) throw AgentToolError::noProjectOpen();
                    // Recorded from inside the handler to show that the label is already on while
                    // the edit runs.
                    events.append("label " + static_cast<FakeEditor*>(editor.get())->label.value_or("-"));
                    return AgentToolOutput{QJsonObject{{"ok", true}}, {}};
                  })),
         makeTool("broken", false,
                  AgentTool::synchronous([](const AgentToolContext&, const QJsonValue&) -> AgentToolOutput {
                    // A plain standard exception, not an AgentToolError, which must come back as a
                    // failed outcome with its text unchanged.
                    throw std::runtime_error("disk on fire");
                  }))});
    return std::make_unique<AgentToolRegistry>(QList<const AgentToolProvider*>{&first, &second});
  }

  AgentToolContext context() { return AgentToolContext{&host}; }
};

TEST_F(RegistryFixture, KeepsRegistrationOrderAcrossProviders) {
  auto registry = makeRegistry();
  QStringList names;
  for (const AgentTool& tool : registry->orderedTools()) names << tool.name;
  EXPECT_EQ(names, QStringList({"slow_edit", "read", "edit", "broken"}));
}

// The second call must not start while the first is still waiting, and an unknown tool must not queue.
TEST_F(RegistryFixture, CallsRunOneAtATimeInArrivalOrder) {
  host.editor = std::make_shared<FakeEditor>();
  auto registry = makeRegistry();
  QList<QString> results;
  registry->call("slow_edit", QJsonObject(), context(),
                 [&](AgentToolOutcome o) { results << "slow " + errorMessage(o); });
  registry->call("read", QJsonObject{{"x", 1}}, context(),
                 [&](AgentToolOutcome o) { results << "read " + errorMessage(o); });
  registry->call("nope", QJsonObject(), context(), [&](AgentToolOutcome o) { results << errorMessage(o); });

  // Gives a wrongly started second call the chance to show itself; without this turn of the loop
  // the next check could pass too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(events, QList<QString>({"slow started"}));
  EXPECT_EQ(results, QList<QString>({"Unknown tool: nope"}));
  EXPECT_EQ(host.editor->label, QStringLiteral("Agent: slow_edit"));

  pendingSlowReply(AgentToolOutcome::success({QJsonObject(), {}}));
  // read may start only after the slow call ends, possibly on a later turn of the loop, so the
  // test waits for its answer with a time limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, test::kHangMilliseconds));
  EXPECT_EQ(events, QList<QString>({"slow started", "read ran"}));
  EXPECT_EQ(results, QList<QString>({"Unknown tool: nope", "slow <success>", "read <success>"}));
  // The read-only tool never touched the label; the slow one set and cleared it.
  EXPECT_EQ(host.editor->labelHistory,
            (QList<std::optional<QString>>{QStringLiteral("Agent: slow_edit"), std::nullopt}));
}

// A read-only call that waits (a frame render) holds back no other read, but an edit waits for it, and the
// reads that came after the edit wait for the edit: calls still start in arrival order and edits never
// interleave with anything.
TEST_F(RegistryFixture, ReadsGoOnWhileAReadWaitsAndEditsStillWaitForEveryEarlierCall) {
  host.editor = std::make_shared<FakeEditor>();
  // Each render parks its reply here, so two can be open at once and be answered one by one.
  QList<AgentToolReply> pendingRenders;
  ListProvider tools(
      {makeTool("render", true,
                [&](const AgentToolContext&, const QJsonValue&, AgentToolReply reply) {
                  events.append("render started");
                  pendingRenders.append(std::move(reply));
                }),
       makeTool("observe", true, AgentTool::synchronous([this](const AgentToolContext&, const QJsonValue&) {
                  events.append("observe ran");
                  return AgentToolOutput{QJsonObject(), {}};
                })),
       makeTool("edit", false, AgentTool::synchronous([this](const AgentToolContext&, const QJsonValue&) {
                  events.append("edit ran");
                  return AgentToolOutput{QJsonObject(), {}};
                }))});
  AgentToolRegistry registry(QList<const AgentToolProvider*>{&tools});
  QList<QString> answered;
  const auto call = [&](const QString& name) {
    registry.call(name, QJsonObject(), context(), [&answered, name](AgentToolOutcome) { answered << name; });
  };
  call("render");
  call("observe");
  call("render");
  call("edit");
  // Reads may overlap, but this one arrived after the edit. If such reads could pass, a steady run
  // of them would hold the edit back.
  call("observe");
  QCoreApplication::processEvents();
  // The first observe runs and answers while a render is open. The edit and the last observe have
  // not started.
  EXPECT_EQ(events, QList<QString>({"render started", "observe ran", "render started"}));
  EXPECT_EQ(answered, QList<QString>({"observe"}));

  ASSERT_EQ(pendingRenders.size(), 2);
  pendingRenders.takeFirst()(AgentToolOutcome::success({QJsonObject(), {}}));
  QCoreApplication::processEvents();
  EXPECT_EQ(events.size(), 3) << "the edit waits for the second render too";
  pendingRenders.takeFirst()(AgentToolOutcome::success({QJsonObject(), {}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.size() == 5; }, test::kHangMilliseconds));
  EXPECT_EQ(events, QList<QString>({"render started", "observe ran", "render started", "edit ran", "observe ran"}));
  EXPECT_EQ(answered, QList<QString>({"observe", "render", "render", "edit", "observe"}));
}

TEST_F(RegistryFixture, ReadOnlyProjectRefusesMutatingToolsOnly) {
  host.editor = std::make_shared<FakeEditor>();
  host.editor->editable = false;
  auto registry = makeRegistry();
  QList<QString> results;
  registry->call("edit", QJsonObject(), context(), [&](AgentToolOutcome o) { results << errorMessage(o); });
  registry->call("read", QJsonObject(), context(), [&](AgentToolOutcome o) { results << errorMessage(o); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, test::kHangMilliseconds));
  // The refusal is made before the handler is reached: in the checks below only read has logged,
  // and no label was ever set.
  EXPECT_EQ(results[0],
            QString::fromUtf8("Gated: This project is read-only: another computer holds its edit lease. Use "
                              "“Take Back Editing” in Vorn Studio to make changes."));
  EXPECT_EQ(results[1], "<success>");
  EXPECT_EQ(events, QList<QString>({"read ran"}));
  EXPECT_TRUE(host.editor->labelHistory.isEmpty());
}

TEST_F(RegistryFixture, LabelIsSetForTheCallAndClearedAfterFailure) {
  host.editor = std::make_shared<FakeEditor>();
  auto registry = makeRegistry();
  QList<QString> results;
  registry->call("edit", QJsonObject(), context(), [&](AgentToolOutcome o) { results << errorMessage(o); });
  registry->call("broken", QJsonObject(), context(), [&](AgentToolOutcome o) { results << errorMessage(o); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, test::kHangMilliseconds));
  EXPECT_EQ(events, QList<QString>({"edit ran", "label Agent: edit"}));
  EXPECT_EQ(results, QList<QString>({"<success>", "disk on fire"}));
  // Each call sets its own label and takes it off again, the failing one too, which makes four
  // entries for two calls. A label left behind would name a call that is over.
  EXPECT_EQ(host.editor->labelHistory, (QList<std::optional<QString>>{QStringLiteral("Agent: edit"), std::nullopt,
                                                                      QStringLiteral("Agent: broken"), std::nullopt}));
  EXPECT_FALSE(host.editor->label);
}

// The label goes back off the editor it was put on, even when another project became active meanwhile.
TEST_F(RegistryFixture, LabelIsClearedOnTheEditorItWasSetOn) {
  // Kept in a local pointer so the editor is still there to inspect after the host moves on to
  // another.
  auto first = std::make_shared<FakeEditor>();
  host.editor = first;
  auto registry = makeRegistry();
  bool done = false;
  registry->call("slow_edit", QJsonObject(), context(), [&](AgentToolOutcome) { done = true; });
  host.editor = std::make_shared<FakeEditor>();
  // The loop has not turned since the call, so slow_edit must have started inside call() itself
  // for this reply to be set. The answer must also arrive before the reply returns, as done is
  // checked at once.
  pendingSlowReply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::busy("x"))));
  EXPECT_TRUE(done);
  EXPECT_FALSE(first->label);
  EXPECT_TRUE(host.editor->labelHistory.isEmpty());
}

TEST_F(RegistryFixture, WithoutAProjectTheHandlerRunsAndReportsItself) {
  auto registry = makeRegistry();
  QString result;
  // A missing project is not refused by the registry: the handler starts, finds no editor and
  // throws, and that error becomes the answer.
  registry->call("edit", QJsonObject(), context(), [&](AgentToolOutcome o) { result = errorMessage(o); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !result.isEmpty(); }, test::kHangMilliseconds));
  EXPECT_EQ(result, "No project is open in the editor.");
  EXPECT_EQ(events, QList<QString>({"edit ran"}));
}

TEST_F(RegistryFixture, ArgumentsThatDoNotFitTheSchemaNeverReachTheHandler) {
  host.editor = std::make_shared<FakeEditor>();
  QList<QJsonValue> received;
  AgentTool seek = makeTool("seek", false, AgentTool::synchronous([&](const AgentToolContext&, const QJsonValue& a) {
                              received.append(a);
                              return AgentToolOutput{QJsonObject(), {}};
                            }));
  seek.inputSchema = objectSchema({{"time", QJsonObject{{"type", "number"}}}}, {});
  ListProvider provider({seek});
  AgentToolRegistry registry({&provider});
  // Runs one call to its end. An empty result means no answer yet, which works because
  // errorMessage gives a non-empty text for these outcomes.
  const auto run = [&](const QJsonValue& arguments) {
    QString result;
    registry.call("seek", arguments, context(), [&](AgentToolOutcome o) { result = errorMessage(o); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !result.isEmpty(); }, test::kHangMilliseconds));
    return result;
  };
  EXPECT_EQ(run(QJsonObject{{"time", 1}, {"zzExtra", 1}}), "Invalid parameters: unexpected argument 'zzExtra'");
  EXPECT_EQ(run(QJsonArray()), "Invalid parameters: arguments must be an object");
  // An explicit null is refused, while Undefined, which stands for arguments that were not sent,
  // is accepted further down.
  EXPECT_EQ(run(QJsonValue(QJsonValue::Null)), "Invalid parameters: arguments must be an object");
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(host.editor->labelHistory.isEmpty()) << "a refused call is no edit";
  EXPECT_EQ(run(QJsonValue(QJsonValue::Undefined)), "<success>");
  EXPECT_EQ(received, QList<QJsonValue>{QJsonObject()}) << "absent arguments reach the handler as an empty object";
}

// The check is the registry's, so no tool can forget it: every real tool refuses a stray key and
// arguments that are not an object before it looks for a project.
// The end of the registry's calls answers every call once, as cancelled: the edit still running (whose own late answer
// is dropped), the calls waiting behind it, and any call that comes afterwards, at once.
TEST_F(RegistryFixture, CancellingAnswersEveryCallNotYetAnsweredAndRefusesLaterOnes) {
  host.editor = std::make_shared<FakeEditor>();
  auto registry = makeRegistry();
  QList<QString> results;
  // The returned callback keeps its own copy of the name, since it is called after record has
  // returned; results is shared by reference.
  const auto record = [&](const QString& name) {
    return [&results, name](AgentToolOutcome o) { results << name + ": " + errorMessage(o); };
  };
  registry->call("slow_edit", QJsonObject(), context(), record("slow_edit"));
  registry->call("read", QJsonObject(), context(), record("read"));
  registry->call("edit", QJsonObject(), context(), record("edit"));
  QCoreApplication::processEvents();
  ASSERT_EQ(events, QList<QString>({"slow started"}));

  // No turn of the loop comes before the check, so all three answers must be given before
  // cancelAll returns, in arrival order.
  registry->cancelAll(QStringLiteral("the program quit"));
  EXPECT_EQ(results, QList<QString>({"slow_edit: Cancelled: the program quit", "read: Cancelled: the program quit",
                                     "edit: Cancelled: the program quit"}));
  // The edit's label went with its call.
  EXPECT_EQ(host.editor->label, std::nullopt);

  // The handler's own answer comes after the call was already answered and must not produce a
  // second one. Three cancelled calls and the later read make 4.
  pendingSlowReply(AgentToolOutcome::success({QJsonObject(), {}}));
  registry->call("read", QJsonObject(), context(), record("later read"));
  QCoreApplication::processEvents();
  EXPECT_EQ(results.size(), 4);
  // value gives an empty string for an index past the end, so a missing answer fails the
  // comparison and does not crash.
  EXPECT_EQ(results.value(3), "later read: Cancelled: the program quit");
  EXPECT_EQ(events, QList<QString>({"slow started"})) << "nothing ran after the end";
}

TEST(AgentToolRegistryTools, EveryToolChecksItsArgumentsAgainstItsSchema) {
  // The host has no project, so a tool that looked for one before its arguments were checked would
  // answer with a different error.
  FakeAgentHost host;
  MetaTools meta;
  ProjectTools project;
  CanvasTools canvas;
  TimelineTools timeline;
  GenerationTools generation;
  TransportTools transport;
  AgentToolRegistry registry({&meta, &project, &canvas, &timeline, &generation, &transport});
  const QList<AgentTool> tools = registry.orderedTools();
  // Without a lower limit, an empty list would skip the loop and pass.
  ASSERT_GT(tools.size(), 40);
  for (const AgentTool& tool : tools) {
    SCOPED_TRACE(tool.name.toStdString());
    // Each tool's schema must be closed, since that is what makes the stray key below an error.
    EXPECT_EQ(tool.inputSchema.toObject().value("additionalProperties"), QJsonValue(false));
    for (const auto& [arguments, expected] :
         {std::pair<QJsonValue, QString>{QJsonObject{{"zzExtra", 1}}, "unexpected argument 'zzExtra'"},
          {QJsonArray(), "arguments must be an object"},
          {QStringLiteral("x"), "arguments must be an object"},
          {5, "arguments must be an object"}}) {
      QString result;
      registry.call(tool.name, arguments, AgentToolContext{&host},
                    [&](AgentToolOutcome o) { result = errorMessage(o); });
      EXPECT_TRUE(QTest::qWaitFor([&] { return !result.isEmpty(); }, test::kHangMilliseconds));
      EXPECT_EQ(result, "Invalid parameters: " + expected);
    }
  }
}

TEST(AgentUsageTopics, HoldsTheFiveTopics) {
  EXPECT_EQ(agentUsageTopics().keys(), QStringList({"boards", "canvas", "generation", "timeline", "workflow"}));
  // The expected text spans a blank line, so both paragraphs must be there, in this order and with
  // the break kept.
  EXPECT_TRUE(agentUsageTopics().value("timeline").contains("export_status.\n\nVoice-over: playhead_set"));
}

}  // namespace
}  // namespace vorn
