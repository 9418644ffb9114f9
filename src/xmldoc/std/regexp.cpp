// regexp.cpp — compiler and backtracking matcher for the query regular
// expressions (syntax in regexp.h).
//
// Compilation is two passes over the pattern: the first only measures the
// program (so an oversized pattern still reports its syntax errors first and
// then "regexp too big"), the second emits it.  The program is a chain of
// nodes: one opcode byte, a 16-bit offset to the next node (backwards for
// BACK), then the operand.  Alternation is a chain of BRANCH nodes; a
// repeated group becomes a BRANCH loop closed by BACK; a repeated single
// character, "." or set becomes a STAR/PLUS node that is matched by counting.
// Every repeated operand must consume at least one character, so loops always
// make progress.
//
// Matching tries each start position from the left.  Choice points live on
// an explicit stack (alternatives still to try, repeat counts still to try,
// and capture values to restore), so neither long texts nor deep repetition
// use the call stack.  The stack and the total work of one call are bounded;
// beyond the bounds the match fails with a message instead of running away.
#include "xmldoc/std/regexp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xmldoc/std/qx-safe.h"

namespace {

// ---- Program layout --------------------------------------------------------

enum Op : unsigned char {
    END = 0,      // end of program
    BOL = 1,      // start of text
    EOL = 2,      // end of text
    ANY = 3,      // any character
    ANYOF = 4,    // operand: 32-byte bitmap
    BRANCH = 5,   // operand: the alternative; next: the following BRANCH or the exit
    BACK = 6,     // next points backwards
    EXACTLY = 7,  // operand: NUL-terminated literal
    NOTHING = 8,  // matches the empty text
    STAR = 9,     // operand: one simple node, repeated 0 or more times
    PLUS = 10,    // same, 1 or more times
    WORDA = 11,   // start of a word
    WORDZ = 12,   // end of a word
    OPEN = 20,    // OPEN + n: start of group n
    CLOSE = 30,   // CLOSE + n: end of group n
};

const unsigned char kMagic = 0234;
const int kHeader = 3;                 // opcode + 16-bit next offset
const int kBitmap = 32;
const long kMaxProgram = 32767;        // programs must stay below this size

// Flags of a parsed piece.
enum { WORST = 0, HASWIDTH = 1, SIMPLE = 2, SPSTART = 4 };

bool is_mult(char c) { return c == '*' || c == '+' || c == '?'; }
const char kMeta[] = "^$.[()|?+*\\";

bool is_word(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void fail_message(const char *what) {
    QXSTD_eprintf("kxregexp failure: %s\n", what);
    QXSTD_RAISE(QXSTD_ERR_REGEXP, QXSTD_ERROR);
}

// ---- Compiler --------------------------------------------------------------

class Compiler {
public:
    Compiler(const char *pattern, bool emit) : parse_(pattern), emit_(emit) {}

    // Parses the whole pattern; false after a reported failure.
    bool run(int *flags) {
        put(kMagic);
        return reg(false, flags) >= 0;
    }

    long size() const { return size_; }
    std::vector<unsigned char> &code() { return code_; }

private:
    const char *parse_;
    bool emit_;
    long size_ = 0;
    int npar_ = 1;
    std::vector<unsigned char> code_;
    static constexpr int kNone = -1;
    static constexpr int kDummy = 0;  // node position while measuring

    int error(const char *what) {
        fail_message(what);
        return kNone;
    }

    void put(unsigned char b) {
        ++size_;
        if (emit_) code_.push_back(b);
    }

    int node(unsigned char op) {
        int at = emit_ ? static_cast<int>(code_.size()) : kDummy;
        put(op);
        put(0);
        put(0);
        return at;
    }

    // Inserts an operator node before the operand that starts at `at`.
    void insert(unsigned char op, int at) {
        size_ += kHeader;
        if (!emit_) return;
        unsigned char hdr[kHeader] = {op, 0, 0};
        code_.insert(code_.begin() + at, hdr, hdr + kHeader);
    }

    int next_of(int p) const {
        int off = (code_[p + 1] << 8) | code_[p + 2];
        if (off == 0) return kNone;
        return code_[p] == BACK ? p - off : p + off;
    }

    // Sets the next pointer of the last node in the chain from p.
    void tail(int p, int target) {
        if (!emit_) return;
        int scan = p;
        for (int n; (n = next_of(scan)) != kNone;) scan = n;
        int off = code_[scan] == BACK ? scan - target : target - scan;
        code_[scan + 1] = static_cast<unsigned char>((off >> 8) & 0xFF);
        code_[scan + 2] = static_cast<unsigned char>(off & 0xFF);
    }

    // tail() on the operand of a BRANCH node.
    void optail(int p, int target) {
        if (!emit_ || code_[p] != BRANCH) return;
        tail(p + kHeader, target);
    }

    int reg(bool paren, int *flagp) {
        *flagp = HASWIDTH;
        int ret = kNone;
        int parno = 0;
        if (paren) {
            if (npar_ >= NSUBEXP) return error("too many ()");
            parno = npar_++;
            ret = node(static_cast<unsigned char>(OPEN + parno));
        }
        int flags;
        int br = branch(&flags);
        if (br == kNone) return kNone;
        if (ret != kNone)
            tail(ret, br);
        else
            ret = br;
        if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
        while (*parse_ == '|') {
            ++parse_;
            br = branch(&flags);
            if (br == kNone) return kNone;
            tail(ret, br);
            if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
            *flagp |= flags & SPSTART;
        }
        int ender = node(static_cast<unsigned char>(paren ? CLOSE + parno : END));
        tail(ret, ender);
        if (emit_)
            for (int b = ret; b != kNone; b = next_of(b)) optail(b, ender);
        if (paren) {
            if (*parse_++ != ')') return error("unmatched ()");
        } else if (*parse_ != '\0') {
            return error(*parse_ == ')' ? "unmatched ()" : "junk on end");
        }
        return ret;
    }

    int branch(int *flagp) {
        *flagp = WORST;
        int ret = node(BRANCH);
        int chain = kNone;
        while (*parse_ != '\0' && *parse_ != '|' && *parse_ != ')') {
            int flags;
            int latest = piece(&flags);
            if (latest == kNone) return kNone;
            *flagp |= flags & HASWIDTH;
            if (chain == kNone)
                *flagp |= flags & SPSTART;
            else
                tail(chain, latest);
            chain = latest;
        }
        if (chain == kNone) node(NOTHING);
        return ret;
    }

    int piece(int *flagp) {
        int flags;
        int ret = atom(&flags);
        if (ret == kNone) return kNone;
        char op = *parse_;
        if (!is_mult(op)) {
            *flagp = flags;
            return ret;
        }
        if (!(flags & HASWIDTH) && op != '?') return error("*+ operand could be empty");
        *flagp = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);

        if (op == '*' && (flags & SIMPLE)) {
            insert(STAR, ret);
        } else if (op == '*') {
            // x* becomes BRANCH(x BACK->loop) BRANCH(NOTHING)
            insert(BRANCH, ret);
            optail(ret, node(BACK));
            optail(ret, ret);
            tail(ret, node(BRANCH));
            tail(ret, node(NOTHING));
        } else if (op == '+' && (flags & SIMPLE)) {
            insert(PLUS, ret);
        } else if (op == '+') {
            // x+ becomes x BRANCH(BACK->x) BRANCH(NOTHING)
            int next = node(BRANCH);
            tail(ret, next);
            tail(node(BACK), ret);
            tail(next, node(BRANCH));
            tail(ret, node(NOTHING));
        } else {
            // x? becomes BRANCH(x) BRANCH(NOTHING)
            insert(BRANCH, ret);
            tail(ret, node(BRANCH));
            int next = node(NOTHING);
            tail(ret, next);
            optail(ret, next);
        }
        ++parse_;
        if (is_mult(*parse_)) return error("nested *?+");
        return ret;
    }

    int literal(const char *text, size_t len) {
        int ret = node(EXACTLY);
        for (size_t i = 0; i < len; ++i) put(static_cast<unsigned char>(text[i]));
        put('\0');
        return ret;
    }

    int set(int *flagp) {
        unsigned char map[kBitmap] = {};
        auto add = [&map](unsigned c) { map[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); };
        bool negate = false;
        if (*parse_ == '^') {
            negate = true;
            ++parse_;
        }
        if (*parse_ == ']' || *parse_ == '-') add(static_cast<unsigned char>(*parse_++));
        while (*parse_ != '\0' && *parse_ != ']') {
            if (*parse_ == '-') {
                ++parse_;
                if (*parse_ == ']' || *parse_ == '\0') {
                    add('-');
                } else {
                    unsigned from = static_cast<unsigned char>(parse_[-2]) + 1;
                    unsigned to = static_cast<unsigned char>(*parse_);
                    if (from > to + 1) return error("invalid [] range");
                    for (unsigned c = from; c <= to; ++c) add(c);
                    ++parse_;
                }
            } else {
                add(static_cast<unsigned char>(*parse_++));
            }
        }
        if (*parse_ != ']') return error("unmatched []");
        ++parse_;
        if (negate)
            for (auto &byte : map) byte = static_cast<unsigned char>(~byte);
        map[0] &= static_cast<unsigned char>(~1u);  // the end of the text is never a member
        int ret = node(ANYOF);
        for (unsigned char byte : map) put(byte);
        *flagp |= HASWIDTH | SIMPLE;
        return ret;
    }

    int atom(int *flagp) {
        *flagp = WORST;
        char c = *parse_++;
        switch (c) {
        case '^':
            return node(BOL);
        case '$':
            return node(EOL);
        case '.':
            *flagp |= HASWIDTH | SIMPLE;
            return node(ANY);
        case '[':
            return set(flagp);
        case '(': {
            int flags;
            int ret = reg(true, &flags);
            if (ret == kNone) return kNone;
            *flagp |= flags & (HASWIDTH | SPSTART);
            return ret;
        }
        case '\0':
        case '|':
        case ')':
            return error("internal urp");  // the branch loop stops before these
        case '?':
        case '+':
        case '*':
            return error("?+* follows nothing");
        case '\\': {
            char e = *parse_;
            if (e == '\0') return error("trailing \\");
            ++parse_;
            if (e == '<') return node(WORDA);
            if (e == '>') return node(WORDZ);
            *flagp |= HASWIDTH | SIMPLE;
            char lit = e == 'n' ? '\n' : e;
            return literal(&lit, 1);
        }
        default: {
            --parse_;
            size_t len = strcspn(parse_, kMeta);
            if (len == 0) return error("internal urp");
            // A repetition applies to the last character of a run only.
            if (len > 1 && is_mult(parse_[len])) --len;
            *flagp |= HASWIDTH;
            if (len == 1) *flagp |= SIMPLE;
            int ret = literal(parse_, len);
            parse_ += len;
            return ret;
        }
        }
    }
};

// ---- Program access --------------------------------------------------------

struct Program {
    const unsigned char *code;
    int size;

    static constexpr int kNoNext = -1;
    static constexpr int kBadNext = -2;  // points outside the program

    unsigned char op(int p) const { return code[p]; }
    int next(int p) const {
        int off = (code[p + 1] << 8) | code[p + 2];
        if (off == 0) return kNoNext;
        int n = code[p] == BACK ? p - off : p + off;
        return valid(n) ? n : kBadNext;
    }
    const unsigned char *operand(int p) const { return code + p + kHeader; }
    bool valid(int p) const { return p >= 1 && p + kHeader <= size; }
};

long g_stack_limit = KXREG_DEFAULT_STACK;  // backtracking entries (16 bytes each)
long g_step_limit = KXREG_DEFAULT_STEPS;   // nodes visited plus characters scanned

// ---- Matcher ---------------------------------------------------------------

enum class Outcome { kMatch, kNoMatch, kFailed };

class Matcher {
public:
    Matcher(regexp *prog, const char *text)
        : re_(prog),
          prog_{reinterpret_cast<const unsigned char *>(prog->program), prog->progsize},
          bol_(text) {}

    Outcome try_at(const char *start);

private:
    // A choice point.  kind: alternative BRANCH to try, repeat count to try,
    // or capture slot value to restore.
    enum Kind : int32_t { kAlt = 0, kRepeat = 1, kUndo = 2 };
    struct Frame {
        const char *ptr;  // input (alternative), base (repeat), old value (undo)
        int32_t kind_and_pc;
        int32_t count;    // repeat count still to try
    };
    static int32_t pack(Kind k, int pc) { return (static_cast<int32_t>(k) << 24) | pc; }

    regexp *re_;
    Program prog_;
    const char *bol_;
    std::vector<Frame> stack_;
    long steps_ = 0;
    bool failed_ = false;

    bool fail(const char *what) {
        fail_message(what);
        failed_ = true;
        return false;
    }
    bool push(Frame f) {
        if (static_cast<long>(stack_.size()) >= g_stack_limit) return fail("out of space");
        stack_.push_back(f);
        return true;
    }
    bool charge(long n) {
        steps_ += n;
        if (steps_ > g_step_limit) return fail("too much backtracking");
        return true;
    }

    long repeat(int p, const char *in);
    bool try_count(int star, const char *base, long count);
    bool backtrack(int *pc, const char **in);
    bool set_capture(int slot, const char *value);
};

// How many times the simple operand of a repeat matches from `in`.
long Matcher::repeat(int p, const char *in) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
    const unsigned char *start = s;
    switch (prog_.op(p)) {
    case ANY:
        while (*s) ++s;
        break;
    case EXACTLY: {
        unsigned char c = *prog_.operand(p);
        while (*s == c) ++s;
        break;
    }
    case ANYOF: {
        const unsigned char *map = prog_.operand(p);
        while (*s && (map[*s >> 3] & (1u << (*s & 7)))) ++s;
        break;
    }
    default:
        fail("internal foulup");
        return -1;
    }
    return static_cast<long>(s - start);
}

// Continues a STAR/PLUS at the largest count <= count that can be followed;
// pushes the remaining counts as a choice point.  False when none is left.
bool Matcher::try_count(int star, const char *base, long count) {
    int next = prog_.next(star);
    long min = prog_.op(star) == STAR ? 0 : 1;
    unsigned char nextch = 0;
    if (next >= 0 && prog_.op(next) == EXACTLY) nextch = *prog_.operand(next);
    long scanned = 0;
    while (count >= min && nextch && static_cast<unsigned char>(base[count]) != nextch) {
        --count;
        ++scanned;
    }
    if (!charge(scanned)) return false;
    if (count < min) return false;
    return push(Frame{base, pack(kRepeat, star), static_cast<int32_t>(count - 1)});
}

bool Matcher::set_capture(int slot, const char *value) {
    const char **where = slot < NSUBEXP ? &re_->startp[slot] : &re_->endp[slot - NSUBEXP];
    if (!push(Frame{*where, pack(kUndo, slot), 0})) return false;
    *where = value;
    return true;
}

// Pops to the next choice point; false when there is none (or on failure).
bool Matcher::backtrack(int *pc, const char **in) {
    while (!stack_.empty()) {
        if (!charge(1)) return false;
        Frame f = stack_.back();
        stack_.pop_back();
        Kind kind = static_cast<Kind>(f.kind_and_pc >> 24);
        int where = f.kind_and_pc & 0xFFFFFF;
        switch (kind) {
        case kUndo:
            if (where < NSUBEXP)
                re_->startp[where] = f.ptr;
            else
                re_->endp[where - NSUBEXP] = f.ptr;
            break;
        case kAlt: {
            // Try the alternative at `where`; the one after it stays pending.
            int after = prog_.next(where);
            if (after >= 0 && prog_.op(after) == BRANCH &&
                !push(Frame{f.ptr, pack(kAlt, after), 0}))
                return false;
            *pc = where + kHeader;
            *in = f.ptr;
            return true;
        }
        case kRepeat: {
            if (!try_count(where, f.ptr, f.count)) {
                if (failed_) return false;
                break;
            }
            *pc = prog_.next(where);
            *in = f.ptr + stack_.back().count + 1;
            return true;
        }
        }
    }
    return false;
}

Outcome Matcher::try_at(const char *start) {
    for (int i = 0; i < NSUBEXP; ++i) re_->startp[i] = re_->endp[i] = nullptr;
    stack_.clear();
    int pc = 1;
    const char *in = start;
    for (;;) {
        bool ok = true;
        if (!prog_.valid(pc)) {
            fail("corrupted pointers");
            return Outcome::kFailed;
        }
        if (!charge(1)) return Outcome::kFailed;
        const unsigned char c = static_cast<unsigned char>(*in);
        unsigned char op = prog_.op(pc);
        int next = prog_.next(pc);
        if (next == Program::kBadNext) {
            fail("corrupted pointers");
            return Outcome::kFailed;
        }
        switch (op) {
        case BOL:
            ok = in == bol_;
            break;
        case EOL:
            ok = c == '\0';
            break;
        case WORDA:
            ok = is_word(c) && (in == bol_ || !is_word(static_cast<unsigned char>(in[-1])));
            break;
        case WORDZ:
            ok = !is_word(c) && in != bol_ && is_word(static_cast<unsigned char>(in[-1]));
            break;
        case ANY:
            ok = c != '\0';
            if (ok) ++in;
            break;
        case EXACTLY: {
            const char *lit = reinterpret_cast<const char *>(prog_.operand(pc));
            size_t len = strlen(lit);
            ok = strncmp(lit, in, len) == 0;
            if (ok) in += len;
            break;
        }
        case ANYOF: {
            const unsigned char *map = prog_.operand(pc);
            ok = c != '\0' && (map[c >> 3] & (1u << (c & 7)));
            if (ok) ++in;
            break;
        }
        case NOTHING:
        case BACK:
            break;
        case BRANCH:
            if (next >= 0 && prog_.op(next) == BRANCH && !push(Frame{in, pack(kAlt, next), 0}))
                return Outcome::kFailed;
            pc += kHeader;  // into the alternative
            continue;
        case STAR:
        case PLUS: {
            long n = repeat(pc + kHeader, in);
            if (n < 0 || !charge(n)) return Outcome::kFailed;
            if (n >= INT32_MAX) {  // counts are kept in 32 bits
                fail("out of space");
                return Outcome::kFailed;
            }
            if (try_count(pc, in, n)) {
                in += stack_.back().count + 1;
                pc = next;
                continue;
            }
            if (failed_) return Outcome::kFailed;
            ok = false;
            break;
        }
        case END:
            re_->startp[0] = start;
            re_->endp[0] = in;
            return Outcome::kMatch;
        default:
            if (op > OPEN && op < OPEN + NSUBEXP) {
                if (!set_capture(op - OPEN, in)) return Outcome::kFailed;
            } else if (op > CLOSE && op < CLOSE + NSUBEXP) {
                if (!set_capture(NSUBEXP + op - CLOSE, in)) return Outcome::kFailed;
            } else {
                fail("memory corruption");
                return Outcome::kFailed;
            }
            break;
        }
        if (ok) {
            if (next < 0) {
                fail("corrupted pointers");
                return Outcome::kFailed;
            }
            pc = next;
        } else if (!backtrack(&pc, &in)) {
            return failed_ ? Outcome::kFailed : Outcome::kNoMatch;
        }
    }
}

}  // namespace

extern "C" {

regexp *kxregcomp(const char *pattern) {
    if (!pattern) {
        fail_message("NULL argument");
        return nullptr;
    }
    int flags;
    Compiler measure(pattern, false);
    if (!measure.run(&flags)) return nullptr;
    if (measure.size() >= kMaxProgram) {
        fail_message("regexp too big");
        return nullptr;
    }
    Compiler emit(pattern, true);
    if (!emit.run(&flags)) return nullptr;  // cannot fail where the first pass succeeded
    std::vector<unsigned char> &code = emit.code();

    regexp *r = static_cast<regexp *>(malloc(sizeof(regexp) + code.size()));
    if (!r) {
        fail_message("out of space");
        return nullptr;
    }
    memset(r, 0, sizeof(regexp));
    memcpy(r->program, code.data(), code.size());
    r->progsize = static_cast<int>(code.size());

    // Quick tests: a first character, an anchor, a literal every match holds.
    Program prog{reinterpret_cast<const unsigned char *>(r->program), r->progsize};
    int scan = 1;
    int after = prog.next(scan);
    if (after >= 0 && prog.op(after) == END) {  // a single top-level alternative
        scan += kHeader;
        if (prog.op(scan) == EXACTLY)
            r->regstart = static_cast<char>(*prog.operand(scan));
        else if (prog.op(scan) == BOL)
            r->reganch = 1;
        if (flags & SPSTART) {
            const char *longest = nullptr;
            size_t len = 0;
            for (; scan >= 0; scan = prog.next(scan)) {
                if (prog.op(scan) != EXACTLY) continue;
                const char *lit = reinterpret_cast<const char *>(prog.operand(scan));
                if (strlen(lit) >= len) {
                    longest = lit;
                    len = strlen(lit);
                }
            }
            r->regmust = longest;
            r->regmlen = static_cast<int>(len);
        }
    }
    return r;
}

int kxregexec(regexp *prog, const char *text) {
    if (!prog || !text) {
        fail_message("NULL parameter");
        return 0;
    }
    if (prog->progsize < 1 || static_cast<unsigned char>(prog->program[0]) != kMagic) {
        fail_message("corrupted program");
        return 0;
    }
    if (prog->regmust && !strstr(text, prog->regmust)) return 0;

    Matcher m(prog, text);
    if (prog->reganch) return m.try_at(text) == Outcome::kMatch;

    const char *s = text;
    if (prog->regstart) {
        while ((s = strchr(s, prog->regstart)) != nullptr) {
            Outcome o = m.try_at(s);
            if (o != Outcome::kNoMatch) return o == Outcome::kMatch;
            ++s;
        }
        return 0;
    }
    do {
        Outcome o = m.try_at(s);
        if (o != Outcome::kNoMatch) return o == Outcome::kMatch;
    } while (*s++ != '\0');
    return 0;
}

void kxregfree(regexp *prog) { free(prog); }

void kxregsetlimits(long stack_entries, long steps) {
    if (stack_entries > 0) g_stack_limit = stack_entries;
    if (steps > 0) g_step_limit = steps;
}

}  // extern "C"
