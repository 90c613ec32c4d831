/*
 * Parses key=value text into an ordered list of pairs and writes such a list back. parse() passes
 * each pair to add(), which normalises the key and refuses a repeat; lookups normalise their key
 * the same way. quote() and the quoted branch of parse() mirror each other, so a quoted value
 * comes back unchanged.
 */
#include "ConnectionString.h"

#include "DbError.h"

namespace db {

namespace {

[[noreturn]] void malformed(const QString &why)
{
    throw DbError(Err::Fail, QStringLiteral("连接字符串格式错误：") + why);
}

} // namespace

ConnectionString ConnectionString::parse(const QString &text)
{
    ConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // A ';' ahead of the next '=' means the piece before it has no '='. In ";;a=1" two empty
        // pieces are skipped and then a is read; in "abc;d=1" the piece abc is refused.
        if (semi != -1 && (eq == -1 || semi < eq)) {
            // An empty pair (";;") or trailing blanks; a key without a value is refused.
            if (!text.mid(i, semi - i).trimmed().isEmpty())
                malformed(QStringLiteral("缺少“=”"));
            i = semi + 1;
            continue;
        }
        if (eq == -1) {
            // The rest of the text has no '=' and no ';': blanks end the parse quietly, anything
            // else is refused.
            if (!text.mid(i).trimmed().isEmpty())
                malformed(QStringLiteral("缺少“=”"));
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            malformed(QStringLiteral("缺少键名"));
        i = eq + 1;
        // Blanks are skipped to see whether the value opens with a quote; blanks inside the quotes
        // are kept.
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && (text.at(i) == QLatin1Char('\'') || text.at(i) == QLatin1Char('"'))) {
            const QChar q = text.at(i++);
            bool closed = false;
            while (i < n) {
                if (text.at(i) == q) {
                    // Two quotes in a row stand for one and the value goes on, so 'a''b' gives
                    // a'b. Only the kind of quote that opened the value counts; the other kind is
                    // plain text.
                    if (i + 1 < n && text.at(i + 1) == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed)
                malformed(QStringLiteral("引号不成对"));
            while (i < n && text.at(i).isSpace())
                ++i;
            // Only ';' or the end may follow the closing quote: 'a'b is refused, not cut to a.
            if (i < n && text.at(i) != QLatin1Char(';'))
                malformed(QStringLiteral("引号后有多余的字符"));
        } else {
            // An unquoted value runs to the next ';', so a later '=' belongs to it: k=a=b gives
            // a=b.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, end == -1 ? -1 : end - i).trimmed();
            i = end == -1 ? n : end;
        }
        result.add(key, value);
        // Both branches leave i on the ';' or at the end, so a final ';' is optional and adds no
        // pair.
        if (i < n)
            ++i; // the ';'
    }
    return result;
}

QString ConnectionString::quote(const QString &value)
{
    QString quoted = value;
    // An empty value becomes '', which parse() reads as opened and closed at once.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

ConnectionString &ConnectionString::add(const QString &key, const QString &value)
{
    const QString k = key.trimmed().toLower();
    // Stored keys are trimmed and in lower case, so "DSN" and " dsn " count as the same key.
    if (contains(k))
        malformed(QStringLiteral("键“%1”重复").arg(k));
    m_pairs.append({k, value});
    return *this;
}

QString ConnectionString::toString() const
{
    QString s;
    for (const auto &[k, v] : m_pairs) {
        if (!s.isEmpty())
            s += QLatin1Char(';');
        s += k + QLatin1Char('=') + quote(v);
    }
    return s;
}

bool ConnectionString::contains(const QString &key) const
{
    const QString k = key.trimmed().toLower();
    for (const auto &p : m_pairs)
        if (p.first == k)
            return true;
    return false;
}

QString ConnectionString::value(const QString &key, const QString &fallback) const
{
    const QString k = key.trimmed().toLower();
    for (const auto &p : m_pairs)
        if (p.first == k)
            return p.second;
    return fallback;
}

QVector<QString> ConnectionString::keys() const
{
    QVector<QString> k;
    for (const auto &p : m_pairs)
        k.append(p.first);
    return k;
}

} // namespace db
