/*
 * Transforms message text between client and server: one-byte XOR masking, zlib compression with a
 * size cap on inflation, and DES or AES-256 ECB encryption inside a length frame. TextHooks
 * chooses the direction by role. The client sends the encrypted prefix plus XOR-masked text, which
 * the server unmasks and, when prefixed, inflates. The server answers with optional compression,
 * then the configured mode's transform, behind the encrypted prefix; clientDecode undoes these
 * steps in reverse order. configure derives the mode's key from the connection time, application
 * name, version and user name, so it must run before DES or AES traffic.
 */
#include "TextHooks.h"

#include "DateTimeUtil.h"
#include "HbError.h"

#include <QtEndian>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

namespace hb {

namespace hooks {

namespace {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Single DES lives in OpenSSL 3's legacy provider. It is loaded into a library context of its own so that
// the rest of the process keeps the default provider set untouched.
const EVP_CIPHER* desCipher()
{
    static std::once_flag once;
    static EVP_CIPHER* cipher = nullptr;
    // call_once makes the load happen once even across threads; a failed context or fetch leaves
    // cipher null, and ecb then reports the cipher as unavailable on every call.
    std::call_once(once, [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx)
            return;
        OSSL_PROVIDER_load(ctx, "legacy");
        OSSL_PROVIDER_load(ctx, "default");
        cipher = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
        // ctx and cipher live for the whole process.
    });
    return cipher;
}

QByteArray ecb(const EVP_CIPHER* cipher, const QByteArray& data, const QByteArray& key, bool encrypt, int block)
{
    if (!cipher)
        throw HbError(QStringLiteral("The cipher of the message encryption is not available"));
    // The expected key length comes from the cipher itself: 8 bytes for DES-ECB and 32 for
    // AES-256-ECB.
    if (key.size() != EVP_CIPHER_get_key_length(cipher))
        throw HbError(QStringLiteral("Invalid key size for the message encryption"));
    // Padding is turned off below, so the input must already be whole blocks in both directions;
    // encryptFramed zero-pads to guarantee that.
    if (data.size() % block != 0)
        throw HbError(QStringLiteral("Invalid buffer size for decryption"));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // One extra block of room covers what Update plus Final may write; the result is cut back to
    // the bytes actually produced.
    QByteArray out(data.size() + block, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    if (!ctx ||
        EVP_CipherInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                           encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
        throw HbError(QStringLiteral("Message encryption failed"));
    out.truncate(n1 + n2);
    return out;
}

QByteArray firstBytes(const QString& text, int n)
{
    // toLatin1 turns characters outside Latin-1 into '?'; only the first n bytes are kept.
    return text.toLatin1().left(n);
}

} // namespace

// XOR with one byte is its own inverse, so the same call both masks and unmasks.
QByteArray xorBytes(const QByteArray& data, quint8 key)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    const char* s = data.constData();
    char* d = out.data();
    for (qsizetype i = 0; i < data.size(); ++i)
        d[i] = char(quint8(s[i]) ^ key);
    return out;
}

namespace {

QByteArray deflateAt(const QByteArray& data, int level)
{
    // compressBound gives the worst-case output size, so compress2 cannot run out of room; the
    // buffer is trimmed afterwards.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), level) != Z_OK)
        throw HbError(QStringLiteral("Message compression failed"));
    out.truncate(qsizetype(size));
    return out;
}

// The fastest level: the server compresses every result batch, and on row data the default level took
// about twice the CPU for 19 % of the text's size instead of 25 %. Every level inflates the same way.
QByteArray deflateFast(const QByteArray& data)
{
    return deflateAt(data, Z_BEST_SPEED);
}

} // namespace

QByteArray deflate(const QByteArray& data)
{
    return deflateAt(data, Z_DEFAULT_COMPRESSION);
}

// Inflates in 64 KiB chunks and checks the running total against maxSize before each append, so a
// small input cannot expand without limit.
QByteArray inflate(const QByteArray& data, qint64 maxSize)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw HbError(QStringLiteral("Message decompression failed"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = ::inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw HbError(QStringLiteral("Corrupt compressed message"));
        }
        if (out.size() + produced > maxSize) {
            inflateEnd(&zs);
            throw HbError(QStringLiteral("Compressed message too large (over %1 bytes)").arg(maxSize));
        }
        out.append(chunk, produced);
        // If the input is used up with no output and no stream end, the data is cut short; it is
        // refused here instead of calling inflate again.
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw HbError(QStringLiteral("Corrupt compressed message"));
        }
    }
    inflateEnd(&zs);
    return out;
}

QByteArray desEcb(const QByteArray& data, const QByteArray& key8, bool encrypt)
{
    return ecb(desCipher(), data, key8, encrypt, 8);
}

QByteArray aes256Ecb(const QByteArray& data, const QByteArray& key32, bool encrypt)
{
    return ecb(EVP_aes_256_ecb(), data, key32, encrypt, 16);
}

QByteArray encryptFramed(const QByteArray& plain, EncryptionMode mode, const QByteArray& key)
{
    // Example with AES: a 20-byte text is padded with 12 zero bytes to 32, and the frame is a
    // 4-byte little-endian 20 followed by 32 cipher bytes.
    const int block = mode == EncryptionMode::Des ? 8 : 16;
    QByteArray padded = plain;
    if (padded.size() % block)
        padded.append(block - padded.size() % block, '\0');
    QByteArray out(4, Qt::Uninitialized);
    // The length before padding goes first so that decryptFramed can cut the zero padding off.
    qToLittleEndian(quint32(plain.size()), out.data());
    out += mode == EncryptionMode::Des ? desEcb(padded, key, true) : aes256Ecb(padded, key, true);
    return out;
}

QByteArray decryptFramed(const QByteArray& data, EncryptionMode mode, const QByteArray& key, qint64 maxSize)
{
    const int block = mode == EncryptionMode::Des ? 8 : 16;
    // The frame must be the 4-byte length plus whole blocks, and the stated length may not exceed
    // the cipher bytes or maxSize; all of this is checked before decrypting.
    if (data.size() < 4 || (data.size() - 4) % block != 0)
        throw HbError(QStringLiteral("Invalid buffer size for decryption"));
    const quint32 plainLength = qFromLittleEndian<quint32>(data.constData());
    const QByteArray cipher = data.mid(4);
    if (plainLength > quint64(cipher.size()) || plainLength > quint64(maxSize))
        throw HbError(QStringLiteral("Invalid buffer size for decryption"));
    QByteArray plain = mode == EncryptionMode::Des ? desEcb(cipher, key, false) : aes256Ecb(cipher, key, false);
    plain.truncate(plainLength);
    return plain;
}

QString versionStem(const QString& version)
{
    // Drops the last three characters of the version; a version of three characters or fewer gives
    // an empty stem.
    return version.size() > 3 ? version.left(version.size() - 3) : QString();
}

QByteArray deriveDesKey(const QDateTime& connectTime, const QString& appName, const QString& version,
                        const QString& userName)
{
    // The key starts as 8 serial bytes of the connect time. Then the first bytes (up to 8 Latin-1
    // bytes) of the upper-cased app name, the version stem and the upper-cased user name are each
    // XORed in from position 0.
    const auto seed = datetime::serialBytes(connectTime);
    QByteArray key(reinterpret_cast<const char*>(seed.data()), 8);
    for (const QByteArray& part :
         {firstBytes(appName.toUpper(), 8), firstBytes(versionStem(version), 8), firstBytes(userName.toUpper(), 8)})
        for (qsizetype i = 0; i < part.size(); ++i)
            key[i] = char(quint8(key[i]) ^ quint8(part[i]));
    return key;
}

QByteArray deriveAesKey(const QDateTime& connectTime, const QString& appName, const QString& version,
                        const QString& userName)
{
    const QTime t = connectTime.time();
    // The time fields go in reverse order, milliseconds first, each zero-padded: 13:05:09.042
    // gives 042090513.
    const QString stamp = QStringLiteral("%1%2%3%4")
                              .arg(t.msec(), 3, 10, QLatin1Char('0'))
                              .arg(t.second(), 2, 10, QLatin1Char('0'))
                              .arg(t.minute(), 2, 10, QLatin1Char('0'))
                              .arg(t.hour(), 2, 10, QLatin1Char('0'));
    // The text is upper-cased as a whole and cut to 32 Latin-1 bytes; a shorter key is filled with
    // zero bytes up to 32.
    QByteArray key = (stamp + appName + versionStem(version) + userName).toUpper().toLatin1().left(32);
    key.append(32 - key.size(), '\0');
    return key;
}

} // namespace hooks

void TextHooks::setModeValue(int mode)
{
    m_mode = EncryptionMode(mode); // unknown values fall through every switch: text left unchanged
}

void TextHooks::configure(int mode, const QDateTime& connectTime, const QString& appName, const QString& version,
                          const QString& userName)
{
    setModeValue(mode);
    // Only the chosen mode's key is derived; the other key keeps whatever it held before.
    if (mode == int(EncryptionMode::Des))
        m_desKey = hooks::deriveDesKey(connectTime, appName, version, userName);
    else if (mode == int(EncryptionMode::Aes))
        m_aesKey = hooks::deriveAesKey(connectTime, appName, version, userName);
}

QByteArray TextHooks::outgoing(const QByteArray& plain) const
{
    return m_role == Role::Client ? clientEncode(plain) : serverEncode(plain);
}

QByteArray TextHooks::incoming(const QByteArray& wire) const
{
    return m_role == Role::Client ? clientDecode(wire) : serverDecode(wire);
}

QByteArray TextHooks::clientEncode(const QByteArray& plain) const
{
    // The client always masks with XOR alone, whatever the mode, and never compresses.
    return kEncryptedPrefix.toByteArray() + hooks::xorBytes(plain, m_xorKey);
}

QByteArray TextHooks::serverDecode(const QByteArray& wire) const
{
    QByteArray text = wire;
    // Each layer is undone only when its prefix is present, so plain text passes through
    // unchanged.
    if (text.startsWith(kEncryptedPrefix))
        text = hooks::xorBytes(text.mid(kEncryptedPrefix.size()), m_xorKey);
    if (text.startsWith(kCompressedPrefix))
        text = hooks::inflate(text.mid(kCompressedPrefix.size()), m_maxPlainSize);
    return text;
}

QByteArray TextHooks::serverEncode(const QByteArray& plain) const
{
    // Compression runs before encryption, so its prefix ends up inside the encrypted part; the
    // encrypted prefix is added even when the mode leaves the text as is.
    QByteArray text = m_compression ? kCompressedPrefix.toByteArray() + hooks::deflateFast(plain) : plain;
    switch (m_mode) {
    case EncryptionMode::Xor:
        text = hooks::xorBytes(text, m_xorKey);
        break;
    case EncryptionMode::Des:
        text = hooks::encryptFramed(text, m_mode, m_desKey);
        break;
    case EncryptionMode::Aes:
        text = hooks::encryptFramed(text, m_mode, m_aesKey);
        break;
    default:
        break;
    }
    return kEncryptedPrefix.toByteArray() + text;
}

QByteArray TextHooks::clientDecode(const QByteArray& wire) const
{
    QByteArray text = wire;
    // These steps mirror serverEncode in reverse: strip the encrypted prefix and decrypt by mode,
    // then look for the compressed prefix in the result.
    if (text.startsWith(kEncryptedPrefix)) {
        text = text.mid(kEncryptedPrefix.size());
        switch (m_mode) {
        case EncryptionMode::Xor:
            text = hooks::xorBytes(text, m_xorKey);
            break;
        case EncryptionMode::Des:
            text = hooks::decryptFramed(text, m_mode, m_desKey, m_maxPlainSize);
            break;
        case EncryptionMode::Aes:
            text = hooks::decryptFramed(text, m_mode, m_aesKey, m_maxPlainSize);
            break;
        default:
            break;
        }
    }
    if (text.startsWith(kCompressedPrefix))
        text = hooks::inflate(text.mid(kCompressedPrefix.size()), m_maxPlainSize);
    return text;
}

} // namespace hb
