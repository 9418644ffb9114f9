// The streaming matcher's scan loops and its sources.
//
// Window layout: buf_[0, bufend_) holds source bytes starting at source
// offset absbase_; bptr_ is the next byte to read.  Refilling discards the
// bytes before a "keep" index (the current candidate's first byte while
// matching, the read position while skipping) and reads behind bufend_; when
// nothing can be discarded and the window is full it doubles.  Skipped bytes
// are copied to the unrecognised text span by span, never byte by byte.
#include "fsa/fsstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iostream>

FSbasestream::FSbasestream(size_t n, const FSA* dfsa) : dfsa_(dfsa) { mkbuf(n); }

void FSbasestream::mkbuf(size_t n) {
  hastoken_ = false;
  dropqueue();
  buf_.assign(std::max<size_t>(n, 1) + 1, 0);
  bptr_ = bufend_ = 0;
  absbase_ = 0;
  srcdone_ = eof_ = false;
  utoken_.clear();
  unrecinwin_ = false;
  maxutoklen_ = buf_.size() - 1;
  rule_ = -1;
  rset_ = 0;
}

void FSbasestream::dropwindow(uint64_t base) {
  unrectok();  // the unrecognised text leaves the window first
  restoreheld();
  dropqueue();
  absbase_ = base;
  bptr_ = bufend_ = 0;
  srcdone_ = false;
  eof_ = false;
}

void FSbasestream::loadall(std::string_view text) {
  // One copy into the storage kept from earlier texts (resize keeps it).
  buf_.resize(text.size() + 1);
  if (!text.empty()) std::memcpy(buf_.data(), text.data(), text.size());
  buf_[text.size()] = 0;
  bufend_ = text.size();
  srcdone_ = true;
}

void FSbasestream::restart(std::string_view text) {
  hastoken_ = false;
  dropqueue();
  absbase_ = 0;
  bptr_ = 0;
  eof_ = false;
  utoken_.clear();
  unrecinwin_ = false;
  // As for a window made for the text: one byte more than it holds.
  maxutoklen_ = text.size() + 1;
  rule_ = -1;
  rset_ = 0;
  tokoffset_ = 0;
  loadall(text);
}

bool FSbasestream::refill(size_t keep, size_t& shift) {
  shift = 0;
  if (srcdone_) return false;
  if (keep > 0) {
    std::memmove(buf_.data(), buf_.data() + keep, bufend_ - keep);
    shift = keep;
    absbase_ += keep;
    bufend_ -= keep;
    bptr_ -= std::min(bptr_, keep);
  }
  if (bufend_ + 1 >= buf_.size()) buf_.resize(buf_.size() * 2);
  size_t got = readmore(buf_.data() + bufend_, buf_.size() - 1 - bufend_);
  if (got == 0) {
    srcdone_ = true;
    return false;
  }
  bufend_ += got;
  return true;
}

int FSbasestream::nextchar() {
  unrectok();  // the unrecognised text leaves the window first
  restoreheld();
  dropqueue();
  size_t shift;
  if (bptr_ == bufend_ && !refill(bptr_, shift)) return -1;
  return buf_[bptr_++];
}

void FSbasestream::announcegrowth() {
  while (utoken_.size() > maxutoklen_) {
    std::cerr << "Resizing unrec token\n";
    maxutoklen_ += buf_.size() - 1;
  }
}

// The rest of the source, from window index `from`, is unrecognised.
void FSbasestream::drainunrec(size_t from) {
  size_t shift;
  for (;;) {
    appendunrec(from, bufend_);
    bptr_ = bufend_;
    if (!refill(bptr_, shift)) break;
    from = bptr_;
  }
  eof_ = true;
}

// Bytes the batch matcher looks at in one go.
static constexpr size_t kBatchBytes = 4096;

const char* FSbasestream::nexttokenslow(const FSA& fsa, uint32_t mask) {
  if (eof_) return nullptr;
  rset_ = 0;
  rule_ = -1;
  utoken_.clear();
  unrecinwin_ = false;
  if (fsa.nstates() == 0) {
    dropqueue();
    drainunrec(bptr_);
    return nullptr;
  }
  if (qhasheld_) {
    if (const char* token = matchheld(fsa, mask)) return token;
    if (eof_) return nullptr;
  }
  if (qwhole_ && qhead_ == qtail_ && absbase_ == qbase_ && mask == qmask_ &&
      qstamp_ == fsa.scanstamp()) {
    drainunrec(bptr_);  // what the exact matcher would skip to the end
    return nullptr;
  }
  // The batch matcher covers the common case: no anchors and a mask that
  // admits every code of the automaton.
  if (!fsa.mstart() && !fsa.mend() && (mask & fsa.allcodes()) == fsa.allcodes() && bufend_ < UINT32_MAX &&
      fsa.batchusable()) {
    fillqueue(fsa, mask);
    if (qhead_ < qtail_) return popqueue(fsa, mask);
    if (qwhole_) {
      drainunrec(bptr_);
      return nullptr;
    }
  } else {
    dropqueue();
  }
  return matchexact(fsa, mask);
}

// One step of a batch chain over byte i of the text.  Every byte writes a
// queue entry for the token that would end there (its start, this byte,
// the row before it) unconditionally and keeps it only when the
// transition ends a token, so the loop branches only on back-offs; one
// table load gives the next row, the events of the transition and whether
// the next state accepts.  A token that dies in a non-accepting state is
// followed again from its first byte to find its last accepting position
// (rare, and cheaper than tracking it on every byte); it is cut there (or,
// without one, its first byte is unrecognised) as the exact matcher does,
// and the chain resumes from there.  A chain's state lives in locals named
// with its suffix: stores through the queue pointers must not force it
// through memory.
#define QX_BATCH_STEP(X)                                                   \
  do {                                                                     \
    const uint32_t ent_ = entry(column(b[i##X]), off##X);                  \
    *q##X = {static_cast<uint32_t>(start##X), static_cast<uint32_t>(i##X), \
             static_cast<uint32_t>(off##X)};                               \
    q##X += (ent_ & FSA::kBatchEnd) != 0;                                  \
    if (ent_ & FSA::kBatchSlow) {                                          \
      const size_t acc_ = backoff(start##X, i##X, q##X);                   \
      q##X += acc_ != start##X;                                            \
      const size_t resume_ = acc_ != start##X ? acc_ : start##X + 1;       \
      budget##X -= static_cast<ptrdiff_t>(i##X + 1 - resume_);             \
      off##X = between;                                                    \
      i##X = resume_;                                                      \
      if (budget##X < 0) e##X = i##X; /* gave up: the chain stops here */  \
    } else {                                                               \
      start##X = ent_ & FSA::kBatchStart ? i##X : start##X;                \
      off##X = ent_ >> FSA::kBatchBits;                                    \
      ++i##X;                                                              \
    }                                                                      \
  } while (0)

#define QX_BATCH_CHAIN(X, from, to, at)                                    \
  size_t i##X = from, e##X = to, start##X = from;                          \
  ptrdiff_t budget##X = rescanlimit;                                       \
  size_t off##X = between; /* full width: no extension before each load */ \
  Queued* const base##X = queue_.data() + (at);                            \
  Queued* __restrict q##X = base##X

// Ends a chain's open token at the end of the source: backs off as on a
// dying byte, then scans what that leaves (with the same budget).
#define QX_BATCH_FINISH(X)                                         \
  while (off##X != between && budget##X >= 0 && i##X == e) {       \
    const size_t acc_ = backoff(start##X, e, q##X);                \
    q##X += acc_ != start##X;                                      \
    const size_t resume_ = acc_ != start##X ? acc_ : start##X + 1; \
    budget##X -= static_cast<ptrdiff_t>(e - resume_);              \
    off##X = between;                                              \
    i##X = resume_;                                                \
    if (budget##X < 0) break;                                      \
    start##X = resume_;                                            \
    while (i##X < e##X) QX_BATCH_STEP(X);                          \
  }

void FSbasestream::fillqueue(const FSA& fsa, uint32_t mask) {
  dropqueue();
  qstamp_ = fsa.scanstamp();
  qmask_ = mask;
  qbase_ = absbase_;
  const size_t p = bptr_;
  const size_t e = std::min(bufend_, p + kBatchBytes);
  if (p >= e) {
    qwhole_ = srcdone_ && p == bufend_;
    return;
  }
  // Entries per chain: one per byte looked at (bytes looked at again after
  // a back-off are limited to the batch length) plus one per back-off.
  // The queue is sized by the batch, not by its maximum, because a
  // scanner over a short text (one per text node when tokenizing a
  // document) must not pay for clearing the largest batch.
  const ptrdiff_t rescanlimit = static_cast<ptrdiff_t>(e - p);
  const size_t room = 3 * (e - p) + 2;
  if (queue_.size() < 2 * room) queue_.resize(2 * room);
  // Restricted pointers: the byte-sized loads must not make the compiler
  // reload everything after each store.
  const char* __restrict table = reinterpret_cast<const char*>(fsa.batchtable());
  const uint8_t* __restrict cls = fsa.batchclasses();
  const int shift = fsa.batchshift();
  const unsigned char* __restrict b = buf_.data();
  const size_t between = static_cast<size_t>(fsa.nstates()) << shift;
  // The entry of a row (byte offset) in a class column: the column's
  // address does not depend on the row, so following a transition is a
  // load from the column plus the row offset, and a shift.
  auto column = [&](unsigned char byte) { return table + size_t{cls[byte]} * sizeof(uint32_t); };
  auto entry = [](const char* col, size_t row) {
    uint32_t ent;
    std::memcpy(&ent, col + row, sizeof ent);
    return ent;
  };
  // A token from `start` died at byte `at`: follows it again to its last
  // accepting position and returns it (`start` when there is none); the
  // entry for the token up to there is written at q, to be kept when there
  // is one.
  auto backoff = [&](size_t start, size_t at, Queued* q) -> size_t {
    size_t lastacc = start;
    size_t off = between, lastoff = between;
    for (size_t j = start; j < at; ++j) {
      const uint32_t ent = entry(column(b[j]), off);
      off = ent >> FSA::kBatchBits;
      if (ent & FSA::kBatchAccepts) {
        lastacc = j + 1;
        lastoff = off;
      }
    }
    *q = {static_cast<uint32_t>(start), static_cast<uint32_t>(lastacc),
          static_cast<uint32_t>(lastoff)};
    return lastacc;
  };

  // Two chains at once, so that their dependent table loads overlap: the
  // second starts right after a byte on which every state dies, where the
  // first is sure to be between tokens.
  const uint8_t* sync = fsa.batchsync();
  size_t split = p + (e - p) / 2;
  while (split < e && !sync[cls[b[split]]]) ++split;
  if (e - p < 64 || split + 1 >= e) split = e - 1;
  QX_BATCH_CHAIN(A, p, split + 1, 0);
  QX_BATCH_CHAIN(B, split + 1, e, room);
  while (iA < eA && iB < eB) {
    QX_BATCH_STEP(A);
    QX_BATCH_STEP(B);
  }
  while (iA < eA) QX_BATCH_STEP(A);
  while (iB < eB) QX_BATCH_STEP(B);
  // At the end of the whole source a token still open there ends as on a
  // byte on which every state dies, so that the last token of a text is
  // queued too.
  if (e == bufend_ && srcdone_) {
    if (split + 1 < e) {
      QX_BATCH_FINISH(B);
    } else {
      QX_BATCH_FINISH(A);
    }
  }

  // The second chain counts only when the first ran to its end; its
  // tokens then follow the first's.
  size_t n = static_cast<size_t>(qA - baseA);
  if (budgetA >= 0 && offA == between) {
    const size_t k = static_cast<size_t>(qB - baseB);
    std::memmove(baseA + n, baseB, k * sizeof(Queued));
    n += k;
  }
  qtail_ = n;
  qwhole_ = e == bufend_ && srcdone_ && budgetA >= 0 && offA == between && budgetB >= 0 &&
            offB == between;
}

#undef QX_BATCH_CHAIN
#undef QX_BATCH_FINISH
#undef QX_BATCH_STEP

void FSbasestream::givebackqueued(const FSA& fsa, size_t& len, size_t end) {
  int32_t give = std::clamp<int32_t>(fsa.backupcount(rule_), 0, static_cast<int32_t>(len) - 1);
  if (give > 0) {
    len -= static_cast<size_t>(give);
    // The next token starts inside this one: hold the rest of the queue.
    qhasheld_ = true;
    qheld_ = qhead_;
    qresume_ = end;
    qhead_ = qtail_;
  }
}

// Null with the queue dropped when the held tokens no longer apply (the
// caller then scans afresh), or when the source ends (eof_ set).
const char* FSbasestream::matchheld(const FSA& fsa, uint32_t mask) {
  const bool valid = absbase_ == qbase_ && mask == qmask_ && qstamp_ == fsa.scanstamp();
  if (valid && bptr_ == qresume_) {
    qhasheld_ = false;
    qhead_ = qheld_;
    if (qhead_ < qtail_) return popqueue(fsa, mask);
  } else if (valid && bptr_ < qresume_) {
    const char* token = matchexact(fsa, mask);
    // Past qresume_, or with the window moved, the scan no longer runs
    // in step with the held tokens.
    if (!token || bptr_ > qresume_ || absbase_ != qbase_) dropqueue();
    if (token) return token;
    return nullptr;
  }
  dropqueue();
  return nullptr;
}

size_t FSbasestream::longestfrom(const FSA& fsa, size_t from, uint32_t mask,
                                 uint32_t* codes) const {
  // Over the batch tables (a fraction of the size of the byte tables):
  // from the row between tokens a byte starts a token or not, and from a
  // token's row a transition either goes on or is an end or a back-off.
  *codes = 0;
  if (!srcdone_) return from;  // more bytes could make it longer
  const char* table = reinterpret_cast<const char*>(fsa.batchtable());
  const uint8_t* cls = fsa.batchclasses();
  const int shift = fsa.batchshift();
  const unsigned char* b = buf_.data();
  auto follow = [&](size_t row, unsigned char byte) {
    uint32_t ent;
    std::memcpy(&ent, table + size_t{cls[byte]} * sizeof ent + row, sizeof ent);
    return ent;
  };
  if (from >= bufend_) return from;
  uint32_t ent = follow(static_cast<size_t>(fsa.nstates()) << shift, b[from]);
  if (!(ent & FSA::kBatchStart)) return from;
  size_t best = from, bestrow = 0;
  for (size_t i = from;;) {
    const size_t row = ent >> FSA::kBatchBits;
    ++i;
    if (ent & FSA::kBatchAccepts) {
      best = i;
      bestrow = row;
    }
    if (i >= bufend_) break;
    ent = follow(row, b[i]);
    if (ent & (FSA::kBatchEnd | FSA::kBatchSlow)) break;  // the token dies here
  }
  if (best > from) *codes = fsa.batchpolarities()[bestrow >> shift] & mask;
  return *codes ? best : from;
}

const char* FSbasestream::matchexact(const FSA& fsa, uint32_t mask) {
  // Entries are row offsets (state * 256), so following a transition is one
  // add and one load; a state's polarity is at offset / 256.
  const int32_t* table = fsa.scantable();
  const uint32_t* pol = fsa.polarities().data();
  const bool anchored = fsa.mstart();
  const bool atsourcestart = absbase_ + bptr_ == 0;
  bool firstbyte = true;
  size_t shift;

  for (;;) {
    // Skip phase: find a byte with a transition from the start state.
    size_t cand;
    if (anchored) {
      if (!(firstbyte && atsourcestart)) {
        drainunrec(bptr_);
        return nullptr;
      }
      if (bptr_ == bufend_ && !refill(bptr_, shift)) {
        eof_ = true;
        return nullptr;
      }
      if (table[buf_[bptr_]] < 0) {
        drainunrec(bptr_);
        return nullptr;
      }
      cand = bptr_;
    } else {
      size_t i = bptr_;
      for (;;) {
        const unsigned char* b = buf_.data();
        const size_t e = bufend_;
        size_t from = i;
        while (i < e && table[b[i]] < 0) ++i;
        if (i != from) appendunrec(from, i);
        if (i < e) break;
        bptr_ = i;
        if (!refill(bptr_, shift)) {
          eof_ = true;
          return nullptr;
        }
        i = bptr_;
      }
      cand = i;
    }
    firstbyte = false;

    // Match phase: follow the automaton from cand while it stays live,
    // remembering the longest accepted length.
    int32_t off = table[buf_[cand]];
    size_t len = 1, best = 0;
    uint32_t bestset = pol[off / ntrans] & mask;
    if (bestset) best = 1;
    bool atend = false;
    for (;;) {
      const unsigned char* const b = buf_.data();
      const unsigned char* p = b + cand + len;
      const unsigned char* const e = b + bufend_;
      const unsigned char* bestp = b + cand + best;
      bool died = false;
      while (p < e) {
        int32_t t = table[off + *p];
        if (t < 0) {
          died = true;
          break;
        }
        off = t;
        ++p;
        if (uint32_t codes = pol[off / ntrans] & mask) {
          bestp = p;
          bestset = codes;
        }
      }
      len = static_cast<size_t>(p - b) - cand;
      best = static_cast<size_t>(bestp - b) - cand;
      if (died) break;
      const bool more = refill(cand, shift);
      cand -= shift;  // the window may have moved even when nothing came
      if (!more) {
        atend = true;
        break;
      }
    }
    if (fsa.mend() && !(atend && best == len)) best = 0;
    if (best == 0) {
      // No token starts here: the byte is unrecognised, go on after it.
      appendunrec(cand, cand + 1);
      bptr_ = cand + 1;
      continue;
    }

    rset_ = bestset;
    rule_ = std::countr_zero(bestset);
    if (fsa.hasbackups()) {
      // Give back bytes for the next call, but always consume one.
      int32_t give = fsa.backupcount(rule_);
      give = std::clamp<int32_t>(give, 0, static_cast<int32_t>(best) - 1);
      best -= static_cast<size_t>(give);
    }
    return settoken(cand, best);
  }
}

const char* FSbasestream::nextstdtoken(uint32_t mask) {
  if (!dfsa_) return nullptr;
  return nexttoken(*dfsa_, mask);
}

int FSbasestream::FixedRSSplit(FSTokenSet& tokens) {
  int stored = 0;
  for (const auto& tok : tokens) {
    if (!nextstdtoken(tok->mask)) {
      std::cerr << "Hit EOS while parsing token " << tok->type << "\n";
      break;
    }
    tok->SetText(tokenview());
    tok->SetPreText(unrecview());
    tok->rule = rule_;
    ++stored;
  }
  return stored;
}

FScstream::FScstream(std::string_view text, const FSA* dfsa) : FSbasestream(text.size() + 1, dfsa) {
  loadall(text);
}

FSistream::FSistream(const char* path, size_t n, const FSA* dfsa) : FSbasestream(n, dfsa) {
  fd_ = ::open(path, O_RDONLY);
  if (fd_ < 0) std::cerr << "Error: can't open Fsistream " << path << "\n";
  owned_ = fd_ >= 0;
}

FSistream::FSistream(int fd, size_t n, const FSA* dfsa) : FSbasestream(n, dfsa), fd_(fd) {}

FSistream::FSistream(size_t n, const FSA* dfsa) : FSbasestream(n, dfsa) {}

FSistream::~FSistream() {
  if (owned_) ::close(fd_);
}

void FSistream::seek(long offset, Origin origin) {
  if (fd_ < 0) return;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t pos = ::lseek(fd_, offset, kWhence[origin]);
  dropwindow(pos < 0 ? 0 : static_cast<uint64_t>(pos));
}

size_t FSistream::readmore(unsigned char* dst, size_t room) {
  if (fd_ < 0) return 0;
  for (;;) {
    ssize_t got = ::read(fd_, dst, room);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

FSIstream::FSIstream(std::istream& str, size_t n, const FSA* dfsa) : FSbasestream(n, dfsa), str_(str) {}

size_t FSIstream::readmore(unsigned char* dst, size_t room) {
  if (!str_) return 0;
  str_.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(room));
  std::streamsize got = str_.gcount();
  if (got > 0) str_.clear(str_.rdstate() & ~std::ios::failbit);
  return got > 0 ? static_cast<size_t>(got) : 0;
}
