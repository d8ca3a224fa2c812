// Internal to the dialect layer: SQL text as a tree of tokens, nested by parentheses.
//
// Every token keeps the whitespace written before it, so text that no rule touches comes out as
// it went in. Comments are dropped (a `--` comment ends at the line break, which stays).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace hb::dialect::detail {

enum class Tok : unsigned char
{
    Ident,  // unquoted name or keyword; `lower` holds its lower-case form
    Quoted, // "quoted identifier", text with the quotes
    String, // 'string literal', text with the quotes
    Number,
    Bind, // :name; text is the name without the colon
    Op,   // operator
    Comma,
    Dot,
    Semicolon,
    Mark, // the outer-join marker (+)
    Group // ( kids ); closeLead is the whitespace before ')'
};

struct Node
{
    Tok type = Tok::Op;
    QString text;
    QString lower;
    QString lead;
    std::vector<Node> kids;
    QString closeLead;
};

using Nodes = std::vector<Node>;

// Parses text into a tree. Throws DialectError for unterminated literals or comments, unbalanced
// parentheses, nesting deeper than a sane limit, and characters that have no place in the dialect.
Nodes parse(const QString& text);

// Numbers binds in order of appearance; the same name (case-insensitive) keeps its number.
struct BindNumbering
{
    QStringList names;
    QHash<QString, int> numbers;
    int numberOf(const QString& name);
};

// Writes the tree back as text. With numbering, binds become $n; without, they stay :name.
void write(const Nodes& nodes, QString& out, BindNumbering* numbering);

Node makeIdent(const QString& text, const QString& lead = QStringLiteral(" "));
Node makeToken(Tok type, const QString& text, const QString& lead = QStringLiteral(" "));
Node makeGroup(Nodes kids, const QString& lead = QStringLiteral(" "));

template <size_t N> inline bool isKw(const Node& n, const char (&kw)[N])
{
    return n.type == Tok::Ident && n.lower == QLatin1StringView(kw, N - 1);
}

} // namespace hb::dialect::detail
