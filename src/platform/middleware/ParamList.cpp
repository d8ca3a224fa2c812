/*
 * Keeps named, typed parameter values and converts each one on demand. A ParamItem stores a
 * ParamType tag next to a QVariant. Its as... readers switch on that tag and either convert the
 * value or raise HbError naming the parameter, its type and the requested one. Numbers and
 * date-times convert through the 1899-12-30 serial, and text through the middleware masks.
 * ParamList keeps items in insertion order, creates each as null before setting its value, and
 * finds them by name ignoring case.
 */
#include "ParamList.h"

#include "DateTimeUtil.h"
#include "HbError.h"

#include <QIODevice>
#include <cmath>

namespace hb {

namespace {

QString typeName(ParamType t)
{
    switch (t) {
    case ParamType::Null:
        return QStringLiteral("null");
    case ParamType::String:
        return QStringLiteral("string");
    case ParamType::Integer:
        return QStringLiteral("integer");
    case ParamType::Boolean:
        return QStringLiteral("boolean");
    case ParamType::Float:
        return QStringLiteral("float");
    case ParamType::DateTime:
        return QStringLiteral("date-time");
    case ParamType::Binary:
        return QStringLiteral("binary");
    }
    return QStringLiteral("unknown");
}

[[noreturn]] void conversionError(const ParamItem& item, const char* target)
{
    throw HbError(QStringLiteral("Parameter '%1' (%2) cannot be read as %3")
                      .arg(item.name(), typeName(item.type()), QString::fromLatin1(target)));
}

std::optional<double> parseNumber(const QString& text)
{
    // Blank text reads as 0. Text that does not parse, or parses to infinity or NaN, gives
    // nullopt.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

ParamItem::ParamItem(const QString& name, ParamType type, const QVariant& value)
    : m_name(name), m_type(type), m_value(value)
{
}

QString ParamItem::asString() const
{
    switch (m_type) {
    case ParamType::Null:
        return {};
    case ParamType::String:
        return m_value.toString();
    case ParamType::Integer:
        return QString::number(m_value.toLongLong());
    case ParamType::Boolean:
        return m_value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ParamType::Float:
        // Floats print with up to 15 significant digits: 0.1 prints as 0.1 and 1e20 as 1e+20.
        return QString::number(m_value.toDouble(), 'g', 15);
    case ParamType::DateTime: {
        const QDateTime dt = m_value.toDateTime();
        // A date-time at exactly midnight prints as a date only, '13-Dec-2026'; any other time
        // appends ' HH:NN:SS'.
        return dt.time() == QTime(0, 0) ? datetime::formatDateMask(dt.date()) : datetime::formatDateTimeMask(dt);
    }
    case ParamType::Binary:
        return QString::fromUtf8(m_value.toByteArray());
    }
    return {};
}

qint64 ParamItem::asInteger() const
{
    switch (m_type) {
    case ParamType::Null:
        return 0;
    case ParamType::Integer:
        return m_value.toLongLong();
    case ParamType::Boolean:
        return m_value.toBool() ? 1 : 0;
    case ParamType::Float:
        return std::llround(m_value.toDouble());
    case ParamType::String: {
        bool ok = false;
        // Integer text is taken exactly. Otherwise a decimal within qint64 range is rounded half
        // away from zero, so '12.5' gives 13; anything else raises.
        const qint64 v = m_value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return v;
        if (auto d = parseNumber(m_value.toString()); d && std::fabs(*d) < 9.2e18)
            return std::llround(*d);
        conversionError(*this, "integer");
    }
    case ParamType::DateTime:
        // A date-time reads as whole serial days, rounded down: 1900-01-01 12:00 is serial 2.5 and
        // reads as 2.
        return qint64(std::floor(datetime::toSerial(m_value.toDateTime())));
    case ParamType::Binary:
        break;
    }
    conversionError(*this, "integer");
}

bool ParamItem::asBoolean() const
{
    switch (m_type) {
    case ParamType::Null:
        return false;
    case ParamType::Boolean:
        return m_value.toBool();
    case ParamType::Integer:
        return m_value.toLongLong() != 0;
    case ParamType::Float:
        return m_value.toDouble() != 0.0;
    case ParamType::String: {
        const QString t = m_value.toString().trimmed().toLower();
        // Words compare after trimming and lower-casing. '-1' counts as true and blank text as
        // false. DateTime and Binary parameters raise.
        if (t == u"true" || t == u"t" || t == u"yes" || t == u"y" || t == u"1" || t == u"-1")
            return true;
        if (t == u"false" || t == u"f" || t == u"no" || t == u"n" || t == u"0" || t.isEmpty())
            return false;
        conversionError(*this, "boolean");
    }
    default:
        break;
    }
    conversionError(*this, "boolean");
}

double ParamItem::asFloat() const
{
    switch (m_type) {
    case ParamType::Null:
        return 0.0;
    case ParamType::Float:
        return m_value.toDouble();
    case ParamType::Integer:
        return double(m_value.toLongLong());
    case ParamType::Boolean:
        return m_value.toBool() ? 1.0 : 0.0;
    case ParamType::String:
        if (auto d = parseNumber(m_value.toString()))
            return *d;
        conversionError(*this, "float");
    case ParamType::DateTime:
        // A date-time reads as its serial, so 1899-12-31 06:00 gives 1.25.
        return datetime::toSerial(m_value.toDateTime());
    case ParamType::Binary:
        break;
    }
    conversionError(*this, "float");
}

QDateTime ParamItem::asDateTime() const
{
    switch (m_type) {
    case ParamType::Null:
        return {};
    case ParamType::DateTime:
        return m_value.toDateTime();
    case ParamType::Float:
        // Numbers read as serial days from 1899-12-30, so 1.5 is 1899-12-31 12:00.
        return datetime::fromSerial(m_value.toDouble());
    case ParamType::Integer:
        return datetime::fromSerial(double(m_value.toLongLong()));
    case ParamType::String: {
        const QString t = m_value.toString().trimmed();
        // Blank text gives an invalid date-time rather than an error.
        if (t.isEmpty())
            return {};
        if (auto dt = datetime::parseMask(t))
            return *dt;
        conversionError(*this, "date-time");
    }
    default:
        break;
    }
    conversionError(*this, "date-time");
}

QByteArray ParamItem::asBytes() const
{
    if (m_type == ParamType::Binary)
        return m_value.toByteArray();
    if (m_type == ParamType::Null)
        return {};
    // Other types go through asString and then UTF-8, so an Integer 42 yields the two bytes '4'
    // and '2'.
    return asString().toUtf8();
}

void ParamItem::readStream(QIODevice& out) const
{
    const QByteArray bytes = asBytes();
    // A short write raises with the device's error text.
    if (out.write(bytes) != bytes.size())
        throw HbError(QStringLiteral("Cannot write parameter '%1' to the stream: %2").arg(m_name, out.errorString()));
}

void ParamItem::fillStream(QIODevice& in)
{
    setBytes(in.readAll());
}

void ParamItem::setDateTime(const QDateTime& v)
{
    if (!v.isValid())
        setNull();
    else
        set(ParamType::DateTime, datetime::fromNaiveMs(datetime::toNaiveMs(v)));
}

ParamItem& ParamList::add(const QString& name)
{
    // Items start as Null, and the add... helpers set the value afterwards. Names are not checked
    // for duplicates. The returned reference points into the QList, so a later append can move the
    // item.
    m_items.append(ParamItem(name, ParamType::Null, {}));
    return m_items.last();
}

ParamItem& ParamList::addString(const QString& name, const QString& v)
{
    auto& i = add(name);
    i.setString(v);
    return i;
}

ParamItem& ParamList::addInteger(const QString& name, qint64 v)
{
    auto& i = add(name);
    i.setInteger(v);
    return i;
}

ParamItem& ParamList::addBoolean(const QString& name, bool v)
{
    auto& i = add(name);
    i.setBoolean(v);
    return i;
}

ParamItem& ParamList::addFloat(const QString& name, double v)
{
    auto& i = add(name);
    i.setFloat(v);
    return i;
}

ParamItem& ParamList::addDateTime(const QString& name, const QDateTime& v)
{
    auto& i = add(name);
    i.setDateTime(v);
    return i;
}

ParamItem& ParamList::addBytes(const QString& name, const QByteArray& v)
{
    auto& i = add(name);
    i.setBytes(v);
    return i;
}

ParamItem& ParamList::item(int index)
{
    if (index < 0 || index >= m_items.size())
        throw HbError(QStringLiteral("Parameter list index %1 out of range (%2 items)").arg(index).arg(m_items.size()));
    return m_items[index];
}

const ParamItem& ParamList::item(int index) const
{
    // The const overload reuses the non-const range check.
    return const_cast<ParamList*>(this)->item(index);
}

int ParamList::indexOf(const QString& name) const
{
    // The search is linear and ignores case; among duplicate names, the first one added wins.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ParamItem* ParamList::findParam(const QString& name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

const ParamItem* ParamList::findParam(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

ParamItem& ParamList::paramByName(const QString& name)
{
    if (auto* p = findParam(name))
        return *p;
    // findParam returns nullptr for a missing name, while paramByName raises instead.
    throw HbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

const ParamItem& ParamList::paramByName(const QString& name) const
{
    return const_cast<ParamList*>(this)->paramByName(name);
}

} // namespace hb
