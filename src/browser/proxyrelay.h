#pragma once

// What lockette-proxy does: relays frames between the browser (its standard input and output) and the running
// Lockette's socket. Frames from the browser that are empty or not a JSON object are answered with an error and
// not passed on; a length above 1 MB from either side breaks the stream, is answered with an error and ends the
// relay. When Lockette does not answer at the socket, the first request is answered with the extension's "not
// connected" error and the relay ends.

#include <QString>

namespace browser {

inline constexpr int ProxyExitOk = 0;
inline constexpr int ProxyExitBroken = 1;

// Runs until the browser or Lockette closes its side; answers the exit status.
int runProxy(int browserInput, int browserOutput, const QString& socket);

} // namespace browser
