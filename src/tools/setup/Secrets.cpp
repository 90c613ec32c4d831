/*
 * Obtains passwords from a file, from the terminal or from libsodium's random generator. Terminal
 * input is read one line at a time with echo switched off by a guard object, and prompts go to
 * stderr, which keeps them out of stdout.
 */
#include "Secrets.h"

#include "SetupError.h"

#include <QFile>

#include <sodium.h>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace setup {

namespace {

// Echo off for as long as it lives; the terminal is restored whatever happens.
class EchoOff {
public:
    EchoOff()
    {
        // Fails when stdin is no terminal; m_ok then stays false and the destructor changes
        // nothing.
        m_ok = ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_ok) {
            termios quiet = m_saved;
            // Clears echo alone, so line editing still works; TCSAFLUSH also drops input typed
            // before the prompt.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff()
    {
        if (m_ok)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved {};
    bool m_ok = false;
};

QString askOnce(const QString &label)
{
    std::fputs(label.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::string line;
    bool ended = false;
    {
        EchoOff quiet;
        for (;;) {
            const int c = std::getchar();
            if (c == EOF) {
                // End of input counts as no answer only when nothing was typed: "abc" without a
                // line end is still accepted.
                ended = line.empty();
                break;
            }
            if (c == '\n')
                break;
            line.push_back(static_cast<char>(c));
        }
    }
    // The user's Enter was not echoed, so the line is ended here.
    std::fputs("\n", stderr);
    if (ended)
        throw SetupError(BadArguments, QStringLiteral("没有输入密码"));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace

QString Secrets::firstLine(const QString &option, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SetupError(BadArguments,
                         QStringLiteral("%1: 无法读取文件: %2 (%3)").arg(option, path, file.errorString()));
    QByteArray line = file.readLine();
    // The order matters: "abc\r\n" loses "\n" first and then "\r", leaving "abc".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw SetupError(BadArguments, QStringLiteral("%1: 文件第一行为空: %2").arg(option, path));
    return QString::fromUtf8(line);
}

bool Secrets::canPrompt()
{
    // Both ends are needed: answers come from stdin and the labels go to stderr.
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

QString Secrets::prompt(const QString &label)
{
    const QString first = askOnce(label + QStringLiteral(": "));
    if (first.isEmpty())
        throw SetupError(BadArguments, QStringLiteral("密码不能为空"));
    const QString second = askOnce(QStringLiteral("再输入一次: "));
    if (first != second)
        throw SetupError(BadArguments, QStringLiteral("两次输入的密码不一致"));
    return first;
}

QString Secrets::randomPassword(int length)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    // libsodium returns 1 when it is already initialised, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw SetupError(Failed, QStringLiteral("libsodium 无法初始化"));
    QString out;
    out.reserve(length);
    // The alphabet has 56 characters; subtracting 1 leaves out the closing NUL, so the index runs
    // from 0 to 55. randombytes_uniform avoids the bias of a plain remainder.
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]));
    return out;
}

} // namespace setup
