/*
 * Serializes middleware messages to and from a little-endian binary layout, and frames them for
 * the byte stream. encode writes a kind byte and then the fields of the variant's alternative
 * through a Writer. decode reads them back in the same order through a Reader that bounds-checks
 * every read and raises HbError (via corrupt) on truncation, out-of-range values or trailing
 * bytes. Parameter lists share writeItem/readItem in both directions. frame prefixes a payload
 * with its 4-byte length; FrameReader collects pushed bytes, checks each header against its cap
 * and hands out whole payloads.
 */
#include "WireProtocol.h"

#include "DateTimeUtil.h"
#include "HbError.h"

#include <QtEndian>
#include <cstring>

namespace hb::wire {

namespace {

// Every decode failure goes through here, so the peer's bad input always surfaces as the same
// HbError message shape; being noreturn lets need() and the switches omit a return after it.
[[noreturn]] void corrupt(const char* what)
{
    throw HbError(QStringLiteral("Corrupt message from the peer: %1").arg(QLatin1String(what)));
}

// Appends to a QByteArray owned by the caller and held by reference, so a Writer must not outlive
// that array. Integers are written little-endian whatever the host order.
class Writer
{
public:
    explicit Writer(QByteArray& out) : m_out(out) {}
    void u8(quint8 v) { m_out.append(char(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    template <typename T> void le(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        m_out.append(buf, sizeof(T));
    }
    void u32(quint32 v) { le(v); }
    void i32(qint32 v) { le(v); }
    void i16(qint16 v) { le(v); }
    void i64(qint64 v) { le(v); }
    // The double's bit pattern is copied into a quint64 and written as such, so NaN, infinities
    // and signed zero come back bit for bit.
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        le(bits);
    }
    // A u32 length prefix then the raw bytes; an empty array is written as four zero bytes and
    // nothing else.
    void bytes(QByteArrayView b)
    {
        u32(quint32(b.size()));
        m_out.append(b.data(), b.size());
    }
    void string(const QString& s) { bytes(s.toUtf8()); }

private:
    QByteArray& m_out;
};

// Reads from a view it does not own, so the payload must stay alive while the views returned by
// bytesView are used. The position only moves after need() has confirmed enough bytes remain.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}
    qsizetype remaining() const { return m_data.size() - m_pos; }
    // A negative n is rejected along with a short buffer, so callers may pass converted sizes
    // without checking them first.
    void need(qsizetype n) const
    {
        if (n < 0 || remaining() < n)
            corrupt("truncated");
    }
    quint8 u8()
    {
        need(1);
        return quint8(m_data[m_pos++]);
    }
    bool boolean()
    {
        const quint8 v = u8();
        // Only 0 and 1 are accepted, so each boolean has exactly one encoding.
        if (v > 1)
            corrupt("bad boolean");
        return v == 1;
    }
    template <typename T> T le()
    {
        need(sizeof(T));
        const T v = qFromLittleEndian<T>(m_data.data() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    quint32 u32() { return le<quint32>(); }
    qint32 i32() { return le<qint32>(); }
    qint16 i16() { return le<qint16>(); }
    qint64 i64() { return le<qint64>(); }
    double f64()
    {
        const quint64 bits = le<quint64>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The returned view points into the payload; bytes() and string() copy it out.
    QByteArrayView bytesView()
    {
        const quint32 n = u32();
        need(qsizetype(n));
        const QByteArrayView v = m_data.sliced(m_pos, n);
        m_pos += n;
        return v;
    }
    QByteArray bytes() { return bytesView().toByteArray(); }
    QString string() { return QString::fromUtf8(bytesView()); }
    // A count of items each at least minSize bytes long: bounded by what is left.
    quint32 count(qsizetype minSize)
    {
        const quint32 n = u32();
        if (qsizetype(n) > remaining() / minSize)
            corrupt("bad count");
        return n;
    }
    // Called after a whole message or list has been read, so that a payload with extra bytes is
    // refused rather than silently cut.
    void end() const
    {
        if (remaining() != 0)
            corrupt("trailing bytes");
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Name, type byte, then a value laid out by type; a Null item writes no value. A date-time travels
// as the 64-bit count from datetime::toNaiveMs.
void writeItem(Writer& w, const ParamItem& item)
{
    w.string(item.name());
    w.u8(quint8(item.type()));
    switch (item.type()) {
    case ParamType::Null:
        break;
    case ParamType::String:
        w.string(item.rawValue().toString());
        break;
    case ParamType::Integer:
        w.i64(item.rawValue().toLongLong());
        break;
    case ParamType::Boolean:
        w.boolean(item.rawValue().toBool());
        break;
    case ParamType::Float:
        w.f64(item.rawValue().toDouble());
        break;
    case ParamType::DateTime:
        w.i64(datetime::toNaiveMs(item.rawValue().toDateTime()));
        break;
    case ParamType::Binary:
        w.bytes(item.rawValue().toByteArray());
        break;
    }
}

ParamItem readItem(Reader& r)
{
    ParamItem item;
    item.setName(r.string());
    // The raw byte is cast before the switch; any value that matches no listed type reaches the
    // default case.
    switch (ParamType(r.u8())) {
    case ParamType::Null:
        break;
    case ParamType::String:
        item.setString(r.string());
        break;
    case ParamType::Integer:
        item.setInteger(r.i64());
        break;
    case ParamType::Boolean:
        item.setBoolean(r.boolean());
        break;
    case ParamType::Float:
        item.setFloat(r.f64());
        break;
    case ParamType::DateTime: {
        const qint64 ms = r.i64();
        // year 1 .. 9999
        if (ms < -62135596800000LL || ms > 253402300799999LL)
            corrupt("date-time out of range");
        // The range check above runs first, so fromNaiveMs only ever sees values inside it.
        item.setDateTime(datetime::fromNaiveMs(ms));
        break;
    }
    case ParamType::Binary:
        item.setBytes(r.bytes());
        break;
    default:
        corrupt("unknown value type");
    }
    return item;
}

void writeList(Writer& w, const ParamList& list)
{
    // The count is read back through count(5). 5 is the smallest item: a 4-byte empty-name length
    // plus the type byte of a Null.
    w.u32(quint32(list.count()));
    for (const ParamItem& i : list.items())
        writeItem(w, i);
}

ParamList readList(Reader& r)
{
    ParamList list;
    const quint32 n = r.count(5);
    for (quint32 i = 0; i < n; ++i)
        list.append(readItem(r));
    return list;
}

} // namespace

// Maps the active alternative to its Kind at compile time; any alternative not listed above maps
// to Kind::Error.
Kind kindOf(const Message& m)
{
    return std::visit(
        [](const auto& v) -> Kind {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Login>)
                return Kind::Login;
            else if constexpr (std::is_same_v<T, LoginReply>)
                return Kind::LoginReply;
            else if constexpr (std::is_same_v<T, CodedMessage>)
                return Kind::CodedMessage;
            else if constexpr (std::is_same_v<T, CodedParamList>)
                return Kind::CodedParamList;
            else if constexpr (std::is_same_v<T, Broadcast>)
                return Kind::Broadcast;
            else if constexpr (std::is_same_v<T, OpenQuery>)
                return Kind::OpenQuery;
            else if constexpr (std::is_same_v<T, ResultHeader>)
                return Kind::ResultHeader;
            else if constexpr (std::is_same_v<T, ResultRows>)
                return Kind::ResultRows;
            else if constexpr (std::is_same_v<T, ResultEnd>)
                return Kind::ResultEnd;
            else if constexpr (std::is_same_v<T, Execute>)
                return Kind::Execute;
            else if constexpr (std::is_same_v<T, ExecuteDone>)
                return Kind::ExecuteDone;
            else if constexpr (std::is_same_v<T, CallProc>)
                return Kind::CallProc;
            else if constexpr (std::is_same_v<T, ProcResult>)
                return Kind::ProcResult;
            else
                return Kind::Error;
        },
        m);
}

QString kindName(Kind kind)
{
    // Looked up by int(kind), so the array order must follow the numeric values of Kind; 0 and
    // anything past the end give "?".
    static const char* const names[] = {"?",         "Login",       "LoginReply",   "CodedMessage", "CodedParamList",
                                        "Broadcast", "OpenQuery",   "ResultHeader", "ResultRows",   "ResultEnd",
                                        "Execute",   "ExecuteDone", "CallProc",     "ProcResult",   "Error"};
    const int k = int(kind);
    return QLatin1String(k > 0 && k < int(std::size(names)) ? names[k] : "?");
}

QByteArray encode(const Message& m)
{
    QByteArray out;
    Writer w(out);
    // decode switches on this first byte, so the fields written below must keep exactly the order
    // decode reads them in.
    w.u8(quint8(kindOf(m)));
    std::visit(
        [&w](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Login>) {
                w.u32(v.protocolVersion);
                w.string(v.appName);
                w.string(v.version);
                w.string(v.userName);
                w.string(v.password);
                writeList(w, v.clientInfo);
            } else if constexpr (std::is_same_v<T, LoginReply>) {
                w.boolean(v.verified);
                w.string(v.message);
            } else if constexpr (std::is_same_v<T, CodedMessage>) {
                w.i32(v.number);
                w.string(v.text);
            } else if constexpr (std::is_same_v<T, CodedParamList>) {
                w.i32(v.number);
                w.u32(v.requestId);
                w.boolean(v.isReply);
                writeList(w, v.params);
            } else if constexpr (std::is_same_v<T, Broadcast>) {
                w.string(v.text);
            } else if constexpr (std::is_same_v<T, OpenQuery> || std::is_same_v<T, Execute>) {
                w.u32(v.requestId);
                w.string(v.sql);
                writeList(w, v.binds);
            } else if constexpr (std::is_same_v<T, ResultHeader>) {
                w.u32(v.requestId);
                // decode bounds this count with count(11): a 4-byte name length, a type byte, a
                // 4-byte size and a 2-byte scale.
                w.u32(quint32(v.columns.size()));
                for (const ColumnInfo& c : v.columns) {
                    w.string(c.name);
                    w.u8(quint8(c.type));
                    w.i32(c.size);
                    w.i16(c.scale);
                }
                w.i64(v.expectedRows);
                w.i64(v.expectedBytes);
            } else if constexpr (std::is_same_v<T, ResultRows>) {
                w.u32(v.requestId);
                w.u32(v.rowCount);
                w.bytes(v.data);
            } else if constexpr (std::is_same_v<T, ResultEnd>) {
                w.u32(v.requestId);
                w.i64(v.rowCount);
            } else if constexpr (std::is_same_v<T, ExecuteDone>) {
                w.u32(v.requestId);
                w.i64(v.rowsAffected);
            } else if constexpr (std::is_same_v<T, CallProc>) {
                w.u32(v.requestId);
                w.string(v.procName);
                // decode bounds this count with count(6): one direction byte plus the smallest
                // item of 5 bytes.
                w.u32(quint32(v.params.size()));
                for (const ProcParam& p : v.params) {
                    w.u8(quint8(p.direction));
                    writeItem(w, p.item);
                }
            } else if constexpr (std::is_same_v<T, ProcResult>) {
                w.u32(v.requestId);
                writeList(w, v.outValues);
            } else if constexpr (std::is_same_v<T, Error>) {
                w.u32(v.requestId);
                w.i32(v.code);
                w.string(v.message);
                w.string(v.sqlState);
            }
        },
        m);
    return out;
}

Message decode(QByteArrayView payload)
{
    Reader r(payload);
    // An empty payload fails here as "truncated" before any kind is chosen.
    const auto kind = Kind(r.u8());
    Message m;
    switch (kind) {
    case Kind::Login: {
        Login v;
        v.protocolVersion = r.u32();
        v.appName = r.string();
        v.version = r.string();
        v.userName = r.string();
        v.password = r.string();
        v.clientInfo = readList(r);
        m = std::move(v);
        break;
    }
    case Kind::LoginReply: {
        LoginReply v;
        v.verified = r.boolean();
        v.message = r.string();
        m = std::move(v);
        break;
    }
    case Kind::CodedMessage: {
        CodedMessage v;
        v.number = r.i32();
        v.text = r.string();
        m = std::move(v);
        break;
    }
    case Kind::CodedParamList: {
        CodedParamList v;
        v.number = r.i32();
        v.requestId = r.u32();
        v.isReply = r.boolean();
        v.params = readList(r);
        m = std::move(v);
        break;
    }
    case Kind::Broadcast:
        m = Broadcast{r.string()};
        break;
    case Kind::OpenQuery: {
        OpenQuery v;
        v.requestId = r.u32();
        v.sql = r.string();
        v.binds = readList(r);
        m = std::move(v);
        break;
    }
    case Kind::Execute: {
        Execute v;
        v.requestId = r.u32();
        v.sql = r.string();
        v.binds = readList(r);
        m = std::move(v);
        break;
    }
    case Kind::ResultHeader: {
        ResultHeader v;
        v.requestId = r.u32();
        const quint32 n = r.count(11);
        for (quint32 i = 0; i < n; ++i) {
            ColumnInfo c;
            c.name = r.string();
            const quint8 t = r.u8();
            // Only type bytes from FieldType::String through FieldType::Binary inclusive are
            // accepted.
            if (t < quint8(FieldType::String) || t > quint8(FieldType::Binary))
                corrupt("unknown column type");
            c.type = FieldType(t);
            c.size = r.i32();
            c.scale = r.i16();
            v.columns.append(c);
        }
        v.expectedRows = r.i64();
        v.expectedBytes = r.i64();
        m = std::move(v);
        break;
    }
    case Kind::ResultRows: {
        ResultRows v;
        v.requestId = r.u32();
        v.rowCount = r.u32();
        v.data = r.bytes();
        m = std::move(v);
        break;
    }
    case Kind::ResultEnd: {
        ResultEnd v;
        v.requestId = r.u32();
        v.rowCount = r.i64();
        m = v;
        break;
    }
    case Kind::ExecuteDone: {
        ExecuteDone v;
        v.requestId = r.u32();
        v.rowsAffected = r.i64();
        m = v;
        break;
    }
    case Kind::CallProc: {
        CallProc v;
        v.requestId = r.u32();
        v.procName = r.string();
        const quint32 n = r.count(6);
        for (quint32 i = 0; i < n; ++i) {
            ProcParam p;
            const quint8 d = r.u8();
            // Only direction bytes 1 to 3 are accepted before the cast to ParamDirection.
            if (d < 1 || d > 3)
                corrupt("bad parameter direction");
            p.direction = ParamDirection(d);
            p.item = readItem(r);
            v.params.append(p);
        }
        m = std::move(v);
        break;
    }
    case Kind::ProcResult: {
        ProcResult v;
        v.requestId = r.u32();
        v.outValues = readList(r);
        m = std::move(v);
        break;
    }
    case Kind::Error: {
        Error v;
        v.requestId = r.u32();
        v.code = r.i32();
        v.message = r.string();
        v.sqlState = r.string();
        m = std::move(v);
        break;
    }
    default:
        corrupt("unknown message kind");
    }
    // A message whose fields decode fully but leaves bytes over is still refused.
    r.end();
    return m;
}

// Appends to out without clearing it, so a caller can place the list after other data.
void writeParamList(QByteArray& out, const ParamList& list)
{
    Writer w(out);
    writeList(w, list);
}

// The whole of data must be exactly one list; trailing bytes raise HbError through end().
ParamList readParamList(QByteArrayView data)
{
    Reader r(data);
    ParamList l = readList(r);
    r.end();
    return l;
}

// A 4-byte little-endian length and then the payload. The size is cast to quint32, which
// WireConnection::send checks against UINT32_MAX before framing.
QByteArray frame(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

void FrameReader::push(QByteArrayView bytes)
{
    // The consumed prefix is dropped only once it is at least half the buffer, which keeps the
    // cost of remove() spread out; e.g. with 100 bytes buffered and m_pos at 60, those 60 bytes go
    // before the append.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
    // Checking straight after the append rejects an oversized frame as soon as its 4-byte header
    // arrives, before any of its body is buffered.
    checkHeader();
}

void FrameReader::checkHeader()
{
    // Only the header at the current read offset is checked; with fewer than 4 bytes after it
    // there is nothing to check yet.
    if (m_buffer.size() - m_pos >= 4) {
        const quint32 n = qFromLittleEndian<quint32>(m_buffer.constData() + m_pos);
        if (qint64(n) > m_max)
            throw HbError(QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(n).arg(m_max));
    }
}

qint64 FrameReader::pendingFrameSize() const
{
    // -1 until the header is complete. readAvailable compares the result with a progress
    // threshold, so a missing header never reports progress for a non-negative threshold.
    if (m_buffer.size() - m_pos < 4)
        return -1;
    return qFromLittleEndian<quint32>(m_buffer.constData() + m_pos);
}

qint64 FrameReader::pendingBytes() const
{
    // Counts everything after the current header, including any later frames already buffered; it
    // is zero while the header is still incomplete.
    return qMax<qint64>(0, m_buffer.size() - m_pos - 4);
}

bool FrameReader::hasFrame() const
{
    const qint64 n = pendingFrameSize();
    // e.g. a header of 10 with 14 bytes buffered past m_pos (4 header plus 10 body) means the
    // frame is complete.
    return n >= 0 && m_buffer.size() - m_pos - 4 >= n;
}

QByteArray FrameReader::takeFrame()
{
    // An empty array also stands for "no frame", so callers test hasFrame() first, as
    // dispatchPending does.
    if (!hasFrame())
        return {};
    const qint64 n = pendingFrameSize();
    QByteArray payload = m_buffer.mid(m_pos + 4, n);
    m_pos += 4 + n;
    // When every byte has been consumed, the buffer is released at once instead of waiting for the
    // next push to compact it.
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return payload;
}

} // namespace hb::wire
