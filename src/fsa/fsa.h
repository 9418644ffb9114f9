// Deterministic finite automata over bytes whose accepting states carry token
// codes, and the operators that build them.
//
// An FSA has states 0..nstates()-1; state 0 is the start state.  Each state has
// a 32-bit polarity word: 0 means "not accepting", bit k set means "accepts
// with token code k".  Plain constructions accept with polarity 1 (code 0);
// operator% re-marks every accepting state with one other code.
//
// Transitions live in one flat table of 256 entries per state (kNoState where
// a byte has no transition), so a scanner costs one array load per byte and a
// state is cheap to add.  State is a small value handle (automaton + number)
// for walking an automaton by hand; the sink (no state) has number kNoState.
//
// Ownership: builders and operators return a new automaton as FSAPtr and take
// their operands by const reference, so an operand held only by a temporary
// FSAPtr (e.g. `*MakeFSA("a") || *MakeFSA("b")`) is consumed at the end of the
// expression, and a named automaton is kept as long as its owner keeps it.
// Using the same automaton twice in one expression (`*a >> *a`) is fine.
//
// Size: no automaton grows past the state limit (SetFsaStateLimit); adding
// a state beyond it throws kFsaTooLarge.  Some short expressions have
// exponentially large deterministic automata (([ab]*a[ab]{22}) needs 2^23
// states, at 1 KB a state), and the limit turns them into an error within
// seconds instead of a process that eats all memory.
//
// Every operator builds its result directly as a DFA (pair construction for
// union and intersection, subset construction for concatenation and
// repetition, both with hashed state lookup) and then runs Compactify, which
// trims useless states and minimises the automaton.
#ifndef QX_FSA_FSA_H
#define QX_FSA_FSA_H

#include <array>
#include <bitset>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FSA;
using FSAPtr = std::unique_ptr<FSA>;

// Size of the alphabet: a transition is indexed by a byte value.
inline constexpr int ntrans = 256;
// Number of a missing target (the sink).  Every negative number is dead.
inline constexpr int32_t kNoState = -2;
// Number of token codes a polarity word can hold.
inline constexpr int kTokenCodes = 32;

// The default state limit: about 100 MB of transitions.  Sensible rule sets
// stay far below it (the bundled English rules never pass a few thousand
// states while they are built).
inline constexpr int32_t kDefaultFsaStateLimit = 100000;
// The largest limit that may be set (16 GB of transitions).
inline constexpr int32_t kMaxFsaStateLimit = 1 << 24;
// Thrown (a const char*) by every construction, and by the automaton
// readers, when an automaton would have more states than the limit.
inline constexpr const char* kFsaTooLarge = "Automaton too large: it needs more states than the state limit";
// The limit for the whole process (every thread); values outside
// 1..kMaxFsaStateLimit are clamped into that range.  Returns the old limit.
int32_t SetFsaStateLimit(int32_t limit);
int32_t FsaStateLimit();

// A state of an automaton, by value: cheap to copy, valid while the automaton
// is alive and unchanged in size.
class State {
 public:
  State() = default;
  State(const FSA* fsa, int32_t id) : fsa_(fsa), id_(id) {}

  int32_t number() const { return id_; }
  bool ok() const { return id_ >= 0; }
  uint32_t polarity() const;
  // The target on byte c, or the sink when there is none (the sink leads to
  // itself on every byte).
  State operator[](unsigned char c) const;
  // Same number and same automaton.
  bool operator==(const State& o) const { return fsa_ == o.fsa_ && id_ == o.id_; }
  const FSA* fsa() const { return fsa_; }

 private:
  const FSA* fsa_ = nullptr;
  int32_t id_ = kNoState;
};

class FSA {
 public:
  // An automaton with no states (room reserved for n).
  explicit FSA(int n = 0);
  // Two states, 0 and accepting 1 (polarity 1), one transition 0 -> 1 on c.
  explicit FSA(unsigned char c);
  // Reads the automaton text format (defined with the file formats, in
  // fsa_file.cpp).
  explicit FSA(std::istream& in);
  // A full copy, anchors and give-back counts included.
  FSA(const FSA&) = default;
  FSA& operator=(const FSA&) = default;
  FSA(FSA&&) noexcept = default;
  FSA& operator=(FSA&&) noexcept = default;
  virtual ~FSA() = default;

  // Writes the automaton text format (defined in fsa_file.cpp).
  void write(std::ostream& out) const;

  // --- Building state by state -------------------------------------------
  // Drops everything and makes n non-accepting states without transitions.
  // Keeps the anchors, clears the give-back counts.  Throws kFsaTooLarge
  // when n is above the state limit.
  void reset(int n);
  // Appends a state and returns its number; throws kFsaTooLarge when the
  // automaton holds the state limit already.
  int32_t addstate(uint32_t pol = 0);
  void setpolarity(int32_t s, uint32_t pol) {
    pol_[s] = pol;
    scanok_ = false;
  }
  // Transition from -> to on byte c; a negative `to` removes it.
  void addtrans(int32_t from, int32_t to, unsigned char c) {
    next_[static_cast<size_t>(from) * ntrans + c] = to < 0 ? kNoState : to;
    dropscantables();
  }
  // Transitions from -> to on every byte lo..hi (inclusive).
  void addrange(int32_t from, int32_t to, unsigned char lo, unsigned char hi);

  // --- Reading ------------------------------------------------------------
  int32_t nstates() const { return static_cast<int32_t>(pol_.size()); }
  uint32_t polarity(int32_t s) const { return pol_[s]; }
  // Target of s on byte c, or kNoState.
  int32_t target(int32_t s, unsigned char c) const {
    return next_[static_cast<size_t>(s) * ntrans + c];
  }
  // The 256 targets of state s (kNoState where none).
  const int32_t* row(int32_t s) const { return next_.data() + static_cast<size_t>(s) * ntrans; }
  // The whole table, nstates() * 256 entries, row by row (for scanners).
  const int32_t* table() const { return next_.data(); }
  const std::vector<uint32_t>& polarities() const { return pol_; }

  // --- Tables for the streaming matcher (derived, cached) -----------------
  // The table as the scanner runs it: each entry is the target's row offset
  // (target * 256) or -1.  Built on first use, dropped by every change.
  const int32_t* scantable() const {
    if (!scanok_) buildscantables();
    return scan_.data();
  }
  // The tables of the scanner's batch loop, over byte classes: row r holds
  // one entry per class (batchclasses() maps a byte to its class), padded
  // to a power of two; rows 0..nstates()-1 are the states, row nstates() is
  // "between tokens".  Row offsets count bytes: a row starts at byte
  // r << batchshift() of the table.  A batchtable() entry packs all the
  // loop needs from a transition into one load: the next row's offset
  // shifted left by kBatchBits, the kBatch* events of the transition and
  // kBatchAccepts when the next row's state accepts.  Built and dropped with scantable(); not
  // built (batchusable() false) when the offsets would not fit.
  enum : uint8_t { kBatchStart = 1, kBatchEnd = 2, kBatchSlow = 4, kBatchAccepts = 8 };
  static constexpr int kBatchBits = 4;
  const uint32_t* batchtable() const {
    if (!scanok_) buildscantables();
    return batch_.data();
  }
  bool batchusable() const {
    if (!scanok_) buildscantables();
    return !batch_.empty();
  }
  // Per row (nstates() + 1 of them): the state's polarity, 0 between tokens.
  const uint32_t* batchpolarities() const {
    if (!scanok_) buildscantables();
    return batchpol_.data();
  }
  const uint8_t* batchclasses() const {
    if (!scanok_) buildscantables();
    return batchclass_.data();
  }
  // Per row: the lowest code of the state's polarity (kBatchRuleCode bits),
  // with kBatchRuleGives when that code has a give-back count above 0; 0
  // for the row between tokens.  What handing out a queued token needs,
  // in one load.
  enum : uint8_t { kBatchRuleCode = 31, kBatchRuleGives = 128 };
  const uint8_t* batchrules() const {
    if (!scanok_) buildscantables();
    return batchrules_.data();
  }
  // Per class: 1 when no state (the start included) has a transition on
  // it, so the batch loop is between tokens after such a byte.
  const uint8_t* batchsync() const {
    if (!scanok_) buildscantables();
    return batchsync_.data();
  }
  // A number that changes whenever the scan tables are rebuilt, unique
  // across automata (lets a scanner tell that queued work is stale).
  uint64_t scanstamp() const {
    if (!scanok_) buildscantables();
    return scanstamp_;
  }
  // log2 of the row stride in bytes.
  int batchshift() const {
    if (!scanok_) buildscantables();
    return batchshift_;
  }
  // OR of all polarity words (valid with the scan tables).
  uint32_t allcodes() const {
    if (!scanok_) buildscantables();
    return allcodes_;
  }

  // --- Walking by hand --------------------------------------------------------
  State start() const { return State(this, nstates() > 0 ? 0 : kNoState); }
  State operator()(int32_t i) const {
    return State(this, i >= 0 && i < nstates() ? i : kNoState);
  }

  // --- Give-back counts (bytes returned to the input after a match) -------
  // Creates the 32 counts, zeroed, on first use, then stores count for code.
  void backup(int code, int32_t count);
  bool hasbackups() const { return !backups_.empty(); }
  // Count for a code; 0 without counts or for a code outside 0..31.
  int32_t backupcount(int code) const {
    return code >= 0 && code < static_cast<int>(backups_.size()) ? backups_[code] : 0;
  }
  // The 32 counts, or empty.
  const std::vector<int32_t>& backups() const { return backups_; }

  // --- Anchors ("^" and "$" of a rule) -------------------------------------
  bool mstart() const { return mstart_; }
  bool mend() const { return mend_; }
  void setmstart(bool on) { mstart_ = on; }
  void setmend(bool on) { mend_ = on; }

  // --- Analysis -------------------------------------------------------------
  // For every state, the sorted numbers of the states reachable from it in one
  // or more transitions (a state is in its own set exactly when it lies on a
  // cycle).
  std::vector<std::vector<int32_t>> MakeAccess() const;
  // No state is accepting.
  bool is_empty() const;
  // The language holds strings of unbounded length.
  bool is_infinite() const;
  // Same question; prints "infinite in state <i>because of access to state
  // <j>\n" on the error stream for the first cyclic state that reaches an
  // accepting one.
  bool infinite() const;
  // Writes every accepted string, each after `prefix` and followed by "\n",
  // in depth-first byte order.  Refuses (returns false, writes nothing) when
  // the language is infinite.
  bool PrintLanguage(const std::string& prefix, std::ostream& out) const;

 private:
  std::vector<uint32_t> pol_;
  std::vector<int32_t> next_;       // nstates() * ntrans
  std::vector<int32_t> backups_;    // empty or kTokenCodes entries
  friend struct ByteClassCache;  // fills classes_
  void dropscantables() {
    scanok_ = false;
    classok_ = false;
  }
  void buildscantables() const;
  mutable std::vector<int32_t> scan_;   // see scantable()
  mutable std::vector<uint32_t> batch_;  // see batchtable()
  mutable std::vector<uint8_t> batchsync_;
  mutable std::vector<uint32_t> batchpol_;
  mutable std::vector<uint8_t> batchrules_;
  mutable std::array<uint8_t, ntrans> batchclass_{};
  mutable int batchshift_ = 3;
  mutable uint32_t allcodes_ = 0;
  mutable bool scanok_ = false;
  mutable uint64_t scanstamp_ = 0;
  // Byte classes (bytes with the same target in every state), cached.
  mutable std::array<uint8_t, ntrans> classes_{};
  mutable bool classok_ = false;
  bool mstart_ = false;
  bool mend_ = false;
};

inline uint32_t State::polarity() const { return ok() ? fsa_->polarity(id_) : 0; }
inline State State::operator[](unsigned char c) const {
  return ok() ? State(fsa_, fsa_->target(id_, c)) : *this;
}

// --- Builders -----------------------------------------------------------------
// "[...]": one byte of the list between the first and the last byte (no byte
// in between is special; "[]" accepts nothing).  Anything else: the literal.
FSAPtr MakeFSA(std::string_view text);
// Any one byte 1..255.
FSAPtr MakeDotFSA();
// Any one byte of `chars` (the empty set gives the empty language).
FSAPtr MakeCharSetFSA(const std::bitset<ntrans>& chars);
// All strings of exactly n bytes / of n bytes or more.
FSAPtr FSEQ(int n);
FSAPtr NFSEQ(int n);

// --- Operators (results are compacted and minimal) ---------------------------
// Results are never anchored.  Those that start from a copy of their operand
// (!, KOpt, %, Sub) keep its give-back counts; the others have none.
// The byte classes and scan tables that an automaton caches are built on
// first use from const methods; automata are not meant to be shared between
// threads.
FSAPtr operator||(const FSA& a, const FSA& b);  // union; polarity OR
// The union of all parts (the empty language for none), paired level by
// level so that each part takes part in about log2(n) unions: a long
// alternation costs O(n log n) instead of the O(n^2) of a left fold.  The
// result is the same automaton as the fold gives.
FSAPtr UnionOf(std::vector<FSAPtr> parts);
FSAPtr operator&&(const FSA& a, const FSA& b);  // intersection; polarity AND
FSAPtr operator>>(const FSA& a, const FSA& b);  // a then b; b's codes survive
FSAPtr operator!(const FSA& a);                 // complement; code 0
FSAPtr KPlus(const FSA& a);                     // one or more
FSAPtr KStar(const FSA& a);                     // zero or more
FSAPtr KOpt(const FSA& a);                      // zero or one
FSAPtr operator++(const FSA& a);                // KPlus
FSAPtr operator--(const FSA& a);                // KStar
FSAPtr operator%(const FSA& a, int code);       // every accepting state := bit code
// All prefixes of a's language, with code 0: every state from which an
// accepting state can be reached accepts.
FSAPtr Sub(const FSA& a);

// Removes states that are unreachable or cannot reach an accepting state,
// merges equivalent states (never states with different polarity words) and
// renumbers breadth-first from the start, which stays state 0.  The empty
// language gives one non-accepting state.  Keeps give-back counts and anchors.
FSAPtr Compactify(const FSA& a);

#endif  // QX_FSA_FSA_H
