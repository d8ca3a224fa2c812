// Message kinds of the middleware wire protocol and their binary encoding (docs/wire-protocol.md).
// Pure functions, no I/O: WireConnection puts the encoded messages into frames on a socket.
#pragma once

#include "ParamList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <variant>

namespace hb::wire {

inline constexpr quint32 kProtocolVersion = 1;

enum class Kind : quint8
{
    Login = 1,
    LoginReply = 2,
    CodedMessage = 3,
    CodedParamList = 4,
    Broadcast = 5,
    OpenQuery = 6,
    ResultHeader = 7,
    ResultRows = 8,
    ResultEnd = 9,
    Execute = 10,
    ExecuteDone = 11,
    CallProc = 12,
    ProcResult = 13,
    Error = 14,
};

// Column type tags of a result; cells are text in the database's text form (see ResultSet.h).
enum class FieldType : quint8
{
    String = 1,
    Integer = 2,
    Float = 3,
    DateTime = 4,
    Boolean = 5,
    Binary = 6
};

struct ColumnInfo
{
    QString name; // as the client should see it (unquoted identifiers upper-case)
    FieldType type = FieldType::String;
    qint32 size = -1;  // display width hint (character length), -1 unknown
    qint16 scale = -1; // numeric scale, -1 unknown
    bool operator==(const ColumnInfo&) const = default;
};

enum class ParamDirection : quint8
{
    In = 1,
    Out = 2,
    InOut = 3
};

struct ProcParam
{
    ParamItem item; // name + value (the value of an Out parameter is ignored by the server)
    ParamDirection direction = ParamDirection::In;
    bool operator==(const ProcParam&) const = default;
};

// Client -> server, first message of a connection. Nothing else is accepted before a verified reply.
struct Login
{
    quint32 protocolVersion = kProtocolVersion;
    QString appName;
    QString version;
    QString userName; // "domain\user"
    QString password;
    ParamList clientInfo;
    bool operator==(const Login&) const = default;
};

struct LoginReply
{
    bool verified = false;
    QString message;
    bool operator==(const LoginReply&) const = default;
};

// Both ways.
struct CodedMessage
{
    qint32 number = 0;
    QString text;
    bool operator==(const CodedMessage&) const = default;
};

// Both ways. requestId 0: nobody waits. A reply carries the request's id and isReply = true.
struct CodedParamList
{
    qint32 number = 0;
    quint32 requestId = 0;
    bool isReply = false;
    ParamList params;
    bool operator==(const CodedParamList&) const = default;
};

struct Broadcast
{
    QString text;
    bool operator==(const Broadcast&) const = default;
};

// Client -> server: a query (SQL text with macros already substituted) and its named bind values
// (names without the colon). Answer: ResultHeader, ResultRows*, ResultEnd - or Error.
struct OpenQuery
{
    quint32 requestId = 0;
    QString sql;
    ParamList binds;
    bool operator==(const OpenQuery&) const = default;
};

struct ResultHeader
{
    quint32 requestId = 0;
    QList<ColumnInfo> columns;
    qint64 expectedRows = -1;  // -1 unknown
    qint64 expectedBytes = -1; // sum of the cell text lengths of all rows, -1 unknown (read progress)
    bool operator==(const ResultHeader&) const = default;
};

// One batch of rows, encoded by RowBatchEncoder: per cell varint(length + 1), 0 = NULL, then the bytes.
struct ResultRows
{
    quint32 requestId = 0;
    quint32 rowCount = 0;
    QByteArray data;
    bool operator==(const ResultRows&) const = default;
};

struct ResultEnd
{
    quint32 requestId = 0;
    qint64 rowCount = 0;
    bool operator==(const ResultEnd&) const = default;
};

// Client -> server: a statement without rows, also a "begin ... end;" block. Answer: ExecuteDone or Error.
struct Execute
{
    quint32 requestId = 0;
    QString sql;
    ParamList binds;
    bool operator==(const Execute&) const = default;
};

struct ExecuteDone
{
    quint32 requestId = 0;
    qint64 rowsAffected = -1;
    bool operator==(const ExecuteDone&) const = default;
};

// Client -> server: a stored procedure ("PROC", "OWNER.PROC", "OWNER.PKG.PROC") with named parameters.
// Answer: ProcResult with the Out and InOut values by name, or Error.
struct CallProc
{
    quint32 requestId = 0;
    QString procName;
    QList<ProcParam> params;
    bool operator==(const CallProc&) const = default;
};

struct ProcResult
{
    quint32 requestId = 0;
    ParamList outValues;
    bool operator==(const ProcResult&) const = default;
};

// Server -> client: a failed request (requestId) or a connection-level refusal (requestId 0).
// message is the database's own text where the database failed.
struct Error
{
    quint32 requestId = 0;
    qint32 code = 0;
    QString message;
    QString sqlState;
    bool operator==(const Error&) const = default;
};

using Message = std::variant<Login, LoginReply, CodedMessage, CodedParamList, Broadcast, OpenQuery, ResultHeader,
                             ResultRows, ResultEnd, Execute, ExecuteDone, CallProc, ProcResult, Error>;

Kind kindOf(const Message& m);
QString kindName(Kind kind);

// Message <-> payload bytes (before the text hooks). decode raises HbError on an unknown kind,
// a truncated or inconsistent payload, or trailing bytes.
QByteArray encode(const Message& m);
Message decode(QByteArrayView payload);

// Parameter lists on their own (also used inside CodedParamList, OpenQuery, ...).
void writeParamList(QByteArray& out, const ParamList& list);
ParamList readParamList(QByteArrayView data); // whole buffer must be one list

// Frames: 4-byte little-endian payload length, then the payload (the hooked message text).
inline constexpr qint64 kDefaultMaxFrameSize = 64 * 1024 * 1024;
QByteArray frame(const QByteArray& payload);

// Incremental frame splitter for a byte stream. push() raises HbError on an oversized frame;
// after an error the reader stays failed.
class FrameReader
{
public:
    explicit FrameReader(qint64 maxFrameSize = kDefaultMaxFrameSize) : m_max(maxFrameSize) {}
    void setMaxFrameSize(qint64 bytes) { m_max = bytes; }
    qint64 maxFrameSize() const { return m_max; }

    void push(QByteArrayView bytes);
    bool hasFrame() const;
    QByteArray takeFrame();          // next complete payload; empty QByteArray() when none
    qint64 pendingFrameSize() const; // length of the frame being received, -1 when no header yet
    qint64 pendingBytes() const;     // bytes of that frame received so far
    bool isMidFrame() const { return m_buffer.size() > m_pos; }

private:
    void checkHeader();
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_max;
};

} // namespace hb::wire
