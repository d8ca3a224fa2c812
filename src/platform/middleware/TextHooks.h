// The text hooks every message passes on its way through the socket, and the key material of the
// encryption agreement (coded list 4001).
//
// Client -> server: every byte XORed with the one-byte key, prefixed "__ENCRYPTED" (whatever the mode).
// Server -> client: optionally "__COMPRESSED" + zlib stream, then by mode 1 XOR / 2 DES-ECB / 3 AES-256-ECB
// (modes 2 and 3: 4-byte little-endian plain length + whole zero-padded cipher blocks), prefixed "__ENCRYPTED".
// Both directions of both ends are here, so that the server can speak the same format.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace hb {

// Default of the one-byte XOR key; client and server settings both default to this one constant.
inline constexpr quint8 kDefaultXorKey = 0xA7;
// Name of the setting that holds the XOR key (a number 0..255) in the client's and the server's settings.
inline constexpr const char* kXorKeySettingName = "Middleware/XorKey";

inline constexpr QByteArrayView kEncryptedPrefix = "__ENCRYPTED";
inline constexpr QByteArrayView kCompressedPrefix = "__COMPRESSED";

enum class EncryptionMode : int
{
    None = 0,
    Xor = 1,
    Des = 2,
    Aes = 3
};

// Per-connection hook state. Errors (bad cipher length, corrupt or too large zlib stream) raise HbError.
class TextHooks
{
public:
    enum class Role
    {
        Client,
        Server
    };
    explicit TextHooks(Role role = Role::Client) : m_role(role) {}

    Role role() const { return m_role; }
    quint8 xorKey() const { return m_xorKey; }
    void setXorKey(quint8 key) { m_xorKey = key; }
    EncryptionMode mode() const { return m_mode; }
    void setMode(EncryptionMode mode) { m_mode = mode; }
    int modeValue() const { return int(m_mode); }
    void setModeValue(int mode); // values outside 0..3 behave like 0 (text left unchanged)
    bool compression() const { return m_compression; }
    void setCompression(bool on) { m_compression = on; }  // server: compress outgoing messages
    const QByteArray& desKey() const { return m_desKey; } // 8 bytes
    void setDesKey(const QByteArray& key) { m_desKey = key; }
    const QByteArray& aesKey() const { return m_aesKey; } // 32 bytes
    void setAesKey(const QByteArray& key) { m_aesKey = key; }
    qint64 maxPlainSize() const { return m_maxPlainSize; }
    void setMaxPlainSize(qint64 bytes) { m_maxPlainSize = bytes; } // cap of decrypted / inflated text

    // Builds the key of the given mode from the agreement values (see the free functions below).
    void configure(int mode, const QDateTime& connectTime, const QString& appName, const QString& version,
                   const QString& userName);

    // What this end sends and what it receives, by role.
    QByteArray outgoing(const QByteArray& plain) const;
    QByteArray incoming(const QByteArray& wire) const;

    // The four directions, usable on their own (tests, fuzzing, tools).
    QByteArray clientEncode(const QByteArray& plain) const; // XOR + prefix
    QByteArray serverDecode(const QByteArray& wire) const;  // prefix off + XOR
    QByteArray serverEncode(const QByteArray& plain) const; // compress? + cipher by mode + prefix
    QByteArray clientDecode(const QByteArray& wire) const;  // prefix off + decipher by mode + inflate

private:
    Role m_role;
    quint8 m_xorKey = kDefaultXorKey;
    EncryptionMode m_mode = EncryptionMode::None;
    bool m_compression = false;
    QByteArray m_desKey;
    QByteArray m_aesKey;
    qint64 m_maxPlainSize = 256 * 1024 * 1024;
};

namespace hooks {

QByteArray xorBytes(const QByteArray& data, quint8 key);

// zlib stream; inflate raises HbError on a corrupt stream or when the result would exceed maxSize.
QByteArray deflate(const QByteArray& data);
QByteArray inflate(const QByteArray& data, qint64 maxSize);

// Raw ECB over whole blocks, no padding (data length must be a multiple of the block size).
QByteArray desEcb(const QByteArray& data, const QByteArray& key8, bool encrypt);
QByteArray aes256Ecb(const QByteArray& data, const QByteArray& key32, bool encrypt);

// Framed form of modes 2 and 3: 4-byte LE plain length + zero-padded whole blocks.
// decryptFramed raises "Invalid buffer size for decryption" on a bad cipher length.
QByteArray encryptFramed(const QByteArray& plain, EncryptionMode mode, const QByteArray& key);
QByteArray decryptFramed(const QByteArray& data, EncryptionMode mode, const QByteArray& key, qint64 maxSize);

// Version text without its last three characters ("9.60.0.123" -> "9.60.0.").
QString versionStem(const QString& version);

// DES key: the serial bytes of connectTime, XORed in turn with the first (up to) 8 characters of
// the upper-cased application name, the version stem and the upper-cased user name.
QByteArray deriveDesKey(const QDateTime& connectTime, const QString& appName, const QString& version,
                        const QString& userName);
// AES key: connectTime as "zzzssnnhh" + application name + version stem + user name, upper-cased,
// first 32 bytes, padded with zero bytes.
QByteArray deriveAesKey(const QDateTime& connectTime, const QString& appName, const QString& version,
                        const QString& userName);

} // namespace hooks
} // namespace hb
