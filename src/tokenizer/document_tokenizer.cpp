// TokenizeDocument (see document_tokenizer.h).
//
// The direct way works on batches.  While the output file's hook is set,
// whatever the printer gathers (the copied parts of the document, and the
// tags and other nodes of selected elements) is appended to the newest
// batch as literal bytes; each text to tokenize goes in as a text piece,
// with the state of the printer that its bytes depend on.
// A batch holding enough text is handed to a worker, which turns its pieces
// into output bytes; finished batches are written to the stream in the
// order they were made.  Only the reader's thread touches items, doctypes
// and files: a worker sees bytes, its own scanner and the token tags.
#include "tokenizer/document_tokenizer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tokenizer/byte_buffer.h"
#include "tokenizer/token_markup.h"
#include "tokenizer/token_writer.h"
#include "tokenizer/tokenize_item.h"
#include "xmldoc/api/sgmloutput.h"

namespace {

// Text per batch: large enough that handing batches over costs nothing
// next to cutting them, small enough to keep every worker busy.
constexpr size_t kBatchText = 256 * 1024;
// Bytes per batch, copied parts included.
constexpr size_t kBatchInput = 1024 * 1024;

// Without workers a batch is formatted as it is filled (by formatter), so
// that its text is not copied once more.
class Batch {
 public:
  explicit Batch(TokenWriter *formatter) : formatter_(formatter) {}

  void AddLiteral(const char *bytes, size_t count) {
    if (count == 0) return;
    if (formatter_) {
      output_.Append(std::string_view(bytes, count));
      return;
    }
    if (pieces_.empty() || pieces_.back().text)
      pieces_.push_back({input_.size(), 0, false, false, 0});
    input_.Append(std::string_view(bytes, count));
    pieces_.back().end = input_.size();
  }
  // A text to cut: see TokenWriter::Write for the rest.
  void AddText(std::string_view text, bool parent_element_only, int brackets) {
    text_bytes_ += text.size();
    if (formatter_) {
      formatter_->Write(text, parent_element_only, brackets, &output_);
      return;
    }
    size_t begin = input_.size();
    input_.Append(text);
    pieces_.push_back({begin, input_.size(), true, parent_element_only, brackets});
  }
  size_t text_bytes() const { return text_bytes_; }
  size_t input_bytes() const { return formatter_ ? output_.size() : input_.size(); }
  bool empty() const { return pieces_.empty() && output_.empty(); }

  void Format(TokenWriter &writer) {
    output_.Reserve(input_.size() * 3);  // a guess; the buffer grows as needed
    for (const Piece &p : pieces_) {
      std::string_view bytes(input_.data() + p.begin, p.end - p.begin);
      if (p.text)
        writer.Write(bytes, p.parent_element_only, p.brackets, &output_);
      else
        output_.Append(bytes);
    }
  }
  // Empty again for the next use, keeping the storage.
  void Reset() {
    input_.Clear();
    pieces_.clear();
    output_.Clear();
    text_bytes_ = 0;
    done = false;
  }
  const ByteBuffer &output() const { return output_; }

  bool done = false;  // set once formatted (under the pool's lock)

 private:
  struct Piece {
    size_t begin, end;
    bool text;
    bool parent_element_only;
    int brackets;
  };
  TokenWriter *formatter_;
  ByteBuffer input_;  // no string's bookkeeping on each of many short appends
  std::vector<Piece> pieces_;
  ByteBuffer output_;
  size_t text_bytes_ = 0;
};

// Whether the recursion query selects a nested element.  A query that tests
// names only is matched once per path of names (a few paths, a few levels
// deep, are kept); any other is matched every time.
class NestedSelection {
 public:
  explicit NestedSelection(VYL_Query query)
      : query_(query), names_only_(query && QueryTestsNamesOnly(query)) {}

  bool Selects(const VYL_Data *node) {
    if (!query_) return false;
    Path path;
    if (!names_only_ || !PathOf(node, &path)) return ExecQueryUp(query_, node) != 0;
    for (const Known &k : known_)
      if (k.path == path) return k.selected;
    bool selected = ExecQueryUp(query_, node) != 0;
    if (known_.size() < kPaths) known_.push_back({path, selected});
    return selected;
  }

 private:
  static constexpr size_t kPaths = 16, kLevels = 4;
  struct Path {
    const Char *names[kLevels] = {};
    size_t depth = 0;
    bool operator==(const Path &o) const {
      // A loop: the paths are a few names, not worth a call to compare.
      if (depth != o.depth) return false;
      for (size_t i = 0; i < depth; ++i)
        if (names[i] != o.names[i]) return false;
      return true;
    }
  };
  struct Known {
    Path path;
    bool selected;
  };
  // The names of the items held by node and the nodes above it, as the
  // upward match sees them; false when the path is too deep to keep.
  static bool PathOf(const VYL_Data *node, Path *path) {
    for (const VYL_Data *n = node; n; n = n->in ? n->in->in : nullptr) {
      if (path->depth == kLevels || n->type != VYL_item_data || !n->first) return false;
      path->names[path->depth++] = static_cast<const VYL_Item *>(n->first)->label;
    }
    return true;
  }

  VYL_Query query_;
  bool names_only_;
  std::vector<Known> known_;
};

// Worker threads that format batches, each with a scanner of its own over
// the shared automaton.
class FormatPool {
 public:
  FormatPool(const FSA_Tokenizer &tokenizer, const TokenMarkup &markup, int workers) {
    for (int i = 0; i < workers; ++i) scanners_.push_back(tokenizer.share());
    for (int i = 0; i < workers; ++i)
      threads_.emplace_back(
          [this, &markup, i] { Run(*scanners_[static_cast<size_t>(i)], markup); });
  }
  ~FormatPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.clear();
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_) t.join();
  }
  FormatPool(const FormatPool &) = delete;
  FormatPool &operator=(const FormatPool &) = delete;

  void Submit(Batch *batch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(batch);
    }
    work_.notify_one();
  }
  bool Done(const Batch *batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    return batch->done;
  }
  void Wait(const Batch *batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [batch] { return batch->done; });
  }

 private:
  void Run(FSA_Tokenizer &scanner, const TokenMarkup &markup) {
    TokenWriter writer(scanner, markup);
    for (;;) {
      Batch *batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch = queue_.front();
        queue_.pop_front();
      }
      batch->Format(writer);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch->done = true;
      }
      finished_.notify_all();
    }
  }

  std::vector<std::unique_ptr<FSA_Tokenizer>> scanners_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<Batch *> queue_;
  bool stopping_ = false;
};

// The direct way for one output file: owns the batches in document order.
class DirectOutput {
 public:
  DirectOutput(VYL_File out, FSA_Tokenizer &tokenizer, const TokenMarkup &markup,
               VYL_Query recursion, int workers)
      : out_(out),
        nested_(recursion),
        writer_(tokenizer, markup),
        limit_(size_t(workers) * 2 + 1) {
    if (workers > 0) pool_ = std::make_unique<FormatPool>(tokenizer, markup, workers);
    batches_.push_back(std::make_unique<Batch>(pool_ ? nullptr : &writer_));
    current_ = batches_.back().get();
    SetOutputHook(out_, Collect, this);
  }
  ~DirectOutput() {
    pool_.reset();  // before the batches the workers may hold
    SetOutputHook(out_, nullptr, nullptr);
  }
  DirectOutput(const DirectOutput &) = delete;
  DirectOutput &operator=(const DirectOutput &) = delete;

  // Prints a selected element, its text tokenized (and that of nested
  // elements that recursion selects); false when the output failed.
  bool Add(const VYL_Item *item) {
    if (!Element(item)) return false;
    if (Current().text_bytes() >= kBatchText) {
      Submit();
      return Drain(false);
    }
    return true;
  }

  // Writes everything still owed to the stream and takes the hook off;
  // false when the output failed.
  bool Finish() {
    bool ok = FlushOutputBuffer(out_) >= 0;
    Submit();
    ok = Drain(true) && ok;
    SetOutputHook(out_, nullptr, nullptr);
    return ok;
  }

 private:
  // What tokenize_item makes of an element, printed: an empty element stays
  // as it is, any other has its text nodes tokenized.
  bool Element(const VYL_Item *item) {
    if (item->type == VYL_empty) return PrintItem(out_, item) >= 0;
    if (PrintItemStartTag(out_, item) < 0) return false;
    for (const VYL_Data *d = item->data; d; d = d->next) {
      bool printed;
      if (d->type == VYL_text_data)
        printed = Text(static_cast<const Char *>(d->first));
      else if (d->type == VYL_item_data && d->first && nested_.Selects(d))
        printed = Element(static_cast<const VYL_Item *>(d->first));
      else
        printed = PrintData(out_, d) >= 0;
      if (!printed) return false;
    }
    return PrintItemEndTag(out_, item) >= 0;
  }

  // A text node of a tokenized element.  The printer's state is brought to
  // what printing the tokenized text would leave, so that whatever the
  // printer writes next comes out as it would after that text.
  bool Text(const Char *chars) {
    std::string_view text = chars ? std::string_view(chars) : std::string_view();
    if (text.empty()) return true;  // prints nothing, changes nothing
    int brackets = 0;
    if (BeginOutsideText(out_, &brackets) < 0 || !TakePrinted()) return false;
    const VYL_ElementSummary_I *parent =
        out_->estack_base && out_->estack_top ? *out_->estack_top : nullptr;
    bool element_only = parent && parent->type == VYL_Content_element;
    if (pool_ && text.back() != ']') {
      // The text's last byte is escaped last, whether in a token or not, so
      // it alone decides the brackets (none) and whether a newline ended it.
      Current().AddText(text, element_only, brackets);
      EndOutsideText(out_, text.back() == '\n' ? VYL_out_nothing_owed : VYL_out_after_text, 0);
      return true;
    }
    if (pool_) {
      // Where the tokens end decides the brackets: cut the text here.
      scratch_.Clear();
      writer_.Write(text, element_only, brackets, &scratch_);
      Current().AddLiteral(scratch_.data(), scratch_.size());
    } else {
      Current().AddText(text, element_only, brackets);  // cut by writer_ at once
    }
    EndOutsideText(out_,
                   writer_.after_text()         ? VYL_out_after_text
                   : writer_.ended_with_token() ? VYL_out_after_end_tag
                                                : VYL_out_nothing_owed,
                   writer_.brackets());
    return true;
  }

  // What the printer holds goes before a text: taken straight from its
  // buffer, as flushing it through the hook would (a failed write has
  // been reported by then).
  bool TakePrinted() {
    if (out_->write_failed) return false;
    size_t count = out_->olen;
    if (count == 0) return true;
    out_->olen = 0;
    return Literal(out_->obuf, count) >= 0;
  }

  static int Collect(void *context, const char *bytes, size_t count) {
    return static_cast<DirectOutput *>(context)->Literal(bytes, count);
  }
  // Bytes the printer gathered.  With nothing before them still to write
  // they go straight to the stream (copied parts of the document need no
  // batch); a batch that grows large with them is handed over.
  int Literal(const char *bytes, size_t count) {
    if (batches_.size() == 1 && Current().empty()) return WriteToStream(out_, bytes, count);
    Current().AddLiteral(bytes, count);
    if (Current().input_bytes() >= kBatchInput) {
      Submit();
      if (!Drain(false)) return -1;
    }
    return 0;
  }
  Batch &Current() { return *current_; }

  void Submit() {
    Batch &batch = Current();
    if (pool_) {
      pool_->Submit(&batch);
    } else {
      batch.Format(writer_);
      batch.done = true;
    }
    if (spare_.empty()) {
      batches_.push_back(std::make_unique<Batch>(pool_ ? nullptr : &writer_));
    } else {
      batches_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    current_ = batches_.back().get();
  }

  // Writes the finished batches at the front; with all, or while too many
  // are waiting, waits for them.  The newest batch is still being filled.
  bool Drain(bool all) {
    while (batches_.size() > 1) {
      Batch &front = *batches_.front();
      bool done = pool_ ? pool_->Done(&front) : front.done;
      if (!done) {
        if (!all && batches_.size() <= limit_) break;
        pool_->Wait(&front);
      }
      if (!front.output().empty() &&
          WriteToStream(out_, front.output().data(), front.output().size()) < 0)
        return false;
      // Written batches are used again: their storage is then already
      // there (and mapped), instead of being allocated for every batch.
      batches_.front()->Reset();
      spare_.push_back(std::move(batches_.front()));
      batches_.pop_front();
    }
    return true;
  }

  VYL_File out_;
  NestedSelection nested_;
  // Formats in this thread when there are no workers, and texts whose end
  // state must be known at once.
  TokenWriter writer_;
  ByteBuffer scratch_;
  size_t limit_;
  std::deque<std::unique_ptr<Batch>> batches_;
  Batch *current_;  // the newest batch, being filled
  std::vector<std::unique_ptr<Batch>> spare_;
  std::unique_ptr<FormatPool> pool_;
};

// Direct writing gives the printer's bytes for the XML dialect in normal
// style, written without conversion of the buffer's bytes.
bool DirectWritable(const VYL_File out) {
  return out && out->file16 && out->doctype && out->doctype->XMLMode &&
         (out->type & VYL_write_style_mask) == VYL_write_normal;
}

}  // namespace

TokenizeEnd TokenizeDocument(VYL_File in, VYL_File out, VYL_Query query, FSA_Tokenizer &tokenizer,
                             const TokenizeSettings &settings) {
  // The token tags are made when the first element to write directly comes:
  // by then the prolog has been read, so the doctype knows the declarations
  // of the token elements (element-only ones end on a line of their own).
  bool try_direct = settings.workers >= 0 && DirectWritable(out);
  std::unique_ptr<TokenMarkup> markup;
  std::unique_ptr<DirectOutput> direct;

  TokenizeEnd end = TokenizeEnd::complete;
  while (VYL_Item *item = GetNextQueryItem(in, query, out)) {
    if (item->type == VYL_bad) {  // the reader has reported the error
      FreeItem(item);
      end = VYLFileError(out) ? TokenizeEnd::output_failed : TokenizeEnd::input_failed;
      break;
    }
    if (try_direct) {
      try_direct = false;
      markup = std::make_unique<TokenMarkup>(tokenizer, settings.doctype, settings.markup,
                                             settings.attr, out->type);
      if (markup->complete())
        direct = std::make_unique<DirectOutput>(out, tokenizer, *markup, settings.recursion,
                                                settings.workers);
    }
    bool printed;
    if (direct) {
      printed = direct->Add(item);
    } else {
      tokenize_item(item, tokenizer, settings.doctype, settings.recursion, settings.markup,
                    settings.attr);
      printed = PrintItem(out, item) >= 0;
    }
    FreeItem(item);
    if (!printed) {
      end = TokenizeEnd::output_failed;
      break;
    }
  }
  if (direct && !direct->Finish() && end == TokenizeEnd::complete) end = TokenizeEnd::output_failed;
  if (end == TokenizeEnd::complete && VYLFileError(in)) end = TokenizeEnd::input_failed;
  return end;
}

int DefaultTokenizeWorkers() {
  if (const char *set = std::getenv("SEGMARK_THREADS")) {
    char *rest = nullptr;
    long n = std::strtol(set, &rest, 10);
    if (rest != set && *rest == 0 && n >= 0) return int(std::min(n, 64L));
  }
  unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? int(std::min(processors - 1, 8u)) : 0;
}
