#include "textbuffer.h"

#include "cp1250.h"
#include "textbytes.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A run of stored text: whole characters and whole line breaks, at most MaxPieceBytes when cut
// (a piece typed onto grows to that bound; one converted to a wider encoding may be up to twice).
struct Piece {
    // An offset rather than a pointer, so the piece stays valid when its buffer is moved or
    // reallocated.
    qint64 start = 0; // in its source
    qint32 bytes = 0;
    // Counts UTF-16 units, a line break as two even when stored as a single LF: "a\nb" held with
    // LF is 3 bytes but 4 positions.
    qint32 length = 0; // program positions
    qint32 breaks = 0;
    bool added = false; // in the bytes added since the load rather than the loaded file
};

// A node of a treap: ordered by position, a heap by priority, so it stays balanced without
// rotations bookkept by hand; split and merge are the only ways it changes.
struct Node {
    // The node's own run; in document order it comes after the whole left subtree and before the
    // whole right one.
    Piece piece;
    qint64 bytes = 0; // sums over the subtree
    qint64 length = 0;
    qint64 breaks = 0;
    // Children are indexes into Impl::nodes, -1 for none, because the vector may move its elements
    // when it grows.
    qint32 left = -1;
    qint32 right = -1;
    // At least that of both children; merge relies on it and split leaves it so.
    quint32 priority = 0;
};

// A format chosen by the user, as the buffer was on the other side of the choice. Undo and redo
// swap it with the buffer's own, so each side's bytes are held once and never copied. The edits
// before the choice keep pointing into the bytes of their own side.
struct FormatSwitch {
    TextFormat format;
    TextFormat loadedFormat;
    TextStorage storage;
    TextStorage loadedStorage;
    bool withoutMark = false;
    // Both sides hold the text in bytes of their own (converted, or read again); otherwise they
    // share the buffer's bytes and pieces and differ in the format alone.
    bool ownBytes = false;
    QByteArray original;
    qsizetype payloadStart = 0;
    QByteArray added;
    std::vector<Piece> pieces;
    // The bytes were read again: the two sides' texts differ.
    bool rereads = false;
    // Both sides write the same file: crossing the choice changes nothing a save would write.
    bool keepsFile = false;
};

// What one edit did, kept as pieces: the bytes stay where they are, so undoing the removal of
// a whole file costs as little as the removal. A format choice is an edit of its own kind.
struct Edit {
    qint64 position = 0;
    qint64 removedLength = 0;
    qint64 insertedLength = 0;
    std::vector<Piece> removed;
    std::vector<Piece> inserted;
    std::shared_ptr<FormatSwitch> formatSwitch;
};

struct Step {
    std::vector<Edit> edits;
    bool typing = false;
    // How many steps up to this one, itself included, change what a save writes: two points of
    // the history with the same count write the same file.
    qint64 changes = 0;
};

// Appends pieces, joining neighbours that are also neighbours in the same source. Letters typed
// one by one, at 40 and then 41 of the added bytes, become one piece of 2 bytes from 40, so a long
// typing step does not hold a piece per key.
void appendPieces(std::vector<Piece> &to, const std::vector<Piece> &pieces)
{
    for (const Piece &p : pieces) {
        if (!to.empty()) {
            Piece &last = to.back();
            if (last.added == p.added && last.start + last.bytes == p.start &&
                last.bytes + p.bytes <= TextBuffer::MaxPieceBytes) {
                last.bytes += p.bytes;
                last.length += p.length;
                last.breaks += p.breaks;
                continue;
            }
        }
        to.push_back(p);
    }
}

// The first occurrence of the needle in the bytes from `from` on, -1 when there is none.
qsizetype findBytes(QByteArrayView bytes, QByteArrayView needle, qsizetype from)
{
    // Also covers a start beyond the end, where the difference is negative. The needle is not
    // empty here: indexOf turns that case away beforehand.
    if (from < 0 || bytes.size() - from < needle.size())
        return -1;
#if defined(__GLIBC__)
    // glibc's memmem is what a plain search of the file would use: the reference the search is
    // measured against.
    const void *at = memmem(bytes.data() + from, size_t(bytes.size() - from), needle.data(),
                            size_t(needle.size()));
    return at ? static_cast<const char *>(at) - bytes.data() : -1;
#else
    const auto *end = bytes.data() + bytes.size();
    const auto *at = std::search(bytes.data() + from, end,
                                 std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return at == end ? -1 : at - bytes.data();
#endif
}

// The stored unit (a byte, or a UTF-16 unit) at a byte offset: enough to tell a CR or an LF.
char16_t storedUnit(const char *data, qsizetype byte, StoredEncoding encoding)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data) + byte;
    switch (encoding) {
        case StoredEncoding::Utf16LE:
            return char16_t(p[0] | (p[1] << 8));
        case StoredEncoding::Utf16BE:
            return char16_t((p[0] << 8) | p[1]);
        case StoredEncoding::Windows1250:
        case StoredEncoding::Utf8:
            break;
    }
    return p[0];
}

qsizetype unitBytes(StoredEncoding encoding)
{
    return encoding == StoredEncoding::Utf16LE || encoding == StoredEncoding::Utf16BE ? 2 : 1;
}

// Whether the bytes after a file's mark read as that encoding without a byte left over or
// replaced: as detectEncoding holds them, UTF-8 valid and UTF-16 an even number of bytes.
bool decodesWithoutLoss(QByteArrayView payload, Encoding encoding)
{
    switch (encoding) {
        case Encoding::Utf8:
        case Encoding::Utf8Bom:
            return payload.isValidUtf8();
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            return payload.size() % 2 == 0;
        case Encoding::Windows1250:
            break;
    }
    return true;
}

// The bytes as a decoder reads them in that encoding and writes them back: the mark as it was,
// U+FFFD for every sequence that is no UTF-8 and for a last byte of UTF-16 without its pair.
QByteArray repairedBytes(const QByteArray &bytes, qsizetype markSize, Encoding encoding)
{
    QByteArray repaired = bytes.first(markSize);
    const QByteArrayView payload = QByteArrayView(bytes).sliced(markSize);
    switch (encoding) {
        case Encoding::Utf8:
        case Encoding::Utf8Bom: {
            QStringDecoder decoder(
                QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            repaired += QString(decoder.decode(payload)).toUtf8();
            break;
        }
        case Encoding::Utf16LE:
            repaired += payload.chopped(payload.size() % 2);
            repaired += QByteArrayView("\xFD\xFF", 2);
            break;
        case Encoding::Utf16BE:
            repaired += payload.chopped(payload.size() % 2);
            repaired += QByteArrayView("\xFF\xFD", 2);
            break;
        case Encoding::Windows1250:
            repaired += payload;
            break;
    }
    return repaired;
}

// Whether each character has a byte of its own in Windows-1250; indexOf needs this before it may
// encode a needle for such a storage.
bool onlyWindows1250(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return hasWindows1250Byte(c); });
}

} // namespace

struct TextBuffer::Impl {
    // The loaded file, byte-order mark included.
    QByteArray original;
    qsizetype payloadStart = 0;
    // Everything inserted since, in the stored form; only ever appended to.
    QByteArray added;
    TextFormat format;
    TextFormat loadedFormat;
    TextStorage storage;
    TextStorage loadedStorage;
    // The file has no byte-order mark although files of its encoding start with one: it was
    // read again in that encoding, and is written back without one.
    bool withoutMark = false;

    std::vector<Node> nodes;
    // Slots of removed nodes, used again by newNode before the vector grows.
    std::vector<qint32> freeNodes;
    qint32 root = -1;
    // Must not be zero: xorshift would then give zero for ever, and with equal priorities merge
    // would build a chain instead of a balanced tree.
    quint32 seed = 0x9E3779B9u;

    std::vector<Step> steps;
    // Steps before this index are in the text, those from it on can be redone.
    qint64 done = 0;  // steps applied
    qint64 clean = 0; // steps applied in the saved state; -1 once that state cannot come back
    int compoundDepth = 0;
    // Whether the running compound edit already has its step. The step is made with the first
    // edit, so a compound edit that changes nothing leaves nothing to undo.
    bool compoundOpen = false;
    // Whether the last step may still take in a following keystroke.
    bool typingOpen = false;

    QByteArrayView mark() const
    {
        return withoutMark ? QByteArrayView() : byteOrderMark(format.encoding);
    }

    const char *bytesOf(const Piece &p) const
    {
        return (p.added ? added.constData() : original.constData()) + p.start;
    }

    quint32 nextPriority()
    {
        // xorshift: the tree's shape needs no better randomness, and a fixed seed makes every
        // run of the same edits build the same tree.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    // May reallocate nodes, so a reference got from at() must not be used after this call.
    qint32 newNode(const Piece &piece)
    {
        Node node;
        node.piece = piece;
        node.priority = nextPriority();
        node.bytes = piece.bytes;
        node.length = piece.length;
        node.breaks = piece.breaks;
        if (!freeNodes.empty()) {
            const qint32 index = freeNodes.back();
            freeNodes.pop_back();
            nodes[size_t(index)] = node;
            return index;
        }
        nodes.push_back(node);
        return qint32(nodes.size() - 1);
    }

    Node &at(qint32 t) { return nodes[size_t(t)]; }
    const Node &at(qint32 t) const { return nodes[size_t(t)]; }
    qint64 lengthOf(qint32 t) const { return t < 0 ? 0 : at(t).length; }
    qint64 breaksOf(qint32 t) const { return t < 0 ? 0 : at(t).breaks; }
    qint64 bytesOfTree(qint32 t) const { return t < 0 ? 0 : at(t).bytes; }

    // Recomputes the sums from the children, which have to be right already; after a change deep
    // in the tree the nodes are updated from the bottom up.
    void update(qint32 t)
    {
        Node &n = at(t);
        n.bytes = n.piece.bytes + bytesOfTree(n.left) + bytesOfTree(n.right);
        n.length = n.piece.length + lengthOf(n.left) + lengthOf(n.right);
        n.breaks = n.piece.breaks + breaksOf(n.left) + breaksOf(n.right);
    }

    // Joins two trees when all of a comes before all of b in the text. The root with the higher
    // priority stays on top and the other tree goes down its inner side, so both the text order
    // and the heap order hold. Neither tree may be used on its own afterwards.
    qint32 merge(qint32 a, qint32 b)
    {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        if (at(a).priority >= at(b).priority) {
            const qint32 right = merge(at(a).right, b);
            at(a).right = right;
            update(a);
            return a;
        }
        const qint32 left = merge(a, at(b).left);
        at(b).left = left;
        update(b);
        return b;
    }

    // Measures the bytes by reading them, so they must already be in the buffer and begin and end
    // at whole characters and breaks.
    Piece makePiece(bool inAdded, qint64 start, qsizetype size) const
    {
        Piece p;
        p.added = inAdded;
        p.start = start;
        p.bytes = qint32(size);
        const char *data = bytesOf(p);
        p.length = qint32(programLength(data, size, storage));
        p.breaks = qint32(lineBreaks(data, size, storage));
        return p;
    }

    // The source's bytes from start on, cut into pieces.
    std::vector<Piece> piecesOf(bool inAdded, qint64 start, qsizetype size) const
    {
        std::vector<Piece> pieces;
        const char *data = (inAdded ? added.constData() : original.constData()) + start;
        qsizetype done = 0;
        while (done < size) {
            // The cut has to be at least one byte long, or the loop would not end.
            const qsizetype cut = cutBefore(data + done, size - done, storage, MaxPieceBytes);
            pieces.push_back(makePiece(inAdded, start + done, cut));
            done += cut;
        }
        return pieces;
    }

    // The piece at an offset that is a boundary, cut in two.
    std::pair<Piece, Piece> cutPiece(const Piece &p, qint64 offset) const
    {
        const char *data = bytesOf(p);
        // The offset lies strictly inside the piece, as split sees to, so neither half comes out
        // empty.
        const qsizetype byte = byteAtOrAfter(data, p.bytes, storage, offset);
        Piece first = p;
        first.bytes = qint32(byte);
        first.length = qint32(offset);
        first.breaks = qint32(lineBreaks(data, byte, storage));
        Piece second = p;
        second.start = p.start + byte;
        // The second half is the remainder in all three counts, so only the first has to be read
        // and the sums cannot drift apart.
        second.bytes = p.bytes - first.bytes;
        second.length = p.length - first.length;
        second.breaks = p.breaks - first.breaks;
        return {first, second};
    }

    // Splits at a position that is a boundary: l holds what comes before it, r the rest.
    void split(qint32 t, qint64 pos, qint32 &l, qint32 &r)
    {
        if (t < 0) {
            l = r = -1;
            return;
        }
        const qint64 leftLength = lengthOf(at(t).left);
        const qint64 pieceLength = at(t).piece.length;
        // Equality belongs here and in the case below, so a split exactly between two pieces cuts
        // neither and makes no empty piece.
        if (pos <= leftLength) {
            // The halves go into locals and not straight into the node: the call below may add a
            // node and move the vector, which would leave a reference into it dangling.
            qint32 a = -1;
            qint32 b = -1;
            split(at(t).left, pos, a, b);
            at(t).left = b;
            update(t);
            l = a;
            r = t;
            return;
        }
        if (pos >= leftLength + pieceLength) {
            qint32 a = -1;
            qint32 b = -1;
            // Positions in the right subtree start from zero, hence the subtraction.
            split(at(t).right, pos - leftLength - pieceLength, a, b);
            at(t).right = a;
            update(t);
            l = t;
            r = b;
            return;
        }
        // The position falls inside this piece. With 10 positions to the left, a piece of 6 and
        // pos 13, the piece is cut at 3: this node keeps the first 3 and its left subtree, and the
        // other 3 go to a new node.
        const auto [first, second] = cutPiece(at(t).piece, pos - leftLength);
        // Read before the link is cut below, since the right subtree now belongs after the second
        // half.
        const qint32 right = at(t).right;
        at(t).piece = first;
        at(t).right = -1;
        update(t);
        l = t;
        const qint32 n = newNode(second);
        // The new node has a priority of its own that may be lower than those in the right
        // subtree, so it is merged in rather than set on top.
        r = merge(n, right);
    }

    // Lists the subtree's pieces in text order by walking left, node, right.
    void collect(qint32 t, std::vector<Piece> &out) const
    {
        if (t < 0)
            return;
        collect(at(t).left, out);
        out.push_back(at(t).piece);
        collect(at(t).right, out);
    }

    // Gives the slots back without clearing them. The pieces must have been collected before, as
    // the next newNode may overwrite them.
    void freeTree(qint32 t)
    {
        if (t < 0)
            return;
        freeTree(at(t).left);
        freeTree(at(t).right);
        freeNodes.push_back(t);
    }

    // Starts the tree over from a list of pieces in text order; all earlier node indexes become
    // invalid.
    void rebuild(const std::vector<Piece> &pieces)
    {
        nodes.clear();
        freeNodes.clear();
        nodes.reserve(pieces.size());
        root = -1;
        for (const Piece &p : pieces)
            root = merge(root, newNode(p));
    }

    // Calls visit(piece, its position) for every piece that ends after `from`, in order, until
    // it returns false.
    template <typename Visit>
    bool visitFrom(qint32 t, qint64 base, qint64 from, Visit &visit) const
    {
        if (t < 0)
            return true;
        const Node &n = at(t);
        const qint64 pieceStart = base + lengthOf(n.left);
        // The left subtree ends where this piece starts, so it is skipped when the start asked for
        // is not before that. A false from visit passes up through all the levels and ends the
        // walk.
        if (from < pieceStart && !visitFrom(n.left, base, from, visit))
            return false;
        if (pieceStart + n.piece.length > from && !visit(n.piece, pieceStart))
            return false;
        return visitFrom(n.right, pieceStart + n.piece.length, from, visit);
    }

    struct Found {
        qint32 node = -1;
        qint64 position = 0; // where the piece starts
        qint64 breaks = 0;   // line breaks before it
    };

    // The piece holding the position, the last one for the end.
    Found findPosition(qint64 pos) const
    {
        Found f;
        qint32 t = root;
        while (t >= 0) {
            const Node &n = at(t);
            const qint64 leftLength = lengthOf(n.left);
            // Strictly less, so a position between two pieces belongs to the later one. Going left
            // thus means the position is before the end of that subtree, and the missing right
            // child tested below is met only at the end of the whole text.
            if (pos < f.position + leftLength) {
                t = n.left;
                continue;
            }
            if (pos < f.position + leftLength + n.piece.length || n.right < 0) {
                f.node = t;
                f.position += leftLength;
                f.breaks += breaksOf(n.left);
                return f;
            }
            f.position += leftLength + n.piece.length;
            f.breaks += breaksOf(n.left) + n.piece.breaks;
            t = n.right;
        }
        // Reached only when the tree is empty; node is then -1, which callers check.
        return f;
    }

    // The piece holding the n-th line break (1-based, at most the document's).
    Found findBreak(qint64 n) const
    {
        Found f;
        qint32 t = root;
        while (t >= 0) {
            const Node &node = at(t);
            const qint64 leftBreaks = breaksOf(node.left);
            // Breaks are counted from 1: with 3 breaks before this piece and 2 in it, n = 4 and n
            // = 5 are found here.
            if (n <= f.breaks + leftBreaks) {
                t = node.left;
                continue;
            }
            if (n <= f.breaks + leftBreaks + node.piece.breaks) {
                f.node = t;
                f.position += lengthOf(node.left);
                f.breaks += leftBreaks;
                return f;
            }
            f.position += lengthOf(node.left) + node.piece.length;
            f.breaks += leftBreaks + node.piece.breaks;
            t = node.right;
        }
        return f;
    }

    qint64 length() const { return lengthOf(root); }
    qint64 clamp(qint64 pos) const { return std::clamp<qint64>(pos, 0, length()); }

    // The first boundary at or after the position.
    qint64 snapForward(qint64 pos) const
    {
        pos = clamp(pos);
        const Found f = findPosition(pos);
        // An empty text or the start of a piece needs no reading, since pieces begin at
        // boundaries.
        if (f.node < 0 || pos == f.position)
            return pos;
        const Piece &p = at(f.node).piece;
        const char *data = bytesOf(p);
        const qsizetype byte = byteAtOrAfter(data, p.bytes, storage, pos - f.position);
        // With "ab", a break stored as LF and "cd", position 3 lies inside the break; the first
        // boundary after it is at byte 3, which gives position 4.
        return f.position + programLength(data, byte, storage);
    }

    // The stored unit just before a boundary and the one at it; 0 at the text's ends.
    char16_t storedBefore(qint64 pos) const
    {
        if (pos <= 0 || pos > length())
            return 0;
        const Found f = findPosition(pos - 1);
        const Piece &p = at(f.node).piece;
        const char *data = bytesOf(p);
        const qsizetype byte = byteAtOrAfter(data, p.bytes, storage, pos - f.position);
        return byte == 0 ? 0
                         : storedUnit(data, byte - unitBytes(storage.encoding), storage.encoding);
    }
    char16_t storedAt(qint64 pos) const
    {
        if (pos < 0 || pos >= length())
            return 0;
        const Found f = findPosition(pos);
        const Piece &p = at(f.node).piece;
        const char *data = bytesOf(p);
        const qsizetype byte = byteAtOrAfter(data, p.bytes, storage, pos - f.position);
        return byte >= p.bytes ? 0 : storedUnit(data, byte, storage.encoding);
    }

    // Appends the text (LF breaks) to the added bytes as stored. Where the breaks are each
    // their file's own, a new one written as LF after a lone CR, or as a CR before a lone LF,
    // would join it into one CR LF: that one is written as CR LF instead.
    void appendStored(QStringView text, qint64 pos)
    {
        if (!storage.mixed || text.isEmpty()) {
            appendEncoded(added, text, storage);
            return;
        }
        const TextStorage crLf = storageOf({Encoding::Utf8, LineBreaks::CrLf});
        TextStorage pair = crLf;
        pair.encoding = storage.encoding;
        const bool head = text.front() == u'\n' && storage.newBreak == LineBreaks::Lf &&
                          storedBefore(pos) == u'\r';
        const bool tail =
            text.back() == u'\n' && storage.newBreak == LineBreaks::Cr && storedAt(pos) == u'\n';
        if (head) {
            appendEncoded(added, text.first(1), pair);
            text = text.sliced(1);
        }
        if (tail && !text.isEmpty()) {
            appendEncoded(added, text.chopped(1), storage);
            appendEncoded(added, text.last(1), pair);
            return;
        }
        appendEncoded(added, text, storage);
    }

    // Takes out [from, to) and returns its pieces for the history. Both ends have to be boundaries
    // already; the bytes themselves stay in their buffer, so the pieces can be put back later.
    std::vector<Piece> removeRange(qint64 from, qint64 to)
    {
        qint32 before = -1;
        qint32 rest = -1;
        qint32 middle = -1;
        qint32 after = -1;
        split(root, from, before, rest);
        // rest starts at from, so the second split is given the length of the range and not its
        // end.
        split(rest, to - from, middle, after);
        std::vector<Piece> removed;
        collect(middle, removed);
        freeTree(middle);
        root = merge(before, after);
        return removed;
    }

    // Puts the pieces in at a boundary. Also used by undo and redo, where a piece that directly
    // continues the one before it in the same source is joined to it again.
    void insertPieces(qint64 pos, const std::vector<Piece> &pieces)
    {
        qint32 before = -1;
        qint32 after = -1;
        split(root, pos, before, after);
        size_t first = 0;
        if (before >= 0 && !pieces.empty()) {
            // Typing: what was just typed follows the piece before the caret in the added
            // bytes, so that piece grows instead of the tree.
            std::vector<qint32> spine;
            // The last piece before the insertion is at the end of the right spine; the nodes on
            // the way hold sums that include it.
            for (qint32 t = before; t >= 0; t = at(t).right)
                spine.push_back(t);
            Piece &last = at(spine.back()).piece;
            const Piece &next = pieces.front();
            // These references into nodes are used up before the loop below calls newNode, which
            // could move them.
            if (last.added == next.added && last.start + last.bytes == next.start &&
                last.bytes + next.bytes <= MaxPieceBytes) {
                last.bytes += next.bytes;
                last.length += next.length;
                last.breaks += next.breaks;
                // Deepest node first, as each sum is made from its children's.
                for (auto t = spine.rbegin(); t != spine.rend(); ++t)
                    update(*t);
                first = 1;
            }
        }
        qint32 middle = -1;
        for (size_t i = first; i < pieces.size(); ++i)
            middle = merge(middle, newNode(pieces[i]));
        root = merge(merge(before, middle), after);
    }

    // How many of the first `count` steps change what a save writes.
    qint64 changesIn(qint64 count) const
    {
        return count <= 0 ? 0 : steps[size_t(count - 1)].changes;
    }

    void record(Edit edit, EditKind kind)
    {
        const bool changesFile = !edit.formatSwitch || !edit.formatSwitch->keepsFile;
        if (done < qint64(steps.size())) {
            // A saved state among the steps dropped comes back only where it wrote this file.
            if (clean > done)
                clean = changesIn(clean) == changesIn(done) ? done : -1;
            steps.resize(size_t(done));
        }
        const qint64 before = changesIn(done);
        if (compoundDepth > 0) {
            if (!compoundOpen) {
                steps.emplace_back();
                steps.back().changes = before;
                ++done;
                compoundOpen = true;
            }
            if (changesFile)
                steps.back().changes = changesIn(done - 1) + 1;
            steps.back().edits.push_back(std::move(edit));
            return;
        }
        const bool typing = kind == EditKind::Typing;
        if (typing && typingOpen && done > 0 && done != clean && steps.back().typing &&
            joinTyping(steps.back().edits.back(), edit))
            return;
        Step step;
        step.typing = typing;
        step.changes = before + (changesFile ? 1 : 0);
        step.edits.push_back(std::move(edit));
        steps.push_back(std::move(step));
        ++done;
        typingOpen = typing;
    }

    // Extends last by next when the two are one run of typing, Backspace or Delete, and returns
    // false with both untouched otherwise. next may be emptied when it is joined.
    static bool joinTyping(Edit &last, Edit &next)
    {
        // Insertions join when the second begins where the first ended: one character at 10, the
        // next at 11.
        if (last.removedLength == 0 && next.removedLength == 0 &&
            next.position == last.position + last.insertedLength) {
            appendPieces(last.inserted, next.inserted);
            last.insertedLength += next.insertedLength;
            return true;
        }
        if (last.insertedLength != 0 || next.insertedLength != 0)
            return false;
        if (next.position + next.removedLength == last.position) { // backwards, Backspace
            // Backspace removes text that stood before what was removed earlier, so the new pieces
            // go in front: [10, 11) and then [9, 10) become [9, 11).
            appendPieces(next.removed, last.removed);
            last.removed = std::move(next.removed);
            last.position = next.position;
            last.removedLength += next.removedLength;
            return true;
        }
        if (next.position == last.position) { // forwards, Delete
            // With Delete the text moves up to the caret, so the position stays the same and the
            // new pieces go behind.
            appendPieces(last.removed, next.removed);
            last.removedLength += next.removedLength;
            return true;
        }
        return false;
    }

    void resetHistory()
    {
        steps.clear();
        done = 0;
        clean = 0;
        compoundDepth = 0;
        compoundOpen = false;
        typingOpen = false;
    }

    // Whether the pieces are the loaded file's bytes, in order and all of them, in the format
    // it was loaded in: then a save writes the file as it was, without a copy.
    bool isPristine() const
    {
        if (format != loadedFormat || storage != loadedStorage || (withoutMark && payloadStart > 0))
            return false;
        qint64 expected = payloadStart;
        bool inOrder = true;
        auto visit = [&](const Piece &p, qint64) {
            inOrder = !p.added && p.start == expected;
            expected += p.bytes;
            return inOrder;
        };
        visitFrom(root, 0, 0, visit);
        // Without a piece there is nothing to keep: the text is empty, and its file is the mark
        // of the format alone, whatever was loaded or converted before.
        return inOrder && expected == original.size() && expected > payloadStart;
    }

    // Decodes the pieces in order with LF breaks and hands the text over piece by piece, never
    // ending between the halves of a surrogate pair: UTF-16 pieces may split a pair, which
    // another encoding has to write as one character.
    template <typename Take>
    void decodeWhole(const std::vector<Piece> &pieces, Take take, bool asStored = false) const
    {
        QString text;
        QChar carried;
        for (size_t i = 0; i < pieces.size(); ++i) {
            text.clear();
            if (!carried.isNull()) {
                text.append(carried);
                carried = QChar();
            }
            if (asStored)
                appendDecodedAsStored(text, bytesOf(pieces[i]), pieces[i].bytes, storage.encoding);
            else
                appendDecoded(text, bytesOf(pieces[i]), pieces[i].bytes, storage, false);
            if (i + 1 < pieces.size() && !text.isEmpty() && text.back().isHighSurrogate()) {
                carried = text.back();
                text.chop(1);
            }
            if (!text.isEmpty())
                take(QStringView(text));
        }
    }

    // Whether the document (and its history, when asked) holds half a surrogate pair alone,
    // which UTF-16 can store and UTF-8 cannot.
    bool holdsLoneSurrogate(bool withHistory) const
    {
        bool lone = false;
        auto scan = [&lone](QStringView text) {
            for (qsizetype i = 0; i < text.size() && !lone; ++i) {
                if (text[i].isHighSurrogate())
                    lone = i + 1 == text.size() || !text[i + 1].isLowSurrogate();
                else if (text[i].isLowSurrogate())
                    lone = i == 0 || !text[i - 1].isHighSurrogate();
            }
        };
        std::vector<Piece> document;
        collect(root, document);
        decodeWhole(document, scan);
        if (!withHistory)
            return lone;
        for (const Step &step : steps) {
            for (const Edit &edit : step.edits) {
                decodeWhole(edit.removed, scan);
                decodeWhole(edit.inserted, scan);
            }
        }
        return lone;
    }

    // The form a save writes in: the format's, each line break kept as it is while the main
    // one stays what it was.
    TextStorage targetStorage() const
    {
        TextStorage target = storageOf(format);
        if (storage.mixed && storage.newBreak == format.breaks)
            target = mixedStorage(target.encoding, format.breaks);
        return target;
    }

    // Encodes text decoded from the storage into another; breaks as stored when both keep
    // every break as it is.
    void encodeInto(QByteArray &out, QStringView text, const TextStorage &to) const
    {
        if (storage.mixed && to.mixed)
            appendEncodedAsIs(out, text, to.encoding);
        else
            appendEncoded(out, text, to);
    }

    // The pieces decoded and stored anew in another form, appended to `converted`.
    std::vector<Piece> convertedPieces(const std::vector<Piece> &pieces, const TextStorage &to,
                                       QByteArray &converted) const
    {
        std::vector<Piece> out;
        decodeWhole(
            pieces,
            [&](QStringView text) {
                const qsizetype start = converted.size();
                encodeInto(converted, text, to);
                const char *data = converted.constData() + start;
                const qsizetype size = converted.size() - start;
                qsizetype done = 0;
                while (done < size) {
                    const qsizetype cut = cutBefore(data + done, size - done, to, MaxPieceBytes);
                    Piece piece;
                    piece.added = true;
                    piece.start = start + done;
                    piece.bytes = qint32(cut);
                    piece.length = qint32(programLength(data + done, cut, to));
                    piece.breaks = qint32(lineBreaks(data + done, cut, to));
                    out.push_back(piece);
                    done += cut;
                }
            },
            storage.mixed && to.mixed);
        return out;
    }

    // Stores the text anew in another form that every character has a place in: pieces of the
    // document and of the history alike, positions unchanged.
    void convertStorage(const TextStorage &to)
    {
        QByteArray converted;
        std::vector<Piece> document;
        collect(root, document);
        document = convertedPieces(document, to, converted);
        for (Step &step : steps) {
            for (Edit &edit : step.edits) {
                edit.removed = convertedPieces(edit.removed, to, converted);
                edit.inserted = convertedPieces(edit.inserted, to, converted);
            }
        }
        storage = to;
        added = std::move(converted);
        original = QByteArray();
        payloadStart = 0;
        rebuild(document);
    }

    // The storage a format takes, as setFormat decides it; whether the text has to be stored
    // anew in it. The history counts only when it is converted too.
    std::pair<TextStorage, bool> storageFor(const TextFormat &to, bool withHistory) const
    {
        TextStorage wanted = storageOf(to);
        // Another encoding keeps each line's own break; another line break makes them all alike.
        if (storage.mixed && to.breaks == storage.newBreak)
            wanted = mixedStorage(wanted.encoding, to.breaks);
        // Windows-1250 storage holds every character of a Windows-1250 text and a Unicode one
        // every character, but UTF-8 no half of a pair; the other way round the text stays
        // stored as it is.
        const bool intoUtf8 = wanted.encoding == StoredEncoding::Utf8 &&
                              storage.encoding != StoredEncoding::Utf8 &&
                              isUnicode(storage.encoding);
        const bool lossless = (isUnicode(wanted.encoding) || !isUnicode(storage.encoding)) &&
                              !(intoUtf8 && holdsLoneSurrogate(withHistory));
        if (wanted != storage && lossless)
            return {wanted, true};
        if (wanted != storage && storage.mixed && !wanted.mixed) {
            // The text stays in its encoding, but the breaks are made alike now: left mixed, a
            // later choice of the old main break would bring back each line's own.
            TextStorage alike = wanted;
            alike.encoding = storage.encoding;
            return {alike, true};
        }
        return {storage, false};
    }

    bool historyHoldsSwitch() const
    {
        return std::any_of(steps.begin(), steps.end(), [](const Step &step) {
            return std::any_of(step.edits.begin(), step.edits.end(),
                               [](const Edit &edit) { return bool(edit.formatSwitch); });
        });
    }

    // The other side of a format choice now, this one kept in its place.
    void swapSides(FormatSwitch &other)
    {
        std::swap(format, other.format);
        std::swap(loadedFormat, other.loadedFormat);
        std::swap(storage, other.storage);
        std::swap(loadedStorage, other.loadedStorage);
        std::swap(withoutMark, other.withoutMark);
        if (!other.ownBytes)
            return;
        std::swap(original, other.original);
        std::swap(payloadStart, other.payloadStart);
        std::swap(added, other.added);
        std::vector<Piece> current;
        collect(root, current);
        rebuild(other.pieces);
        other.pieces = std::move(current);
    }

    // This side, as a format choice keeps it for undo; its bytes and pieces move when the
    // other side has bytes of its own.
    std::shared_ptr<FormatSwitch> takeSide(bool ownBytes)
    {
        auto side = std::make_shared<FormatSwitch>();
        side->format = format;
        side->loadedFormat = loadedFormat;
        side->storage = storage;
        side->loadedStorage = loadedStorage;
        side->withoutMark = withoutMark;
        side->ownBytes = ownBytes;
        if (ownBytes) {
            side->original = std::move(original);
            side->payloadStart = payloadStart;
            side->added = std::move(added);
            original = QByteArray();
            added = QByteArray();
            collect(root, side->pieces);
        }
        return side;
    }

    // Bytes read as a file in that encoding whose byte-order mark, if it has one, takes
    // markSize bytes: the pieces after it, cut and counted in one pass, the format (its main
    // break from the counts) and how the text is stored.
    static std::pair<TextFormat, TextStorage> readFile(const QByteArray &source, Encoding encoding,
                                                       qsizetype markSize,
                                                       std::vector<Piece> &pieces)
    {
        const TextStorage cutting = storageOf({encoding, LineBreaks::CrLf});
        ByteCounts total;
        pieces.clear();
        const char *payload = source.constData() + markSize;
        const qsizetype size = source.size() - markSize;
        pieces.reserve(size_t(size / MaxPieceBytes + 1));
        qsizetype done = 0;
        while (done < size) {
            const qsizetype cut = cutBefore(payload + done, size - done, cutting, MaxPieceBytes);
            const ByteCounts c = countBytes(payload + done, cut, cutting.encoding);
            Piece p;
            p.start = markSize + done;
            p.bytes = qint32(cut);
            total.units += c.units;
            total.lf += c.lf;
            total.cr += c.cr;
            total.crLf += c.crLf;
            p.breaks = qint32(c.lf + c.cr - c.crLf);
            // A lone CR or LF is one unit of a break's two positions.
            p.length = qint32(c.units + c.lf + c.cr - 2 * c.crLf);
            pieces.push_back(p);
            done += cut;
        }
        const qint64 loneLf = total.lf - total.crLf;
        const qint64 loneCr = total.cr - total.crLf;
        const TextFormat format{encoding, mainLineBreak(total.crLf, loneLf, loneCr, encoding)};
        // Breaks all of one kind are stored as that kind; any other mix keeps each line's own.
        const bool uniform = (loneLf == 0 && loneCr == 0) || (total.crLf == 0 && loneCr == 0);
        return {format,
                uniform ? storageOf(format) : mixedStorage(cutting.encoding, format.breaks)};
    }
};

TextBuffer::TextBuffer(QObject *parent) : QObject(parent), d_(std::make_unique<Impl>())
{
    // The storage has to match the default format from the start, as insert encodes with it before
    // anything is loaded.
    d_->storage = storageOf(d_->format);
}

TextBuffer::~TextBuffer() = default;

// Callers take this before they change anything and pass it to emitStateChanges afterwards, so a
// signal goes out only for a state that really changed.
TextBuffer::SignalState TextBuffer::signalState() const
{
    return {isModified(), canUndo(), canRedo()};
}

void TextBuffer::emitStateChanges(const SignalState &before)
{
    const SignalState now = signalState();
    if (now.modified != before.modified)
        emit modificationChanged(now.modified);
    if (now.undo != before.undo)
        emit undoAvailable(now.undo);
    if (now.redo != before.redo)
        emit redoAvailable(now.redo);
}

TextFormat TextBuffer::load(QByteArray bytes)
{
    const SignalState before = signalState();
    const qint64 oldLength = length();
    const TextFormat oldFormat = format();
    Impl &d = *d_;
    const Encoding encoding = detectEncoding(bytes);
    std::vector<Piece> pieces;
    const qsizetype markSize = byteOrderMark(encoding).size();
    const auto [format, storage] = Impl::readFile(bytes, encoding, markSize, pieces);

    d.original = std::move(bytes);
    d.payloadStart = markSize;
    d.added = QByteArray();
    d.format = d.loadedFormat = format;
    d.storage = d.loadedStorage = storage;
    d.withoutMark = false;
    d.rebuild(pieces);
    d.resetHistory();
    emit contentsChange(0, oldLength, length());
    if (format != oldFormat)
        emit formatChanged(format);
    emitStateChanges(before);
    return format;
}

void TextBuffer::clear(TextFormat format)
{
    const SignalState before = signalState();
    const qint64 oldLength = length();
    const TextFormat oldFormat = d_->format;
    Impl &d = *d_;
    // The mark alone: what an empty file in that format holds.
    d.original = byteOrderMark(format.encoding).toByteArray();
    d.payloadStart = d.original.size();
    d.added = QByteArray();
    d.format = d.loadedFormat = format;
    d.storage = d.loadedStorage = storageOf(format);
    d.withoutMark = false;
    d.rebuild({});
    d.resetHistory();
    emit contentsChange(0, oldLength, 0);
    if (format != oldFormat)
        emit formatChanged(format);
    emitStateChanges(before);
}

TextFormat TextBuffer::format() const
{
    return d_->format;
}

void TextBuffer::setFormat(TextFormat format)
{
    Impl &d = *d_;
    if (d.historyHoldsSwitch()) {
        // Each choice in the history keeps the bytes of its own side, which a conversion of
        // the steps before it would have to follow: the history goes, as after a load.
        clearHistory();
    }
    const TextFormat oldFormat = d.format;
    const auto [storage, convert] = d.storageFor(format, true);
    if (convert)
        d.convertStorage(storage);
    d.format = format;
    if (format.encoding != oldFormat.encoding)
        d.withoutMark = false;
    if (format != oldFormat)
        emit formatChanged(format);
}

void TextBuffer::convert(TextFormat format)
{
    Impl &d = *d_;
    if (format == d.format)
        return;
    const SignalState before = signalState();
    const auto [storage, convert] = d.storageFor(format, false);
    QByteArray converted;
    std::vector<Piece> document;
    if (convert) {
        d.collect(d.root, document);
        document = d.convertedPieces(document, storage, converted);
    }
    Edit edit;
    edit.formatSwitch = d.takeSide(convert);
    if (convert) {
        d.original = QByteArray();
        d.payloadStart = 0;
        d.added = std::move(converted);
        d.storage = storage;
        d.rebuild(document);
    }
    // A file converted is written in its encoding's own form, mark included.
    d.format = format;
    d.withoutMark = false;
    d.record(std::move(edit), EditKind::Command);
    emit formatChanged(format);
    emitStateChanges(before);
}

bool TextBuffer::reopen(Encoding encoding)
{
    Impl &d = *d_;
    const SignalState before = signalState();
    const qint64 oldLength = length();
    const TextFormat oldFormat = d.format;
    QByteArray bytes = fileBytes();
    const QByteArrayView mark = byteOrderMark(encoding);
    const qsizetype markSize = !mark.isEmpty() && bytes.startsWith(mark) ? mark.size() : 0;
    const bool lossless = decodesWithoutLoss(QByteArrayView(bytes).sliced(markSize), encoding);
    if (!lossless)
        bytes = repairedBytes(bytes, markSize, encoding);
    std::vector<Piece> pieces;
    const auto [format, storage] = Impl::readFile(bytes, encoding, markSize, pieces);

    Edit edit;
    edit.formatSwitch = d.takeSide(true);
    edit.formatSwitch->rereads = true;
    edit.formatSwitch->keepsFile = lossless;
    d.original = std::move(bytes);
    d.payloadStart = markSize;
    d.added = QByteArray();
    d.format = d.loadedFormat = format;
    d.storage = d.loadedStorage = storage;
    d.withoutMark = !mark.isEmpty() && markSize == 0;
    d.rebuild(pieces);
    d.record(std::move(edit), EditKind::Command);
    emit contentsChange(0, oldLength, length());
    if (format != oldFormat)
        emit formatChanged(format);
    emitStateChanges(before);
    return lossless;
}

qint64 TextBuffer::length() const
{
    return d_->length();
}

qint64 TextBuffer::lineCount() const
{
    // An empty text has one line, and a break at the very end is followed by an empty last line.
    return d_->breaksOf(d_->root) + 1;
}

qint64 TextBuffer::lineStart(qint64 line) const
{
    const Impl &d = *d_;
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    if (line == 0)
        return 0;
    // Line n, counted from 0, starts just after the n-th break. The clamp above guarantees that
    // this break exists and so that a node is found.
    const Impl::Found f = d.findBreak(line);
    const Piece &p = d.at(f.node).piece;
    const char *data = d.bytesOf(p);
    const qsizetype byte = byteAfterBreak(data, p.bytes, d.storage, line - f.breaks);
    return f.position + programLength(data, byte, d.storage);
}

qint64 TextBuffer::lineEnd(qint64 line) const
{
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    return line + 1 < lineCount() ? lineStart(line + 1) - 2 : length();
}

qint64 TextBuffer::lineAt(qint64 position) const
{
    const Impl &d = *d_;
    position = d.clamp(position);
    const Impl::Found f = d.findPosition(position);
    if (f.node < 0)
        return 0;
    const Piece &p = d.at(f.node).piece;
    const char *data = d.bytesOf(p);
    // A position inside a break counts as after it, the same way snapForward moves it, so columnAt
    // gives 0 on the next line and not a negative column.
    const qsizetype byte = byteAtOrAfter(data, p.bytes, d.storage, position - f.position);
    return f.breaks + lineBreaks(data, byte, d.storage);
}

qint64 TextBuffer::columnAt(qint64 position) const
{
    return d_->snapForward(position) - lineStart(lineAt(position));
}

qint64 TextBuffer::position(qint64 line, qint64 column) const
{
    const qint64 start = lineStart(line);
    // A column beyond the line stops at its end, before the break: column 9 of "ab" gives 2.
    return start + std::clamp<qint64>(column, 0, lineEnd(line) - start);
}

void TextBuffer::forEachLongLine(
    qint64 firstLine, qint64 lastLine, qint64 longerThan,
    const std::function<void(qint64 line, qint64 start, qint64 length)> &visit) const
{
    const Impl &d = *d_;
    firstLine = std::clamp<qint64>(firstLine, 0, lineCount() - 1);
    lastLine = std::clamp<qint64>(lastLine, 0, lineCount() - 1);
    if (lastLine < firstLine)
        return;
    if (longerThan < MaxPieceBytes) {
        for (qint64 line = firstLine; line <= lastLine; ++line) {
            const qint64 start = lineStart(line);
            const qint64 length = lineEnd(line) - start;
            if (length > longerThan)
                visit(line, start, length);
        }
        return;
    }
    // A line between two breaks of one piece is shorter than the piece's bytes, hence than
    // longerThan: only the lines that cross a piece's edge can be long, and each of them is
    // measured by its first and its last break.
    qint64 line = firstLine;
    qint64 start = lineStart(firstLine);
    auto each = [&](const Piece &p, qint64 pieceStart) {
        if (p.breaks == 0)
            return true;
        const char *data = d.bytesOf(p);
        qsizetype from = 0;
        qint64 breaks = p.breaks;
        if (start > pieceStart) {
            // The first line starts inside this piece: only the breaks after its start count.
            from = byteAtOrAfter(data, p.bytes, d.storage, start - pieceStart);
            breaks = lineBreaks(data + from, p.bytes - from, d.storage);
            if (breaks == 0)
                return true;
        }
        const qsizetype after = from + byteAfterBreak(data + from, p.bytes - from, d.storage, 1);
        // A line break counts as two, whatever its bytes.
        const qint64 end = pieceStart + programLength(data, after, d.storage) - 2;
        if (end - start > longerThan)
            visit(line, start, end - start);
        line += breaks;
        const qsizetype last = byteAfterLastBreak(data, p.bytes, d.storage);
        start = pieceStart + p.length - programLength(data + last, p.bytes - last, d.storage);
        return line <= lastLine;
    };
    d.visitFrom(d.root, 0, start, each);
    if (line <= lastLine && length() - start > longerThan)
        visit(line, start, length() - start);
}

// Returns exactly the positions asked for, after limiting them to the text, with breaks as CR LF.
// Unlike an edit it does not move the ends to a boundary, so a range may start or end between the
// CR and the LF.
QString TextBuffer::text(qint64 position, qint64 count) const
{
    const Impl &d = *d_;
    const qint64 from = d.clamp(position);
    const qint64 to = from + std::clamp<qint64>(count, 0, length() - from);
    QString out;
    if (from == to)
        return out;
    out.reserve(to - from);
    QString partial;
    auto visit = [&](const Piece &p, qint64 start) {
        if (start >= to)
            return false;
        const char *data = d.bytesOf(p);
        const qint64 s = std::max(from, start) - start;
        const qint64 e = std::min(to, start + p.length) - start;
        if (s == 0 && e == p.length) {
            appendDecoded(out, data, p.bytes, d.storage, true);
            return true;
        }
        // Whole characters decoded, then the part asked for taken from them.
        const qsizetype first = byteAtOrBefore(data, p.bytes, d.storage, s);
        const qsizetype last = e == p.length ? p.bytes : byteAtOrAfter(data, p.bytes, d.storage, e);
        const qint64 skipped = programLength(data, first, d.storage);
        partial.clear();
        appendDecoded(partial, data + first, last - first, d.storage, true);
        // The decoded part starts at skipped, so the offset is counted from there. With "ab", LF,
        // "cd" and a range from 3, decoding starts at 2 and one unit is dropped, which leaves the
        // LF and "cd".
        out.append(QStringView(partial).sliced(s - skipped, e - s));
        return true;
    };
    d.visitFrom(d.root, 0, from, visit);
    return out;
}

QString TextBuffer::text() const
{
    return text(0, length());
}

QString TextBuffer::lineText(qint64 line) const
{
    const qint64 start = lineStart(line);
    return text(start, lineEnd(line) - start);
}

qint64 TextBuffer::insert(qint64 position, QStringView text, EditKind kind)
{
    Impl &d = *d_;
    if (text.isEmpty())
        return 0;
    QString stored = withLfBreaks(text);
    if (d.format.encoding == Encoding::Windows1250)
        stored = keepWindows1250(stored);
    const SignalState before = signalState();
    const qsizetype start = d.added.size();
    Edit edit;
    edit.position = d.snapForward(position);
    d.appendStored(stored, edit.position);
    edit.inserted = d.piecesOf(true, start, d.added.size() - start);
    for (const Piece &p : edit.inserted)
        edit.insertedLength += p.length;
    d.insertPieces(edit.position, edit.inserted);
    const qint64 at = edit.position;
    const qint64 added = edit.insertedLength;
    d.record(std::move(edit), kind);
    emit contentsChange(at, 0, added);
    emitStateChanges(before);
    return added;
}

qint64 TextBuffer::remove(qint64 position, qint64 count, EditKind kind)
{
    Impl &d = *d_;
    position = d.clamp(position);
    const qint64 from = d.snapForward(position);
    const qint64 to = d.snapForward(position + std::clamp<qint64>(count, 0, length() - position));
    if (to <= from)
        return 0;
    const SignalState before = signalState();
    Edit edit;
    edit.position = from;
    // A lone CR and a lone LF brought together would be one CR LF: the LF goes with what is
    // removed and a CR LF takes its place, the two breaks staying two.
    const bool joins = d.storage.mixed && d.storedBefore(from) == u'\r' && d.storedAt(to) == u'\n';
    const qint64 end = joins ? to + 2 : to;
    edit.removedLength = end - from;
    edit.removed = d.removeRange(from, end);
    if (joins) {
        const qsizetype start = d.added.size();
        TextStorage pair = storageOf({Encoding::Utf8, LineBreaks::CrLf});
        pair.encoding = d.storage.encoding;
        appendEncoded(d.added, u"\n", pair);
        edit.inserted = d.piecesOf(true, start, d.added.size() - start);
        edit.insertedLength = 2;
        d.insertPieces(from, edit.inserted);
    }
    const qint64 added = edit.insertedLength;
    d.record(std::move(edit), kind);
    emit contentsChange(from, end - from, added);
    emitStateChanges(before);
    return to - from;
}

qint64 TextBuffer::replace(qint64 position, qint64 count, QStringView text)
{
    // Fixed before the removal, so that the new text goes in exactly where the old text was taken
    // out.
    const qint64 at = d_->snapForward(position);
    beginCompoundEdit();
    remove(at, count);
    const qint64 inserted = insert(at, text);
    endCompoundEdit();
    return inserted;
}

void TextBuffer::beginCompoundEdit()
{
    // Calls may be nested; only the outermost one starts a group. It also ends the typing step, so
    // keys pressed after the group do not join those from before it.
    if (d_->compoundDepth++ == 0) {
        d_->compoundOpen = false;
        d_->typingOpen = false;
    }
}

void TextBuffer::endCompoundEdit()
{
    // An end without a matching begin is ignored rather than making the depth negative.
    if (d_->compoundDepth > 0 && --d_->compoundDepth == 0)
        d_->compoundOpen = false;
}

void TextBuffer::closeTypingGroup()
{
    d_->typingOpen = false;
}

void TextBuffer::clearHistory()
{
    const SignalState before = signalState();
    const bool modified = isModified();
    d_->resetHistory();
    // The saved state, if it is not this one, can never come back.
    d_->clean = modified ? -1 : 0;
    emitStateChanges(before);
}

bool TextBuffer::canUndo() const
{
    // Not while a compound edit is open: its step is still being filled, and taking it back would
    // leave later edits in the wrong step.
    return d_->compoundDepth == 0 && d_->done > 0;
}

bool TextBuffer::canRedo() const
{
    return d_->compoundDepth == 0 && d_->done < qint64(d_->steps.size());
}

void TextBuffer::undo()
{
    if (!canUndo())
        return;
    Impl &d = *d_;
    const SignalState before = signalState();
    const size_t step = size_t(d.done - 1);
    --d.done;
    d.typingOpen = false;
    const TextFormat oldFormat = d.format;
    for (size_t i = d.steps[step].edits.size(); i-- > 0;) {
        const Edit &e = d.steps[step].edits[i];
        if (e.formatSwitch) {
            const qint64 oldLength = length();
            d.swapSides(*e.formatSwitch);
            if (e.formatSwitch->rereads)
                emit contentsChange(0, oldLength, length());
            continue;
        }
        const qint64 at = e.position;
        const qint64 removed = e.insertedLength;
        const qint64 added = e.removedLength;
        d.removeRange(at, at + e.insertedLength);
        d.insertPieces(at, e.removed);
        emit contentsChange(at, removed, added);
    }
    if (d.format != oldFormat)
        emit formatChanged(d.format);
    emitStateChanges(before);
}

void TextBuffer::redo()
{
    if (!canRedo())
        return;
    Impl &d = *d_;
    const SignalState before = signalState();
    const size_t step = size_t(d.done);
    ++d.done;
    d.typingOpen = false;
    const TextFormat oldFormat = d.format;
    for (size_t i = 0; i < d.steps[step].edits.size(); ++i) {
        const Edit &e = d.steps[step].edits[i];
        if (e.formatSwitch) {
            const qint64 oldLength = length();
            d.swapSides(*e.formatSwitch);
            if (e.formatSwitch->rereads)
                emit contentsChange(0, oldLength, length());
            continue;
        }
        const qint64 at = e.position;
        const qint64 removed = e.removedLength;
        const qint64 added = e.insertedLength;
        d.removeRange(at, at + e.removedLength);
        d.insertPieces(at, e.inserted);
        emit contentsChange(at, removed, added);
    }
    if (d.format != oldFormat)
        emit formatChanged(d.format);
    emitStateChanges(before);
}

bool TextBuffer::isModified() const
{
    const Impl &d = *d_;
    return d.clean < 0 || d.changesIn(d.done) != d.changesIn(d.clean);
}

void TextBuffer::markSaved()
{
    const SignalState before = signalState();
    d_->clean = d_->done;
    // The next key starts a new step, so that undo can stop at the saved state.
    d_->typingOpen = false;
    emitStateChanges(before);
}

void TextBuffer::forEachFileChunk(const std::function<void(QByteArrayView)> &write) const
{
    const Impl &d = *d_;
    if (d.isPristine()) {
        write(d.original);
        return;
    }
    capture().forEachFileChunk(write);
}

QByteArrayView TextBuffer::fileMark() const
{
    return d_->mark();
}

bool TextBuffer::savesStoredBytes() const
{
    return d_->targetStorage() == d_->storage;
}

void TextBuffer::omitFileMark()
{
    d_->withoutMark = !byteOrderMark(d_->format.encoding).isEmpty();
}

QByteArray TextBuffer::fileBytes() const
{
    if (d_->isPristine())
        return d_->original;
    QByteArray bytes;
    // Room for the longest mark, 3 bytes, on top of the text. When the text is encoded anew this
    // is only an estimate and the array grows if needed.
    bytes.reserve(d_->bytesOfTree(d_->root) + 3);
    forEachFileChunk([&bytes](QByteArrayView chunk) { bytes.append(chunk); });
    return bytes;
}

// The first chunk may begin before from, at the start of the character or break that holds it, and
// the position passed along says where. Each view is valid only during its call, and nothing is
// visited when from is the end of the text.
void TextBuffer::forEachTextChunk(
    qint64 from, const std::function<bool(qint64 position, QStringView text)> &visit) const
{
    const Impl &d = *d_;
    from = d.clamp(from);
    QString chunk;
    auto each = [&](const Piece &p, qint64 start) {
        const char *data = d.bytesOf(p);
        qsizetype first = 0;
        qint64 position = start;
        if (from > start) {
            first = byteAtOrBefore(data, p.bytes, d.storage, from - start);
            position = start + programLength(data, first, d.storage);
        }
        chunk.clear();
        appendDecoded(chunk, data + first, p.bytes - first, d.storage, true);
        return visit(position, chunk);
    };
    d.visitFrom(d.root, 0, from, each);
}

qint64 TextBuffer::indexOf(QStringView text, qint64 from) const
{
    const Impl &d = *d_;
    if (text.isEmpty())
        return -1;
    const QString wanted = withLfBreaks(text);
    if (d.storage.mixed && wanted.contains(u'\n')) {
        // Breaks stored each its own way are compared as the text they are.
        QString needle = wanted;
        needle.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return this->text().indexOf(needle, d.snapForward(from));
    }
    // "?" would stand in for what has no byte and find a real "?".
    if (d.storage.encoding == StoredEncoding::Windows1250 && !onlyWindows1250(wanted))
        return -1;
    QByteArray needle;
    appendEncoded(needle, wanted, d.storage);
    return findStoredBytes(from, needle.size(), [&needle](QByteArrayView bytes, qsizetype start) {
        return findBytes(bytes, needle, start);
    });
}

TextStorage TextBuffer::storage() const
{
    return d_->storage;
}

qint64 TextBuffer::findStoredBytes(
    qint64 from, qsizetype size,
    const std::function<qsizetype(QByteArrayView bytes, qsizetype from)> &find) const
{
    const Impl &d = *d_;
    if (size <= 0)
        return -1;
    from = d.clamp(from);
    // Only matches at a character's start count: in UTF-16 an even byte (every piece starts at
    // one); in the other encodings a match of whole characters cannot start anywhere else.
    const bool wide = isUnicode(d.storage.encoding) && d.storage.encoding != StoredEncoding::Utf8;
    auto search = [&](QByteArrayView hay, qsizetype start) {
        qsizetype at = find(hay, start);
        while (wide && at >= 0 && at % 2 != 0)
            at = find(hay, at + 1);
        return at;
    };
    // A piece is searched once the pieces after it hold the n - 1 bytes a match that starts
    // near its end may reach into, or the text ends: the search stops at the first match and
    // never looks further ahead than that.
    struct Queued {
        Piece piece;
        qint64 start = 0;
        qsizetype begin = 0;
    };
    std::deque<Queued> queue;
    qsizetype ahead = 0; // bytes of the queued pieces after the front one
    const qsizetype overlap = size - 1;
    qint64 found = -1;
    QByteArray window;
    auto searchFront = [&]() {
        const Queued &q = queue.front();
        const Piece &p = q.piece;
        const char *data = d.bytesOf(p);
        const qsizetype inside = search(QByteArrayView(data, p.bytes), q.begin);
        if (inside >= 0) {
            found = q.start + programLength(data, inside, d.storage);
            return true;
        }
        if (queue.size() > 1) {
            ahead -= queue[1].piece.bytes;
            // A match that starts near the end of this piece and goes on into the next ones.
            qsizetype tailStart = std::max<qsizetype>(q.begin, p.bytes - overlap);
            if (wide)
                tailStart += tailStart % 2;
            const qsizetype tail = p.bytes - tailStart;
            if (overlap > 0 && tail > 0) {
                window.resize(0);
                window.append(data + tailStart, tail);
                for (size_t j = 1; j < queue.size() && window.size() < tail + overlap; ++j) {
                    const Piece &next = queue[j].piece;
                    const qsizetype take =
                        std::min<qsizetype>(next.bytes, tail + overlap - window.size());
                    window.append(d.bytesOf(next), take);
                }
                const qsizetype at = search(window, 0);
                if (at >= 0 && at < tail) {
                    found = q.start + programLength(data, tailStart + at, d.storage);
                    return true;
                }
            }
        }
        queue.pop_front();
        return false;
    };
    auto visit = [&](const Piece &p, qint64 start) {
        const char *data = d.bytesOf(p);
        const qsizetype begin =
            from > start ? byteAtOrAfter(data, p.bytes, d.storage, from - start) : 0;
        if (!queue.empty())
            ahead += p.bytes;
        queue.push_back({p, start, begin});
        while (queue.size() > 1 && ahead >= overlap) {
            if (searchFront())
                return false;
        }
        return true;
    };
    d.visitFrom(d.root, 0, from, visit);
    while (found < 0 && !queue.empty())
        searchFront();
    return found;
}

CapturedText TextBuffer::capture() const
{
    const Impl &d = *d_;
    std::vector<CapturedText::Run> runs;
    runs.reserve(d.nodes.size() - d.freeNodes.size());
    auto note = [&runs](const Piece &p, qint64) {
        runs.push_back({p.added, p.start, p.bytes, p.length});
        return true;
    };
    d.visitFrom(d.root, 0, 0, note);
    // Copies of the two arrays share their bytes; the next append to the added bytes copies
    // them for the buffer while the capture still holds them.
    return CapturedText(d.original, d.added, d.storage, std::move(runs), d.targetStorage(),
                        d.mark());
}
