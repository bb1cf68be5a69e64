#pragma once

// Import of an export file: tells the layout by the file's header when asked to, and reads it into records.
//
// `auto` looks at the first thing in the file after a UTF-8 byte order mark and blanks: a JSON object is this
// program's export when its "format" is "lockette-export", else a Bitwarden export when it has "items" (or says
// "encrypted"); CSV is told by its header row, names compared without regard to case and surrounding blanks:
// the KeePassXC layouts (2.7 and 2.6), the Bitwarden ones (with and without "reprompt"), Chrome's (with and
// without "note"), Firefox's, and this program's own header in any column order.

#include "transfer/transferrecord.h"

#include <QByteArray>

namespace transfer {

// The layout of the file; throws TransferError when it is none of those read here.
Format detectFormat(const QByteArray& data, const KindLayouts& kinds);

// Reads the file in the given layout (Auto: the detected one). Throws TransferError with a text for the user
// when the file is malformed or not in that layout.
ImportResult readImport(const QByteArray& data, const KindLayouts& kinds, Format format = Format::Auto);

} // namespace transfer
