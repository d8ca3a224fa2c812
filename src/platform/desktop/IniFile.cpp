/*
 * Parses an INI file into a preamble and an ordered list of sections. Each section keeps its
 * header line and raw body lines, and save writes them back with the line ending, encoding and
 * byte order mark found at load. Key lines are not stored as pairs: splitKeyLine recognises them
 * on each lookup. Lookups walk sections and lines in file order with case-insensitive names, so
 * the first match wins. Edits replace, insert or drop single lines, so lines nobody touched come
 * back as read.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace hb::desktop {

namespace {

// Callers pass only lines that isHeaderLine accepted, so the first and last characters are the
// brackets; "[ Main ]" gives " Main " with its inner spaces kept.
QString headerName(const QString& line)
{
    const QString t = line.trimmed();
    return t.mid(1, t.size() - 2);
}

// Expects a trimmed line; only a leading ';' or '#' counts, so "key=1 ; note" is a key line whose
// value keeps "; note".
bool isComment(const QString& trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

} // namespace

// A failed load is ignored here; the path is still stored, so a later save creates the file.
IniFile::IniFile(const QString& path)
{
    load(path);
}

bool IniFile::isHeaderLine(const QString& line)
{
    const QString t = line.trimmed();
    // The size check keeps a lone "[" from passing both tests; "[]" is a header with an empty
    // name.
    return t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']');
}

bool IniFile::load(const QString& path)
{
    // All state is reset before opening, so a failed load leaves an empty INI with the new path
    // and the platform's default line ending.
    m_path = path;
    m_preamble.clear();
    m_sections.clear();
    m_latin1 = false;
    m_bom = false;
#ifdef Q_OS_WIN
    m_eol = QStringLiteral("\r\n");
#else
    m_eol = QStringLiteral("\n");
#endif
    m_finalEol = true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        bytes.remove(0, 3);
    }
    // Any invalid UTF-8 sequence makes the file count as Latin-1. Latin-1 maps every byte to a
    // character, so nothing is lost, and save re-encodes the same way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        m_latin1 = true;
        text = QString::fromLatin1(bytes);
    }
    // One CRLF anywhere makes CRLF the ending for the whole file; an empty file keeps the platform
    // default.
    if (text.contains(QLatin1String("\r\n")))
        m_eol = QStringLiteral("\r\n");
    else if (!text.isEmpty())
        m_eol = QStringLiteral("\n");
    m_finalEol = text.isEmpty() || text.endsWith(u'\n');
    parse(text);
    return true;
}

void IniFile::parse(const QString& text)
{
    // "a\nb\n" splits into "a", "b", "". The empty last item comes only from the final newline, so
    // it is dropped here and save adds the newline back.
    QStringList lines = text.split(u'\n');
    if (m_finalEol && !lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    Section* current = nullptr;
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Each header starts a new section even when its name repeats, so duplicate sections
        // survive a save.
        if (isHeaderLine(line)) {
            m_sections.append(Section{headerName(line), line, {}});
            // The pointer stays valid because m_sections grows only at the next header, which
            // resets it.
            current = &m_sections.last();
        } else if (current) {
            current->lines.append(line);
        } else {
            m_preamble.append(line);
        }
    }
}

bool IniFile::save() const
{
    if (m_path.isEmpty())
        return false;
    QStringList all = m_preamble;
    for (const Section& s : m_sections) {
        all.append(s.header);
        all.append(s.lines);
    }
    // Joining puts m_eol only between lines; the final one is added back when the loaded file had
    // it. An empty INI writes zero bytes.
    QString text = all.join(m_eol);
    if (m_finalEol && !all.isEmpty())
        text += m_eol;
    QByteArray bytes = m_latin1 ? text.toLatin1() : text.toUtf8();
    if (m_bom && !m_latin1)
        bytes.prepend("\xEF\xBB\xBF");
    // QSaveFile replaces the target only on commit, so a failed or short write leaves the old file
    // as it was.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

bool IniFile::saveAs(const QString& path)
{
    m_path = path;
    return save();
}

const IniFile::Section* IniFile::findSection(const QString& section) const
{
    for (const Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& section)
{
    return const_cast<Section*>(std::as_const(*this).findSection(section));
}

IniFile::Section& IniFile::ensureSection(const QString& section)
{
    if (Section* s = findSection(section))
        return *s;
    // Keep one blank line between the previous section and the new one.
    QStringList& before = m_sections.isEmpty() ? m_preamble : m_sections.last().lines;
    const bool hasContent = !m_preamble.isEmpty() || !m_sections.isEmpty();
    // With body "x=1" in the last section, a blank line is appended to that body before the new
    // header. A body ending in a blank line gets none, and a completely empty INI gets none.
    if (hasContent && !(before.isEmpty() ? m_sections.isEmpty() : before.constLast().trimmed().isEmpty()))
        before.append(QString());
    m_sections.append(Section{section, u'[' + section + u']', {}});
    return m_sections.last();
}

bool IniFile::splitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || isComment(trimmed))
        return false;
    // The key is everything before the first '=', so "a=b=c" has key "a" and value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        // Only a matching pair of quotes at both ends is removed; mismatched quotes and a single
        // quote character stay.
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    // A line such as "=v" is not a key line because its key is empty.
    return !key->isEmpty();
}

int IniFile::findKeyLine(const Section& s, const QString& key)
{
    QString k;
    for (int i = 0; i < s.lines.size(); ++i) {
        if (splitKeyLine(s.lines.at(i), &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections) {
        if (!out.contains(s.name, Qt::CaseInsensitive))
            out.append(s.name);
    }
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section)) {
        QString k;
        for (const QString& line : s->lines) {
            if (splitKeyLine(line, &k, nullptr) && !out.contains(k, Qt::CaseInsensitive))
                out.append(k);
        }
    }
    return out;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findKeyLine(*s, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Section* s = findSection(section);
    if (!s)
        return defaultValue;
    const int i = findKeyLine(*s, key);
    if (i < 0)
        return defaultValue;
    QString k, v;
    splitKeyLine(s->lines.at(i), &k, &v);
    return v;
}

int IniFile::intValue(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    // A missing key gives an empty string, which toInt rejects, so missing, non-numeric and
    // out-of-range values all fall back to the default.
    const int v = value(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section& s = ensureSection(section);
    // The whole first matching line is replaced, so any spaces or trailing text after the old
    // value are lost.
    const QString line = key + u'=' + value;
    const int i = findKeyLine(s, key);
    if (i >= 0) {
        s.lines[i] = line;
        return;
    }
    // Append after the last non-blank line so the blank line before the next section stays.
    qsizetype at = s.lines.size();
    // With body "a=1", "", "" the new line lands at index 1, giving "a=1", "b=2", "", "".
    while (at > 0 && s.lines.at(at - 1).trimmed().isEmpty())
        --at;
    s.lines.insert(at, line);
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = findSection(section)) {
        const int i = findKeyLine(*s, key);
        // Only the first line with the key goes; a later duplicate then becomes the value that
        // lookups return.
        if (i >= 0)
            s->lines.removeAt(i);
    }
}

QStringList IniFile::sectionLines(const QString& section) const
{
    const Section* s = findSection(section);
    return s ? s->lines : QStringList();
}

void IniFile::setSectionLines(const QString& section, const QStringList& lines)
{
    Section& s = ensureSection(section);
    // Keep the trailing blank lines that separate this section from the next one.
    QStringList tail;
    for (qsizetype i = s.lines.size(); i > 0 && s.lines.at(i - 1).trimmed().isEmpty(); --i)
        tail.prepend(s.lines.at(i - 1));
    s.lines = lines;
    while (!s.lines.isEmpty() && s.lines.constLast().trimmed().isEmpty())
        s.lines.removeLast();
    s.lines.append(tail);
}

void IniFile::removeSection(const QString& section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections.at(i).name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.removeAt(i);
            return;
        }
    }
}

QStringList IniFile::readSectionLines(const QString& path, const QString& section)
{
    return IniFile(path).sectionLines(section);
}

} // namespace hb::desktop
