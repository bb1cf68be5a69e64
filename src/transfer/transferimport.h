#pragma once

// Import of an export file: tells the layout by the file's header when asked to, and reads it into records.
//
// `auto` looks at the first thing in the file after a UTF-8 byte order mark and blanks: a JSON object is this
// program's export when its "format" is "lockette-export", else a Bitwarden export when it has "items" (or says
// "encrypted"); CSV is told by its header row, names compared without regard to case and surrounding blanks:
// the KeePassXC layouts (2.7 and 2.6), the Bitwarden ones (with and without "reprompt"), Chrome's (with and
// without "note"), Firefox's, and this program's own header in any column order (with or without the columns
// later versions added: TOTP, IDENTITY, CREATED, CHANGED).

#include "transfer/transferrecord.h"

#include <QByteArray>
#include <QIODevice>

namespace transfer {

// The layout of the file; throws TransferError when it is none of those read here.
Format detectFormat(const QByteArray& data, const KindLayouts& kinds);

// Reads the file in the given layout (Auto: the detected one). Throws TransferError with a text for the user
// when the file is malformed or not in that layout.
ImportResult readImport(const QByteArray& data, const KindLayouts& kinds, Format format = Format::Auto);

// A file longer than the most the caller reads.
class FileTooLarge : public TransferError
{
public:
    FileTooLarge() : TransferError(QStringLiteral("The file is too large.")) {}
};

// The same, read from `file` (open for reading, able to seek) as a stream: each record goes to `take` as soon as
// it is read, and the answer lists no records. A CSV file is read twice, first only to check it is sound CSV,
// and neither it nor its records are held (a computer of this program's CSV export is, until the end of the
// file). A JSON file is held as text, and the elements of its one long list (Bitwarden's "items", this
// program's "records") are parsed and go out one at a time; a file laid out otherwise is parsed whole.
// Reading more than `maxBytes` (when not negative) throws FileTooLarge. What `take` throws ends the reading
// and is thrown on.
ImportResult readImport(QIODevice& file, const KindLayouts& kinds, Format format, const RecordSink& take,
                        qint64 maxBytes = -1);

} // namespace transfer
