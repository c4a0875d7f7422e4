/*
 * Builds the error that agent tools throw and maps its kind to a fixed code and a readable
 * message. The static makers in the header go through the constructor, which renders the message
 * once for what().
 */
#include "agent/AgentToolError.h"

namespace vorn {

AgentToolError::AgentToolError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {
  // Runs after m_kind and m_text are set, since message() reads both. Storing the result lets the
  // noexcept what() return a pointer that lives as long as the error.
  m_what = message().toStdString();
}

QString AgentToolError::code() const {
  switch (m_kind) {
    case Kind::notFound:
      return QStringLiteral("not_found");
    case Kind::invalidParams:
      return QStringLiteral("invalid_params");
    case Kind::gated:
      return QStringLiteral("gated");
    case Kind::busy:
      return QStringLiteral("busy");
    case Kind::toolNotFound:
      return QStringLiteral("tool_not_found");
    case Kind::internalError:
      return QStringLiteral("internal_error");
    case Kind::noProjectOpen:
      return QStringLiteral("no_project_open");
    case Kind::cancelled:
      return QStringLiteral("cancelled");
    case Kind::storage:
      return QStringLiteral("storage_error");
  }
  // Reached only if m_kind holds no listed value; each listed kind returns inside the switch.
  return QStringLiteral("internal_error");
}

QString AgentToolError::message() const {
  switch (m_kind) {
    case Kind::notFound:
      return QStringLiteral("Not found: ") + m_text;
    case Kind::invalidParams:
      return QStringLiteral("Invalid parameters: ") + m_text;
    case Kind::gated:
      return QStringLiteral("Gated: ") + m_text;
    case Kind::busy:
      return QStringLiteral("Busy: ") + m_text;
    case Kind::toolNotFound:
      return QStringLiteral("Unknown tool: ") + m_text;
    case Kind::internalError:
      return QStringLiteral("Internal error: ") + m_text;
    case Kind::noProjectOpen:
      return QStringLiteral("No project is open in the editor.");
    case Kind::cancelled:
      return QStringLiteral("Cancelled: ") + m_text;
    case Kind::storage:
      return m_text;
  }
  return m_text;
}

AgentToolError AgentToolError::appendingDetail(const QString& detail) const {
  if (m_kind == Kind::noProjectOpen) return *this;
  // Goes through the constructor so that what() is rebuilt with the longer text: busy("a") with
  // the detail "b" reads "Busy: a — b".
  return AgentToolError(m_kind, m_text + QStringLiteral(" — ") + detail);
}

}  // namespace vorn
