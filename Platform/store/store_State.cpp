// The local store's state file: the checked reader, the writer and the atomic replacement.
#include "Platform/store/store_State.h"

#include "Core/base/Stream.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Parser_TC.h"
#include "Core/da/da_TextWriter.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <unordered_map>

namespace tarnel::store {

// ---------------------------------------------------------------------------------------------
// State

void State::clear()
{
    build_id = 0;
    local_user = 0;
    users.clear();
    achievements.clear();
    boards.clear();
}

// Exact, case-sensitive match by linear search; name must not be null, as it is compared with a
// std::string.
i32 State::find_board(const char* name) const
{
    for (size_t i = 0; i < boards.size(); ++i)
        if (boards[i].name == name)
            return i32(i);
    return -1;
}

i32 State::find_user(UserId id) const
{
    for (size_t i = 0; i < users.size(); ++i)
        if (users[i].id == id)
            return i32(i);
    return -1;
}

// Strict: equal scores are not better either way round, which put_score and the reader's sort both
// rely on for ties. Any sort other than ascending ranks the higher score first.
bool State::better(SortMethod sort, i32 a, i32 b)
{
    return sort == SortMethod::ascending ? a < b : a > b;
}

i32 State::find_entry(const StateBoard& board, UserId user)
{
    for (size_t i = 0; i < board.entries.size(); ++i)
        if (board.entries[i].user == user)
            return i32(i);
    return -1;
}

// Needs entries sorted best first and keeps them so, with one entry per user. False means a new
// user found the board full; a score that was merely not taken answers true with changed false.
bool State::put_score(StateBoard& board, UserId user, i32 score, UploadMethod method, bool* changed) const
{
    *changed = false;
    const i32 at = find_entry(board, user);
    if (at >= 0) {
        const i32 old = board.entries[size_t(at)].score;
        // With keep_best an equal score is not better, so the user keeps the earlier rank.
        if (method == UploadMethod::keep_best && !better(board.sort, score, old))
            return true;
        // A forced score equal to the old one stays put: inserting it again would drop it behind
        // its ties.
        if (method != UploadMethod::keep_best && score == old)
            return true;
        // The old entry goes before the new place is sought, so the user is not ranked against
        // their own earlier score.
        board.entries.erase(board.entries.begin() + at);
    } else if (board.entries.size() >= MaxEntries) {
        // Applies to new users alone, whatever their score; a user already on the board replaces
        // an entry and the count does not grow.
        return false;
    }
    // After every entry that is at least as good: an equal score ranks after the earlier one.
    size_t pos = 0;
    // Descending 90, 80, 80 with a new 80: none of the three is beaten, so pos ends at 3 and the
    // newcomer ranks fourth. A new 85 stops at pos 1.
    while (pos < board.entries.size() && !better(board.sort, score, board.entries[pos].score))
        ++pos;
    board.entries.insert(board.entries.begin() + i64(pos), StateEntry{user, score});
    *changed = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Typed access to the attributes of one document. Each check that fails logs its reason through
// fail and answers false, so read_state just returns.
struct Reader {
    const char* doc;

    // Answers false in every case, so a check can log and leave in one return statement.
    bool fail(const char* what, const char* detail = "") const
    {
        log::error("store", "\"%s\": %s%s, ignoring the file\n", doc, what, detail);
        return false;
    }

    // A text attribute decoded into out (at most max bytes); an absent one is an error.
    bool text(const da::Node* node, const char* key, u32 max, std::string& out) const
    {
        const da::Attribute* a = node->find_attribute(key);
        if (a == nullptr)
            return fail("missing text ", key);
        // An attribute without a value reads as an empty text; callers that need a name test for
        // emptiness themselves.
        if (a->type() == da::typeNone) {
            out.clear();
            return true;
        }
        if (a->type() != da::typeString || a->value.text == nullptr)
            return fail("not a text: ", key);
        const char* raw = a->value.text;
        const size_t raw_length = std::strlen(raw);
        // An escape is four bytes for one: a longer text cannot decode to max bytes.
        if (raw_length > size_t(max) * 4)
            return fail("text too long: ", key);
        char decoded[State::MaxPersonaName * 4 + 8];
        const u32 n = da::text::decode(raw, decoded, sizeof(decoded));
        // n counts a zero byte that an escape produced while strlen stops at it, so differing
        // lengths reveal one.
        if (n > max || std::strlen(decoded) != n)
            return fail("text too long or holding a zero byte: ", key);
        out.assign(decoded, n);
        return true;
    }

    // A whole number within [low, high], written as a text of decimal digits (or, for small
    // values, as a plain number).
    bool number(const da::Node* node, const char* key, i64 low, u64 high, u64* out, bool* negative) const
    {
        const da::Attribute* a = node->find_attribute(key);
        if (a == nullptr)
            return fail("missing number ", key);
        *negative = false;
        if (a->type() == da::typeNumber) {
            const f32 v = a->value.number;
            // 16777216 is 2^24, up to which an f32 holds each whole number exactly. The negated
            // range test also refuses NaN, and it runs before the cast to i64, which is undefined
            // for values that do not fit.
            if (!(v >= -16777216.0f && v <= 16777216.0f) || v != f32(i64(v)))
                return fail("not a whole number: ", key);
            const i64 i = i64(v);
            // low is signed and high unsigned, so the value is compared with high only once it is
            // known not to be negative.
            if (i < low || (i >= 0 && u64(i) > high))
                return fail("number out of range: ", key);
            *negative = i < 0;
            *out = u64(i < 0 ? -i : i);
            return true;
        }
        if (a->type() != da::typeString || a->value.text == nullptr)
            return fail("not a number: ", key);
        const char* p = a->value.text;
        if (*p == '-') {
            *negative = true;
            ++p;
        }
        if (*p == 0)
            return fail("not a number: ", key);
        u64 v = 0;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9')
                return fail("not a number: ", key);
            const u64 digit = u64(*p - '0');
            // Tested before multiplying, so v cannot wrap. The largest u64 ends in ...1615: with v
            // at 1844674407370955161 a next digit 5 passes, while 6 lowers the limit to ...160 and
            // is refused.
            if (v > (~u64(0) - digit) / 10)
                return fail("number out of range: ", key);
            v = v * 10 + digit;
        }
        // Compares magnitudes. For low = -2147483648 the limit is 2147483647 + 1; adding 1 before
        // negating avoids overflow at the smallest i64. A low of 0 or more refuses any minus sign,
        // "-0" included. A positive text is not compared with low here, so signed32 and user_id
        // check that end themselves.
        if (*negative ? (low >= 0 || v > u64(-(low + 1)) + 1) : v > high)
            return fail("number out of range: ", key);
        // Where negatives are allowed, "-0" becomes a plain 0.
        if (*negative && v == 0)
            *negative = false;
        *out = v;
        return true;
    }

    bool signed32(const da::Node* node, const char* key, i32 low, i32 high, i32* out) const
    {
        u64 v = 0;
        bool neg = false;
        if (!number(node, key, low, u64(i64(high)), &v, &neg))
            return false;
        *out = neg ? i32(-i64(v)) : i32(v);
        // Catches a text below a positive low, which number lets through: a sort of "0" with the
        // range 1 to 2 is refused here.
        if (*out < low || *out > high)
            return fail("number out of range: ", key);
        return true;
    }

    // Takes the whole u64 range except 0. An id above 16777216 has to be written as text, because
    // number refuses a larger plain one.
    bool user_id(const da::Node* node, const char* key, UserId* out) const
    {
        bool neg = false;
        if (!number(node, key, 1, ~u64(0), out, &neg))
            return false;
        if (neg || *out == 0)
            return fail("not a user id: ", key);
        return true;
    }

    // An absent flag reads as false and is no error, unlike texts and numbers. read_state counts
    // on this to refuse a document without "complete".
    bool flag(const da::Node* node, const char* key, bool* out) const
    {
        const da::Attribute* a = node->find_attribute(key);
        if (a == nullptr) {
            *out = false;
            return true;
        }
        if (a->type() != da::typeBool)
            return fail("not true or false: ", key);
        *out = a->value.flag != 0;
        return true;
    }
};

u32 count_children(const da::Node* node, const char* name)
{
    u32 n = 0;
    for (u32 i = 0; i < node->child_count(); ++i)
        if (std::strcmp(node->child(i)->name(), name) == 0)
            ++n;
    return n;
}

// The state is data only: no line may be a directive (an include would read another file) and
// no value may refer to a macro.
bool plain_document(const char* bytes, u32 size)
{
    // Blanks leave this set, so an indented '#' is refused too, while a '#' after other text on
    // its line passes.
    bool line_start = true;
    for (u32 i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == 0)
            return false;
        // The raw bytes are scanned without regard to quotes or comments, so "$(" inside a quoted
        // name refuses the document as well.
        if (c == '$' && i + 1 < size && bytes[i + 1] == '(')
            return false;
        if (c == '\n') {
            line_start = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            if (line_start && c == '#')
                return false;
            line_start = false;
        }
    }
    return true;
}

} // namespace

// out is emptied first and filled by the last step alone, so a document that fails anywhere leaves
// an empty state and not half of one.
bool read_state(const void* data, u32 size, const char* name, State& out)
{
    out.clear();
    const Reader r{name ? name : "store"};
    if (data == nullptr || size == 0)
        return r.fail("empty document");
    if (size > State::MaxFileBytes)
        return r.fail("document too large");
    // Has to come before the parser, which could act on a directive while it reads.
    if (!plain_document(static_cast<const char*>(data), size))
        return r.fail("directive, macro or zero byte in the document");

    da::ErrorText error;
    da::ParserTC parser(&error);
    da::Tree tree;
    io::MemInputStream in(data, size);
    if (!parser.parse(&in, r.doc, tree) || tree.root() == nullptr)
        return r.fail("not a text configuration: ", error.c_str());
    const da::Node* root = tree.root()->find_child("store");
    if (root == nullptr)
        return r.fail("no \"store\" block");

    // Written last: a document cut short lacks it, even where the text reader forgives the
    // missing ends of its blocks.
    bool complete = false;
    if (!r.flag(root, "complete", &complete))
        return false;
    if (!complete)
        return r.fail("document not complete");

    State s;
    if (!r.signed32(root, "build", 0, 0x7FFFFFFF, &s.build_id) || !r.user_id(root, "local_user", &s.local_user))
        return false;

    // Counted ahead of the loops, so a document over a limit is refused before memory is reserved
    // for it. Duplicates count towards the limit although they are dropped later.
    const u32 user_count = count_children(root, "user");
    const u32 achievement_count = count_children(root, "achievement");
    const u32 board_count = count_children(root, "board");
    if (user_count > State::MaxUsers)
        return r.fail("too many users");
    if (achievement_count > State::MaxAchievements)
        return r.fail("too many achievements");
    if (board_count > State::MaxBoards)
        return r.fail("too many boards");

    std::unordered_map<UserId, u32> user_index;
    user_index.reserve(user_count);
    s.users.reserve(user_count);
    s.achievements.reserve(achievement_count);
    s.boards.reserve(board_count);

    // Users are gathered in a first pass and boards in a second, so an entry may name a user whose
    // block comes after the board.
    for (u32 i = 0; i < root->child_count(); ++i) {
        const da::Node* c = root->child(i);
        if (std::strcmp(c->name(), "user") == 0) {
            StateUser u;
            if (!r.user_id(c, "id", &u.id) || !r.text(c, "name", State::MaxPersonaName, u.name))
                return false;
            // The first block of a repeated id wins; a later one must still pass the checks but is
            // dropped.
            if (user_index.emplace(u.id, u32(s.users.size())).second)
                s.users.push_back(std::move(u));
        } else if (std::strcmp(c->name(), "achievement") == 0) {
            StateAchievement a;
            if (!r.text(c, "name", State::MaxAchievementName, a.name) || !r.flag(c, "unlocked", &a.unlocked))
                return false;
            if (a.name.empty())
                return r.fail("achievement without a name");
            const bool known = std::any_of(s.achievements.begin(), s.achievements.end(),
                                           [&](const StateAchievement& x) { return x.name == a.name; });
            // A repeated name keeps the first block's unlocked flag.
            if (!known)
                s.achievements.push_back(std::move(a));
        }
    }
    if (user_index.find(s.local_user) == user_index.end())
        return r.fail("the local user is not among the users");

    for (u32 i = 0; i < root->child_count(); ++i) {
        const da::Node* c = root->child(i);
        if (std::strcmp(c->name(), "board") != 0)
            continue;
        StateBoard b;
        i32 sort = 0, display = 0;
        // The ranges leave out 0, the none value of both enums, so the casts below yield a real
        // sort and display.
        if (!r.text(c, "name", State::MaxBoardName, b.name) || !r.signed32(c, "sort", 1, 2, &sort) ||
            !r.signed32(c, "display", 1, 3, &display))
            return false;
        if (b.name.empty())
            return r.fail("board without a name");
        b.sort = SortMethod(sort);
        b.display = DisplayType(display);
        const u32 entry_count = count_children(c, "entry");
        if (entry_count > State::MaxEntries)
            return r.fail("too many entries on board ", b.name.c_str());
        b.entries.reserve(entry_count);
        std::unordered_map<UserId, u32> on_board;
        on_board.reserve(entry_count);
        for (u32 j = 0; j < c->child_count(); ++j) {
            const da::Node* e = c->child(j);
            if (std::strcmp(e->name(), "entry") != 0)
                continue;
            StateEntry entry;
            if (!r.user_id(e, "user", &entry.user) ||
                !r.signed32(e, "score", i32(0x80000000u), 0x7FFFFFFF, &entry.score))
                return false;
            if (user_index.find(entry.user) == user_index.end())
                return r.fail("entry of an unknown user on board ", b.name.c_str());
            // Maps a user to the index of their entry. The indices hold because entries are just
            // appended until the sort, after which the map is not used.
            const auto seen = on_board.emplace(entry.user, u32(b.entries.size()));
            if (!seen.second) {
                StateEntry& kept = b.entries[seen.first->second];
                // A repeated user keeps one entry with the better score: 50 then 70 on a
                // descending board leaves 70 in the first one's place.
                if (State::better(b.sort, entry.score, kept.score))
                    kept.score = entry.score;
                continue;
            }
            b.entries.push_back(entry);
        }
        // Best first; equal scores keep the order in which they were written.
        std::stable_sort(b.entries.begin(), b.entries.end(), [&](const StateEntry& x, const StateEntry& y) {
            // Sorting waits until duplicates are merged, since a merge can raise a score already
            // stored. put_score needs the resulting order to find its insertion point.
            return State::better(b.sort, x.score, y.score);
        });
        // The first board of a name wins; a later one is dropped whole, its entries not merged.
        if (s.find_board(b.name.c_str()) < 0)
            s.boards.push_back(std::move(b));
    }
    out = std::move(s);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Escapes the value on its way out; Reader::text decodes it again on reading.
void write_text(io::OutputStream* out, const char* indent, const char* key, const std::string& value)
{
    out->printf("%s%s:s = \"", indent, key);
    da::text::write_escaped(out, value.data(), u32(value.size()), true);
    out->write("\"\n", 2);
}

} // namespace

bool write_state(const State& s, io::OutputStream* out)
{
    if (out == nullptr)
        return false;
    out->printf("// The local store's state: users, achievements and leaderboards.\nstore {\n");
    // Build, ids and scores go out as digits in text: a plain number is an f32, and the reader
    // takes those up to 16777216 only.
    out->printf("    build:s = \"%d\"\n", s.build_id);
    out->printf("    local_user:s = \"%" PRIu64 "\"\n", s.local_user);
    for (const StateUser& u : s.users) {
        out->printf("    user {\n        id:s = \"%" PRIu64 "\"\n", u.id);
        write_text(out, "        ", "name", u.name);
        out->printf("    }\n");
    }
    for (const StateAchievement& a : s.achievements) {
        out->printf("    achievement {\n");
        write_text(out, "        ", "name", a.name);
        out->printf("        unlocked = %s\n    }\n", a.unlocked ? "true" : "false");
    }
    for (const StateBoard& b : s.boards) {
        out->printf("    board {\n");
        write_text(out, "        ", "name", b.name);
        out->printf("        sort = %d\n        display = %d\n", i32(b.sort), i32(b.display));
        // Entries are written in rank order, and the reader's stable sort keeps equal scores as
        // written, so ranks survive saving and loading.
        for (const StateEntry& e : b.entries)
            out->printf("        entry {\n            user:s = \"%" PRIu64
                        "\"\n            score:s = \"%d\"\n        }\n",
                        e.user, e.score);
        out->printf("    }\n");
    }
    // Must stay the last attribute: written any earlier, it could be present in a document that
    // was cut short after it.
    out->printf("    complete = true\n}\n");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files

// Through the data folder's own reads and replaces: never blocking, never through a link out of
// the folder, never half written.
int read_file(const char* path, std::string& bytes)
{
    // Uses the same size limit as read_state, so a file too large for the reader is not loaded
    // first.
    return io::read_data_file(path, State::MaxFileBytes, bytes);
}

bool write_file_atomic(const char* path, const void* data, u32 size)
{
    return io::replace_file(path, data, size);
}

} // namespace tarnel::store
