/*
 * Translates between JSON-RPC bytes and the server's own types. Incoming bytes pass through
 * decodeJSON into parseRoute, which checks the message step by step and yields a route or a
 * protocol error, without running anything. Outgoing answers are built as JSON objects, wrapped by
 * resultEnvelope or errorEnvelope and encoded by encodeAnswer, which has a fixed fallback body. A
 * failed tool travels as a result marked isError, while protocol errors use the error member.
 */
#include "agent/MCPMessages.h"

#include "agent/AgentToolError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorn {
namespace mcp {

// Built on first use and shared afterwards; initialization of a local static is thread-safe. The
// same text goes into the initialize result and the discovery file. The tool names and the count
// in it are plain text, so they must be kept in step by hand when tools change.
const QString& serverInstructions() {
  static const QString text = QString::fromUtf8(
      R"vorn(Vorn Studio is a desktop video editor you are driving through 67 tools.

Mental model:
- The CANVAS is a spatial workspace of cards (video, image, audio, music, text, sticky notes). Region BOARDS are named rectangles that group cards into scenes/storyboards; a card belongs to every board whose rect contains its center.
- The TIMELINE is the sequence that actually exports: tracks of clips, transitions, and per-clip modifiers.
- The LIBRARY holds reusable assets; import files there, then place them on the canvas or timeline.
- GENERATION (image/video/audio/music) calls the backend and SPENDS THE USER'S CREDITS. Always generation_estimate before generation_start.

Workflow that works:
1. observe first — project state, counts, selection, undo depth.
2. Plan on the canvas: create a board per scene (canvas_create_board), put related cards in it (boardID on creation tools, or canvas_move_cards_to_board).
3. Generate or import media; verify what you made by LOOKING at it: canvas_render_card shows any card, render_frame shows the composed timeline frame exactly as export would. Both return the image inline.
4. Assemble the timeline (library_add_to_timeline, timeline_* tools), verify with render_frame at key times, then export_start.

Chaining shots: a sequence holds continuity when each shot starts on the previous shot's last frame. Either call generation_continue_shot on the finished card, or compose it yourself — canvas_extract_frame, then generation_start with the returned assetID as startFrameAssetID.

Staying tidy (the user shares this canvas):
- Omit x/y when creating cards — auto-placement finds free space and never stacks cards. Give a boardID to keep scene material together. Coordinates you pass are requests: the editor honours them when the spot is free and moves the card clear when it is not, so read back positions instead of assuming them.
- canvas_arrange tidies a board or a set of cards into a grid.
- Every mutation is undoable; when unsure what changed, undo/redo work.

Call the help tool (topics: canvas, boards, timeline, generation, workflow) for details on any area.)vorn");
  return text;
}

// Returns nullopt for anything that is not exactly one JSON value, which keeps a parse failure
// apart from a valid null.
std::optional<QJsonValue> decodeJSON(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error == QJsonParseError::NoError) {
    if (document.isObject()) return QJsonValue(document.object());
    return QJsonValue(document.array());
  }
  // The document reader takes only objects and arrays; a bare scalar is valid JSON all the same, so read
  // it as the single item of an array. Anything that is not exactly one value stays a parse failure.
  const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
  // The size test matters for input that becomes valid only through the added brackets: "5" turns
  // into [5] and yields 5, but "1,2" turns into [1,2] and empty input into [], and both are
  // refused.
  if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1) {
    return std::nullopt;
  }
  return wrapped.array().first();
}

// QJsonDocument holds only objects and arrays, so a scalar is written inside an array and its
// brackets are cut off again: "[5]" becomes "5". This relies on the compact form, which adds no
// white space around the value.
QByteArray encodeJSON(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace mcp

namespace {

// Sent in place of an answer that could not be encoded.
constexpr char kEncodingFailureBody[] =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal encoding failure"}})";

// An empty encoding would leave the client without a reply, so the fixed body stands in. It
// carries a null id, because it is a constant that cannot repeat the request's id.
QByteArray encodeAnswer(const QJsonObject& object) {
  const QByteArray bytes = mcp::encodeJSON(object);
  if (bytes.isEmpty()) return QByteArray(kEncodingFailureBody);
  return bytes;
}

}  // namespace

// The checks run from the outside in: readable JSON, an object, a text method, an id, and then the
// method's own parameters. The first that fails decides the code, so later steps can rely on the
// earlier ones.
MCPRoute parseRoute(const QByteArray& body) {
  const std::optional<QJsonValue> decoded = mcp::decodeJSON(body);
  if (!decoded) return MCPRoute::protocolError(std::nullopt, -32700, QStringLiteral("Parse error"));
  // Arrays end here as well, so a batch of messages is refused as a whole.
  if (!decoded->isObject()) return MCPRoute::protocolError(std::nullopt, -32600, QStringLiteral("Invalid Request"));
  const QJsonObject message = decoded->toObject();
  if (message.isEmpty()) {
    return MCPRoute::protocolError(std::nullopt, -32600, QStringLiteral("Invalid Request: missing 'method'"));
  }
  std::optional<QJsonValue> id;
  // Kept optional so that an absent id stays distinct from a given one. Its type is not checked;
  // replies repeat it as it came.
  if (message.contains(QStringLiteral("id"))) id = message.value(QStringLiteral("id"));
  const QJsonValue methodValue = message.value(QStringLiteral("method"));
  if (!methodValue.isString()) {
    // Comes before the notification test, so a message without a usable method gets an error even
    // when it has no id. {"id":7} is answered with code -32600 and id 7.
    return MCPRoute::protocolError(id, -32600, QStringLiteral("Invalid Request: missing 'method'"));
  }
  const QString method = methodValue.toString();
  // A message without an id is never executed, whatever it asks for.
  if (method.startsWith(QStringLiteral("notifications/")) || !id || id->isNull()) return MCPRoute::notification();
  if (method == QStringLiteral("initialize")) return MCPRoute::initialize(*id);
  if (method == QStringLiteral("tools/list")) {
    // The whole list is one page, so no cursor was ever handed out and any cursor is unknown.
    const QJsonValue cursor = message.value(QStringLiteral("params")).toObject().value(QStringLiteral("cursor"));
    if (!cursor.isUndefined() && !cursor.isNull()) {
      return MCPRoute::protocolError(id, -32602, QStringLiteral("Invalid params: unknown cursor"));
    }
    return MCPRoute::toolsList(*id);
  }
  // Clients ping to check the server is alive; the answer is an empty result.
  if (method == QStringLiteral("ping")) return MCPRoute::ping(*id);
  if (method == QStringLiteral("tools/call")) {
    const QJsonValue params = message.value(QStringLiteral("params"));
    const QJsonValue name = params.toObject().value(QStringLiteral("name"));
    // Only the form of the call is checked here, not whether a tool of that name exists.
    if (!params.isObject() || !name.isString()) {
      return MCPRoute::protocolError(id, -32602, QStringLiteral("Invalid params: missing 'name'"));
    }
    const QJsonObject paramsObject = params.toObject();
    // Absent arguments become an empty object, so a tool without parameters can be called by name
    // alone. A value that is present is passed on whatever its type, even null.
    const QJsonValue arguments = paramsObject.contains(QStringLiteral("arguments"))
                                     ? paramsObject.value(QStringLiteral("arguments"))
                                     : QJsonValue(QJsonObject());
    return MCPRoute::toolCall(*id, name.toString(), arguments);
  }
  return MCPRoute::protocolError(id, -32601, QStringLiteral("Method not found: ") + method);
}

// Every successful reply and every tool result goes out through here, with `result` and never an
// `error` beside it.
QByteArray resultEnvelope(const QJsonValue& id, const QJsonValue& result) {
  return encodeAnswer(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("id"), id},
                                  {QStringLiteral("result"), result}});
}

// A missing id is written as null, as JSON-RPC asks when the request's id could not be determined.
QByteArray errorEnvelope(const std::optional<QJsonValue>& id, int code, const QString& message) {
  return encodeAnswer(QJsonObject{
      {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
      {QStringLiteral("id"), id.value_or(QJsonValue(QJsonValue::Null))},
      {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

// The version of the protocol is this server's own and does not depend on what the client asked
// for, since the route carries only the id. The empty "tools" object is what announces that tools
// are offered.
QByteArray initializeResult(const QJsonValue& id, const QString& version) {
  return resultEnvelope(
      id, QJsonObject{{QStringLiteral("protocolVersion"), QString::fromLatin1(mcp::kProtocolVersion)},
                      {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}},
                      {QStringLiteral("serverInfo"),
                       QJsonObject{{QStringLiteral("name"), QString::fromLatin1(mcp::kServerName)},
                                   {QStringLiteral("version"), version}}},
                      {QStringLiteral("instructions"), mcp::serverInstructions()}});
}

// Keeps the order of the descriptors. No next cursor is included, which tells the client that this
// page is the last.
QByteArray toolsListResult(const QJsonValue& id, const QList<MCPToolDescriptor>& descriptors) {
  QJsonArray tools;
  for (const MCPToolDescriptor& descriptor : descriptors) tools.append(descriptor.jsonValue());
  return resultEnvelope(id, QJsonObject{{QStringLiteral("tools"), tools}});
}

// Makes JSON that is to be embedded as a string inside another JSON value. The "{}" fallback keeps
// that string parseable if encoding yields nothing.
QString compactJSONText(const QJsonValue& value) {
  const QByteArray bytes = mcp::encodeJSON(value);
  if (bytes.isEmpty()) return QStringLiteral("{}");
  return QString::fromUtf8(bytes);
}

// The structured output is sent twice, as text for clients that read only content blocks and as
// structuredContent for those that read it directly. Both come from the same value, so they cannot
// disagree.
QByteArray toolSuccessResult(const QJsonValue& id, const AgentToolOutput& output) {
  QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("text"), compactJSONText(output.structured)}}};
  // Images follow the text block in their given order. Base64 turns 3 bytes into 4 characters, so
  // large images make the reply about a third larger than their data.
  for (const AgentToolImage& image : output.images) {
    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("data"), QString::fromLatin1(image.data.toBase64())},
                               {QStringLiteral("mimeType"), image.mimeType}});
  }
  return resultEnvelope(id, QJsonObject{{QStringLiteral("content"), content},
                                        {QStringLiteral("structuredContent"), output.structured},
                                        {QStringLiteral("isError"), false}});
}

// Code and message are packed as JSON text in the single content block, such as
// {"code":"internal_error","message":"unknown error"}, so a client can still read the code. There
// is no structuredContent on this path.
QByteArray toolErrorResult(const QJsonValue& id, const QString& code, const QString& message) {
  const QString text =
      compactJSONText(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
  return resultEnvelope(id, QJsonObject{{QStringLiteral("content"),
                                         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                {QStringLiteral("text"), text}}}},
                                        {QStringLiteral("isError"), true}});
}

QByteArray toolFailureResult(const QJsonValue& id, const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so an outcome without an error object is
  // answered before the try.
  if (!error) return toolErrorResult(id, QStringLiteral("internal_error"), QStringLiteral("unknown error"));
  try {
    // Rethrowing is the way to find out what type the pointer holds. Handlers are tried in order,
    // so the specific one has to stay first to keep the tool's own code; everything else is
    // reported as internal_error, and the final handler covers types outside std::exception.
    std::rethrow_exception(error);
  } catch (const AgentToolError& e) {
    return toolErrorResult(id, e.code(), e.message());
  } catch (const std::exception& e) {
    return toolErrorResult(id, QStringLiteral("internal_error"), QString::fromUtf8(e.what()));
  } catch (...) {
    return toolErrorResult(id, QStringLiteral("internal_error"), QStringLiteral("unknown error"));
  }
}

}  // namespace vorn
