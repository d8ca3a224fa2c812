/*
 * Turns values and names typed by users into SQL text. Quoting is delegated to sql::quoted.
 * Numbers are parsed in the C locale first and then in the system locale, and raise HbError when
 * neither accepts them. LIKE patterns get their wildcards escaped, and object names are matched
 * against an identifier pattern.
 */
#include "SqlText.h"

#include "platform/middleware/HbError.h"
#include "platform/middleware/SqlText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace hb {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SqlText", text);
}

} // namespace

QString sqlQuote(const QString& text)
{
    return sql::quoted(text);
}

qint64 sqlInteger(const QString& typed)
{
    const QString t = typed.trimmed();
    bool ok = false;
    // The C-locale parse comes first; the system locale then admits group separators, such as
    // "1,234" in an English locale.
    qint64 v = t.toLongLong(&ok);
    if (!ok)
        v = QLocale().toLongLong(t, &ok);
    if (!ok)
        throw HbError(tr("\"%1\" is not a valid whole number.").arg(typed));
    return v;
}

double sqlNumber(const QString& typed)
{
    const QString t = typed.trimmed();
    bool ok = false;
    // The C locale comes first, so "3.5" reads as 3.5 even where the comma is the decimal mark;
    // the system locale then reads "3,5" there.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    // isfinite also rejects infinity or NaN texts that either locale accepted.
    if (!ok || !std::isfinite(v))
        throw HbError(tr("\"%1\" is not a valid number.").arg(typed));
    return v;
}

QString sqlIntegerText(const QString& typed)
{
    return QString::number(sqlInteger(typed));
}

QString sqlNumberText(const QString& typed)
{
    // The shortest text that reads back as the same value, with a decimal point whatever the locale.
    return QString::number(sqlNumber(typed), 'g', QLocale::FloatingPointShortest);
}

QString sqlLikeLiteral(const QString& text, const QString& prefix, const QString& suffix)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The backslash is escaped as well, so "50%_" becomes "50\%\_" before quoting.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return sqlQuote(prefix + escaped + suffix);
}

bool isSqlObjectName(const QString& name)
{
    // At most one dotted prefix: "owner.view" matches, while "a.b.c" and "1abc" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    return pattern.match(name).hasMatch();
}

QString sqlObjectName(const QString& name)
{
    // The name is checked and returned trimmed, so surrounding blanks never reach the statement.
    const QString t = name.trimmed();
    if (!isSqlObjectName(t))
        throw HbError(tr("Invalid object name: %1").arg(name));
    return t;
}

} // namespace hb
