/*
 * Serializes rows into one tagged byte stream and reduces it to a SHA-256, so that a change of
 * many rows can be compared by its digests. Both forms of add() append to the pending buffer, and
 * the two must write the same bytes for the same values. Once that buffer passes a block it is
 * queued for a worker thread, which hashes blocks in the order they came; a short digest is hashed
 * by the caller inside hex(). DigestTap sits in front: it checks the width and rowid order of each
 * row a statement delivers and feeds one or two digests. hex() finishes the hash state, so it
 * comes last and once.
 */
#include "RowDigest.h"

#include "ChangeHistory.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

namespace history {

namespace {

// Rows are hashed in blocks of about this size: a call per row would cost
// more than the hash.
constexpr size_t Block = size_t(1) << 15;
// Blocks that wait for the hashing thread before the rows wait for it.
constexpr size_t MostWaiting = 16;

void appendNumber(std::string &out, double d)
{
    out += 'F';
    // The bytes go in as the machine holds them, so digests compare only between machines of the
    // same byte order.
    out.append(reinterpret_cast<const char *>(&d), sizeof d);
}

// The length ahead of the bytes keeps cell borders unambiguous: "ab","c" becomes T2:abT1:c while
// "a","bc" becomes T1:aT2:bc.
void appendText(std::string &out, const char *data, size_t size)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
    out += 'T';
    out.append(digits, end);
    out += ':';
    out.append(data, size);
}

void appendText(std::string &out, const QString &text)
{
    // The length counts UTF-8 bytes, not characters: 底薪 is written with the prefix T6:.
    const QByteArray utf8 = text.toUtf8();
    appendText(out, utf8.constData(), size_t(utf8.size()));
}

// Text that the program reads back byte for byte: well-formed UTF-8 (no
// overlong form, surrogate or code point past U+10FFFF) that does not begin
// with a byte order mark, which the reading drops.
bool readBackAsIs(const unsigned char *s, size_t n)
{
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        // Only the first continuation byte has a narrowed range. After E0 or F0 a lower one would
        // be an overlong form, after ED a higher one a surrogate, and after F4 a higher one a code
        // point past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the bytes behind it are
        // touched.
        if (n - i <= extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        i += extra + 1;
    }
    return true;
}

// Must stay in step with add() for QVariant rows: integers pass through double there too, and
// bytes through valueText. Well-formed text skips the trip through QString, which would give the
// same bytes at more cost.
void appendTapped(std::string &out, const db::TapValue &v)
{
    switch (v.kind) {
    case db::TapValue::Null: out += 'N'; break;
    case db::TapValue::Integer: appendNumber(out, double(v.integer)); break;
    case db::TapValue::Real: appendNumber(out, v.real); break;
    case db::TapValue::Text:
        if (readBackAsIs(reinterpret_cast<const unsigned char *>(v.data), size_t(v.size)))
            appendText(out, v.data, size_t(v.size));
        else // as the program reads it back
            appendText(out, QString::fromUtf8(v.data, v.size));
        break;
    case db::TapValue::Bytes:
        appendText(out, valueText(QByteArray(v.data, v.size)).toString());
        break;
    }
}

} // namespace

struct RowDigest::State {
    crypto_hash_sha256_state sha;
    std::string pending;

    // Past the first block, the blocks are hashed in order on a thread of
    // their own, so the rows' producer (an engine's pass over a table) does
    // not wait for the hash.
    std::thread worker;
    // Guards full, spare and ending. pending belongs to the producer alone, and sha to the worker
    // from its start until it is joined.
    std::mutex mutex;
    // Serves both directions, room for the producer and work for the worker, hence notify_all
    // throughout.
    std::condition_variable moved;
    std::deque<std::string> full;
    // Emptied blocks keep their capacity here, so a long digest stops allocating after a while.
    std::vector<std::string> spare;
    bool ending = false;

    State()
    {
        crypto_hash_sha256_init(&sha);
        pending.reserve(Block + 256);
    }
    // Blocks still waiting are dropped because nobody will read the sum, but the thread must be
    // joined: destroying a joinable std::thread ends the program.
    ~State() { stop(true); }

    void hash(const std::string &bytes)
    {
        crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<unsigned long long>(bytes.size()));
    }
    // Called only between rows, so a block holds whole rows and may exceed Block by part of the
    // last one. Where the blocks are cut does not affect the digest.
    void blockDone()
    {
        if (pending.size() >= Block)
            hand();
    }
    void hand()
    {
        std::unique_lock lock(mutex);
        // The thread starts with the first full block; a digest under 32 KiB never needs one.
        if (!worker.joinable()) {
            try {
                worker = std::thread([this] { work(); });
            } catch (const std::system_error &) {
                lock.unlock();
                // Without a thread the block is hashed here. The order holds, since no earlier
                // block can be queued while no worker exists; the next full block tries again.
                hash(pending);
                pending.clear();
                return;
            }
        }
        // Bounds the memory: with 16 blocks of about 32 KiB queued, the producer waits for the
        // hash.
        moved.wait(lock, [this] { return full.size() < MostWaiting; });
        full.push_back(std::move(pending));
        if (!spare.empty()) {
            pending = std::move(spare.back());
            spare.pop_back();
        } else {
            pending = std::string();
            pending.reserve(Block + 256);
        }
        lock.unlock();
        moved.notify_all();
    }
    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            moved.wait(lock, [this] { return !full.empty() || ending; });
            // Empty after the wait means ending is set. Blocks queued before that are still
            // hashed, as the queue is looked at first.
            if (full.empty())
                return;
            std::string block = std::move(full.front());
            full.pop_front();
            lock.unlock();
            // Hashed without the lock, so the producer can queue more meanwhile.
            hash(block);
            block.clear();
            lock.lock();
            spare.push_back(std::move(block));
            moved.notify_all();
        }
    }
    // Waits for the blocks handed over to be hashed, or drops them.
    void stop(bool drop)
    {
        if (!worker.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            if (drop)
                full.clear();
            ending = true;
        }
        moved.notify_all();
        // Only after this join may the caller touch sha again.
        worker.join();
    }
};

RowDigest::RowDigest() : m_state(std::make_unique<State>()) {}

RowDigest::~RowDigest() = default;

void RowDigest::add(const QVector<QVariant> &row)
{
    std::string &bytes = m_state->pending;
    for (const QVariant &v : row) {
        // Int 5, LongLong 5 and Double 5.0 all give the same bytes; types not named here are
        // digested as text.
        if (v.isNull() || !v.isValid())
            bytes += 'N';
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            appendNumber(bytes, v.toDouble());
        else
            appendText(bytes, valueText(v).toString());
    }
    bytes += '\n';
    ++m_rows;
    // May move the buffer away, so it comes after the last use of `bytes`.
    m_state->blockDone();
}

// No mark separates the two arrays: values {1, 2} with more {3} digest as the single row {1, 2,
// 3}.
void RowDigest::add(const db::TapValue *values, int count, const db::TapValue *more, int moreCount)
{
    std::string &bytes = m_state->pending;
    for (int i = 0; i < count; ++i)
        appendTapped(bytes, values[i]);
    for (int i = 0; i < moreCount; ++i)
        appendTapped(bytes, more[i]);
    bytes += '\n';
    ++m_rows;
    m_state->blockDone();
}

QString RowDigest::hex()
{
    State &s = *m_state;
    if (s.worker.joinable()) {
        {
            std::lock_guard lock(s.mutex);
            // The rest goes in as the last block without waiting for room; an empty one leaves the
            // sum unchanged.
            s.full.push_back(std::move(s.pending));
        }
        s.stop(false);
    } else {
        s.hash(s.pending);
    }
    s.pending.clear();
    unsigned char sum[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&s.sha, sum);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sum), sizeof sum).toHex());
}

QString beforeAfter(const QString &before, const QString &after)
{
    return QStringLiteral("前 %1 后 %2").arg(before, after);
}

DigestTap::DigestTap(RowDigest *before, RowDigest &after, int shared, int changed)
    : m_before(before), m_after(after), m_shared(shared), m_changed(changed)
{
}

bool DigestTap::row(const db::TapValue *values, int count)
{
    // With 2 shared and 3 changed values, a row has 1 + 2 + 6 = 9 values when there is a `before`,
    // and 6 when there is none. The message leaves out the rowid.
    if (count != 1 + m_shared + (m_before ? 2 : 1) * m_changed) {
        m_error = QStringLiteral("交给修改记录摘要的值有 %1 个，应有 %2 个")
                      .arg(count - 1)
                      .arg(m_shared + (m_before ? 2 : 1) * m_changed);
        return false;
    }
    // Tested before the row is counted: with a limit of 100, exactly 100 rows pass and the 101st
    // stops the statement.
    if (m_limit > 0 && m_rows == m_limit) {
        m_stopped = true;
        m_error = QStringLiteral("改动的行超过 %1 行").arg(m_limit);
        return false;
    }
    const db::TapValue &id = values[0];
    qint64 rowid = id.integer;
    bool known = id.kind == db::TapValue::Integer;
    // A rowid passed on as a real (RETURNING may do so) is still the rowid.
    if (id.kind == db::TapValue::Real && std::abs(id.real) < 9e18) {
        // The bound keeps the conversion within qint64, and converting back rejects a fraction
        // such as 5.5.
        rowid = qint64(id.real);
        known = double(rowid) == id.real;
    }
    // Rowids must strictly rise, so a repeated one is refused too; the first row may have any.
    if (!known || (m_rows > 0 && rowid <= m_lastRowid)) {
        m_error = QStringLiteral("数据库没有按行号顺序交出改动的行，无法计算修改记录的摘要");
        return false;
    }
    m_lastRowid = rowid;
    ++m_rows;
    const db::TapValue *shared = values + 1;
    if (m_before)
        m_before->add(shared, m_shared, shared + m_shared, m_changed);
    // With 1 shared and 2 changed values the row is rowid, s, old1, old2, new1, new2: `before`
    // gets s, old1, old2 and `after` gets s, new1, new2. Without `before` the new values follow
    // the shared ones directly.
    m_after.add(shared, m_shared, shared + m_shared + (m_before ? m_changed : 0), m_changed);
    return true;
}

} // namespace history
