// A small sectioned INI file that keeps every line as written.
//
// Reads and writes key=value pairs like the classic profile calls (section and key names compare
// case-insensitively, the first section or key of a name wins, a value wrapped in one pair of
// quotes loses them), and also hands out and replaces the raw lines of a section, comments and
// blank lines included. Lines outside the touched keys and sections are written back unchanged,
// with the file's own line ending and encoding (UTF-8 when the file decodes as UTF-8, else Latin-1).
#pragma once

#include <QString>
#include <QStringList>

namespace hb::desktop {

class IniFile
{
public:
    IniFile() = default;
    // Loads the file when it exists; a missing or unreadable file gives an empty INI.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool load(const QString& path);
    // Writes atomically (temporary file + rename). False when the file cannot be written.
    bool save() const;
    bool saveAs(const QString& path);

    QStringList sections() const;
    bool hasSection(const QString& section) const;
    QStringList keys(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;

    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The number in the value, or the default when the value is missing or not a whole number.
    int intValue(const QString& section, const QString& key, int defaultValue) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

    // The raw lines below the section's header up to the next header (empty when there is no such section).
    QStringList sectionLines(const QString& section) const;
    // Replaces the body of the section by the given raw lines; appends the section when it is missing.
    void setSectionLines(const QString& section, const QStringList& lines);
    void removeSection(const QString& section);

    // Whether a line is a section header: trimmed, it starts with "[" and ends with "]".
    static bool isHeaderLine(const QString& line);
    // Raw lines of one section of a file, read straight from disk.
    static QStringList readSectionLines(const QString& path, const QString& section);

private:
    struct Section
    {
        QString name;   // without brackets
        QString header; // the header line as written
        QStringList lines;
    };
    const Section* findSection(const QString& section) const;
    Section* findSection(const QString& section);
    Section& ensureSection(const QString& section);
    static int findKeyLine(const Section& s, const QString& key);
    static bool splitKeyLine(const QString& line, QString* key, QString* value);
    void parse(const QString& text);

    QString m_path;
    QStringList m_preamble; // lines before the first header
    QList<Section> m_sections;
    QString m_eol = QStringLiteral("\n");
    bool m_latin1 = false;
    bool m_bom = false;
    bool m_finalEol = true;
};

} // namespace hb::desktop
