#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vorn {

// The one error type of agent tools. Handlers throw it; the MCP layer turns its code and message into
// a tool result the agent reads. Any other exception a handler lets through is reported as
// "internal_error" with its what() text.
class AgentToolError : public std::exception {
 public:
  enum class Kind {
    notFound,
    invalidParams,
    gated,
    busy,
    toolNotFound,
    internalError,
    noProjectOpen,
    cancelled,
    storage,
  };

  static AgentToolError notFound(const QString& text) { return {Kind::notFound, text}; }
  static AgentToolError invalidParams(const QString& text) { return {Kind::invalidParams, text}; }
  static AgentToolError gated(const QString& text) { return {Kind::gated, text}; }
  static AgentToolError busy(const QString& text) { return {Kind::busy, text}; }
  static AgentToolError toolNotFound(const QString& name) { return {Kind::toolNotFound, name}; }
  static AgentToolError internalError(const QString& text) { return {Kind::internalError, text}; }
  static AgentToolError noProjectOpen() { return {Kind::noProjectOpen, QString()}; }
  // The work the call started was stopped before it finished (the application quitting); `text` says why.
  static AgentToolError cancelled(const QString& text) { return {Kind::cancelled, text}; }
  // The work failed for a condition of the disk the person can mend (full, read-only, a folder that takes no
  // writes), not a fault of the system: trying again helps once they have. `text` is a whole sentence in their
  // words, and the message as it is.
  static AgentToolError storage(const QString& text) { return {Kind::storage, text}; }

  Kind kind() const { return m_kind; }
  // The case's own text (the tool name for toolNotFound; empty for noProjectOpen).
  const QString& text() const { return m_text; }

  // "not_found", "invalid_params", ...: what the agent sees as the error code.
  QString code() const;
  // The case's prefix followed by its text, e.g. "Invalid parameters: missing string 'id'".
  QString message() const;
  // The same case with " — " and the detail appended to its text; noProjectOpen stays unchanged.
  AgentToolError appendingDetail(const QString& detail) const;

  const char* what() const noexcept override { return m_what.c_str(); }

  friend bool operator==(const AgentToolError& a, const AgentToolError& b) {
    return a.m_kind == b.m_kind && a.m_text == b.m_text;
  }

 private:
  AgentToolError(Kind kind, QString text);

  Kind m_kind;
  QString m_text;
  std::string m_what;
};

}  // namespace vorn
