/*
 * Defines the log categories and writes the error lines that logNonFatal() lets through. The text
 * is written with noquote(), since QDebug would otherwise put a QString in quotes and escape it.
 */
#include "platform/Logging.h"

namespace vorn {

// Each name must match its declaration in the header; the string is what Qt's logging filter rules
// select by.
Q_LOGGING_CATEGORY(logPersistence, "studio.vorn.editor.persistence")
Q_LOGGING_CATEGORY(logRendering, "studio.vorn.editor.rendering")
Q_LOGGING_CATEGORY(logLibrary, "studio.vorn.editor.library")
Q_LOGGING_CATEGORY(logMedia, "studio.vorn.editor.media")
Q_LOGGING_CATEGORY(logEditor, "studio.vorn.editor.editor")
Q_LOGGING_CATEGORY(logCanvas, "studio.vorn.editor.canvas")
Q_LOGGING_CATEGORY(logSync, "studio.vorn.editor.sync")
Q_LOGGING_CATEGORY(logGeneration, "studio.vorn.editor.generation")
Q_LOGGING_CATEGORY(logAuth, "studio.vorn.editor.auth")
Q_LOGGING_CATEGORY(logNetwork, "studio.vorn.editor.network")
Q_LOGGING_CATEGORY(logRuntime, "studio.vorn.editor.runtime")
Q_LOGGING_CATEGORY(logAgent, "studio.vorn.editor.agent")

void writeNonFatalLine(const QLoggingCategory& category, const QString& message, const QString& errorDescription) {
  // Qt's critical level is the error level of the log.
  qCCritical(category).noquote() << message + QStringLiteral(" — ") + errorDescription;
}

}  // namespace vorn
