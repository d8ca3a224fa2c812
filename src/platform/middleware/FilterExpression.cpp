/*
 * Compiles a filter text into a predicate that is evaluated against the current record of a
 * ClientDataset. A Lexer cuts the text into names, numbers, quoted text, operators and
 * parentheses. A recursive-descent Parser builds nested lambdas in which or binds weakest, then
 * and, then not and parentheses, then single comparisons. Each leaf reads its fields only when the
 * predicate runs, so one compiled predicate can be run record by record. Syntax errors raise
 * HbError while compiling.
 */
#include "FilterExpression.h"

#include "ClientDataset.h"
#include "DateTimeUtil.h"
#include "HbError.h"
#include "TextCase.h"

#include <QRegularExpression>
#include <memory>

namespace hb {

namespace {

struct Token
{
    enum Kind
    {
        End,
        Name,
        Number,
        Text,
        Op,
        LParen,
        RParen
    } kind = End;
    QString text;
};

class Lexer
{
public:
    explicit Lexer(const QString& s) : m_s(s) {}
    Token next()
    {
        // Each call skips whitespace and consumes exactly one token, returning the default End
        // token once the text is used up.
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
        if (m_pos >= m_s.size())
            return {};
        const QChar c = m_s[m_pos];
        if (c == u'(') {
            ++m_pos;
            return {Token::LParen, "("};
        }
        if (c == u')') {
            ++m_pos;
            return {Token::RParen, ")"};
        }
        // Inside quoted text a doubled quote stands for one quote, so 'O''Brien' yields O'Brien. A
        // missing closing quote raises HbError.
        if (c == u'\'') {
            QString t;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size())
                    throw HbError(QStringLiteral("Invalid filter: unterminated text in \"%1\"").arg(m_s));
                if (m_s[m_pos] == u'\'') {
                    if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == u'\'') {
                        t += u'\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                t += m_s[m_pos++];
            }
            return {Token::Text, t};
        }
        // A bracketed name takes everything up to the next ']', spaces included, so [SALE DATE] is
        // one field name.
        if (c == u'[') {
            const qsizetype end = m_s.indexOf(u']', m_pos);
            if (end < 0)
                throw HbError(QStringLiteral("Invalid filter: unterminated field name in \"%1\"").arg(m_s));
            Token t{Token::Name, m_s.mid(m_pos + 1, end - m_pos - 1)};
            m_pos = end + 1;
            return t;
        }
        // A '-' or '.' starts a number only when a digit follows: '-5' and '.5' are numbers, while
        // a lone '-' falls through to the unexpected-character error.
        if (c.isDigit() || ((c == u'-' || c == u'.') && m_pos + 1 < m_s.size() && m_s[m_pos + 1].isDigit())) {
            const qsizetype start = m_pos++;
            while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == u'.'))
                ++m_pos;
            return {Token::Number, m_s.mid(start, m_pos - start)};
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos++;
            // Name tails also accept '$', '#' and '.', so T.PRICE lexes as a single name.
            while (m_pos < m_s.size() && (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == u'_' || m_s[m_pos] == u'$' ||
                                          m_s[m_pos] == u'#' || m_s[m_pos] == u'.'))
                ++m_pos;
            return {Token::Name, m_s.mid(start, m_pos - start)};
        }
        // Two-character operators are tried before '=', '<' and '>', so '<=' is not split into '<'
        // and '='.
        for (const char* op : {"<>", "!=", "<=", ">=", "=", "<", ">"}) {
            const QLatin1String o(op);
            if (QStringView(m_s).mid(m_pos).startsWith(o)) {
                m_pos += o.size();
                return {Token::Op, QString(o)};
            }
        }
        throw HbError(QStringLiteral("Invalid filter: unexpected '%1' in \"%2\"").arg(c).arg(m_s));
    }

private:
    QString m_s;
    qsizetype m_pos = 0;
};

using Pred = std::function<bool(const ClientDataset&)>;

// An operand: a field (maybe upper/lower-cased) or a literal.
struct Operand
{
    enum Kind
    {
        Field,
        Number,
        Text
    } kind = Text;
    QString text;   // field name or literal
    int caseFn = 0; // 1 upper, 2 lower
};

struct Value
{
    bool null = false;
    wire::FieldType type = wire::FieldType::String;
    QString text;
};

// Literals keep their text, and numbers are typed Float so that comparisons with them go numeric.
// A field yields null with its type, or its text: ISO text for date-times, asString for other
// types. That text is upper- or lower-cased when the field is wrapped in a case function.
Value evaluate(const Operand& o, const ClientDataset& ds)
{
    if (o.kind == Operand::Number)
        return {false, wire::FieldType::Float, o.text};
    if (o.kind == Operand::Text)
        return {false, wire::FieldType::String, o.text};
    // fieldByName is reached through a non-const reference, hence the cast on the const dataset.
    auto& d = const_cast<ClientDataset&>(ds);
    const Field f = d.fieldByName(o.text);
    if (f.isNull())
        return {true, f.type(), {}};
    Value v{false, f.type(), {}};
    if (f.type() == wire::FieldType::DateTime)
        v.text = QString::fromLatin1(datetime::formatIso(f.asDateTime()));
    else
        v.text = f.asString();
    if (o.caseFn == 1)
        v.text = upperText(v.text);
    else if (o.caseFn == 2)
        v.text = v.text.toLower();
    return v;
}

bool isNumeric(wire::FieldType t)
{
    return t == wire::FieldType::Integer || t == wire::FieldType::Float;
}

int compareValues(const Value& a, const Value& b, bool& ok)
{
    ok = true;
    // When either side is numeric and both texts parse, the comparison is numeric, so a string
    // field holding '01' equals the literal 1. Otherwise date-time sides are parsed as masks, and
    // all remaining cases compare as text ignoring case.
    if (isNumeric(a.type) || isNumeric(b.type)) {
        bool x = false, y = false;
        const double da = a.text.toDouble(&x), db = b.text.toDouble(&y);
        if (x && y)
            return da < db ? -1 : (da > db ? 1 : 0);
    }
    if (a.type == wire::FieldType::DateTime || b.type == wire::FieldType::DateTime) {
        const auto da = datetime::parseMask(a.text), db = datetime::parseMask(b.text);
        if (da && db)
            return *da < *db ? -1 : (*da > *db ? 1 : 0);
        // A date-time side that does not parse makes the comparison fail instead of falling back
        // to text order.
        ok = false;
        return 0;
    }
    return a.text.compare(b.text, Qt::CaseInsensitive);
}

bool likeMatch(const QString& text, const QString& pattern)
{
    // Builds an anchored regex: '%' becomes .*, '_' becomes ., and every other character is
    // escaped. So 'VAN%' matches 'Vanguard' but not 'Caravan'.
    QString re;
    for (QChar c : pattern) {
        if (c == u'%')
            re += QLatin1String(".*");
        else if (c == u'_')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

class Parser
{
public:
    // Reading the first token here means m_tok always holds the next unconsumed token.
    explicit Parser(const QString& text) : m_text(text), m_lex(text) { advance(); }

    Pred parse()
    {
        Pred p = parseOr();
        // Tokens left over after a complete expression are a syntax error, as in 'A=1 B=2'.
        if (m_tok.kind != Token::End)
            error();
        return p;
    }

private:
    [[noreturn]] void error() const { throw HbError(QStringLiteral("Invalid filter: \"%1\"").arg(m_text)); }
    void advance() { m_tok = m_lex.next(); }
    bool keyword(const char* k) const
    {
        return m_tok.kind == Token::Name && m_tok.text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
    }

    Pred parseOr()
    {
        // 'a=1 or b=2 and c=3' becomes a=1 or (b=2 and c=3). Chains fold to the left, and || stops
        // at the first true operand.
        Pred left = parseAnd();
        while (keyword("or")) {
            advance();
            Pred right = parseAnd();
            left = [left, right](const ClientDataset& ds) { return left(ds) || right(ds); };
        }
        return left;
    }
    Pred parseAnd()
    {
        Pred left = parseNot();
        while (keyword("and")) {
            advance();
            Pred right = parseNot();
            left = [left, right](const ClientDataset& ds) { return left(ds) && right(ds); };
        }
        return left;
    }
    Pred parseNot()
    {
        // not recurses into itself, so 'not not X' is X. Parentheses restart at the or level.
        if (keyword("not")) {
            advance();
            Pred inner = parseNot();
            return [inner](const ClientDataset& ds) { return !inner(ds); };
        }
        if (m_tok.kind == Token::LParen) {
            advance();
            Pred inner = parseOr();
            if (m_tok.kind != Token::RParen)
                error();
            advance();
            return inner;
        }
        return parseComparison();
    }
    Operand parseOperand()
    {
        Operand o;
        if (m_tok.kind == Token::Number) {
            o = {Operand::Number, m_tok.text, 0};
        } else if (m_tok.kind == Token::Text) {
            o = {Operand::Text, m_tok.text, 0};
        } else if (m_tok.kind == Token::Name && (keyword("upper") || keyword("lower"))) {
            const int fn = keyword("upper") ? 1 : 2;
            advance();
            if (m_tok.kind != Token::LParen)
                error();
            advance();
            o = parseOperand();
            o.caseFn = fn;
            if (m_tok.kind != Token::RParen)
                error();
        } else if (m_tok.kind == Token::Name) {
            o = {Operand::Field, m_tok.text, 0};
        } else {
            error();
        }
        advance();
        return o;
    }
    Pred parseComparison()
    {
        const Operand left = parseOperand();
        if (keyword("is")) {
            advance();
            bool negate = false;
            if (keyword("not")) {
                negate = true;
                advance();
            }
            if (!keyword("null"))
                error();
            advance();
            // Returning null != negate gives the null flag for 'is null' and its inverse for 'is
            // not null'.
            return [left, negate](const ClientDataset& ds) { return evaluate(left, ds).null != negate; };
        }
        if (keyword("like")) {
            advance();
            const Operand right = parseOperand();
            return [left, right](const ClientDataset& ds) {
                const Value a = evaluate(left, ds), b = evaluate(right, ds);
                // like fails whenever either side is null.
                return !a.null && !b.null && likeMatch(a.text, b.text);
            };
        }
        if (m_tok.kind != Token::Op)
            error();
        const QString op = m_tok.text;
        advance();
        const Operand right = parseOperand();
        return [left, right, op](const ClientDataset& ds) {
            const Value a = evaluate(left, ds), b = evaluate(right, ds);
            // A null on either side fails every operator, including <>.
            if (a.null || b.null)
                return false;
            bool ok = true;
            const int c = compareValues(a, b, ok);
            if (!ok)
                return false;
            if (op == u"=")
                return c == 0;
            if (op == u"<>" || op == u"!=")
                return c != 0;
            if (op == u"<")
                return c < 0;
            if (op == u">")
                return c > 0;
            if (op == u"<=")
                return c <= 0;
            // At this point '>=' is the only operator the lexer can still have produced.
            return c >= 0;
        };
    }

    QString m_text;
    Lexer m_lex;
    Token m_tok;
};

} // namespace

std::function<bool(const ClientDataset&)> compileFilter(const QString& text)
{
    // Empty or whitespace-only text compiles to a predicate that accepts every record.
    if (text.trimmed().isEmpty())
        return [](const ClientDataset&) { return true; };
    return Parser(text).parse();
}

} // namespace hb
