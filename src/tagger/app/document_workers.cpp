// run_on_workers (see document_workers.h).
//
// The reader runs ahead of the printer by at most a few elements.  While an
// element waits for its worker, the printer stands where the element ends
// (as if it had been printed: after an end tag, the element stack as
// before), so that what the reader copies after it comes out as in the
// one-thread run; the printer's state where the element begins is kept
// with the element and put back while it is printed.  The copied bytes are
// collected through the output file's hook until the elements before them
// are written.
#include "tagger/app/document_workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "tokenizer/tokenize_item.h"
#include "xmldoc/api/sgmloutput.h"

namespace {

struct ParagraphJob {
  VYL_Item* paragraph = nullptr;
  std::vector<TokenSource> sources;
  TokenList tokens;
  std::vector<TokenDecisions> decisions;
  std::vector<SentenceMark> marks;
};

// One document element on its way through; reused for later elements.
struct DocumentJob {
  VYL_Item* element = nullptr;
  std::vector<std::unique_ptr<ParagraphJob>> paragraphs;  // the first `used` are this element's
  size_t used = 0;
  bool done = false;       // the token work is finished (under the pool's lock)
  bool by_reader = false;  // worked on entirely in the reader's thread
  VYL_PrinterState state;  // the printer where the element begins
  std::string before;      // copied input before the element, not yet written

  ParagraphJob& add(VYL_Item* paragraph) {
    if (used == paragraphs.size()) paragraphs.push_back(std::make_unique<ParagraphJob>());
    ParagraphJob& p = *paragraphs[used++];
    p.paragraph = paragraph;
    return p;
  }
  void reset() {
    element = nullptr;
    used = 0;
    done = by_reader = false;
    before.clear();
  }
};

// The token work of one element on a worker's own splitter and tagger:
// both splitter passes over fresh token lists, as the one-thread run reads
// them (the lexical system is shared).
void work_on(DocumentJob& job, const ParagraphProcessor& processor, TaggerComponents& own) {
  SentenceSplitter& splitter = *own.splitter;
  for (size_t i = 0; i < job.used; ++i) {
    ParagraphJob& p = *job.paragraphs[i];
    processor.build_tokens(p.sources, p.tokens);
    if (!p.tokens.empty()) splitter.gather_statistics(p.tokens);
  }
  for (size_t i = 0; i < job.used; ++i) {
    ParagraphJob& p = *job.paragraphs[i];
    processor.build_tokens(p.sources, p.tokens);
    processor.decide_tokens(p.tokens, splitter, own.tagger.get(), p.decisions, p.marks);
  }
  splitter.start_document();
}

class WorkerPool {
 public:
  // Threads for the first `count` entries of workers.
  WorkerPool(const ParagraphProcessor& processor,
             std::vector<std::unique_ptr<TaggerComponents>>& workers, size_t count) {
    for (size_t i = 0; i < count && i < workers.size(); ++i) {
      TaggerComponents& own = *workers[i];
      threads_.emplace_back([this, &processor, &own] { run(processor, own); });
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(DocumentJob* job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(job);
    }
    work_.notify_one();
  }
  bool done(const DocumentJob* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return job->done;
  }
  void wait(const DocumentJob* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [job] { return job->done; });
  }

 private:
  void run(const ParagraphProcessor& processor, TaggerComponents& own) {
    for (;;) {
      DocumentJob* job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      work_on(*job, processor, own);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<DocumentJob*> queue_;
  bool stopping_ = false;
};

// How many workers take elements, and how many elements may wait to be
// printed.  Each waiting element holds its tokenized tree (some 2.5 MB for
// an element of 40 paragraphs of 100 tokens).  The tagger makes a worker's
// share of an element many times the reader's, so every worker is used and
// gets two elements (one worked on, one ready), and the reader one more.
// Without it a worker's share takes two to three times the reader's: three
// workers keep up with the reader, and more would only sleep between
// elements (each woken for one element: a wait for a processor on a busy
// machine) and hold memory.
size_t active_workers(size_t workers, bool tagging) {
  constexpr size_t kSplittingOnly = 3;
  return tagging ? workers : std::min(workers, kSplittingOnly);
}

size_t elements_ahead(size_t active, bool tagging) {
  return tagging ? active * 2 + 1 : active + 2;
}

class OrderedRun {
 public:
  OrderedRun(ParagraphProcessor& processor, SentenceSplitter& splitter, const DocumentLoop& loop,
             std::vector<std::unique_ptr<TaggerComponents>>& workers)
      : processor_(processor),
        splitter_(splitter),
        loop_(loop),
        limit_(elements_ahead(active_workers(workers.size(), loop.tagging), loop.tagging)),
        pool_(std::make_unique<WorkerPool>(processor, workers,
                                           active_workers(workers.size(), loop.tagging))) {
    SetOutputHook(loop_.out, collect, this);
  }
  ~OrderedRun() {
    pool_.reset();  // before the elements the workers may still read
    SetOutputHook(loop_.out, nullptr, nullptr);
    for (auto& job : pending_)
      if (job->element) FreeItem(job->element);
  }
  OrderedRun(const OrderedRun&) = delete;
  OrderedRun& operator=(const OrderedRun&) = delete;

  StreamEnd run() {
    VYL_File out = loop_.out;
    StreamEnd end = StreamEnd::complete;
    for (;;) {
      if (FlushOutputBuffer(out) < 0) return StreamEnd::output_failed;
      capture_ = pending_.empty() ? nullptr : &tail_;
      VYL_Item* element = GetNextQueryItem(loop_.in, loop_.document, out);
      if (FlushOutputBuffer(out) < 0) return StreamEnd::output_failed;
      if (!element) break;
      if (element->type == VYL_bad) {  // the reader has reported the error
        FreeItem(element);
        end = StreamEnd::input_failed;
        break;
      }
      if (!read(element)) return StreamEnd::output_failed;
      if (!print_finished(false)) return StreamEnd::output_failed;
    }
    if (!print_finished(true)) return StreamEnd::output_failed;
    capture_ = nullptr;
    if (!tail_.empty() && WriteToStream(out, tail_.data(), tail_.size()) < 0)
      return StreamEnd::output_failed;
    tail_.clear();
    SetOutputHook(out, nullptr, nullptr);
    if (end == StreamEnd::input_failed && VYLFileError(out)) end = StreamEnd::output_failed;
    if (end == StreamEnd::complete && VYLFileError(loop_.in)) end = StreamEnd::input_failed;
    return end;
  }

 private:
  // Takes an element in: its paragraphs tokenized and collected, handed to
  // a worker.  The printer is left where the element ends.
  bool read(VYL_Item* element) {
    std::unique_ptr<DocumentJob> job = spare_job();
    job->element = element;
    job->before.swap(tail_);
    if (element->type != VYL_non_empty && element->type != VYL_empty)
      return print_at_once(std::move(job));
    SavePrinterState(loop_.out, &job->state);
    // Printing a whole element ends after its end tag, with the stack as
    // it was (the normal style's rules).
    loop_.out->output_state = VYL_out_after_end_tag;
    read_paragraphs(*job);
    DocumentJob* raw = job.get();
    pending_.push_back(std::move(job));
    if (!raw->by_reader) pool_->submit(raw);
    return true;
  }

  // Tokenizes the paragraphs of the element and collects what their token
  // elements give.  A paragraph inside an earlier one changes the tokens
  // of that one when it is tokenized, and the one-thread run reads each
  // paragraph's tokens at a set time: such an element is worked on here,
  // the one-thread way, from the paragraph on where that shows.
  void read_paragraphs(DocumentJob& job) {
    if (!loop_.paragraph) return;
    seen_.clear();
    for (VYL_Item* p = RetrieveQueryItem(job.element, loop_.paragraph, nullptr); p;
         p = RetrieveQueryItem(job.element, loop_.paragraph, p)) {
      if (!job.by_reader && inside_earlier(p, job.element)) {
        job.by_reader = true;
        for (size_t i = 0; i < job.used; ++i) {
          ParagraphJob& earlier = *job.paragraphs[i];
          processor_.build_tokens(earlier.sources, earlier.tokens);
          if (!earlier.tokens.empty()) splitter_.gather_statistics(earlier.tokens);
        }
      }
      if (loop_.tokenizer)
        p = tokenize_item(p, *loop_.tokenizer, loop_.doctype, loop_.paragraph,
                          loop_.token_element, nullptr);
      ParagraphJob& added = job.add(p);
      if (job.by_reader) {
        processor_.process_paragraph(p, 0);
      } else {
        processor_.collect_tokens(p, added.sources);
        seen_.insert(p);
      }
    }
    if (job.by_reader) {
      second_pass_in_reader(job);
      job.done = true;
    }
  }

  bool inside_earlier(const VYL_Item* paragraph, const VYL_Item* element) const {
    for (const VYL_Item* up = ParentItem(paragraph); up && up != element; up = ParentItem(up))
      if (seen_.count(up)) return true;
    return false;
  }

  // Prints the elements at the front whose work is done; with all, or
  // while too many wait, waits for them.
  bool print_finished(bool all) {
    while (!pending_.empty()) {
      DocumentJob& front = *pending_.front();
      if (!front.by_reader && !pool_->done(&front)) {
        if (!all && pending_.size() <= limit_) break;
        pool_->wait(&front);
      }
      if (!print(front)) return false;
      front.reset();
      spare_.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    return true;
  }

  bool print(DocumentJob& job) {
    VYL_File out = loop_.out;
    if (!job.before.empty() && WriteToStream(out, job.before.data(), job.before.size()) < 0)
      return false;
    if (!job.by_reader) {
      for (size_t i = 0; i < job.used; ++i) {
        ParagraphJob& p = *job.paragraphs[i];
        processor_.write_decisions(p.paragraph, p.decisions, p.marks);
        if (loop_.std_form) processor_.merge_std_form(p.paragraph);
      }
    }
    VYL_PrinterState after;
    SavePrinterState(out, &after);
    bool printed = RestorePrinterState(out, &job.state) >= 0;
    // Everything before the front element is written: its bytes go out.
    std::string* capture = capture_;
    capture_ = nullptr;
    printed = printed && PrintItem(out, job.element) >= 0 && FlushOutputBuffer(out) >= 0;
    capture_ = capture;
    if (RestorePrinterState(out, &after) < 0) printed = false;
    FreeItem(job.element);
    job.element = nullptr;
    return printed;
  }

  // An element the printer cannot stand after before it is printed: the
  // elements before it are printed first, then it, the one-thread way.
  bool print_at_once(std::unique_ptr<DocumentJob> job) {
    if (!print_finished(true)) return false;
    capture_ = nullptr;
    VYL_File out = loop_.out;
    bool printed = job->before.empty() || WriteToStream(out, job->before.data(), job->before.size()) >= 0;
    if (loop_.paragraph) {
      for (VYL_Item* p = RetrieveQueryItem(job->element, loop_.paragraph, nullptr); p;
           p = RetrieveQueryItem(job->element, loop_.paragraph, p)) {
        if (loop_.tokenizer)
          p = tokenize_item(p, *loop_.tokenizer, loop_.doctype, loop_.paragraph,
                            loop_.token_element, nullptr);
        processor_.process_paragraph(p, 0);
        job->add(p);
      }
    }
    second_pass_in_reader(*job);
    printed = printed && PrintItem(out, job->element) >= 0 && FlushOutputBuffer(out) >= 0;
    FreeItem(job->element);
    job->reset();
    spare_.push_back(std::move(job));
    return printed;
  }

  // The second pass of the one-thread run, after its first pass over the
  // element's paragraphs with the reader's own splitter.
  void second_pass_in_reader(DocumentJob& job) {
    if (!loop_.std_form) {
      for (size_t i = 0; i < job.used; ++i)
        processor_.process_paragraph(job.paragraphs[i]->paragraph, 1);
    } else {
      for (VYL_Item* p = RetrieveQueryItem(job.element, loop_.paragraph, nullptr); p;
           p = RetrieveQueryItem(job.element, loop_.paragraph, p)) {
        processor_.process_paragraph(p, 1);
        processor_.merge_std_form(p);
      }
    }
    splitter_.start_document();
  }

  std::unique_ptr<DocumentJob> spare_job() {
    if (spare_.empty()) return std::make_unique<DocumentJob>();
    std::unique_ptr<DocumentJob> job = std::move(spare_.back());
    spare_.pop_back();
    return job;
  }

  static int collect(void* context, const char* bytes, size_t count) {
    OrderedRun& run = *static_cast<OrderedRun*>(context);
    if (!run.capture_) return WriteToStream(run.loop_.out, bytes, count);
    run.capture_->append(bytes, count);
    return 0;
  }

  ParagraphProcessor& processor_;
  SentenceSplitter& splitter_;
  const DocumentLoop& loop_;
  size_t limit_;
  std::deque<std::unique_ptr<DocumentJob>> pending_;
  std::vector<std::unique_ptr<DocumentJob>> spare_;
  std::unordered_set<const VYL_Item*> seen_;  // paragraphs of the element read so far
  std::string tail_;  // copied after the newest waiting element
  std::string* capture_ = nullptr;  // where the hook puts bytes; none: the stream
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace

bool workers_can_write(const VYL_File out) {
  return out && out->file16 && (out->type & VYL_write_style_mask) == VYL_write_normal;
}

StreamEnd run_on_workers(ParagraphProcessor& processor, SentenceSplitter& splitter,
                         const DocumentLoop& loop,
                         std::vector<std::unique_ptr<TaggerComponents>>& workers) {
  OrderedRun run(processor, splitter, loop, workers);
  return run.run();
}

int default_sentag_workers() {
  if (const char* set = std::getenv("SENTAG_THREADS")) {
    char* rest = nullptr;
    long n = std::strtol(set, &rest, 10);
    if (rest != set && *rest == 0 && n >= 0) return int(std::min(n, 64L));
  }
  unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? int(std::min(processors - 1, 8u)) : 0;
}
