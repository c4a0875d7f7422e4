#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vorn {

// The content type an input file is uploaded with. The bytes decide first, since a project file's name may lie (a
// PNG saved as .jpg); the name's extension is the fallback. Pure.

// PNG, JPEG, GIF (six-byte "GIF87a"/"GIF89a") and WebP by their leading bytes; none for anything else.
std::optional<QString> mimeTypeSniffing(QByteArrayView bytes);
// By the lower-cased extension of `path`; "application/octet-stream" for one that is not known.
QString mimeTypeForPathExtension(const QString& path);
// The extension a stored output of this type gets (lower case); none for a type not in the table.
std::optional<QString> fileExtensionForMimeType(const QString& mime);
// The sniffed type, else the extension's.
QString mimeTypeOfFile(QByteArrayView bytes, const QString& path);

}  // namespace vorn
