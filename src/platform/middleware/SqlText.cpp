/*
 * Scans SQL text by hand for :name parameters, skipping string literals, double-quoted
 * identifiers, line comments and block comments so that a colon inside them is never taken.
 * findParams is the single scanner. paramNames and substituteMacros build on the positions it
 * returns, and quoted makes literal text that the scanner steps over.
 */
#include "SqlText.h"

namespace hb::sql {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

QList<ParamRef> findParams(const QString& sql)
{
    QList<ParamRef> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Inside a literal, two apostrophes are an escaped one and do not end it; an unterminated
        // literal runs to the end of the text.
        if (c == u'\'') { // literal, '' inside
            ++i;
            while (i < n) {
                if (sql[i] == u'\'') {
                    if (i + 1 < n && sql[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing apostrophe, or to n + 1 when the literal is unterminated,
            // which still ends the outer loop.
            ++i;
        } else if (c == u'"') {
            const qsizetype end = sql.indexOf(u'"', i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment ends after its newline, or at the end of the text when there is none.
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u':') {
            // A second colon (a cast) or an equals sign is skipped as a pair, so ::text yields no
            // parameter named text.
            if (i + 1 < n && (sql[i + 1] == u':' || sql[i + 1] == u'=')) {
                i += 2;
            } else if (i + 1 < n && isNameStart(sql[i + 1])) {
                qsizetype j = i + 2;
                while (j < n && isNameChar(sql[j]))
                    ++j;
                out.append({sql.mid(i + 1, j - i - 1), i, j - i});
                i = j;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return out;
}

QStringList paramNames(const QString& sql)
{
    QStringList names;
    // The linear search keeps the first spelling of a name, so a later :ID after :id is dropped.
    for (const ParamRef& p : findParams(sql)) {
        bool seen = false;
        for (const QString& n : names)
            seen = seen || n.compare(p.name, Qt::CaseInsensitive) == 0;
        if (!seen)
            names.append(p.name);
    }
    return names;
}

QString substituteMacros(const QString& sql, const QHash<QString, QString>& upperNameToText)
{
    // With no macros the input comes back unchanged, without scanning.
    if (upperNameToText.isEmpty())
        return sql;
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and the replacement for each matched name; unmatched
    // parameters stay as written, and inserted text is not rescanned.
    for (const ParamRef& p : findParams(sql)) {
        const auto it = upperNameToText.constFind(p.name.toUpper());
        if (it == upperNameToText.constEnd())
            continue;
        out += QStringView(sql).mid(last, p.start - last);
        out += *it;
        last = p.start + p.length;
    }
    out += QStringView(sql).mid(last);
    return out;
}

QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace hb::sql
