#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

namespace vorn::test {

// What can stand where one of the application's own files should be, none of it a file the application wrote: a
// named pipe (whose open waits for a writer that never comes), a link to a device that reads on without end, a
// regular file larger than `bound` (sparse: it takes no room on disk), and a folder.
enum class PlantedFile { namedPipe, endlessDevice, oversized, folder };
inline constexpr std::array<PlantedFile, 4> kAllPlantedFiles = {PlantedFile::namedPipe, PlantedFile::endlessDevice,
                                                                PlantedFile::oversized, PlantedFile::folder};

// "a named pipe" and the like, for a test's trace.
const char* plantedFileName(PlantedFile planted);
// Puts `planted` at `path` (where nothing may stand yet); false when it cannot.
bool plantFile(PlantedFile planted, const QString& path, qint64 bound = 0);

}  // namespace vorn::test
