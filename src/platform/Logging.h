#pragma once

#include <QLoggingCategory>
#include <QString>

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

// The one way non-fatal failures are reported: "<message> — <error description>".
void logNonFatal(const QLoggingCategory& category, const QString& message, const QString& errorDescription);

}  // namespace vorn
