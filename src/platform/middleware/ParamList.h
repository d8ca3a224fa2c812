// Ordered, optionally named list of typed values: the payload of coded parameter lists,
// bind values of statements and the out values of procedure calls.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class QIODevice;

namespace hb {

// Value kinds a parameter can hold; the numbers are the wire tags (see docs/wire-protocol.md).
enum class ParamType : quint8
{
    Null = 0,
    String = 1,
    Integer = 2,
    Boolean = 3,
    Float = 4,
    DateTime = 5,
    Binary = 6
};

// One item: an optional name and one typed value. Reads convert between kinds where that is meaningful
// and raise HbError where it is not ("abc" as integer).
class ParamItem
{
public:
    ParamItem() = default;
    ParamItem(const QString& name, ParamType type, const QVariant& value);

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    ParamType type() const { return m_type; }
    bool isNull() const { return m_type == ParamType::Null; }

    QString asString() const;
    qint64 asInteger() const;
    bool asBoolean() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;            // the binary stream; strings as UTF-8
    void readStream(QIODevice& out) const; // writes the binary value into a device

    void setNull() { set(ParamType::Null, {}); }
    void setString(const QString& v) { set(ParamType::String, v); }
    void setInteger(qint64 v) { set(ParamType::Integer, v); }
    void setBoolean(bool v) { set(ParamType::Boolean, v); }
    void setFloat(double v) { set(ParamType::Float, v); }
    void setDateTime(const QDateTime& v);
    void setBytes(const QByteArray& v) { set(ParamType::Binary, v); }
    void fillStream(QIODevice& in); // reads the device to its end into a binary value

    const QVariant& rawValue() const { return m_value; }
    bool operator==(const ParamItem& o) const
    {
        return m_name == o.m_name && m_type == o.m_type && m_value == o.m_value;
    }

private:
    void set(ParamType t, const QVariant& v)
    {
        m_type = t;
        m_value = v;
    }
    QString m_name;
    ParamType m_type = ParamType::Null;
    QVariant m_value;
};

// The list itself: value semantics (copying copies the items). Names compare case-insensitively.
class ParamList
{
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    void clear() { m_items.clear(); }

    ParamItem& add(const QString& name = {}); // a new Null item
    ParamItem& addString(const QString& name, const QString& v);
    ParamItem& addInteger(const QString& name, qint64 v);
    ParamItem& addBoolean(const QString& name, bool v);
    ParamItem& addFloat(const QString& name, double v);
    ParamItem& addDateTime(const QString& name, const QDateTime& v);
    ParamItem& addBytes(const QString& name, const QByteArray& v);
    void append(const ParamItem& item) { m_items.append(item); }

    ParamItem& item(int index); // raises HbError when out of range
    const ParamItem& item(int index) const;
    ParamItem& operator[](int index) { return item(index); }
    const ParamItem& operator[](int index) const { return item(index); }

    ParamItem* findParam(const QString& name); // nullptr when absent
    const ParamItem* findParam(const QString& name) const;
    const ParamItem& paramByName(const QString& name) const; // raises HbError when absent
    ParamItem& paramByName(const QString& name);
    int indexOf(const QString& name) const;

    void copyFrom(const ParamList& other) { m_items = other.m_items; }

    const QList<ParamItem>& items() const { return m_items; }
    bool operator==(const ParamList& o) const { return m_items == o.m_items; }

private:
    QList<ParamItem> m_items;
};

} // namespace hb
