/*
 * Turns SQL text into a tree of tokens nested by parentheses and writes such a tree back as text.
 * parse reads the text once, left to right, keeping a stack of token lists: each '(' opens a new
 * list and each ')' closes the top list into a Group node in its parent. Whitespace is collected
 * in lead and handed to whichever token or group comes next. write walks the tree recursively,
 * printing each node's lead and text, and can renumber binds to $n through one BindNumbering for
 * the whole tree. The make helpers build nodes for rewrite rules that insert tokens.
 */
#include "platform/dataserver/dialect/SqlTree.h"

#include "platform/dataserver/dialect/Rewriter.h"

namespace hb::dialect::detail {

namespace {

// Deeper nesting than this is no real statement; refusing it keeps recursion bounded.
constexpr int kMaxDepth = 200;

// Only a letter or '_' can start a name; '$' and '#' are accepted inside one through isIdentPart,
// so "a$b" is one identifier while a lone '$' is refused further down.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Every parse error goes through here, so all of them share one sentence form with the detail in
// the middle.
[[noreturn]] void fail(const QString& what)
{
    throw DialectError(QStringLiteral("Cannot translate the SQL statement: %1.").arg(what));
}

} // namespace

Nodes parse(const QString& text)
{
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;

    // stack.back() is the list being filled; groups are closed into their parent.
    std::vector<Nodes> stack(1);
    // Holds the lead of each '(' still open, so that ')' can give the Group its own lead back; it
    // always has one entry fewer than stack.
    std::vector<QString> groupLeads;
    QString lead;

    // Most tokens are led by nothing or by one blank: those share one string instead of a copy each, which
    // keeps a long statement's tree near a small multiple of its text.
    static const QString kOneBlank = QStringLiteral(" ");
    // Hands the pending whitespace to the token being pushed and empties it, so each blank run is
    // attached to exactly one node.
    auto takeLead = [&]() -> QString {
        if (lead.isEmpty())
            return QString();
        if (lead.size() == 1 && lead.at(0) == QLatin1Char(' ')) {
            lead.resize(0); // keeps the buffer for the next token
            return kOneBlank;
        }
        return std::exchange(lead, QString());
    };
    auto push = [&](Tok type, QString tokenText) {
        Node node;
        node.type = type;
        node.text = std::move(tokenText);
        if (type == Tok::Ident)
            node.lower = node.text.toLower(); // shares the text when it is lower-case already
        node.lead = takeLead();
        stack.back().push_back(std::move(node));
    };

    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            lead += c;
            ++i;
            continue;
        }
        // Only the comment text is skipped: the line break stays in the input and becomes part of
        // the next token's lead.
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                fail(QStringLiteral("a comment is not closed"));
            lead += QLatin1Char(' ');
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(c == QLatin1Char('\'') ? QStringLiteral("a text in quotes is not closed")
                                                : QStringLiteral("a quoted name is not closed"));
                if (s[j] == c) {
                    // A doubled quote is an escaped quote: 'it''s' scans as one String token, and
                    // its text keeps the outer quotes and the doubling.
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            push(c == QLatin1Char('\'') ? Tok::String : Tok::Quoted, text.mid(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentPart(s[j]))
                ++j;
            push(Tok::Ident, text.mid(i, j - i));
            i = j;
            continue;
        }
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && s[j].isDigit())
                ++j;
            // A second dot is not taken into the number: "1..5" lexes as Number "1", Dot, then
            // Number ".5".
            if (j < n && s[j] == QLatin1Char('.') && !(j + 1 < n && s[j + 1] == QLatin1Char('.'))) {
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            // The exponent is only taken when digits follow: "2E-3" is one number, but in "1e" the
            // number is "1" and "e" becomes an identifier.
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            push(Tok::Number, text.mid(i, j - i));
            i = j;
            continue;
        }
        if (c == QLatin1Char(':')) {
            // A digit may follow the colon, so ":1" is a bind named "1"; the stored text leaves
            // the colon out.
            if (i + 1 < n && (isIdentStart(s[i + 1]) || s[i + 1].isDigit())) {
                qsizetype j = i + 1;
                while (j < n && isIdentPart(s[j]))
                    ++j;
                push(Tok::Bind, text.mid(i + 1, j - i - 1));
                i = j;
                continue;
            }
            if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || s[i + 1] == QLatin1Char(':'))) {
                push(Tok::Op, text.mid(i, 2));
                i += 2;
                continue;
            }
            push(Tok::Op, QStringLiteral(":"));
            ++i;
            continue;
        }
        // The marker check runs before the depth check, so "( + )" never opens a group; i jumps
        // past the ')' and any blanks inside.
        if (c == QLatin1Char('(')) {
            // "( + )" with any spacing is the outer-join marker.
            qsizetype j = i + 1;
            while (j < n && s[j].isSpace())
                ++j;
            if (j < n && s[j] == QLatin1Char('+')) {
                qsizetype k = j + 1;
                while (k < n && s[k].isSpace())
                    ++k;
                if (k < n && s[k] == QLatin1Char(')')) {
                    push(Tok::Mark, QStringLiteral("(+)"));
                    i = k + 1;
                    continue;
                }
            }
            // stack also holds the top-level list, so at most kMaxDepth groups can be open; the
            // next '(' fails.
            if (int(stack.size()) > kMaxDepth)
                fail(QStringLiteral("parentheses are nested too deeply"));
            groupLeads.push_back(takeLead());
            stack.emplace_back();
            ++i;
            continue;
        }
        // Whitespace pending before ')' is kept in closeLead, because the group has no kid that
        // could carry it.
        if (c == QLatin1Char(')')) {
            if (stack.size() < 2)
                fail(QStringLiteral("there is a ')' without its '('"));
            Node group;
            group.type = Tok::Group;
            group.kids = std::move(stack.back());
            stack.pop_back();
            group.lead = std::move(groupLeads.back());
            groupLeads.pop_back();
            group.closeLead = takeLead();
            stack.back().push_back(std::move(group));
            ++i;
            continue;
        }
        if (c == QLatin1Char(',')) {
            push(Tok::Comma, QStringLiteral(","));
            ++i;
            continue;
        }
        if (c == QLatin1Char('.')) {
            push(Tok::Dot, QStringLiteral("."));
            ++i;
            continue;
        }
        if (c == QLatin1Char(';')) {
            push(Tok::Semicolon, QStringLiteral(";"));
            ++i;
            continue;
        }
        // Blanks such as tab and line break never get here, because the isSpace branch above takes
        // them first; other control characters are shown as '?' in the message.
        if (c == QLatin1Char('$') || c == QLatin1Char('\\') || c == QLatin1Char('`') || c == QLatin1Char('{') ||
            c == QLatin1Char('}') || c == QLatin1Char('[') || c == QLatin1Char(']') || c.unicode() < 0x20) {
            // '$' would let the text address our numbered parameters or open a dollar-quoted body.
            fail(
                QStringLiteral("unexpected character '%1'").arg(c.unicode() < 0x20 ? QStringLiteral("?") : QString(c)));
        }
        // Two-character operators are tried before falling back to one character; "^=" is written
        // as "<>" and the others are written as they appear. Any other character becomes a
        // one-character Op.
        static const QLatin1StringView twoChar[] = {
            QLatin1StringView("||"), QLatin1StringView("<="), QLatin1StringView(">="), QLatin1StringView("<>"),
            QLatin1StringView("!="), QLatin1StringView("^="), QLatin1StringView("=>"), QLatin1StringView("**")};
        bool done = false;
        if (i + 1 < n) {
            const QStringView pair(s + i, 2);
            for (QLatin1StringView op : twoChar) {
                if (pair == op) {
                    push(Tok::Op, op == QLatin1StringView("^=") ? QStringLiteral("<>") : pair.toString());
                    i += 2;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            push(Tok::Op, QString(c));
            ++i;
        }
    }
    // Whitespace left in lead after the last token belongs to no node and is not written back.
    if (stack.size() > 1)
        fail(QStringLiteral("a '(' is not closed"));
    Nodes top = std::move(stack.front());
    return top;
}

// The key is lower-case but names keeps the first spelling. Numbers start at 1 and equal
// names.size(), so $n is names[n-1]: :A, :b, :a give $1, $2, $1 with names [A, b].
int BindNumbering::numberOf(const QString& name)
{
    const QString key = name.toLower();
    auto it = numbers.constFind(key);
    if (it != numbers.constEnd())
        return it.value();
    names.append(name);
    const int number = int(names.size());
    numbers.insert(key, number);
    return number;
}

void write(const Nodes& nodes, QString& out, BindNumbering* numbering)
{
    for (const Node& node : nodes) {
        out += node.lead;
        // The client's dialect ends a number at the first letter ("-1Where"); PostgreSQL rejects a name
        // glued to a number, so the two are written apart.
        if (node.lead.isEmpty() && (node.type == Tok::Ident || node.type == Tok::Number) && !out.isEmpty()
            && (out.back().isLetterOrNumber() || out.back() == QLatin1Char('_')))
            out += QLatin1Char(' ');
        switch (node.type) {
        case Tok::Group:
            out += QLatin1Char('(');
            // The same numbering is passed down, so a bind's number is fixed across all groups and
            // not per group.
            write(node.kids, out, numbering);
            out += node.closeLead;
            out += QLatin1Char(')');
            break;
        case Tok::Bind:
            if (numbering) {
                out += QLatin1Char('$');
                out += QString::number(numbering->numberOf(node.text));
            } else {
                out += QLatin1Char(':');
                out += node.text;
            }
            break;
        default:
            out += node.text;
        }
    }
}

Node makeIdent(const QString& text, const QString& lead)
{
    return makeToken(Tok::Ident, text, lead);
}

// lower is filled for identifiers so that isKw also matches nodes built here and not only parsed
// ones.
Node makeToken(Tok type, const QString& text, const QString& lead)
{
    Node node;
    node.type = type;
    node.text = text;
    if (type == Tok::Ident)
        node.lower = text.toLower();
    node.lead = lead;
    return node;
}

// closeLead stays empty, so ')' follows the last kid's text with no whitespace in between.
Node makeGroup(Nodes kids, const QString& lead)
{
    Node node;
    node.type = Tok::Group;
    node.kids = std::move(kids);
    node.lead = lead;
    return node;
}

} // namespace hb::dialect::detail
