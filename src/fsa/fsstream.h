// The streaming matcher: runs an automaton over a byte source and cuts it
// into tokens by longest match.
//
// nexttoken skips the bytes that have no transition from the start state
// (they become the unrecognised text, unrectok), then follows the automaton
// from the first byte that has one for as long as it stays live, and returns
// the longest prefix whose state accepts with a code in the mask.  Among the
// codes of that state the lowest wins.  When nothing is accepted from that
// byte, the byte joins the unrecognised text and the search goes on after it.
// An automaton anchored at the start only matches at the very first byte of
// the source; one anchored at the end only with a match that runs to its last
// byte.  A give-back count for the winning code returns that many bytes of the
// token to the input (at least one byte is always consumed).
//
// Sources fill a byte window.  The window keeps only the current candidate
// token; when a candidate outgrows it the window grows, and unrecognised text
// is collected separately, so no input is ever lost.  The scan loops work on
// the window and the automaton's flat tables directly: no virtual call or
// allocation per byte.  In the common case (no anchors, a mask that admits
// every code) a batch loop runs ahead over byte classes, recording token
// boundaries without a data-dependent branch per token, and later calls
// hand out the queued tokens; whatever needs backing off to a shorter match
// goes through the exact matcher, which gives the same tokens.
#ifndef QX_FSA_FSSTREAM_H
#define QX_FSA_FSSTREAM_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "fsa/fsa.h"
#include "fsa/set.h"

// An expected token for FixedRSSplit: the scanner fills in its text, the
// unrecognised text before it and its code.
class FSToken {
 public:
  FSToken() = default;
  FSToken(std::string type, uint32_t mask) : type(std::move(type)), mask(mask) {}
  void SetText(std::string_view t) { val.assign(t); }
  void SetPreText(std::string_view t) { pre_val.assign(t); }

  std::string val;      // token text
  std::string pre_val;  // unrecognised text before it
  std::string type;     // a name for messages
  uint32_t mask = 0xffffffffu;
  int rule = -1;        // token code found
};
using FSTokenSet = Set<FSToken>;

class FSbasestream {
 public:
  // A window of n bytes (at least 1) and the default automaton (not owned;
  // may be null when nexttoken is always given one).
  FSbasestream(size_t n, const FSA* dfsa);
  virtual ~FSbasestream() = default;
  FSbasestream(const FSbasestream&) = delete;
  FSbasestream& operator=(const FSbasestream&) = delete;

  // The next byte (0..255) of the source, or -1 at its end.
  int nextchar();
  // The next token (NUL-terminated, valid until the next call), or null at
  // the end of the source; every call after that returns null as well.
  const char* nexttoken(const FSA& fsa, uint32_t mask = 0xffffffffu) {
    // Hot path, inline: hand out a token the batch matcher queued for this
    // automaton (unchanged since) and mask.
    restoreheld();
    if (qhead_ < qtail_ && mask == qmask_ && qstamp_ == fsa.scanstamp()) return popqueue(fsa, mask);
    return nexttokenslow(fsa, mask);
  }
  // The tokens the batch matcher has queued for this automaton and mask,
  // handed to sink(unrecognised text, token, code) in order, as nexttoken
  // would return them but without its per-call work (the token is not
  // NUL-terminated, getrule and the views are not set).  Stops before the
  // first token that gives bytes back, and when the queue is empty; then
  // nexttoken goes on from there.
  // sink must not use this scanner.
  template <class Sink>
  void drainqueued(const FSA& fsa, uint32_t mask, Sink&& sink) {
    restoreheld();
    if (!(qhead_ < qtail_ && mask == qmask_ && qstamp_ == fsa.scanstamp())) return;
    // In locals, so that what sink stores cannot make them be reloaded.
    const uint8_t* const rules = fsa.batchrules();
    const int shift = fsa.batchshift();
    const char* const b = reinterpret_cast<const char*>(buf_.data());
    const Queued* const q = queue_.data();
    const size_t tail = qtail_, maxunrec = maxutoklen_;
    size_t head = qhead_, pos = bptr_;
    while (head < tail) {
      const Queued t = q[head];
      const unsigned info = rules[t.row >> shift];  // queued: the row accepts
      if (t.start - pos > maxunrec) break;  // nexttoken announces it
      const int rule = static_cast<int>(info & FSA::kBatchRuleCode);
      if ((info & FSA::kBatchRuleGives) && t.end - t.start > 1) {
        if (!drainsplit(fsa, mask, t, pos, rule, sink)) break;
      } else {
        sink(std::string_view(b + pos, t.start - pos), std::string_view(b + t.start, t.end - t.start),
             rule);
      }
      ++head;
      pos = t.end;
    }
    qhead_ = head;
    bptr_ = pos;
  }
  // nexttoken with the default automaton (null when there is none).
  const char* nextstdtoken(uint32_t mask = 0xffffffffu);

  // Token code of the last token, -1 when none.
  int getrule() const { return rule_; }
  // Accepting codes of the last token's state, masked.
  uint32_t getrset() const { return rset_; }
  const char* gettoken() const { return hastoken_ ? reinterpret_cast<const char*>(buf_.data()) + tokstart_ : ""; }
  // The unrecognised text before the last token; after the last token, the
  // rest of the source.
  const char* unrectok() const {
    if (unrecinwin_) {
      utoken_.assign(reinterpret_cast<const char*>(buf_.data()) + ustart_, ulen_);
      unrecinwin_ = false;
    }
    return utoken_.c_str();
  }
  // The same texts with their lengths (they may hold NUL bytes).
  std::string_view tokenview() const { return {gettoken(), hastoken_ ? toklen_ : 0}; }
  std::string_view unrecview() const {
    if (unrecinwin_) return {reinterpret_cast<const char*>(buf_.data()) + ustart_, ulen_};
    return utoken_;
  }
  // The end of the window's storage: the views that drainqueued hands out
  // lie inside it, and bytes behind them may be read (not used) up to here.
  const char* windowend() const { return reinterpret_cast<const char*>(buf_.data()) + buf_.size(); }
  // Offset of the last token's first byte in the source.
  uint64_t tokenoffset() const { return tokoffset_; }
  // The source is exhausted and no more tokens come.
  bool ateof() const { return eof_; }
  // Current window size (grows with long candidates).
  size_t bufsize() const { return buf_.size() - 1; }

  // Drops the window and restarts with an empty one of n bytes.
  void mkbuf(size_t n);

  // For each expected token in order: the next token with its mask, storing
  // its text, preceding text and code.  At the end of the source prints
  // "Hit EOS while parsing token <type>\n" on the error stream and stops.
  // Returns the number of tokens stored.
  int FixedRSSplit(FSTokenSet& tokens);

 protected:
  // Reads up to `room` bytes into dst; 0 means the source is exhausted.
  virtual size_t readmore(unsigned char* dst, size_t room) = 0;
  // For sources that reposition: drop the buffered bytes and read afresh
  // from source offset `base`.
  void dropwindow(uint64_t base);
  // Copies a whole text into the window (in-memory sources).
  void loadall(std::string_view text);
  // Back to the state of a fresh in-memory source over text, reusing the
  // window's storage.
  void restart(std::string_view text);

 private:
  // Makes more bytes available behind bufend_, keeping the window from index
  // `keep` on (earlier bytes are discarded and `shift` tells by how much the
  // indices moved).  False when the source is exhausted.
  bool refill(size_t keep, size_t& shift);
  void appendunrec(size_t from, size_t to) {
    utoken_.append(reinterpret_cast<const char*>(buf_.data()) + from, to - from);
    if (utoken_.size() > maxutoklen_) announcegrowth();
  }
  void announcegrowth();
  // The end of the longest match that starts at window index from, its
  // codes in *codes (from itself, codes 0, when none starts there), as the
  // exact matcher finds it when the window holds the whole source.  For
  // the batch matcher's queue: mask admits every code.
  size_t longestfrom(const FSA& fsa, size_t from, uint32_t mask, uint32_t* codes) const;
  void drainunrec(size_t from);
  // The exact matcher: one token, or null at the end.
  const char* matchexact(const FSA& fsa, uint32_t mask);
  // The batch matcher: scans ahead in the window with a branch-light loop
  // and queues every token it can delimit without backing off; stops at
  // the first one that needs the exact matcher.
  void fillqueue(const FSA& fsa, uint32_t mask);
  const char* nexttokenslow(const FSA& fsa, uint32_t mask);
  const char* popqueue(const FSA& fsa, uint32_t mask) {
    const Queued t = queue_[qhead_++];
    ustart_ = bptr_;
    ulen_ = t.start - bptr_;
    unrecinwin_ = true;
    if (ulen_ > maxutoklen_) {  // announce it as the collected text would
      utoken_.clear();
      unrectok();
      announcegrowth();
    }
    rset_ = queuedcodes(fsa, t) & mask;
    rule_ = std::countr_zero(rset_);
    size_t len = t.end - t.start;
    if (fsa.hasbackups()) givebackqueued(fsa, len, t.end);
    return settoken(t.start, len);
  }
  // Applies the give-back of rule_ to a queued token of length len that
  // ends at window index end.
  void givebackqueued(const FSA& fsa, size_t& len, size_t end);
  // The exact matcher over bytes given back by a queued token; hands the
  // held tokens out again once it is back where they continue.
  const char* matchheld(const FSA& fsa, uint32_t mask);
  void dropqueue() {
    qhead_ = qtail_ = 0;
    qhasheld_ = false;
    qwhole_ = false;
  }
  const char* settoken(size_t start, size_t len) {
    tokstart_ = start;
    toklen_ = len;
    held_ = buf_[start + len];
    buf_[start + len] = 0;
    hastoken_ = true;
    tokoffset_ = absbase_ + start;
    bptr_ = start + len;
    return gettoken();
  }
  // The token is returned in place, terminated by a NUL written over the
  // byte after it; that byte is put back before the window is used again.
  void restoreheld() {
    if (hastoken_) {
      buf_[tokstart_ + toklen_] = held_;
      hastoken_ = false;
    }
  }

  std::vector<unsigned char> buf_;  // always one byte longer than the data
  size_t bptr_ = 0;     // next byte to read
  size_t bufend_ = 0;   // valid bytes in buf_
  uint64_t absbase_ = 0;  // source offset of buf_[0]
  bool srcdone_ = false;  // readmore returned 0
  bool eof_ = false;      // no more tokens

  // The unrecognised text: collected in utoken_, or (for queued tokens) left
  // in the window at [ustart_, ustart_ + ulen_) until someone needs it as a
  // C string.
  mutable std::string utoken_;
  mutable bool unrecinwin_ = false;
  size_t ustart_ = 0, ulen_ = 0;
  bool hastoken_ = false;
  size_t tokstart_ = 0, toklen_ = 0;  // the last token in buf_
  unsigned char held_ = 0;
  size_t maxutoklen_ = 0;  // room announced for utoken_ (see "Resizing")
  int rule_ = -1;
  uint32_t rset_ = 0;
  uint64_t tokoffset_ = 0;
  const FSA* dfsa_;

  // Queued tokens (window indices, below UINT32_MAX) from the batch matcher:
  // the token [start, end) and the batch row of the state it ended in.
  struct Queued {
    uint32_t start, end, row;
  };
  static uint32_t queuedcodes(const FSA& fsa, const Queued& t) {
    return fsa.batchpolarities()[t.row >> fsa.batchshift()];
  }
  // Hands out a queued token [t.start, t.end) of code rule that gives
  // bytes back, after the text from pos, when the bytes given back make one
  // token that ends where the queued one did (a word's final period, a
  // clitic): both go to sink and the queue goes on as the exact matcher
  // would.  False (nothing handed out) otherwise.
  template <class Sink>
  bool drainsplit(const FSA& fsa, uint32_t mask, const Queued& t, size_t pos, int rule,
                  Sink& sink) const {
    const char* const b = reinterpret_cast<const char*>(buf_.data());
    const size_t cut = t.end - std::min<size_t>(static_cast<size_t>(fsa.backupcount(rule)),
                                                t.end - t.start - 1);
    uint32_t codes = 0;
    if (longestfrom(fsa, cut, mask, &codes) != t.end) return false;
    const int next = std::countr_zero(codes);
    if (t.end - cut > 1 && fsa.backupcount(next) > 0) return false;
    sink(std::string_view(b + pos, t.start - pos), std::string_view(b + t.start, cut - t.start), rule);
    sink(std::string_view(b + cut, 0), std::string_view(b + cut, t.end - cut), next);
    return true;
  }
  std::vector<Queued> queue_;
  size_t qhead_ = 0, qtail_ = 0;
  uint64_t qstamp_ = 0;  // scanstamp() of the automaton they came from
  uint32_t qmask_ = 0;   // the mask they were found with
  uint64_t qbase_ = 0;   // absbase_ when they were found (their indices' origin)
  // A give-back puts the start of the next token inside the token handed
  // out.  The batch matcher went on from that token's end, between tokens,
  // so the tokens it queued after it, [qheld_, qtail_), still hold once the
  // exact matcher has covered the bytes given back and ends a token exactly
  // at qresume_.  Meanwhile qhead_ == qtail_ keeps the fast path away.
  bool qhasheld_ = false;
  size_t qheld_ = 0, qresume_ = 0;
  // The batch matcher went on to the end of the source between tokens: once
  // its queue is handed out, the rest of the source holds no token.
  bool qwhole_ = false;
};

// Matches over an in-memory copy of a text; never refills.
class FScstream : public FSbasestream {
 public:
  FScstream(std::string_view text, const FSA* dfsa);
  // Starts over on a new text (copied), as a scanner made for it would, but
  // keeps the window and scratch storage: a tokenizer that scans one text
  // node after another allocates nothing once its buffers have grown.
  void reload(std::string_view text) { restart(text); }

 protected:
  size_t readmore(unsigned char*, size_t) override { return 0; }
};

// Matches over a file descriptor.
class FSistream : public FSbasestream {
 public:
  enum Origin { beg = 0, cur = 1, end = 2 };
  // Opens path read-only; on failure prints "Error: can't open Fsistream
  // <path>\n" on the error stream and IsOK() is false.  The descriptor is
  // closed with the stream.
  FSistream(const char* path, size_t n, const FSA* dfsa);
  // Reads an open descriptor, which stays the caller's.
  FSistream(int fd, size_t n, const FSA* dfsa);
  // No source yet (IsOK() false).
  FSistream(size_t n, const FSA* dfsa);
  ~FSistream() override;

  bool IsOK() const { return fd_ >= 0; }
  // Drops the buffered bytes and repositions the descriptor (lseek; `cur`
  // is relative to the descriptor, which runs ahead of the scan by the
  // bytes that were buffered).
  void seek(long offset, Origin origin);

 protected:
  size_t readmore(unsigned char* dst, size_t room) override;

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// Matches over a std::istream (not owned).
class FSIstream : public FSbasestream {
 public:
  FSIstream(std::istream& str, size_t n, const FSA* dfsa);

 protected:
  size_t readmore(unsigned char* dst, size_t room) override;

 private:
  std::istream& str_;
};

#endif  // QX_FSA_FSSTREAM_H
