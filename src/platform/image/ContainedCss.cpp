#include "platform/image/ContainedCss.h"

#include <QChar>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorn {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isNewline(char16_t c) { return c == '\n' || c == '\r' || c == '\f'; }
bool isWhitespace(char16_t c) { return isNewline(c) || c == ' ' || c == '\t'; }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char16_t c) { return isLetter(c) || c == '_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c) || c == '-'; }
bool isNonPrintable(char16_t c) { return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

int hexValue(char16_t c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool equalsNoCase(QStringView text, QLatin1StringView word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

// One token of CSS, as CSS's syntax reads it.
struct Token {
  enum class Kind {
    whitespace,
    comment,
    string,
    badString,
    ident,
    function,
    atKeyword,
    hash,
    number,
    percentage,
    dimension,
    url,
    badUrl,
    delim,
    open,   // ( [ {
    close,  // ) ] }
    other,  // : ; , <!-- -->
    end,
  };
  Kind kind = Kind::end;
  qsizetype from = 0;
  qsizetype to = 0;
  // The name, the string's or url's content, the unit, with its escapes read.
  QString value;
  // Where a dimension's unit begins.
  qsizetype unitFrom = 0;
  // Whether the token's text holds an escape.
  bool escaped = false;
};

// The tokens of a text, one at a time.
class Tokens {
 public:
  explicit Tokens(QStringView text) : m_text(text) {}

  Token next() {
    Token token;
    token.from = m_at;
    read(token);
    token.to = m_at;
    return token;
  }

  QStringView text(const Token& token) const { return m_text.sliced(token.from, token.to - token.from); }

 private:
  char16_t at(qsizetype offset = 0) const {
    const qsizetype index = m_at + offset;
    return index < m_text.size() ? m_text[index].unicode() : char16_t(0);
  }
  bool ended(qsizetype offset = 0) const { return m_at + offset >= m_text.size(); }

  bool validEscape(qsizetype offset = 0) const {
    return !ended(offset) && at(offset) == '\\' && (ended(offset + 1) || !isNewline(at(offset + 1)));
  }
  bool startsIdent(qsizetype offset = 0) const {
    if (ended(offset)) return false;
    const char16_t c = at(offset);
    if (c == '-') {
      return (!ended(offset + 1) && (isNameStart(at(offset + 1)) || at(offset + 1) == '-')) || validEscape(offset + 1);
    }
    if (isNameStart(c)) return true;
    return validEscape(offset);
  }
  bool startsNumber() const {
    if (ended()) return false;
    const char16_t c = at();
    if (c == '+' || c == '-') {
      return (!ended(1) && isDigit(at(1))) || (!ended(2) && at(1) == '.' && isDigit(at(2)));
    }
    if (c == '.') return !ended(1) && isDigit(at(1));
    return isDigit(c);
  }

  // After the backslash of a valid escape: the character it stands for.
  void readEscape(QString& into) {
    if (ended()) {
      into += QChar(kReplacement);
      return;
    }
    if (!isHexDigit(at())) {
      into += m_text[m_at++];
      return;
    }
    std::uint32_t code = 0;
    for (int digits = 0; digits < 6 && !ended() && isHexDigit(at()); ++digits)
      code = code * 16 + hexValue(m_text[m_at++].unicode());
    if (!ended() && at() == '\r' && !ended(1) && at(1) == '\n') {
      m_at += 2;
    } else if (!ended() && isWhitespace(at())) {
      ++m_at;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacement;
    const char32_t point = code;
    into += QString::fromUcs4(&point, 1);
  }

  void readName(Token& token, QString& into) {
    for (;;) {
      if (!ended() && isNameChar(at())) {
        into += m_text[m_at++];
      } else if (validEscape()) {
        token.escaped = true;
        ++m_at;
        readEscape(into);
      } else {
        return;
      }
    }
  }

  void readNumeric(Token& token) {
    if (at() == '+' || at() == '-') ++m_at;
    while (!ended() && isDigit(at())) ++m_at;
    if (!ended(1) && at() == '.' && isDigit(at(1))) {
      ++m_at;
      while (!ended() && isDigit(at())) ++m_at;
    }
    if (!ended(1) && (at() == 'e' || at() == 'E') &&
        (isDigit(at(1)) || (!ended(2) && (at(1) == '+' || at(1) == '-') && isDigit(at(2))))) {
      m_at += 2;
      while (!ended() && isDigit(at())) ++m_at;
    }
    if (startsIdent()) {
      token.kind = Token::Kind::dimension;
      token.unitFrom = m_at;
      readName(token, token.value);
    } else if (!ended() && at() == '%') {
      token.kind = Token::Kind::percentage;
      ++m_at;
    } else {
      token.kind = Token::Kind::number;
    }
  }

  void readString(Token& token, char16_t quote) {
    token.kind = Token::Kind::string;
    ++m_at;
    for (;;) {
      if (ended()) return;
      const char16_t c = at();
      if (c == quote) {
        ++m_at;
        return;
      }
      if (isNewline(c)) {
        token.kind = Token::Kind::badString;
        return;
      }
      if (c == '\\') {
        token.escaped = true;
        ++m_at;
        if (ended()) return;
        if (isNewline(at())) {
          m_at += (at() == '\r' && !ended(1) && at(1) == '\n') ? 2 : 1;
        } else {
          readEscape(token.value);
        }
        continue;
      }
      token.value += m_text[m_at++];
    }
  }

  void readUrlRemnants() {
    for (;;) {
      if (ended()) return;
      if (at() == ')') {
        ++m_at;
        return;
      }
      if (validEscape()) {
        ++m_at;
        QString ignored;
        readEscape(ignored);
      } else {
        ++m_at;
      }
    }
  }

  void readUrl(Token& token) {
    token.kind = Token::Kind::url;
    while (!ended() && isWhitespace(at())) ++m_at;
    for (;;) {
      if (ended()) return;
      const char16_t c = at();
      if (c == ')') {
        ++m_at;
        return;
      }
      if (isWhitespace(c)) {
        while (!ended() && isWhitespace(at())) ++m_at;
        if (ended()) return;
        if (at() == ')') {
          ++m_at;
          return;
        }
        token.kind = Token::Kind::badUrl;
        readUrlRemnants();
        return;
      }
      if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
        token.kind = Token::Kind::badUrl;
        readUrlRemnants();
        return;
      }
      if (c == '\\') {
        token.escaped = true;
        if (!validEscape()) {
          token.kind = Token::Kind::badUrl;
          readUrlRemnants();
          return;
        }
        ++m_at;
        readEscape(token.value);
        continue;
      }
      token.value += m_text[m_at++];
    }
  }

  void readIdentLike(Token& token) {
    readName(token, token.value);
    if (equalsNoCase(token.value, QLatin1StringView("url")) && !ended() && at() == '(') {
      ++m_at;
      while (!ended(1) && isWhitespace(at()) && isWhitespace(at(1))) ++m_at;
      const qsizetype quoteAt = (!ended() && isWhitespace(at())) ? 1 : 0;
      if (!ended(quoteAt) && (at(quoteAt) == '"' || at(quoteAt) == '\'')) {
        token.kind = Token::Kind::function;
        return;
      }
      // The url's own value; the name's is known to be "url".
      token.value.clear();
      readUrl(token);
      return;
    }
    if (!ended() && at() == '(') {
      ++m_at;
      token.kind = Token::Kind::function;
      return;
    }
    token.kind = Token::Kind::ident;
  }

  void read(Token& token) {
    if (ended()) {
      token.kind = Token::Kind::end;
      return;
    }
    const char16_t c = at();
    if (c == '/' && !ended(1) && at(1) == '*') {
      token.kind = Token::Kind::comment;
      const qsizetype close = m_text.indexOf(QLatin1StringView("*/"), m_at + 2);
      m_at = close < 0 ? m_text.size() : close + 2;
      return;
    }
    if (isWhitespace(c)) {
      token.kind = Token::Kind::whitespace;
      while (!ended() && isWhitespace(at())) ++m_at;
      return;
    }
    if (c == '"' || c == '\'') return readString(token, c);
    if (c == '#' && !ended(1) && (isNameChar(at(1)) || validEscape(1))) {
      token.kind = Token::Kind::hash;
      ++m_at;
      readName(token, token.value);
      return;
    }
    if (c == '(' || c == '[' || c == '{') {
      token.kind = Token::Kind::open;
      ++m_at;
      return;
    }
    if (c == ')' || c == ']' || c == '}') {
      token.kind = Token::Kind::close;
      ++m_at;
      return;
    }
    if (c == ',' || c == ':' || c == ';') {
      token.kind = Token::Kind::other;
      ++m_at;
      return;
    }
    if ((c == '+' || c == '.' || c == '-') && startsNumber()) return readNumeric(token);
    if (c == '-' && !ended(2) && at(1) == '-' && at(2) == '>') {
      token.kind = Token::Kind::other;
      m_at += 3;
      return;
    }
    if (c == '<' && !ended(3) && at(1) == '!' && at(2) == '-' && at(3) == '-') {
      token.kind = Token::Kind::other;
      m_at += 4;
      return;
    }
    if (c == '@' && startsIdent(1)) {
      token.kind = Token::Kind::atKeyword;
      ++m_at;
      readName(token, token.value);
      return;
    }
    if (isDigit(c)) return readNumeric(token);
    if (isNameStart(c) || (c == '-' && startsIdent()) || validEscape()) return readIdentLike(token);
    token.kind = Token::Kind::delim;
    ++m_at;
  }

  QStringView m_text;
  qsizetype m_at = 0;
};

// A character written as a hex escape: only a digit that begins a name is, which Qt reads as the digit.
void appendHexEscape(QString& out, char16_t c) {
  out += QLatin1Char('\\');
  out += QString::number(int(c), 16);
  out += QLatin1Char(' ');
}

// A name (an identifier, a hash's, a unit) written with no escape a hex digit follows: the characters CSS takes in a
// name as they are, any other printable one after a backslash; what has no such form (a backslash, a newline, a
// control character) as U+FFFD.
QString nameText(QStringView name, bool identifier) {
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool leadsIdentifier = identifier && (i == 0 || (i == 1 && name[0] == QLatin1Char('-')));
    if (leadsIdentifier && isDigit(c)) {
      appendHexEscape(out, c);
    } else if (identifier && i == 0 && c == '-' && name.size() == 1) {
      out += QLatin1StringView("\\-");
    } else if (isNameChar(c)) {
      out += QChar(c);
    } else if (c == '\\' || c < 0x20 || c == 0x7F) {
      out += QChar(kReplacement);
    } else {
      out += QLatin1Char('\\');
      out += QChar(c);
    }
  }
  return out;
}

// A unit after its number: an identifier, whose leading e and digit would read as the number's exponent.
QString unitText(QStringView unit) {
  if (unit.size() >= 2 && (unit[0] == QLatin1Char('e') || unit[0] == QLatin1Char('E')) &&
      (isDigit(unit[1].unicode()) ||
       (unit.size() >= 3 && (unit[1] == QLatin1Char('+') || unit[1] == QLatin1Char('-')) &&
        isDigit(unit[2].unicode())))) {
    QString out;
    appendHexEscape(out, unit[0].unicode());
    return out + nameText(unit.sliced(1), false);
  }
  return nameText(unit, true);
}

QString stringText(QStringView value, QChar quote) {
  QString out = quote;
  for (const QChar c : value) {
    if (c == quote) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c == QLatin1Char('\\')) {
      out += QChar(kReplacement);
    } else if (isNewline(c.unicode())) {
      out += QLatin1Char(' ');
    } else {
      out += c;
    }
  }
  return out + quote;
}

// A url() of an element of the document, written with its escapes read: unquoted, as SVG's own attributes write one,
// where its characters allow.
QString urlText(QStringView address) {
  const bool plain = std::none_of(address.begin(), address.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return isWhitespace(u) || u == '"' || u == '\'' || u == '(' || u == ')' || u == '\\' || isNonPrintable(u);
  });
  if (plain) return QStringLiteral("url(") + address.toString() + QLatin1Char(')');
  return QStringLiteral("url(") + stringText(address, QLatin1Char('"')) + QLatin1Char(')');
}

bool isLocal(QStringView address) { return address.trimmed().startsWith(QLatin1Char('#')); }

// Functions whose strings CSS reads as addresses of pictures to fetch, as url() does.
bool takesAddresses(QStringView function) {
  return equalsNoCase(function, QLatin1StringView("src")) || equalsNoCase(function, QLatin1StringView("image")) ||
         equalsNoCase(function, QLatin1StringView("image-set")) ||
         equalsNoCase(function, QLatin1StringView("-webkit-image-set"));
}

// The output, kept from running two tokens together where something between them was taken out.
class Written {
 public:
  void put(QStringView piece) {
    if (piece.isEmpty()) return;
    if (m_seam && !m_text.isEmpty()) {
      const char16_t last = m_text.back().unicode();
      const char16_t first = piece.front().unicode();
      if ((isNameChar(last) || last == '\\') && (isNameChar(first) || first == '\\' || first == '(')) m_text += ' ';
    }
    m_seam = false;
    m_text += piece;
  }
  // What comes next follows something taken out.
  void seam() { m_seam = true; }
  const QString& text() const { return m_text; }

 private:
  QString m_text;
  bool m_seam = false;
};

// The blocks open at a point of the text, as CSS nests them: each ends only at its own closing character.
class Nesting {
 public:
  // Takes in `token`; false when it is a closing character that ends no block open here.
  bool take(const Tokens& tokens, const Token& token) {
    if (token.kind == Token::Kind::function) {
      m_closers.push_back(')');
    } else if (token.kind == Token::Kind::open) {
      const char16_t opening = tokens.text(token).front().unicode();
      m_closers.push_back(opening == '(' ? ')' : opening == '[' ? ']' : '}');
    } else if (token.kind == Token::Kind::close) {
      if (m_closers.empty() || m_closers.back() != tokens.text(token).front().unicode()) return false;
      m_closers.pop_back();
    }
    return true;
  }
  bool isOpen() const { return !m_closers.empty(); }

 private:
  std::vector<char16_t> m_closers;
};

// The text of a token that is kept: as it stands when it holds no escape, written out otherwise.
QString keptText(const Tokens& tokens, const Token& token) {
  const QStringView source = tokens.text(token);
  if (!token.escaped) return source.toString();
  switch (token.kind) {
    case Token::Kind::ident:
      return nameText(token.value, true);
    case Token::Kind::function:
      return nameText(token.value, true) + QLatin1Char('(');
    case Token::Kind::atKeyword:
      return QLatin1Char('@') + nameText(token.value, true);
    case Token::Kind::hash:
      return QLatin1Char('#') + nameText(token.value, false);
    case Token::Kind::dimension:
      return source.first(token.unitFrom - token.from).toString() + unitText(token.value);
    case Token::Kind::string:
      return stringText(token.value, source.front());
    case Token::Kind::badString:
      // Left open, as it was, so that the newline after it ends it for Qt as well.
      return source.first(1).toString();
    default:
      return source.toString();
  }
}

}  // namespace

std::optional<QString> ContainedCss::of(QStringView css) {
  Tokens tokens(css);
  Written out;
  int localUrls = 0;
  for (Token token = tokens.next(); token.kind != Token::Kind::end; token = tokens.next()) {
    switch (token.kind) {
      case Token::Kind::comment:
        out.put(u" ");
        continue;
      case Token::Kind::url:
      case Token::Kind::badUrl:
        if (token.kind == Token::Kind::url && isLocal(token.value)) {
          out.put(token.escaped ? urlText(token.value) : tokens.text(token).toString());
          ++localUrls;
        } else {
          out.put(u"none");
          out.seam();
        }
        continue;
      case Token::Kind::atKeyword:
        if (!equalsNoCase(token.value, QLatin1StringView("import"))) break;
        {
          // The rule up to its end: a semicolon, its block, or the end of the block it stands in (which is kept).
          Nesting nesting;
          for (token = tokens.next(); token.kind != Token::Kind::end; token = tokens.next()) {
            const QStringView text = tokens.text(token);
            const bool wasOpen = nesting.isOpen();
            if (!nesting.take(tokens, token)) {
              if (!wasOpen && text == u"}") break;
              continue;
            }
            if ((wasOpen && !nesting.isOpen() && text == u"}") || (!wasOpen && text == u";")) {
              token = Token{};
              break;
            }
          }
          out.seam();
          if (token.kind == Token::Kind::end) continue;
          out.put(tokens.text(token));
        }
        continue;
      case Token::Kind::function: {
        const bool url = equalsNoCase(token.value, QLatin1StringView("url"));
        if (!url && !takesAddresses(token.value)) break;
        // Its arguments, to its closing parenthesis: a url() of a string naming an element of the document is kept.
        const qsizetype from = token.from;
        bool escaped = token.escaped;
        int strings = 0;
        int others = 0;
        QString named;
        Nesting nesting;
        for (token = tokens.next(); token.kind != Token::Kind::end; token = tokens.next()) {
          escaped = escaped || token.escaped;
          if (!nesting.isOpen() && token.kind == Token::Kind::close && tokens.text(token) == u")") break;
          nesting.take(tokens, token);
          if (token.kind == Token::Kind::string) {
            ++strings;
            named = token.value;
          } else if (token.kind != Token::Kind::whitespace && token.kind != Token::Kind::comment) {
            ++others;
          }
        }
        if (url && strings == 1 && others == 0 && token.kind != Token::Kind::end && isLocal(named)) {
          out.put(escaped ? urlText(named) : css.sliced(from, token.to - from).toString());
          ++localUrls;
        } else {
          out.put(u"none");
          out.seam();
        }
        continue;
      }
      default:
        break;
    }
    out.put(keptText(tokens, token));
  }
  // What Qt may read as an address or an import is what was kept as an element's url(), and nothing else.
  const QString& text = out.text();
  if (text.count(QLatin1StringView("url("), Qt::CaseInsensitive) != localUrls) return std::nullopt;
  if (text.contains(QLatin1StringView("@import"), Qt::CaseInsensitive)) return std::nullopt;
  return text;
}

}  // namespace vorn
