#pragma once

#include <QLoggingCategory>
#include <QString>

#include <concepts>
#include <type_traits>

namespace vorn {

// Log categories of the editor, one per area, all under "studio.vorn.editor".
Q_DECLARE_LOGGING_CATEGORY(logPersistence)
Q_DECLARE_LOGGING_CATEGORY(logRendering)
Q_DECLARE_LOGGING_CATEGORY(logLibrary)
Q_DECLARE_LOGGING_CATEGORY(logMedia)
Q_DECLARE_LOGGING_CATEGORY(logEditor)
Q_DECLARE_LOGGING_CATEGORY(logCanvas)
Q_DECLARE_LOGGING_CATEGORY(logSync)
Q_DECLARE_LOGGING_CATEGORY(logGeneration)
Q_DECLARE_LOGGING_CATEGORY(logAuth)
Q_DECLARE_LOGGING_CATEGORY(logNetwork)
Q_DECLARE_LOGGING_CATEGORY(logRuntime)
Q_DECLARE_LOGGING_CATEGORY(logAgent)

// Writes one error-level line "<message> — <error description>" to the category.
void writeNonFatalLine(const QLoggingCategory& category, const QString& message, const QString& errorDescription);

// The one way non-fatal failures are reported: "<message> — <error description>" at error level. A
// message given as a callable is built only when the category writes error lines, so callers on hot
// paths pay nothing for a silenced category.
template <typename MessageBuilder>
requires std::invocable<MessageBuilder&> && std::convertible_to<std::invoke_result_t<MessageBuilder&>, QString>
void logNonFatal(const QLoggingCategory& category, MessageBuilder&& message, const QString& errorDescription) {
  if (!category.isCriticalEnabled()) return;
  writeNonFatalLine(category, message(), errorDescription);
}

inline void logNonFatal(const QLoggingCategory& category, const QString& message, const QString& errorDescription) {
  if (!category.isCriticalEnabled()) return;
  writeNonFatalLine(category, message, errorDescription);
}

}  // namespace vorn
