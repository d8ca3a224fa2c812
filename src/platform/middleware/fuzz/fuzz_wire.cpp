// Feeds arbitrary bytes through what a peer controls: frame splitting, the incoming hook in every mode
// (XOR, DES, AES, zlib), message decoding and result-row validation. Only HbError may come out.
#include "../HbError.h"
#include "../ResultSet.h"
#include "../TextHooks.h"
#include "../WireProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 5;
    const int columns = data[1] % 8;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    hb::TextHooks client(hb::TextHooks::Role::Client), server(hb::TextHooks::Role::Server);
    client.setModeValue(mode);
    client.setDesKey(QByteArray("01234567"));
    client.setAesKey(QByteArray("0123456789abcdef0123456789abcdef"));
    client.setMaxPlainSize(1 << 20);
    server.setMaxPlainSize(1 << 20);

    hb::wire::FrameReader reader(1 << 20);
    hb::RowStore store;
    store.reset(columns);
    try {
        reader.push(input);
        while (reader.hasFrame()) {
            const QByteArray frame = reader.takeFrame();
            for (hb::TextHooks* hooks : {&client, &server}) {
                try {
                    const hb::wire::Message m = hb::wire::decode(hooks->incoming(frame));
                    if (const auto* rows = std::get_if<hb::wire::ResultRows>(&m)) {
                        store.appendBatch(rows->data, rows->rowCount);
                        for (int r = 0; r < store.rowCount(); ++r)
                            for (int c = 0; c < columns; ++c)
                                (void)store.cell(r, c);
                    }
                    (void)hb::wire::encode(m);
                } catch (const hb::HbError&) {
                }
            }
        }
    } catch (const hb::HbError&) {
    }
    // The raw input as one payload and as a row block as well.
    try {
        (void)hb::wire::decode(input);
    } catch (const hb::HbError&) {
    }
    try {
        hb::RowStore s;
        s.reset(columns);
        s.appendBatch(input.toByteArray(), quint32(size % 64));
    } catch (const hb::HbError&) {
    }
    return 0;
}
