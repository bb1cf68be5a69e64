// libFuzzer target: a byte stream as lockette-proxy and Lockette's socket server read it, in pieces of sizes the
// input chooses. Every frame is cut, parsed, and answered the way the relay answers a bad one; nothing may crash,
// hang or read outside the buffer.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLOCKETTE_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_browserframes && build-fuzz/tests/fuzz/fuzz_browserframes -max_total_time=60
#include "browser/browsersocket.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace browser;
    if (size == 0)
        return 0;
    // The first byte sets how the stream arrives: in pieces of 1 to 256 bytes.
    const std::size_t piece = std::size_t(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;
    FrameReader reader;
    QByteArray payload;
    while (left > 0) {
        const std::size_t now = left < piece ? left : piece;
        reader.append(QByteArrayView(bytes, qsizetype(now)));
        bytes += now;
        left -= now;
        for (;;) {
            const FrameReader::Status status = reader.next(payload);
            if (status == FrameReader::Status::NeedMore)
                break;
            if (status == FrameReader::Status::TooLarge)
                return 0;
            if (payload.size() > MaxFrameBytes)
                std::abort();
            const std::optional<QJsonObject> message = parseMessage(payload);
            const QByteArray answer =
                frame(errorAnswer(message.value_or(QJsonObject{}), ErrorEmptyMessage, QStringLiteral("bad")));
            // An answer is always one whole frame of a JSON object.
            FrameReader check;
            check.append(answer);
            QByteArray inner;
            if (check.next(inner) != FrameReader::Status::Frame || !parseMessage(inner))
                std::abort();
        }
    }
    return 0;
}
