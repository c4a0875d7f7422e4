#pragma once

#include "backend/APIClient.h"
#include "generation/records/GenerationFileRecords.h"
#include "platform/network/URLSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace vorn {

// The small requests of the generation roads that carry no logic of their own. The three back-end calls go through
// the client's JSON wrappers (bearer token, one renewal on 401, error mapping) and throw what they throw; the ids
// come from the back end and go into the path as one encoded segment each. Main thread.

// POST "/v1/jobs/<id>/cancel" with {}; the answer is not read.
QCoro::Task<void> cancelJob(APIClient client, QString jobID);
// POST "/v1/files/<id>/finalize" with {}.
QCoro::Task<FileMetadataResponse> finalizeFile(APIClient client, QString fileID);
// GET "/v1/files/<id>/download-url".
QCoro::Task<FileDownloadURLResponse> fileDownloadURL(APIClient client, QString fileID);

// PUTs `data` to a presigned address with "Content-Type" and "Content-Length" and no "Authorization" (the address
// carries its own), a 60 s time-out and no retry. Throws VornError: `network` for a transport failure or an answer
// that is not HTTP, `http` with the status and no body for a status outside 200–299 (the body is never read).
QCoro::Task<void> uploadToPresignedURL(QUrl url, QString contentType, QByteArray data,
                                       URLSession session = URLSession::shared());

// The lower-case hexadecimal SHA-256 of `bytes` (64 characters).
QString sha256Hex(QByteArrayView bytes);

}  // namespace vorn
